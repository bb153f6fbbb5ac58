// Orvek: the cylinder's waves and shields, the brain-down trigger, the
// exposed brain and its hits, the open fight's choices, the clones, the
// SCIENCE talents, the character's message routing, his words, the "BossHit"
// event and his death.
#include "Characters/tests/ShowmenTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class Orvek : public ShowmenWorld {
protected:
    // Orvek in his cylinder with the two shields (logging objects, so that
    // nothing is switched), looked up at a first think, no task waiting.
    CAIOrvek* NewOrvek(const char* sSection = "Orvek")
    {
        if (!m_hSelf)
            m_hSelf = Place(kTargetClass, "SelfShield");
        if (!m_hBrainShield)
            m_hBrainShield = Place(kTargetClass, "BrainShield");
        m_hBrainDown = m_hBrainDown ? m_hBrainDown : Place(kTargetClass, "BrainDown");
        CAIOrvek* p = Boss<CAIOrvek>("CAIOrvek", "Orvek1", sSection);
        if (!p)
            return nullptr;
        // Looked up again with the section.
        Brain(p)->m_bLookupPending = 1;
        Brain(p)->m_CreatureClasses.clear();
        Brain(p)->Update();
        p->EndNextTask();
        return p;
    }
    static CAIOrvekBrain* Brain(CAIBase* p) { return dynamic_cast<CAIOrvekBrain*>(p->m_pBrain); }
    // The task the brain waits for ends.
    static void FinishTask(CAIBase* p)
    {
        p->EndNextTask();
        Brain(p)->m_Task.m_pTask = nullptr;
    }
    void Untouchable(CAIOrvek* p, uint8_t n)
    {
        const MessageHandle hMsg = NewMessage();
        m_Engine.WriteByte(hMsg, n);
        m_Engine.ResetReadPos(hMsg);
        p->OnObjectMessage(m_hSelf, OBJMSG_SETUNTOUCHABLE, hMsg);
        m_Engine.ReleaseMessage(hMsg);
    }
    // The brain's timers run on by the seconds.
    static void Pass(CAIOrvekBrain* pBrain, float fSeconds)
    {
        for (CAITimer* t : {&pBrain->m_ShieldTimer, &pBrain->m_SummonTimer, &pBrain->m_CloneTimer,
                            &pBrain->m_AttackTimer})
            t->m_fStart -= fSeconds;
    }
    void BrainHit(CAIOrvek* p, float fLeft) { Hit(m_hBrain, p, fLeft, OBJMSG_BRAINHIT); }
    void WaveThatMakesNothing(const char* sSection, uint8_t nListMax);

    ObjHandle m_hSelf = 0;
    ObjHandle m_hBrainShield = 0;
    ObjHandle m_hBrainDown = 0;
    ObjHandle m_hBrain = 0;
};

TEST_F(Orvek, PropertiesAndSetUp)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ClassRecord* pClass = &CLASS_RECORD(CAIOrvek);
    ASSERT_EQ(pClass->m_nProperties, 3);
    CAIOrvek* p = NewOrvek();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nCharacterId, 3);
    EXPECT_EQ(p->m_bPushable, 0);
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_EQ(ModelOf(p->m_hObject), kOrvekModel);
    CAIOrvekBrain* pBrain = Brain(p);
    ASSERT_NE(pBrain, nullptr);
    EXPECT_EQ(pBrain->m_SelfShield.Target(), m_hSelf);
    EXPECT_EQ(pBrain->m_BrainShield.Target(), m_hBrainShield);
    EXPECT_EQ(pBrain->m_CreatureClasses, CStringVector{"CAIAnubisGuardPrivate"});
    EXPECT_EQ(pBrain->m_Summoned.m_nMax, 5);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_IDLE);
    EXPECT_TRUE(BrainDeclaresItsStates<CAIOrvekBrain>());
}

TEST_F(Orvek, CylinderTimelineBrainDownOnceThenExposure)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIOrvek* p = NewOrvek();
    ASSERT_NE(p, nullptr);
    CAIOrvekBrain* pBrain = Brain(p);
    p->SetMood(AIMOOD_AGGRESSIVE);
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_SHIELDED);
    EXPECT_EQ(TextsTo(m_hSelf), std::vector<std::string>{"ON"});
    EXPECT_EQ(TextsTo(m_hBrainShield), std::vector<std::string>{"ON"});
    // The first wave at once.
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_CYLINDER_SUMMON);
    EXPECT_EQ(NextTask(p), AITASK_CAST);
    EXPECT_EQ(pBrain->m_nToSummon, 3);
    FinishTask(p);
    // Three guards one second apart near the last known position.
    p->m_vTargetPos = Pos(Player()->m_hObject);
    pBrain->UpdateState();
    EXPECT_EQ(CountOf("CAIAnubisGuardPrivate"), 1u);
    pBrain->UpdateState();
    EXPECT_EQ(CountOf("CAIAnubisGuardPrivate"), 1u);
    for (int i = 0; i < 2; ++i) {
        Pass(pBrain, 1.0f);
        pBrain->UpdateState();
    }
    EXPECT_EQ(CountOf("CAIAnubisGuardPrivate"), 3u);
    EXPECT_EQ(pBrain->m_nToSummon, 0);
    // The wave gone: the brain-down trigger once, then nothing until CONTINUE.
    Received().clear();
    pBrain->KillSummoned();
    pBrain->UpdateState();
    EXPECT_EQ(TextsTo(m_hBrainDown), std::vector<std::string>{"fired"});
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_DOWN);
    Tell(p, "continue");
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_BRAIN_EXPOSED);
    EXPECT_EQ(TextsTo(m_hBrainShield), std::vector<std::string>{"OFF"});
    EXPECT_EQ(TextsTo(m_hBrainDown), std::vector<std::string>{"fired"}) << "only the first time";
    // After the shield delay one attack, then the shields again; a later
    // wave waits for the delay.
    Pass(pBrain, 3.5f);
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_CYLINDER_ATTACK);
    FinishTask(p);
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_SHIELDED);
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_SHIELDED) << "later waves wait";
    Pass(pBrain, 3.5f);
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_CYLINDER_SUMMON);
}

// His cylinder's rounds (shields up, a wave made one guard at a time, the
// brain exposed, an attack, the shields again) wait out the shield delay and
// the summon delay: out of range each, a round still comes to its end and the
// next wave begins.
TEST_F(Orvek, EachFightEndingValueOutOfRangeStillLetsTheFightEnd)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const char* sSection : {"OrvekShieldDelayHuge", "OrvekShieldDelayBelow",
                                 "OrvekSummonDelayHuge", "OrvekSummonDelayBelow"}) {
        CAIOrvek* p = NewOrvek(sSection);
        ASSERT_NE(p, nullptr) << sSection;
        CAIOrvekBrain* pBrain = Brain(p);
        p->SetMood(AIMOOD_AGGRESSIVE);
        pBrain->UpdateState();
        ASSERT_EQ(pBrain->m_nState, ORVEKSTATE_CYLINDER_SUMMON) << sSection;
        FinishTask(p);
        p->m_vTargetPos = Pos(Player()->m_hObject);
        const size_t nGuards = CountOf("CAIAnubisGuardPrivate");
        for (int i = 0; i < 4; ++i) {
            pBrain->UpdateState();
            Pass(pBrain, 1.5f);
        }
        EXPECT_EQ(pBrain->m_nToSummon, 0) << sSection;
        EXPECT_EQ(CountOf("CAIAnubisGuardPrivate"), nGuards + 3) << sSection;
        pBrain->KillSummoned();
        pBrain->UpdateState();
        Tell(p, "continue");
        ASSERT_EQ(pBrain->m_nState, ORVEKSTATE_BRAIN_EXPOSED) << sSection;
        Pass(pBrain, 3.5f);
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_CYLINDER_ATTACK) << sSection;
        FinishTask(p);
        pBrain->UpdateState();
        ASSERT_EQ(pBrain->m_nState, ORVEKSTATE_SHIELDED) << sSection;
        Pass(pBrain, 3.5f);
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_CYLINDER_SUMMON) << sSection;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Orvek, HitsWhileExposedAndInTheCylinder)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hGun = Place("CWarningObject", "Pistol");
    CAIOrvek* p = NewOrvek();
    ASSERT_NE(p, nullptr);
    CAIOrvekBrain* pBrain = Brain(p);
    const float fHealth = p->GetDamage().GetHealth();
    pBrain->m_nState = ORVEKSTATE_SHIELDED;
    EXPECT_FLOAT_EQ(Hit(hGun, p, -10.0f), 0.0f);
    pBrain->m_nState = ORVEKSTATE_BRAIN_EXPOSED;
    Received().clear();
    EXPECT_FLOAT_EQ(Hit(hGun, p, -10.0f), 0.0f);
    EXPECT_EQ(TextsTo(m_hBrainShield), std::vector<std::string>{"OFF"});
    EXPECT_EQ(TextsTo(m_hSelf), std::vector<std::string>{"ON"});
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_PAIN);
    EXPECT_EQ(NextTask(p), AITASK_PLAYANIMATION);
    FinishTask(p);
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_SHIELDED) << "the shields come up again";
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), fHealth);
}

TEST_F(Orvek, BrainHitsWithAndWithoutHitsLeft)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIOrvek* p = NewOrvek();
    ASSERT_NE(p, nullptr);
    CAIOrvekBrain* pBrain = Brain(p);
    pBrain->m_nState = ORVEKSTATE_BRAIN_EXPOSED;
    BrainHit(p, 2.0f);
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_CYLINDER_SUMMON) << "a new wave from any state";
    pBrain->m_nState = ORVEKSTATE_CYLINDER_ATTACK;
    BrainHit(p, 0.0f);
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_CYLINDER_ATTACK) << "the last hit keeps the state";
    // Without a brain shield the hits do nothing.
    pBrain->m_BrainShield.Unlink();
    pBrain->m_nState = ORVEKSTATE_BRAIN_EXPOSED;
    BrainHit(p, 2.0f);
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_BRAIN_EXPOSED);
}

TEST_F(Orvek, AShieldNameOfAnotherClassIsNotSwitched)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIOrvek* p = NewOrvek();  // logging objects, not shields
    ASSERT_NE(p, nullptr);
    Received().clear();
    BrainHit(p, 1.0f);
    EXPECT_EQ(Brain(p)->m_nState, ORVEKSTATE_CYLINDER_SUMMON);
    p->SetMood(AIMOOD_AGGRESSIVE);
    EXPECT_EQ(TextsTo(m_hBrainShield), std::vector<std::string>{"ON"}) << "its texts still go";
}

TEST_F(Orvek, AFullListDeletesTheCreatureAndKeepsTheCount)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIOrvek* p = NewOrvek();
    ASSERT_NE(p, nullptr);
    CAIOrvekBrain* pBrain = Brain(p);
    pBrain->m_Summoned.m_nMax = 1;
    pBrain->m_nState = ORVEKSTATE_CYLINDER_SUMMON;
    pBrain->m_nToSummon = 2;
    pBrain->UpdateState();
    Pass(pBrain, 1.5f);
    pBrain->UpdateState();
    EXPECT_EQ(CountOf("CAIAnubisGuardPrivate"), 1u);
    EXPECT_EQ(pBrain->m_nToSummon, 1);
}

TEST_F(Orvek, EmptyClassListsUseTheWaveUp)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIOrvek* p = NewOrvek("OrvekEmpty");
    ASSERT_NE(p, nullptr);
    CAIOrvekBrain* pBrain = Brain(p);
    EXPECT_TRUE(pBrain->m_CreatureClasses.empty());
    pBrain->m_nState = ORVEKSTATE_CYLINDER_SUMMON;
    pBrain->m_nToSummon = 3;
    for (int i = 0; i < 3; ++i) {
        pBrain->UpdateState();
        Pass(pBrain, 1.5f);
    }
    EXPECT_EQ(pBrain->m_nToSummon, 0);
    Tell(p, "OutOfCylinder");
    EXPECT_TRUE(pBrain->m_CreatureClasses.empty());
    pBrain->m_nToSummon = 1;
    pBrain->Update();
    EXPECT_EQ(pBrain->m_nToSummon, 0);
    EXPECT_EQ(CountOf("CAIRobot"), 0u);
}

// A wave whose creatures cannot be made (a name that is no class, a list
// that takes none) ends all the same: the brain-down trigger fires, and the
// open fight brings no robot without a cast.
void Orvek::WaveThatMakesNothing(const char* sSection, uint8_t nListMax)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIOrvek* p = NewOrvek(sSection);
    ASSERT_NE(p, nullptr);
    CAIOrvekBrain* pBrain = Brain(p);
    pBrain->m_Summoned.m_nMax = nListMax;
    p->SetMood(AIMOOD_AGGRESSIVE);
    pBrain->UpdateState();
    ASSERT_EQ(pBrain->m_nState, ORVEKSTATE_CYLINDER_SUMMON);
    ASSERT_EQ(pBrain->m_nToSummon, 3);
    FinishTask(p);
    Received().clear();
    for (int i = 0; i < 4; ++i) {
        pBrain->UpdateState();
        Pass(pBrain, 1.5f);
    }
    EXPECT_EQ(pBrain->m_nToSummon, 0);
    EXPECT_EQ(CountOf("CAIAnubisGuardPrivate"), 0u);
    EXPECT_EQ(TextsTo(m_hBrainDown), std::vector<std::string>{"fired"});
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_DOWN);
    Tell(p, "OutOfCylinder");
    for (int i = 0; i < 3; ++i) {
        pBrain->Update();
        Pass(pBrain, 1.5f);
    }
    EXPECT_EQ(CountOf("CAIRobot"), 0u) << "no robot without a cast";
}

TEST_F(Orvek, AWaveOfANameThatIsNoClassEnds)
{
    WaveThatMakesNothing("OrvekNoClass", 5);
}

TEST_F(Orvek, AWaveForAListThatTakesNoneEnds)
{
    WaveThatMakesNothing("Orvek", 0);
}

TEST_F(Orvek, SecondPhaseChoiceByDraw)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sSet;  // the weights set to 1
        int32_t nToSummon;
        int32_t nTask;
        int32_t nState;
    } cases[] = {
        {"DoNothingChance", 0, AITASK_MOVETOPOINT, ORVEKSTATE_DECIDE},
        {"SummonChance", 0, AITASK_CAST, ORVEKSTATE_DECIDE},
    };
    for (const Case& c : cases) {
        CAIOrvek* p = NewOrvek();
        ASSERT_NE(p, nullptr);
        CAIOrvekBrain* pBrain = Brain(p);
        Tell(p, "OutOfCylinder");
        EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_DECIDE);
        EXPECT_EQ(pBrain->m_CreatureClasses, (CStringVector{"CAIRobotA", "CAIRobotB"}));
        p->m_nTargetVisibility = TARGETVIS_FULL;
        FinishTask(p);
        pBrain->m_AttackTimer.Start(0.0f);
        // Only the case's weight counts.
        p->m_sAttributeSet = (std::string("Orvek") + c.sSet).c_str();
        pBrain->UpdateState();
        EXPECT_EQ(NextTask(p), c.nTask) << c.sSet;
        EXPECT_EQ(pBrain->m_nState, c.nState) << c.sSet;
        if (std::string(c.sSet) == "SummonChance") {
            EXPECT_EQ(pBrain->m_nToSummon, 1) << c.sSet;
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

// A wander step that cannot start (the character holds another task it
// has not begun) leaves the brain waiting for nothing, in the decision and
// among the clones alike.
TEST_F(Orvek, AWanderStepThatCannotStartIsNotWaitedFor)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const bool bCloned : {false, true}) {
        CAIOrvek* p = NewOrvek();
        ASSERT_NE(p, nullptr);
        CAIOrvekBrain* pBrain = Brain(p);
        Tell(p, "OutOfCylinder");
        p->m_nTargetVisibility = TARGETVIS_FULL;
        if (bCloned) {
            p->SetTalentUse("Clone", 1.0f, 1.0f);
            ASSERT_EQ(pBrain->StartClone(), 1);
        }
        FinishTask(p);
        pBrain->m_AttackTimer.Start(0.0f);
        ASSERT_TRUE(p->StartTask(AITASK_IDLE, nullptr, 0));
        pBrain->UpdateState();
        EXPECT_EQ(NextTask(p), AITASK_IDLE) << bCloned;
        EXPECT_EQ(pBrain->m_Task.m_pTask, nullptr) << bCloned;
        EXPECT_TRUE(pBrain->m_Task.IsDone()) << bCloned;
        EXPECT_EQ(pBrain->m_nState, bCloned ? ORVEKSTATE_CLONED : ORVEKSTATE_DECIDE) << bCloned;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

// Told out of his cylinder during his pain, he stops; the stop ends the
// pain's animation, and the second phase's decisions go on.
TEST_F(Orvek, OutOfTheCylinderDuringThePainTheFightGoesOn)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIOrvek* p = NewOrvek("OrvekDoNothingChance");
    ASSERT_NE(p, nullptr);
    CAIOrvekBrain* pBrain = Brain(p);
    ASSERT_EQ(pBrain->StartPain(), 1);
    p->CommitTask();
    Run(2);
    ASSERT_EQ(p->CurrentTaskType(), AITASK_PLAYANIMATION);
    Tell(p, "OutOfCylinder");
    ASSERT_EQ(pBrain->m_nState, ORVEKSTATE_DECIDE);
    Run(2);
    EXPECT_TRUE(p->CurrentTaskType() != AITASK_PLAYANIMATION || p->IsTaskDone())
        << "the stop ended the pain";
    p->m_nTargetVisibility = TARGETVIS_FULL;
    pBrain->m_AttackTimer.Start(1.0f);
    Pass(pBrain, 2.0f);
    pBrain->UpdateState();
    EXPECT_FALSE(pBrain->m_AttackTimer.IsDone()) << "a decision of the second phase was drawn";
    // The fight reaches its end.
    const ObjHandle hCinematic = Place(kTargetClass, "DeathCinematicTrigger");
    Kill(Player()->m_hObject, p);
    EXPECT_EQ(TextsTo(hCinematic), std::vector<std::string>{"ON"});
}

TEST_F(Orvek, ClonesSeenOneDestroyedAndTheCloneTime)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIOrvek* p = NewOrvek();
    ASSERT_NE(p, nullptr);
    CAIOrvekBrain* pBrain = Brain(p);
    Tell(p, "OutOfCylinder");
    p->SetTalentUse("Clone", 1.0f, 1.0f);
    ASSERT_EQ(pBrain->StartClone(), 1);
    FinishTask(p);
    // Two clones of the cast.
    for (const char* sName : {"Clone1", "Clone2"}) {
        auto* pLink = new CILink;
        ASSERT_NE(pLink, nullptr);
        pLink->Link(p->m_hObject, Place(kTargetClass, sName));
        p->m_Clones.AddTail(pLink);
    }
    const int nClones = p->m_Clones.GetCount();
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nClonesSeen, nClones);
    EXPECT_EQ(NextTask(p), AITASK_MOVETOPOINT) << "a wander step among them";
    // One destroyed: the others go and the decision is back.
    FinishTask(p);
    p->RemoveClone(p->m_Clones.First()->m_Value->Target());
    pBrain->UpdateState();
    EXPECT_EQ(p->m_Clones.GetCount(), 0);
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_DECIDE);
    // The clone time alone ends it too.
    ASSERT_EQ(pBrain->StartClone(), 1);
    FinishTask(p);
    Pass(pBrain, 10.5f);
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, ORVEKSTATE_DECIDE);
}

TEST_F(Orvek, ScienceTalentsInBothPhases)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CSpellInst* pScience = PlayerTalent("Gadget", TOTEM_SCIENCE, SUBTYPE_PROJECTILE);
    ASSERT_NE(pScience, nullptr);
    CAIOrvek* p = NewOrvek();
    ASSERT_NE(p, nullptr);
    Run(3);
    const float fHealth = p->GetDamage().GetHealth();
    EXPECT_FLOAT_EQ(Hit(pScience->m_hObject, p, -10.0f), 0.0f);
    Tell(p, "OutOfCylinder");
    EXPECT_FLOAT_EQ(Hit(pScience->m_hObject, p, -10.0f), 0.0f);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), fHealth);
    // In the clone state an ordinary hit counts and starts the pain.
    const ObjHandle hGun = Place("CWarningObject", "Pistol");
    Brain(p)->m_nState = ORVEKSTATE_CLONED;
    EXPECT_FLOAT_EQ(Hit(hGun, p, -5.0f), -5.0f);
    EXPECT_EQ(Brain(p)->m_nState, ORVEKSTATE_PAIN);
}

TEST_F(Orvek, MessageTable)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hGun = Place("CWarningObject", "Pistol");
    CAIOrvek* p = NewOrvek();
    ASSERT_NE(p, nullptr);
    Untouchable(p, 1);
    EXPECT_EQ(p->m_bUntouchable, 1);
    EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject) & 0x1u, 0x1u);
    // Pushes are ignored in the cylinder and while untouchable.
    Vector vPush{500.0f, 0.0f, 0.0f};
    for (bool bCylinder : {true, false}) {
        Brain(p)->m_bCylinderPhase = bCylinder ? 1 : 0;
        const MessageHandle hMsg = NewMessage();
        m_Engine.WriteVector(hMsg, vPush);
        m_Engine.ResetReadPos(hMsg);
        EXPECT_EQ(p->OnObjectMessage(hGun, OBJMSG_ACCELERATE, hMsg), 0u);
        m_Engine.ReleaseMessage(hMsg);
    }
    // Continuous damage does nothing while untouchable.
    Brain(p)->m_nState = ORVEKSTATE_DECIDE;
    auto harm = [&] { return p->GetDamage().GetHealth() - p->GetDamage().m_fPendingDamage; };
    const float fBefore = harm();
    Hit(hGun, p, -5.0f, OBJMSG_CONTINUOUSDAMAGE);
    EXPECT_FLOAT_EQ(harm(), fBefore);
    Untouchable(p, 0);
    EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject) & 0x1u, 0u);
    Hit(hGun, p, -5.0f, OBJMSG_CONTINUOUSDAMAGE);
    EXPECT_NE(harm(), fBefore);
}

// Kept on purpose: a hit the filter lets through is applied twice once his
// first two updates are over.
TEST_F(Orvek, AHitCostsTwiceAfterTheGraceAndOnceWithinIt)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hGun = Place("CWarningObject", "Pistol");
    for (bool bPastGrace : {false, true}) {
        const Vector vPlayer = Pos(Player()->m_hObject);
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = VecAdd(vPlayer, {0.0f, 0.0f, 400.0f});
        CopyRecordText(rec.m_sName, "Orvek2");
        auto* p = dynamic_cast<CAIOrvek*>(static_cast<CQelBase*>(
            m_Engine.SpawnObjectWithProps(m_Engine.FindClass("CAIOrvek"), &rec, "")));
        ASSERT_NE(p, nullptr);
        Run(1);
        p->GetDamage().SetMaxHealth(200.0f);
        p->GetDamage().SetHealth(200.0f, 0, false);
        if (bPastGrace)
            Run(3);
        Brain(p)->m_bCylinderPhase = 0;
        Brain(p)->m_nState = ORVEKSTATE_DECIDE;
        Hit(hGun, p, -10.0f);
        EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), bPastGrace ? 180.0f : 190.0f) << bPastGrace;
        if (!bPastGrace) {
            m_Engine.DeleteObject(p->m_hObject);
            Run(1);
            continue;
        }
        // One "BossHit" per drop.
        const size_t nBefore = BossHits(p->m_hObject);
        Run(1);
        EXPECT_EQ(BossHits(p->m_hObject), nBefore + 1);
        Run(1);
        EXPECT_EQ(BossHits(p->m_hObject), nBefore + 1);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Orvek, WordsInAnyCaseAndWithFurtherWords)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sText;
        int32_t nState;  // after the word, from the down state
    } cases[] = {
        {"CONTINUE", ORVEKSTATE_BRAIN_EXPOSED}, {"Continue", ORVEKSTATE_BRAIN_EXPOSED},
        {"CONTINUE now", ORVEKSTATE_DOWN},      {"outofcylinder", ORVEKSTATE_DECIDE},
        {"CreaturesKilled", ORVEKSTATE_DOWN},
    };
    for (const Case& c : cases) {
        CAIOrvek* p = NewOrvek();
        ASSERT_NE(p, nullptr);
        Brain(p)->m_bBrainDownPending = 0;
        Brain(p)->m_nState = ORVEKSTATE_DOWN;
        Tell(p, c.sText);
        EXPECT_EQ(Brain(p)->m_nState, c.nState) << c.sText;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
    // KILLANUBISGUARDS kills the wave, a guard made in the same frame (still
    // in its first updates) too.
    for (const int nFrames : {3, 0}) {
        CAIOrvek* p = NewOrvek();
        ASSERT_NE(p, nullptr);
        Brain(p)->m_nToSummon = 1;
        Brain(p)->m_nState = ORVEKSTATE_CYLINDER_SUMMON;
        Brain(p)->UpdateState();
        ASSERT_EQ(Brain(p)->m_Summoned.Count(), 1);
        Run(nFrames);
        Tell(p, "killanubisguards");
        Run(20);
        EXPECT_EQ(CountOf("CAIAnubisGuardPrivate"), DyingOf("CAIAnubisGuardPrivate"))
            << nFrames << " frames";
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Orvek, DeathWithAndWithoutTheCinematic)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ObjHandle hGun = Place("CWarningObject", "Pistol");
    CAIOrvek* p = NewOrvek();
    ASSERT_NE(p, nullptr);
    const ObjHandle hCinematic = Place(kTargetClass, "DeathCinematicTrigger");
    Kill(hGun, p);
    EXPECT_EQ(TextsTo(hCinematic), std::vector<std::string>{"ON"});
    EXPECT_NE(NextTask(p), AITASK_DEATH);
    m_Engine.DeleteObject(hCinematic);
    Run(1);
    Kill(hGun, p);
    EXPECT_EQ(CountOf("CAIOrvek"), DyingOf("CAIOrvek")) << "the ordinary death";
}

}  // namespace
}  // namespace chartest
