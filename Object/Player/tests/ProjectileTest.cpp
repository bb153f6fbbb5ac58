// Projectiles and turrets: switching on and off, the rate of fire, what a
// fireball hits and passes, a blocking talent's protected object, the end of
// a projectile's life, and a turret's saved record.
#include "Player/tests/PickupFixture.h"

#include "Framework/ObjectMsgs.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"

#include <algorithm>

namespace pickup_test {
namespace {

class ProjectileTest : public PickupFixture {
protected:
    void SetUp() override
    {
        PickupFixture::SetUp();
        RegisterTestClasses({&CLASS_RECORD(CSpellInst)});
        Start();
        m_pPlayer = EnterPlayer();
        ASSERT_NE(m_pPlayer, nullptr);
    }
    CProjectileTurret* Turret(const char* sProps)
    {
        return MakeAs<CProjectileTurret>("CProjectileTurret", "Turret", sProps,
                                         {0.0f, 200.0f, -500.0f});
    }
    // Fire effects the turret sent.
    size_t Shots(ObjHandle hTurret) { return EffectsOn(hTurret, "TurretFire"); }
    std::vector<ObjHandle> FireBalls()
    {
        std::vector<ObjHandle> out;
        const ClassHandle hClass = m_Engine.FindClass("CFireBall");
        for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
            if (m_Engine.GetClassOf(h) == hClass)
                out.push_back(h);
        return out;
    }
    CProjectile* FireBall(ObjHandle hShooter, Vector vPos = {0.0f, 200.0f, 0.0f},
                          Vector vVelocity = {})
    {
        auto* p = MakeAs<CProjectile>("CFireBall", "Ball", "", vPos);
        if (p)
            p->Setup(hShooter, vVelocity, 7, "");
        return p;
    }
    bool EffectNamed(ObjHandle hObject, const char* sName) { return EffectsOn(hObject, sName) > 0; }
    CPlayer* m_pPlayer = nullptr;
};

TEST_F(ProjectileTest, ATurretFiresOncePerRateOfFireWhileOn)
{
    CProjectileTurret* p = Turret("ActivateImmediately 0;RateOfFire 0.5;Speed 100");
    m_Engine.RunFrame();
    EXPECT_EQ(Shots(p->m_hObject), 0u);
    Text(p->m_hObject, "on");
    RunFor(1.0f);
    EXPECT_EQ(Shots(p->m_hObject), 0u) << "only \"ON\" switches it on";
    Text(p->m_hObject, "ON");
    RunFor(1.05f);
    EXPECT_EQ(Shots(p->m_hObject), 3u);  // at once, after 0.5 and after 1.0
    const std::vector<ObjHandle> balls = FireBalls();
    ASSERT_FALSE(balls.empty());
    EXPECT_EQ(m_Engine.GetObjFlags(balls[0]), kProjectileObjFlags);
    Text(p->m_hObject, "OFF");
    RunFor(1.0f);
    EXPECT_EQ(Shots(p->m_hObject), 3u);
}

TEST_F(ProjectileTest, WhatAFireBallHitsAndPasses)
{
    CProjectileTurret* pTurret = Turret("ActivateImmediately 0");
    // A trigger volume and its own turret: it flies on.
    CProjectile* p = FireBall(pTurret->m_hObject);
    BaseClass* pVolume = Make("CClueTrigger", "Volume", "ClueItem Key", {0.0f, 200.0f, 0.0f});
    ASSERT_NE(pVolume, nullptr);
    Touch(p, pVolume->m_hObject);
    Touch(p, pTurret->m_hObject);
    EXPECT_TRUE(Exists(p->m_hObject));
    // An actor is hurt and the ball goes.
    const ObjHandle hp = p->m_hObject;
    Touch(p, m_pPlayer->m_hObject);
    const auto hits = MessagesTo(m_pPlayer->m_hObject, OBJMSG_ALTERHEALTH);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(FloatAt(hits[0].payload, 0), 7.0f);
    EXPECT_FALSE(Exists(hp));
    // A wall: removed with its impact effect.
    CProjectile* q = FireBall(pTurret->m_hObject);
    const ObjHandle hq = q->m_hObject;
    Touch(q, m_Engine.GetLevelObject());
    EXPECT_FALSE(Exists(hq));
    EXPECT_TRUE(EffectNamed(hq, "PistolF"));
}

TEST_F(ProjectileTest, ABlockingTalentPassesTheDamageToWhatItProtects)
{
    static CSpellDef s_Def;
    s_Def.m_sKey = "ProjectileTestWard";
    s_Def.m_nSubType = SUBTYPE_BLOCKING;
    CObjectCreateRecord rec = VisibleRecord("Ward", {0.0f, 200.0f, 0.0f});
    BaseClass* pObject = SpawnFrom("CSpellInst", &rec);
    ASSERT_NE(pObject, nullptr);
    auto* pWard = static_cast<CSpellInst*>(static_cast<CQelBase*>(pObject));
    pWard->m_pSpellDef = &s_Def;
    pWard->m_hTarget.Link(pWard->m_hObject, m_pPlayer->m_hObject);
    CProjectile* p = FireBall(0);
    const ObjHandle hp = p->m_hObject;
    Touch(p, pWard->m_hObject);
    const auto hits = MessagesTo(m_pPlayer->m_hObject, OBJMSG_ALTERHEALTH);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(FloatAt(hits[0].payload, 0), 7.0f);
    EXPECT_FALSE(Exists(hp));
    pWard->m_pSpellDef = nullptr;
    m_Engine.DeleteObject(pWard->m_hObject);
}

TEST_F(ProjectileTest, AProjectileEndsAfterItsLifeOrOutsideTheLevel)
{
    CProjectile* pStill = FireBall(0, {0.0f, 300.0f, 0.0f});
    CProjectile* pFast = FireBall(0, {0.0f, 300.0f, 0.0f}, {0.0f, 0.0f, 3000.0f});
    const ObjHandle hStill = pStill->m_hObject, hFast = pFast->m_hObject;
    m_Engine.SetObjFlags(hStill, OBJFLAG_TOUCHNOTIFY);  // no gravity, no collision
    m_Engine.SetObjFlags(hFast, OBJFLAG_TOUCHNOTIFY);
    RunFor(1.5f);
    EXPECT_FALSE(Exists(hFast)) << "left the level";
    EXPECT_TRUE(Exists(hStill));
    RunFor(9.0f);
    EXPECT_FALSE(Exists(hStill));
}

TEST_F(ProjectileTest, FiringGoesOnAfterALoadAndAShotClassThatIsNoProjectileFiresNothing)
{
    CProjectileTurret* p = Turret("RateOfFire 0.5;Damage 3");
    RunFor(0.2f);
    const std::vector<uint8_t> bytes = SaveBlockOf(p->m_hObject);
    m_Engine.DeleteObject(p->m_hObject);
    CProjectileTurret* q = Turret("ActivateImmediately 0");
    ASSERT_EQ(LoadBlockInto(q->m_hObject, bytes), 0u);
    EXPECT_EQ(q->m_bFiring, 1);
    EXPECT_EQ(q->m_nDamage, 3);
    RunFor(1.05f);
    EXPECT_EQ(Shots(q->m_hObject), 2u);

    // The same record naming "CPlayer" as its shot class.
    std::vector<uint8_t> patched;
    const std::string sFrom = std::string("\x09\x00", 2) + "CFireBall";
    const std::string sTo = std::string("\x07\x00", 2) + "CPlayer";
    auto at = std::search(bytes.begin(), bytes.end(), sFrom.begin(), sFrom.end());
    ASSERT_NE(at, bytes.end());
    patched.assign(bytes.begin(), at);
    patched.insert(patched.end(), sTo.begin(), sTo.end());
    patched.insert(patched.end(), at + static_cast<std::ptrdiff_t>(sFrom.size()), bytes.end());
    CProjectileTurret* r = Turret("ActivateImmediately 0");
    ASSERT_EQ(LoadBlockInto(r->m_hObject, patched), 0u);
    EXPECT_EQ(r->m_hShotClass, 0u);
    const size_t nBalls = FireBalls().size();
    const size_t nObjects = [&] {
        size_t n = 0;
        for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
            ++n;
        return n;
    }();
    r->Fire();
    EXPECT_EQ(FireBalls().size(), nBalls);
    size_t nAfter = 0;
    for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
        ++nAfter;
    EXPECT_EQ(nAfter, nObjects);
    EXPECT_TRUE(EffectNamed(r->m_hObject, "TurretFire"));
}

}  // namespace
}  // namespace pickup_test
