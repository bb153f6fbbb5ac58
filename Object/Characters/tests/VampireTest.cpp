// The vampires: a ghost out of the damage list that lives "TimeToLive"
// seconds from each first update, and the fight that strikes within fist
// range and chases beyond it.
#include "Characters/tests/CharacterTestWorld.h"

#include "Actors/Damage.h"
#include "tests/MessageBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace chartest {
namespace {

class Vampire : public CharacterWorld {
protected:
    static bool Damageable(const BaseClass* p)
    {
        for (auto* pNode = s_DamageableObjects.First(); pNode; pNode = pNode->m_pNext)
            if (pNode->m_Value == p)
                return true;
        return false;
    }
    // Frames until the vampire of the name is gone, -1 past the limit.
    int FramesUntilGone(const char* sName, int nLimit)
    {
        return FramesUntil([&] { return FirstNamed(sName) == 0; }, nLimit);
    }
    CAIVampireBrain* Fighting(float fGap)
    {
        return FightingAtGap<CAIVampireBrain>("CAIVampireA", fGap, "Bold", VS_FIGHT);
    }
};

TEST_F(Vampire, AGhostOutOfTheDamageListThatCannotBeHurt)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIBase* p = SpawnCharacter("CAIVampireA", {0.0f, 40.0f, 2500.0f}, "V");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nCharacterId, 60);
    EXPECT_EQ(ModelOf(p->m_hObject), "models\\monsters\\svampire.abc");
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_GOOD);
    EXPECT_EQ(p->m_bCanBeAttacked, 0);
    EXPECT_TRUE(p->m_Damage.IsInvulnerable());
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & 0x72002u, 0u);
    EXPECT_FALSE(Damageable(p));
    EXPECT_TRUE(Damageable(pPlayer)) << "the list the vampire left";
    const float fHealth = p->GetDamage().GetHealth();
    Hurt(p, -50.0f, pPlayer->m_hObject);
    EXPECT_EQ(p->GetDamage().GetHealth(), fHealth);
    p->m_bRun = 1;
    EXPECT_STREQ(p->GetWalkAnim(), "Walk");
    ASSERT_NE(dynamic_cast<CAIVampireBrain*>(p->m_pBrain), nullptr);
    EXPECT_EQ(p->m_pBrain->m_nState, VS_FIGHT);

    // A level may make it vulnerable and attackable.
    CAIBase* pMortal = SpawnCharacter("CAIVampireA", {300.0f, 40.0f, 2500.0f}, "W",
                                      "Invulnerable 0;CanBeAttacked 1");
    ASSERT_NE(pMortal, nullptr);
    EXPECT_EQ(pMortal->m_bCanBeAttacked, 1);
    EXPECT_FALSE(pMortal->m_Damage.IsInvulnerable());
}

TEST_F(Vampire, GoneThirtySecondsAfterItsFirstUpdateFightingOrNot)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    // Alone, and beside an inmate it fights.
    for (bool bFighting : {false, true}) {
        SCOPED_TRACE(bFighting ? "fighting" : "alone");
        CAIBase* pInmate =
            bFighting ? SpawnCharacter("CAIPsiInmateA", {0.0f, 40.0f, 2200.0f}, "Inmate") : nullptr;
        // Two frames ran since the first update.
        CAIBase* p = SpawnCharacter("CAIVampireA", {0.0f, 40.0f, 2500.0f}, "V");
        ASSERT_NE(p, nullptr);
        int nFought = 0;
        if (pInmate) {
            p->SetTarget(pInmate->m_hObject, 0);
            nFought = FramesUntil(
                [&] {
                    return pInmate->GetDamage().GetHealth() < pInmate->GetDamage().GetMaxHealth();
                },
                Frames(10.0f));
            ASSERT_GE(nFought, 0) << "it strikes the inmate";
        }
        const int n = FramesUntilGone("V", Frames(31.0f));
        ASSERT_GE(n, 0);
        EXPECT_NEAR(nFought + n + 2, Frames(30.0f), 2);
        if (pInmate) {
            m_Engine.DeleteObject(pInmate->m_hObject);
            Run(1);
        }
    }
}

TEST_F(Vampire, RestoredItLivesTheRestOfItsLife)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* pFirst = SpawnCharacter("CAIVampireA", {0.0f, 40.0f, 2500.0f}, "V");
    ASSERT_NE(pFirst, nullptr);
    Run(Frames(20.0f));
    // The life is appended to the record: its timer's stored form at the end.
    const MessageHandle hAll = NewMessage(8192);
    const MessageHandle hBase = NewMessage(8192);
    pFirst->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(hAll), 0.0f);
    pFirst->CAIBase::OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(hBase), 0.0f);
    const std::vector<uint8_t> all = MessageBytes(m_Engine, hAll);
    const size_t nBase = MessageBytes(m_Engine, hBase).size();
    m_Engine.ReleaseMessage(hAll);
    m_Engine.ReleaseMessage(hBase);
    ASSERT_EQ(all.size(), nBase + 13) << "duration, elapsed, real-time flag, milliseconds";
    float fDuration = 0.0f;
    std::memcpy(&fDuration, &all[nBase], sizeof fDuration);
    EXPECT_EQ(fDuration, 30.0f);

    SaveAndLoad("vampire");
    CAIBase* p = Named("V");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & 0x72002u, 0u) << "a ghost again";
    const int n = FramesUntilGone("V", Frames(31.0f));
    ASSERT_GE(n, 0);
    EXPECT_NEAR(n, Frames(10.0f), 3) << "the ten seconds it had left";
}

TEST_F(Vampire, TheFight)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    enum Tasks { kFree, kPendingWhileWalking, kPending };
    struct Case {
        const char* sWhat;
        TargetKind eTarget;
        int32_t nVisibility;
        float fGap;
        Tasks eTasks;
        int32_t nState;
    } cases[] = {
        {"no target", kNoTarget, TARGETVIS_FULL, 50.0f, kFree, VS_FIGHT},
        {"a target that is not an actor", kNotAnActor, TARGETVIS_FULL, 50.0f, kFree, VS_FIGHT},
        {"not seen", kPlayerTarget, TARGETVIS_NONE, 50.0f, kFree, VS_FIGHT},
        {"within fist range", kPlayerTarget, TARGETVIS_FULL, 50.0f, kFree, BRAINSTATE_ATTACK},
        {"partly seen within fist range", kPlayerTarget, TARGETVIS_SIDE, 50.0f, kFree,
         BRAINSTATE_ATTACK},
        {"the strike refused: the mood again", kPlayerTarget, TARGETVIS_FULL, 50.0f, kPending,
         VS_FIGHT},
        {"beyond fist range: chase", kPlayerTarget, TARGETVIS_FULL, 400.0f, kFree,
         BRAINSTATE_CHASE},
        {"chase refused: advance", kPlayerTarget, TARGETVIS_FULL, 400.0f, kPendingWhileWalking,
         BRAINSTATE_ADVANCE},
        {"both refused: the mood again", kPlayerTarget, TARGETVIS_FULL, 400.0f, kPending, VS_FIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CAIVampireBrain* pBrain = Fighting(c.fGap);
        ASSERT_NE(pBrain, nullptr);
        CAIBase* p = pBrain->m_pAI;
        p->m_nTargetVisibility = c.nVisibility;
        AimAt(p, c.eTarget);
        if (c.eTasks == kPendingWhileWalking) {
            const AITaskMoveToObjectParams params{0.0f, 100.0f};
            p->StartTask(AITASK_MOVETOOBJECT, &params, 1);
            p->CommitTask();
        }
        // A task waiting to start refuses every unforced start.
        if (c.eTasks != kFree)
            p->m_pNextTask = p->CreateTask(AITASK_IDLE);
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nState, c.nState);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(Vampire, ATargetExactlyAtFistRangeIsStruck)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIVampireBrain* pBrain = Fighting(100.0f);
    ASSERT_NE(pBrain, nullptr);
    CAIBase* p = pBrain->m_pAI;
    const ObjHandle hPlayer = Player()->m_hObject;
    const float fReach = p->GetAttributeFloat("FistMaxRange", 10.0f);
    ASSERT_EQ(fReach, 100.0f);
    // Settle the gap on the reach itself, as near as the positions allow
    // (never beyond it).
    for (int i = 0; i < 20 && EdgeDistance(p->m_hObject, hPlayer) > fReach; ++i) {
        const float fGap = EdgeDistance(p->m_hObject, hPlayer);
        m_Engine.PlaceObject(p->m_hObject,
                             VecAdd(Pos(p->m_hObject), {0.0f, 0.0f, fReach - fGap - 0.0001f * i}));
    }
    ASSERT_LE(EdgeDistance(p->m_hObject, hPlayer), fReach);
    ASSERT_GT(EdgeDistance(p->m_hObject, hPlayer), fReach - 0.01f);
    pBrain->UpdateState();
    EXPECT_EQ(pBrain->m_nState, BRAINSTATE_ATTACK);
}

}  // namespace
}  // namespace chartest
