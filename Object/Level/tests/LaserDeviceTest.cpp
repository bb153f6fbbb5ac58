// The laser device: its blink at the activation rate, ON and OFF, damage
// only while the beam is on, and a stored form that keeps the damage.
#include "Level/LaserDevice.h"
#include "Level/tests/LevelPuzzleFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using level_puzzle_test::LevelPuzzleWorld;

class LaserDevices : public LevelPuzzleWorld {
protected:
    std::vector<ClassRecord*> ExtraClasses() override
    {
        return {&CLASS_RECORD(CVolumeBrush), &CLASS_RECORD(CDamageVolumeBrush),
                &CLASS_RECORD(CLaserDevice)};
    }
    // One contact of the object handed to the device -> the health changes
    // the object received from it.
    size_t Hurt(CLaserDevice* pLaser, ObjHandle hObject)
    {
        const size_t nBefore = HealthMessages(hObject);
        CContainerContact contact{};
        contact.m_hObject = hObject;
        pLaser->OnEngineMessage(ENGMSG_CONTAINEREFFECT, &contact, 0.0f);
        return HealthMessages(hObject) - nBefore;
    }
    static size_t HealthMessages(ObjHandle hObject)
    {
        size_t n = 0;
        for (const auto& m : shell_test::Received())
            n += m.hTarget == hObject && m.nId == OBJMSG_ALTERHEALTH;
        return n;
    }
};

TEST_F(LaserDevices, BlinksAtItsRateOnceSwitchedOn)
{
    auto* pLaser = MakeAs<CLaserDevice>("CLaserDevice", "Laser", "ActivationRate 2");
    ASSERT_NE(pLaser, nullptr);
    EXPECT_EQ(pLaser->m_bOn, 0);
    RunFor(1.0f);
    EXPECT_EQ(pLaser->m_bOn, 0);  // nothing until ON
    Text(pLaser->m_hObject, "ON");
    const float fStart = m_Engine.GetGameTime();
    struct Step {
        float fAt;
        bool bOn;
    };
    const Step steps[] = {{0.5f, true},  {1.9f, true}, {2.1f, false},
                          {3.9f, false}, {4.1f, true}, {6.1f, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.fAt);
        while (m_Engine.GetGameTime() - fStart < s.fAt - 0.001f)
            m_Engine.RunFrame();
        EXPECT_EQ(pLaser->m_bOn, s.bOn ? 1 : 0);
        EXPECT_EQ(m_Engine.GetObjFlags(pLaser->m_hObject), s.bOn ? OBJFLAG_VISIBLE : 0u);
    }
    // OFF stops it off; ON starts the blink again with the beam on.
    Text(pLaser->m_hObject, "OFF");
    RunFor(5.0f);
    EXPECT_EQ(pLaser->m_bOn, 0);
    Text(pLaser->m_hObject, "on");
    EXPECT_EQ(pLaser->m_bOn, 1);
    RunFor(2.1f);
    EXPECT_EQ(pLaser->m_bOn, 0);
}

TEST_F(LaserDevices, HurtsOnlyWhileOn)
{
    auto* pLaser = MakeAs<CLaserDevice>("CLaserDevice", "Laser",
                                        "ActivateImmediately 1;ActivationRate 100;DamagePerRate 5");
    ASSERT_NE(pLaser, nullptr);
    EXPECT_EQ(pLaser->m_bOn, 1);
    const ObjHandle hVictim = Make("ShellTestTarget", "Victim", "")->m_hObject;
    EXPECT_EQ(Hurt(pLaser, hVictim), 1u);
    Text(pLaser->m_hObject, "OFF");
    RunFor(1.1f);  // past the damage brush's second
    EXPECT_EQ(Hurt(pLaser, hVictim), 0u);
    Text(pLaser->m_hObject, "ON");
    EXPECT_EQ(Hurt(pLaser, hVictim), 1u);
}

TEST_F(LaserDevices, LoadedDeviceKeepsItsDamage)
{
    auto* pLaser = MakeAs<CLaserDevice>(
        "CLaserDevice", "Laser", "ActivateImmediately 1;ActivationRate 3;DamagePerRate 7;Rate 1");
    const std::vector<uint8_t> bytes = SaveBlockOf(pLaser->m_hObject);
    auto* pCopy = MakeAs<CLaserDevice>("CLaserDevice", "Copy", "");
    ASSERT_EQ(LoadBlockInto(pCopy->m_hObject, bytes), 0u);
    EXPECT_EQ(pCopy->m_bOn, 1);
    EXPECT_FLOAT_EQ(pCopy->m_fActivationRate, 3.0f);
    EXPECT_FLOAT_EQ(pCopy->m_fDamagePerRate, 7.0f);
    EXPECT_FLOAT_EQ(pCopy->HitAmount(), 7.0f);
    const ObjHandle hVictim = Make("ShellTestTarget", "Victim", "")->m_hObject;
    EXPECT_EQ(Hurt(pCopy, hVictim), 1u);
}

}  // namespace
