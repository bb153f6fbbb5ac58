// Civilians: skins, script flags, hostages, panic and hands-up flight.
#include "Characters/tests/CharacterTestWorld.h"

#include "AI/AIMoveTasks.h"
#include "Framework/ObjectMsgs.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

// The player's hand item while it holds the gun.
constexpr uint8_t kGun = 4;

class Civilian : public CharacterWorld {
protected:
    CAICivilian* Civ(const char* sClass, const std::string& sProps = "",
                     Vector vPos = {0.0f, 40.0f, 400.0f})
    {
        return SpawnCharacter<CAICivilian>(sClass, vPos, "Civ", sProps);
    }
    void Script(CAIBase* p, const char* sText)
    {
        p->QueueScript(0, sText);
        p->RunScripts();
    }
};

TEST_F(Civilian, SkinVariantPicksTheSkin)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sProps;
        uint8_t nVariant;
    } cases[] = {{"SkinVariant 0", 1}, {"SkinVariant 1", 1},     {"SkinVariant -1", 1},
                 {"SkinVariant 2", 2}, {"SkinVariant 300", 255}, {"", 1}};
    for (const Case& c : cases) {
        CAICivilian* p = Civ("CAICivilianManB", c.sProps);
        ASSERT_NE(p, nullptr) << c.sProps;
        EXPECT_EQ(p->m_nSkinVariant, c.nVariant) << c.sProps;
        const std::string sSkin =
            "skins\\characters\\manshirt_" + std::to_string(c.nVariant) + ".dtx";
        EXPECT_EQ(SkinOf(p->m_hObject), sSkin) << c.sProps;
        EXPECT_STREQ(p->m_sSkin, sSkin.c_str());
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
    CAICivilian* pB = Civ("CAICivilianWomanB");
    ASSERT_NE(pB, nullptr);
    EXPECT_EQ(SkinOf(pB->m_hObject), "skins\\characters\\womanskirt_2.dtx");
}

TEST_F(Civilian, ASkinTextIsFilledNeverFormatted)
{
    const std::string s127(127, 'k'), s128 = std::string(126, 'k') + "%d";
    struct Case {
        const char* sWhat;
        std::string sIn;
        bool bOk;
        std::string sOut;
    } cases[] = {
        {"the table's pattern", "skins\\characters\\girl_%d.dtx", true,
         "skins\\characters\\girl_7.dtx"},
        {"no %d", "skins\\a.dtx", true, "skins\\a.dtx"},
        {"two %d", "a%db%d.dtx", true, "a%db%d.dtx"},
        {"other patterns", "%s%n%x", true, "%s%n%x"},
        {"127 characters", s127, true, s127},
        {"too long once filled", s128, false, ""},
    };
    for (const Case& c : cases) {
        char sOut[260] = "";
        EXPECT_EQ(FormatCivilianSkin(c.sIn.c_str(), c.sWhat[0] == 't' && c.bOk ? 7 : 10, sOut,
                                     sizeof sOut, 127),
                  c.bOk)
            << c.sWhat;
        if (c.bOk) {
            EXPECT_EQ(std::string(sOut), c.sOut) << c.sWhat;
        }
    }
    // A placed family base keeps the level's skin name, its "%d" filled.
    ASSERT_NE(ReadyAt(1), nullptr);
    CAICivilian* p = Civ("CAICivilian",
                         "ModelName models\\test\\grunt.abc;SkinName sk%s%n_%d.dtx;SkinVariant 4");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(SkinOf(p->m_hObject), "sk%s%n_4.dtx");
}

TEST_F(Civilian, ScriptFlagsAndAnimationsWithHandsUp)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAICivilian* p = Civ("CAICivilianGirlA", "GunStay 1");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_bGunStay, 1);
    Script(p, "GUNSTAY");
    EXPECT_EQ(p->m_bGunStay, 1) << "no argument leaves the flag";
    Script(p, "GUNSTAY 0;GUNHOSTAGE 1");
    EXPECT_EQ(p->m_bGunStay, 0);
    EXPECT_EQ(p->m_bGunHostage, 1);

    EXPECT_STREQ(p->GetIdleAnim(), "Idle");
    p->m_bHandsUp = 1;
    EXPECT_STREQ(p->GetIdleAnim(), "IdleHandsUp");
    p->m_bRun = 0;
    EXPECT_STREQ(p->GetWalkAnim(), "WalkHandsUp");
    p->m_bRun = 1;
    EXPECT_STREQ(p->GetWalkAnim(), "RunHandsUp");
    p->m_bHandsUp = 0;

    // A flee raises the hands and its end restores them.
    CAITask* pTask = p->CreateTask(AITASK_FLEE);
    ASSERT_NE(dynamic_cast<CAICivilianTaskFlee*>(pTask), nullptr);
    AITaskFleeParams params{Player()->m_hObject, Vector{}, 1000.0f, 1};
    ASSERT_EQ(pTask->Start(p, &params), 1);
    EXPECT_EQ(p->m_bHandsUp, 1);
    delete pTask;
    EXPECT_EQ(p->m_bHandsUp, 0);
}

TEST_F(Civilian, HostageUntilFourTasksOrTheGunIsLowered)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CPlayer* pPlayer = Player();
    CAICivilian* p = Civ("CAICivilianManC");
    CAIBase* pCow = SpawnCharacter("CAICowA", {300.0f, 40.0f, 400.0f}, "Cow");
    ASSERT_TRUE(p && pCow);
    auto* pBrain = static_cast<CAICivilianBrain*>(p->m_pBrain);

    // A target that is not a player (the script names it): hands down,
    // state unchanged.
    const int32_t nBefore = pBrain->m_nState;
    Script(p, "TAKENHOSTAGE Cow");
    EXPECT_EQ(p->m_hTarget.m_hTarget, pCow->m_hObject);
    EXPECT_EQ(p->m_bHandsUp, 0);
    EXPECT_EQ(pBrain->m_nState, nBefore);
    EXPECT_EQ(pBrain->BeginHostage(), 0);

    pPlayer->m_nHeldItem = kGun;
    p->SetTarget(pPlayer->m_hObject, 0);
    ASSERT_EQ(pBrain->BeginHostage(), 1);
    EXPECT_EQ(pBrain->m_nState, CIVSTATE_HOSTAGE);
    EXPECT_EQ(p->m_bHandsUp, 1);
    EXPECT_EQ(p->IsEnemy(pPlayer), 1);
    // Four hostage tasks end: then idle, hands down.
    int nStarts = 1;
    for (int i = 0; i < 4 && pBrain->m_nState == CIVSTATE_HOSTAGE; ++i) {
        p->CommitTask();
        ASSERT_NE(p->m_pCurTask, nullptr);
        p->m_pCurTask->m_bDone = 1;
        pBrain->UpdateState();
        nStarts += p->m_pNextTask && p->m_pNextTask->GetType() == AITASK_TAKENHOSTAGE;
    }
    EXPECT_EQ(nStarts, 4);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_IDLE);
    EXPECT_EQ(p->m_bHandsUp, 0);

    // The gun lowered (or the target gone) ends it at once.
    for (bool bGone : {false, true}) {
        p->CommitTask();
        p->SetTarget(pPlayer->m_hObject, 0);
        ASSERT_EQ(pBrain->BeginHostage(), 1);
        p->CommitTask();
        if (bGone)
            p->m_hTarget.Unlink();
        else
            pPlayer->m_nHeldItem = 0;
        pBrain->UpdateState();
        EXPECT_EQ(pBrain->m_nMood, AIMOOD_IDLE) << bGone;
        EXPECT_EQ(p->m_bHandsUp, 0) << bGone;
        pPlayer->m_nHeldItem = kGun;
    }
}

TEST_F(Civilian, AHurtCivilianPanicsAndFleesWithHandsUp)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAICivilian* p = Civ("CAICivilianWomanA");
    ASSERT_NE(p, nullptr);
    Run(2);
    EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_IDLE);
    EXPECT_EQ(p->m_pBrain->ReactMoodIdle(), 0) << "unhurt, it looks for nobody";
    p->GetDamage().SetHealth(p->GetDamage().GetMaxHealth() - 1.0f, 0, false);
    EXPECT_EQ(p->m_pBrain->ReactMoodIdle(), 1);
    EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_PANIC);
}

}  // namespace
}  // namespace chartest
