// The laser trigger's cycle (characters only, once per reset delay, back on
// after OFF) and its stored form.
#include "Level/tests/LevelPuzzleFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using level_puzzle_test::LevelPuzzleWorld;

class Lasers : public LevelPuzzleWorld {
protected:
    void Touch(ObjHandle hObject, ObjHandle hToucher)
    {
        m_Engine.SendEngineMessage(hObject, ENGMSG_TOUCHNOTIFY, EngineHandleToData(hToucher), 0.0f);
    }
};

TEST_F(Lasers, TriggerFiresOncePerResetDelayForCharactersOnly)
{
    Receiver("Bell");
    auto* pLaser = MakeAs<CLaserTrigger>(
        "CLaserTrigger", "Beam",
        "ActivateImmediately 1;ResetDelay 2;TriggerObject Bell;TriggerMessage RING");
    ASSERT_NE(pLaser, nullptr);
    EXPECT_EQ(pLaser->m_bOn, 1);
    EXPECT_EQ(m_Engine.GetObjFlags(pLaser->m_hObject), 0x10001u);
    const ObjHandle hActor = Make("CActor", "A1", "", {600.0f, 20.0f, 0.0f})->m_hObject;
    const ObjHandle hProp = Make("CQelBase", "Prop", "")->m_hObject;
    Touch(pLaser->m_hObject, hProp);
    EXPECT_TRUE(Received().empty());
    Touch(pLaser->m_hObject, hActor);
    Touch(pLaser->m_hObject, hActor);
    EXPECT_EQ(Received(), std::vector<std::string>{"Bell:RING"});
    // OFF while it waits: on again after the delay.
    Text(pLaser->m_hObject, "OFF");
    EXPECT_EQ(m_Engine.GetObjFlags(pLaser->m_hObject), 0u);
    RunFor(1.9f);
    Touch(pLaser->m_hObject, hActor);
    EXPECT_EQ(Received().size(), 1u);
    RunFor(0.2f);
    EXPECT_EQ(pLaser->m_bOn, 1);
    EXPECT_EQ(m_Engine.GetObjFlags(pLaser->m_hObject), 0x10001u);
    Touch(pLaser->m_hObject, hActor);
    EXPECT_EQ(Received().size(), 2u);
    // OFF while armed: touches do nothing; ON arms it again.
    RunFor(2.1f);
    Text(pLaser->m_hObject, "off");
    Touch(pLaser->m_hObject, hActor);
    EXPECT_EQ(Received().size(), 2u);
    Text(pLaser->m_hObject, "ON");
    Touch(pLaser->m_hObject, hActor);
    EXPECT_EQ(Received().size(), 3u);
}

TEST_F(Lasers, TriggerWithoutMessageOrDelayStillCycles)
{
    auto* pLaser =
        MakeAs<CLaserTrigger>("CLaserTrigger", "Beam", "ActivateImmediately 1;ResetDelay 0");
    const ObjHandle hActor = Make("CActor", "A1", "", {600.0f, 20.0f, 0.0f})->m_hObject;
    Touch(pLaser->m_hObject, hActor);
    EXPECT_EQ(pLaser->m_bTriggered, 1);
    m_Engine.RunFrame();
    EXPECT_EQ(pLaser->m_bTriggered, 0);
    EXPECT_TRUE(Received().empty());
    // Not switched on at first when the level says so.
    auto* pIdle = MakeAs<CLaserTrigger>("CLaserTrigger", "Beam2", "ActivateImmediately 0");
    EXPECT_EQ(pIdle->m_bOn, 0);
    EXPECT_EQ(m_Engine.GetObjFlags(pIdle->m_hObject), 0x10001u);  // the record's flags
}

TEST_F(Lasers, TriggerSurvivesASaveAndALoad)
{
    auto* pLaser = MakeAs<CLaserTrigger>(
        "CLaserTrigger", "Beam",
        ("ActivateImmediately 1;ResetDelay 7;ResetOnActivate 1;TriggerMessage RING;TriggerObject " +
         std::string(80, 'b'))
            .c_str());
    EXPECT_EQ(std::string(pLaser->m_szTriggerObject), std::string(63, 'b'));
    const std::vector<uint8_t> bytes = SaveBlockOf(pLaser->m_hObject);
    auto* pCopy = MakeAs<CLaserTrigger>("CLaserTrigger", "Copy", "ActivateImmediately 0");
    ASSERT_EQ(LoadBlockInto(pCopy->m_hObject, bytes), 0u);
    EXPECT_FLOAT_EQ(pCopy->m_fResetDelay, 7.0f);
    EXPECT_EQ(pCopy->m_bResetOnActivate, 1);
    EXPECT_EQ(pCopy->m_bActivateImmediately, 1);
    EXPECT_EQ(pCopy->m_bOn, 1);
    EXPECT_STREQ(pCopy->m_szTriggerMessage, "RING");
    EXPECT_EQ(std::string(pCopy->m_szTriggerObject), std::string(63, 'b'));
}

}  // namespace
