// The AI character: the registry table, the first update, accessories,
// animations and touches, summoning and the damage grace.
#include "AI/tests/AITestWorld.h"

#include "Framework/ObjectMsgs.h"
#include "Module/EngineInterface.h"

#include <gtest/gtest.h>

#include <ButeMgr.h>

#include <cmath>
#include <cstring>

namespace aitest {
namespace {

TEST(AIRegistryTest, ModelTableAndKeywords)
{
    EXPECT_EQ(GetModelFileName(0), nullptr);
    EXPECT_EQ(GetSkinFileName(0), nullptr);
    EXPECT_EQ(GetModelFileName(74), nullptr);
    EXPECT_EQ(GetSkinFileName(74), nullptr);
    EXPECT_STREQ(GetModelFileName(3), "models\\characters\\Orvek_1.abc");
    EXPECT_STREQ(GetModelFileName(73), "models\\monsters\\effreeti_1.abc");
    EXPECT_STREQ(GetSkinFileName(73), "skins\\monsters\\efreeti_2.dtx");
    EXPECT_STREQ(GetSkinFileName(13), "skins\\characters\\manfat_%d.dtx");

    for (int nCall = 0; nCall < 2; ++nCall) {
        ASSERT_EQ(InitAICommandMaps(), 1);
        int nId = -1;
        EXPECT_TRUE(s_AICommandMap.Lookup("IDLE", nId)) << "call " << nCall;
        EXPECT_EQ(nId, 13);
        EXPECT_FALSE(s_AICommandMap.Lookup("idle", nId));
        EXPECT_TRUE(s_AITriggerMap.Lookup("HOLD", nId));
        EXPECT_EQ(nId, 1);
    }
    ClearAICommandMaps();
}

TEST(AIClassTest, RecordAndProperties)
{
    const ClassRecord& rec = CLASS_RECORD(CAIBase);
    EXPECT_STREQ(rec.m_sName, "CAIBase");
    EXPECT_EQ(rec.m_pParent, &CLASS_RECORD(CActor));
    EXPECT_EQ(rec.m_dwFlags, 0u);
    ASSERT_EQ(rec.m_nProperties, 30);
    const char* const kNames[] = {"Messages",
                                  "InitialMessage",
                                  "Idle",
                                  "Spot",
                                  "Damage",
                                  "Death",
                                  "Talk",
                                  "Badge",
                                  "Gun",
                                  "Holster",
                                  "NonHolster",
                                  "MindRead",
                                  "ClueItem",
                                  "Spell",
                                  "Properties",
                                  "ModelName",
                                  "SkinName",
                                  "Attributes",
                                  "Invulnerable",
                                  "Accessories",
                                  "Headphones",
                                  "CanBeAttacked",
                                  "AutoRemoveClueItem",
                                  "TalkAnim",
                                  "AutoFace",
                                  "Arsenal",
                                  "SpellDeck",
                                  "Weapon",
                                  "SpawnObject",
                                  "SpawnObjectVel"};
    for (int i = 0; i < 30; ++i)
        EXPECT_STREQ(rec.m_pProperties[i].m_sName, kNames[i]) << i;
}

// ---------------------------------------------------------------------------
// First update

struct FirstUpdateCase {
    const char* sName;
    const char* sAttributes;
    int32_t nLevel;
    bool bBoss;
    float fMaxHealth;
    float fHealth;
    float fPunch;
};

class AIFirstUpdateTest : public AIWorldTest,
                          public ::testing::WithParamInterface<FirstUpdateCase> {};

TEST_P(AIFirstUpdateTest, HealthAndPunchFromTheChainAndTheLevel)
{
    const FirstUpdateCase& c = GetParam();
    ASSERT_NE(ReadyAt(c.nLevel), nullptr);
    // The boss flag is a constructor's: set it through a precreate-time
    // property is not possible, so the case re-runs the set-up.
    TestAI* pAI = Spawn(std::string("Attributes ") + c.sAttributes);
    ASSERT_NE(pAI, nullptr);
    if (c.bBoss) {
        pAI->m_bNoDifficultyScaling = 1;
        pAI->InitialUpdate(1.0f);
    }
    const CDamage& damage = pAI->GetDamage();
    EXPECT_FLOAT_EQ(damage.GetMaxHealth(),
                    c.fMaxHealth < 0.0f ? CDamage().GetMaxHealth() : c.fMaxHealth);
    EXPECT_FLOAT_EQ(damage.GetHealth(), c.fHealth);
    EXPECT_FLOAT_EQ(pAI->m_fPunchDamage, c.fPunch);
    EXPECT_EQ(pAI->m_bThawDone, c.nLevel >= 2 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AIFirstUpdateTest,
    ::testing::Values(
        // Health in "Guard", MaxHealth and PunchDamage in its parent "Human".
        FirstUpdateCase{"Level1", "Guard", 1, false, 80.0f, 50.0f, 6.0f},
        FirstUpdateCase{"Level0", "Guard", 0, false, 40.0f, 25.0f, 4.0f},
        FirstUpdateCase{"Level2", "Guard", 2, false, 120.0f, 75.0f, 8.0f},
        FirstUpdateCase{"Boss", "Guard", 2, true, 80.0f, 50.0f, 6.0f * 1.3333334f},
        // MaxHealth 0 keeps the old maximum (-1: a new actor's); Health 0 is 0.
        FirstUpdateCase{"Zero", "Zero", 1, false, -1.0f, 0.0f, 5.0f},
        // Values far beyond 32 bits saturate instead of wrapping.
        FirstUpdateCase{"Huge", "Huge", 1, false, 2147483648.0f, -2147483648.0f, 5.0f}),
    [](const auto& info) { return std::string(info.param.sName); });

TEST_F(AIWorldTest, DifficultyFactorZeroCountsAsOne)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    ASSERT_TRUE(g_ServerButes.ParseMemory("butes", "[Difficulty]\nLevel1 = 0\n", 26));
    EXPECT_FLOAT_EQ(AIDifficultyFactor(), 1.0f);
    EXPECT_EQ(AIScaledInt(NAN, 1.0f), 0);
    EXPECT_EQ(AIScaledInt(3.9f, 1.0f), 3);
    EXPECT_EQ(AIScaledInt(-3.9f, 1.0f), -3);
}

TEST_F(AIWorldTest, WeaponKeyBeatsThePropertyAndArmsTheSecondUpdate)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("Attributes Guard;Weapon 4");
    ASSERT_NE(pAI, nullptr);
    EXPECT_EQ(pAI->m_nWeaponKind, 1) << "the attribute key (1) replaces the property (4)";
    EXPECT_EQ(pAI->m_nAttackMode, ATTACKMODE_FIST);
    EXPECT_EQ(pAI->m_hWeapon.m_hTarget, 0u);
    Run(3);
    ASSERT_NE(pAI->m_hWeapon.m_hTarget, 0u);
    EXPECT_EQ(pAI->m_nAttackMode, ATTACKMODE_GUN);
    EXPECT_STREQ(pAI->GetIdleAnim(), "IdleGun");
    EXPECT_STREQ(pAI->GetWalkAnim(), "WalkGun");
    pAI->m_bRun = 1;
    EXPECT_STREQ(pAI->GetWalkAnim(), "RunGun");
    pAI->m_sWalkAnim = "Limp";
    EXPECT_STREQ(pAI->GetWalkAnim(), "Limp");
}

TEST_F(AIWorldTest, ClientEffectFromTheParentSection)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("Attributes Guard");
    ASSERT_NE(pAI, nullptr);
    const std::vector<uint8_t>* pEffect = nullptr;
    for (const auto& c : m_Engine.EffectMessages())
        if (c.m_Kind == engine::CapturedMessage::Kind::ObjectEffect &&
            c.m_hObject == pAI->m_hObject)
            pEffect = &c.m_Data;
    ASSERT_NE(pEffect, nullptr);
    const std::vector<uint8_t>& d = *pEffect;
    ASSERT_GE(d.size(), 1u + 4u + 2u + 9u + 4u);
    EXPECT_EQ(d[0], 1);
    uint32_t nId = 0;
    std::memcpy(&nId, &d[1], 4);
    EXPECT_NE(nId, 0u);
    EXPECT_EQ(StringOf(d, 5), "GuardGlow");
    uint32_t nLast = 0;
    std::memcpy(&nLast, &d[d.size() - 4], 4);
    EXPECT_EQ(nLast, 3u);
}

TEST_F(AIWorldTest, ImmuneTotemsCompareWithCaseAndStopAtTheFirstEmpty)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("Attributes Totems");
    ASSERT_NE(pAI, nullptr);
    std::vector<int32_t> totems;
    for (auto* p = pAI->m_FriendlyTotems.First(); p; p = p->m_pNext)
        totems.push_back(p->m_Value);
    EXPECT_EQ(totems, std::vector<int32_t>{1});
}

TEST_F(AIWorldTest, ModelTableBeatsTheModelName)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    std::strcpy(rec.m_sFilename, "models\\test\\grunt.abc");
    TestAI ai;
    ai.m_nCharacterId = 3;
    ai.SetModelFromTable(&rec);
    EXPECT_STREQ(rec.m_sFilename, "models\\characters\\Orvek_1.abc");
    EXPECT_STREQ(rec.m_sSkinName, "skins\\characters\\Orvek_1.dtx");
    ai.m_nCharacterId = 0;
    std::strcpy(rec.m_sFilename, "keep.abc");
    ai.SetModelFromTable(&rec);
    EXPECT_STREQ(rec.m_sFilename, "keep.abc");
}

TEST_F(AIWorldTest, LongModelNameIsCutAt127Characters)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const std::string sLong(300, 'm');
    TestAI* pAI = Spawn("SkinName " + sLong);
    ASSERT_NE(pAI, nullptr);
    char sModel[512] = "", sSkin[512] = "";
    m_Engine.GetModelFiles(pAI->m_hObject, sModel, sizeof sModel, sSkin, sizeof sSkin);
    EXPECT_EQ(std::strlen(sSkin), 127u);
}

TEST_F(AIWorldTest, RestoringFirstUpdateReadsNothingAndAppendsNoProfile)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("Attributes Guard");
    ASSERT_NE(pAI, nullptr);
    EXPECT_EQ(pAI->m_ActionProfiles.GetCount(), 3);
    pAI->m_fSightRange = 7.0f;
    pAI->InitialUpdate(3.0f);
    EXPECT_EQ(pAI->m_ActionProfiles.GetCount(), 3) << "a restored character appends nothing";
    EXPECT_FLOAT_EQ(pAI->m_fSightRange, 7.0f);
}

TEST_F(AIWorldTest, AccessoriesFromTheThreeSourcesInOrder)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pAI = Spawn("Accessories \"models\\test\\cap.abc skins\\test\\cap.dtx "
                        "RightHand;two words;a b c d\"");
    ASSERT_NE(pAI, nullptr);
    std::vector<std::string> names;
    for (CILinkList::Position pos = pAI->m_Accessories.GetHeadPosition(); pos;) {
        const CILink* pLink = pAI->m_Accessories.GetNext(pos);
        names.push_back(pLink->m_hTarget ? m_Engine.GetNameOf(pLink->m_hTarget) : "");
    }
    const std::vector<std::string> kWant = {"models\\test\\cap.abc", "models\\test\\hat.abc",
                                            "models\\test\\badge.abc"};
    EXPECT_EQ(names, kWant);
    // The one deleted elsewhere leaves the body.
    CILinkList::Position pos = pAI->m_Accessories.GetHeadPosition();
    const ObjHandle hFirst = pAI->m_Accessories.GetNext(pos)->m_hTarget;
    ASSERT_NE(hFirst, 0u);
    EXPECT_NE(m_Engine.FindAttachmentOf(pAI->m_hObject, hFirst), 0u);
    m_Engine.DeleteObject(hFirst);
    Run(1);
    EXPECT_EQ(m_Engine.FindAttachmentOf(pAI->m_hObject, hFirst), 0u);
}

TEST_F(AIWorldTest, AnimationRequestAppliesInPostUpdateAndSetsTheEye)
{
    TestAI* pAI = ReadyWith("");
    ASSERT_NE(pAI, nullptr);
    pAI->SetAnimation("Walk", 1, 1.0f);
    EXPECT_NEAR(pAI->m_vEyeOffset.y, 34.0f, 0.01f);
    EXPECT_NE(m_Engine.CurrentAnimation(pAI->m_hObject),
              m_Engine.FindAnimation(pAI->m_hObject, "Walk"));
    pAI->PostUpdate();
    EXPECT_EQ(m_Engine.CurrentAnimation(pAI->m_hObject),
              m_Engine.FindAnimation(pAI->m_hObject, "Walk"));
    pAI->SetAnimation("NoSuchAnim", 1, 1.0f);
    EXPECT_TRUE(pAI->m_sCurAnim.IsEmpty());
}

TEST_F(AIWorldTest, TouchesMarkActorsAndSidestepTheFollowObject)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    // A plain object: nothing.
    pAI->OnEngineMessage(ENGMSG_TOUCHNOTIFY, EngineHandleToData(pAI->m_hWeapon.m_hTarget), 0.0f);
    EXPECT_FALSE(pAI->m_ModelKeys.Test(MODELKEY_SOUND));
    // An actor: the mark and the toucher.
    pAI->OnEngineMessage(ENGMSG_TOUCHNOTIFY, EngineHandleToData(pPlayer->m_hObject), 0.0f);
    EXPECT_TRUE(pAI->m_ModelKeys.Test(MODELKEY_SOUND));
    EXPECT_EQ(pAI->m_hToucher.m_hTarget, pPlayer->m_hObject);
    // The follow object in the follow mood: a feint of BumpDist either way.
    pAI->SetFollowObject(pPlayer->m_hObject, 0);
    pAI->SetMood(AIMOOD_FOLLOW);
    pAI->CommitTask();
    Trace().clear();
    pAI->OnEngineMessage(ENGMSG_TOUCHNOTIFY, EngineHandleToData(pPlayer->m_hObject), 0.0f);
    ASSERT_EQ(Trace(), std::vector<std::string>{"start.20"});
    EXPECT_FLOAT_EQ(fabsf(RecordingTask::s_fLastFeint), 100.0f);
}

// ---------------------------------------------------------------------------
// Summoning and the damage grace

TEST_F(AIWorldTest, SummonedByThePlayerScalesAsLevelTwoAndGoesAfterItsLifespan)
{
    CPlayer* pPlayer = ReadyAt(0);
    ASSERT_NE(pPlayer, nullptr);
    TestAI* pAI = Spawn("Attributes Guard");
    ASSERT_NE(pAI, nullptr);
    const ObjHandle hAI = pAI->m_hObject;
    MessageHandle hMsg = m_Engine.BeginObjectMessage(pPlayer->m_hObject, hAI, OBJMSG_SUMMONED);
    m_Engine.WriteObject(hMsg, pPlayer->m_hObject);
    m_Engine.WriteObject(hMsg, pPlayer->m_hObject);
    m_Engine.WriteByte(hMsg, 0);
    m_Engine.FinishMessage(hMsg);
    EXPECT_EQ(pAI->m_bSummonedByPlayer, 1);
    EXPECT_EQ(pAI->m_bSummoned, 1);
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetMaxHealth(), 120.0f);
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetHealth(), 75.0f);
    EXPECT_EQ(pAI->m_hSummoner.m_hTarget, pPlayer->m_hObject);
    EXPECT_EQ(pAI->IsFriend(pPlayer), 1);
    EXPECT_EQ(pAI->m_pBrain->m_nMood, AIMOOD_WANDER);
    Run(static_cast<int>(29.0f / 0.05f));
    EXPECT_NE(m_Engine.ObjectOf(hAI), nullptr);
    Run(static_cast<int>(2.0f / 0.05f));
    EXPECT_EQ(m_Engine.ObjectOf(hAI), nullptr) << "removed 30 s after the summoning";
}

TEST_F(AIWorldTest, SummonedByAnAIBecomesItsFriendInItsGroup)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    TestAI* pSummoner = Spawn("Attributes Guard");
    TestAI* pAI = Spawn("Attributes Guard");
    ASSERT_TRUE(pSummoner && pAI);
    pSummoner->SetAlignment(ALIGNMENT_EVIL);
    MessageHandle hMsg =
        m_Engine.BeginObjectMessage(pSummoner->m_hObject, pAI->m_hObject, OBJMSG_SUMMONED);
    m_Engine.WriteObject(hMsg, pSummoner->m_hObject);
    m_Engine.WriteObject(hMsg, pSummoner->m_hObject);
    m_Engine.WriteByte(hMsg, 1);
    m_Engine.FinishMessage(hMsg);
    EXPECT_EQ(pAI->m_bSummonedByPlayer, 0);
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetHealth(), 50.0f) << "not rescaled";
    EXPECT_EQ(pAI->m_bSummoned, 1);
    EXPECT_EQ(pAI->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_EQ(pAI->IsFriend(pSummoner), 1);
    EXPECT_EQ(pAI->m_pBrain->m_nMood, AIMOOD_WANDER);
    EXPECT_FLOAT_EQ(pAI->m_LifeTimer.m_fDuration, 30.0f);
}

TEST_F(AIWorldTest, DamageAndDeathIgnoredInTheFirstTwoUpdates)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    TestAI* pAI = Spawn("Attributes Guard");
    ASSERT_NE(pAI, nullptr);
    auto hurt = [&] {
        MessageHandle hMsg =
            m_Engine.BeginObjectMessage(pPlayer->m_hObject, pAI->m_hObject, OBJMSG_ALTERHEALTH);
        m_Engine.WriteFloat(hMsg, -5.0f);
        m_Engine.FinishMessage(hMsg);
    };
    hurt();
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetHealth(), 50.0f);
    pAI->PostUpdate();
    hurt();
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetHealth(), 50.0f);
    pAI->PostUpdate();
    hurt();
    EXPECT_FLOAT_EQ(pAI->GetDamage().GetHealth(), 45.0f) << "applied from the third update";
}

TEST_F(AIWorldTest, TargetDropsItselfWith284)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    TestAI* pAI = Spawn("");
    ASSERT_NE(pAI, nullptr);
    pAI->SetTarget(pPlayer->m_hObject, 0);
    MessageHandle hMsg =
        m_Engine.BeginObjectMessage(pAI->m_hObject, pAI->m_hObject, OBJMSG_CLONESCREATED);
    m_Engine.FinishMessage(hMsg);
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, pPlayer->m_hObject) << "not from the target";
    hMsg = m_Engine.BeginObjectMessage(pPlayer->m_hObject, pAI->m_hObject, OBJMSG_CLONESCREATED);
    m_Engine.FinishMessage(hMsg);
    EXPECT_EQ(pAI->m_hTarget.m_hTarget, 0u);
}

}  // namespace
}  // namespace aitest
