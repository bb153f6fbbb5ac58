// The server program's host program: its script of timed host actions and
// the console lines it prints for the module's host messages.
#include "../../engine/server/HostProgram.h"

#include "Protocol/HostMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HostProgram, ReadsTimedActionsAndRefusesWhatItCannotRun)
{
    std::vector<zserver::HostAction> actions;
    std::string error;
    ASSERT_TRUE(zserver::ParseHostScript("# the host\n1 console Say Welcome  \n"
                                         "2.5 select 12\n\n3 next\r\n3 positions # where\n",
                                         &actions, &error))
        << error;
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[0].m_sRest, "Say Welcome");
    EXPECT_DOUBLE_EQ(actions[1].m_fAt, 2.5);
    EXPECT_EQ(actions[1].m_sRest, "12");
    EXPECT_EQ(actions[2].m_sAction, "next");
    EXPECT_EQ(actions[3].m_sAction, "positions");

    const struct Case {
        const char* sText;
        const char* sError;
    } cases[] = {
        {"soon next\n", "line 1: 'soon' is no time at or after the one before"},
        {"2 next\n1 next\n", "line 2: '1' is no time at or after the one before"},
        {"-1 next\n", "line 1: '-1' is no time at or after the one before"},
        {"1\n", "line 1: no action"},
        {"1 select\n", "line 1: select needs a world index (digits)"},
        {"1 select -1\n", "line 1: select needs a world index (digits)"},
        {"1 select 1234567890\n", "line 1: select needs a world index (digits)"},
        {"1 console\n", "line 1: console needs a command"},
        {"1 next now\n", "line 1: 'next' takes no words"},
        {"1 quit\n", "line 1: unknown action 'quit'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sText);
        std::vector<zserver::HostAction> out;
        EXPECT_FALSE(zserver::ParseHostScript(c.sText, &out, &error));
        EXPECT_EQ(error, c.sError);
    }
}

TEST(HostProgram, PrintsEachHostMessageAsALine)
{
    auto line = [](const HostMessage& msg) {
        const std::vector<uint8_t> bytes = EncodeHostMessage(msg);
        return zserver::HostMessageLine(bytes.data(), bytes.size());
    };
    HostMessage status;
    status.m_fLevelTime = 1.5f;
    status.m_fProgress = 0.25f;
    EXPECT_EQ(line(status), "status 1.500 s progress 0.25");
    status.m_bList = true;
    EXPECT_EQ(line(status), "status 1.500 s progress 0.25 players: none");
    status.m_Players = {{1, "Red", 0.05f, -2, 3}, {2, "Blue", 0.0f, 0, 0}};
    EXPECT_EQ(line(status), "status 1.500 s progress 0.25 players: 1 'Red' ping 50 frags -2 "
                            "score 3, 2 'Blue' ping 0 frags 0 score 0");
    HostMessage other;
    other.m_nType = HOSTMSG_LEVEL_CHANGING;
    EXPECT_EQ(line(other), "level changing");
    other.m_nType = HOSTMSG_LEVEL_STARTED;
    other.m_World = StartedWorld::Index(4);
    EXPECT_EQ(line(other), "level started 4");
    other.m_World = StartedWorld::None();
    EXPECT_EQ(line(other), "level started none (no world of the list could be started)");
    other.m_nType = HOSTMSG_CONSOLE_TEXT;
    other.m_sText = "Red: hi";
    EXPECT_EQ(line(other), "console 'Red: hi'");
    const uint8_t cut[] = {HOSTMSG_LEVEL_STARTED, 1};
    EXPECT_EQ(zserver::HostMessageLine(cut, sizeof cut),
              "unreadable message (the level-started message has no world index)");
}

// The quiet host of a multiplayer game without -host prints nothing and
// notes the game's word that no world of its list could be started.
TEST(HostProgram, NotesThatNoWorldCouldBeStarted)
{
    struct Case {
        StartedWorld world;
        bool bPrint, bNoWorld;
    };
    for (const Case& c :
         {Case{StartedWorld::Index(2), true, false}, Case{StartedWorld::None(), true, true},
          Case{StartedWorld::None(), false, true}, Case{StartedWorld::Index(0), false, false}}) {
        SCOPED_TRACE(testing::Message()
                     << c.world.m_bNone << " " << c.world.m_nIndex << " " << c.bPrint);
        engine::Engine eng;
        zserver::HostProgram host(eng, {}, c.bPrint);
        HostMessage msg;
        msg.m_nType = HOSTMSG_LEVEL_STARTED;
        msg.m_World = c.world;
        const std::vector<uint8_t> bytes = EncodeHostMessage(msg);
        MessageHandle h = 0;
        ASSERT_EQ(eng.Utility()->NewMessage(&h, static_cast<uint32_t>(bytes.size())), 0u);
        eng.WriteData(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
        eng.SendToHostApp(h);
        eng.ReleaseMessage(h);
        EXPECT_EQ(host.NoWorldStarted(), c.bNoWorld);
        EXPECT_EQ(eng.ConsoleHas("zserver: host: level started"), c.bPrint);
    }
}

}  // namespace
