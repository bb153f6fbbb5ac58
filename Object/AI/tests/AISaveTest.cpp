// The AI character's stored form across a saved game.
#include "AI/tests/AITestWorld.h"

#include "Module/EngineInterface.h"
#include "Protocol/MessageIds.h"
#include "Talents/SpellDefs.h"

#include <gtest/gtest.h>

namespace aitest {
namespace {

constexpr char kTalentKey[] = "AISaveTestTalent";

CSpellDef* TestTalent()
{
    if (CSpellDef* p = FindSpellDef(kTalentKey))
        return p;
    auto* pDef = new CSpellDef();
    pDef->m_sKey = kTalentKey;
    if (!InsertSpellDef(pDef)) {
        delete pDef;
        return nullptr;
    }
    return pDef;
}

class AISaveTest : public AIWorldTest {
protected:
    TestAI* Character()
    {
        if (!ReadyAt(1))
            return nullptr;
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, "Listener");
        rec.m_vPos = Vector{0.0f, 40.0f, 100.0f};
        m_Engine.SpawnObject(m_Engine.FindClass("CIdleObject"), &rec);
        TestAI* p = Spawn("");
        if (p)
            Run(3);
        return p;
    }
    TestAI* Loaded()
    {
        CAIBase* p = CAIBase::FromHandle(FirstNamed("Grunt"));
        return static_cast<TestAI*>(p);
    }
    static int CastProfiles(const CAIBase* p, int* pWithTalent)
    {
        int n = 0;
        *pWithTalent = 0;
        for (auto* e = p->m_ActionProfiles.First(); e; e = e->m_pNext)
            if (e->m_Value->nType == ACTIONPROFILE_CAST) {
                ++n;
                *pWithTalent += e->m_Value->pTalent != nullptr;
            }
        return n;
    }
};

TEST_F(AISaveTest, AFullRoundTripAndTheCharacterRunsOn)
{
    ASSERT_NE(TestTalent(), nullptr);
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    const ObjHandle hListener = FirstNamed("Listener");
    // Two scripts: the older one looping with its animation task parked.
    p->OnTriggerString("SCRIPT 2;PLAYANIMATION Walk;RUN 1", 0);
    p->RunScripts();
    p->CommitTask();
    p->OnTriggerString("SCRIPT;IDLE;TARGET Listener", 0);
    p->PostUpdate();
    ASSERT_EQ(p->m_nScripts, 2);
    ASSERT_NE(p->m_Scripts.m_pLast->m_pTask, nullptr);
    p->RunScripts();
    p->CommitTask();
    p->StartTask(AITASK_CHASE, nullptr, 0);  // the next task, pending
    ASSERT_NE(p->m_pNextTask, nullptr);
    p->m_nHoldCount = 1;  // nothing runs between the save and the load
    p->SetTarget(hListener, 0);
    p->SetAlliance(CActor::FromHandle(hListener), 1);
    p->m_Path.RemoveAll();
    for (uint16_t n : {3, 1, 4})
        p->m_Path.AddTail(n);
    p->SetTalentUse(kTalentKey, 0.5f, 0.25f);
    p->m_fSightAngle = 0.25f;
    p->m_nNumShots = 7;
    p->m_bCheckFloor = 0;
    p->m_fPunchDamage = -9.0f;
    int nWithTalent = 0;
    const int nCast = CastProfiles(p, &nWithTalent);
    const int nProfiles = p->m_ActionProfiles.GetCount();
    ASSERT_EQ(nWithTalent, 1);

    SaveAs("ai1");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    p->ClearScripts();
    p->m_nNumShots = 1;
    LoadFrom("ai1");
    ASSERT_EQ(Count(SMSG_LOAD_ERROR), 0u);
    TestAI* q = Loaded();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_nScripts, 2);
    ASSERT_NE(q->m_Scripts.m_pFirst, nullptr);
    EXPECT_EQ(q->m_pCurScript, q->m_Scripts.m_pFirst);
    const CAIScript* pOld = q->m_Scripts.m_pLast;
    EXPECT_EQ(pOld->m_nFlags, 2);
    ASSERT_NE(pOld->m_pTask, nullptr);
    EXPECT_EQ(pOld->m_pTask->GetType(), AITASK_PLAYANIMATION);
    EXPECT_EQ(pOld->m_pTask->m_pAI, q);
    ASSERT_NE(q->m_pCurTask, nullptr);
    EXPECT_EQ(q->m_pCurTask->GetType(), AITASK_IDLE);
    ASSERT_NE(q->m_pNextTask, nullptr);
    EXPECT_EQ(q->m_pNextTask->GetType(), AITASK_CHASE);
    EXPECT_NE(q->m_pBrain, nullptr);
    EXPECT_NE(q->m_hTarget.m_hTarget, 0u);
    EXPECT_EQ(q->m_Friends.GetCount(), 1);
    const std::vector<uint16_t> path(q->m_Path.begin(), q->m_Path.end());
    EXPECT_EQ(path, (std::vector<uint16_t>{3, 1, 4}));
    EXPECT_EQ(q->m_ActionProfiles.GetCount(), nProfiles) << "the list exactly as saved";
    int nLoadedWithTalent = 0;
    EXPECT_EQ(CastProfiles(q, &nLoadedWithTalent), nCast);
    EXPECT_EQ(nLoadedWithTalent, 1);
    EXPECT_FLOAT_EQ(q->m_fSightAngle, 0.25f);
    EXPECT_EQ(q->m_nNumShots, 7);
    EXPECT_EQ(q->m_bCheckFloor, 0);
    EXPECT_FLOAT_EQ(q->m_fPunchDamage, -9.0f);
    EXPECT_EQ(q->m_nHoldCount, 1);

    // A second cycle leaves the profiles as they were.
    SaveAs("ai2");
    LoadFrom("ai2");
    q = Loaded();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_ActionProfiles.GetCount(), nProfiles);

    // It runs on: the queue goes on once it is free.
    q->m_nHoldCount = 0;
    RecordingTask::s_bDone = 1;
    Trace().clear();
    Run(3);
    EXPECT_EQ(q->m_hTarget.m_hTarget, FirstNamed("Listener"));
}

TEST_F(AISaveTest, RefusedRecordsFailTheObjectsLoad)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    p->OnTriggerString("SCRIPT;TARGET a;TARGET b", 0);
    const std::vector<uint8_t> good = SaveBlockOf(p->m_hObject);
    ASSERT_EQ(LoadBlockInto(p->m_hObject, good), 0u) << "its own record loads";

    // Find the AI block: the first guard word after the actor's part, then
    // the script count.
    size_t nAt = good.size();
    for (size_t i = 0; i + 6 <= good.size(); ++i)
        if (good[i] == 0xAA && good[i + 1] == 0x55 && good[i + 2] == 1 && good[i + 3] == 0 &&
            good[i + 4] == 0 && good[i + 5] == 0)
            nAt = i;
    ASSERT_LT(nAt, good.size());
    const size_t nCount = nAt + 2;
    const size_t nOwner = nCount + 4;
    const size_t nFirstArgs = nOwner + 4 + 4 + 4 + 2;  // owner, flags, count, command id

    struct Case {
        const char* sName;
        size_t nAt;
        uint32_t nValue;
    };
    const Case cases[] = {
        {"41 scripts", nCount, 41},
        {"a script count beyond the bytes", nCount, 39},
        {"six arguments", nFirstArgs, 6},
        {"another owner", nOwner, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        std::vector<uint8_t> bad = good;
        for (int i = 0; i < 4; ++i)
            bad[c.nAt + i] = static_cast<uint8_t>(c.nValue >> (8 * i));
        m_Engine.ClearConsoleLines();
        EXPECT_NE(LoadBlockInto(p->m_hObject, bad), 0u);
        EXPECT_TRUE(m_Engine.ConsoleHas("the AI record of Grunt is not valid"));
    }
}

TEST_F(AISaveTest, ByteOrderOfTheFirstItems)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    p->m_nHoldCount = 1;
    p->OnTriggerString("SCRIPT 6;TALK hello", 0);
    const std::vector<uint8_t> bytes = SaveBlockOf(p->m_hObject);
    size_t nAt = bytes.size();
    for (size_t i = 0; i + 6 <= bytes.size(); ++i)
        if (bytes[i] == 0xAA && bytes[i + 1] == 0x55 && bytes[i + 2] == 1 && bytes[i + 3] == 0)
            nAt = i;
    ASSERT_LT(nAt + 40, bytes.size());
    size_t i = nAt + 6;
    auto dword = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     bytes[at + 3] << 24);
    };
    EXPECT_EQ(dword(i), p->m_hObject) << "the script's owner";
    EXPECT_EQ(dword(i + 4), 6u) << "flags";
    EXPECT_EQ(dword(i + 8), 1u) << "commands";
    EXPECT_EQ(bytes[i + 12] | bytes[i + 13] << 8, AICMD_TALK) << "the command id as a word";
    EXPECT_EQ(dword(i + 14), 1u) << "arguments";
    EXPECT_EQ(bytes[i + 18] | bytes[i + 19] << 8, 5) << "the argument's length";
    // The last guard word closes the block, after the three settings.
    EXPECT_EQ(bytes[bytes.size() - 2], 0xAA);
    EXPECT_EQ(bytes[bytes.size() - 1], 0x55);
    EXPECT_EQ(bytes[bytes.size() - 3], 1) << "the floor check";
    EXPECT_EQ(bytes[bytes.size() - 4], 1) << "the shot count";
}

}  // namespace
}  // namespace aitest

namespace aitest {
namespace {

TEST_F(AISaveTest, ScriptRecordsOutOfBoundsAreRefused)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* sName;
        uint32_t nOwner;  // 0: the character
        uint32_t nCmds;
        uint32_t nArgs;
        uint16_t nTaskType;  // 0xFFFF: no parked task
        bool bLoads;
    };
    const Case cases[] = {
        {"a good record", 0, 1, 2, AITASK_IDLE, true},
        {"six arguments", 0, 1, 6, 0xFFFF, false},
        {"commands beyond the bytes", 0, 1000, 0, 0xFFFF, false},
        {"a task type no class makes", 0, 1, 0, 99, false},
        {"another owner", 12345, 1, 0, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        MessageHandle h = 0;
        m_Engine.Utility()->NewMessage(&h, 4096);
        m_Engine.WriteObject(h, c.nOwner ? c.nOwner : p->m_hObject);
        m_Engine.WriteDWord(h, 2);
        m_Engine.WriteDWord(h, c.nCmds);
        m_Engine.WriteWord(h, AICMD_TARGET);
        m_Engine.WriteDWord(h, c.nArgs);
        for (uint32_t i = 0; i < std::min<uint32_t>(c.nArgs, 6); ++i)
            m_Engine.WriteString(h, "arg");
        m_Engine.WriteByte(h, 1);  // enabled
        m_Engine.WriteByte(h, 1);  // the current command
        m_Engine.WriteByte(h, c.nTaskType != 0xFFFF ? 1 : 0);
        if (c.nTaskType != 0xFFFF) {
            m_Engine.WriteWord(h, c.nTaskType);
            RecordingTask task(AITASK_IDLE);
            task.Start(p, nullptr);
            task.CAITask::Save(h, 0);
        }
        m_Engine.ResetReadPos(h);
        auto* pScript = new CAIScript();
        EXPECT_EQ(pScript->Load(h, p), c.bLoads);
        if (c.bLoads) {
            EXPECT_EQ(pScript->m_nCmds, 1);
            EXPECT_EQ(pScript->m_pCurCmd, pScript->FirstCmd());
            EXPECT_EQ(std::string(pScript->FirstCmd()->m_sArgs[0]), "arg");
            ASSERT_NE(pScript->m_pTask, nullptr);
            EXPECT_EQ(pScript->m_pTask->GetType(), AITASK_IDLE);
        }
        EXPECT_LE(pScript->m_nCmds, 1);
        delete pScript;
        m_Engine.ReleaseMessage(h);
    }
}

}  // namespace
}  // namespace aitest
