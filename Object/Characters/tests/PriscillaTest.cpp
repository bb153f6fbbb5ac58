// Priscilla: her properties and first update, the shield, the first hit,
// the portions per platform, the last platform, "NOWDIE", a missing
// platform node and her stored form.
#include "Characters/tests/TeleportingBossTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class Priscilla : public TeleportingBossWorld {
protected:
    CAIPriscilla* Spawn(const std::string& sProps = "NearDeath \"Mourner weep\";"
                                                    "PlatformSwitch2 \"Switch2 on\"")
    {
        m_hMourner = Place(kTargetClass, "Mourner");
        CAIPriscilla* p = SpawnBoss<CAIPriscilla>(
            "CAIPriscilla", "Priscilla1", VecAdd(Pos(Player()->m_hObject), {0.0f, 0.0f, 400.0f}),
            100.0f, sProps);
        return p;
    }
    static CAIPriscillaBrain* Brain(CAIBase* p)
    {
        return dynamic_cast<CAIPriscillaBrain*>(p->m_pBrain);
    }
    // Her shield lowered and her first hit taken.
    CAIPriscillaBrain* PastTheFirstHit(CAIPriscilla* p)
    {
        Tell(p, "LowerShield");
        Hit(Player()->m_hObject, p, -5.0f);
        return Brain(p);
    }

    ObjHandle m_hMourner = 0;
};

TEST_F(Priscilla, PropertiesFirstUpdateAndTheShield)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const char* aNames[] = {"Messages",        "FirstHitCommand", "PlatformSwitch1",
                            "PlatformSwitch2", "PlatformSwitch3", "PlatformSwitch4",
                            "NearDeath",       "Properties",      "ModelName",
                            "Arsenal",         "Platform1",       "Platform2",
                            "Platform3",       "Platform4"};
    ASSERT_EQ(CLASS_RECORD(CAIPriscilla).m_nProperties, 14);
    for (size_t i = 0; i < std::size(aNames); ++i)
        EXPECT_EQ(std::string(CLASS_RECORD(CAIPriscilla).m_pProperties[i].m_sName), aNames[i]);
    CAIPriscilla* p = Spawn();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nCharacterId, kPriscillaCharacterId);
    EXPECT_EQ(std::string(p->m_sAttributeSet), "Priscilla");
    EXPECT_EQ(p->m_bPushable, 0);
    EXPECT_EQ(std::string(p->GetWalkAnim()), "Walk");
    EXPECT_EQ(std::string(p->GetPlatformName(3)), "Platform2Jump1");
    EXPECT_EQ(std::string(p->m_sSwitchTarget[1]), "Switch2");
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject) & RENDERFLAG_BIT0, 0u);
    EXPECT_EQ(p->m_bShieldUp, 1);
    // Behind the shield every blow is zeroed and the first hit stays pending.
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -30.0f), 0.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 100.0f);
    EXPECT_EQ(p->m_bFirstHitPending, 1);
    // The first hit through the lowered shield freezes her and does nothing.
    CAIPriscillaBrain* pBrain = PastTheFirstHit(p);
    EXPECT_EQ(p->m_bFirstHitPending, 0);
    EXPECT_EQ(pBrain->m_nState, PRISCILLASTATE_FROZEN);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 100.0f);
    Tell(p, "raiseshield");
    EXPECT_EQ(p->m_bShieldUp, 1);
    EXPECT_TRUE(BrainDeclaresItsStates<CAIPriscillaBrain>());
}

TEST_F(Priscilla, PortionsPerPlatform)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIPriscilla* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIPriscillaBrain* pBrain = PastTheFirstHit(p);
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -15.0f), -15.0f);
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -10.0f), -5.0f) << "cut to the portion's rest";
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 80.0f);
    EXPECT_EQ(pBrain->m_bPlatformDone, 1);
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -10.0f), 0.0f) << "invulnerable until moved";
    // At counter 0 the fight moves the counter on without a teleport.
    pBrain->m_nState = PRISCILLASTATE_FIGHT;
    pBrain->Fight();
    EXPECT_EQ(pBrain->m_nPlatform, 1);
    EXPECT_EQ(pBrain->m_bPlatformDone, 0);
    EXPECT_EQ(pBrain->m_nState, PRISCILLASTATE_FIGHT);
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -10.0f), 0.0f) << "the portion is complete again";
    EXPECT_EQ(pBrain->m_bPlatformDone, 1);
    // No path node of the next platform: no teleport, the counter stays.
    EXPECT_EQ(pBrain->BeginTeleport(), 0);
    EXPECT_EQ(pBrain->m_nPlatform, 1);
    // At the last platform a completed portion leaves her invulnerable.
    pBrain->m_nPlatform = CAIPriscillaBrain::kLastPlatform;
    EXPECT_EQ(pBrain->BeginTeleport(), 0);
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -10.0f), 0.0f);
}

TEST_F(Priscilla, HerOwnTalentsNeverCount)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIPriscilla* p = Spawn();
    ASSERT_NE(p, nullptr);
    Tell(p, "LowerShield");
    const ObjHandle hOwn = SpellOf(p->m_hObject, TOTEM_FIRE);
    ASSERT_NE(hOwn, 0u);
    Hit(hOwn, p, -5.0f);
    EXPECT_EQ(p->m_bFirstHitPending, 1) << "her own talent is not the first hit";
    CAIPriscillaBrain* pBrain = PastTheFirstHit(p);
    EXPECT_FLOAT_EQ(Hit(hOwn, p, -30.0f), -30.0f) << "it passes whole";
    EXPECT_FLOAT_EQ(pBrain->m_fPlatformDamage, 0.0f) << "and never counts";
    EXPECT_EQ(pBrain->m_bPlatformDone, 0);
}

TEST_F(Priscilla, NowDieMakesTheNextPortionHerDeath)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIPriscilla* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIPriscillaBrain* pBrain = PastTheFirstHit(p);
    Tell(p, "NOWDIE");
    EXPECT_EQ(pBrain->m_bFinalPhase, 1);
    EXPECT_EQ(TextsTo(m_hMourner), std::vector<std::string>{"weep"});
    Deliver(Player()->m_hObject, p->m_hObject, OBJMSG_ALTERHEALTH, nullptr, -25.0f);
    Run(1);
    EXPECT_EQ(FirstNamed("Priscilla1"), 0u) << "the death task with its effect removes her";
}

// "NOWDIE" after the last platform's portion was taken: the next portion is
// her death. Before it she waits, unhurtable, as the level's word is due.
TEST_F(Priscilla, NowDieAfterTheLastPortionLetsTheNextPortionKill)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIPriscilla* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIPriscillaBrain* pBrain = PastTheFirstHit(p);
    pBrain->m_nPlatform = CAIPriscillaBrain::kLastPlatform;
    pBrain->m_nState = PRISCILLASTATE_FIGHT;
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -20.0f), -20.0f);
    ASSERT_EQ(pBrain->m_bPlatformDone, 1);
    pBrain->Fight();
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -10.0f), 0.0f) << "waiting for the word";
    Tell(p, "NOWDIE");
    pBrain->Fight();
    EXPECT_EQ(pBrain->m_bPlatformDone, 0);
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -10.0f), -10.0f) << "hurtable again";
    Deliver(Player()->m_hObject, p->m_hObject, OBJMSG_ALTERHEALTH, nullptr, -15.0f);
    Run(1);
    EXPECT_EQ(FirstNamed("Priscilla1"), 0u) << "the portion is her death";
}

// No path node for the next platform after the second portion: she fights on
// where she is and every blow counts again.
TEST_F(Priscilla, AMissingPlatformNodeLeavesHerHurtable)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIPriscilla* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIPriscillaBrain* pBrain = PastTheFirstHit(p);
    pBrain->m_nState = PRISCILLASTATE_FIGHT;
    Hit(Player()->m_hObject, p, -20.0f);
    pBrain->Fight();
    ASSERT_EQ(pBrain->m_nPlatform, 1);
    Hit(Player()->m_hObject, p, -10.0f);
    ASSERT_EQ(pBrain->m_bPlatformDone, 1) << "the second portion";
    pBrain->Fight();
    EXPECT_EQ(pBrain->m_nPlatform, 1) << "no teleport";
    EXPECT_EQ(pBrain->m_nState, PRISCILLASTATE_FIGHT);
    const float fBefore = p->GetDamage().GetHealth();
    EXPECT_FLOAT_EQ(Hit(Player()->m_hObject, p, -5.0f), -5.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), fBefore - 5.0f);
    Tell(p, "NOWDIE");
    Deliver(Player()->m_hObject, p->m_hObject, OBJMSG_ALTERHEALTH, nullptr, -20.0f);
    Run(1);
    EXPECT_EQ(FirstNamed("Priscilla1"), 0u) << "the portion after the word is her death";
}

// The teleport waits out its effect's time, in which she cannot be hurt:
// out of range, the time still runs out and she arrives.
TEST_F(Priscilla, EachFightEndingValueOutOfRangeStillLetsTheFightEnd)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    ExpectTheTeleportOutEnds<CAIPriscilla, CAIPriscillaBrain>(
        [&] { return Spawn(); }, PRISCILLASTATE_TELEPORTOUT,
        {"PriscillaTeleportHuge", "PriscillaTeleportBelow"});
}

TEST_F(Priscilla, StoredWithoutChangingAlignmentOrShield)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIPriscilla* p = Spawn();
    ASSERT_NE(p, nullptr);
    CAIPriscillaBrain* pBrain = PastTheFirstHit(p);
    Hit(Player()->m_hObject, p, -15.0f);
    pBrain->m_nPlatform = 3;
    p->SetAlignment(ALIGNMENT_GOOD);
    SaveAndLoad("priscilla");
    CAIPriscilla* q = Named<CAIPriscilla>("Priscilla1");
    ASSERT_NE(q, nullptr);
    CAIPriscillaBrain* qBrain = Brain(q);
    ASSERT_NE(qBrain, nullptr);
    EXPECT_EQ(q->m_bShieldUp, 0);
    EXPECT_EQ(q->m_nAlignment, ALIGNMENT_GOOD);
    EXPECT_EQ(q->m_bFirstHitPending, 0);
    EXPECT_EQ(std::string(q->m_sNearDeathTarget), "Mourner");
    EXPECT_EQ(qBrain->m_nPlatform, 3);
    EXPECT_FLOAT_EQ(qBrain->m_fPlatformDamage, -15.0f);
    EXPECT_EQ(qBrain->m_nState, PRISCILLASTATE_FROZEN);
    // A counter above the last platform in the record counts as the last.
    qBrain->m_nPlatform = 9;
    SaveAndLoad("priscilla2");
    CAIPriscillaBrain* rBrain = Brain(Named<CAIPriscilla>("Priscilla1"));
    ASSERT_NE(rBrain, nullptr);
    EXPECT_EQ(rBrain->m_nPlatform, CAIPriscillaBrain::kLastPlatform);
}

TEST_F(Priscilla, TheRecordsFieldByField)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIPriscilla* p = Spawn("FirstHitCommand \"msg Mourner weep\";PlatformSwitch2 \"Switch2 on\";"
                            "NearDeath \"Mourner weep\";Platform3 Ledge");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->m_hShieldFX, 0u);
    CAIPriscillaBrain* pBrain = Brain(p);
    ASSERT_NE(pBrain, nullptr);
    pBrain->m_NearDeathTimer.Start(2.5f);
    pBrain->m_fPlatformDamage = -7.5f;
    pBrain->m_nPlatform = 2;
    pBrain->m_vTeleportDest = {10.0f, 20.0f, 30.0f};
    pBrain->m_bPlatformDone = 1;
    pBrain->m_bNearDeath = 1;
    pBrain->m_bFinalPhase = 1;
    pBrain->m_Task.m_pTask = nullptr;

    // The character: guard, the four platforms, the four switch pairs, the
    // near-death pair, guard, the shield byte, the first-hit command and
    // its pending byte, the shield effect, guard.
    const std::vector<uint8_t> own = CharacterOwnBytes(p);
    ByteReader in(own);
    EXPECT_EQ(in.U16(), SAVE_GUARD_WORD);
    for (const char* sText : {"Platform1Jump0", "Platform2Jump0", "Ledge", "Platform2Jump2", "", "",
                              "Switch2", "on", "", "", "", "", "Mourner", "weep"})
        EXPECT_EQ(in.String(), sText);
    EXPECT_EQ(in.U16(), SAVE_GUARD_WORD);
    EXPECT_EQ(in.U8(), 1u) << "the shield is up";
    EXPECT_EQ(in.String(), "msg Mourner weep");
    EXPECT_EQ(in.U8(), 1u) << "the first hit is pending";
    EXPECT_EQ(in.U32(), p->m_hShieldFX);
    ExpectRecordEnd(in);

    // The brain: guard, the near-death timer, the portion and the damage
    // taken, the platform, the destination, three bytes, the task, two
    // bytes, guard.
    const std::vector<uint8_t> brain = BrainOwnBytes(pBrain);
    ByteReader b(brain);
    EXPECT_EQ(b.U16(), SAVE_GUARD_WORD);
    ExpectTimer(b, 2.5f);
    EXPECT_FLOAT_EQ(b.F32(), -20.0f) << "the portion per platform";
    EXPECT_FLOAT_EQ(b.F32(), -7.5f);
    EXPECT_EQ(b.U8(), 2u) << "the platform";
    for (float f : {10.0f, 20.0f, 30.0f})
        EXPECT_FLOAT_EQ(b.F32(), f);
    EXPECT_EQ(b.U8(), 1u) << "the platform done";
    EXPECT_EQ(b.U8(), 0u) << "reserved";
    EXPECT_EQ(b.U8(), 1u) << "near death";
    ExpectTask(b, false, false);
    EXPECT_EQ(b.U8(), 1u) << "the final phase";
    EXPECT_EQ(b.U8(), 1u) << "reserved";
    ExpectRecordEnd(b);

    // Damaged guard words are told with the source file and the line, and
    // the load goes on.
    ExpectCharacterGuardReports(
        p, "AIPriscilla", {{0, 1}, {own.size() - 2 - 4 - 1 - 18 - 1 - 2, 2}, {own.size() - 2, 3}});
    ExpectBrainGuardReports(pBrain, "AIPriscillaBrain", {{0, 1}, {brain.size() - 2, 2}});
}

}  // namespace
}  // namespace chartest
