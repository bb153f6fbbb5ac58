#pragma once
// A small world for the tests of the common object base and the object
// links: the in-process engine with CQelBase and a few test classes built on
// it that log their engine messages and update hooks.
//
//     TestQelModel    a model object (engine object type 1)
//     TestQelPlain    a plain object (type 0)
//     TestQelStates   a plain object with a state map of four states
#include "tests/EngineTestWorld.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/QelBase.h"

#include <string>
#include <vector>

namespace qel_test {

using engine_test::FillTestClass;

struct EngineMsg {
    ObjHandle hObject;
    uint32_t nId;
    uint32_t nData;  // pData as a handle (WATCHEDGONE)
};

inline std::vector<EngineMsg>& EngineLog()
{
    static std::vector<EngineMsg> s_Log;
    return s_Log;
}
inline std::vector<std::string>& HookLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

template <int16_t nType>
class TestQel : public CQelBase {
public:
    TestQel()
        : CQelBase(nType)
    {
    }
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override
    {
        EngineLog().push_back(
            {m_hObject, msgId, msgId == ENGMSG_WATCHEDGONE ? EngineDataToHandle(pData) : 0u});
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    void Update() override { HookLog().push_back("Update"); }
    void UpdateState() override { HookLog().push_back("UpdateState"); }
    void PostUpdate() override { HookLog().push_back("PostUpdate"); }
};
using TestQelModel = TestQel<OBJTYPE_MODEL>;
using TestQelPlain = TestQel<OBJTYPE_PLAIN>;

class TestQelStates : public CQelBase {
    DECLARE_STATE_MAP(TestQelStates, CQelBase)
public:
    TestQelStates()
    {
        if (s_StateMap.BeginFill()) {
            s_StateMap.Set(1, &TestQelStates::Run1, nullptr);
            s_StateMap.DeclareStates(4);
        }
    }
    void Run1() { HookLog().push_back("Run1"); }
};

struct TestClasses {
    PropertyEntry m_Props[3][2];
    ClassRecord m_Model{}, m_Plain{}, m_States{};

    TestClasses()
    {
        static const PropertyDef s_Defs[] = {PropPlaceholder(), PropBool("Hidden", false)};
        for (auto& table : m_Props)
            FillPropertyTable(table, s_Defs, 2);
        FillTestClass<TestQelModel>(&m_Model, "TestQelModel", &CLASS_RECORD(CQelBase), m_Props[0],
                                    2);
        FillTestClass<TestQelPlain>(&m_Plain, "TestQelPlain", &CLASS_RECORD(CQelBase), m_Props[1],
                                    2);
        FillTestClass<TestQelStates>(&m_States, "TestQelStates", &CLASS_RECORD(CQelBase),
                                     m_Props[2], 2);
    }
};

class QelWorld : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        EngineWorld::SetUp();
        g_pShellFrame = &m_nFrame;
        EngineLog().clear();
        HookLog().clear();
        RegisterTestClasses({&CLASS_RECORD(BaseClass), &CLASS_RECORD(CQelBase), &m_Classes.m_Model,
                             &m_Classes.m_Plain, &m_Classes.m_States});
        StartWorldText("qeltest", "bounds -1000 -1000 -1000 1000 1000 1000\n");
    }

    void TearDown() override
    {
        EngineWorld::TearDown();
        g_pShellFrame = nullptr;
    }

    ObjHandle Spawn(const char* sClass, const char* sName, const char* sProps = nullptr,
                    Vector vPos = {}, Rotation rRot = {})
    {
        CObjectCreateRecord rec = VisibleRecord(sName, vPos, rRot);
        BaseClass* p = SpawnFrom(sClass, &rec, sProps);
        return p ? p->m_hObject : 0;
    }

    CQelBase* Qel(ObjHandle h) { return dynamic_cast<CQelBase*>(m_Engine.ObjectOf(h)); }

    void SendTrigger(ObjHandle hTarget, const char* sText)
    {
        const MessageHandle hMsg = m_Engine.BeginObjectMessage(hTarget, hTarget, OBJMSG_TRIGGER);
        ASSERT_NE(hMsg, 0u);
        m_Engine.WriteString(hMsg, sText);
        m_Engine.FinishMessage(hMsg);
    }
    void SendEmpty(ObjHandle hTarget, uint32_t nId)
    {
        const MessageHandle hMsg = m_Engine.BeginObjectMessage(hTarget, hTarget, nId);
        ASSERT_NE(hMsg, 0u);
        m_Engine.FinishMessage(hMsg);
    }

    MessageHandle NewMessage()
    {
        MessageHandle h = 0;
        EXPECT_EQ(static_cast<EngineServer&>(m_Engine).Utility()->NewMessage(&h, 4096), 0u);
        return h;
    }

    static int CountHidden(const CQelBase* p)
    {
        int n = 0;
        for (auto* node = s_HiddenObjects.First(); node; node = node->m_pNext)
            if (node->m_Value == p)
                ++n;
        return n;
    }

    int32_t m_nFrame = 1;
    TestClasses m_Classes;
};

}  // namespace qel_test
