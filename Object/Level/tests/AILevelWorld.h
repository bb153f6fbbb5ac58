#pragma once
// The world of the tests of the boss-fight level objects (pressure plates,
// meat pieces and arms, shield, brain, chest, reflect object): the talent
// instance world with the tests' own models (a monster with its nodes, a
// chest with its animations), their own talents and a meat monster that
// records the pieces it loses.
#include "Characters/AIMeatMonster.h"
#include "Talents/tests/SpellInstTestWorld.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ailevel_test {

using spellinst_test::TalentText;
using spellinst_test::TestActor;

// A bare meat monster that records OnMeatLost: the tests make its pieces
// themselves, so its first update creates none, and it keeps the tests'
// model (no character id until its precreate has chosen the model).
class RecordingMeatMonster : public CAIMeatMonster {
public:
    RecordingMeatMonster() { m_nCharacterId = 0; }
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override
    {
        if (msgId == ENGMSG_FIRSTUPDATE)
            return CAIBase::OnEngineMessage(msgId, pData, fData);
        return CAIMeatMonster::OnEngineMessage(msgId, pData, fData);
    }
    void OnMeatLost(int32_t nPiece) override { Lost().push_back(nPiece); }
    static std::vector<int32_t>& Lost()
    {
        static std::vector<int32_t> s_Lost;
        return s_Lost;
    }
};

// A plain object that logs the trigger texts it gets with the frame.
class TestLamp : public CQelBase {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        if (msgId == OBJMSG_TRIGGER && hRead) {
            char sText[256] = "";
            g_pEngine->ReadString(hRead, sText, sizeof sText);
            Log().push_back({sText, s_nFrame});
        }
        return CQelBase::OnObjectMessage(hSender, msgId, hRead);
    }
    struct Entry {
        std::string sText;
        int nFrame;
    };
    static std::vector<Entry>& Log()
    {
        static std::vector<Entry> s_Log;
        return s_Log;
    }
    static inline int s_nFrame = 0;
};

// The monster: nodes "Brain", "Meat1" to "Meat8" and four box nodes at
// negative x (node positions are relative to the model's origin).
constexpr char kMonsterModel[] = "anim Idle 1 1 40 80 40\n"
                                 "node Brain 0 120 0\n"
                                 "node Meat1 20 60 0\nnode Meat2 -20 60 0\nnode Meat3 0 60 20\n"
                                 "node Meat4 0 60 -20\nnode Meat5 20 90 0\nnode Meat6 -20 90 0\n"
                                 "node Meat7 0 90 20\nnode Meat8 0 90 -20\n"
                                 "node Arm -60 40 0\n"
                                 "node Box1 -100 10 -20\nnode Box2 -40 30 20\n"
                                 "node Box3 -80 50 -10\nnode Box4 -60 20 10\n";
constexpr char kChestModel[] = "anim Closed 1 1 20 15 12\n"
                               "anim Opening 2 1 20 25 12\n"
                               "key 1.5 Opened\n";
constexpr char kPieceModel[] = "anim Idle 1 1 6 8 10\n";

class AILevelWorld : public spellinst_test::SpellInstWorld {
protected:
    void SetUp() override
    {
        engine_test::FillNoProperties(m_MonsterProps);
        engine_test::FillTestClass<RecordingMeatMonster>(&m_MonsterClass, "TestMeatMonster",
                                                         &CLASS_RECORD(CAIMeatMonster),
                                                         m_MonsterProps, 1, CLASSFLAG_RUNTIMEONLY);
        m_Extra.push_back(&m_MonsterClass);
        engine_test::FillNoProperties(m_LampProps);
        engine_test::FillTestClass<TestLamp>(&m_LampClass, "TestLamp", &CLASS_RECORD(CQelBase),
                                             m_LampProps, 1);
        m_Extra.push_back(&m_LampClass);
        TestLamp::Log().clear();
        TestLamp::s_nFrame = 0;
        SpellInstWorld::SetUp();
        RecordingMeatMonster::Lost().clear();
        const std::filesystem::path rez = engine_test::ProcessTempDir("ailevel_test_rez");
        std::filesystem::create_directories(rez / "models");
        engine_test::WriteNewFile(rez / "models" / "monster.abc", kMonsterModel);
        engine_test::WriteNewFile(rez / "models" / "chest.abc", kChestModel);
        engine_test::WriteNewFile(rez / "models" / "piece.abc", kPieceModel);
        m_Engine.AddResourceFolder(rez.string());
        AddTalents(TalentText("AlBolt",
                              "SPELL_TYPE=POINT\nSUBTYPE=PROJECTILE\nSPEED=200.0\nMODIFIER=NONE\n",
                              {0.0f, 5.0f, 0.5f}) +
                   TalentText("AlSelf", "SPELL_TYPE=SELF\nSUBTYPE=NONE\n", {0.0f, 5.0f, 0.5f}) +
                   TalentText("AlReflect", "SPELL_TYPE=SELF\nSUBTYPE=NONE\nLIFESPAN=3.0\n",
                              {0.0f, 50.0f, 0.5f}));
    }

    // An object of the class from a record named sName at vPos with the
    // model (and the property text, when given) -> its handle.
    ObjHandle Spawn(const char* sClass, const char* sName, Vector vPos, const char* sModel = "",
                    const char* sProps = nullptr)
    {
        CObjectCreateRecord rec = VisibleRecord(sName, vPos);
        CopyRecordText(rec.m_sFilename, sModel);
        BaseClass* p = SpawnFrom(sClass, &rec, sProps);
        return p ? p->m_hObject : 0;
    }

    // OBJMSG_ALTERHEALTH with the amount from the sender.
    void Hit(ObjHandle hSender, ObjHandle hTarget, float fAmount)
    {
        if (const MessageHandle h =
                m_Engine.BeginObjectMessage(hSender, hTarget, OBJMSG_ALTERHEALTH)) {
            m_Engine.WriteFloat(h, fAmount);
            m_Engine.FinishMessage(h);
        }
    }
    // A trigger text from the sender.
    void Text(ObjHandle hSender, ObjHandle hTarget, const char* sText)
    {
        if (const MessageHandle h = m_Engine.BeginObjectMessage(hSender, hTarget, OBJMSG_TRIGGER)) {
            m_Engine.WriteString(h, sText);
            m_Engine.FinishMessage(h);
        }
    }
    void Touch(ObjHandle hObject, ObjHandle hToucher)
    {
        m_Engine.SendEngineMessage(hObject, ENGMSG_TOUCHNOTIFY, EngineHandleToData(hToucher), 0.0f);
    }
    // Runs frames until the game time has passed fSeconds more.
    void RunSeconds(float fSeconds)
    {
        const float fEnd = m_Engine.GetGameTime() + fSeconds;
        while (m_Engine.GetGameTime() < fEnd - 1e-4f)
            m_Engine.RunFrame();
    }

    // Runs one frame, counting it for the lamp's log.
    void Frame()
    {
        ++TestLamp::s_nFrame;
        m_Engine.RunFrame();
    }

    PropertyEntry m_MonsterProps[1];
    ClassRecord m_MonsterClass{};
    PropertyEntry m_LampProps[1];
    ClassRecord m_LampClass{};
};

}  // namespace ailevel_test
