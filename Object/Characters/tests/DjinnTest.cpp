// The djinn: its end without a summoner, what a talent-made and a placed one
// take, the orbit's phase and catch-up flight, the bolt's target rule and
// the restored orbit.
#include "Characters/tests/SquadTestWorld.h"

#include "Framework/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace chartest {
namespace {

class Djinn : public SquadWorld {
protected:
    // A djinn of the client's player 100 units in front of it, drawing from
    // the "Orbit" section -> its brain, or null.
    CAIDjinnBrain* DjinnOfThePlayer()
    {
        CPlayer* pPlayer = ReadyAt(1);
        if (!pPlayer)
            return nullptr;
        CAIDjinn* p = SpawnDjinn(VecAdd(Pos(pPlayer->m_hObject), {0.0f, 0.0f, 100.0f}),
                                 pPlayer->m_hObject, "Djinn");
        if (!p)
            return nullptr;
        p->m_sAttributeSet = "Orbit";
        return dynamic_cast<CAIDjinnBrain*>(p->m_pBrain);
    }
};

TEST_F(Djinn, WithoutASummonerItGoesAtItsFirstUpdate)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    SpawnDjinn({0.0f, 40.0f, 400.0f}, 0, "Lonely", "Invulnerable 1");
    EXPECT_EQ(FirstNamed("Lonely"), 0u);

    CAIDjinn* p = SpawnDjinn({0.0f, 40.0f, 400.0f}, Player()->m_hObject, "Kept");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(FirstNamed("Kept"), 0u);
    p->m_hSummoner.Unlink();
    Run(1);
    EXPECT_EQ(FirstNamed("Kept"), 0u) << "its summoner's link gone";
}

TEST_F(Djinn, TalentMadeOnesCannotBeHurtNorTargetedPlacedOnesFollowTheirProperties)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIDjinn* pMade = SpawnDjinn({0.0f, 40.0f, 400.0f}, pPlayer->m_hObject, "Made");
    CAIDjinn* pPlaced = SpawnDjinn({0.0f, 40.0f, -400.0f}, pPlayer->m_hObject, "Placed",
                                   "Invulnerable 0;CanBeAttacked 1");
    ASSERT_TRUE(pMade && pPlaced);
    EXPECT_TRUE(pMade->GetDamage().IsInvulnerable());
    EXPECT_EQ(pMade->m_bCanBeAttacked, 0);
    EXPECT_FALSE(pPlaced->GetDamage().IsInvulnerable());
    EXPECT_EQ(pPlaced->m_bCanBeAttacked, 1);
    for (CAIDjinn* p : {pMade, pPlaced}) {
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_GOOD);
        EXPECT_EQ(p->m_fRunSpeed, 0.0f);
        EXPECT_EQ(p->m_fWalkSpeed, 0.0f);
        EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) &
                      (OBJFLAG_SHADOW | OBJFLAG_OBJECTSOLID | OBJFLAG_TOUCHNOTIFY |
                       OBJFLAG_GRAVITY | OBJFLAG_STAIRSTEP),
                  0u);
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        m_Engine.GetColor(p->m_hObject, &r, &g, &b, &a);
        EXPECT_FLOAT_EQ(a, 0.9f);
        EXPECT_STREQ(p->GetWalkAnim(), "Idle");
        EXPECT_NE(dynamic_cast<CAIDjinnBrain*>(p->m_pBrain), nullptr);
    }
    // A hostile character beside the two looks for targets: the one that
    // may be attacked is taken, the other passed over.
    for (CAIDjinn* p : {pMade, pPlaced}) {
        CAIBase* pThug =
            SpawnCharacter("CAIRedNeckA", VecAdd(Pos(p->m_hObject), {60.0f, 0.0f, 0.0f}), "Thug");
        ASSERT_NE(pThug, nullptr);
        pThug->SetTarget(0, 0);
        pThug->m_AlignTimer.Start(0.0f);
        pThug->m_EnemyLookTimer.Start(0.0f);
        pThug->LookForTargets();
        EXPECT_EQ(pThug->m_hTarget.m_hTarget == p->m_hObject, p == pPlaced) << p->m_bCanBeAttacked;
        m_Engine.DeleteObject(pThug->m_hObject);
        Run(1);
    }
}

TEST_F(Djinn, TwoDjinnsOfOneSummonerCircleHalfATurnApart)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIDjinn* pFirst = SpawnDjinn({100.0f, 40.0f, 0.0f}, pPlayer->m_hObject, "D1");
    CAIDjinn* pSecond = SpawnDjinn({-100.0f, 40.0f, 0.0f}, pPlayer->m_hObject, "D2");
    ASSERT_TRUE(pFirst && pSecond);
    Run(3);
    EXPECT_EQ(pSecond->m_bPhaseSet, 0) << "waits while the links are empty";
    pPlayer->m_SummonedCreature1.Link(pPlayer->m_hObject, pFirst->m_hObject);
    Run(1);
    EXPECT_EQ(pFirst->m_bPhaseSet, 0) << "one link filled: still waiting";
    pPlayer->m_SummonedCreature2.Link(pPlayer->m_hObject, pSecond->m_hObject);
    Run(3);
    EXPECT_EQ(pFirst->m_bPhaseSet, 1);
    EXPECT_EQ(pSecond->m_bPhaseSet, 1);
    EXPECT_NEAR(pSecond->m_fAngle - pFirst->m_fAngle, 3.1415927f, 1e-3f);
    // Both on the orbit, on opposite sides of the summoner.
    const Vector vCentre = Pos(pPlayer->m_hObject);
    const Vector a = VecSub(Pos(pFirst->m_hObject), vCentre);
    const Vector b = VecSub(Pos(pSecond->m_hObject), vCentre);
    EXPECT_NEAR(VecMag(a), 100.0f, 0.5f);
    EXPECT_NEAR(VecMag(VecAdd(a, b)), 0.0f, 0.5f);
    pPlayer->m_SummonedCreature1.Unlink();
    pPlayer->m_SummonedCreature2.Unlink();
}

TEST_F(Djinn, ARadiusOutOfTheLengthsRangeIsTheDefault)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIDjinn* p = SpawnDjinn({100.0f, 40.0f, 0.0f}, pPlayer->m_hObject, "D");
    ASSERT_NE(p, nullptr);
    for (auto [sSection, fRadius] : {std::pair{"Orbit", 200.0f}, std::pair{"FarOrbit", 100.0f},
                                     std::pair{"WideOrbit", 100.0f},
                                     std::pair{"InsideOutOrbit", 100.0f}}) {
        p->m_sAttributeSet = sSection;
        p->SetUpOrbit(false);
        EXPECT_EQ(p->m_fRadius, fRadius) << sSection;
        // On its orbit again once it has caught up.
        Run(Frames(2.0f));
        const Vector v = Pos(p->m_hObject);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << sSection;
        EXPECT_NEAR(VecMag(VecSub(v, Pos(pPlayer->m_hObject))), fRadius, 0.5f) << sSection;
    }
}

TEST_F(Djinn, FarFromItsOrbitItCatchesUpFasterEveryFrame)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIDjinn* p =
        SpawnDjinn(VecAdd(Pos(pPlayer->m_hObject), {0.0f, 0.0f, 1500.0f}), pPlayer->m_hObject);
    ASSERT_NE(p, nullptr);
    const float fTop = 2.0f * pPlayer->GetMoveSpeed();
    const float fFrame = m_Engine.GetFrameSeconds();
    float fSpeed = p->m_fCatchUpSpeed;
    bool bReached = false;
    for (int i = 0; i < 200 && !bReached; ++i) {
        const Vector vBefore = Pos(p->m_hObject);
        Run(1);
        const float fMoved = VecMag(VecSub(Pos(p->m_hObject), vBefore));
        if (p->m_fCatchUpSpeed == fTop &&
            VecMag(VecSub(Pos(p->m_hObject), Pos(pPlayer->m_hObject))) <= p->m_fRadius + 0.5f) {
            bReached = true;
            break;
        }
        ASSERT_FLOAT_EQ(p->m_fCatchUpSpeed, fSpeed + 40.0f) << "frame " << i;
        EXPECT_NEAR(fMoved, fFrame * fSpeed, 0.01f) << "frame " << i;
        fSpeed = p->m_fCatchUpSpeed;
    }
    EXPECT_TRUE(bReached);
    EXPECT_GT(fSpeed, 400.0f) << "it sped up on the way";
}

// The summons message puts every summoned character in the wander mood, the
// djinn too; the wander mood reacts as the djinn's aggressive one does (it
// looks for targets) and turns aggressive at the first target, and from then
// on the djinn throws its bolts.
TEST_F(Djinn, SummonedItWandersUntilItHasATargetAndThenThrows)
{
    CAIDjinnBrain* pBrain = DjinnOfThePlayer();
    ASSERT_NE(pBrain, nullptr);
    CPlayer* pPlayer = Player();
    auto* p = dynamic_cast<CAIDjinn*>(pBrain->m_pAI);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_WANDER);
    Run(Frames(1.0f));
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_WANDER) << "nobody to fight yet";
    EXPECT_EQ(pBrain->m_AttackTimer.m_fDuration, 0.0f) << "no bolt while it wanders";

    // A foe it hears wherever it looks: a wandering djinn faces the point
    // its wander chose, not its orbit's way.
    p->m_fHearRange = 1000.0f;
    CAIBase* pFoe = SpawnCharacter("CAIRedNeckB",
                                   VecAdd(Pos(pPlayer->m_hObject), {0.0f, 60.0f, 250.0f}), "Foe");
    ASSERT_NE(pFoe, nullptr);
    HoldLooks(pFoe);
    ASSERT_GE(FramesUntil([&] { return pBrain->m_nMood == AIMOOD_AGGRESSIVE; }, Frames(3.0f)), 0)
        << "a target turns the wander mood aggressive";
    EXPECT_EQ(p->m_hTarget.m_hTarget, pFoe->m_hObject);
    EXPECT_EQ(pBrain->m_nState, DJINNSTATE_ATTACK);
    // Once its orbit brings it nearer to the foe than the summoner is.
    EXPECT_GE(FramesUntil([&] { return pBrain->m_AttackTimer.m_fDuration == 3.0f; }, Frames(5.0f)),
              0)
        << "a bolt thrown";
}

TEST_F(Djinn, ItThrowsOnlyAtTargetsNearerToItThanToItsSummoner)
{
    CAIDjinnBrain* pBrain = DjinnOfThePlayer();
    ASSERT_NE(pBrain, nullptr);
    CPlayer* pPlayer = Player();
    auto* p = dynamic_cast<CAIDjinn*>(pBrain->m_pAI);
    ASSERT_NE(p, nullptr);
    HoldLooks(p);
    // Halfway, a little nearer to the summoner; then beyond the djinn.
    for (const float fZ : {40.0f, 400.0f}) {
        CAIBase* pFoe =
            SpawnCharacter("CAIRedNeckB", VecAdd(Pos(pPlayer->m_hObject), {0.0f, 0.0f, fZ}), "Foe");
        ASSERT_NE(pFoe, nullptr);
        HoldLooks(pFoe);
        // The djinn holds still on its orbit point for the test.
        m_Engine.PlaceObject(p->m_hObject, VecAdd(Pos(pPlayer->m_hObject), {0.0f, 0.0f, 100.0f}));
        p->SetTarget(pFoe->m_hObject, 0);
        p->m_nTargetVisibility = TARGETVIS_FULL;
        pBrain->m_nState = DJINNSTATE_ATTACK;
        pBrain->m_AttackTimer.Start(0.0f);
        pBrain->UpdateAttack();
        EXPECT_EQ(pBrain->m_AttackTimer.IsDone(), fZ < 100.0f) << fZ;
        if (fZ > 100.0f) {
            EXPECT_FLOAT_EQ(pBrain->m_AttackTimer.m_fDuration, 3.0f);
        }
        m_Engine.DeleteObject(pFoe->m_hObject);
        Run(1);
    }
}

}  // namespace
}  // namespace chartest
