// The Golgotham and its brain: who may hurt it, its stations' shields and
// posts, brain hits, the totem phases with their waves, the shield window,
// the level's words and the stored forms.
#include "Characters/AIGolgotham.h"
#include "Characters/AIGolgothamBrain.h"
#include "Characters/tests/AbelTestWorld.h"
#include "Characters/tests/ArenaTestData.h"
#include "Framework/SaveGuard.h"
#include "Framework/VectorOps.h"
#include "Level/Brain.h"
#include "Level/Shield.h"
#include "Talents/SpellInst.h"
#include "tests/MessageBytes.h"

#include <runtime/CrtRandom.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace chartest {
namespace {

class Golgotham : public AbelWorld {
protected:
    void SetUp() override
    {
        AbelWorld::SetUp();
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes + kCharacterButes + kAbelButes +
                               kGolgothamButes,
                           kTestKey));
        WriteText(DeployDir() / "run" / "models" / "characters" / "golgotham_1.abc",
                  kAbelModelText);
        // A summoning is cast on the caster itself.
        SummonTalent(true);
        RegisterTestClasses(
            {&CLASS_RECORD(CAIGolgotham), &CLASS_RECORD(CShield), &CLASS_RECORD(CBrain)});
    }

    // The stations of the sun and illusion totems (brain, shield, post), its
    // own shield, and the Golgotham 400 units from the player past its
    // first updates.
    CAIGolgotham* Arena(const std::string& sProps = "")
    {
        for (const char* s : {"sun", "illusion"}) {
            const std::string sName = s;
            if (m_bStationBrains) {
                m_Brains.push_back(Place("CBrain", (sName + "brain").c_str(), {0.0f, 40.0f, 0.0f},
                                         "NumberOfHits 4;Owner Golgie"));
                m_Shields.push_back(Place("CShield", (sName + "shield").c_str(),
                                          {0.0f, 40.0f, 0.0f},
                                          "ShieldedObject " + sName + "brain"));
            } else {
                m_Brains.push_back(Place(kTargetClass, (sName + "brain").c_str()));
                m_Shields.push_back(Place("CShield", (sName + "shield").c_str()));
            }
            m_Posts.push_back(Place(kTargetClass, (sName + "post").c_str()));
        }
        m_hOwnShield = Place(kTargetClass, "golgieshield");
        const Vector vPlayer = Pos(Player()->m_hObject);
        auto* p = SpawnAbel<CAIGolgotham>("CAIGolgotham", "Golgie",
                                          VecAdd(vPlayer, {0.0f, 0.0f, 400.0f}), sProps);
        if (p)
            Run(1);
        return p;
    }
    static CAIGolgothamBrain* Brain(CAIBase* p)
    {
        return dynamic_cast<CAIGolgothamBrain*>(p->m_pBrain);
    }
    static int32_t ShieldState(ObjHandle h) { return CShield::FromHandle(h)->m_nShieldState; }
    void BrainHit(CAIGolgotham* p, float fHitsLeft)
    {
        const MessageHandle hMsg = NewMessage();
        m_Engine.WriteFloat(hMsg, fHitsLeft);
        m_Engine.ResetReadPos(hMsg);
        p->OnObjectMessage(m_Brains[0], OBJMSG_BRAINHIT, hMsg);
        m_Engine.ReleaseMessage(hMsg);
    }
    void Untouchable(CAIGolgotham* p, uint8_t bOn)
    {
        const MessageHandle hMsg = NewMessage();
        m_Engine.WriteByte(hMsg, bOn);
        m_Engine.ResetReadPos(hMsg);
        p->OnObjectMessage(m_hOwnShield, OBJMSG_SETUNTOUCHABLE, hMsg);
        m_Engine.ReleaseMessage(hMsg);
    }
    // The brain in a fight for the sun totem, its wave all dead.
    CAIGolgothamBrain* FightingForSun(CAIGolgotham* p)
    {
        CAIGolgothamBrain* pBrain = Aggressive(p);
        pBrain->m_nCurrentTotem = 1;
        pBrain->m_SummonQueue.clear();
        pBrain->BeginFight();
        return pBrain;
    }
    // The brain in its aggressive mood, the player its target, no task
    // waiting to start.
    CAIGolgothamBrain* Aggressive(CAIGolgotham* p)
    {
        CAIGolgothamBrain* pBrain = Brain(p);
        p->SetTarget(Player()->m_hObject, 0);
        pBrain->SetMood(AIMOOD_AGGRESSIVE);
        p->CommitTask();
        return pBrain;
    }

    // A hit of the player's talent on the station's brain -> the points the
    // brain has left after it.
    float TalentHitOnBrain(ObjHandle hBrain)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        BaseClass* pObject = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
        CSpellInst* pInst = pObject ? CSpellInst::FromHandle(pObject->m_hObject) : nullptr;
        CBrain* pBrain = CBrain::FromHandle(hBrain);
        if (!pInst || !pBrain)
            return -100.0f;
        pInst->m_hOwner.Link(pInst->m_hObject, Player()->m_hObject);
        pInst->m_hCaster.Link(pInst->m_hObject, Player()->m_hObject);
        const MessageHandle h =
            m_Engine.BeginObjectMessage(pInst->m_hObject, hBrain, OBJMSG_ALTERHEALTH);
        m_Engine.WriteFloat(h, -10.0f);
        m_Engine.FinishMessage(h);
        return pBrain->m_Damage.GetHealth();
    }

    std::vector<ObjHandle> m_Brains, m_Shields, m_Posts;
    ObjHandle m_hOwnShield = 0;
    // The stations have brains of their own (CBrain, four hits each, the
    // Golgotham their owner) inside their shields.
    bool m_bStationBrains = false;
};

TEST_F(Golgotham, PropertiesLinksAndFirstUpdate)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    ExpectBossProperties(&CLASS_RECORD(CAIGolgotham));
    if (HasFatalFailure())
        return;
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nCharacterId, 28);
    EXPECT_EQ(std::string(p->m_sAttributeSet), "Golgotham");
    EXPECT_EQ(p->m_bCanFeelPain, 0);
    EXPECT_EQ(p->m_bNoDifficultyScaling, 0);
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & (OBJFLAG_VISIBLE | OBJFLAG_SHADOW), 0u);
    EXPECT_EQ(p->m_bLinkPending, 0);
    EXPECT_EQ(p->m_TotemBrains[1].Target(), m_Brains[0]);
    EXPECT_EQ(p->m_TotemShields[2].Target(), m_Shields[1]);
    EXPECT_EQ(p->m_TotemPosts[1].Target(), m_Posts[0]);
    EXPECT_EQ(p->m_GolgothamShield.Target(), m_hOwnShield);
    EXPECT_EQ(p->m_TotemBrains[3].Target(), 0u) << "missing names leave their links empty";
    EXPECT_EQ(ShieldState(m_Shields[0]), SHIELD_ON);
    EXPECT_EQ(ShieldState(m_Shields[1]), SHIELD_ON);
    CAIGolgothamBrain* pBrain = Brain(p);
    ASSERT_NE(pBrain, nullptr);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_IDLE);
    EXPECT_EQ(pBrain->m_nCurrentTotem, kNoTotem);
    EXPECT_TRUE(BrainDeclaresItsStates<CAIGolgothamBrain>());
}

TEST_F(Golgotham, DamageWhileUntouchableAndOtherwise)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    Untouchable(p, 1);
    EXPECT_EQ(p->m_bUntouchable, 1);
    EXPECT_NE(m_Engine.GetRenderFlags(p->m_hObject) & RENDERFLAG_BIT0, 0u);
    for (uint32_t nMsg : {OBJMSG_ALTERHEALTH, OBJMSG_CONTINUOUSDAMAGE}) {
        EXPECT_EQ(Hit(p->m_hObject, p, -30.0f, nMsg), -30.0f) << "not even read: " << nMsg;
        EXPECT_EQ(p->GetDamage().GetHealth(), 200.0f) << nMsg;
    }
    Untouchable(p, 0);
    EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject) & RENDERFLAG_BIT0, 0u);
    for (uint32_t nMsg : {OBJMSG_ALTERHEALTH, OBJMSG_CONTINUOUSDAMAGE}) {
        EXPECT_EQ(Hit(pPlayer->m_hObject, p, -30.0f, nMsg), 0.0f) << nMsg;
        EXPECT_EQ(p->GetDamage().GetHealth(), 200.0f) << nMsg;
    }
    Hit(p->m_hObject, p, -30.0f);
    EXPECT_LT(p->GetDamage().GetHealth(), 200.0f) << "its own damage counts";
    EXPECT_EQ(Brain(p)->m_bDamaged, 1);
}

TEST_F(Golgotham, DestroyedBrainsForceTheirShieldsOffAndSilenceTheirPosts)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    m_Engine.DeleteObject(m_Brains[0]);
    Run(1);
    EXPECT_EQ(p->m_TotemBrains[1].Target(), 0u);
    p->SetTotemShield(1, true);
    EXPECT_NE(ShieldState(m_Shields[0]), SHIELD_ON);
    p->SetTotemShield(kAllTotems, false);
    p->SetTotemShield(kAllTotems, true);
    EXPECT_NE(ShieldState(m_Shields[0]), SHIELD_ON) << "an absent totem is skipped";
    EXPECT_EQ(ShieldState(m_Shields[1]), SHIELD_ON);
    Received().clear();
    p->SwitchPostsOff();
    EXPECT_TRUE(TextsTo(m_Posts[0]).empty());
    EXPECT_EQ(TextsTo(m_Posts[1]), std::vector<std::string>{"OFF"});
    // A shield link that names no shield is never switched.
    p->m_TotemShields[2].Link(p->m_hObject, m_Posts[1]);
    p->SetTotemShield(2, false);
    p->SetTotemShield(kNoTotem, false);
    Received().clear();
    Kill(Player()->m_hObject, p);
    EXPECT_EQ(TextsTo(m_hOwnShield), std::vector<std::string>{"OFF"});
    EXPECT_EQ(TextsTo(m_Posts[1]), std::vector<std::string>{"OFF"});
}

TEST_F(Golgotham, BrainHitsRaiseTheShieldOrEndThePhase)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    CAIGolgothamBrain* pBrain = FightingForSun(p);
    CShield::FromHandle(m_Shields[0])->SetActive(false);
    BrainHit(p, 2.0f);
    EXPECT_EQ(ShieldState(m_Shields[0]), SHIELD_ON);
    EXPECT_EQ(pBrain->m_nState, GS_SUMMON);
    EXPECT_FALSE(pBrain->m_SummonQueue.empty()) << "a new wave of the same totem";
    EXPECT_EQ(pBrain->m_nCurrentTotem, 1);
    BrainHit(p, -1.0f);
    EXPECT_NE(ShieldState(m_Shields[0]), SHIELD_ON);
    EXPECT_EQ(pBrain->m_nState, GS_TOTEMDONE);
    ASSERT_FALSE(pBrain->m_PhaseOrder.empty());
    const int32_t nNext = pBrain->m_PhaseOrder.front();
    Tell(p, "continue");
    EXPECT_EQ(pBrain->m_nCurrentTotem, nNext);
    EXPECT_EQ(pBrain->m_nState, GS_SUMMON);
}

TEST_F(Golgotham, ThePhaseOrderIsAPermutationOfTheSixTotems)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    for (uint32_t nSeed : {1u, 7u, 12345u}) {
        crt::SeedRandom(nSeed);
        Brain(p)->BuildSummonGroups();
        std::vector<int32_t> order(Brain(p)->m_PhaseOrder.begin(), Brain(p)->m_PhaseOrder.end());
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 4, 5, 7})) << nSeed;
    }
    EXPECT_EQ(Brain(p)->m_SummonGroups[1].size(), 1u);
    EXPECT_EQ(Brain(p)->m_SummonGroups[1][0].size(), 4u);
    EXPECT_TRUE(Brain(p)->m_SummonGroups[0].empty());
}

TEST_F(Golgotham, AWaveComesOneCreaturePerUpdateAndAtMostThreeLive)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    CAIGolgothamBrain* pBrain = Aggressive(p);
    p->m_vTargetPos = VecAdd(Pos(pPlayer->m_hObject), {0.0f, 0.0f, -300.0f});
    pBrain->m_nCurrentTotem = 1;
    ASSERT_EQ(pBrain->BeginSummon(), 1);
    ASSERT_EQ(pBrain->m_SummonQueue.size(), 4u);
    for (int n = 1; n <= 3; ++n) {
        pBrain->UpdateSummon();
        EXPECT_EQ(p->CountLiveCreatures(), n);
    }
    pBrain->UpdateSummon();
    EXPECT_EQ(p->CountLiveCreatures(), 3) << "three live: no fourth";
    EXPECT_EQ(pBrain->m_SummonQueue.size(), 1u);
    for (const CILink& slot : p->m_Creatures) {
        if (slot.Target()) {
            EXPECT_LT(VecMag(VecSub(Pos(slot.Target()), p->m_vTargetPos)), 600.0f)
                << "near the last known position";
        }
    }
    CActor::FromHandle(p->m_Creatures[0].Target())->GetDamage().SetHealth(0.0f, 0, false);
    pBrain->UpdateSummon();
    EXPECT_EQ(p->CountLiveCreatures(), 3);
    EXPECT_TRUE(pBrain->m_SummonQueue.empty());
}

TEST_F(Golgotham, TheShieldWindowLastsThirtySecondsUnlessTheBrainIsHit)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    CAIGolgothamBrain* pBrain = FightingForSun(p);
    ASSERT_EQ(pBrain->m_nState, GS_FIGHT);
    pBrain->UpdateFight();
    EXPECT_EQ(ShieldState(m_Shields[0]), SHIELD_OFF);
    EXPECT_EQ(pBrain->m_ShieldDownTimer.m_fDuration, 30.0f);
    pBrain->UpdateFight();
    EXPECT_EQ(ShieldState(m_Shields[0]), SHIELD_OFF) << "within the window";
    EXPECT_EQ(pBrain->m_nState, GS_FIGHT);
    pBrain->m_ShieldDownTimer.Start(0.0f);
    pBrain->UpdateFight();
    EXPECT_EQ(ShieldState(m_Shields[0]), SHIELD_ON) << "the window ran out";
    EXPECT_EQ(pBrain->m_nState, GS_SUMMON);
    EXPECT_FALSE(pBrain->m_SummonQueue.empty()) << "a new wave";
    // A hit inside the next window: the shield is up at once.
    FightingForSun(p)->UpdateFight();
    ASSERT_EQ(ShieldState(m_Shields[0]), SHIELD_OFF);
    BrainHit(p, 1.0f);
    EXPECT_EQ(ShieldState(m_Shields[0]), SHIELD_ON);
}

// The stations' shields protect their brains from the Golgotham's first
// update on, which switches them on before they looked their brains up: in
// the shield delay and while the sun's wave lives, a player's talent on a
// brain takes no point and tells the Golgotham nothing, also after a saved
// game; once the wave is dead only the sun's brain is open, and its hit
// counts for the sun.
TEST_F(Golgotham, TheTotemShieldsProtectTheirBrainsUntilTheirWaveDies)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    m_bStationBrains = true;
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NE(CBrain::FromHandle(m_Brains[i]), nullptr) << i;
        EXPECT_EQ(CShield::FromHandle(m_Shields[i])->m_Shielded.Target(), m_Brains[i]) << i;
        EXPECT_EQ(CBrain::FromHandle(m_Brains[i])->m_bUntouchable, 1) << i;
    }
    CAIGolgothamBrain* pBrain = Aggressive(p);
    pBrain->m_nCurrentTotem = 1;
    ASSERT_EQ(pBrain->m_nState, GS_SHIELDDELAY);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(TalentHitOnBrain(m_Brains[i]), 4.0f) << "in the shield delay: " << i;
        EXPECT_EQ(pBrain->m_nState, GS_SHIELDDELAY) << i;
    }

    // The sun's wave: three cows live, the fight on.
    p->m_vTargetPos = VecAdd(Pos(pPlayer->m_hObject), {0.0f, 0.0f, -300.0f});
    ASSERT_EQ(pBrain->BeginSummon(), 1);
    for (int n = 0; n < 3; ++n)
        pBrain->UpdateSummon();
    ASSERT_EQ(p->CountLiveCreatures(), 3);
    pBrain->m_SummonQueue.clear();
    pBrain->m_Task = CAITaskRef{};
    pBrain->UpdateSummon();
    ASSERT_EQ(pBrain->m_nState, GS_FIGHT);
    pBrain->UpdateFight();
    ASSERT_EQ(ShieldState(m_Shields[0]), SHIELD_ON) << "the wave lives";
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(TalentHitOnBrain(m_Brains[i]), 4.0f) << "the wave lives: " << i;
        EXPECT_EQ(pBrain->m_nState, GS_FIGHT) << i;
    }

    SaveAndLoad("golgibrains");
    auto* p2 = Named<CAIGolgotham>("Golgie");
    ASSERT_NE(p2, nullptr);
    CAIGolgothamBrain* pBrain2 = Brain(p2);
    ASSERT_NE(pBrain2, nullptr);
    ASSERT_EQ(pBrain2->m_nState, GS_FIGHT);
    ASSERT_EQ(p2->CountLiveCreatures(), 3);
    const ObjHandle hSun = FirstNamed("sunbrain");
    const ObjHandle hIllusion = FirstNamed("illusionbrain");
    for (const ObjHandle hBrain : {hSun, hIllusion}) {
        EXPECT_FLOAT_EQ(TalentHitOnBrain(hBrain), 4.0f) << "after the load: " << hBrain;
        EXPECT_EQ(pBrain2->m_nState, GS_FIGHT);
    }

    // The wave dead: the sun's shield drops and its brain takes the hit,
    // which raises the shield again with a new wave of the sun; the
    // illusion's brain stays shut.
    for (const CILink& slot : p2->m_Creatures)
        if (CActor* pCreature = CActor::FromHandle(slot.Target()))
            pCreature->GetDamage().SetHealth(0.0f, 0, false);
    pBrain2->UpdateFight();
    ASSERT_EQ(ShieldState(FirstNamed("sunshield")), SHIELD_OFF);
    EXPECT_FLOAT_EQ(TalentHitOnBrain(hIllusion), 4.0f);
    EXPECT_EQ(pBrain2->m_nState, GS_FIGHT);
    EXPECT_FLOAT_EQ(TalentHitOnBrain(hSun), 3.0f);
    EXPECT_EQ(pBrain2->m_nState, GS_SUMMON);
    EXPECT_EQ(pBrain2->m_nCurrentTotem, 1);
    EXPECT_EQ(ShieldState(FirstNamed("sunshield")), SHIELD_ON);
    EXPECT_EQ(CBrain::FromHandle(hSun)->m_bUntouchable, 1);
}

// The fight opens with the shield delay; out of range, the delay still runs
// out and the first wave is summoned.
TEST_F(Golgotham, EachFightEndingValueOutOfRangeStillLetsTheFightEnd)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    CAIGolgothamBrain* pBrain = Brain(p);
    for (const char* sSection : {"GolgothamShieldDelayHuge", "GolgothamShieldDelayBelow"}) {
        p->m_sAttributeSet = sSection;
        Aggressive(p);
        ASSERT_EQ(pBrain->m_nState, GS_SHIELDDELAY) << sSection;
        EXPECT_GE(FramesUntil([&] { return pBrain->m_nState == GS_SUMMON; }, Frames(4.0f)), 0)
            << sSection;
        pBrain->SetMood(AIMOOD_IDLE);
    }
}

TEST_F(Golgotham, TheLevelsWordsAndTheSummonTrigger)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hSummoner = Place(kTargetClass, "Summoner");
    CAIGolgotham* p = Arena("Attributes GolgothamTrigger");
    ASSERT_NE(p, nullptr);
    CAIGolgothamBrain* pBrain = Brain(p);
    ASSERT_EQ(std::string(p->m_sAttributeSet), "Golgotham") << "the section is its own";
    // The trigger path, driven through the brain's key lookups.
    p->m_sAttributeSet = "GolgothamTrigger";
    Tell(p, "CreaturesKilled");
    EXPECT_NE(pBrain->m_nState, GS_TRIGGERWAIT) << "only in the trigger wait";
    Received().clear();
    ASSERT_EQ(pBrain->BeginSummon(), 1);
    EXPECT_EQ(pBrain->m_nState, GS_TRIGGERWAIT);
    EXPECT_EQ(TextsTo(hSummoner), std::vector<std::string>{"trigger"});
    Tell(p, "creatureskilled");
    EXPECT_EQ(TextsTo(hSummoner).size(), 2u) << "the next wave";
    for (int32_t nState : {GS_FIGHT, GS_SHIELDDELAY, GS_TOTEMDONE}) {
        pBrain->m_nState = nState;
        const size_t nLeft = pBrain->m_PhaseOrder.size();
        Tell(p, "CONTINUE");
        EXPECT_EQ(pBrain->m_nState, GS_TRIGGERWAIT) << nState;
        EXPECT_EQ(pBrain->m_PhaseOrder.size(), nLeft - 1) << "the next totem";
    }
}

TEST_F(Golgotham, EmptySummonGroupsMakeWavesWithoutCreatures)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    p->m_sAttributeSet = "GolgothamEmpty";
    CAIGolgothamBrain* pBrain = Brain(p);
    pBrain->BuildSummonGroups();
    Aggressive(p);
    ASSERT_EQ(pBrain->BeginSummon(), 1);
    EXPECT_NE(pBrain->m_nCurrentTotem, kNoTotem);
    EXPECT_TRUE(pBrain->m_SummonQueue.empty());
    pBrain->m_Task = CAITaskRef{};
    pBrain->UpdateSummon();
    EXPECT_EQ(pBrain->m_nState, GS_FIGHT);
    EXPECT_EQ(p->CountLiveCreatures(), 0);
}

// The player out of sight when the first summon starts: no cast, but the
// phase takes its totem; the wave makes nothing, so the totem's shield drops,
// and once the player is the target the next wave is cast and comes.
TEST_F(Golgotham, AFirstSummonWithoutATargetTakesTheTotemAndTheFightGoesOn)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    CAIGolgothamBrain* pBrain = Brain(p);
    pBrain->BuildSummonGroups();
    pBrain->m_PhaseOrder = {1, 2};
    pBrain->SetMood(AIMOOD_AGGRESSIVE);
    p->SetTarget(0, 0);
    ASSERT_EQ(pBrain->BeginSummon(), 1);
    EXPECT_EQ(pBrain->m_nCurrentTotem, 1);
    EXPECT_TRUE(pBrain->m_SummonQueue.empty()) << "no cast, no creatures";
    pBrain->UpdateSummon();
    ASSERT_EQ(pBrain->m_nState, GS_FIGHT);
    pBrain->UpdateFight();
    EXPECT_EQ(ShieldState(m_Shields[0]), SHIELD_OFF);
    // The player comes into sight; the window ends with a wave.
    p->SetTarget(Player()->m_hObject, 0);
    p->m_vTargetPos = Pos(Player()->m_hObject);
    pBrain->m_ShieldDownTimer.m_fStart -= kTotemShieldDownSeconds;
    pBrain->UpdateFight();
    EXPECT_EQ(ShieldState(m_Shields[0]), SHIELD_ON);
    EXPECT_EQ(pBrain->m_nState, GS_SUMMON);
    EXPECT_EQ(NextTask(p), AITASK_CAST);
    EXPECT_EQ(pBrain->m_SummonQueue.size(), 4u);
    pBrain->UpdateSummon();
    EXPECT_EQ(p->CountLiveCreatures(), 1);
}

// The totem's shield window keeps the time it had left over a saved game;
// a record written without it leaves the window closed.
TEST_F(Golgotham, TheShieldWindowKeepsItsTimeLeftOverASavedGame)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    CAIGolgothamBrain* pBrain = FightingForSun(p);
    pBrain->UpdateFight();
    ASSERT_EQ(ShieldState(m_Shields[0]), SHIELD_OFF);
    pBrain->m_ShieldDownTimer.m_fStart -= 10.0f;
    SaveAs("golgiwindow");
    LoadFrom("golgiwindow");
    auto* p2 = Named<CAIGolgotham>("Golgie");
    ASSERT_NE(p2, nullptr);
    CAIGolgothamBrain* pBrain2 = Brain(p2);
    ASSERT_NE(pBrain2, nullptr);
    const CAITimer& window = pBrain2->m_ShieldDownTimer;
    EXPECT_FLOAT_EQ(window.m_fDuration, kTotemShieldDownSeconds);
    EXPECT_NEAR(window.m_fDuration - window.GetElapsed(), 20.0f, 0.5f);
    ASSERT_EQ(ShieldState(FirstNamed("sunshield")), SHIELD_OFF);
    pBrain2->UpdateFight();
    EXPECT_EQ(ShieldState(FirstNamed("sunshield")), SHIELD_OFF) << "still within the window";
    EXPECT_EQ(pBrain2->m_nState, GS_FIGHT);

    // The record: the window's timer follows the Golgotham's closing guard.
    const MessageHandle hWrite = NewMessage(8192);
    p2->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(hWrite), 0.0f);
    std::vector<uint8_t> bytes = MessageBytes(m_Engine, hWrite);
    m_Engine.ReleaseMessage(hWrite);
    constexpr size_t kTimer = 4 + 4 + 1 + 4;
    ASSERT_GT(bytes.size(), kTimer + 2);
    const size_t nTimer = bytes.size() - kTimer;
    EXPECT_EQ(bytes[nTimer - 2] | bytes[nTimer - 1] << 8, SAVE_GUARD_WORD);
    float fDuration = 0.0f;
    std::memcpy(&fDuration, &bytes[nTimer], sizeof fDuration);
    EXPECT_FLOAT_EQ(fDuration, kTotemShieldDownSeconds);
    // Without the timer (an older record) the window is closed.
    bytes.resize(nTimer);
    const MessageHandle hRead = MessageFromBytes(m_Engine, bytes);
    EXPECT_EQ(p2->OnEngineMessage(ENGMSG_LOAD, EngineHandleToData(hRead), 0.0f), 0u);
    m_Engine.ReleaseMessage(hRead);
    ASSERT_NE(Brain(p2), nullptr);
    EXPECT_TRUE(Brain(p2)->m_ShieldDownTimer.IsDone());
}

TEST_F(Golgotham, AFightRoundTripsThroughASavedGame)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    crt::SeedRandom(3);
    Brain(p)->BuildSummonGroups();
    CAIGolgothamBrain* pBrain = FightingForSun(p);
    pBrain->m_SummonQueue = {"CAICowA", "CAICowA"};
    Untouchable(p, 1);
    const std::vector<int32_t> order(pBrain->m_PhaseOrder.begin(), pBrain->m_PhaseOrder.end());
    SaveAs("golgi");
    LoadFrom("golgi");
    auto* p2 = Named<CAIGolgotham>("Golgie");
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->m_bUntouchable, 1);
    EXPECT_EQ(p2->m_bLinkPending, 0);
    EXPECT_EQ(p2->m_TotemBrains[1].Target(), FirstNamed("sunbrain"));
    EXPECT_EQ(p2->m_TotemShields[2].Target(), FirstNamed("illusionshield"));
    EXPECT_EQ(p2->m_GolgothamShield.Target(), FirstNamed("golgieshield"));
    CAIGolgothamBrain* pBrain2 = Brain(p2);
    ASSERT_NE(pBrain2, nullptr);
    EXPECT_EQ(pBrain2->m_nState, GS_FIGHT);
    EXPECT_EQ(pBrain2->m_nCurrentTotem, 1);
    EXPECT_EQ(std::vector<int32_t>(pBrain2->m_PhaseOrder.begin(), pBrain2->m_PhaseOrder.end()),
              order);
    EXPECT_EQ(pBrain2->m_SummonQueue.size(), 2u);
    ASSERT_EQ(pBrain2->m_SummonGroups[1].size(), 1u);
    EXPECT_EQ(pBrain2->m_SummonGroups[1][0].size(), 4u);
}

TEST_F(Golgotham, TheBrainsRecordLayoutAndBoundedCounts)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIGolgotham* p = Arena();
    ASSERT_NE(p, nullptr);
    p->m_sAttributeSet = "GolgothamEmpty";
    CAIGolgothamBrain* pBrain = Brain(p);
    pBrain->BuildSummonGroups();
    pBrain->m_nCurrentTotem = 5;
    pBrain->m_SummonQueue.clear();
    const MessageHandle hWrite = NewMessage();
    ASSERT_TRUE(pBrain->Save(hWrite, 0));
    std::vector<uint8_t> bytes = MessageBytes(m_Engine, hWrite);
    m_Engine.ReleaseMessage(hWrite);
    // From the phase order's count on: the count and six totems, ten empty
    // group lists, the empty queue, the guard.
    constexpr size_t kTail = 4 + 6 * 4 + 10 * 4 + 4 + 2;
    ASSERT_GT(bytes.size(), kTail + 15);
    const size_t nOrder = bytes.size() - kTail;
    EXPECT_EQ(bytes[nOrder], 6u);
    EXPECT_EQ(bytes[nOrder - 3], 5u) << "the current totem before the task's two bytes";
    for (size_t i = nOrder - 15; i < nOrder - 3; ++i)
        EXPECT_EQ(bytes[i], 0u) << "the eleven empty nested lists and the empty list";
    EXPECT_EQ(bytes[bytes.size() - 2], 0xAAu);
    EXPECT_EQ(bytes[bytes.size() - 1], 0x55u);
    for (size_t nAt : {nOrder, nOrder + 28, bytes.size() - 6}) {
        std::vector<uint8_t> bad = bytes;
        bad[nAt + 3] = 0x7F;
        const MessageHandle hRead = MessageFromBytes(m_Engine, bad);
        EXPECT_FALSE(pBrain->Load(hRead, 0)) << "a count the record cannot hold at " << nAt;
        m_Engine.ReleaseMessage(hRead);
    }
    const MessageHandle hRead = MessageFromBytes(m_Engine, bytes);
    EXPECT_TRUE(pBrain->Load(hRead, 0));
    m_Engine.ReleaseMessage(hRead);
    EXPECT_EQ(pBrain->m_PhaseOrder.size(), 6u);
}

}  // namespace
}  // namespace chartest
