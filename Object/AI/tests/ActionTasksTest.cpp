// The action tasks: their starts and refusals, the warning's two outcomes,
// looping animations, the dialogue with the player, the summoned
// creature's appearance, death and the dead body, and the taunt's line.
#include "AI/tests/CombatTestWorld.h"
#include "Framework/VectorOps.h"
#include "Player/Weapon.h"

#include <algorithm>

namespace aitest {
namespace {

const CSoundRequest* LastSound(engine::Engine& eng, const char* sFile)
{
    const CSoundRequest* pFound = nullptr;
    for (const auto& s : eng.Sounds())
        if (std::string(s.m_Request.m_sFile) == sFile)
            pFound = &s.m_Request;
    return pFound;
}

TEST_F(CombatTest, StartsAndRefusals)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    TestAI* pPlain = Spawn("Attributes Fighter", {300.0f, 40.0f, 300.0f});  // no animations
    ASSERT_NE(pPlain, nullptr);
    Run(2);
    const AITaskPlayAnimationParams wave{"Wave", 0};
    const AITaskTalkParams talk{"talk1.wav", nullptr};
    const uint8_t nPistol = WEAPON_PISTOL;
    struct Case {
        int32_t nId;
        const void* pParams;
        int nFighter, nPlain;  // Start's answer on each
        int nLocked;           // the fighter's lock after a start
    } cases[] = {
        {AITASK_IDLE, nullptr, 1, 1, 0},
        {AITASK_TALK, &talk, 1, 1, 1},
        {AITASK_TALK, nullptr, 0, 0, 0},
        {AITASK_PLAYANIMATION, &wave, 1, 0, 1},
        {AITASK_PLAYANIMATION, nullptr, 0, 0, 0},
        {AITASK_PAIN, nullptr, 1, 0, 1},
        {AITASK_BESUMMONED, nullptr, 1, 0, 1},
        {AITASK_TAUNT, nullptr, 1, 0, 1},
        {AITASK_HOLSTERWEAPON, nullptr, 0, 0, 0},  // no weapon held
        {AITASK_PULLWEAPON, nullptr, 0, 0, 0},     // record required
        {AITASK_PULLWEAPON, &nPistol, 1, 0, 1},
        {AITASK_HOLSTERWEAPON, nullptr, 1, 0, 1},  // the pistol just drawn
        {AITASK_WARNING, nullptr, 0, 0, 0},        // no player target
        {AITASK_TAKENHOSTAGE, nullptr, 0, 0, 0},   // no target
        {AITASK_DEATH, nullptr, 0, 0, 0},          // record required
    };
    for (const Case& c : cases) {
        pAI->m_bTaskLocked = 0;
        EXPECT_EQ(pAI->StartTask(c.nId, c.pParams, 1), c.nFighter) << c.nId;
        if (c.nFighter) {
            EXPECT_EQ(pAI->m_bTaskLocked, c.nLocked) << c.nId;
        }
        pAI->m_hDialogueSound = 0;
        Run(30);  // the animations end between cases
        EXPECT_EQ(pPlain->StartTask(c.nId, c.pParams, 1), c.nPlain) << c.nId;
        pPlain->m_hDialogueSound = 0;
    }
    EXPECT_EQ(pAI->m_hWeapon.m_hTarget, 0u) << "holstered: the weapon is gone";
}

TEST_F(CombatTest, LoopingAnimationStaysUnlockedAndResumes)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    const AITaskPlayAnimationParams talk{"Talk", 1};
    ASSERT_EQ(pAI->StartTask(AITASK_PLAYANIMATION, &talk, 0), 1);
    EXPECT_EQ(pAI->m_bTaskLocked, 0);
    Run(120);
    ASSERT_EQ(pAI->CurrentTaskType(), AITASK_PLAYANIMATION);
    EXPECT_EQ(pAI->IsTaskDone(), 0) << "a loop never ends";
    EXPECT_EQ(pAI->m_pCurTask->Resume(), 1);
    EXPECT_EQ(pAI->m_sCurAnim, CString("Talk"));
    const AITaskPlayAnimationParams wave{"Wave", 0};
    ASSERT_EQ(pAI->StartTask(AITASK_PLAYANIMATION, &wave, 0), 1);
    ASSERT_TRUE(RunTask(pAI));
    EXPECT_EQ(pAI->TaskSucceeded(), 1);
    EXPECT_EQ(pAI->m_pCurTask->Resume(), 0) << "a single play ends";
}

// A stop sets the looping idle in the middle of a single play: the play has
// been replaced, so it ends, and the character thinks again.
TEST_F(CombatTest, SinglePlayEndsWhenAStopReplacesIt)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    const AITaskPlayAnimationParams wave{"Wave", 0};
    ASSERT_EQ(pAI->StartTask(AITASK_PLAYANIMATION, &wave, 0), 1);
    Run(3);
    ASSERT_EQ(pAI->CurrentTaskType(), AITASK_PLAYANIMATION);
    ASSERT_EQ(pAI->IsTaskDone(), 0) << "the wave still plays";
    Trace().clear();
    Run(3);
    EXPECT_TRUE(std::find(Trace().begin(), Trace().end(), "brain.Update") == Trace().end())
        << "a locked play holds the thinking";
    Trace().clear();
    pAI->m_Movement.Stop();
    Run(2);
    EXPECT_EQ(pAI->IsTaskDone(), 1) << "the idle took the wave's place";
    EXPECT_EQ(pAI->TaskSucceeded(), 1);
    EXPECT_TRUE(std::find(Trace().begin(), Trace().end(), "brain.Update") != Trace().end())
        << "the ended play lets the brain think";
    // A looping play replaced by the idle goes on, as before.
    const AITaskPlayAnimationParams talk{"Talk", 1};
    ASSERT_EQ(pAI->StartTask(AITASK_PLAYANIMATION, &talk, 0), 1);
    Run(3);
    pAI->m_Movement.Stop();
    Run(2);
    ASSERT_EQ(pAI->CurrentTaskType(), AITASK_PLAYANIMATION);
    EXPECT_EQ(pAI->IsTaskDone(), 0);
}

TEST_F(CombatTest, WarningEndsOnTheHolsterOrAfterItsTime)
{
    ASSERT_NE(ReadyFighter(), nullptr);
    CPlayer* pPlayer = Player();
    float fX = 200.0f;
    for (bool bKeepsGun : {false, true}) {
        SCOPED_TRACE(bKeepsGun ? "keeps the gun" : "holsters");
        TestAI* pAI = SpawnFighter("Attributes Fighter;Weapon 1", {fX, 40.0f, 300.0f});
        fX += 200.0f;
        ASSERT_NE(pAI, nullptr);
        Run(2);
        pAI->SetTarget(pPlayer->m_hObject, 0);
        pPlayer->m_nHeldItem = 4;
        ASSERT_EQ(pAI->StartTask(AITASK_WARNING, nullptr, 0), 1);
        EXPECT_EQ(pAI->m_sCurAnim, CString("GunPoint"));
        EXPECT_EQ(pAI->m_bTaskLocked, 0);
        const float fStart = m_Engine.GetGameTime();
        const bool bDone = RunUntil(
            [&] {
                pAI->m_nTargetVisibility = TARGETVIS_FULL;
                if (!bKeepsGun && m_Engine.GetGameTime() - fStart > 1.0f)
                    pPlayer->m_nHeldItem = 0;
                return pAI->CurrentTaskType() == AITASK_WARNING && pAI->IsTaskDone();
            },
            600);
        ASSERT_TRUE(bDone);
        EXPECT_EQ(pAI->TaskSucceeded(), 1);
        if (bKeepsGun) {
            EXPECT_GE(m_Engine.GetGameTime() - fStart, 5.0f);
            EXPECT_NE(LastSound(m_Engine, "nonholster1.wav"), nullptr);
            EXPECT_EQ(pAI->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
        } else {
            EXPECT_LT(m_Engine.GetGameTime() - fStart, 2.0f);
            EXPECT_EQ(LastSound(m_Engine, "nonholster1.wav"), nullptr);
        }
    }
}

TEST_F(CombatTest, SummonedCreatureAppearsAtItsKeyAndIsInvulnerableMeanwhile)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    m_Engine.SetObjFlags(pAI->m_hObject, m_Engine.GetObjFlags(pAI->m_hObject) &
                                             ~(OBJFLAG_VISIBLE | OBJFLAG_SHADOW));
    const char* sFx = "SummonGlow";
    ASSERT_EQ(pAI->StartTask(AITASK_BESUMMONED, &sFx, 0), 1);
    EXPECT_TRUE(pAI->GetDamage().IsInvulnerable());
    Run(3);
    EXPECT_EQ(m_Engine.GetObjFlags(pAI->m_hObject) & OBJFLAG_VISIBLE, 0u) << "before the key";
    ASSERT_TRUE(RunTask(pAI));
    EXPECT_NE(m_Engine.GetObjFlags(pAI->m_hObject) & OBJFLAG_VISIBLE, 0u);
    EXPECT_TRUE(pAI->GetDamage().IsInvulnerable()) << "until the task ends";
    pAI->StartTask(AITASK_IDLE, nullptr, 0);
    EXPECT_FALSE(pAI->GetDamage().IsInvulnerable());
    EXPECT_EQ(pAI->m_bInvulnerable, 0);

    // A refused start changes nothing, and its end gives nothing back.
    TestAI* pPlain = Spawn("Attributes Fighter", {300.0f, 40.0f, 300.0f});
    Run(2);
    pPlain->m_bInvulnerable = 1;
    pPlain->GetDamage().SetInvulnerable(true);
    EXPECT_EQ(pPlain->StartTask(AITASK_BESUMMONED, nullptr, 0), 0);
    EXPECT_TRUE(pPlain->GetDamage().IsInvulnerable());
    EXPECT_EQ(pPlain->m_bInvulnerable, 1);
}

TEST_F(CombatTest, RefusedHostageKeepsTheRunFlag)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    pAI->m_bRun = 0;
    const int32_t bRun = 1;
    EXPECT_EQ(pAI->StartTask(AITASK_TAKENHOSTAGE, &bRun, 0), 0);
    EXPECT_EQ(pAI->m_bRun, 0);
    pAI->SetTarget(Player()->m_hObject, 0);
    ASSERT_EQ(pAI->StartTask(AITASK_TAKENHOSTAGE, &bRun, 0), 1);
    EXPECT_EQ(pAI->m_bRun, 1);
    Run(1);
    pAI->StartTask(AITASK_IDLE, nullptr, 0);
    EXPECT_EQ(pAI->m_bRun, 0) << "given back at the end";
}

TEST_F(CombatTest, DialogueTurnsTalksWaitsForThePlayerAndTurnsBack)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    const Vector vFacing = *pAI->m_Motion.GetDirection();
    const AITaskPlayDialogueParams params{1234, 0, "Talk", 1};
    ASSERT_EQ(pAI->StartTask(AITASK_PLAYDIALOGUE, &params, 0), 1);
    auto* pTask = static_cast<CAITaskPlayDialogue*>(pAI->m_pNextTask);
    EXPECT_EQ(pTask->m_nState, CAITaskPlayDialogue::DIALOGUESTATE_TURN);
    EXPECT_EQ(pTask->m_bTurned, 1);
    ASSERT_TRUE(
        RunUntil([&] { return pTask->m_nState == CAITaskPlayDialogue::DIALOGUESTATE_TALK; }, 200));
    // The line is done, but the player stands: the character keeps talking;
    // moves while the player is frozen do not count.
    pAI->m_bDialogueDone = 1;
    g_nFreezeCount = 1;
    m_Engine.MoveObjectTo(pPlayer->m_hObject, Vector{50.0f, 40.0f, 0.0f});
    Run(10);
    EXPECT_EQ(pTask->m_nState, CAITaskPlayDialogue::DIALOGUESTATE_TALK);
    g_nFreezeCount = 0;
    Run(10);
    EXPECT_EQ(pTask->m_nState, CAITaskPlayDialogue::DIALOGUESTATE_TALK);
    m_Engine.MoveObjectTo(pPlayer->m_hObject, Vector{0.0f, 40.0f, 0.0f});
    ASSERT_TRUE(RunTask(pAI));
    EXPECT_EQ(pAI->TaskSucceeded(), 1);
    EXPECT_GT(VecDot(pAI->m_Movement.m_vWantedFacing, vFacing), 0.95f) << "turned back";

    // The stored form (no guard words) round trip.
    MessageHandle hMsg = NewMessage();
    ASSERT_TRUE(pTask->Save(hMsg, 0));
    CAITaskPlayDialogue loaded;
    m_Engine.ResetReadPos(hMsg);
    ASSERT_TRUE(loaded.Load(hMsg, 0));
    EXPECT_EQ(m_Engine.GetMessageBytesLeft(hMsg), 0u);
    EXPECT_EQ(loaded.m_nDialogue, 1234);
    EXPECT_EQ(loaded.m_sAnim, CString("Talk"));
    EXPECT_EQ(loaded.m_bHaveOldFacing, 1);
    m_Engine.ReleaseMessage(hMsg);
    loaded.End();
}

TEST_F(CombatTest, DialogueCloseToThePlayerTalksAtOnce)
{
    TestAI* pAI = ReadyFighter("Attributes Fighter", {0.0f, 16.0f, 0.5f});
    ASSERT_NE(pAI, nullptr);
    CPlayer* pPlayer = Player();
    m_Engine.MoveObjectTo(pAI->m_hObject,
                          VecAdd(Pos(pPlayer->m_hObject), Vector{0.0f, 0.0f, 0.5f}));
    const AITaskPlayDialogueParams params{1234, 0, "Talk", 1};
    ASSERT_EQ(pAI->StartTask(AITASK_PLAYDIALOGUE, &params, 0), 1);
    auto* pTask = static_cast<CAITaskPlayDialogue*>(pAI->m_pNextTask);
    EXPECT_EQ(pTask->m_nState, CAITaskPlayDialogue::DIALOGUESTATE_TALK);
    EXPECT_EQ(pTask->m_bTurned, 0);
}

TEST_F(CombatTest, DeathSoundSpawnWeaponAndEffect)
{
    struct Case {
        const char* sAttributes;
        const char* sGiven;
        int32_t bUseFx;
        int32_t nKillerTotem;
        const char* sEvent;
        bool bLocal;
    } cases[] = {
        {"Clerk", "Given", 0, kActorNoTotem, "ClerkDeath", false},
        {"Clerk", "Given", 1, kActorNoTotem, "Given", false},
        {"Clerk", nullptr, 1, kActorNoTotem, "DeathFX", false},  // a null name counts as empty
        {"Clerk", "", 0, 0, "FireDeath", false},                 // a talent of totem 0
        {"LocalDeath", nullptr, 0, kActorNoTotem, "GenericDeath", true},
    };
    ASSERT_NE(ReadyFighter(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sEvent);
        TestAI* pAI = SpawnFighter(std::string("Attributes ") + c.sAttributes + ";Weapon 1",
                                   {0.0f, 40.0f, 300.0f}, "Dying");
        ASSERT_NE(pAI, nullptr);
        Run(2);
        const ObjHandle hAI = pAI->m_hObject;
        const ObjHandle hWeapon = pAI->m_hWeapon.m_hTarget;
        ASSERT_NE(hWeapon, 0u);
        pAI->m_sSpawnObject = "CDeathWorldModel Name Drop";
        pAI->m_vSpawnObjectVel = Vector{0.0f, 100.0f, 0.0f};
        pAI->GetDamage().SetKillerTotem(c.nKillerTotem);
        const AITaskDeathParams params{c.sGiven, c.bUseFx};
        ASSERT_EQ(pAI->StartTask(AITASK_DEATH, &params, 0), 1);
        Run(1);
        EXPECT_FALSE(Alive(hAI)) << "gone by the next frame";
        EXPECT_FALSE(Alive(hWeapon));
        const CSoundRequest* pSound = LastSound(m_Engine, "die1.wav");
        ASSERT_NE(pSound, nullptr);
        if (c.bLocal) {
            EXPECT_FLOAT_EQ(pSound->m_fOuterRadius, 1000.0f);
            EXPECT_EQ(pSound->m_dwFlags & SOUNDREQ_NOTAMBIENT, 0u);
        } else {
            EXPECT_FLOAT_EQ(pSound->m_fOuterRadius, 700.0f);
            EXPECT_FLOAT_EQ(pSound->m_vPosition.z, 300.0f);
        }
        ObjHandle hDrop = 0;
        for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
            if (std::string(m_Engine.GetNameOf(h)) == "Drop")
                hDrop = h;
        ASSERT_NE(hDrop, 0u);
        Vector vVel{};
        m_Engine.GetVelocity(hDrop, &vVel);
        EXPECT_FLOAT_EQ(vVel.y, 100.0f);
        m_Engine.DeleteObject(hDrop);
        ASSERT_FALSE(m_pClient->m_ObjectEvents.empty());
        EXPECT_NE(m_pClient->m_ObjectEvents.back().find(c.sEvent), std::string::npos)
            << m_pClient->m_ObjectEvents.back();
        Run(1);
    }
}

TEST_F(CombatTest, DeadBodyFadesLinearlyAndGoesAfterTenSeconds)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    const ObjHandle hAI = pAI->m_hObject;
    ASSERT_EQ(pAI->StartTask(AITASK_DEAD, nullptr, 0), 1);
    EXPECT_EQ(m_Engine.GetObjFlags(hAI) & 0x6002u, 0u);
    EXPECT_EQ(pAI->m_bTaskLocked, 1);
    const float fStart = m_Engine.GetGameTime();
    auto alpha = [&] {
        float r, g, b, a;
        m_Engine.GetColor(hAI, &r, &g, &b, &a);
        return a;
    };
    Run(2);
    EXPECT_GT(alpha(), 0.95f) << "not gone within a few frames";
    ASSERT_TRUE(RunUntil([&] { return m_Engine.GetGameTime() - fStart >= 5.0f; }, 1000));
    EXPECT_NEAR(alpha(), 0.5f, 0.05f);
    // A body already fainter stays as faint.
    float r, g, b, a;
    m_Engine.GetColor(hAI, &r, &g, &b, &a);
    m_Engine.SetColor(hAI, r, g, b, 0.2f);
    Run(5);
    EXPECT_NEAR(alpha(), 0.2f, 0.001f);
    ASSERT_TRUE(RunUntil([&] { return !Alive(hAI); }, 1000));
    EXPECT_NEAR(m_Engine.GetGameTime() - fStart, 10.0f, 0.1f);
}

TEST_F(CombatTest, TauntLastsAsLongAsItsLine)
{
    TestAI* pAI = ReadyFighter();
    ASSERT_NE(pAI, nullptr);
    m_Engine.SetSoundLength("taunt1.wav", 1.0f);
    ASSERT_EQ(pAI->StartTask(AITASK_TAUNT, nullptr, 0), 1);
    EXPECT_EQ(pAI->m_sCurAnim, CString("Taunt")) << "the fallback";
    const CSoundRequest* pSound = LastSound(m_Engine, "taunt1.wav");
    ASSERT_NE(pSound, nullptr);
    EXPECT_FLOAT_EQ(pSound->m_fOuterRadius, 2500.0f);
    EXPECT_NE(pAI->m_hDialogueSound, 0u) << "the line is the character's dialogue sound";
    const float fStart = m_Engine.GetGameTime();
    ASSERT_TRUE(RunTask(pAI));
    EXPECT_GE(m_Engine.GetGameTime() - fStart, 0.95f);
    EXPECT_EQ(pAI->TaskSucceeded(), 1);
    EXPECT_EQ(m_pClient->m_Speakers.back(), "Fighter");
}

}  // namespace
}  // namespace aitest
