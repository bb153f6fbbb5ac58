#pragma once
// The world of the volume, damage, death, destructible and scale-sprite
// tests: the effects world (single-player shell, logging targets
// "ShellTestTarget") with this family's classes and "TestActor", an actor
// that logs every object message it gets before it handles it.
#include "Actors/Actor.h"
#include "Level/tests/EffectsFixture.h"
#include "World/DamageModel.h"
#include "World/DamageObject.h"
#include "World/DestructibleModel.h"
#include "World/DestructibleWorldModel.h"
#include "World/ScaleSprite.h"
#include "World/VolumeBrush.h"
#include "World/WindBrush.h"

#include <string>
#include <vector>

namespace damage_test {

class LoggingActor : public CActor {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        shell_test::LogObjectMessage(m_hObject, hSender, msgId, hRead);
        return CActor::OnObjectMessage(hSender, msgId, hRead);
    }
};

// A floor, a wall at z 500 and brushes for the brush classes (away from
// the objects the tests place, which get contacts from the tests).
inline const char kWorldText[] = "bounds -2000 -100 -2000 2000 1000 2000\n"
                                 "box -2000 -10 -2000 2000 0 2000\n"
                                 "box -2000 0 500 2000 800 520\n"
                                 "brush Pool 1000 0 -100 1200 100 100\n"
                                 "brush Acid 1000 0 -100 1200 100 100\n"
                                 "brush Pit 1000 0 -100 1200 100 100\n"
                                 "brush Crate -20 0 -20 20 40 20\n"
                                 "object GameStartPoint\nName Start\nPos 0 40 0\nend\n";

class DamageWorld : public effects_test::EffectsWorld {
protected:
    void SetUp() override
    {
        EffectsWorld::SetUp();
        engine_test::FillNoProperties(m_ActorProps);
        engine_test::FillTestClass<LoggingActor>(&m_ActorClass, "TestActor", &CLASS_RECORD(CActor),
                                                 m_ActorProps, 1);
        RegisterTestClasses({&CLASS_RECORD(CVolumeBrush), &CLASS_RECORD(CLiquidVolumeBrush),
                             &CLASS_RECORD(CDamageVolumeBrush), &CLASS_RECORD(CDamageModel),
                             &CLASS_RECORD(CDeathModel), &CLASS_RECORD(CDeathWorldModel),
                             &CLASS_RECORD(CDamageObject), &CLASS_RECORD(CDestructibleModel),
                             &CLASS_RECORD(CDestructibleWorldModel), &CLASS_RECORD(CScaleSprite),
                             &CLASS_RECORD(CWindBrush), &m_ActorClass});
        ASSERT_EQ(m_Engine.LoadWorldText("damage", kWorldText), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
        m_Engine.ClearCaptures();
        shell_test::Received().clear();
    }

    ObjHandle MakeActor(const char* sName, Vector vPos = {200.0f, 50.0f, 0.0f})
    {
        BaseClass* p = Make("TestActor", sName, "", vPos);
        return p ? p->m_hObject : 0;
    }
    // The messages of that id the object received, payloads in order.
    std::vector<std::vector<uint8_t>> MessagesTo(ObjHandle hObject, uint32_t nId,
                                                 ObjHandle* phSender = nullptr) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& m : shell_test::Received()) {
            if (m.hTarget == hObject && m.nId == nId) {
                out.push_back(m.payload);
                if (phSender)
                    *phSender = m.hSender;
            }
        }
        return out;
    }
    // Hands one container contact of the object to the brush -> the contact.
    CContainerContact Contact(ObjHandle hBrush, ObjHandle hObject, Vector vVelocity = {})
    {
        CContainerContact contact{};
        contact.m_hObject = hObject;
        contact.m_vVelocity = vVelocity;
        m_Engine.SendEngineMessage(hBrush, ENGMSG_CONTAINEREFFECT, &contact, 0.0f);
        return contact;
    }
    void Touch(ObjHandle hObject, ObjHandle hToucher)
    {
        m_Engine.SendEngineMessage(hObject, ENGMSG_TOUCHNOTIFY, EngineHandleToData(hToucher), 0.0f);
    }
    void SendFloat(ObjHandle hTarget, uint32_t nId, float f)
    {
        const MessageHandle h = m_Engine.BeginObjectMessage(hTarget, hTarget, nId);
        m_Engine.WriteFloat(h, f);
        m_Engine.FinishMessage(h);
    }
    void SendByte(ObjHandle hTarget, uint32_t nId, uint8_t n)
    {
        const MessageHandle h = m_Engine.BeginObjectMessage(hTarget, hTarget, nId);
        m_Engine.WriteByte(h, n);
        m_Engine.FinishMessage(h);
    }

    PropertyEntry m_ActorProps[1];
    ClassRecord m_ActorClass{};
};

}  // namespace damage_test
