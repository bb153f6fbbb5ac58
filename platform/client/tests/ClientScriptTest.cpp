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
