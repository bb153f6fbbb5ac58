// The dialog's refresh, buttons and closing, on the scripted server library.
#include "FrontEndFixture.h"

#include <algorithm>
#include <future>

namespace {

std::vector<StatusPlayer> Players(int n)
{
    std::vector<StatusPlayer> players;
    for (int i = 0; i < n; ++i)
        players.push_back({static_cast<uint32_t>(10 + i), "P" + std::to_string(i), 0.05f,
                           static_cast<int16_t>(i), static_cast<int16_t>(2 * i)});
    return players;
}

using KesmirServRefresh = FrontEndTest;

TEST_F(KesmirServRefresh, ShowsWhatTheHandlerStored)
{
    struct Case {
        const char* name;
        std::function<void(KesmirServRefresh&)> act;  // between the first and the second refresh
        std::function<void(KesmirServRefresh&, const DialogControls&)> check;
    };
    const std::vector<Case> cases = {
        {"times",
         [](KesmirServRefresh& t) {
             t.Deliver(StatusMessage(3725.9f, 0.0f, false));
             t.m_nNow += 3725900;
         },
         [](KesmirServRefresh&, const DialogControls& c) {
             EXPECT_EQ(c.Text(IDC_LEVEL_TIME), "1:02:05");
             EXPECT_EQ(c.Text(IDC_RUNNING_TIME), "1:02:05");
         }},
        {"progress", [](KesmirServRefresh& t) { t.Deliver(StatusMessage(1.0f, 0.456f, false)); },
         [](KesmirServRefresh&, const DialogControls& c) { EXPECT_EQ(c.m_nProgress, 45); }},
        {"progress past the end",
         [](KesmirServRefresh& t) { t.Deliver(StatusMessage(1.0f, 1.3f, false)); },
         [](KesmirServRefresh&, const DialogControls& c) { EXPECT_EQ(c.m_nProgress, 100); }},
        {"8 records", [](KesmirServRefresh& t) { t.Deliver(StatusMessage(1, 0, true, Players(8))); },
         [](KesmirServRefresh&, const DialogControls& c) {
             ASSERT_EQ(c.m_Players.m_Entries.size(), 8u);
             EXPECT_EQ(c.m_Players.m_Entries[7].m_nData, 17);
             EXPECT_EQ(c.m_Players.m_Entries[7].m_Columns,
                       (std::vector<std::string>{"P7", "50", "7", "14"}));
             EXPECT_EQ(c.Text(IDC_PLAYER_COUNT), "8");
         }},
        {"10 players", [](KesmirServRefresh& t) { t.Deliver(StatusMessage(1, 0, true, Players(10))); },
         [](KesmirServRefresh&, const DialogControls& c) {
             EXPECT_EQ(c.m_Players.m_Entries.size(), 8u);
             EXPECT_EQ(c.Text(IDC_PLAYER_COUNT), "8");
         }},
        {"a 40-character name and negative frags",
         [](KesmirServRefresh& t) {
             t.Deliver(StatusMessage(1, 0, true, {{3, std::string(40, 'n'), 0.0f, -5, -300}}));
         },
         [](KesmirServRefresh&, const DialogControls& c) {
             ASSERT_EQ(c.m_Players.m_Entries.size(), 1u);
             EXPECT_EQ(c.m_Players.m_Entries[0].m_Columns.at(0), std::string(29, 'n'));
             EXPECT_EQ(c.m_Players.m_Entries[0].m_Columns.at(2), "-5");
             EXPECT_EQ(c.m_Players.m_Entries[0].m_Columns.at(3), "-300");
         }},
        {"marker from 0 to 2",
         [](KesmirServRefresh& t) {
             t.Deliver(LevelStartedMessage(0));
             t.m_pDlg->RefreshDisplay();
             EXPECT_EQ(t.m_pDlg->Controls().m_Levels.m_Entries.at(0).m_nStateImage, 1);
             t.Deliver(LevelStartedMessage(2));
         },
         [](KesmirServRefresh&, const DialogControls& c) {
             EXPECT_EQ(c.m_Levels.m_Entries.at(0).m_nStateImage, 0);
             EXPECT_EQ(c.m_Levels.m_Entries.at(2).m_nStateImage, 1);
         }},
        {"a level outside the list",
         [](KesmirServRefresh& t) {
             t.Deliver(LevelStartedMessage(1));
             t.m_pDlg->RefreshDisplay();
             t.Deliver(LevelStartedMessage(9));
         },
         [](KesmirServRefresh&, const DialogControls& c) {
             for (const ListEntry& e : c.m_Levels.m_Entries)
                 EXPECT_EQ(e.m_nStateImage, 0);
         }},
        {"a chat line that looks like a format",
         [](KesmirServRefresh& t) { t.Deliver(ConsoleTextMessage("Bob: %n%s%s")); },
         [](KesmirServRefresh& t, const DialogControls&) { EXPECT_TRUE(t.ConsoleHas("Bob: %n%s%s")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGameServDlg& dlg = Running();
        dlg.RefreshDisplay();
        c.act(*this);
        Refresh();
        c.check(*this, dlg.Controls());
        dlg.OnCancel();
        m_pDlg.reset();
    }
}

TEST_F(KesmirServRefresh, KeepsTheSelectedPlayerAndItsBootButton)
{
    CGameServDlg& dlg = Running();
    Deliver(StatusMessage(1, 0, true, Players(3)));
    dlg.RefreshDisplay();
    EXPECT_FALSE(dlg.Controls().m_bBootEnabled);
    dlg.SelectPlayer(1);  // client 11
    // The player before it leaves: the selection follows client 11.
    Deliver(StatusMessage(2, 0, true, {Players(3)[1], Players(3)[2]}));
    dlg.RefreshDisplay();
    EXPECT_EQ(dlg.Controls().m_Players.m_nSelected, 0);
    EXPECT_TRUE(dlg.Controls().m_bBootEnabled);
    // The selected player leaves: no selection, Boot off.
    Deliver(StatusMessage(3, 0, true, {Players(3)[2]}));
    dlg.RefreshDisplay();
    EXPECT_EQ(dlg.Controls().m_Players.m_nSelected, -1);
    EXPECT_FALSE(dlg.Controls().m_bBootEnabled);
    EXPECT_EQ(PlayerNames(), std::vector<std::string>{"P2"});
}

TEST_F(KesmirServRefresh, ListFlagZeroKeepsTheTableAndAnEmptyListEmptiesIt)
{
    CGameServDlg& dlg = Running();
    Deliver(StatusMessage(1, 0, true, Players(2)));
    dlg.RefreshDisplay();
    const uint64_t nWrites = dlg.Controls().m_Players.m_nTextWrites;
    Deliver(StatusMessage(5, 0.5f, false));
    dlg.RefreshDisplay();
    EXPECT_EQ(PlayerNames(), (std::vector<std::string>{"P0", "P1"}));
    EXPECT_EQ(dlg.Controls().Text(IDC_LEVEL_TIME), "0:00:05");
    // The same table again writes no text.
    Deliver(StatusMessage(6, 0.5f, true, Players(2)));
    dlg.RefreshDisplay();
    EXPECT_EQ(dlg.Controls().m_Players.m_nTextWrites, nWrites);
    Deliver(StatusMessage(7, 0.5f, true, {}));
    dlg.RefreshDisplay();
    EXPECT_TRUE(dlg.Controls().m_Players.m_Entries.empty());
    EXPECT_EQ(dlg.Controls().Text(IDC_PLAYER_COUNT), "0");
}

// The running time is the window's own clock: it goes on while the engine
// hangs in its update and the refresh skips the rest.
TEST_F(KesmirServRefresh, RunningTimeGoesOnWhileTheEngineHangs)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> bArmed{false}, bInside{false};
    m_Lib.m_Setup = [this, released, &bArmed, &bInside](FakeServer& s) {
        s.m_Tick = [this] { return m_nNow.load(); };
        s.m_OnUpdate = [released, &bArmed, &bInside](FakeServer&) {
            if (!bArmed)
                return;
            bInside = true;
            released.wait_for(std::chrono::seconds(60));
        };
    };
    CGameServDlg& dlg = Running();
    bArmed = true;
    m_nNow += 20;  // the next update hangs
    for (int i = 0; i < 5000 && !bInside; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(bInside);
    m_nNow += 5000;
    const bool bRefreshed = dlg.RefreshDisplay();
    const std::string sShown = dlg.Controls().Text(IDC_RUNNING_TIME);
    release.set_value();
    EXPECT_FALSE(bRefreshed);
    EXPECT_EQ(sShown, "0:00:05");
}

// The game prints some lines on the engine's console and sends them to the
// host as well, marked so ("(Server) Found extra Talent Pack: ..."): shown
// once. A host line without the mark is shown, whatever the engine's last
// line was, and so is a marked one whose engine line did not come.
TEST_F(KesmirServRefresh, ALineTheGameAlsoSendsToTheHostShowsOnce)
{
    m_Lib.m_Setup = [this](FakeServer& s) {
        s.m_Tick = [this] { return m_nNow.load(); };
        s.m_OnLoadModule = [](FakeServer& f) {
            f.m_pHandler->OnConsoleText("(Server) Found extra Talent Pack: Bonus");
            f.Send(ConsoleTextMessage("(Server) Found extra Talent Pack: Bonus", true));
        };
        s.m_OnUpdate = [](FakeServer& f) {
            if (f.m_UpdateTicks.size() == 2)
                f.m_pHandler->OnConsoleText("Red: gg");
            if (f.m_UpdateTicks.size() == 3)
                f.Send(ConsoleTextMessage("Red: gg"));
            if (f.m_UpdateTicks.size() == 4) {
                // A player says what the engine just printed.
                f.m_pHandler->OnConsoleText("Server is full");
                f.Send(ConsoleTextMessage("Server is full"));
                f.Send(ConsoleTextMessage("(Server) Found extra Talent Pack: Other", true));
            }
        };
    };
    CGameServDlg& dlg = Running();
    for (int i = 0; i < 3; ++i) {
        const size_t nUpdates = m_Lib.Current()->m_UpdateTicks.size();
        m_nNow += 20;
        for (int j = 0; j < 5000; ++j) {
            {
                std::lock_guard<std::mutex> lock(dlg.Lock());
                if (m_Lib.Current()->m_UpdateTicks.size() > nUpdates)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Refresh();
    const std::vector<std::string>& lines = dlg.Controls().m_ConsoleLines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "(Server) Found extra Talent Pack: Bonus"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Red: gg"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Server is full"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "(Server) Found extra Talent Pack: Other"), 1);
}

TEST_F(KesmirServRefresh, ConsoleKeepsAboutTheNewestQuarterPast500Lines)
{
    CGameServDlg& dlg = Running();
    dlg.OnClear();
    for (int i = 1; i <= 501; ++i)
        dlg.AppendConsoleText("line " + std::to_string(i) + "\n");
    const std::vector<std::string>& lines = dlg.Controls().m_ConsoleLines;
    EXPECT_EQ(lines.size(), 126u);
    EXPECT_EQ(lines.front(), "line 376");
    EXPECT_EQ(lines.back(), "line 501");
    EXPECT_EQ(dlg.Controls().ConsoleText().substr(0, 10), "line 376\r\n");
    // At most 490 characters of a text.
    dlg.AppendConsoleText(std::string(600, 'x'));
    EXPECT_EQ(lines.back().size(), 490u);
}

using KesmirServButtons = FrontEndTest;

TEST_F(KesmirServButtons, SendWhatTheyShould)
{
    struct Case {
        const char* name;
        std::function<void(CGameServDlg&)> press;
        std::vector<std::vector<uint8_t>> commands;
        std::vector<std::string> console;
        std::vector<uint32_t> boots;
    };
    const std::string s150(150, 'a');
    const std::vector<Case> cases = {
        {"Send nothing", [](CGameServDlg& d) { d.OnSend(); }, {}, {}, {}},
        {"Send 119",
         [](CGameServDlg& d) {
             d.SetConsoleInput(std::string(119, 'b'));
             d.OnSend();
         },
         {},
         {std::string(119, 'b')},
         {}},
        {"Send 150",
         [&s150](CGameServDlg& d) {
             d.SetConsoleInput(s150);
             d.OnSend();
         },
         {},
         {std::string(119, 'a')},
         {}},
        {"Select without a selection", [](CGameServDlg& d) { d.OnSelectLevel(); }, {}, {}, {}},
        {"Select 12",
         [](CGameServDlg& d) {
             d.SelectLevelEntry(12);
             d.OnSelectLevel();
         },
         {{1, '1', '2', 0}},
         {},
         {}},
        {"Next", [](CGameServDlg& d) { d.OnNextLevel(); }, {{0}}, {}, {}},
        {"Boot without a selection", [](CGameServDlg& d) { d.OnBoot(); }, {}, {}, {}},
        {"Boot",
         [](CGameServDlg& d) {
             d.SelectPlayer(1);
             d.OnBoot();
         },
         {},
         {},
         {11}},
    };
    // 13 levels, so that entry 12 exists.
    std::string sWorlds;
    for (int i = 0; i < 13; ++i)
        sWorlds += (i ? ";" : "") + std::string("w") + std::to_string(i);
    WriteSettings("[General]\nSkipPraxil = 1\n[Server]\nDMWorlds = \"" + sWorlds + "\"\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGameServDlg& dlg = Running();
        Deliver(StatusMessage(1, 0, true, Players(2)));
        dlg.RefreshDisplay();
        FakeServer& server = *m_Lib.Current();
        c.press(dlg);
        EXPECT_EQ(server.m_ShellCommands, c.commands);
        EXPECT_EQ(server.m_ConsoleStrings, c.console);
        EXPECT_EQ(server.m_Boots, c.boots);
        for (const std::string& s : c.console) {
            EXPECT_TRUE(ConsoleHas(s));
            EXPECT_EQ(dlg.Controls().Text(IDC_CONSOLE_INPUT), "");
        }
        dlg.OnCancel();
        m_pDlg.reset();
    }
}

TEST_F(KesmirServButtons, DoNothingWithoutAServerInterface)
{
    m_Lib.m_bMissing = true;
    CGameServDlg& dlg = MakeDialog();
    EXPECT_FALSE(dlg.OnInitDialog());  // box 109, then the end
    ASSERT_FALSE(dlg.HasServerInterface());
    const size_t nLines = dlg.Controls().m_ConsoleLines.size();
    dlg.SetConsoleInput("Say hi");
    dlg.SelectLevelEntry(0);
    dlg.OnSend();
    dlg.OnNextLevel();
    dlg.OnSelectLevel();
    dlg.OnBoot();
    dlg.OnClear();
    EXPECT_EQ(dlg.Controls().m_ConsoleLines.size(), nLines);
    EXPECT_TRUE(m_Lib.m_Servers.empty());
}

TEST_F(KesmirServButtons, ClosingAsksOnlyWhileAServerRuns)
{
    struct Case {
        bool bRunning;
        BoxAnswer answer;
        bool bEnded;
        size_t nQuestions;
    };
    for (const Case& c : {Case{true, BoxAnswer::Yes, true, 1}, Case{true, BoxAnswer::No, false, 1},
                          Case{false, BoxAnswer::No, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.bRunning << " " << static_cast<int>(c.answer));
        m_Boxes.clear();
        m_Answers = {c.answer};
        CGameServDlg& dlg = Running();
        if (!c.bRunning)
            dlg.StopServer(false);
        dlg.OnCancel();
        EXPECT_EQ(dlg.Ended(), c.bEnded);
        EXPECT_EQ(dlg.ServerRunning(), !c.bEnded);
        ASSERT_EQ(m_Boxes.size(), c.nQuestions);
        if (c.nQuestions > 0) {
            EXPECT_EQ(m_Boxes[0].sText, "Are you sure you want to stop the server?");
            EXPECT_EQ(m_Boxes[0].sCaption, "KesmirServ");
            EXPECT_EQ(m_Boxes[0].kind, BoxKind::Question);
        }
        m_Answers = {BoxAnswer::Yes};
        m_pDlg.reset();
    }
}

}  // namespace
