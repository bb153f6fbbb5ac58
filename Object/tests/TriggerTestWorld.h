#pragma once
// A small world for the tests of trigger texts, the command language and the
// spawner: the in-process engine with a few test classes whose objects log
// every trigger text they receive.
//
//     TestReceiver        logs trigger texts
//     TestDerived         a TestReceiver subclass; the text "SPAWNONE" makes
//                         it spawn one more TestDerived
//     TestOther           a TestReceiver of an unrelated line of classes
#include "Framework/CommandMgr.h"
#include "tests/EngineTestWorld.h"
#include "Framework/ObjectMsgs.h"

#include <runtime/CrtRandom.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace trigger_test {

using engine_test::FillNoProperties;
using engine_test::FillTestClass;

struct Received {
    ObjHandle hSender;
    ObjHandle hTarget;
    std::string sText;
    float fGameTime;
};

inline std::vector<Received>& Log()
{
    static std::vector<Received> s_Log;
    return s_Log;
}

// A trigger text to the target, from the sender (0: the target itself).
inline void SendText(EngineServer& eng, ObjHandle hSender, ObjHandle hTarget, const char* sText)
{
    if (const MessageHandle h =
            eng.BeginObjectMessage(hSender ? hSender : hTarget, hTarget, OBJMSG_TRIGGER)) {
        eng.WriteString(h, sText);
        eng.FinishMessage(h);
    }
}

// Every text of the log, "<receiver>:<text>", in order.
inline std::vector<std::string> LoggedTexts(EngineServer& eng)
{
    std::vector<std::string> out;
    for (const Received& r : Log())
        out.push_back(std::string(eng.GetNameOf(r.hTarget)) + ":" + r.sText);
    return out;
}

class TestReceiver : public BaseClass {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        RewindMessage(msgId, hRead);
        if (msgId == OBJMSG_TRIGGER) {
            char sText[kTriggerTextSize];
            g_pEngine->ReadString(hRead, sText, sizeof(sText));
            Log().push_back({hSender, m_hObject, sText, g_pEngine->GetGameTime()});
            OnText(sText);
        }
        return BaseClass::OnObjectMessage(hSender, msgId, hRead);
    }
    virtual void OnText(const char*) {}
};

class TestDerived : public TestReceiver {
public:
    void OnText(const char* sText) override;
};

class TestOther : public TestReceiver {};

// Class records of the test classes (not linked into the module's class list).
struct TestClasses {
    PropertyEntry m_Props[3][1];
    ClassRecord m_Receiver{}, m_Derived{}, m_Other{};

    TestClasses()
    {
        for (auto& table : m_Props)
            FillNoProperties(table);
        FillTestClass<TestReceiver>(&m_Receiver, "TestReceiver", &CLASS_RECORD(BaseClass),
                                    m_Props[0], 1);
        FillTestClass<TestDerived>(&m_Derived, "TestDerived", &m_Receiver, m_Props[1], 1);
        FillTestClass<TestOther>(&m_Other, "TestOther", &CLASS_RECORD(BaseClass), m_Props[2], 1);
    }
};

// The engine with the test classes (and any further module classes), the
// module's engine pointer pointed at it, the generator seeded with 123 and
// a command manager.
class TriggerWorld : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        EngineWorld::SetUp();
        Log().clear();
        std::vector<ClassRecord*> records = {&CLASS_RECORD(BaseClass), &m_Classes.m_Receiver,
                                             &m_Classes.m_Derived, &m_Classes.m_Other};
        for (ClassRecord* pRecord : ExtraClasses())
            records.push_back(pRecord);
        RegisterTestClasses(records);
        ASSERT_TRUE(LoadWorld(""));
        m_Engine.SetFrameTime(0.25f);
        crt::SeedRandom(123);
        m_pCmdMgr = std::make_unique<CCommandMgr>();
    }

    void TearDown() override
    {
        m_pCmdMgr.reset();
        EngineWorld::TearDown();
    }

    virtual std::vector<ClassRecord*> ExtraClasses() { return {}; }

    // Replaces the world with one of the given objects (world-file text) and
    // starts it.
    bool LoadWorld(const std::string& sObjects)
    {
        m_Engine.EndWorld();
        std::string text = "bounds -1000 -1000 -1000 1000 1000 1000\n" + sObjects;
        return m_Engine.LoadWorldText("triggertest", text.c_str()) == 0 &&
               m_Engine.StartLevel() == 0;
    }

    ObjHandle Spawn(const char* sClass, const char* sName)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, sName);
        BaseClass* pObject = m_Engine.SpawnObject(m_Engine.FindClass(sClass), &rec);
        return pObject ? pObject->m_hObject : 0;
    }

    BaseClass* Object(ObjHandle hObject) { return m_Engine.ObjectOf(hObject); }

    // Texts received by the object, in order.
    static std::vector<std::string> TextsOf(ObjHandle hTarget)
    {
        std::vector<std::string> texts;
        for (const Received& r : Log())
            if (r.hTarget == hTarget)
                texts.push_back(r.sText);
        return texts;
    }

    // Game times at which the object received the text.
    static std::vector<float> TimesOf(ObjHandle hTarget, const std::string& sText)
    {
        std::vector<float> times;
        for (const Received& r : Log())
            if (r.hTarget == hTarget && r.sText == sText)
                times.push_back(r.fGameTime);
        return times;
    }

    // One frame of the engine followed by the command manager's update, as
    // the server shell runs it.
    void Frame()
    {
        m_Engine.RunFrame();
        m_pCmdMgr->Update();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }

    bool ConsoleHasLine(const std::string& sLine) const
    {
        for (const std::string& s : m_Engine.ConsoleLines())
            if (s == sLine)
                return true;
        return false;
    }

    TestClasses m_Classes;
    std::unique_ptr<CCommandMgr> m_pCmdMgr;
};

inline void TestDerived::OnText(const char* sText)
{
    if (std::strcmp(sText, "SPAWNONE") != 0)
        return;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    CopyRecordText(rec.m_sName, "Spawned");
    g_pEngine->SpawnObject(g_pEngine->FindClass("TestDerived"), &rec);
}

}  // namespace trigger_test
