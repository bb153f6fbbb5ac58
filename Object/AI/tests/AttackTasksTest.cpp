// The attack tasks: firing the gun with its reload, the melee blow, the
// cast with its turn, its timed stand-in and the instance it owns.
#include "AI/tests/CombatTestWorld.h"
#include "Framework/ObjectSpawning.h"
#include "Player/Weapon.h"
#include "Talents/SpellInst.h"

#include <algorithm>
#include <functional>

namespace aitest {
namespace {

CWeapon* WeaponOf(CAIBase* pAI)
{
    return CWeapon::FromHandle(pAI->m_hWeapon.m_hTarget);
}

TEST_F(CombatTest, ThreeShotsWithTwoRoundsFireTwiceReloadAndSucceed)
{
    TestAI* pAI = ReadyFighter("Attributes Fighter;Weapon 1");
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    ASSERT_NE(WeaponOf(pAI), nullptr);
    pAI->SetTarget(pPlayer->m_hObject, 0);
    WeaponOf(pAI)->m_nAmmo = 2;
    const uint8_t nShots = 3;
    ASSERT_EQ(pAI->StartTask(AITASK_FIREWEAPON, &nShots, 0), 1);
    EXPECT_EQ(pAI->m_bTaskLocked, 1);
    int nMinAmmo = 2;
    bool bAimedAsAI = false;
    int nShotsWithFlagLeft = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (CWeapon* pWeapon = WeaponOf(pAI)) {
                bAimedAsAI = bAimedAsAI || pWeapon->m_bAIFire == 1;
                if (pWeapon->m_nAmmo < nMinAmmo && pWeapon->m_bAIFire != 0)
                    ++nShotsWithFlagLeft;
                nMinAmmo = std::min(nMinAmmo, pWeapon->m_nAmmo);
            }
            return pAI->CurrentTaskType() == AITASK_FIREWEAPON && pAI->IsTaskDone();
        },
        300));
    auto* pTask = static_cast<CAITaskFireWeapon*>(pAI->m_pCurTask);
    EXPECT_EQ(pTask->Succeeded(), 1);
    EXPECT_EQ(pTask->m_nShots, 1) << "the third shot is never fired";
    EXPECT_EQ(nMinAmmo, 0);
    EXPECT_EQ(WeaponOf(pAI)->m_nAmmo, 6) << "reloaded to the default Ammo";
    EXPECT_TRUE(bAimedAsAI) << "the weapon is marked while the character aims it";
    EXPECT_EQ(nShotsWithFlagLeft, 0) << "each shot clears the mark";
}

TEST_F(CombatTest, FireRefusesWithoutAGunAndEndsWithoutTarget)
{
    TestAI* pAI = ReadyFighter("Attributes Fighter;Weapon 4");
    ASSERT_NE(pAI, nullptr);
    EXPECT_EQ(pAI->StartTask(AITASK_FIREWEAPON, nullptr, 0), 0) << "a bat is no gun";
    TestAI* pUnarmed = SpawnFighter("Attributes Fighter", {200.0f, 40.0f, 300.0f}, "Unarmed");
    Run(2);
    EXPECT_EQ(pUnarmed->StartTask(AITASK_FIREWEAPON, nullptr, 0), 0);
}

TEST_F(CombatTest, FireLoadedMidAimStartsItsTurnAgain)
{
    TestAI* pAI = ReadyFighter("Attributes Fighter;Weapon 1");
    ASSERT_NE(pAI, nullptr);
    pAI->SetTarget(Player()->m_hObject, 0);
    CAITaskFireWeapon task;
    ASSERT_EQ(task.Start(pAI, nullptr), 1);
    MessageHandle hMsg = NewMessage();
    ASSERT_TRUE(task.Save(hMsg, 0));
    task.End();
    CAITaskFireWeapon loaded;
    m_Engine.ResetReadPos(hMsg);
    ASSERT_TRUE(loaded.Load(hMsg, 0));
    m_Engine.ReleaseMessage(hMsg);
    EXPECT_EQ(loaded.m_nState, CAITaskFireWeapon::FIRESTATE_AIM);
    EXPECT_EQ(loaded.m_FaceTarget.m_pAI, nullptr) << "the turn is not stored";
    loaded.UpdateState();
    EXPECT_EQ(loaded.m_FaceTarget.m_pAI, pAI) << "the turn starts again";
    EXPECT_FALSE(loaded.m_FaceTarget.m_Timer.IsDone());
    loaded.End();
}

TEST_F(CombatTest, MeleeLandsAtTheFireKeyOrNotAtAll)
{
    TestAI* pAI = ReadyFighter("Attributes Fighter");
    ASSERT_NE(pAI, nullptr);
    // A victim right ahead of the fighter (it faces +z after the spawn).
    TestAI* pVictim = SpawnFighter("Attributes Fighter", {0.0f, 40.0f, 340.0f}, "Victim");
    Run(3);
    pAI->SetTarget(pVictim->m_hObject, 0);
    pAI->SelectAttackMode(ATTACKMODE_FIST);
    const float fBefore = pVictim->GetDamage().GetHealth();
    // "Punch1" carries the FIRE key, "Punch2" none: a blow of -7 or nothing.
    struct Case {
        const char* sAnim;
        float fLost;
    } cases[] = {{"Punch1", 7.0f}, {"Punch2", 0.0f}};
    float fExpected = fBefore;
    for (const Case& c : cases) {
        int nTries = 0;
        while (true) {
            ASSERT_EQ(pAI->StartTask(AITASK_MELEE, nullptr, 1), 1);
            if (pAI->m_sCurAnim == c.sAnim || ++nTries > 50)
                break;
        }
        ASSERT_EQ(pAI->m_sCurAnim, CString(c.sAnim));
        ASSERT_TRUE(RunTask(pAI));
        EXPECT_EQ(pAI->TaskSucceeded(), 1);
        fExpected -= c.fLost;
        EXPECT_FLOAT_EQ(pVictim->GetDamage().GetHealth(), fExpected) << c.sAnim;
    }
    EXPECT_EQ(SoundsOf("\\sounds\\characters\\gensounds\\bodyhit.wav"), 1u);
}

TEST_F(CombatTest, AMeleeBlowLoadedBeforeItsFireKeyStillLands)
{
    TestAI* pAI = ReadyFighter("Attributes Fighter");
    ASSERT_NE(pAI, nullptr);
    TestAI* pVictim = SpawnFighter("Attributes Fighter", {0.0f, 40.0f, 340.0f}, "Victim");
    ASSERT_NE(pVictim, nullptr);
    Run(3);
    pAI->SetTarget(pVictim->m_hObject, 0);
    pAI->SelectAttackMode(ATTACKMODE_FIST);
    // "Punch1" (its FIRE key at 0.1 s) drawn, one frame of it run.
    for (int nTries = 0; nTries < 50; ++nTries) {
        ASSERT_EQ(pAI->StartTask(AITASK_MELEE, nullptr, 1), 1);
        if (pAI->m_sCurAnim == CString("Punch1"))
            break;
    }
    ASSERT_EQ(pAI->m_sCurAnim, CString("Punch1"));
    Run(1);
    ASSERT_EQ(pAI->CurrentTaskType(), AITASK_MELEE);
    ASSERT_FALSE(pAI->IsTaskDone());
    const float fBefore = pVictim->GetDamage().GetHealth();

    SaveAs("blow");
    LoadFrom("blow");
    auto* pLoaded = static_cast<TestAI*>(CAIBase::FromHandle(FirstNamed("Fighter")));
    auto* pHurt = static_cast<TestAI*>(CAIBase::FromHandle(FirstNamed("Victim")));
    ASSERT_TRUE(pLoaded && pHurt);
    ASSERT_EQ(pLoaded->CurrentTaskType(), AITASK_MELEE);
    ASSERT_TRUE(RunTask(pLoaded));
    EXPECT_EQ(pLoaded->TaskSucceeded(), 1) << "the load ended the blow";
    EXPECT_FLOAT_EQ(pHurt->GetDamage().GetHealth(), fBefore - 7.0f);
}

TEST_F(CombatTest, CastOnItselfCastsInStartAndReleasesTheInstance)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    const AITaskCastParams params{"MainBolt", pAI->m_hObject, Vector{}, 0};
    ASSERT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 1);
    auto* pTask = static_cast<CAITaskCast*>(pAI->m_pNextTask);
    EXPECT_EQ(pTask->m_nState, CAITaskCast::CASTSTATE_CAST) << "no turn";
    EXPECT_EQ(pTask->m_bOnSelf, 1);
    const ObjHandle hInst = pAI->m_CastingSpell.m_hTarget;
    ASSERT_NE(hInst, 0u);
    EXPECT_EQ(pTask->m_nCastAnim, m_Engine.FindAnimation(pAI->m_hObject, "Cast_1"));
    ASSERT_TRUE(RunTask(pAI));
    EXPECT_EQ(pAI->TaskSucceeded(), 1);
    EXPECT_EQ(pAI->m_CastingSpell.m_hTarget, 0u) << "released";
    ASSERT_NE(CSpellInst::FromHandle(hInst), nullptr);
    EXPECT_FALSE(CSpellInst::FromHandle(hInst)->IsRemoved()) << "the instance goes on";
    pAI->StartTask(AITASK_IDLE, nullptr, 0);
    EXPECT_FALSE(CSpellInst::FromHandle(hInst)->IsRemoved()) << "a later end leaves it alone";
}

TEST_F(CombatTest, ACastLoadedInItsCastEndsWhenTheUnsavedCastWould)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    const AITaskCastParams params{"MainBolt", pAI->m_hObject, Vector{}, 0};
    auto castFrames = [&](const std::function<void()>& fnMidway) {
        EXPECT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 1);
        int nFrames = 0;
        for (; nFrames < 200 && !(pAI->m_pCurTask && !pAI->m_pNextTask); ++nFrames)
            Run(1);
        for (int i = 0; i < 4; ++i, ++nFrames)
            Run(1);
        fnMidway();
        for (; nFrames < 200 && pAI->IsTaskDone() == 0; ++nFrames)
            Run(1);
        return nFrames;
    };
    const int nUnsaved = castFrames([] {});
    ASSERT_GT(nUnsaved, 8) << "the cast must outlast the frames before the save";

    struct Case {
        const char* what;
        bool bLetGo;  // the instance left the casting link before the save
        bool bGoesOn;
    };
    const Case cases[] = {{"casting", false, true}, {"its instance let go", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool bDoneAtLoad = true;
        const int nFrames = castFrames([&] {
            ASSERT_EQ(pAI->CurrentTaskType(), AITASK_CAST);
            ASSERT_EQ(pAI->IsTaskDone(), 0);
            if (c.bLetGo)
                pAI->m_CastingSpell.Unlink();
            ASSERT_EQ(LoadBlockInto(pAI->m_hObject, SaveBlockOf(pAI->m_hObject)), 0u);
            ASSERT_EQ(pAI->CurrentTaskType(), AITASK_CAST);
            bDoneAtLoad = pAI->IsTaskDone() != 0;
        });
        EXPECT_EQ(bDoneAtLoad, !c.bGoesOn);
        if (c.bGoesOn) {
            EXPECT_EQ(nFrames, nUnsaved) << "the loaded cast ends with its animation";
        }
    }
}

// A cast loaded while it still turns to its target turns on and casts.
TEST_F(CombatTest, ACastLoadedWhileItTurnsGoesOnAndCasts)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    pAI->SetTarget(pPlayer->m_hObject, 0);
    const AITaskCastParams params{"MainBolt", pPlayer->m_hObject, Vector{}, 0};
    ASSERT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 1);
    Run(1);
    ASSERT_EQ(pAI->CurrentTaskType(), AITASK_CAST);
    ASSERT_EQ(static_cast<CAITaskCast*>(pAI->m_pCurTask)->m_nState, CAITaskCast::CASTSTATE_AIM)
        << "the fighter must still be turning at the save";
    ASSERT_EQ(LoadBlockInto(pAI->m_hObject, SaveBlockOf(pAI->m_hObject)), 0u);
    ASSERT_EQ(pAI->CurrentTaskType(), AITASK_CAST);
    EXPECT_EQ(pAI->IsTaskDone(), 0) << "the load ended the turn";
    bool bCast = false;
    for (int i = 0; i < 200 && pAI->IsTaskDone() == 0; ++i) {
        Run(1);
        bCast = bCast || pAI->m_CastingSpell.m_hTarget != 0;
    }
    EXPECT_EQ(pAI->TaskSucceeded(), 1);
    EXPECT_TRUE(bCast) << "the loaded cast never cast";
}

TEST_F(CombatTest, CastWithoutTheAnimationStandsForSixTenthsOfASecond)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("");  // the grunt model has no "Cast_1"
    ASSERT_NE(pAI, nullptr);
    Run(2);
    const AITaskCastParams params{"MainBolt", 0, Vector{0.0f, 0.0f, 500.0f}, 0};
    ASSERT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 1);
    auto* pTask = static_cast<CAITaskCast*>(pAI->m_pNextTask);
    EXPECT_EQ(pTask->m_bTimed, 1);
    EXPECT_EQ(pTask->m_nCastAnim, -1);
    const float fStart = m_Engine.GetGameTime();
    ASSERT_TRUE(RunTask(pAI));
    EXPECT_NEAR(m_Engine.GetGameTime() - fStart, 0.6f, 0.1f);
}

TEST_F(CombatTest, CastReplacedRemovesTheInstanceOnlyWhileItCasts)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    // A talent released a second after its cast began.
    CSpellDef* pDef = FindSpellDef("MainBolt");
    ASSERT_NE(pDef, nullptr);
    const float fOffset = pDef->m_fActOffset;
    pDef->m_fActOffset = 1.0f;
    const AITaskCastParams params{"MainBolt", pAI->m_hObject, Vector{}, 0};
    ASSERT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 1);
    Run(2);
    const ObjHandle hInst = pAI->m_CastingSpell.m_hTarget;
    ASSERT_NE(CSpellInst::FromHandle(hInst), nullptr);
    ASSERT_EQ(CSpellInst::FromHandle(hInst)->m_nState, SPELLSTATE_CAST);
    ASSERT_EQ(pAI->StartTask(AITASK_IDLE, nullptr, 0), 1);
    EXPECT_TRUE(CSpellInst::FromHandle(hInst) == nullptr ||
                CSpellInst::FromHandle(hInst)->IsRemoved());
    EXPECT_EQ(pAI->m_CastingSpell.m_hTarget, 0u);
    pDef->m_fActOffset = fOffset;
}

TEST_F(CombatTest, RefusedCastLeavesTheCastInProgress)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    // An instance in its cast that no task of the fighter made.
    CSpellInst* pInst =
        CreateSpellInstance(pAI->m_hObject, "MainBolt", Pos(pAI->m_hObject), 0, Vector{});
    ASSERT_NE(pInst, nullptr);
    pAI->m_CastingSpell.Link(pAI->m_hObject, pInst->m_hObject);
    const AITaskCastParams params{"MainBolt", pAI->m_hObject, Vector{}, 0};
    EXPECT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 0) << "already casting";
    EXPECT_FALSE(pInst->IsRemoved());
    EXPECT_EQ(pAI->m_CastingSpell.m_hTarget, pInst->m_hObject);
    pAI->m_CastingSpell.Unlink();
}

TEST_F(CombatTest, CastRefusals)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    const char* const keys[] = {nullptr, "", "NoSuchTalent"};
    for (const char* sKey : keys) {
        const AITaskCastParams params{sKey, pAI->m_hObject, Vector{}, 0};
        EXPECT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 0) << (sKey ? sKey : "null");
    }
    EXPECT_EQ(pAI->StartTask(AITASK_CAST, nullptr, 0), 0);
    // Suppressed for every totem: refused unless forced.
    pAI->m_bSuppressed = 1;
    pAI->m_nSuppressTotem = 10;
    AITaskCastParams params{"MainBolt", pAI->m_hObject, Vector{}, 0};
    EXPECT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 0);
    params.bForce = 1;
    EXPECT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 1);
    pAI->m_bSuppressed = 0;
}

TEST_F(CombatTest, CastAtAnotherTurnsFirstAndStoresItsTarget)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    pAI->SetTarget(pPlayer->m_hObject, 0);
    const AITaskCastParams params{"MainBolt", pPlayer->m_hObject, Vector{0.0f, 5.0f, 0.0f}, 0};
    ASSERT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 1);
    auto* pTask = static_cast<CAITaskCast*>(pAI->m_pNextTask);
    EXPECT_EQ(pTask->m_nState, CAITaskCast::CASTSTATE_AIM);
    EXPECT_EQ(pAI->m_CastingSpell.m_hTarget, 0u) << "nothing cast before the turn";
    MessageHandle hMsg = NewMessage();
    ASSERT_TRUE(pTask->Save(hMsg, 0));
    CAITaskCast loaded;
    m_Engine.ResetReadPos(hMsg);
    ASSERT_TRUE(loaded.Load(hMsg, 0));
    EXPECT_EQ(loaded.m_sTalentKey, CString("MainBolt"));
    EXPECT_EQ(loaded.m_TargetLink.m_hTarget, pPlayer->m_hObject) << "re-linked";
    EXPECT_FLOAT_EQ(loaded.m_vPoint.y, 5.0f);
    // Cut short: every shorter record loads without a crash.
    const uint32_t nLength = m_Engine.GetMessageLength(hMsg);
    for (uint32_t n = 0; n < nLength; n += 3) {
        MessageHandle hCut = NewMessage();
        std::vector<uint8_t> bytes(nLength);
        m_Engine.ResetReadPos(hMsg);
        m_Engine.ReadData(hMsg, bytes.data(), nLength);
        m_Engine.WriteData(hCut, bytes.data(), n);
        m_Engine.ResetReadPos(hCut);
        CAITaskCast cut;
        cut.Load(hCut, 0);
        m_Engine.ReleaseMessage(hCut);
    }
    m_Engine.ReleaseMessage(hMsg);
    loaded.End();
    ASSERT_TRUE(RunTask(pAI));
    EXPECT_EQ(pAI->TaskSucceeded(), 1);
}

}  // namespace
}  // namespace aitest

namespace aitest {
namespace {

// A world whose engine does not know "CSpellInst".
class NoTalentClassTest : public CombatTest {
protected:
    bool WithTalentInstances() const override { return false; }
};

TEST_F(NoTalentClassTest, CastTellsTheClientsAndRefuses)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    const AITaskCastParams params{"MainBolt", pAI->m_hObject, Vector{}, 0};
    EXPECT_EQ(pAI->StartTask(AITASK_CAST, &params, 0), 0);
    EXPECT_EQ(pAI->m_CastingSpell.m_hTarget, 0u);
    Run(2);
    const auto& texts = m_pClient->m_ConsoleTexts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "GetClass failed in AIBaseTasks on line 2396"),
              texts.end());
}

}  // namespace
}  // namespace aitest
