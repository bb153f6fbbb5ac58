// Weapons on the in-process engine: creation by type, the shot's ray, its
// hit kinds and damage, the direction rule with spread and the first shot's
// widening, bursts over the FIRE keys, save and load, and the grenade
// launcher's talent.
#include "Framework/ObjectMsgs.h"
#include "Player/tests/HandItemsWorld.h"

#include <runtime/CrtRandom.h>

namespace shell_test {
namespace {

class WeaponTest : public HandItemsTest {
protected:
    CWeapon* Make(int nType)
    {
        CPlayer* p = Player();
        BaseClass* pObject = CreateWeapon(nType, p ? p->m_hObject : 0, "RightHand");
        return pObject ? CWeapon::FromHandle(pObject->m_hObject) : nullptr;
    }
    // Fires one shot of the weapon through a FIRE key -> the shots it sent.
    std::vector<Shot> FireKey(CWeapon* pWeapon)
    {
        m_Engine.ClearCaptures();
        pWeapon->m_nShotsLeft = 1;
        pWeapon->OnEngineMessage(ENGMSG_ANIMKEY, const_cast<char*>("FIRE"), 0.0f);
        return Shots();
    }
    Vector Direction(const Shot& s) const
    {
        return Unit(Vector{s.vEnd.x - s.vStart.x, s.vEnd.y - s.vStart.y, s.vEnd.z - s.vStart.z});
    }
};

TEST_F(WeaponTest, CreateWeaponMakesTheKindOfTheTypeAttachedOrNothing)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    const struct {
        int nType;
        const char* sClass;  // null: nothing made
        const char* sSection;
    } cases[] = {
        {0, nullptr, nullptr},
        {1, "CPistol", "Pistol"},
        {2, "CShotgun", "ShotGun"},
        {3, "CAssaultRifle", "AssaultRifle"},
        {4, "CBaseBallBat", "BaseBallBat"},
        {5, "CGrenadeLauncher", "GrenadeLauncher"},
        {6, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nType);
        const size_t nBefore = c.sClass ? Live(c.sClass) : 0;
        CWeapon* pWeapon = Make(c.nType);
        if (!c.sClass) {
            EXPECT_EQ(pWeapon, nullptr);
            continue;
        }
        ASSERT_NE(pWeapon, nullptr);
        EXPECT_EQ(m_Engine.GetClassOf(pWeapon->m_hObject), m_Engine.FindClass(c.sClass));
        EXPECT_STREQ(pWeapon->GetSectionName(), c.sSection);
        EXPECT_EQ(pWeapon->m_nWeaponType, c.nType);
        EXPECT_EQ(pWeapon->m_Owner.m_hTarget, p->m_hObject);
        EXPECT_NE(m_Engine.FindAttachmentOf(p->m_hObject, pWeapon->m_hObject), 0u);
        // The model of the inherited "Weapon" section, the exact flags.
        EXPECT_EQ(m_Engine.GetObjFlags(pWeapon->m_hObject),
                  OBJFLAG_VISIBLE | OBJFLAG_BIT19 | OBJFLAG_BIT24);
        EXPECT_NE(m_Engine.FindAnimation(pWeapon->m_hObject, "FireShot"), -1);
        EXPECT_EQ(Live(c.sClass), nBefore + 1);
    }
    // No owner: nothing is made.
    const size_t nPistols = Live("CPistol");
    EXPECT_EQ(CreateWeapon(1, 0, "RightHand"), nullptr);
    // A node the owner lacks: the spawned weapon is removed again.
    EXPECT_EQ(CreateWeapon(1, p->m_hObject, "NoSuchNode"), nullptr);
    Run(1);
    EXPECT_EQ(Live("CPistol"), nPistols);
}

TEST_F(WeaponTest, TheFirstUpdateLinksTheOwnerAndSendsTheWeaponInHand)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    m_Engine.ClearCaptures();
    CWeapon* pWeapon = Make(1);
    ASSERT_NE(pWeapon, nullptr);
    Run(2);
    EXPECT_EQ(pWeapon->m_Owner.m_hTarget, p->m_hObject);
    EXPECT_EQ(pWeapon->m_bFirstUpdate, 0);
    EXPECT_EQ(pWeapon->m_nAmmo, 6);
    EXPECT_EQ(m_Engine.CurrentAnimation(pWeapon->m_hObject),
              m_Engine.FindAnimation(pWeapon->m_hObject, "static_model"));
    ASSERT_EQ(ObjectEffects(pWeapon->m_hObject, SFX_WEAPON_IN_HAND), 1u);
}

TEST_F(WeaponTest, ShotsHitKindsDamageAndRange)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    CIdleObject* pFigure = Figure();
    ASSERT_NE(pFigure, nullptr);
    // A solid crate that is no actor.
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_nObjectType = OBJTYPE_MODEL;
    rec.m_dwFlags = OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID;
    rec.m_vPos = Vector{-400.0f, 40.0f, 0.0f};
    BaseClass* pCrate = SpawnFrom("ShellTestTarget", &rec);
    ASSERT_NE(pCrate, nullptr);
    CWeapon* pWeapon = Make(1);
    ASSERT_NE(pWeapon, nullptr);
    Run(2);
    const ObjHandle hFigure = pFigure->m_hObject;
    const struct {
        const char* sWhat;
        Vector vStart, vDir;
        uint8_t nKind;
        ObjHandle hDamaged;
    } cases[] = {
        {"world", {500.0f, 100.0f, 500.0f}, {0.0f, -1.0f, 0.0f}, SHOTHIT_WORLD, 0},
        {"crate", {-100.0f, 40.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, SHOTHIT_NONE, pCrate->m_hObject},
        {"actor", {0.0f, 40.0f, 100.0f}, {0.0f, 0.0f, 1.0f}, SHOTHIT_ACTOR, hFigure},
        {"nothing", {500.0f, 100.0f, 500.0f}, {0.0f, 1.0f, 0.0f}, SHOTHIT_NONE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        Received().clear();
        m_Engine.ClearCaptures();
        const float fHealth = pFigure->m_Damage.GetHealth();
        EXPECT_EQ(pWeapon->FireShot(c.vStart, c.vDir), 1);
        const auto shots = Shots();
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(shots[0].nKind, c.nKind);
        EXPECT_EQ(shots[0].hWeapon, pWeapon->m_hObject);
        EXPECT_FLOAT_EQ(shots[0].vStart.x, c.vStart.x);
        size_t nCrateHurt = 0;
        for (const auto& r : Received())
            nCrateHurt += r.nId == OBJMSG_ALTERHEALTH && r.hTarget == pCrate->m_hObject;
        EXPECT_EQ(nCrateHurt, c.hDamaged == pCrate->m_hObject ? 1u : 0u);
        if (c.hDamaged == hFigure) {
            EXPECT_FLOAT_EQ(pFigure->m_Damage.GetHealth(), fHealth - 10.0f);
        } else {
            EXPECT_FLOAT_EQ(pFigure->m_Damage.GetHealth(), fHealth);
        }
        if (std::string(c.sWhat) == "nothing") {
            const Vector d{shots[0].vEnd.x - c.vStart.x, shots[0].vEnd.y - c.vStart.y,
                           shots[0].vEnd.z - c.vStart.z};
            EXPECT_FLOAT_EQ(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1000.0f);
        }
        if (c.nKind == SHOTHIT_WORLD) {
            EXPECT_NEAR(shots[0].vEnd.y, 0.0f, 0.01f);
        }
    }
}

TEST_F(WeaponTest, ShotsPerFireAndTheDirectionRule)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    CWeapon* pPistol = Make(1);
    CWeapon* pShotgun = Make(2);
    CWeapon* pRifle = Make(3);
    ASSERT_TRUE(pPistol && pShotgun && pRifle);
    Run(2);

    // "ShotsPerFire" 0: the key uses its shot, nothing is fired.
    EXPECT_TRUE(FireKey(pShotgun).empty());
    EXPECT_EQ(pShotgun->m_nShotsLeft, 0);
    // 8: still one ray.
    EXPECT_EQ(FireKey(pRifle).size(), 1u);

    // No spread, no aim: every shot along the barrel's forward axis.
    const auto a = FireKey(pPistol), b = FireKey(pPistol);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    const Vector da = Direction(a[0]), db = Direction(b[0]);
    EXPECT_NEAR(da.x, db.x, 1e-5f);
    EXPECT_NEAR(da.y, db.y, 1e-5f);
    EXPECT_NEAR(da.z, db.z, 1e-5f);
    EXPECT_NEAR(da.z, 1.0f, 1e-4f);

    // An aim straight above the barrel: the heading stays, the climb is the aim's.
    pPistol->m_vAimPoint = Vector{a[0].vStart.x, a[0].vStart.y + 500.0f, a[0].vStart.z};
    pPistol->m_bAimSet = 1;
    const auto up = FireKey(pPistol);
    ASSERT_EQ(up.size(), 1u);
    const Vector du = Direction(up[0]);
    EXPECT_NEAR(du.x, 0.0f, 1e-4f);
    EXPECT_NEAR(du.y, std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(du.z, std::sqrt(0.5f), 1e-4f);
}

TEST_F(WeaponTest, TheFirstShotWidensOnceByDifficulty)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    CWeapon* pPistol = Make(1);
    ASSERT_NE(pPistol, nullptr);
    Run(2);
    const auto base = FireKey(pPistol);
    ASSERT_EQ(base.size(), 1u);
    const Vector d0 = Direction(base[0]);
    const struct {
        int32_t nDifficulty;
        int nDraws;    // random draws of the shot
        float fBound;  // largest widening
    } cases[] = {{0, 4, 0.174f}, {1, 4, 0.087f}, {2, 3, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nDifficulty);
        m_pShell->m_nDifficulty = c.nDifficulty;
        pPistol->m_bFirstShot = 1;
        crt::SeedRandom(77);
        crt::Random expected(77);
        const auto shot = FireKey(pPistol);
        EXPECT_EQ(pPistol->m_bFirstShot, 0);
        for (int i = 0; i < c.nDraws; ++i)
            expected.Next();
        EXPECT_EQ(crt::GlobalRandom().State(), expected.State());
        ASSERT_EQ(shot.size(), 1u);
        const Vector d = Direction(shot[0]);
        const float fDot = d.x * d0.x + d.y * d0.y + d.z * d0.z;
        const float fAngle = std::acos(std::min(1.0f, fDot));
        // Three turns of at most the widening each.
        EXPECT_LE(fAngle, c.fBound * 1.8f + 1e-3f);
        if (c.nDifficulty == 2) {
            EXPECT_NEAR(fAngle, 0.0f, 1e-3f);
        }
    }
}

TEST_F(WeaponTest, ABurstFiresOneShotPerFireKeyThenRests)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    CWeapon* pPistol = Make(1);
    ASSERT_NE(pPistol, nullptr);
    Run(2);
    m_Engine.ClearCaptures();
    Vector vFigure{};
    m_Engine.GetPosition(Figure()->m_hObject, &vFigure);
    pPistol->FireAt(vFigure.x, vFigure.y, vFigure.z, 3);
    EXPECT_EQ(pPistol->m_bFiring, 1);
    ASSERT_TRUE(RunUntil([&] { return !pPistol->m_bFiring; }, 60));
    EXPECT_EQ(Shots().size(), 3u);
    EXPECT_EQ(pPistol->m_nShotsLeft, 0);
    EXPECT_EQ(m_Engine.CurrentAnimation(pPistol->m_hObject),
              m_Engine.FindAnimation(pPistol->m_hObject, "static_model"));
    for (const Shot& s : Shots())
        EXPECT_EQ(s.nKind, SHOTHIT_ACTOR);
    EXPECT_FLOAT_EQ(Figure()->m_Damage.GetHealth(), 30.0f);
}

TEST_F(WeaponTest, SaveAndLoadRelinkTheOwnerAndSendTheWeaponAgain)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    CWeapon* pPistol = Make(1);
    ASSERT_NE(pPistol, nullptr);
    Run(2);
    pPistol->m_bFiring = 1;
    pPistol->m_nShotsLeft = 2;
    m_Engine.ClearCaptures();
    const std::vector<uint8_t> saved = SaveBlockOf(pPistol->m_hObject);
    pPistol->m_Owner.Unlink();
    pPistol->m_bFiring = 0;
    pPistol->m_nShotsLeft = 0;
    EXPECT_EQ(LoadBlockInto(pPistol->m_hObject, saved), 0u);
    EXPECT_EQ(pPistol->m_Owner.m_hTarget, p->m_hObject);
    EXPECT_EQ(pPistol->m_nWeaponType, WEAPON_PISTOL);
    EXPECT_EQ(pPistol->m_bFiring, 1);
    EXPECT_EQ(pPistol->m_nShotsLeft, 2);
    // The empty effect of the load, then the weapon in hand once more.
    EXPECT_GE(m_Engine.EffectMessages().size(), 1u);
    pPistol->m_bFirstUpdate = 1;
    pPistol->m_bFiring = 0;
    pPistol->OnEngineMessage(ENGMSG_UPDATE, nullptr, 0.0f);
    EXPECT_EQ(ObjectEffects(pPistol->m_hObject, SFX_WEAPON_IN_HAND), 1u);
}

TEST_F(WeaponTest, TheGrenadeLauncherCastsWithTheWeaponAsCaster)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    CWeapon* pLauncher = Make(5);
    ASSERT_NE(pLauncher, nullptr);
    Run(2);
    const size_t nBefore = Live("CSpellInst");
    pLauncher->m_vAimPoint = Vector{0.0f, 40.0f, 300.0f};
    pLauncher->m_bAimSet = 1;
    const auto shots = FireKey(pLauncher);
    EXPECT_TRUE(shots.empty());
    ASSERT_EQ(Live("CSpellInst"), nBefore + 1);
    CSpellInst* pInst = nullptr;
    const ClassHandle hInst = m_Engine.FindClass("CSpellInst");
    for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
        if (m_Engine.GetClassOf(h) == hInst)
            pInst = CSpellInst::FromHandle(h);
    ASSERT_NE(pInst, nullptr);
    EXPECT_EQ(pInst->m_hCaster.m_hTarget, pLauncher->m_hObject);
    EXPECT_EQ(pInst->m_hOwner.m_hTarget, pLauncher->m_hObject);
    // Detached: no talent.
    m_Engine.DetachObject(m_Engine.FindAttachmentOf(p->m_hObject, pLauncher->m_hObject));
    EXPECT_EQ(pLauncher->FireSpell(kGrenadeTalent), 0);
}

}  // namespace
}  // namespace shell_test
