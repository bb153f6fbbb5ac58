// The client program's command line: the engine's words as the launcher
// writes them, the test client's own, and words that cannot be taken.
#include "ClientCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using testclient::ClientOptions;

struct Case {
    const char* m_sName;
    std::vector<std::string> m_Args;
    std::vector<std::string> m_Lines;
    bool m_bConnect;
    std::string m_sHost;
    uint16_t m_nPort;
};

TEST(ClientCommandLine, EveryWordGivesItsLine)
{
    const std::vector<Case> cases = {
        {"the launcher's words",
         {"-windowtitle", "Kesmir", "-rez", "..\\kesmir", "-rez", "..\\kesmirl.rez", "++UpdateRate",
          "5", "+connect", "127.0.0.1:27888"},
         {"client: window title Kesmir", "client: rez ..\\kesmir", "client: rez ..\\kesmirl.rez",
          "client: var UpdateRate = 5", "client: connect 127.0.0.1:27888"},
         true,
         "127.0.0.1",
         27888},
        {"join local",
         {"+NetJoinLocal", "1"},
         {"client: join local 127.0.0.1:27888"},
         true,
         "127.0.0.1",
         27888},
        {"host and find are only named",
         {"+NetHost", "1", "+NetFind", "1", "+NetJoinLocal", "0"},
         {"client: NetHost 1: not done by this client",
          "client: NetFind 1: not done by this client", "client: var NetJoinLocal = 0"},
         false,
         "",
         0},
        {"the test client's words",
         {"+CONNECT", "server.example:4000", "-name", "Alice", "-script", "a.txt", "-seconds", "3"},
         {"client: connect server.example:4000", "client: name Alice", "client: script a.txt",
          "client: seconds 3"},
         true,
         "server.example",
         4000},
        {"the later of join local and connect counts",
         {"+connect", "10.0.0.1:5000", "+NetJoinLocal", "1"},
         {"client: connect 10.0.0.1:5000", "client: join local 127.0.0.1:27888"},
         true,
         "127.0.0.1",
         27888},
        {"connect after join local",
         {"+NetJoinLocal", "1", "+connect", "10.0.0.1:5000"},
         {"client: join local 127.0.0.1:27888", "client: connect 10.0.0.1:5000"},
         true,
         "10.0.0.1",
         5000},
        {"the launcher's switches it hands on are ignored",
         {"-NOPROCESSCHECK", "-gomulti", "-GoGame"},
         {"client: ignored -NOPROCESSCHECK", "client: ignored -gomulti", "client: ignored -GoGame"},
         false,
         "",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sName);
        ClientOptions o;
        std::string error;
        ASSERT_TRUE(testclient::ParseClientCommandLine(c.m_Args, &o, &error)) << error;
        EXPECT_EQ(o.m_Lines, c.m_Lines);
        EXPECT_EQ(o.m_bConnect, c.m_bConnect);
        EXPECT_EQ(o.m_sHost, c.m_sHost);
        EXPECT_EQ(o.m_nPort, c.m_nPort);
    }
}

// A word that cannot be taken ends the parse with its reason: the lines of
// the words before it are kept, nothing after it is taken.
TEST(ClientCommandLine, WordsThatCannotBeTakenAreRefusedNamingWhy)
{
    const char* const kPortBounds = "a port 1 to 65535";
    const char* const kSecondsBounds = "above 0, at most 3600";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"+connect", "127.0.0.1"}, kPortBounds},
        {{"+connect", "127.0.0.1:0"}, kPortBounds},
        {{"+connect", "127.0.0.1:65536"}, kPortBounds},
        {{"+connect", ":27888"}, kPortBounds},
        {{"+connect", "host:12x"}, kPortBounds},
        {{"-seconds", "0"}, kSecondsBounds},
        {{"-seconds", "abc"}, kSecondsBounds},
        {{"-seconds", "-1"}, kSecondsBounds},
        {{"-seconds", "3601"}, kSecondsBounds},
        {{"-seconds", "nan"}, kSecondsBounds},
        {{"-nosuch", "+connect", "127.0.0.1:27888"}, "unknown word '-nosuch'"},
        {{"-second", "30", "+connect", "127.0.0.1:27888"}, "unknown word '-second'"},
        {{"-fullscreen"}, "unknown word '-fullscreen'"},
        {{"connect"}, "unknown word 'connect'"},
        {{"+"}, "unknown word '+'"},
        {{"-REZ", "x"}, "unknown word '-REZ'"},
        {{"-rez"}, "-rez needs a value"},
        {{"+lonely"}, "+lonely needs a value"},
        {{"-seconds"}, "-seconds needs a value"},
    };
    for (const auto& [args, sWhy] : cases) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> words = {"-name", "Alice"};
        words.insert(words.end(), args.begin(), args.end());
        ClientOptions o;
        std::string error;
        EXPECT_FALSE(testclient::ParseClientCommandLine(words, &o, &error));
        EXPECT_NE(error.find(sWhy), std::string::npos) << error;
        EXPECT_EQ(o.m_Lines, std::vector<std::string>{"client: name Alice"});
        EXPECT_FALSE(o.m_bConnect);
    }
}

TEST(ClientCommandLine, EnginePathsAreMapped)
{
    EXPECT_EQ(testclient::MapEnginePath("..\\kesmir\\Talents"), "../kesmir/Talents");
    EXPECT_EQ(testclient::MapEnginePath("data/x.rez"), "data/x.rez");
}

}  // namespace
