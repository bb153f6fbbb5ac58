// The pounce, charge and grapple tasks: the pounce's timeline, the charge's
// damage by difficulty, its hit modes, the stop at the target point, the
// slide's speed bands and friction, a blocked run and a refused start, the
// grapple's facing rule, hold, release and replacement, and their stored
// forms.
#include "AI/AIPhysicalTasks.h"
#include "AI/tests/BrainTestWorld.h"
#include "Framework/ILink.h"
#include "Framework/SaveGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace braintest {
namespace {

class PhysicalTasks : public BrainWorld {
protected:
    // A beast at (0, 40, 300) facing the player at the start point, its
    // target the player; the three tasks are the real ones.
    BrainAI* Ready(Vector vPos = {0.0f, 40.0f, 300.0f})
    {
        m_pPlayer = ReadyAt(1);
        if (!m_pPlayer)
            return nullptr;
        BrainAI::s_RealTasks = {AITASK_POUNCE, AITASK_CHARGE, AITASK_GRAPPLE};
        BrainAI* pAI = SpawnBrain("Beast", vPos, kBeastPath, "Beast");
        if (!pAI)
            return nullptr;
        pAI->m_pBrain->SetMood(AIMOOD_NONE);
        pAI->SetTarget(m_pPlayer->m_hObject, 0);
        Face(pAI, Pos(m_pPlayer->m_hObject));
        return pAI;
    }
    // A beast close to the player whose grapple has reached its hold; null
    // when it did not.
    BrainAI* Holding()
    {
        BrainAI* pAI = Ready(Vector{0.0f, 40.0f, 150.0f});
        int nRecord = 1;
        if (!pAI || pAI->StartTask(AITASK_GRAPPLE, &nRecord, 0) != 1)
            return nullptr;
        pAI->CommitTask();
        auto* pTask = static_cast<CAITaskGrapple*>(pAI->m_pCurTask);
        const bool bHeld =
            FramesUntil([&] { return pTask->m_nState == CAITaskGrapple::GRAPPLESTATE_HOLD; },
                        120) >= 0;
        return bHeld ? pAI : nullptr;
    }
    CPlayer* m_pPlayer = nullptr;
};

TEST_F(PhysicalTasks, PounceWaitsASecondThenLeapsAndStrikes)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    float fSpeed = 400.0f;
    pAI->m_bRun = 0;
    ASSERT_EQ(pAI->StartTask(AITASK_POUNCE, &fSpeed, 0), 1);
    pAI->CommitTask();
    EXPECT_EQ(pAI->m_bTaskLocked, 1);
    const float t0 = m_Engine.GetGameTime();
    auto* pTask = static_cast<CAITaskPounce*>(pAI->m_pCurTask);
    Run(static_cast<int>(0.8f / m_Engine.GetFrameSeconds()));
    EXPECT_FLOAT_EQ(pAI->m_Motion.GetSpeed(), 0.0f) << "waiting the first second";
    EXPECT_FALSE(pTask->IsDone());
    const int n = FramesUntil([&] { return pTask->IsDone() != 0; }, 120);
    ASSERT_GE(n, 0);
    EXPECT_GE(m_Engine.GetGameTime() - t0, 1.0f);
    EXPECT_FLOAT_EQ(pTask->m_fSpeed, 400.0f);
    EXPECT_EQ(pTask->Succeeded(), 1);
    pAI->StartTask(AITASK_NONE, nullptr, 1);
    pAI->CommitTask();
    EXPECT_EQ(pAI->m_bRun, 0) << "the run flag given back";

    // Refused without a target or a record.
    EXPECT_EQ(pAI->StartTask(AITASK_POUNCE, nullptr, 0), 0);
    pAI->SetTarget(0, 0);
    EXPECT_EQ(pAI->StartTask(AITASK_POUNCE, &fSpeed, 0), 0);
}

struct DamageRow {
    int32_t nDifficulty;
    bool bSummonedByPlayer;
    int32_t nDamage;
};

TEST_F(PhysicalTasks, ChargeDamageScalesByDifficultyInWholeNumbers)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    const DamageRow kRows[] = {{0, false, -33}, {1, false, -50}, {2, false, -66}, {1, true, -66}};
    for (const DamageRow& row : kRows) {
        SCOPED_TRACE(row.nDifficulty);
        m_pShell->m_nDifficulty = row.nDifficulty;
        pAI->m_bSummoned = pAI->m_bSummonedByPlayer = row.bSummonedByPlayer ? 1 : 0;
        CAITaskCharge task;
        AITaskChargeParams params{0, 1, 0.0f};
        ASSERT_EQ(task.Start(pAI, &params), 1);
        task.BeginHit();
        EXPECT_EQ(task.m_nDamage, row.nDamage);
        task.End();
    }
    m_pShell->m_nDifficulty = 1;
    pAI->m_bSummoned = pAI->m_bSummonedByPlayer = 0;
}

TEST_F(PhysicalTasks, ChargeHitsTheToucherOrEverythingAround)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    BrainAI* pNear = SpawnBrain("Beast", Vector{60.0f, 40.0f, 300.0f}, kBeastPath, "Near");
    BrainAI* pFar = SpawnBrain("Beast", Vector{600.0f, 40.0f, 300.0f}, kBeastPath, "Far");
    ASSERT_TRUE(pNear && pFar);
    Run(30);
    struct Row {
        int32_t nMode;
        float fSelf, fNear, fFar;  // health lost
    };
    const Row kRows[] = {{0, 0, 0, 0}, {1, 0, 50, 0}, {2, 50, 50, 0}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.nMode);
        for (BrainAI* p : {pAI, pNear, pFar})
            p->GetDamage().SetHealth(p->GetDamage().GetMaxHealth(), 0, false);
        const float fSelf = pAI->GetDamage().GetHealth();
        const float fNear = pNear->GetDamage().GetHealth();
        const float fFar = pFar->GetDamage().GetHealth();
        pAI->m_hToucher.Link(pAI->m_hObject, pNear->m_hObject);
        CAITaskCharge task;
        AITaskChargeParams params{0, row.nMode, 100.0f};
        ASSERT_EQ(task.Start(pAI, &params), 1);
        task.BeginHit();
        task.UpdateState();
        EXPECT_TRUE(task.IsDone());
        EXPECT_TRUE(task.Succeeded());
        EXPECT_FLOAT_EQ(fSelf - pAI->GetDamage().GetHealth(), row.fSelf) << "the charger too";
        EXPECT_FLOAT_EQ(fNear - pNear->GetDamage().GetHealth(), row.fNear);
        EXPECT_FLOAT_EQ(fFar - pFar->GetDamage().GetHealth(), row.fFar);
        task.End();
    }
}

TEST_F(PhysicalTasks, ChargeSlideEndsInItsSpeedBandsWithTheFrictionBack)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    struct Row {
        float fSpeed;
        int bDone;
        int bSucceeded;
    };
    // RunSpeed 180: above it slides on; 0.8 x 180^2 <= s^2 <= 180^2 ends
    // failed; below ends succeeded.
    const Row kRows[] = {{200.0f, 0, 0}, {170.0f, 1, 0}, {100.0f, 1, 1}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.fSpeed);
        CAITaskCharge task;
        AITaskChargeParams params{0, 0, 0.0f};
        ASSERT_EQ(task.Start(pAI, &params), 1);
        task.BeginSlow();
        EXPECT_FLOAT_EQ(m_Engine.GetFrictionCoefficient(pAI->m_hObject), 2.0f);
        m_Engine.SetVelocity(pAI->m_hObject, Vector{row.fSpeed, 0.0f, 0.0f});
        task.UpdateState();
        EXPECT_EQ(task.IsDone(), row.bDone);
        EXPECT_EQ(task.Succeeded(), row.bSucceeded);
        task.End();
        EXPECT_FLOAT_EQ(m_Engine.GetFrictionCoefficient(pAI->m_hObject), 0.0f);
        m_Engine.SetVelocity(pAI->m_hObject, Vector{});
    }
}

TEST_F(PhysicalTasks, ChargeRunsToTheTargetPointAndStops)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    BrainAI* pPrey = SpawnBrain("Beast", Vector{200.0f, 40.0f, -200.0f}, kBeastPath, "Prey");
    ASSERT_NE(pPrey, nullptr);
    pAI->SetTarget(pPrey->m_hObject, 0);
    Face(pAI, Pos(pPrey->m_hObject));
    pAI->m_bRun = 0;
    AITaskChargeParams params{1, 0, 0.0f};
    ASSERT_EQ(pAI->StartTask(AITASK_CHARGE, &params, 0), 1);
    pAI->CommitTask();
    auto* pTask = static_cast<CAITaskCharge*>(pAI->m_pCurTask);
    ASSERT_GE(FramesUntil([&] { return pTask->m_nState == CAITaskCharge::CHARGESTATE_RUN; }, 120),
              0);
    EXPECT_EQ(pAI->m_bRun, 1);
    // The prey steps aside: nothing is touched and the run passes the point.
    m_Engine.PlaceObject(pPrey->m_hObject, Vector{1500.0f, 40.0f, 1500.0f});
    ASSERT_GE(FramesUntil([&] { return pTask->IsDone() != 0; }, 200), 0);
    EXPECT_TRUE(pTask->Succeeded());
    EXPECT_EQ(pTask->m_bPassed, 1);
    EXPECT_LT(Pos(pAI->m_hObject).z, -200.0f);
    pAI->StartTask(AITASK_NONE, nullptr, 1);
    pAI->CommitTask();
    EXPECT_EQ(pAI->m_bRun, 0);
}

TEST_F(PhysicalTasks, ChargeRefusesWhileATalentActsAndFailsWhenBlocked)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    CILink* pLink = NewLink();
    ASSERT_NE(pLink, nullptr);
    pAI->m_AffectingSpells.AddTail(pLink);
    AITaskChargeParams params{0, 0, 0.0f};
    {
        CAITaskCharge task;
        EXPECT_EQ(task.Start(pAI, &params), 0);
    }
    pAI->m_AffectingSpells.RemoveAll();
    FreeLink(pLink);

    // A solid figure stands between: the run cannot start.
    BrainAI* pWall = SpawnBrain("Beast", Vector{0.0f, 40.0f, 150.0f}, kBeastPath, "Wall");
    ASSERT_NE(pWall, nullptr);
    CAITaskCharge task;
    ASSERT_EQ(task.Start(pAI, &params), 1);
    EXPECT_EQ(task.BeginRun(), 0);
    task.End();
}

TEST_F(PhysicalTasks, GrappleHoldsOnAtTheOffsetAndLetsGo)
{
    BrainAI* pAI = Ready(Vector{0.0f, 40.0f, 150.0f});
    ASSERT_NE(pAI, nullptr);
    int nRecord = 1;

    // Facing 20 degrees away: refused.
    const Vector vTarget = Pos(m_pPlayer->m_hObject);
    const Vector vAI = Pos(pAI->m_hObject);
    const float a = 20.0f * 3.14159265f / 180.0f;
    Vector d = VecSub(vTarget, vAI);
    const Vector vTurned{d.x * std::cos(a) - d.z * std::sin(a), 0.0f,
                         d.x * std::sin(a) + d.z * std::cos(a)};
    Face(pAI, VecAdd(vAI, vTurned));
    EXPECT_EQ(pAI->StartTask(AITASK_GRAPPLE, &nRecord, 0), 0);

    // The task takes no record: a null one starts it.
    Face(pAI, vTarget);
    ASSERT_EQ(pAI->StartTask(AITASK_GRAPPLE, nullptr, 0), 1);
    pAI->CommitTask();
    auto* pTask = static_cast<CAITaskGrapple*>(pAI->m_pCurTask);
    ASSERT_GE(
        FramesUntil([&] { return pTask->m_nState == CAITaskGrapple::GRAPPLESTATE_HOLD; }, 120), 0);
    EXPECT_NE(pTask->m_hAttachment, 0u);
    // The target walks: the character hangs on at (0, 0, -25) in its frame.
    m_Engine.PlaceObject(m_pPlayer->m_hObject, Vector{300.0f, 40.0f, 100.0f});
    Run(2);
    {
        Rotation r;
        m_Engine.GetOrientation(m_pPlayer->m_hObject, &r);
        Vector vUp, vRight, vForward;
        m_Engine.RotationAxes(r, &vUp, &vRight, &vForward);
        const Vector vExpected = VecAdd(Pos(m_pPlayer->m_hObject), VecScale(vForward, -25.0f));
        const Vector vNow = Pos(pAI->m_hObject);
        EXPECT_NEAR(vNow.x, vExpected.x, 0.5f);
        EXPECT_NEAR(vNow.z, vExpected.z, 0.5f);
    }
    // Released after 10 s.
    const int n = FramesUntil([&] { return pTask->IsDone() != 0; },
                              static_cast<int>(11.0f / m_Engine.GetFrameSeconds()));
    ASSERT_GE(n, 0);
    EXPECT_TRUE(pTask->Succeeded());
    EXPECT_EQ(pTask->m_hAttachment, 0u);
    EXPECT_EQ(m_Engine.FindAttachmentOf(m_pPlayer->m_hObject, pAI->m_hObject), 0u);
}

TEST_F(PhysicalTasks, AGrappleReplacedDuringTheHoldLetsGo)
{
    BrainAI* pAI = Holding();
    ASSERT_NE(pAI, nullptr);
    ASSERT_NE(m_Engine.FindAttachmentOf(m_pPlayer->m_hObject, pAI->m_hObject), 0u);
    pAI->StartTask(AITASK_IDLE, nullptr, 1);
    pAI->CommitTask();
    EXPECT_EQ(m_Engine.FindAttachmentOf(m_pPlayer->m_hObject, pAI->m_hObject), 0u);
    EXPECT_EQ(pAI->m_bTaskLocked, 0);
}

// A grapple saved during its hold, loaded, then left to its first update
// (false) or replaced by another task before it (true).
class GrappleLoad : public PhysicalTasks, public ::testing::WithParamInterface<bool> {};

TEST_P(GrappleLoad, AGrappleLoadedDuringItsHoldLetsGoAsALiveOneWould)
{
    BrainAI* pAI = Holding();
    ASSERT_NE(pAI, nullptr);
    SaveAs("grapple");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    Send(CMSG_LOAD_GAME, {7, 0, 'g', 'r', 'a', 'p', 'p', 'l', 'e'});
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    auto* pLoaded = static_cast<BrainAI*>(CAIBase::FromHandle(FirstNamed("Beast")));
    ASSERT_NE(pLoaded, nullptr);
    const ObjHandle hTarget = pLoaded->m_hTarget.m_hTarget;
    ASSERT_NE(CPlayer::FromHandle(hTarget), nullptr);
    ASSERT_EQ(pLoaded->CurrentTaskType(), AITASK_GRAPPLE);
    auto* pHold = static_cast<CAITaskGrapple*>(pLoaded->m_pCurTask);
    EXPECT_EQ(pHold->m_nState, CAITaskGrapple::GRAPPLESTATE_HOLD);
    EXPECT_EQ(pHold->m_hAttachment, 0u) << "the attachment is not stored";
    // The engine made the attachment again; the loaded task, done by its
    // resume, lets go of it at its first update, or when it is replaced
    // before that.
    ASSERT_NE(m_Engine.FindAttachmentOf(hTarget, pLoaded->m_hObject), 0u);
    if (GetParam()) {
        pLoaded->StartTask(AITASK_IDLE, nullptr, 1);
        pLoaded->CommitTask();
    } else {
        Run(2);
        EXPECT_TRUE(pHold->IsDone());
    }
    EXPECT_EQ(m_Engine.FindAttachmentOf(hTarget, pLoaded->m_hObject), 0u);
    // Nothing holds the character: it stays where it is when its target moves.
    const Vector vAt = Pos(pLoaded->m_hObject);
    m_Engine.PlaceObject(hTarget, Vector{300.0f, 40.0f, 100.0f});
    Run(2);
    EXPECT_NEAR(Pos(pLoaded->m_hObject).x, vAt.x, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(UpdatedOrReplaced, GrappleLoad, ::testing::Bool());

// A pounce or charge saved on its way, loaded, goes on as the live one would
// have: the pounce ends its second, the charge hits the player.
struct TaskOnItsWay {
    const char* sWhat;
    int32_t nTask;
    float fGap;           // the beast's distance from the player's start
    int32_t nSavedState;  // the charge's state at the save; -1 for the pounce
    float fSeconds;       // the pounce's time run before the save; the charge's wait
    float fLoss;          // the player's health lost to the blow (0: not measured)
};

class TaskLoad : public PhysicalTasks, public ::testing::WithParamInterface<TaskOnItsWay> {};

TEST_P(TaskLoad, ATaskLoadedOnItsWayGoesOnAndStrikes)
{
    const TaskOnItsWay& c = GetParam();
    BrainAI* pAI = Ready(Vector{0.0f, 40.0f, c.fGap});
    ASSERT_NE(pAI, nullptr);
    const float fSpeed = 400.0f;
    const AITaskChargeParams charge{0, 1, 0.0f};
    const void* pRecord = c.nTask == AITASK_POUNCE ? static_cast<const void*>(&fSpeed) : &charge;
    ASSERT_EQ(pAI->StartTask(c.nTask, pRecord, 0), 1);
    pAI->CommitTask();
    CAITask* pTask = pAI->m_pCurTask;
    if (c.nSavedState >= 0) {
        ASSERT_GE(FramesUntil([&] { return pTask->m_nState == c.nSavedState; }, 60), 0);
        // A wait the load must keep (the beast's own delay is none).
        if (c.nSavedState == CAITaskCharge::CHARGESTATE_WAIT)
            static_cast<CAITaskCharge*>(pTask)->m_DelayTimer.Start(c.fSeconds);
    } else {
        Run(static_cast<int>(c.fSeconds / m_Engine.GetFrameSeconds()));
    }
    ASSERT_FALSE(pTask->IsDone());
    const float fHealth = m_pPlayer->GetDamage().GetHealth();
    SaveAs("onitsway");
    Send(CMSG_LOAD_GAME, {8, 0, 'o', 'n', 'i', 't', 's', 'w', 'a', 'y'});
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);

    auto* pLoaded = static_cast<BrainAI*>(CAIBase::FromHandle(FirstNamed("Beast")));
    ASSERT_NE(pLoaded, nullptr);
    CPlayer* pPlayer = CPlayer::FromHandle(pLoaded->m_hTarget.m_hTarget);
    ASSERT_NE(pPlayer, nullptr);
    EXPECT_FLOAT_EQ(pPlayer->GetDamage().GetHealth(), fHealth);
    ASSERT_EQ(pLoaded->CurrentTaskType(), c.nTask);
    CAITask* pGoesOn = pLoaded->m_pCurTask;
    EXPECT_FALSE(pGoesOn->IsDone()) << "the load ended it";
    if (c.nSavedState >= 0) {
        EXPECT_EQ(pGoesOn->m_nState, c.nSavedState);
    }
    if (c.nSavedState == CAITaskCharge::CHARGESTATE_WAIT) {
        Run(static_cast<int>(0.5f * c.fSeconds / m_Engine.GetFrameSeconds()));
        EXPECT_EQ(pGoesOn->m_nState, CAITaskCharge::CHARGESTATE_WAIT) << "the wait was cut";
    }
    const int nFrames = FramesUntil([&] { return pGoesOn->IsDone() != 0; }, 120);
    ASSERT_GE(nFrames, 0);
    EXPECT_TRUE(pGoesOn->Succeeded());
    if (c.nTask == AITASK_POUNCE) {
        // Its second goes on from where it was saved.
        EXPECT_LE(nFrames * m_Engine.GetFrameSeconds(), 1.0f - c.fSeconds + 0.2f);
    }
    if (c.fLoss > 0.0f) {
        EXPECT_FLOAT_EQ(fHealth - pPlayer->GetDamage().GetHealth(), c.fLoss);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PounceOrCharge, TaskLoad,
    ::testing::Values(TaskOnItsWay{"pounce waiting its second", AITASK_POUNCE, 200.0f, -1, 0.5f,
                                   0.0f},
                      TaskOnItsWay{"charge turning", AITASK_CHARGE, 200.0f,
                                   CAITaskCharge::CHARGESTATE_AIM, 0.0f, 50.0f},
                      TaskOnItsWay{"charge waiting", AITASK_CHARGE, 200.0f,
                                   CAITaskCharge::CHARGESTATE_WAIT, 0.6f, 50.0f},
                      TaskOnItsWay{"charge running", AITASK_CHARGE, 200.0f,
                                   CAITaskCharge::CHARGESTATE_RUN, 0.0f, 50.0f}),
    [](const ::testing::TestParamInfo<TaskOnItsWay>& info) {
        std::string s = info.param.sWhat;
        for (char& ch : s)
            if (ch == ' ')
                ch = '_';
        return s;
    });

TEST_F(PhysicalTasks, StoredFormsOfTheThreeTasks)
{
    BrainAI* pAI = Ready();
    ASSERT_NE(pAI, nullptr);
    auto roundTrip = [&](CAITask& saved, CAITask& loaded, uint32_t nOwnBytes) {
        MessageHandle h = 0;
        m_Engine.Utility()->NewMessage(&h, 1024);
        ASSERT_TRUE(saved.Save(h, 0));
        // The task's part: state dword, owner, three flag bytes.
        EXPECT_EQ(m_Engine.GetMessageLength(h), 4u + 4u + 3u + 2u + nOwnBytes + 2u);
        m_Engine.ResetReadPos(h);
        ASSERT_TRUE(loaded.Load(h, 0));
        EXPECT_EQ(m_Engine.GetMessageBytesLeft(h), 0u);
        m_Engine.ReleaseMessage(h);
    };
    constexpr uint32_t kTimer = 4u + 4u + 1u + 4u;
    {
        float fSpeed = 321.0f;
        CAITaskPounce saved, loaded;
        ASSERT_EQ(saved.Start(pAI, &fSpeed), 1);
        roundTrip(saved, loaded, 4u + 1u + kTimer);
        EXPECT_FLOAT_EQ(loaded.m_fSpeed, 321.0f);
        EXPECT_FLOAT_EQ(loaded.m_Timer.m_fDuration, 1.0f);
        loaded.m_pAI = nullptr;
        saved.End();
    }
    {
        CAITaskCharge saved, loaded;
        AITaskChargeParams params{1, 2, 150.0f};
        ASSERT_EQ(saved.Start(pAI, &params), 1);
        saved.m_vTargetPos = Vector{1.0f, 2.0f, 3.0f};
        saved.m_fRunSpeed = 99.0f;
        saved.m_nDamage = -66;
        saved.m_DelayTimer.Start(0.75f);
        // ... then the passed flag, the record, the damage, the friction
        // flag and the delay timer.
        roundTrip(saved, loaded, 4u + 4u + 1u + 12u + 12u + 1u + 1u + 1u + 4u + 4u + 1u + kTimer);
        EXPECT_FLOAT_EQ(loaded.m_fChargeSpeed, 800.0f);
        EXPECT_FLOAT_EQ(loaded.m_fRunSpeed, 99.0f);
        EXPECT_FLOAT_EQ(loaded.m_vTargetPos.z, 3.0f);
        EXPECT_EQ(loaded.m_bStopAtTarget, 1);
        EXPECT_EQ(loaded.m_nHitMode, 2);
        EXPECT_FLOAT_EQ(loaded.m_fHitRadius, 150.0f);
        EXPECT_EQ(loaded.m_nDamage, -66);
        EXPECT_FLOAT_EQ(loaded.m_DelayTimer.m_fDuration, 0.75f);
        loaded.m_pAI = nullptr;
        saved.End();
    }
    {
        CAITaskGrapple saved, loaded;
        saved.m_vFacing = Vector{0.0f, 0.0f, 1.0f};
        saved.m_Timer.Start(10.0f);
        roundTrip(saved, loaded, kTimer + 1u + 12u + 12u);
        EXPECT_FLOAT_EQ(loaded.m_vFacing.z, 1.0f);
        EXPECT_FLOAT_EQ(loaded.m_Timer.m_fDuration, 10.0f);
    }
}

}  // namespace
}  // namespace braintest
