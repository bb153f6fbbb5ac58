// The brain's combat states: each Begin with its task and refusal, the
// updates that end the states, the attack timer's rules, the fall-back
// window, circle renewal, the hostage's repeats, the knock-back and its
// friction, and the cover search on a small graph.
#include "AI/tests/BrainTestWorld.h"

#include "Framework/ILink.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"

#include <ObjectBank.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace braintest {
namespace {

class BrainCombat : public BrainWorld {
protected:
    // A character in mood None (no reaction) holding a running recording
    // task, its target the player.
    BrainAI* Ready(Vector vPos = {0.0f, 40.0f, 300.0f}, const char* sSection = "Calm")
    {
        m_pPlayer = ReadyAt(1);
        if (!m_pPlayer)
            return nullptr;
        BrainAI* pAI = SpawnBrain(sSection, vPos);
        if (!pAI)
            return nullptr;
        RecordingTask::s_bDone = 0;
        GiveTask(pAI, AITASK_IDLE);
        pAI->m_pBrain->SetMood(AIMOOD_NONE);
        pAI->SetTarget(m_pPlayer->m_hObject, 0);
        pAI->m_nTargetVisibility = TARGETVIS_FULL;
        pAI->m_vTargetPos = Pos(m_pPlayer->m_hObject);
        Face(pAI, pAI->m_vTargetPos);
        Trace().clear();
        return pAI;
    }
    CPlayer* m_pPlayer = nullptr;
};

struct BeginRow {
    const char* sName;
    std::function<void(BrainAI*)> fnSetUp;
    std::function<int(CAIBrain*)> fnBegin;
    int32_t nTask;   // the task it starts (0 none)
    int32_t nState;  // the state it enters
};

TEST_F(BrainCombat, EachBeginStartsItsTaskOrRefusesWithIt)
{
    // A point below the floor: out of the character's sight.
    const Vector kHidden{0.0f, -500.0f, 0.0f};
    const std::vector<BeginRow> kRows = {
        {"warning", nullptr, [](CAIBrain* b) { return b->BeginWarning(); }, AITASK_WARNING,
         BRAINSTATE_WARNING},
        {"advance", nullptr, [](CAIBrain* b) { return b->BeginAdvance(); }, AITASK_MOVETOOBJECT,
         BRAINSTATE_ADVANCE},
        {"attack", [](BrainAI* p) { p->SelectAttackMode(ATTACKMODE_FIST); },
         [](CAIBrain* b) { return b->BeginAttack(); }, AITASK_MELEE, BRAINSTATE_ATTACK},
        {"dodge", nullptr, [](CAIBrain* b) { return b->BeginDodge(0); }, AITASK_DODGE,
         BRAINSTATE_DODGE},
        {"fall back", nullptr, [](CAIBrain* b) { return b->BeginFallBack(); }, AITASK_MOVETOPOINT,
         BRAINSTATE_FALLBACK},
        {"circle", nullptr, [](CAIBrain* b) { return b->BeginCircle(); }, AITASK_CIRCLE,
         BRAINSTATE_CIRCLE},
        {"chase", nullptr, [](CAIBrain* b) { return b->BeginChase(); }, AITASK_CHASE,
         BRAINSTATE_CHASE},
        {"close in",
         [&](BrainAI* p) {
             p->m_nTargetVisibility = TARGETVIS_SIDE;
             p->m_vTargetPos = kHidden;
         },
         [](CAIBrain* b) { return b->BeginCloseIn(); }, AITASK_CHASE, BRAINSTATE_CLOSEIN},
        {"taunt", nullptr, [](CAIBrain* b) { return b->BeginTaunt(); }, AITASK_TAUNT,
         BRAINSTATE_TAUNT},
        {"feint",
         [&](BrainAI* p) {
             p->m_nTargetVisibility = TARGETVIS_NONE;
             p->m_vTargetPos = kHidden;
         },
         [](CAIBrain* b) { return b->BeginFeint(); }, AITASK_FEINT, BRAINSTATE_FEINT},
        {"flee", nullptr, [](CAIBrain* b) { return b->BeginFlee(); }, AITASK_FLEE, BRAINSTATE_FLEE},
        {"pain", nullptr, [](CAIBrain* b) { return b->BeginPain(); }, AITASK_PAIN, BRAINSTATE_PAIN},
        {"hostage", nullptr, [](CAIBrain* b) { return b->BeginHostage(); }, AITASK_TAKENHOSTAGE,
         BRAINSTATE_HOSTAGE},
        {"knock-back", nullptr,
         [](CAIBrain* b) {
             Vector v{};
             return b->BeginKnockBack(&v);
         },
         AITASK_PAIN, BRAINSTATE_KNOCKBACK},
    };
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    for (const BeginRow& row : kRows) {
        SCOPED_TRACE(row.sName);
        for (const bool bRefuse : {true, false}) {
            pBrain->SetMood(AIMOOD_NONE);
            pAI->CommitTask();
            pAI->SetTarget(m_pPlayer->m_hObject, 0);
            pAI->m_nTargetVisibility = TARGETVIS_FULL;
            pAI->m_vTargetPos = Pos(m_pPlayer->m_hObject);
            if (row.fnSetUp)
                row.fnSetUp(pAI);
            RecordingTask::s_nRefuseType = bRefuse ? row.nTask : -1;
            Trace().clear();
            const int nResult = row.fnBegin(pBrain);
            EXPECT_TRUE(Started(row.nTask));
            EXPECT_EQ(nResult, bRefuse ? 0 : 1);
            EXPECT_EQ(pBrain->m_nState, bRefuse ? BRAINSTATE_NONE : row.nState);
        }
    }
    RecordingTask::s_nRefuseType = -1;

    // Refusals before any task.
    struct Refusal {
        const char* sName;
        std::function<void(BrainAI*)> fnSetUp;
        std::function<int(CAIBrain*)> fnBegin;
    };
    const std::vector<Refusal> kRefusals = {
        {"warning without a player", [](BrainAI* p) { p->SetTarget(0, 0); },
         [](CAIBrain* b) { return b->BeginWarning(); }},
        {"close in at full visibility", nullptr, [](CAIBrain* b) { return b->BeginCloseIn(); }},
        {"close in seeing the point",
         [](BrainAI* p) {
             p->m_nTargetVisibility = TARGETVIS_SIDE;
             p->m_vTargetPos = Vector{0.0f, 60.0f, 150.0f};
         },
         [](CAIBrain* b) { return b->BeginCloseIn(); }},
        {"feint while visible", nullptr, [](CAIBrain* b) { return b->BeginFeint(); }},
        {"taunt unseen", [](BrainAI* p) { p->m_nTargetVisibility = TARGETVIS_NONE; },
         [](CAIBrain* b) { return b->BeginTaunt(); }},
        {"fire from the side", [](BrainAI* p) { p->m_nTargetVisibility = TARGETVIS_SIDE; },
         [](CAIBrain* b) { return b->BeginFireWeapon(); }},
        {"fire without a weapon", nullptr, [](CAIBrain* b) { return b->BeginFireWeapon(); }},
        {"hostage without a player", [](BrainAI* p) { p->SetTarget(0, 0); },
         [](CAIBrain* b) { return b->BeginHostage(); }},
    };
    for (const Refusal& row : kRefusals) {
        SCOPED_TRACE(row.sName);
        pBrain->SetMood(AIMOOD_NONE);
        pAI->CommitTask();
        pAI->SetTarget(m_pPlayer->m_hObject, 0);
        pAI->m_nTargetVisibility = TARGETVIS_FULL;
        pAI->m_vTargetPos = Pos(m_pPlayer->m_hObject);
        if (row.fnSetUp)
            row.fnSetUp(pAI);
        Trace().clear();
        EXPECT_EQ(row.fnBegin(pBrain), 0);
        EXPECT_TRUE(Starts().empty());
        EXPECT_EQ(pBrain->m_nState, BRAINSTATE_NONE);
    }

    // The watch starts no task and stands still.
    pAI->m_bRun = 1;
    EXPECT_EQ(pBrain->BeginWatch(), 1);
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_WATCH);
    EXPECT_EQ(pAI->m_bRun, 0);
    for (int i = 0; i < 5; ++i)
        pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_WATCH) << "the watch never ends by itself";
}

TEST_F(BrainCombat, StatesEndOnTheirOwnTerms)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;

    // The attack count of 1 runs out on the next update.
    pAI->SelectAttackMode(ATTACKMODE_FIST);
    ASSERT_EQ(pBrain->BeginAttack(), 1);
    EXPECT_EQ(pBrain->m_nAttackCount, 1);
    pAI->CommitTask();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_NONE);
    EXPECT_FALSE(pBrain->m_AttackTimer.IsDone()) << "its exit reset the attack timer";

    // The chase ends when its timer runs out.
    ASSERT_EQ(pBrain->BeginChase(), 1);
    pAI->CommitTask();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_CHASE);
    Run(static_cast<int>(3.1f / m_Engine.GetFrameSeconds()));
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_NONE);

    // The fire and pain states last one update.
    ASSERT_EQ(pBrain->BeginPain(), 1);
    pAI->CommitTask();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_NONE);

    // A circle renews itself in place while its task succeeds.
    ASSERT_EQ(pBrain->BeginCircle(), 1);
    pAI->CommitTask();
    const CAITask* pCircle = pAI->m_pCurTask;
    RecordingTask::s_bDone = 1;
    Trace().clear();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_CIRCLE);
    EXPECT_TRUE(Started(AITASK_CIRCLE));
    EXPECT_EQ(pAI->m_pCurTask, pCircle) << "the same task object, restarted";
    RecordingTask::s_nRefuseType = AITASK_CIRCLE;
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_NONE) << "a refused renewal goes back";
    RecordingTask::s_nRefuseType = -1;
    RecordingTask::s_bDone = 0;

    // The hostage state repeats its task at most four times in all.
    GiveTask(pAI, AITASK_IDLE);
    ASSERT_EQ(pBrain->BeginHostage(), 1);
    pAI->CommitTask();
    RecordingTask::s_bDone = 1;
    Trace().clear();
    int nRuns = 0;
    for (int i = 0; i < 6 && pBrain->m_nState == BRAINSTATE_HOSTAGE; ++i) {
        pBrain->UpdateState();
        pAI->CommitTask();
        if (pBrain->m_nState == BRAINSTATE_HOSTAGE)
            ++nRuns;
    }
    EXPECT_EQ(nRuns, 3) << "three repeats after the first";
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_IDLE);
    RecordingTask::s_bDone = 0;
}

TEST_F(BrainCombat, AGoneOrUnarmedHostageTakerEndsTheHostageState)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    m_pPlayer->m_nHeldItem = 4;
    ASSERT_EQ(pBrain->BeginHostage(), 1);
    pAI->CommitTask();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_HOSTAGE) << "the gun is still held";
    m_pPlayer->m_nHeldItem = 0;
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_IDLE);

    // A target that is gone counts as a player without its gun.
    pBrain->SetMood(AIMOOD_NONE);
    m_pPlayer->m_nHeldItem = 4;
    RecordingTask::s_bDone = 0;
    GiveTask(pAI, AITASK_IDLE);
    ASSERT_EQ(pBrain->BeginHostage(), 1);
    pAI->CommitTask();
    pAI->SetTarget(0, 0);
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_IDLE);
}

struct AttackTimerRow {
    bool bSummonedByPlayer;
    int32_t nDifficulty;
    float fSeconds;
};

TEST_F(BrainCombat, AttackTimerFollowsSummonerAndDifficulty)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    const AttackTimerRow kRows[] = {
        {true, 1, 1.0f}, {false, 0, 4.0f}, {false, 1, 2.0f}, {false, 2, 1.0f}};
    for (const AttackTimerRow& row : kRows) {
        SCOPED_TRACE(row.nDifficulty);
        m_pShell->m_nDifficulty = row.nDifficulty;
        pAI->m_bSummoned = row.bSummonedByPlayer ? 1 : 0;
        pAI->m_bSummonedByPlayer = row.bSummonedByPlayer ? 1 : 0;
        pAI->m_pBrain->ResetAttackTimer();
        EXPECT_FLOAT_EQ(pAI->m_pBrain->m_AttackTimer.m_fDuration, row.fSeconds);
    }
    pAI->m_pBrain->ResetAdvanceTimer();
    EXPECT_FLOAT_EQ(pAI->m_pBrain->m_AdvanceTimer.m_fDuration, 5.0f);
    pAI->m_pBrain->ResetCircleTimer();
    EXPECT_FLOAT_EQ(pAI->m_pBrain->m_CircleTimer.m_fDuration, 3.0f);
    pAI->m_pBrain->ResetTauntTimer();
    EXPECT_FLOAT_EQ(pAI->m_pBrain->m_TauntTimer.m_fDuration, 5.0f);
}

TEST_F(BrainCombat, FallBackWindowOverGameTime)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    const float fFrame = m_Engine.GetFrameSeconds();
    auto fallBack = [&] {
        pBrain->SetMood(AIMOOD_NONE);
        pAI->CommitTask();
        return pBrain->BeginFallBack();
    };

    // Standing on the target's last position: no direction, refused, and
    // the window is left as it was.
    pAI->m_vTargetPos = Pos(pAI->m_hObject);
    EXPECT_EQ(fallBack(), 0);
    EXPECT_EQ(pBrain->m_bFallBackWindow, 0);
    pAI->m_vTargetPos = Pos(m_pPlayer->m_hObject);

    // The first opens a 2 s window; the destination lies 100-200 further
    // from the target on the line through the character.
    Trace().clear();
    EXPECT_EQ(fallBack(), 1);
    EXPECT_EQ(pBrain->m_bFallBackWindow, 1);
    Run(static_cast<int>(1.0f / fFrame));
    EXPECT_EQ(fallBack(), 1) << "inside the window";
    Run(static_cast<int>(1.5f / fFrame));
    EXPECT_EQ(fallBack(), 0) << "the first after the window closes it";
    EXPECT_EQ(pBrain->m_bFallBackWindow, 0);
    EXPECT_EQ(fallBack(), 1) << "the next opens a new window";
    EXPECT_EQ(pBrain->m_bFallBackWindow, 1);
}

TEST_F(BrainCombat, FeintStepsAsFarAsADodge)
{
    BrainAI* pAI = Ready(Vector{100.0f, 40.0f, 300.0f});
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    for (int i = 0; i < 8; ++i) {
        pBrain->SetMood(AIMOOD_NONE);
        pAI->CommitTask();
        pAI->m_nTargetVisibility = TARGETVIS_NONE;
        pAI->m_vTargetPos = Vector{0.0f, -500.0f, 0.0f};
        ASSERT_EQ(pBrain->BeginFeint(), 1);
        const float fSide = RecordingTask::s_fLastFeint;
        EXPECT_GE(std::fabs(fSide), 100.0f);
        EXPECT_LE(std::fabs(fSide), 200.0f);
        EXPECT_EQ(fSide > 0.0f, pBrain->m_bCircleSide == 1);
    }
}

TEST_F(BrainCombat, KnockBackPushesThenGivesTheFrictionBack)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;

    // A pain task that cannot start changes nothing.
    RecordingTask::s_nRefuseType = AITASK_PAIN;
    Vector v{};
    EXPECT_EQ(pBrain->BeginKnockBack(&v), 0);
    EXPECT_FLOAT_EQ(m_Engine.GetFrictionCoefficient(pAI->m_hObject), 0.0f);
    RecordingTask::s_nRefuseType = -1;

    // The push delivered this frame, in thousandths (GetVector13C).
    m_Engine.AddDeliveredPush(pAI->m_hObject, Vector{50.0f, 0.0f, 0.0f});
    ASSERT_EQ(pBrain->BeginKnockBack(&v), 1);
    EXPECT_FLOAT_EQ(v.x, 50000.0f) << "the engine's push vector";
    EXPECT_FLOAT_EQ(m_Engine.GetFrictionCoefficient(pAI->m_hObject), 5.0f);
    Vector vel{};
    m_Engine.GetVelocity(pAI->m_hObject, &vel);
    EXPECT_FLOAT_EQ(vel.x, 50.0f);
    pAI->CommitTask();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_KNOCKBACK) << "still sliding";
    // A second push while sliding keeps the slide's friction.
    m_Engine.AddDeliveredPush(pAI->m_hObject, Vector{20.0f, 0.0f, 0.0f});
    ASSERT_EQ(pBrain->BeginKnockBack(&v), 1);
    EXPECT_FLOAT_EQ(m_Engine.GetFrictionCoefficient(pAI->m_hObject), 5.0f);
    pAI->CommitTask();
    m_Engine.SetVelocity(pAI->m_hObject, Vector{1.0f, 0.0f, 0.0f});
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_NONE);
    EXPECT_FLOAT_EQ(m_Engine.GetFrictionCoefficient(pAI->m_hObject), 0.0f)
        << "leaving the knock-back takes the friction back";
}

}  // namespace
}  // namespace braintest

namespace braintest {
namespace {

// Cover candidates around a character at (0, 40, 600) whose target, the
// player, stands at the start point (0, 40, 0).
const char kCoverWorld[] =
    "bounds -3000 -100 -3000 3000 2000 3000\n"
    "box -3000 -10 -3000 3000 0 3000\n"
    // Hides "Hidden" from the player; hides "Away" from the player.
    "box 150 0 270 250 200 290\n"
    "box 230 0 740 270 200 760\n"
    "object GameStartPoint\nName A\nPos 0 40 0\nend\n"
    "object CPathPoint\nName Plain\nPos 0 40 400\nend\n"
    "object CPathPoint\nName Locked\nPos 100 40 420\nCover 1\nLocked 1\nend\n"
    "object CPathPoint\nName Overlap\nPos 0 40 600\nCover 1\nend\n"
    "object CPathPoint\nName Hidden\nPos 250 40 350\nCover 1\nStrategic 1\nend\n"
    "object CPathPoint\nName Seen\nPos -250 40 350\nCover 1\nend\n"
    "object CPathPoint\nName Away\nPos 300 40 900\nStrategic 1\nend\n"
    "object CPathPoint\nName Beyond\nPos 0 40 -800\nCover 1\nend\n";

class CoverSearch : public BrainWorld {
protected:
    CPlayer* ReadyCover()
    {
        if (!CreateShell(0))
            return nullptr;
        WriteText(DeployDir() / "run" / "cover.dat", kCoverWorld);
        if (m_Engine.LoadWorldText("cover", kCoverWorld) != 0 || m_Engine.StartLevel() != 0)
            return nullptr;
        m_pShell->m_sWorldName = "cover";
        m_hClient = m_Engine.ConnectClient();
        m_pClient = std::make_unique<TestClient>(m_Engine, m_hClient);
        Run(10);
        return Player();
    }
    uint16_t Node(const char* sName) { return g_PathMgr.FindNodeByName(sName); }
    uint16_t Flags(const char* sName) { return g_PathMgr.GetNode(Node(sName))->m_nFlags; }
};

TEST_F(CoverSearch, TheFirstHiddenNodeTowardOrAwayIsTakenAndHeld)
{
    CPlayer* pPlayer = ReadyCover();
    ASSERT_NE(pPlayer, nullptr);
    ASSERT_GE(g_PathMgr.GetNodeCount(), 7);
    BrainAI* pAI = SpawnBrain("Calm", Vector{0.0f, 40.0f, 600.0f});
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    RecordingTask::s_bDone = 0;
    GiveTask(pAI, AITASK_IDLE);
    pBrain->SetMood(AIMOOD_NONE);
    pAI->SetTarget(pPlayer->m_hObject, 0);
    pAI->m_vTargetPos = Pos(pPlayer->m_hObject);

    // Toward the target: "Hidden" (cover, unlocked, clear of the character,
    // nearer than the target and out of its sight).
    ASSERT_EQ(pBrain->BeginTakeCover(1), 1);
    EXPECT_EQ(pBrain->m_nCoverNode, Node("Hidden"));
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_TAKECOVER);
    EXPECT_NE(Flags("Hidden") & PATHFLAG_LOCKED, 0);

    // Away from it: "Away"; the held node is released by the search.
    pBrain->SetMood(AIMOOD_NONE);
    pAI->CommitTask();
    ASSERT_EQ(pBrain->BeginTakeCover(0), 1);
    EXPECT_EQ(pBrain->m_nCoverNode, Node("Away"));
    EXPECT_EQ(Flags("Hidden") & PATHFLAG_LOCKED, 0);
    EXPECT_NE(Flags("Hidden") & PATHFLAG_COVER, 0);

    // The first passing node whose move cannot start ends the search.
    pBrain->SetMood(AIMOOD_NONE);
    pAI->CommitTask();
    RecordingTask::s_nRefuseType = AITASK_MOVETOPOINT;
    Trace().clear();
    EXPECT_EQ(pBrain->BeginTakeCover(1), 0);
    EXPECT_EQ(Starts().size(), 1u);
    EXPECT_EQ(pBrain->m_nCoverNode, kNoPathNode);
    RecordingTask::s_nRefuseType = -1;

    // A load locks the held node again; deleting the brain clears only the
    // locked flag.
    pBrain->MarkCoverNode(Node("Away"));
    MessageHandle h = 0;
    m_Engine.Utility()->NewMessage(&h, 4096);
    ASSERT_TRUE(pBrain->Save(h, 0));
    pBrain->ReleaseCoverNode();
    EXPECT_EQ(Flags("Away") & PATHFLAG_LOCKED, 0);
    m_Engine.ResetReadPos(h);
    auto* pLoaded = new CAIBrain();
    ASSERT_TRUE(pLoaded->Load(h, 0));
    m_Engine.ReleaseMessage(h);
    EXPECT_EQ(pLoaded->m_nCoverNode, Node("Away"));
    EXPECT_EQ(Flags("Away"), PATHFLAG_STRATEGIC | PATHFLAG_LOCKED);
    delete pLoaded;
    EXPECT_EQ(Flags("Away"), PATHFLAG_STRATEGIC);
    EXPECT_NE(Flags("Locked") & PATHFLAG_LOCKED, 0) << "a designer's lock stays";
}

}  // namespace
}  // namespace braintest

namespace braintest {
namespace {

TEST_F(BrainWorld, AttackModeFollowsTheHeldWeapon)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    struct Row {
        const char* sAttributes;
        int32_t nMode;
    };
    // No weapon: fists; the pistol: the gun; the bat: melee.
    const Row kRows[] = {
        {"Calm", ATTACKMODE_FIST}, {"Guard", ATTACKMODE_GUN}, {"Calm;Weapon 4", ATTACKMODE_MELEE}};
    float x = 0.0f;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.sAttributes);
        BrainAI* pAI = SpawnBrain(row.sAttributes, Vector{x, 40.0f, 300.0f});
        x += 200.0f;
        ASSERT_NE(pAI, nullptr);
        Run(3);
        pAI->SetTarget(pPlayer->m_hObject, 0);
        pAI->m_nAttackMode = -1;
        pAI->m_pBrain->ChooseAttackModeForTarget();
        EXPECT_EQ(pAI->m_nAttackMode, row.nMode);
    }
}

TEST_F(BrainWorld, TalentReactionsNeedAnIncomingThreat)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    BrainAI* pAI = SpawnBrain("Calm");
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    pAI->m_IncomingTalents.RemoveAll();
    EXPECT_EQ(pBrain->ReactToTalents(), 0);
    EXPECT_EQ(pBrain->ReactToTalent(nullptr), 0);
    // Perceive looks for talents, then for targets, and reacts to nothing.
    EXPECT_EQ(pBrain->Perceive(), 0);
}

}  // namespace
}  // namespace braintest

namespace braintest {
namespace {

// A point talent (not a projectile) whose box holds the character: a full
// threat.
class TalentReactions : public BrainCombat {
protected:
    BrainAI* ReadyWithTalent()
    {
        BrainAI* pAI = Ready();
        if (!pAI)
            return nullptr;
        m_Def.m_sKey = "TestPush";
        m_Def.m_nSpellType = SPELLTYPE_POINT;
        m_Def.m_nSubType = SUBTYPE_NONE;
        m_Def.m_nModifier = MODIFIER_NONE;
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = Pos(pAI->m_hObject);
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
        if (!p)
            return nullptr;
        m_pInstance = CSpellInst::FromHandle(p->m_hObject);
        m_pInstance->m_pSpellDef = &m_Def;
        m_Engine.SetExtents(p->m_hObject, Vector{60.0f, 60.0f, 60.0f});
        pAI->FreeActionProfiles();
        return pAI;
    }
    void TearDown() override
    {
        if (m_pInstance)
            m_pInstance->m_pSpellDef = nullptr;
        BrainCombat::TearDown();
    }
    static void AddProfile(CAIBase* pAI, int32_t nType, CSpellDef* pTalent = nullptr)
    {
        auto* p = static_cast<CActionProfile*>(PoolAlloc(sizeof(CActionProfile)));
        *p = CActionProfile{nType, 1.0f, 1.0f, pTalent};
        pAI->m_ActionProfiles.AddTail(p);
    }
    CSpellDef m_Def;
    CSpellInst* m_pInstance = nullptr;
};

TEST_F(TalentReactions, AvoidAndFleeWithTheirRefusals)
{
    BrainAI* pAI = ReadyWithTalent();
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    ASSERT_FLOAT_EQ(pAI->GetTalentThreat(m_pInstance->m_hObject), 1.0f);

    // Avoid: a dodge from the instance.
    AddProfile(pAI, ACTIONPROFILE_AVOID);
    pBrain->SetMood(AIMOOD_AGGRESSIVE);
    pAI->CommitTask();
    Trace().clear();
    EXPECT_EQ(pBrain->ReactToTalent(m_pInstance), 1);
    EXPECT_TRUE(Started(AITASK_DODGE));
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_DODGE);

    // Refused in the hold and idle moods, for a targeting talent, and while
    // a talent that slows the character acts on it.
    for (const int32_t nMood : {AIMOOD_HOLD, AIMOOD_IDLE}) {
        SCOPED_TRACE(nMood);
        pBrain->SetMood(nMood);
        pAI->CommitTask();
        Trace().clear();
        EXPECT_EQ(pBrain->ReactToTalent(m_pInstance), 0);
        EXPECT_FALSE(Started(AITASK_DODGE));
    }
    pBrain->SetMood(AIMOOD_AGGRESSIVE);
    pAI->CommitTask();
    m_Def.m_nSpellType = SPELLTYPE_TARGETING;
    m_pInstance->m_hTarget.Link(m_pInstance->m_hObject, pAI->m_hObject);
    ASSERT_FLOAT_EQ(pAI->GetTalentThreat(m_pInstance->m_hObject), 1.0f);
    EXPECT_EQ(pBrain->ReactToTalent(m_pInstance), 0) << "a targeting talent";
    m_Def.m_nSpellType = SPELLTYPE_POINT;
    CSpellDef slow;
    slow.m_dwSpellBits = SPELLBIT_TARGET_SPEED;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = Vector{0.0f, 40.0f, -1500.0f};
    BaseClass* pSlow = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
    ASSERT_NE(pSlow, nullptr);
    CSpellInst::FromHandle(pSlow->m_hObject)->m_pSpellDef = &slow;
    CILink* pLink = NewLink();
    pLink->Link(pAI->m_hObject, pSlow->m_hObject);
    pAI->m_AffectingSpells.AddTail(pLink);
    EXPECT_EQ(pBrain->ReactToTalent(m_pInstance), 0);
    pAI->m_AffectingSpells.RemoveAll();
    FreeLink(pLink);
    CSpellInst::FromHandle(pSlow->m_hObject)->m_pSpellDef = nullptr;

    // Nothing at all for an invulnerable character or the mind's eye.
    pAI->m_bInvulnerable = 1;
    EXPECT_EQ(pBrain->ReactToTalent(m_pInstance), 0);
    pAI->m_bInvulnerable = 0;
    m_Def.m_sKey = "MindsEye";
    EXPECT_EQ(pBrain->ReactToTalent(m_pInstance), 0);
    m_Def.m_sKey = "TestPush";

    // Flee: the instance becomes the target the character flees from.
    pAI->FreeActionProfiles();
    AddProfile(pAI, ACTIONPROFILE_FLEE);
    pBrain->SetMood(AIMOOD_AGGRESSIVE);
    pAI->CommitTask();
    Trace().clear();
    EXPECT_EQ(pBrain->ReactToTalent(m_pInstance), 1);
    EXPECT_TRUE(Started(AITASK_FLEE));
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, m_pInstance->m_hObject);
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_FLEE);
    pAI->FreeActionProfiles();
}

}  // namespace
}  // namespace braintest

namespace braintest {
namespace {

TEST_F(TalentReactions, AShieldJustCastIsSeldomCastAgain)
{
    BrainAI* pAI = ReadyWithTalent();
    ASSERT_NE(pAI, nullptr);
    CAIBrain* pBrain = pAI->m_pBrain;
    CSpellDef shield;
    shield.m_sKey = "TestShield";
    shield.m_nSpellType = SPELLTYPE_SELF;
    shield.m_nModifier = MODIFIER_NONE;
    shield.m_dwSpellBits = SPELLBIT_SHIELD;
    AddProfile(pAI, ACTIONPROFILE_CAST, &shield);
    pBrain->SetMood(AIMOOD_AGGRESSIVE);
    auto react = [&] {
        pAI->CommitTask();
        Trace().clear();
        return pBrain->ReactToTalent(m_pInstance);
    };

    // The shield timer done: chance 1, the cast starts and the timer runs
    // for the character's ShieldTime (30 s).
    EXPECT_EQ(react(), 1);
    EXPECT_TRUE(Started(AITASK_CAST));
    EXPECT_FLOAT_EQ(pBrain->m_ShieldTimer.m_fDuration, 30.0f);

    // Just used: chance 1 / 31.
    int nCasts = 0;
    for (int i = 0; i < 60; ++i)
        nCasts += react() != 0 && Started(AITASK_CAST) ? 1 : 0;
    EXPECT_LE(nCasts, 8);

    // With both reactions off, a skipped shield still counts as the reaction.
    pAI->m_sAttributeSet = "NoDodge";
    int nDone = 0, nCastNow = 0;
    for (int i = 0; i < 20; ++i) {
        nDone += react();
        nCastNow += Started(AITASK_CAST) ? 1 : 0;
    }
    EXPECT_EQ(nDone, 20);
    EXPECT_LT(nCastNow, 20);
    pAI->FreeActionProfiles();
}

}  // namespace
}  // namespace braintest
