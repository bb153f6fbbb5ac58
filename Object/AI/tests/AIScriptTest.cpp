// AI scripts: trigger words, the queue and the script commands.
#include "AI/AIRegistry.h"
#include "AI/AIScript.h"
#include "AI/tests/AITestWorld.h"

#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace aitest {
namespace {

using Strings = std::vector<std::string>;

Strings Starts()
{
    Strings out;
    for (const std::string& s : Trace())
        if (s.rfind("start.", 0) == 0 || s.rfind("resume.", 0) == 0)
            out.push_back(s);
    return out;
}

class AIScriptTest : public AIWorldTest {
protected:
    TestAI* Character()
    {
        if (!ReadyAt(1))
            return nullptr;
        TestAI* p = Spawn("");
        if (p) {
            m_Engine.RunFrames(3);
            p->ClearScripts();
            p->CommitTask();
        }
        Trace().clear();
        return p;
    }
    ObjHandle Listener()
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, "Listener");
        rec.m_vPos = Vector{0.0f, 40.0f, 100.0f};
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("CIdleObject"), &rec);
        return p ? p->m_hObject : 0;
    }
    int TriggersTo(ObjHandle h, const char* sText = nullptr)
    {
        int n = 0;
        for (const auto& r : Received()) {
            if (r.nId != OBJMSG_TRIGGER || r.hTarget != h)
                continue;
            if (!sText ||
                std::string(r.payload.begin(), r.payload.end()).find(sText) != std::string::npos)
                ++n;
        }
        return n;
    }
    static std::vector<CAIScript*> Queue(const CAIBase* p)
    {
        std::vector<CAIScript*> out;
        for (CAIScript* s = p->m_Scripts.m_pFirst; s; s = s->m_pNextScript)
            out.push_back(s);
        return out;
    }
};

CAIScriptCmd Cmd(int32_t nId, const Strings& args)
{
    CAIScriptCmd cmd;
    cmd.m_nCmd = nId;
    cmd.m_nArgs = static_cast<int32_t>(args.size());
    for (size_t i = 0; i < args.size() && i < 5; ++i)
        cmd.m_sArgs[i] = args[i].c_str();
    return cmd;
}

// ---------------------------------------------------------------------------
// Trigger words

TEST_F(AIScriptTest, ScriptWordsQueueClearAndFlag)
{
    struct Case {
        const char* sText;
        int nScripts;    // after one script was already queued
        int32_t nFlags;  // of the last script, -1 for none
    };
    const Case cases[] = {
        {"SCRIPT;IDLE", 2, 0},      {"SCRIPT 1;IDLE", 1, 1},   {"SCRIPT 2;IDLE", 2, 2},
        {"SCRIPT 3;IDLE", 1, 3},    {"SCRIPT 1 2;IDLE", 1, 3}, {"SCRIPT 4;IDLE", 2, 4},
        {"SCRIPT", 1, 0},           {"SCRIPT 1", 0, -1},       {"SCRIPT;BOGUS", 1, 0},
        {"script;idle;wait", 2, 0}, {"SCRIPT x;IDLE", 2, 0},
    };
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sText);
        p->ClearScripts();
        p->OnTriggerString("SCRIPT;TARGET first", 0);
        ASSERT_EQ(p->m_nScripts, 1);
        p->OnTriggerString(c.sText, 0);
        EXPECT_EQ(p->m_nScripts, c.nScripts);
        const auto q = Queue(p);
        ASSERT_EQ(static_cast<int>(q.size()), c.nScripts);
        if (c.nFlags >= 0 && !q.empty()) {
            EXPECT_EQ(q.back()->m_nFlags, c.nFlags);
        }
    }
    // The rest of the text after SCRIPT is the script: later words are not
    // read as trigger words.
    p->ClearScripts();
    p->OnTriggerString("SCRIPT;HOLD 1;IDLE", 0);
    EXPECT_EQ(p->m_nHoldCount, 0);
    ASSERT_EQ(p->m_nScripts, 1);
    EXPECT_EQ(p->m_Scripts.m_pFirst->m_nCmds, 1) << "HOLD is no script command";
}

TEST_F(AIScriptTest, HoldCountsUpAndDownNeverBelowZero)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    const std::pair<const char*, int> steps[] = {{"HOLD 1", 1}, {"HOLD 1", 2},       {"HOLD 0", 1},
                                                 {"HOLD 0", 0}, {"HOLD 0", 0},       {"hold 1", 1},
                                                 {"HOLD", 1},   {"HOLD 0;HOLD 0", 0}};
    for (const auto& [sText, nCount] : steps) {
        SCOPED_TRACE(sText);
        p->OnTriggerString(sText, 0);
        EXPECT_EQ(p->m_nHoldCount, nCount);
    }
    // Frozen: the update does nothing, scripts included.
    p->OnTriggerString("HOLD 1", 0);
    p->OnTriggerString("SCRIPT;IDLE", 0);
    p->Update();
    EXPECT_TRUE(Starts().empty());
    p->OnTriggerString("HOLD 0", 0);
    p->Update();
    EXPECT_EQ(Starts(), Strings{"start.1"});
}

TEST_F(AIScriptTest, UnknownCommandIsSkippedAndPrintedOnlyUnderDebugLevel)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    for (const char* sLevel : {"0", "1"}) {
        SCOPED_TRACE(sLevel);
        m_Engine.SetConsoleVar("debuglevel", sLevel);
        m_Engine.ClearConsoleLines();
        p->ClearScripts();
        p->OnTriggerString("SCRIPT;IDLE;JUMP 3;RUN 1", 0);
        ASSERT_EQ(p->m_nScripts, 1);
        EXPECT_EQ(p->m_Scripts.m_pFirst->m_nCmds, 2);
        const bool bShown = sLevel[0] == '1';
        EXPECT_EQ(m_Engine.ConsoleHas("Illegal script command for object Grunt:  JUMP"), bShown);
        EXPECT_EQ(m_Engine.ConsoleHas("Full script message: IDLE;JUMP 3;RUN 1"), bShown);
    }
    m_Engine.SetConsoleVar("debuglevel", "0");
}

TEST_F(AIScriptTest, TriggerMessageReachesTheQueue)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    SendTriggerText(nullptr, p->m_hObject, "SCRIPT;PLAYANIMATION Walk;IDLE");
    ASSERT_EQ(p->m_nScripts, 1);
    CAIScript* s = p->m_Scripts.m_pFirst;
    ASSERT_NE(s->FirstCmd(), nullptr);
    EXPECT_EQ(s->FirstCmd()->m_nCmd, AICMD_PLAYANIMATION);
    EXPECT_EQ(std::string(s->FirstCmd()->m_sArgs[0]), "Walk");
}

TEST_F(AIScriptTest, CommandsKeepFiveWords)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    p->OnTriggerString("SCRIPT;TALK a b c d e f g", 0);
    ASSERT_EQ(p->m_nScripts, 1);
    const CAIScriptCmd* c = p->m_Scripts.m_pFirst->FirstCmd();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_nArgs, 5);
    EXPECT_EQ(std::string(c->m_sArgs[4]), "e");
}

// ---------------------------------------------------------------------------
// The queue

TEST_F(AIScriptTest, ANewerScriptGoesFirstAndTheParkedAnimationResumes)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    p->OnTriggerString("SCRIPT;PLAYANIMATION Walk;RUN 1", 0);
    EXPECT_EQ(p->RunScripts(), 1);
    p->CommitTask();
    CAIScript* pOld = p->m_pCurScript;
    ASSERT_NE(pOld, nullptr);
    CAITask* pAnim = p->m_pCurTask;
    ASSERT_NE(pAnim, nullptr);

    p->OnTriggerString("SCRIPT;IDLE", 0);
    ASSERT_EQ(p->m_nScripts, 2);
    EXPECT_NE(p->m_Scripts.m_pFirst, pOld) << "the newer script is first";
    p->PostUpdate();
    EXPECT_EQ(pOld->m_pTask, pAnim) << "the animation task is parked";
    EXPECT_EQ(p->m_pCurTask, nullptr);
    EXPECT_EQ(pOld->m_pCurCmd, pOld->Sentinel()) << "the command stepped back";

    EXPECT_EQ(p->RunScripts(), 1);
    p->CommitTask();
    EXPECT_EQ(p->CurrentTaskType(), AITASK_IDLE);
    // The forced idle task holds the queue while it is not done.
    RecordingTask::s_bDone = 0;
    EXPECT_EQ(p->RunScripts(), 0);
    EXPECT_EQ(p->m_nScripts, 2);

    RecordingTask::s_bDone = 1;
    EXPECT_EQ(p->RunScripts(), 1);
    EXPECT_EQ(p->m_nScripts, 1);
    EXPECT_EQ(p->m_pCurTask, pAnim) << "the parked task is given back";
    EXPECT_EQ(Starts(), (Strings{"start.7", "start.1", "resume.7"}));
    EXPECT_EQ(p->m_bRun, 0);
    EXPECT_EQ(p->RunScripts(), 0) << "the rest runs on at once";
    EXPECT_EQ(p->m_bRun, 1);
    EXPECT_EQ(p->m_pCurScript, nullptr);
}

TEST_F(AIScriptTest, TheFortyFirstScriptIsDropped)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < kAIMaxScripts + 1; ++i)
        p->OnTriggerString(("SCRIPT;TARGET t" + std::to_string(i)).c_str(), 0);
    EXPECT_EQ(p->m_nScripts, kAIMaxScripts);
    const auto q = Queue(p);
    ASSERT_EQ(static_cast<int>(q.size()), kAIMaxScripts);
    EXPECT_EQ(std::string(q.back()->FirstCmd()->m_sArgs[0]), "t39");
}

TEST_F(AIScriptTest, ALoopingSummonRunsOnceAndEndsWhenReachedAgain)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    RecordingTask::s_bDone = 1;
    p->OnTriggerString("SCRIPT 2;BESUMMONED;IDLE", 0);
    EXPECT_EQ(p->RunScripts(), 1);
    p->CommitTask();
    EXPECT_EQ(p->RunScripts(), 1);
    p->CommitTask();
    EXPECT_EQ(p->RunScripts(), 0);
    EXPECT_EQ(p->m_nScripts, 0);
    EXPECT_EQ(Starts(), (Strings{"start.14", "start.1"}));
}

TEST_F(AIScriptTest, ALoopThatNeverWaitsEndsEachRunAfterOnePass)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    const ObjHandle hListener = Listener();
    ASSERT_NE(hListener, 0u);
    p->OnTriggerString("SCRIPT 2;RUN 1;TRIGGER Listener ping", 0);
    Received().clear();
    EXPECT_EQ(p->RunScripts(), 1);
    EXPECT_EQ(TriggersTo(hListener, "ping"), 1);
    EXPECT_EQ(p->RunScripts(), 1);
    EXPECT_EQ(TriggersTo(hListener, "ping"), 2) << "it goes on at the next update";
    EXPECT_EQ(p->m_nScripts, 1);
}

TEST_F(AIScriptTest, ClearScriptsFreesTheParkedTaskAndEndsTheCurrentOne)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    p->OnTriggerString("SCRIPT;PLAYANIMATION Walk", 0);
    p->RunScripts();
    p->CommitTask();
    p->OnTriggerString("SCRIPT;IDLE", 0);
    p->PostUpdate();
    p->RunScripts();
    p->CommitTask();
    ASSERT_NE(p->m_pCurTask, nullptr);
    p->ClearScripts();
    EXPECT_EQ(p->m_nScripts, 0);
    EXPECT_EQ(p->m_pCurScript, nullptr);
    EXPECT_TRUE(p->m_Scripts.IsEmpty());
    EXPECT_FALSE(p->m_pCurTask->IsAttached()) << "the current task was ended";
}

// ---------------------------------------------------------------------------
// Commands

TEST_F(AIScriptTest, CommandTable)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(Listener(), 0u);
    using Check = std::function<bool(TestAI*)>;
    struct Case {
        int32_t nId;
        Strings args;
        int nReturn;
        const char* sStart;  // the task started, or null
        Check check;
    };
    const Case cases[] = {
        {AICMD_NONE, {}, 1, nullptr, nullptr},
        {AICMD_PROPERTY, {"x"}, 0, nullptr, nullptr},
        {AICMD_TARGET,
         {"Listener"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_hTarget.m_hTarget != 0; }},
        {AICMD_FOLLOW,
         {"Listener", "42.5"},
         0,
         nullptr,
         [](TestAI* a) {
             return a->m_hFollowObject.m_hTarget != 0 && a->m_fFollowDistance == 42.5f &&
                    a->m_bDialogueDone == 1;
         }},
        {AICMD_PLAYSOUND, {"x.wav"}, 0, nullptr, nullptr},
        {AICMD_PLAYANIMATION, {"Walk"}, 1, "start.7", nullptr},
        {AICMD_PLAYANIMATION, {}, 0, nullptr, nullptr},
        {AICMD_PLAYDIALOGUE, {"5", "1", "Talk", "0"}, 1, "start.8", nullptr},
        {AICMD_PLAYDIALOGUE, {"5", "1", "Talk"}, 0, nullptr, nullptr},
        {AICMD_AUTOFACE, {"0"}, 0, nullptr, [](TestAI* a) { return a->m_bAutoFace == 0; }},
        {AICMD_TALKANIM, {"0"}, 0, nullptr, [](TestAI* a) { return a->m_bTalkAnim == 0; }},
        {AICMD_FACEDIRECTION, {"1", "0", "0"}, 1, "start.9", nullptr},
        {AICMD_FACEDIRECTION, {"1", "0"}, 0, nullptr, nullptr},
        {AICMD_MOVETO, {}, 1, "start.4", nullptr},
        {AICMD_IDLE, {}, 1, "start.1", nullptr},
        {AICMD_CHASE, {"Listener"}, 1, "start.2", nullptr},
        {AICMD_FLEE, {"Listener"}, 1, "start.3", nullptr},
        {AICMD_IGNORECIN, {"1"}, 0, nullptr, [](TestAI* a) { return a->m_bIgnoreCinematics == 1; }},
        {AICMD_IGNORECIN,
         {"0", "2"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_bIgnoreCinematics == 1; }},
        {AICMD_MOODLOCK, {"1"}, 0, nullptr, [](TestAI* a) { return a->m_bMoodLock == 1; }},
        {AICMD_DEATH, {}, 1, "start.10", nullptr},
        {AICMD_STRICTPATH, {"1"}, 0, nullptr, [](TestAI* a) { return a->m_bStrictPath == 1; }},
        {AICMD_TALENTSBAD, {"1"}, 0, nullptr, [](TestAI* a) { return a->m_bTalentsBad == 1; }},
        {AICMD_GUNBAD, {"1"}, 0, nullptr, [](TestAI* a) { return a->m_bGunBad == 1; }},
        {AICMD_FOLLOWPATH, {"NoSuchPath"}, 0, nullptr, nullptr},
        {AICMD_PATROLPATH, {"NoSuchPath"}, 0, nullptr, nullptr},
        {AICMD_PAIN, {}, 1, "start.13", nullptr},
        {AICMD_NUMSHOTS, {"0"}, 0, nullptr, [](TestAI* a) { return a->m_nNumShots == 1; }},
        {AICMD_NUMSHOTS, {"80"}, 0, nullptr, [](TestAI* a) { return a->m_nNumShots == 50; }},
        {AICMD_NUMSHOTS, {"7"}, 0, nullptr, [](TestAI* a) { return a->m_nNumShots == 7; }},
        {AICMD_NUMSHOTS, {}, 0, nullptr, [](TestAI* a) { return a->m_nNumShots == 1; }},
        {AICMD_FIREWEAPON,
         {"Listener"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_hTarget.m_hTarget != 0; }},
        {AICMD_FIREWEAPON, {}, 1, "start.15", nullptr},
        {AICMD_MELEE, {"Nobody"}, 0, nullptr, nullptr},
        {AICMD_MELEE, {}, 1, "start.16", nullptr},
        {AICMD_WARNING, {}, 1, "start.17", nullptr},
        {AICMD_CAST, {"Spark"}, 1, "start.22", nullptr},
        {AICMD_CAST, {"Nobody", "Spark"}, 0, nullptr, nullptr},
        {AICMD_CAST, {"Listener", "Spark"}, 1, "start.22", nullptr},
        {AICMD_FACETARGET, {"1"}, 0, nullptr, nullptr},
        {AICMD_INVULNERABLE,
         {"1"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_Damage.IsInvulnerable(); }},
        {AICMD_ALLIANCE, {"Listener"}, 0, nullptr, nullptr},
        {AICMD_ALIGNMENT, {"2"}, 0, nullptr, [](TestAI* a) { return a->m_nAlignment == 2; }},
        {AICMD_ALIGNMENT, {"3"}, 0, nullptr, [](TestAI* a) { return a->m_nAlignment == 2; }},
        {AICMD_ALIGNMENT, {"-1"}, 0, nullptr, [](TestAI* a) { return a->m_nAlignment == -1; }},
        {AICMD_RUN, {"1"}, 0, nullptr, [](TestAI* a) { return a->m_bRun == 1; }},
        {AICMD_PUNCHDAMAGE,
         {"-7.5"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_fPunchDamage == -7.5f; }},
        {AICMD_PUNCHDAMAGE, {"x"}, 0, nullptr, [](TestAI* a) { return a->m_fPunchDamage == 0.0f; }},
        {AICMD_MAXHEALTH,
         {"250"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_Damage.GetMaxHealth() == 250.0f; }},
        {AICMD_MAXHEALTH,
         {"-5"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_Damage.GetMaxHealth() == 250.0f; }},
        {AICMD_HEALTH,
         {"30"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_Damage.GetHealth() == 30.0f; }},
        {AICMD_RUNSPEED, {"321"}, 0, nullptr, [](TestAI* a) { return a->m_fRunSpeed == 321.0f; }},
        {AICMD_WALKSPEED, {"123"}, 0, nullptr, [](TestAI* a) { return a->m_fWalkSpeed == 123.0f; }},
        {AICMD_SIGHTRANGE,
         {"900"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_fSightRange == 900.0f; }},
        {AICMD_HEARRANGE, {"90"}, 0, nullptr, [](TestAI* a) { return a->m_fHearRange == 90.0f; }},
        {AICMD_GUNSTAY, {}, 0, nullptr, nullptr},
        {AICMD_GUNHOSTAGE, {}, 0, nullptr, nullptr},
        {AICMD_SPOTRESPONSE,
         {"3"},
         0,
         nullptr,
         [](TestAI* a) {
             return a->m_bSpotPending == 1 && a->m_nResponseIndex[AIRESPONSE_SPOT] == 3;
         }},
        {AICMD_MINDREADRESPONSE,
         {"4"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_nResponseIndex[AIRESPONSE_MINDREAD] == 4; }},
        {AICMD_SPELLRESPONSE,
         {"5"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_nResponseIndex[AIRESPONSE_SPELL] == 5; }},
        {AICMD_ALLRESPONSE,
         {"6"},
         0,
         nullptr,
         [](TestAI* a) {
             for (uint8_t n : a->m_nResponseIndex)
                 if (n != 6)
                     return false;
             return true;
         }},
        {AICMD_BESUMMONED, {}, 1, "start.14", nullptr},
        {AICMD_HOLSTERWEAPON, {}, 1, "start.24", nullptr},
        {AICMD_PULLWEAPON, {"1"}, 1, "start.25", nullptr},
        {AICMD_PULLWEAPON, {}, 0, nullptr, nullptr},
        {AICMD_CHECKFLOOR, {"0"}, 0, nullptr, [](TestAI* a) { return a->m_bCheckFloor == 0; }},
        {AICMD_SETWALKANI,
         {"Walk"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_sWalkAnim == "Walk" && a->m_sIdleAnim.IsEmpty(); }},
        {AICMD_SETWALKANI, {}, 0, nullptr, [](TestAI* a) { return a->m_sWalkAnim.IsEmpty(); }},
        {AICMD_SETIDLEANI,
         {"Idle"},
         0,
         nullptr,
         [](TestAI* a) { return a->m_sIdleAnim == "Idle"; }},
        {AICMD_TELEPORTOUT,
         {"Fx"},
         0,
         nullptr,
         [](TestAI* a) { return (g_pEngine->GetObjFlags(a->m_hObject) & 0x36003u) == 0; }},
        {AICMD_TELEPORTIN,
         {},
         0,
         nullptr,
         [](TestAI* a) { return (g_pEngine->GetObjFlags(a->m_hObject) & 0x36003u) == 0x36003u; }},
        {3, {}, 0, nullptr, nullptr},
        {99, {}, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.nId << " with " << c.args.size() << " words");
        p->EndNextTask();
        p->SetTarget(0, 0);
        Trace().clear();
        CAIScriptCmd cmd = Cmd(c.nId, c.args);
        EXPECT_EQ(p->ExecuteScriptCommand(&cmd, nullptr), c.nReturn);
        const Strings started = Starts();
        if (c.sStart)
            EXPECT_EQ(started, Strings{c.sStart});
        else
            EXPECT_TRUE(started.empty());
        if (c.check) {
            EXPECT_TRUE(c.check(p));
        }
        p->CommitTask();
    }
}

// ALIGNMENT takes every group below 3, a negative one too: a group outside
// 0-2 is stored, joins none of the three group lists and shows render code 0
// (bits 8-15 of the render flags); the character goes on updating in it.
TEST_F(AIScriptTest, AlignmentTakesEveryGroupBelowThree)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    const struct {
        const char* sWord;
        int32_t nGroup;  // the group after it
        uint32_t nCode;
    } cases[] = {
        {"-5", -5, 0}, {"1", 1, 7},  {"-1", -1, 0}, {"0", 0, 5}, {"3", 0, 5},
        {"2", 2, 6},   {"7", 2, 6},  {"-2147483648", INT32_MIN, 0}, {"1", 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWord);
        p->OnTriggerString((std::string("SCRIPT;ALIGNMENT ") + c.sWord).c_str(), 0);
        p->RunScripts();
        EXPECT_EQ(p->m_nAlignment, c.nGroup);
        EXPECT_EQ((g_pEngine->GetRenderFlags(p->m_hObject) >> 8) & 0xFFu, c.nCode);
        for (int32_t g = 0; g < kNumActorGroups; ++g)
            EXPECT_EQ(g_ActorGroups[g].Find(p) != nullptr, g == c.nGroup) << "group list " << g;
        m_Engine.RunFrames(3);
        EXPECT_EQ(p->m_nAlignment, c.nGroup);
    }
}

TEST_F(AIScriptTest, NameRules)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    const ObjHandle hListener = Listener();
    ASSERT_NE(hListener, 0u);
    struct Case {
        int32_t nId;
        Strings args;
        bool bPriorTarget;
        int nReturn;
    };
    const Case cases[] = {
        {AICMD_MOVETO, {"Listener"}, false, 1},
        {AICMD_MOVETO, {"Nobody"}, true, 0},
        {AICMD_MOVETO, {}, true, 1},
        {AICMD_MOVETO, {}, false, 1},
        {AICMD_CHASE, {"Nobody"}, false, 0},
        {AICMD_WARNING, {"Listener"}, false, 1},
        {AICMD_WARNING, {"Nobody"}, true, 0},
        {AICMD_MOVETO, {"a", "b"}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nId << " " << c.args.size());
        p->EndNextTask();
        p->SetTarget(c.bPriorTarget ? hListener : 0, 0);
        CAIScriptCmd cmd = Cmd(c.nId, c.args);
        EXPECT_EQ(p->ExecuteScriptCommand(&cmd, nullptr), c.nReturn);
        p->CommitTask();
    }
}

TEST_F(AIScriptTest, ParkedTasksResumeOnlyForTheirCommands)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    RecordingTask parked(AITASK_PLAYANIMATION);
    CAIScriptCmd anim = Cmd(AICMD_PLAYANIMATION, {"Walk"});
    EXPECT_EQ(p->ExecuteScriptCommand(&anim, &parked), 1);
    CAIScriptCmd path = Cmd(AICMD_FOLLOWPATH, {"NoSuchPath"});
    EXPECT_EQ(p->ExecuteScriptCommand(&path, &parked), 0) << "not a follow-path task";
    CAIScriptCmd dialogue = Cmd(AICMD_PLAYDIALOGUE, {});
    EXPECT_EQ(p->ExecuteScriptCommand(&dialogue, &parked), 1) << "any parked task";
    EXPECT_EQ(Starts(), (Strings{"resume.7", "resume.7"}));
}

TEST_F(AIScriptTest, TriggerCommandSendsTheTextByName)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    const ObjHandle hListener = Listener();
    Received().clear();
    CAIScriptCmd one = Cmd(AICMD_TRIGGER, {"Listener"});
    EXPECT_EQ(p->ExecuteScriptCommand(&one, nullptr), 0);
    CAIScriptCmd two = Cmd(AICMD_TRIGGER, {"Listener", "hello"});
    EXPECT_EQ(p->ExecuteScriptCommand(&two, nullptr), 0);
    EXPECT_EQ(TriggersTo(hListener), 1);
    EXPECT_EQ(TriggersTo(hListener, "hello"), 1);
}

}  // namespace
}  // namespace aitest

namespace aitest {
namespace {

TEST_F(AIScriptTest, HintWordsReachTheBrain)
{
    TestAI* p = Character();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->m_pBrain, nullptr);
    p->OnTriggerString("starthint 2", 0);
    EXPECT_EQ(p->m_pBrain->m_nHint, 2);
    p->OnTriggerString("STARTHINT", 0);
    EXPECT_EQ(p->m_pBrain->m_nHint, 2) << "without a number nothing changes";
    p->OnTriggerString("KILLHINT;HOLD 1", 0);
    EXPECT_EQ(p->m_pBrain->m_nHint, -1);
    EXPECT_EQ(p->m_nHoldCount, 1) << "the next statement is read too";
}

}  // namespace
}  // namespace aitest
