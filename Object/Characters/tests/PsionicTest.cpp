// The psionic children and the psi inmates: their variants, the pushes that
// reach a child however it is protected, and their enmity.
#include "Characters/tests/CharacterTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class Psionic : public CharacterWorld {
protected:
    void Push(CAIBase* p, ObjHandle hSender, const Vector& v)
    {
        const MessageHandle h =
            m_Engine.BeginObjectMessage(hSender, p->m_hObject, OBJMSG_ACCELERATE);
        m_Engine.WriteVector(h, v);
        m_Engine.FinishMessage(h);
    }
    Vector Velocity(CAIBase* p)
    {
        Vector v{};
        m_Engine.GetVelocity(p->m_hObject, &v);
        return v;
    }
};

TEST_F(Psionic, TheVariantsTheirLooksAndSides)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sClass;
        int32_t nId;
        const char* sModel;
        const char* sSkin;
        int32_t nAlignment;
    } cases[] = {
        {"CAIPsionicBoyA", 40, "models\\characters\\boy_1.abc", "skins\\characters\\boy_1.dtx",
         ALIGNMENT_GOOD},
        {"CAIPsionicBoyB", 41, "models\\characters\\boy_1.abc", "skins\\characters\\boy_2.dtx",
         ALIGNMENT_GOOD},
        {"CAIPsionicGirlA", 42, "models\\characters\\girl_1.abc", "skins\\characters\\girl_1.dtx",
         ALIGNMENT_GOOD},
        {"CAIPsionicGirlB", 43, "models\\characters\\girl_1.abc", "skins\\characters\\girl_2.dtx",
         ALIGNMENT_GOOD},
        {"CAIPsionicGirlC", 44, "models\\characters\\girl_1.abc", "skins\\characters\\girl_3.dtx",
         ALIGNMENT_GOOD},
        {"CAIPsiInmateA", 38, "models\\characters\\manshirt_1.abc",
         "skins\\characters\\manshirt_12.dtx", ALIGNMENT_EVIL},
        {"CAIPsiInmateB", 39, "models\\characters\\manshirt_1.abc",
         "skins\\characters\\manshirt_7.dtx", ALIGNMENT_EVIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sClass);
        EXPECT_EQ(PropertyOf(RecordOf(c.sClass), "Arsenal")->m_nFlags, 0x221);
        EXPECT_STREQ(PropertyOf(RecordOf(c.sClass), "ModelName")->m_sDefault, c.sModel);
        CAIBase* p = SpawnCharacter(c.sClass, {0.0f, 40.0f, 2500.0f}, "P");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_nCharacterId, c.nId);
        EXPECT_EQ(p->m_sAttributeSet, CString(c.sClass + 1));
        EXPECT_EQ(ModelOf(p->m_hObject), c.sModel);
        EXPECT_EQ(SkinOf(p->m_hObject), c.sSkin);
        EXPECT_EQ(p->m_nAlignment, c.nAlignment);
        EXPECT_EQ(typeid(*p->m_pBrain), typeid(CAIBrain)) << "the generic brain";
        EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
    CAIBase* pChild = SpawnCharacter("CAIPsionicGirlA", {0.0f, 40.0f, 2500.0f}, "Child");
    CAIBase* pInmate = SpawnCharacter("CAIPsiInmateB", {300.0f, 40.0f, 2500.0f}, "Inmate");
    ASSERT_TRUE(pChild && pInmate);
    EXPECT_EQ(pChild->IsEnemy(pInmate), 1);
    EXPECT_EQ(pInmate->IsEnemy(pChild), 1);
    pChild->m_bRun = 1;
    EXPECT_STREQ(pChild->GetWalkAnim(), "Walk") << "a child walks even when it runs";
}

TEST_F(Psionic, PushesReachAChildHoweverItIsProtected)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIBase* pDog = SpawnCharacter("CAIDogA", {-900.0f, 40.0f, 2500.0f}, "Dog");
    ASSERT_NE(pDog, nullptr);
    enum Sender { kPlayer, kOther };
    struct Case {
        const char* sWhat;
        const char* sClass;
        bool bInvulnerable;
        bool bStrictPath;
        Sender eSender;
        bool bKnockedBack;
        bool bMissionFailed;
    } cases[] = {
        {"child", "CAIPsionicBoyA", false, false, kOther, true, false},
        {"invulnerable child", "CAIPsionicBoyB", true, false, kOther, true, false},
        {"child on a strict path", "CAIPsionicGirlA", false, true, kOther, false, false},
        {"invulnerable child on a strict path", "CAIPsionicGirlB", true, true, kOther, false,
         false},
        {"inmate", "CAIPsiInmateA", false, false, kOther, true, false},
        {"invulnerable inmate", "CAIPsiInmateB", true, false, kOther, false, false},
        {"inmate on a strict path", "CAIPsiInmateA", false, true, kOther, false, false},
        {"inmate pushed by the player", "CAIPsiInmateB", false, false, kPlayer, true, false},
        // Last: the mission fails once.
        {"child pushed by the player", "CAIPsionicGirlC", false, false, kPlayer, true, true},
    };
    Vector vInmateVelocity{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CAIBase* p = SpawnCharacter(c.sClass, {0.0f, 40.0f, 2500.0f}, "P");
        ASSERT_NE(p, nullptr);
        HoldLooks(p);
        p->m_Damage.SetInvulnerable(c.bInvulnerable);
        p->m_bStrictPath = c.bStrictPath ? 1 : 0;
        const size_t nFailures = m_pClient->m_MissionFailures.size();
        Push(p, c.eSender == kPlayer ? pPlayer->m_hObject : pDog->m_hObject, {600.0f, 0.0f, 0.0f});
        EXPECT_EQ(p->m_pBrain->m_nState == BRAINSTATE_KNOCKBACK, c.bKnockedBack);
        EXPECT_EQ(p->m_pNextTask && p->m_pNextTask->GetType() == AITASK_PAIN, c.bKnockedBack);
        if (c.bKnockedBack) {
            // One knock-back: the common handling's second one is refused.
            const Vector v = Velocity(p);
            EXPECT_GT(v.x, 0.0f);
            if (std::string(c.sWhat) == "inmate")
                vInmateVelocity = v;
            else if (vInmateVelocity.x > 0.0f) {
                EXPECT_FLOAT_EQ(v.x, vInmateVelocity.x);
            }
        }
        Run(2);
        EXPECT_EQ(m_pClient->m_MissionFailures.size() > nFailures, c.bMissionFailed);
        if (c.bMissionFailed) {
            EXPECT_EQ(m_pClient->m_MissionFailures.back(), 6502u) << "an innocent was hurt";
        }
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

}  // namespace
}  // namespace chartest
