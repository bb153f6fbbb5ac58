// Console commands, console object messages and chat from clients.
#include "Framework/ObjectMsgs.h"
#include "Shell/ServerShellConsole.h"
#include "Protocol/HostMessages.h"
#include "tests/ShellTestWorld.h"

#include <string>
#include <vector>

namespace shell_test {
namespace {

constexpr char kConsoleWorld[] = "bounds -1000 -100 -1000 1000 500 1000\n"
                                 "object ShellTestTarget\nName T1\nend\n"
                                 "object ShellTestTarget\nName T2\nend\n";

class ConsoleCmdsTest : public ShellWorld {
protected:
    ClientHandle Start(int32_t nGameType)
    {
        EXPECT_NE(CreateShell(nGameType), nullptr);
        EXPECT_EQ(m_Engine.LoadWorldText("consoletest", kConsoleWorld), 0u);
        m_Engine.StartLevel();
        const ClientHandle h = m_Engine.AddClient();
        m_Engine.ClearConsoleLines();
        m_Engine.ClearCaptures();
        Received().clear();
        return h;
    }
    void SendStrings(ClientHandle h, uint8_t nId, const std::vector<std::string>& texts)
    {
        const MessageHandle hMsg = NewMessage();
        for (const std::string& s : texts)
            m_Engine.WriteString(hMsg, s.c_str());
        EXPECT_EQ(m_Engine.SendFromClient(h, nId, hMsg), 0u);
        m_Engine.ReleaseMessage(hMsg);
    }
    std::vector<std::string> Lines() const { return m_Engine.ConsoleLines(); }
    size_t TriggersTo(const char* sName)
    {
        size_t n = 0;
        for (const ReceivedMsg& m : Received()) {
            const char* s = m_Engine.GetNameOf(m.hTarget);
            if (m.nId == OBJMSG_TRIGGER && s != nullptr && std::string(s) == sName)
                ++n;
        }
        return n;
    }
};

TEST_F(ConsoleCmdsTest, ConsoleCommandRunsTheCommandLanguage)
{
    const ClientHandle h = Start(0);
    SendStrings(h, CMSG_CONSOLE_COMMAND, {"MSG T1 ON"});
    EXPECT_EQ(TriggersTo("T1"), 1u);
    EXPECT_TRUE(m_Engine.ConsoleHas("Sent Command 'MSG T1 ON'"));

    // An empty text runs nothing and reports nothing.
    m_Engine.ClearConsoleLines();
    SendStrings(h, CMSG_CONSOLE_COMMAND, {""});
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ConsoleCmdsTest, ConsoleObjectMessages)
{
    const ClientHandle h = Start(0);
    const struct {
        std::string sObject, sMsg, sLine;
        size_t nToT1;
    } cases[] = {
        {"T1", "ON", "Sent 'T1' Msg 'ON'", 1},
        {"Nobody", "ON", "Failed to Send 'Nobody' Msg 'ON'!", 0},
        {"", "", "Failed to Send 'Invalid Object!' Msg 'Empty Message!!!'!", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sLine);
        m_Engine.ClearConsoleLines();
        Received().clear();
        SendStrings(h, CMSG_CONSOLE_OBJECT_MESSAGE, {c.sObject, c.sMsg});
        EXPECT_EQ(Lines(), std::vector<std::string>{c.sLine});
        EXPECT_EQ(TriggersTo("T1"), c.nToT1);
    }
}

TEST_F(ConsoleCmdsTest, ListShowsActiveThenInactiveObjectsOfAClassLine)
{
    const ClientHandle h = Start(0);
    // T1 sleeps: it is listed among the inactive objects, after T2.
    const ObjListHandle hList = m_Engine.ListObjectsNamed("T1");
    ASSERT_EQ(m_Engine.GetObjectListCount(hList), 1u);
    m_Engine.SetActivity(m_Engine.GetObjectListItem(hList, 0), ACTIVITY_ASLEEP);
    m_Engine.FreeObjectList(hList);

    const struct {
        std::string sMsg;
        std::vector<std::string> lines;
    } cases[] = {
        // A base class lists every object of the classes derived from it.
        {"list CQelBase", {"Listing objects of type 'CQelBase'", "T2 (active)", "T1 (inactive)"}},
        {"LIST ShellTestTarget",
         {"Listing objects of type 'ShellTestTarget'", "T2 (active)", "T1 (inactive)"}},
        {"LIST shelltesttarget",
         {"Listing objects of type 'shelltesttarget'",
          "No objects of type 'shelltesttarget' exist (NOTE: object type IS case-sensitive)"}},
        {"LIST", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sMsg);
        m_Engine.ClearConsoleLines();
        SendStrings(h, CMSG_CONSOLE_OBJECT_MESSAGE, {"ignored", c.sMsg});
        EXPECT_EQ(Lines(), c.lines);
    }
}

TEST_F(ConsoleCmdsTest, MultiplayerIgnoresConsoleRequests)
{
    const ClientHandle h = Start(1);
    SendStrings(h, CMSG_CONSOLE_COMMAND, {"MSG T1 ON"});
    SendStrings(h, CMSG_CONSOLE_OBJECT_MESSAGE, {"T1", "ON"});
    SendStrings(h, CMSG_CONSOLE_OBJECT_MESSAGE, {"", "LIST CQelBase"});
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(TriggersTo("T1"), 0u);
}

TEST_F(ConsoleCmdsTest, ChatReachesEveryOtherClientAndTheHostOnce)
{
    const ClientHandle h1 = Start(1);
    const ClientHandle h2 = m_Engine.AddClient();
    const ClientHandle h3 = m_Engine.AddClient();
    m_Engine.ClearCaptures();
    const std::string sLong(300, 'c');
    SendStrings(h1, CMSG_CHAT, {sLong});

    std::vector<ClientHandle> receivers;
    for (const auto& c : Sent(SMSG_CHAT)) {
        receivers.push_back(c.m_hClient);
        EXPECT_EQ(c.m_dwFlags, 0u);
        EXPECT_EQ(StringOf(c.m_Data), std::string(255, 'c'));
    }
    EXPECT_EQ(receivers, (std::vector<ClientHandle>{h2, h3}));
    ASSERT_EQ(m_Engine.HostMessages().size(), 1u);
    const auto& host = m_Engine.HostMessages()[0].m_Data;
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host[0], HOSTMSG_CONSOLE_TEXT);
    EXPECT_EQ(StringOf(host, 1), std::string(255, 'c'));

    // The host's own texts go to everybody.
    m_Engine.ClearCaptures();
    SendChatToOthers("from the host", 0);
    EXPECT_EQ(Sent(SMSG_CHAT).size(), 3u);
}

}  // namespace
}  // namespace shell_test
