// The test client's script: what it accepts and the errors it names, and
// actions that run when the engine's clock reaches their time.
#include "ClientScript.h"
#include "TestClient.h"

#include "Protocol/MessageIds.h"

#include <gtest/gtest.h>

namespace {

using testclient::ClientScript;

TEST(ClientScript, ReadsTimedActions)
{
    ClientScript script;
    std::string error;
    ASSERT_TRUE(ClientScript::Parse("# joins and talks\n"
                                    "0 start sample   # the world\n"
                                    "\n"
                                    "0.5 console god 1\r\n"
                                    "2 silent\n"
                                    "2 keepalive off\n",
                                    &script, &error))
        << error;
    ASSERT_EQ(script.m_Actions.size(), 4u);
    EXPECT_EQ(script.m_Actions[0].m_sAction, "start");
    EXPECT_EQ(script.m_Actions[0].m_sRest, "sample");
    EXPECT_DOUBLE_EQ(script.m_Actions[1].m_fAt, 0.5);
    EXPECT_EQ(script.m_Actions[1].m_sRest, "god 1");
    EXPECT_EQ(script.m_Actions[2].m_nLine, 5);
}

TEST(ClientScript, RefusesWhatItCannotRunAndSaysWhere)
{
    const struct Case {
        const char* sText;
        const char* sError;
    } cases[] = {
        {"soon start x\n", "line 1: 'soon' is not a time in seconds"},
        {"-1 silent\n", "line 1: '-1' is not a time in seconds"},
        {"1 silent\n0 answer\n", "line 2: the time goes down"},
        {"0 fly away\n", "line 1: unknown action 'fly'"},
        {"0 start\n", "line 1: 'start' needs words after it"},
        {"0 silent now\n", "line 1: 'silent' takes no words"},
        {"0 keepalive maybe\n", "line 1: keepalive takes on or off"},
        {"0\n", "line 1: no action"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sText);
        ClientScript script;
        std::string error;
        EXPECT_FALSE(ClientScript::Parse(c.sText, &script, &error));
        EXPECT_EQ(error, c.sError);
    }
}

TEST(TestClient, ActionsRunWhenTheClockReachesThemAndReportWithTheirTime)
{
    engine::Engine eng;
    const ClientHandle h = eng.ConnectClient();
    testclient::TestClient client(eng, h);
    std::vector<std::string> log;
    client.SetLog([&](const std::string& line) { log.push_back(line); });
    ClientScript script;
    ASSERT_TRUE(ClientScript::Parse("0.1 chat hello\n0.1 console quit\n", &script, nullptr));
    client.SetScript(script);

    const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
    client.Pump();  // 0.00 s
    EXPECT_EQ(link->FromClient().Queued(), 0u);
    eng.RunFrame();
    client.Pump();  // 0.05 s
    EXPECT_EQ(link->FromClient().Queued(), 0u);
    eng.RunFrame();
    client.Pump();  // 0.10 s
    EXPECT_TRUE(client.ScriptDone());
    engine::WireMessage msg;
    ASSERT_TRUE(link->Take(&msg));
    EXPECT_EQ(msg.m_nId, CMSG_CHAT);
    ASSERT_TRUE(link->Take(&msg));
    EXPECT_EQ(msg.m_nId, CMSG_CONSOLE_COMMAND);
    EXPECT_EQ(log, (std::vector<std::string>{"client 1: 0.100 s: chat hello",
                                             "client 1: 0.100 s: console quit"}));
}

}  // namespace

namespace {

TEST(ClientScript, CastTakesATalentAnObjectAndAnOptionalPoint)
{
    const struct {
        const char* sWords;
        bool bOk;
        float fX;
    } cases[] = {
        {"Bolt Dummy1", true, 0.0f},
        {"Bolt Dummy1 10 20 30", true, 10.0f},
        {"Bolt", false, 0.0f},
        {"Bolt Dummy1 10 20", false, 0.0f},
        {"Bolt Dummy1 1 2 x", false, 0.0f},
        {"Bolt Dummy1 1 2 3 4", false, 0.0f},
    };
    for (const auto& c : cases) {
        testclient::CastWords w;
        EXPECT_EQ(testclient::ParseCast(c.sWords, &w), c.bOk) << c.sWords;
        if (c.bOk) {
            EXPECT_EQ(w.m_sTalent, "Bolt");
            EXPECT_EQ(w.m_sObject, "Dummy1");
            EXPECT_FLOAT_EQ(w.m_vPoint.x, c.fX);
        }
    }
    std::string error;
    EXPECT_FALSE(ClientScript::Parse("1 cast Bolt\n", nullptr, &error));
    EXPECT_EQ(error, "line 1: cast takes a talent, an object name and an optional point x y z");
}

TEST(ClientScript, ACastOutcomeSaysWhatCameBack)
{
    testclient::TestClient::CastOutcome out;
    out.m_bRefused = true;
    EXPECT_EQ(out.Describe(), "refused");
    out.m_bRefused = false;
    EXPECT_EQ(out.Describe(), "effects none; damage none; stat updates 0");
    out.m_Effects = {11, 12, 14};
    out.m_Damage.push_back({"Dummy1", 2, 15});
    out.m_nStatUpdates = 2;
    EXPECT_EQ(out.Describe(),
              "effects cast, phase, resolution; damage Dummy1 health lost 15; stat updates 2");
}

}  // namespace
