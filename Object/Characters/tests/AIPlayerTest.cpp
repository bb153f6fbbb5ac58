// The player's AI double: its look taken from the first player, its hold,
// its invulnerability, its touches while it walks a path and its
// animations.
#include "Characters/tests/CharacterTestWorld.h"

#include "AI/AIMoveTasks.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class AIPlayerDouble : public CharacterWorld {
protected:
    CAIPlayer* Double(const char* sName = "Double")
    {
        return SpawnCharacter<CAIPlayer>("CAIPlayer", {0.0f, 40.0f, 600.0f}, sName);
    }
    // A model file name of the length under models\characters, written to
    // the sample deployment.
    std::string ModelNamed(size_t nLength)
    {
        const std::string sFolder = "models\\characters\\";
        std::string sName = sFolder + std::string(nLength - sFolder.size() - 4, 'm') + ".abc";
        if (nLength < 200)
            WriteText(DeployDir() / "run" / "models" / "characters" / sName.substr(sFolder.size()),
                      kPersonModel);
        return sName;
    }
};

TEST_F(AIPlayerDouble, WithoutAPlayerItKeepsItsOwnLook)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(m_Engine.LoadWorldText("floor", kFloor), 0);
    ASSERT_EQ(m_Engine.StartLevel(), 0);
    CAIPlayer* p = Double();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ModelOf(p->m_hObject), "models\\characters\\cain_1.abc");
    EXPECT_EQ(SkinOf(p->m_hObject), "skins\\characters\\cain_1.dtx");
    EXPECT_EQ(p->m_nCharacterId, 12);
    EXPECT_EQ(p->m_sAttributeSet, CString("AIPlayer"));
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_GOOD);
    EXPECT_EQ(p->m_pBrain, nullptr) << "no brain";
}

TEST_F(AIPlayerDouble, ThePlayersLookWhenItsNamesFitTheRecord)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    struct Case {
        size_t nLength;
        bool bTaken;
    } cases[] = {{127, true}, {128, false}, {255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLength);
        const std::string sModel = ModelNamed(c.nLength);
        const std::string sSkin = "skins\\characters\\" + std::string(c.nLength - 21, 's') + ".dtx";
        ASSERT_EQ(sSkin.size(), c.nLength);
        m_Engine.SetModelFiles(pPlayer->m_hObject, sModel.c_str(), sSkin.c_str());
        CAIPlayer* p = Double();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ModelOf(p->m_hObject), c.bTaken ? sModel : "models\\characters\\cain_1.abc");
        EXPECT_EQ(SkinOf(p->m_hObject), c.bTaken ? sSkin : "skins\\characters\\cain_1.dtx");
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(AIPlayerDouble, HeldItRunsNoScriptsAndNothingHurtsIt)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIPlayer* p = Double();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_bInvulnerable, 1);
    EXPECT_TRUE(p->m_Damage.IsInvulnerable());
    EXPECT_EQ(p->m_bAutoFace, 0);
    EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject) & RENDERFLAG_BIT0, 0u);
    const float fHealth = p->GetDamage().GetHealth();
    Hurt(p, -50.0f, pPlayer->m_hObject);
    Run(1);
    EXPECT_EQ(p->GetDamage().GetHealth(), fHealth);

    p->OnTriggerString("HOLD 1", 0);
    p->OnTriggerString("SCRIPT;SETWALKANI Sneak", 0);
    Run(5);
    EXPECT_TRUE(p->m_sWalkAnim.IsEmpty()) << "held";
    p->OnTriggerString("HOLD 0", 0);
    Run(2);
    EXPECT_EQ(p->m_sWalkAnim, CString("Sneak"));
}

TEST_F(AIPlayerDouble, OnAPathItRemovesTheHostileCharactersThatTouchIt)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIPlayer* p = Double();
    ASSERT_NE(p, nullptr);
    CAIBase* pDog = SpawnCharacter("CAIDogA", {300.0f, 40.0f, 600.0f}, "Dog");
    CAIBase* pChild = SpawnCharacter("CAIPsionicBoyA", {-300.0f, 40.0f, 600.0f}, "Child");
    ASSERT_TRUE(pDog && pChild);
    const auto touch = [&](CAIBase* pToucher) {
        p->OnEngineMessage(ENGMSG_TOUCHNOTIFY, EngineHandleToData(pToucher->m_hObject), 0.0f);
    };
    constexpr uint32_t kSolidFall = OBJFLAG_GRAVITY | OBJFLAG_SOLID;

    // Not on a path: the common handling only.
    touch(pDog);
    EXPECT_EQ(p->m_hToucher.m_hTarget, pDog->m_hObject);
    EXPECT_GT(pDog->GetDamage().GetHealth(), 0.0f);
    EXPECT_EQ(m_Engine.GetObjFlags(pDog->m_hObject) & kSolidFall, kSolidFall);

    p->m_Path.AddTail(0);
    const AITaskFollowPathParams params{&p->m_Path, 0};
    ASSERT_EQ(p->StartTask(AITASK_FOLLOWPATH, &params, 1), 1);
    p->CommitTask();
    ASSERT_EQ(p->CurrentTaskType(), AITASK_FOLLOWPATH);
    touch(pChild);
    EXPECT_EQ(p->m_hToucher.m_hTarget, pChild->m_hObject);
    EXPECT_GT(pChild->GetDamage().GetHealth(), 0.0f) << "a good character stays";
    EXPECT_EQ(m_Engine.GetObjFlags(pChild->m_hObject) & kSolidFall, kSolidFall);
    touch(pDog);
    EXPECT_EQ(pDog->GetDamage().GetHealth(), 0.0f);
    EXPECT_EQ(m_Engine.GetObjFlags(pDog->m_hObject) & kSolidFall, 0u);
    EXPECT_EQ(pDog->GetDamage().m_Damager.m_hTarget, 0u) << "no damager";
}

TEST_F(AIPlayerDouble, TheAnimations)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    // The doubles take the player's model: one with the stands.
    m_Engine.SetModelFiles(pPlayer->m_hObject, "models\\characters\\cain_1.abc",
                           "skins\\characters\\cain_1.dtx");
    CAIPlayer* p = Double();
    ASSERT_NE(p, nullptr);
    Run(2);
    EXPECT_EQ(AnimationOf(p->m_hObject), "Idle") << "the start animation without a weapon";
    struct Case {
        bool bWeapon;
        bool bRun;
        const char* sIdleSet;
        const char* sWalkSet;
        const char* sIdle;
        const char* sWalk;
    } cases[] = {
        {false, false, "", "", "Idle", "Walk"},         {false, true, "", "", "Idle", "Run"},
        {true, false, "", "", "GunPoint", "WalkGun"},   {true, true, "", "", "GunPoint", "RunGun"},
        {true, true, "Wave", "Sneak", "Wave", "Sneak"},
    };
    for (const Case& c : cases) {
        if (c.bWeapon)
            p->m_hWeapon.Link(p->m_hObject, Player()->m_hObject);
        else
            p->m_hWeapon.Unlink();
        p->m_bRun = c.bRun ? 1 : 0;
        p->m_sIdleAnim = c.sIdleSet;
        p->m_sWalkAnim = c.sWalkSet;
        EXPECT_STREQ(p->GetIdleAnim(), c.sIdle);
        EXPECT_STREQ(p->GetWalkAnim(), c.sWalk);
    }

    // With a weapon from the start: the gun stance.
    CAIPlayer* pArmed = Double("Armed");
    ASSERT_NE(pArmed, nullptr);
    pArmed->m_bSetStartAnim = 1;
    pArmed->m_hWeapon.Link(pArmed->m_hObject, Player()->m_hObject);
    Run(2);
    EXPECT_EQ(AnimationOf(pArmed->m_hObject), "GunPoint");
    EXPECT_EQ(pArmed->m_bSetStartAnim, 0);
}

}  // namespace
}  // namespace chartest
