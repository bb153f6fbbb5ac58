// What every character family shares: property tables, the variant's
// precreate, first updates, brain creation and the brain's state ids.
#include "Characters/tests/CharacterTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class CharacterFrame : public CharacterWorld {
protected:
    ClassRecord m_KillRecordingClass{};  // outlives the objects of the class
};

TEST_F(CharacterFrame, PropertyTablesRedeclareForTheClassAndItsDescendants)
{
    struct Case {
        const char* sClass;
        const char* sProp;
        uint16_t nFlags;
        const char* sDefault;  // null: not a string entry checked
    } cases[] = {
        {"CAIButcherBullA", "Properties", 0x120, nullptr},
        {"CAIButcherBullA", "ModelName", 0x4105, "models\\monsters\\bbull_1.abc"},
        {"CAIButcherBullC", "SkinName", 0x4101, ""},
        {"CAIButcherBullB", "Attributes", 0x101, ""},
        {"CAIButcherBullB", "Arsenal", 0x221, nullptr},
        {"CAIButcherBull", "Arsenal", 0x221, nullptr},  // the family hides group 4
        {"CAICow", "Arsenal", 0x220, nullptr},          // declares nothing
        {"CAIDog", "ModelName", 0x4104, ""},
        {"CAICowA", "ModelName", 0x4105, "models\\monsters\\cow_1.abc"},
        {"CAIDogA", "ModelName", 0x4105, "models\\monsters\\dog_1.abc"},
        {"CAICivilian", "GunStay", 0x100, nullptr},
        {"CAICivilian_", "SkinName", 0x4101, ""},
        {"CAICivilianManA", "SkinName", 0x4101, ""},     // from the intermediate
        {"CAICivilianManA", "Arsenal", 0x220, nullptr},  // the civilians keep group 4
        {"CAICivilianGirlA", "ModelName", 0x4105, "models\\characters\\girl_1.abc"},
    };
    for (const Case& c : cases) {
        const ClassRecord* pClass = RecordOf(c.sClass);
        ASSERT_NE(pClass, nullptr) << c.sClass;
        const PropertyEntry* p = PropertyOf(pClass, c.sProp);
        ASSERT_NE(p, nullptr) << c.sClass << " " << c.sProp;
        EXPECT_EQ(p->m_nFlags, c.nFlags) << c.sClass << " " << c.sProp;
        if (c.sDefault) {
            EXPECT_STREQ(p->m_sDefault, c.sDefault) << c.sClass << " " << c.sProp;
        }
    }
    const PropertyEntry* pA = PropertyOf(&CLASS_RECORD(CAICivilianManA), "SkinVariant");
    const PropertyEntry* pB = PropertyOf(&CLASS_RECORD(CAICivilianWomanB), "SkinVariant");
    ASSERT_TRUE(pA && pB);
    EXPECT_EQ(pA->m_fDefault, 1.0f);
    EXPECT_EQ(pB->m_fDefault, 2.0f);
    for (ClassRecord* p : CharacterClasses())
        EXPECT_EQ(p->m_dwFlags, p == &CLASS_RECORD(CAICivilian_) ? CLASSFLAG_RUNTIMEONLY : 0u)
            << p->m_sName;
}

TEST_F(CharacterFrame, AVariantKeepsItsOwnSetModelAndSkinWhateverTheLevelSays)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sClass;
        const char* sSet;
        const char* sModel;
        const char* sSkin;
        uint8_t nWeaponKind;
        uint8_t nAlignment;
    } cases[] = {
        {"CAICowA", "AICowA", "models\\monsters\\cow_1.abc", "skins\\monsters\\cow_1.dtx", 0, 1},
        {"CAIDogA", "AIDogA", "models\\monsters\\dog_1.abc", "skins\\monsters\\dog_1.dtx", 0, 2},
        {"CAIButcherBullB", "AIButcherBullB", "models\\monsters\\bbull_1.abc",
         "skins\\monsters\\bbull_2.dtx", 0, 2},
        // The civilians keep the level's weapon kind.
        {"CAICivilianManA", "AICivilianManA", "models\\characters\\manfat_1.abc",
         "skins\\characters\\manfat_1.dtx", 3, 0},
    };
    float z = 300.0f;
    for (const Case& c : cases) {
        CAIBase* p = SpawnCharacter(
            c.sClass, {0.0f, 40.0f, z += 100.0f}, "V",
            "Attributes Armed;ModelName models\\test\\grunt.abc;SkinName x.dtx;Weapon 3");
        ASSERT_NE(p, nullptr) << c.sClass;
        EXPECT_STREQ(p->m_sAttributeSet, c.sSet) << c.sClass;
        EXPECT_EQ(ModelOf(p->m_hObject), c.sModel) << c.sClass;
        EXPECT_EQ(SkinOf(p->m_hObject), c.sSkin) << c.sClass;
        EXPECT_EQ(p->m_nWeaponKind, c.nWeaponKind) << c.sClass;
        if (c.nWeaponKind == 0) {
            EXPECT_EQ(p->m_hWeapon.m_hTarget, 0u) << c.sClass << ": its own set names no weapon";
        }
        EXPECT_EQ(p->m_nAlignment, c.nAlignment) << c.sClass;
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

// A brain whose attaching fails.
class RefusingBrain : public CAIBrain {
public:
    int Start(CAIBase*, const void*) override { return 0; }
};

TEST_F(CharacterFrame, BrainCreationFirstMoodAndAFailingStart)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* pCow = SpawnCharacter("CAICowA", {0.0f, 40.0f, 400.0f}, "Cow");
    CAIBase* pCiv = SpawnCharacter("CAICivilianWomanB", {100.0f, 40.0f, 400.0f}, "Civ");
    CAIBase* pBull = SpawnCharacter("CAIButcherBullC", {-100.0f, 40.0f, 400.0f}, "Bull");
    ASSERT_TRUE(pCow && pCiv && pBull);
    EXPECT_NE(dynamic_cast<CAICowBrain*>(pCow->m_pBrain), nullptr);
    EXPECT_EQ(pCow->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
    EXPECT_NE(dynamic_cast<CAICivilianBrain*>(pCiv->m_pBrain), nullptr);
    EXPECT_EQ(pCiv->m_pBrain->m_nMood, AIMOOD_IDLE);
    EXPECT_NE(dynamic_cast<CAIButcherBullCBrain*>(pBull->m_pBrain), nullptr);
    EXPECT_EQ(pBull->m_pBrain->m_nState, BULLSTATE_FIGHT) << "the mood decides in its own state";

    // The first change of a new brain runs no exit handler: the thrown
    // state's would take the friction back.
    m_Engine.SetFrictionCoefficient(pCow->m_hObject, 7.0f);
    ASSERT_EQ(pCow->CreateBrain(), 1);
    EXPECT_EQ(m_Engine.GetFrictionCoefficient(pCow->m_hObject), 7.0f);

    EXPECT_EQ(CreateCharacterBrain<RefusingBrain>(*pCow, AIMOOD_AGGRESSIVE), 0);
    EXPECT_EQ(pCow->m_pBrain, nullptr);
}

TEST_F(CharacterFrame, BrainsDeclareEveryStateTheyCanBeSavedIn)
{
    // The maps are filled by the first constructions.
    CAICowBrain cow;
    CAIButcherBullCBrain bull;
    CAICivilianBrain civ;
    EXPECT_EQ(cow.m_nState, COWSTATE_THROWN + 1);
    EXPECT_EQ(bull.m_nState, BULLSTATE_CHARGE + 1);
    EXPECT_EQ(civ.m_nState, CIVSTATE_HOSTAGE + 1);
    EXPECT_TRUE(BrainDeclaresItsStates<CAICowBrain>());
    EXPECT_TRUE(BrainDeclaresItsStates<CAIButcherBullCBrain>());
    EXPECT_TRUE(BrainDeclaresItsStates<CAICivilianBrain>());
    EXPECT_TRUE(cow.IsKnownState(BRAINSTATE_HOSTAGE)) << "the shared states too";
}

// Records the kill instead of dying.
class KillRecordingCow : public CAICowA {
public:
    uint32_t OnKilled(ObjHandle, uint32_t, MessageHandle) override
    {
        ++m_nKills;
        return 0;
    }
    int m_nKills = 0;
};

TEST_F(CharacterFrame, OnKilledIsOverridableAndStillActorsCanBeLookedAt)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    ClassRecord& record = m_KillRecordingClass;
    FillClassRecord(&record, "CKillRecordingCow", &CLASS_RECORD(CAICowA), 0,
                    &engine_test::CreateInPlace<KillRecordingCow>, &engine_test::DestroyInPlace,
                    nullptr, nullptr, CLASS_RECORD(CAICowA).m_pProperties - 1,
                    CLASS_RECORD(CAICowA).m_nProperties + 1, sizeof(KillRecordingCow));
    RegisterTestClasses({&record});
    auto* pCow =
        SpawnCharacter<KillRecordingCow>("CKillRecordingCow", {0.0f, 40.0f, 400.0f}, "Cow");
    ASSERT_NE(pCow, nullptr);
    Run(2);  // past the damage grace
    const MessageHandle h =
        m_Engine.BeginObjectMessage(Player()->m_hObject, pCow->m_hObject, OBJMSG_KILLED);
    m_Engine.FinishMessage(h);
    EXPECT_EQ(pCow->m_nKills, 1);

    // A dog passes over a cow that has not moved since its last look
    // unless it checks still actors.
    CAIBase* pDog = SpawnCharacter("CAIDogA", {0.0f, 40.0f, 200.0f}, "Dog");
    ASSERT_NE(pDog, nullptr);
    EXPECT_EQ(pDog->m_bCheckStillActors, 0);
    pDog->m_AlignTimer.Start(0.0f);
    pDog->m_nEnemyLookFrame = static_cast<uint32_t>(pCow->m_nLastMoveFrame) + 1;
    pDog->m_hTarget.Unlink();
    pDog->LookForTargets();
    EXPECT_EQ(pDog->m_hTarget.m_hTarget, 0u);
    pDog->m_bCheckStillActors = 1;
    pDog->m_nEnemyLookFrame = static_cast<uint32_t>(pCow->m_nLastMoveFrame) + 1;
    pDog->LookForTargets();
    EXPECT_EQ(pDog->m_hTarget.m_hTarget, pCow->m_hObject);
}

}  // namespace
}  // namespace chartest
