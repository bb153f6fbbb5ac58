#pragma once
// Helpers of fixtures that make objects in a running world: objects of a
// class made from a property string, receivers of trigger texts (the
// "TestReceiver" class of TriggerTestWorld.h), and frames run for a while.
// Base is the fixture they extend (an engine_test::EngineWorld).
#include "Framework/ObjectMsgs.h"
#include "Framework/QelBase.h"
#include "tests/EngineTestWorld.h"

namespace engine_test {

template <class Base>
class WorldObjectHelpers : public Base {
protected:
    // Where Make puts an object when no position is given.
    virtual Vector DefaultPos() const { return {0.0f, 200.0f, 0.0f}; }

    // An object of the class made from a property string at the position.
    BaseClass* Make(const char* sClass, const char* sName, const char* sProps = "")
    {
        return Make(sClass, sName, sProps, DefaultPos());
    }
    BaseClass* Make(const char* sClass, const char* sName, const char* sProps, Vector vPos)
    {
        CObjectCreateRecord rec = this->VisibleRecord(sName, vPos);
        return this->SpawnFrom(sClass, &rec, sProps);
    }
    template <class T>
    T* MakeAs(const char* sClass, const char* sName, const char* sProps = "")
    {
        return MakeAs<T>(sClass, sName, sProps, DefaultPos());
    }
    template <class T>
    T* MakeAs(const char* sClass, const char* sName, const char* sProps, Vector vPos)
    {
        BaseClass* p = Make(sClass, sName, sProps, vPos);
        return p ? static_cast<T*>(static_cast<CQelBase*>(p)) : nullptr;
    }
    // A receiver of trigger texts named sName, out of the way.
    ObjHandle Receiver(const char* sName)
    {
        BaseClass* p = Make("TestReceiver", sName, "", {500.0f, 300.0f, 500.0f});
        return p ? p->m_hObject : 0;
    }

    // For a user about 200 units from the object: a use (OBJMSG_ACTIVATE)
    // counts only within the distance the object's render flags tell the
    // clients (top byte, in tens; 0 sets no limit), a telekinesis
    // (OBJMSG_TELEKINESIS) from afar. fnUse(nId) sends the message and
    // answers whether it counted.
    template <class TUse>
    void ExpectTheToldUseDistance(ObjHandle hObject, TUse fnUse)
    {
        const uint32_t dwRender = this->m_Engine.GetRenderFlags(hObject);
        const struct {
            uint32_t nTens;
            uint32_t nId;
            bool bCounts;
        } cases[] = {
            {0, OBJMSG_ACTIVATE, true},
            {5, OBJMSG_ACTIVATE, false},
            {25, OBJMSG_ACTIVATE, true},
            {5, OBJMSG_TELEKINESIS, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.nTens << " tens, message " << c.nId);
            this->m_Engine.SetRenderFlags(hObject, (c.nTens << 24) | (dwRender & 0xFFFFFF));
            EXPECT_EQ(fnUse(c.nId), c.bCounts);
        }
    }

    // Runs frames until the game time has advanced by the seconds.
    void RunFor(float fSeconds)
    {
        const float fEnd = this->m_Engine.GetGameTime() + fSeconds - 0.001f;
        while (this->m_Engine.GetGameTime() < fEnd)
            this->m_Engine.RunFrame();
    }
};

}  // namespace engine_test
