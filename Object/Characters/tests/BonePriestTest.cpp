// The bone priest: his properties and pairs, the blows his brain lets
// through, the wounds and teleports, the summons at the side's points, the
// staged and the real death, and his stored form.
#include "Characters/tests/TeleportingBossTestWorld.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace chartest {
namespace {

class BonePriest : public TeleportingBossWorld {
protected:
    // The priest between his two side points, the cinematic and the
    // arrival targets logging what they get; the player his fully seen
    // target.
    CAIBonePriest* Spawn(float fHealth = 300.0f,
                         const std::string& sProps = "TeleportToFront \"Front arrive\";"
                                                     "TeleportToBack \"Back arrive\";"
                                                     "Death \"Mourner weep\"")
    {
        const Vector vPlayer = Pos(Player()->m_hObject);
        m_vFront = VecAdd(vPlayer, {-200.0f, 0.0f, 400.0f});
        m_vBack = VecAdd(vPlayer, {200.0f, 0.0f, 400.0f});
        Place(kTargetClass, "frontpoint", m_vFront);
        Place(kTargetClass, "backpoint", m_vBack);
        m_hFront = Place(kTargetClass, "Front");
        m_hBack = Place(kTargetClass, "Back");
        m_hMourner = Place(kTargetClass, "Mourner");
        CAIBonePriest* p =
            SpawnBoss<CAIBonePriest>("CAIBonePriest", "Priest", m_vBack, fHealth, sProps);
        if (p) {
            p->SetTarget(Player()->m_hObject, 0);
            p->m_nTargetVisibility = TARGETVIS_FULL;
        }
        return p;
    }
    static CAIBonePriestBrain* Brain(CAIBase* p)
    {
        return dynamic_cast<CAIBonePriestBrain*>(p->m_pBrain);
    }
    // The priest fighting with his shield down.
    CAIBonePriestBrain* Fighting(CAIBonePriest* p)
    {
        CAIBonePriestBrain* pBrain = Brain(p);
        pBrain->BeginMoodAggressive();
        p->SetShieldEffect(false);
        return pBrain;
    }

    Vector m_vFront{}, m_vBack{};
    ObjHandle m_hFront = 0, m_hBack = 0, m_hMourner = 0;
};

TEST_F(BonePriest, PropertiesPairsAndFirstUpdate)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Row {
        const char* sName;
        uint16_t nFlags;
    } rows[] = {{"Properties", 0x121},
                {"ModelName", 0x4105},
                {"Arsenal", 0x221},
                {"Messages", 0x60},
                {"TeleportToFront", 0x40},
                {"TeleportToBack", 0x40},
                {"TeleportFrontSide", 0x2000},
                {"TeleportBackSide", 0x2000}};
    EXPECT_EQ(CLASS_RECORD(CAIBonePriest).m_nProperties, 8);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const PropertyEntry& e = CLASS_RECORD(CAIBonePriest).m_pProperties[i];
        EXPECT_EQ(std::string(e.m_sName), rows[i].sName);
        EXPECT_EQ(e.m_nFlags, rows[i].nFlags) << rows[i].sName;
    }
    struct Case {
        const char* sText;
        const char* sTarget;
        const char* sMessage;
    } cases[] = {
        {"Front", "", ""}, {"Front arrive", "Front", "arrive"}, {"Front arrive now", "", ""}};
    for (const Case& c : cases) {
        const std::string sText = std::string("\"") + c.sText + "\"";
        CAIBonePriest* p = Spawn(300.0f, "TeleportToFront " + sText + ";TeleportToBack " + sText +
                                             ";Death " + sText);
        ASSERT_NE(p, nullptr) << c.sText;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(std::string(p->m_sSideTarget[i]), c.sTarget) << c.sText;
            EXPECT_EQ(std::string(p->m_sSideMessage[i]), c.sMessage) << c.sText;
        }
        EXPECT_EQ(std::string(p->m_sDeathTarget), c.sTarget) << c.sText;
        EXPECT_EQ(std::string(p->m_sDeathMessage), c.sMessage) << c.sText;
        EXPECT_EQ(std::string(p->m_sSideObject[0]), "frontpoint");
        EXPECT_EQ(std::string(p->m_sSideObject[1]), "backpoint");
        EXPECT_EQ(p->m_nCharacterId, kBonePriestCharacterId);
        EXPECT_EQ(std::string(p->m_sAttributeSet), "BonePriest");
        EXPECT_EQ(p->m_nWeaponKind, 0);
        EXPECT_EQ(p->m_bCanFeelPain, 0);
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
        EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject) & RENDERFLAG_BIT0, 0u);
        CAIBonePriestBrain* pBrain = Brain(p);
        ASSERT_NE(pBrain, nullptr);
        EXPECT_EQ(pBrain->m_nMood, AIMOOD_IDLE);
        EXPECT_EQ(pBrain->m_nSide, 1);
        EXPECT_EQ(pBrain->m_ZombieClasses.size(), 3u);
        EXPECT_EQ(pBrain->m_ZombieMasterClasses.size(), 3u);
        EXPECT_FLOAT_EQ(pBrain->m_vSidePos[0].x, m_vFront.x);
        EXPECT_FLOAT_EQ(pBrain->m_vSidePos[1].x, m_vBack.x);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
    EXPECT_TRUE(BrainDeclaresItsStates<CAIBonePriestBrain>());
}

TEST_F(BonePriest, WhatReachesHisHealth)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    enum Sender { kPlayer, kReflector, kDeathTalent, kSunTalent };
    struct Case {
        const char* sWhat;
        int32_t nState;  // 0: fighting
        bool bShield;
        Sender eSender;
        uint32_t nMsg;
        float fHealthAfter;
        bool bShieldAfter;
    } cases[] = {
        {"idle", BRAINSTATE_IDLE, false, kPlayer, OBJMSG_ALTERHEALTH, 300.0f, false},
        {"dying", BPS_DEATH, false, kPlayer, OBJMSG_ALTERHEALTH, 300.0f, false},
        {"shield on", 0, true, kPlayer, OBJMSG_ALTERHEALTH, 300.0f, true},
        {"teleport animation", BPS_TELEPORTANIM, false, kPlayer, OBJMSG_ALTERHEALTH, 300.0f, false},
        {"fighting", 0, false, kPlayer, OBJMSG_ALTERHEALTH, 290.0f, false},
        {"the reflector", 0, true, kReflector, OBJMSG_ALTERHEALTH, 290.0f, false},
        {"continuous", 0, false, kPlayer, OBJMSG_CONTINUOUSDAMAGE, 290.0f, false},
        {"a DEATH talent", 0, false, kDeathTalent, OBJMSG_ALTERHEALTH, 300.0f, false},
        {"a SUN talent", 0, false, kSunTalent, OBJMSG_ALTERHEALTH, 290.0f, false},
    };
    const ObjHandle hReflector = Place("CReflectorMgr", "Reflector");
    for (const Case& c : cases) {
        CAIBonePriest* p = Spawn();
        ASSERT_NE(p, nullptr) << c.sWhat;
        CAIBonePriestBrain* pBrain = Brain(p);
        if (c.nState != BRAINSTATE_IDLE) {
            Fighting(p);
            if (c.nState)
                pBrain->m_nState = c.nState;
        }
        p->SetShieldEffect(c.bShield);
        const ObjHandle hFrom = c.eSender == kReflector ? hReflector
                                : c.eSender == kDeathTalent
                                    ? SpellOf(Player()->m_hObject, TOTEM_DEATH)
                                : c.eSender == kSunTalent ? SpellOf(Player()->m_hObject, TOTEM_SUN)
                                                          : Player()->m_hObject;
        ASSERT_NE(hFrom, 0u) << c.sWhat;
        const float fSeen = Hit(hFrom, p, -10.0f, c.nMsg);
        EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), c.fHealthAfter) << c.sWhat;
        EXPECT_EQ(p->m_bShieldOn != 0, c.bShieldAfter) << c.sWhat;
        if (c.eSender == kReflector) {
            EXPECT_EQ(pBrain->m_bShieldBroken, 1);
            EXPECT_FLOAT_EQ(fSeen, -10.0f) << "the reflector's blow passes unchanged";
        } else {
            EXPECT_FLOAT_EQ(fSeen, 0.0f) << c.sWhat;
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(BonePriest, ThreeWoundsWithATeleportBetween)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBonePriest* p = Spawn(300.0f);
    ASSERT_NE(p, nullptr);
    CAIBonePriestBrain* pBrain = Fighting(p);
    Hit(Player()->m_hObject, p, -250.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 50.0f) << "a blow below a wound counts";
    Hit(Player()->m_hObject, p, -251.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 200.0f);
    EXPECT_EQ(pBrain->m_nWounds, 1);
    EXPECT_EQ(pBrain->m_nState, BPS_TELEPORTANIM);
    // No further wound before the arrival.
    Hit(Player()->m_hObject, p, -600.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 200.0f);
    ASSERT_TRUE(RunUntilState(pBrain, BPS_TELEPORTOUT, 2.0f));
    ASSERT_TRUE(RunUntilState(pBrain, BPS_FIGHT, 5.0f));
    EXPECT_EQ(pBrain->m_nSide, 0);
    EXPECT_EQ(pBrain->m_nSummonPoint, 1);
    EXPECT_FLOAT_EQ(HorizontalGap(Pos(p->m_hObject), m_vFront), 0.0f);
    EXPECT_EQ(TextsTo(m_hFront), std::vector<std::string>{"arrive"});
    EXPECT_TRUE(p->m_bShieldOn) << "the arrival raises the shield again";
    p->SetShieldEffect(false);
    Hit(Player()->m_hObject, p, -501.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 100.0f);
    EXPECT_EQ(pBrain->m_nWounds, 2);
    ASSERT_TRUE(RunUntilState(pBrain, BPS_FIGHT, 7.0f));
    EXPECT_EQ(TextsTo(m_hBack), std::vector<std::string>{"arrive"});
    p->SetShieldEffect(false);
    Hit(Player()->m_hObject, p, -501.0f);
    Run(1);
    // The third wound: the staged death.
    EXPECT_EQ(pBrain->m_nWounds, 3);
    EXPECT_EQ(pBrain->m_nState, BPS_DEATH);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 1.0f);
    EXPECT_TRUE(p->GetDamage().IsInvulnerable());
    EXPECT_FALSE(p->GetDamage().IsDead());
}

// The teleport waits out its effect's time, in which he cannot be hurt:
// out of range, the time still runs out and he arrives.
TEST_F(BonePriest, EachFightEndingValueOutOfRangeStillLetsTheFightEnd)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    ExpectTheTeleportOutEnds<CAIBonePriest, CAIBonePriestBrain>(
        [&] { return Spawn(); }, BPS_TELEPORTOUT,
        {"BonePriestTeleportHuge", "BonePriestTeleportBelow"});
}

TEST_F(BonePriest, StagedDeathThenTheRealOne)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBonePriest* p = Spawn(300.0f);
    ASSERT_NE(p, nullptr);
    const ObjHandle hCinematic = Place(kTargetClass, "Cinema");
    p->m_sAttributeSet = "PriestCinema";
    Fighting(p);
    Kill(Player()->m_hObject, p);
    EXPECT_EQ(Brain(p)->m_nState, BPS_DEATH);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), 1.0f);
    EXPECT_TRUE(p->GetDamage().IsInvulnerable());
    EXPECT_EQ(TextsTo(hCinematic), std::vector<std::string>{"roll"});
    EXPECT_TRUE(TextsTo(m_hMourner).empty());
    // The cinematic's "kill" ends him (delivered as the engine does: he goes
    // once the message is handled).
    Deliver(hCinematic, p->m_hObject, OBJMSG_TRIGGER, "kill");
    Run(2);
    EXPECT_EQ(TextsTo(hCinematic).size(), 1u);
    EXPECT_EQ(TextsTo(m_hMourner), std::vector<std::string>{"weep"});
    EXPECT_EQ(FirstNamed("Priest"), 0u) << "the death task with its effect removes him";
}

TEST_F(BonePriest, SummonsAtTheSidesPointsOneAtATime)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBonePriest* p = Spawn(300.0f);
    ASSERT_NE(p, nullptr);
    CAIBonePriestBrain* pBrain = Fighting(p);
    const Vector vPlayer = Pos(Player()->m_hObject);
    Place(kTargetClass, "AftSummonPoint0", VecAdd(vPlayer, {300.0f, 0.0f, 800.0f}));
    Place(kTargetClass, "AftSummonPoint1", VecAdd(vPlayer, {-300.0f, 0.0f, 800.0f}));
    pBrain->m_SummonQueue = {"CAIZombieA", "CAIZombieB", "CAIZombieC"};
    std::vector<int32_t> points;
    for (int i = 0; i < 3; ++i) {
        points.push_back(pBrain->m_nSummonPoint);
        const int nBefore = pBrain->m_Summoned.Count();
        while (pBrain->m_Summoned.Count() == nBefore)
            Run(1);
    }
    EXPECT_EQ(points, (std::vector<int32_t>{0, 1, 0}));
    EXPECT_TRUE(pBrain->m_SummonQueue.empty());
    EXPECT_EQ(pBrain->m_Summoned.Count(), 3);
    // No new summon while creatures wait: the draw falls through to the attack.
    pBrain->m_SummonQueue = {"CAIZombieA"};
    p->m_sAttributeSet = "NoSummons";
    p->EndNextTask();
    pBrain->m_AttackTimer.Start(0.0f);
    pBrain->Fight();
    EXPECT_NE(NextTask(p), AITASK_CAST);
    // A full list keeps the entry.
    p->m_sAttributeSet = "BonePriest";
    pBrain->m_Summoned.m_nMax = 3;
    Run(3);
    EXPECT_EQ(pBrain->m_SummonQueue.size(), 1u);
    EXPECT_EQ(pBrain->m_Summoned.Count(), 3);
}

TEST_F(BonePriest, EmptyListsAndABackwardsCount)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBonePriest* p = Spawn(300.0f);
    ASSERT_NE(p, nullptr);
    CAIBonePriestBrain* pBrain = Fighting(p);
    pBrain->m_ZombieClasses.clear();
    pBrain->m_ZombieMasterClasses.clear();
    p->m_sAttributeSet = "NoSummons";
    for (int i = 0; i < 5; ++i) {
        p->EndNextTask();
        pBrain->m_Task.m_pTask = nullptr;
        pBrain->m_AttackTimer.Start(0.0f);
        pBrain->Fight();
        Run(1);
    }
    EXPECT_TRUE(pBrain->m_SummonQueue.empty()) << "nothing to summon from empty lists";
    // A queue entry naming no class is dropped.
    pBrain->m_SummonQueue = {"CAINoSuchZombie"};
    Run(20);
    EXPECT_TRUE(pBrain->m_SummonQueue.empty());
    // A maximum below the minimum gives the minimum.
    p->m_sAttributeSet = "Backwards";
    pBrain->m_ZombieClasses = {"CAIZombieA"};
    pBrain->QueueSummon();
    EXPECT_EQ(pBrain->m_SummonQueue.size(), 3u);
}

TEST_F(BonePriest, StoredMidFight)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBonePriest* p = Spawn(300.0f);
    ASSERT_NE(p, nullptr);
    CAIBonePriestBrain* pBrain = Fighting(p);
    Hit(Player()->m_hObject, p, -100.0f);
    pBrain->m_SummonQueue = {"CAIZombieA", "CAIZombieB"};
    pBrain->m_SummonTimer.Start(100.0f);
    pBrain->m_nSummonPoint = 1;
    pBrain->m_AttackTimer.Start(100.0f);
    SaveAndLoad("priest");
    CAIBonePriest* q = Named<CAIBonePriest>("Priest");
    ASSERT_NE(q, nullptr);
    CAIBonePriestBrain* qBrain = Brain(q);
    ASSERT_NE(qBrain, nullptr);
    EXPECT_EQ(std::string(q->m_sSideTarget[0]), "Front");
    EXPECT_EQ(std::string(q->m_sDeathMessage), "weep");
    EXPECT_EQ(q->m_bShieldOn, 0);
    EXPECT_EQ(qBrain->m_nState, BPS_FIGHT);
    EXPECT_EQ(qBrain->m_SummonQueue, (CStringVector{"CAIZombieA", "CAIZombieB"}));
    EXPECT_EQ(qBrain->m_ZombieClasses.size(), 3u);
    EXPECT_EQ(qBrain->m_nSummonPoint, 1);
    EXPECT_EQ(qBrain->m_nSide, 1);
    EXPECT_FLOAT_EQ(qBrain->m_fDamageTaken, -100.0f);
    EXPECT_FLOAT_EQ(qBrain->m_vSidePos[0].x, m_vFront.x);
    EXPECT_EQ(qBrain->m_bFirstUpdate, 0);
    EXPECT_FLOAT_EQ(q->GetDamage().GetHealth(), 200.0f);
    // A side and a summon point out of range in the record count as 0 (set
    // just before the save, with no decision due).
    qBrain->m_AttackTimer.Start(100.0f);
    qBrain->m_SummonQueue.clear();
    qBrain->m_nSide = 7;
    qBrain->m_nSummonPoint = 5;
    SaveAndLoad("priest2");
    CAIBonePriestBrain* rBrain = Brain(Named<CAIBonePriest>("Priest"));
    ASSERT_NE(rBrain, nullptr);
    EXPECT_EQ(rBrain->m_nSide, 0);
    EXPECT_EQ(rBrain->m_nSummonPoint, 0);
}

// Stored with the shield on (broken or not) and in each teleport state, he
// comes back refusing and taking the player's blows as before the save.
TEST_F(BonePriest, BlowsAfterALoadInEachShieldAndTeleportState)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    Place("CReflectorMgr", "Reflector");
    for (int32_t nState : std::initializer_list<int32_t>{0, BPS_TELEPORTANIM, BPS_TELEPORTOUT}) {
        for (bool bBroken : {false, true}) {
            SCOPED_TRACE(std::to_string(nState) + (bBroken ? " broken" : ""));
            CAIBonePriest* p = Spawn(300.0f);
            ASSERT_NE(p, nullptr);
            CAIBonePriestBrain* pBrain = Fighting(p);
            p->SetShieldEffect(true);
            pBrain->m_bShieldBroken = bBroken ? 1 : 0;
            if (nState) {
                ASSERT_EQ(pBrain->BeginTeleport(), 1);
                ASSERT_TRUE(RunUntilState(pBrain, nState, 3.0f));
            }
            SaveAndLoad("shield");
            CAIBonePriest* q = Named<CAIBonePriest>("Priest");
            ASSERT_NE(q, nullptr);
            CAIBonePriestBrain* qBrain = Brain(q);
            ASSERT_NE(qBrain, nullptr);
            EXPECT_EQ(qBrain->m_nState, nState ? nState : BPS_FIGHT);
            EXPECT_EQ(qBrain->m_bShieldBroken, bBroken ? 1 : 0);
            // Past the restored character's damage grace.
            Run(3);
            ASSERT_TRUE(RunUntilState(qBrain, BPS_FIGHT, 7.0f));
            EXPECT_TRUE(q->m_bShieldOn);
            const float fHealth = q->GetDamage().GetHealth();
            Hit(Player()->m_hObject, q, -10.0f);
            EXPECT_FLOAT_EQ(q->GetDamage().GetHealth(), fHealth) << "the shield holds";
            // The load gave every object a new handle.
            Hit(FirstNamed("Reflector"), q, -10.0f);
            EXPECT_FALSE(q->m_bShieldOn);
            const float fLowered = q->GetDamage().GetHealth();
            Hit(Player()->m_hObject, q, -10.0f);
            EXPECT_FLOAT_EQ(q->GetDamage().GetHealth(), fLowered - 10.0f) << "the blow counts";
            m_Engine.DeleteObject(q->m_hObject);
            Run(1);
        }
    }
}

TEST_F(BonePriest, TheRecordsFieldByField)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBonePriest* p = Spawn(300.0f);
    ASSERT_NE(p, nullptr);
    CAIBonePriestBrain* pBrain = Fighting(p);
    ASSERT_NE(p->m_hShieldFX, 0u);
    pBrain->m_bShieldBroken = 1;
    pBrain->m_SummonTimer.Start(7.5f);
    pBrain->m_SummonQueue = {"CAIZombieB"};
    pBrain->m_nSummonPoint = 1;
    pBrain->m_nWounds = 2;
    pBrain->m_fDamageTaken = -123.5f;
    pBrain->m_Task.m_pTask = nullptr;

    // The character: guard, the six side texts, the death pair, the shield
    // byte and effect, guard.
    const std::vector<uint8_t> own = CharacterOwnBytes(p);
    ByteReader in(own);
    EXPECT_EQ(in.U16(), SAVE_GUARD_WORD);
    for (const char* sText :
         {"frontpoint", "backpoint", "Front", "Back", "arrive", "arrive", "Mourner", "weep"})
        EXPECT_EQ(in.String(), sText);
    EXPECT_EQ(in.U8(), 0u) << "the shield is down";
    EXPECT_EQ(in.U32(), p->m_hShieldFX);
    ExpectRecordEnd(in);

    // The brain: guard, two bytes, the summon timer, the three class lists,
    // the two side positions, side and summon point, the summoned list, the
    // task, the wounds and the damage taken, guard.
    const std::vector<uint8_t> brain = BrainOwnBytes(pBrain);
    ByteReader b(brain);
    EXPECT_EQ(b.U16(), SAVE_GUARD_WORD);
    EXPECT_EQ(b.U8(), 0u) << "the first think is done";
    EXPECT_EQ(b.U8(), 1u) << "the shield was broken";
    ExpectTimer(b, 7.5f);
    for (const std::vector<std::string>& list :
         {std::vector<std::string>{"CAIZombieA", "CAIZombieB", "CAIZombieC"},
          std::vector<std::string>{"CAIZombieMasterA", "CAIZombieMasterB", "CAIZombieMasterC"},
          std::vector<std::string>{"CAIZombieB"}}) {
        ASSERT_EQ(b.U8(), list.size());
        for (const std::string& sClass : list)
            EXPECT_EQ(b.String(), sClass);
    }
    for (const Vector& v : {m_vFront, m_vBack}) {
        EXPECT_FLOAT_EQ(b.F32(), v.x);
        EXPECT_FLOAT_EQ(b.F32(), v.y);
        EXPECT_FLOAT_EQ(b.F32(), v.z);
    }
    EXPECT_EQ(b.U8(), 1u) << "the back side";
    EXPECT_EQ(b.U8(), 1u) << "the summon point";
    ExpectSummonList(b, p->m_hObject, 5);
    ExpectTask(b, false, false);
    EXPECT_EQ(b.U32(), 2u) << "the wounds";
    EXPECT_FLOAT_EQ(b.F32(), -123.5f);
    ExpectRecordEnd(b);

    // Damaged guard words are told with the source file and the line, and
    // the load goes on.
    ExpectCharacterGuardReports(p, "AIBonePriest", {{0, 334}, {own.size() - 2, 371}});
    ExpectBrainGuardReports(pBrain, "aibonepriestbrain", {{0, 600}, {brain.size() - 2, 657}});
}

}  // namespace
}  // namespace chartest
