#pragma once
// A small world for the tests of the common object base and the object
// links: the in-process engine with CQelBase and a few test classes built on
// it that log their engine messages and update hooks.
//
//     TestQelModel    a model object (engine object type 1)
//     TestQelPlain    a plain object (type 0)
//     TestQelStates   a plain object with a state map of four states
#include "BaseClass.h"
#include "ClassRegistry.h"
#include "EngineInterface.h"
#include "ObjectMsgs.h"
#include "QelBase.h"

#include <engine/Engine.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace qel_test {

struct EngineMsg {
    ObjHandle hObject;
    uint32_t nId;
    uint32_t nData;  // pData as a handle (WATCHEDGONE)
};

inline std::vector<EngineMsg>& EngineLog() {
    static std::vector<EngineMsg> s_Log;
    return s_Log;
}
inline std::vector<std::string>& HookLog() {
    static std::vector<std::string> s_Log;
    return s_Log;
}

template <int16_t nType>
class TestQel : public CQelBase {
public:
    TestQel() : CQelBase(nType) {}
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override {
        EngineLog().push_back({m_hObject, msgId, msgId == ENGMSG_WATCHEDGONE ? EngineDataToHandle(pData) : 0u});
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
    TestQelStates() {
        if (s_StateMap.BeginFill()) {
            s_StateMap.Set(1, &TestQelStates::Run1, nullptr);
            s_StateMap.DeclareStates(4);
        }
    }
    void Run1() { HookLog().push_back("Run1"); }
};

template <class T>
void CreateInPlace(void* pMemory) {
    if (pMemory) ::new (pMemory) T();
}
inline void DestroyInPlace(BaseClass* pObject) { DestroyObjectInPlace(pObject); }

struct TestClasses {
    PropertyEntry m_Props[3][2];
    ClassRecord m_Model{}, m_Plain{}, m_States{};

    TestClasses() {
        static const PropertyDef s_Defs[] = {PropPlaceholder(), PropBool("Hidden", false)};
        for (auto& table : m_Props) FillPropertyTable(table, s_Defs, 2);
        FillClassRecord(&m_Model, "TestQelModel", &CLASS_RECORD(CQelBase), 0, &CreateInPlace<TestQelModel>,
                        &DestroyInPlace, nullptr, nullptr, m_Props[0], 2, sizeof(TestQelModel));
        FillClassRecord(&m_Plain, "TestQelPlain", &CLASS_RECORD(CQelBase), 0, &CreateInPlace<TestQelPlain>,
                        &DestroyInPlace, nullptr, nullptr, m_Props[1], 2, sizeof(TestQelPlain));
        FillClassRecord(&m_States, "TestQelStates", &CLASS_RECORD(CQelBase), 0, &CreateInPlace<TestQelStates>,
                        &DestroyInPlace, nullptr, nullptr, m_Props[2], 2, sizeof(TestQelStates));
    }
};

class QelWorld : public ::testing::Test {
protected:
    void SetUp() override {
        m_pOldEngine = g_pEngine;
        g_pEngine = &m_Engine;
        g_pShellFrame = &m_nFrame;
        EngineLog().clear();
        HookLog().clear();
        ClassRecord* records[] = {&CLASS_RECORD(BaseClass), &CLASS_RECORD(CQelBase), &m_Classes.m_Model,
                                  &m_Classes.m_Plain, &m_Classes.m_States};
        ASSERT_EQ(m_Engine.RegisterClasses(records, static_cast<int>(std::size(records))), 0u);
        ASSERT_EQ(m_Engine.LoadWorldText("qeltest", "bounds -1000 -1000 -1000 1000 1000 1000\n"), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
    }

    void TearDown() override {
        m_Engine.EndWorld();
        g_pShellFrame = nullptr;
        g_pEngine = m_pOldEngine;
    }

    ObjHandle Spawn(const char* sClass, const char* sName, const char* sProps = nullptr,
                    Vector vPos = {}, Rotation rRot = {}) {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, sName);
        rec.m_vPos = vPos;
        rec.m_rRotation = rRot;
        rec.m_dwFlags = OBJFLAG_VISIBLE;
        const ClassHandle hClass = m_Engine.FindClass(sClass);
        BaseClass* p = sProps ? m_Engine.SpawnObjectWithProps(hClass, &rec, sProps) : m_Engine.SpawnObject(hClass, &rec);
        return p ? p->m_hObject : 0;
    }

    CQelBase* Qel(ObjHandle h) { return dynamic_cast<CQelBase*>(m_Engine.ObjectOf(h)); }

    void SendTrigger(ObjHandle hTarget, const char* sText) {
        const MessageHandle hMsg = m_Engine.BeginObjectMessage(hTarget, hTarget, OBJMSG_TRIGGER);
        ASSERT_NE(hMsg, 0u);
        m_Engine.WriteString(hMsg, sText);
        m_Engine.FinishMessage(hMsg);
    }
    void SendEmpty(ObjHandle hTarget, uint32_t nId) {
        const MessageHandle hMsg = m_Engine.BeginObjectMessage(hTarget, hTarget, nId);
        ASSERT_NE(hMsg, 0u);
        m_Engine.FinishMessage(hMsg);
    }

    MessageHandle NewMessage() {
        MessageHandle h = 0;
        EXPECT_EQ(static_cast<EngineServer&>(m_Engine).Utility()->NewMessage(&h, 4096), 0u);
        return h;
    }

    static int CountHidden(const CQelBase* p) {
        int n = 0;
        for (auto* node = s_HiddenObjects.First(); node; node = node->m_pNext)
            if (node->m_Value == p) ++n;
        return n;
    }

    EngineServer* m_pOldEngine = nullptr;
    int32_t m_nFrame = 1;
    engine::Engine m_Engine;
    TestClasses m_Classes;
};

}  // namespace qel_test
