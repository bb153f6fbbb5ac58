// The keypad's whole road: a scripted client's entries and its "done"
// travel as CMSG_OBJECT_MESSAGE through the shell to the keypad, and the
// keypad's answers come back to that client.
#include "Level/Keypad.h"
#include "Player/tests/PlayerUpdateWorld.h"

#include <ClientScript.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using shell_test::PlayerUpdateTest;

class KeypadRoad : public PlayerUpdateTest {
protected:
    void SetUp() override
    {
        PlayerUpdateTest::SetUp();
        RegisterTestClasses({&CLASS_RECORD(CKeypad)});
    }
};

TEST_F(KeypadRoad, ScriptedEntriesReachTheKeypadThroughTheShell)
{
    ASSERT_NE(Ready(), nullptr);
    CObjectCreateRecord rec = VisibleRecord("Keypad1", {0.0f, 20.0f, 100.0f});
    auto* pKeypad = static_cast<CKeypad*>(static_cast<CQelBase*>(
        SpawnFrom("CKeypad", &rec, "Code 4711;TriggerTarget Door;TriggerMessage OPEN")));
    ASSERT_NE(pKeypad, nullptr);
    CObjectCreateRecord door = VisibleRecord("Door", {0.0f, 20.0f, 400.0f});
    const ObjHandle hDoor = SpawnFrom("ShellTestTarget", &door)->m_hObject;

    // The keypad takes entries only from the player whose screen it opened.
    char sScript[256];
    const double t = m_Engine.GetClockSeconds();
    std::snprintf(sScript, sizeof sScript,
                  "%.3f use Keypad1\n%.3f keypad Keypad1 1234\n%.3f keypad Keypad1 4711\n"
                  "%.3f keypad-done Keypad1\n",
                  t, t + 0.1, t + 0.2, t + 0.4);
    testclient::ClientScript script;
    std::string sError;
    ASSERT_TRUE(testclient::ClientScript::Parse(sScript, &script, &sError)) << sError;
    m_pClient->SetScript(script);
    Run(20);
    EXPECT_EQ(m_pClient->m_KeypadEvents,
              (std::vector<std::string>{"open", "rejected", "accepted"}));
    EXPECT_EQ(pKeypad->m_bSolved, 1);
    size_t nOpens = 0;
    for (const auto& m : shell_test::Received())
        nOpens += m.hTarget == hDoor && m.nId == OBJMSG_TRIGGER;
    EXPECT_EQ(nOpens, 1u);
}

}  // namespace
