// The module's readers and writers under the locale of an operator's desktop
// (a decimal comma; 'i' and 'I' no case pair under tr_TR): talent text,
// the command language, console object messages and the engine's console
// read and write as in the C locale.
#include "Framework/CommandMgr.h"
#include "Protocol/MessageIds.h"
#include "Talents/BaseEffect.h"
#include "tests/ShellTestWorld.h"
#include "tests/SpellTextHelpers.h"
#include "tests/TriggerTestWorld.h"

#include "../../platform/runtime/tests/OperatorLocale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OperatorLocaleTalents, TextReadsAndWritesAsInTheCLocale)
{
    const std::string text = spelltest::InPhase(
        "BEGIN_FX \"Glow\"\nSize=1.5\nColor=<0.5, 0.25, 3.0>\nPulse=0.5, 0x10\nEND_FX\n"
        "BEGIN_EFFECT ALTER_ATTRIBUTES\ntmStart=0.5\nDuration=2.0\nRate=0.25\nFloat1=2.5\n"
        "END_EFFECT\n");
    const std::unique_ptr<CBaseSpellDef> inC = spelltest::ParseOne(text);
    ASSERT_TRUE(inC);
    const std::string sCanonical = inC->GetCanonicalText();
    ASSERT_NE(sCanonical.find("0.250000"), std::string::npos) << sCanonical;
    const std::string sWhy = crt_testing::UnderEveryOperatorLocale([&] {
        const std::unique_ptr<CBaseSpellDef> def = spelltest::ParseOne(text);
        ASSERT_TRUE(def);
        const auto* pEffect =
            static_cast<const CAlterAttributes*>(def->m_Phases.First()->m_Effects.First());
        EXPECT_EQ(pEffect->m_fRate, 0.25f);
        EXPECT_EQ(pEffect->m_fFloat1, 2.5f);
        EXPECT_EQ(def->GetCanonicalText(), sCanonical);
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

class OperatorLocaleCommands : public trigger_test::TriggerWorld {};

TEST_F(OperatorLocaleCommands, CommandsAndTheConsoleReadAndWriteAsInTheCLocale)
{
    const ObjHandle hR1 = Spawn("TestReceiver", "R1");
    ASSERT_NE(hR1, 0u);
    const std::string sWhy = crt_testing::UnderEveryOperatorLocale([&] {
        // A command word in any case; a delay of a fraction of a second.
        for (const char* sCommand : {"DELAY 0.5 (MSG R1 X)", "delayid d 0.75 (msg R1 X)"}) {
            SCOPED_TRACE(sCommand);
            trigger_test::Log().clear();
            const float fStart = m_Engine.GetGameTime();
            EXPECT_TRUE(CCommandMgr::ProcessCmd(nullptr, sCommand, -1));
            Frames(8);
            const std::vector<float> times = TimesOf(hR1, "X");
            ASSERT_EQ(times.size(), 1u);
            EXPECT_NEAR(times[0] - fStart, sCommand[0] == 'D' ? 0.5f : 0.75f, 1e-4f);
        }
        // The engine's console: lines written and variables read.
        m_Engine.ClearConsoleLines();
        m_Engine.ConsolePrintf("%.2f s", 0.5);
        EXPECT_TRUE(ConsoleHasLine("0.50 s"));
        m_Engine.SetConsoleVar("FogNearZ", "0.25f");
        EXPECT_EQ(m_Engine.ConsoleVarFloat(m_Engine.FindConsoleVar("fognearz")), 0.25f);
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

class OperatorLocaleConsole : public shell_test::ShellWorld {};

TEST_F(OperatorLocaleConsole, ConsoleObjectMessagesKnowTheirWordInAnyCase)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(m_Engine.LoadWorldText("consoletest", "bounds -1000 -100 -1000 1000 500 1000\n"
                                                    "object ShellTestTarget\nName T1\nend\n"),
              0u);
    m_Engine.StartLevel();
    const ClientHandle h = m_Engine.AddClient();
    const std::string sWhy = crt_testing::UnderEveryOperatorLocale([&] {
        m_Engine.ClearConsoleLines();
        const MessageHandle hMsg = NewMessage();
        m_Engine.WriteString(hMsg, "ignored");
        m_Engine.WriteString(hMsg, "list ShellTestTarget");
        EXPECT_EQ(m_Engine.SendFromClient(h, CMSG_CONSOLE_OBJECT_MESSAGE, hMsg), 0u);
        m_Engine.ReleaseMessage(hMsg);
        EXPECT_EQ(
            m_Engine.ConsoleLines(),
            (std::vector<std::string>{"Listing objects of type 'ShellTestTarget'", "T1 (active)"}));
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

}  // namespace
