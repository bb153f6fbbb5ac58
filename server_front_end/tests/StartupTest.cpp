// Start-up: the set-up program, the settings, the resources and the start of
// the server with its failures, on the scripted server library.
#include "FrontEndFixture.h"

namespace {

using KesmirServStartUp = FrontEndTest;

TEST_F(KesmirServStartUp, RunsTheSetUpProgramUnlessSkippedWithGo)
{
    struct Case {
        int nSkip;
        const char* sCommandLine;
        SetupOutcome outcome;
        bool bRuns, bGoesOn;
        const char* sSaid;  // on standard error when it does not go on
        int nStatus;        // the exit status then
    };
    const SetupOutcome ok{SetupOutcome::Exited, 12324};
    const std::vector<Case> cases = {
        {0, "-go", ok, true, true, "", 0},
        {0, "", ok, true, true, "", 0},
        {1, "-go", ok, false, true, "", 0},
        {1, "-GO", ok, false, true, "", 0},
        {1, "+connect x -Go", ok, false, true, "", 0},
        {1, "", ok, true, true, "", 0},
        {0, "", {SetupOutcome::Exited, 12325}, true, true, "", 0},
        {0, "", {SetupOutcome::Exited, 0}, true, false, "Praxil.app ended with the code 0", 0},
        {0, "", {SetupOutcome::Exited, 36}, true, false, "Praxil.app ended with the code 36", 0},
        {0, "", {SetupOutcome::NotStarted, 0}, true, false, "Praxil.app could not be started", 1},
        {0, "", {SetupOutcome::TimedOut, 0}, true, false, "Praxil.app did not end within", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nSkip << " '" << c.sCommandLine << "' "
                                        << c.outcome.m_nKind << " " << c.outcome.m_nExitCode);
        WriteSettings("[General]\nSkipPraxil = " + std::to_string(c.nSkip) +
                      "\n[Server]\nDMWorlds = \"a\"\n");
        m_SetupRuns.clear();
        m_Boxes.clear();
        m_SetupOutcome = c.outcome;
        CGameServDlg& dlg = MakeDialog(c.sCommandLine);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dlg.OnInitDialog(), c.bGoesOn);
        const std::string sSaid = testing::internal::GetCapturedStderr();
        EXPECT_EQ(m_SetupRuns.size(), c.bRuns ? 1u : 0u);
        if (c.bRuns) {
            EXPECT_EQ(m_SetupRuns[0], (m_Root / "game" / "Praxil.app").string());
            EXPECT_EQ(m_SetupArgs, (std::vector<std::string>{"Praxil.app", "-KESMIR"}));
            EXPECT_EQ(m_nSetupTimeout, 500u);
        }
        EXPECT_EQ(dlg.Ended(), !c.bGoesOn);
        EXPECT_EQ(dlg.ServerRunning(), c.bGoesOn);
        // Refused: closed without a window, the reason on standard error.
        if (!c.bGoesOn) {
            EXPECT_TRUE(m_Boxes.empty());
            EXPECT_TRUE(m_Lib.m_Opened.empty());
            EXPECT_NE(sSaid.find(std::string("KesmirServ: The set-up program ")),
                      std::string::npos)
                << sSaid;
            EXPECT_NE(sSaid.find(c.sSaid), std::string::npos) << sSaid;
            EXPECT_EQ(dlg.EndStatus(), c.nStatus);
        } else {
            EXPECT_EQ(sSaid, "");
        }
        m_pDlg.reset();
        m_Lib.m_Opened.clear();
    }
}

TEST_F(KesmirServStartUp, ASettingsFileThatDoesNotReadIsNamed)
{
    // "SkipPraxil" in a file that does not read counts for nothing: the
    // set-up program runs although "-GO" was given, and both are said.
    WriteSettings("[General]\nSkipPraxil = 1\n[Server\nSessionName = \"Broken\"\n");
    m_SetupOutcome = {SetupOutcome::NotStarted, 0};
    CGameServDlg& dlg = MakeDialog("-go");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dlg.OnInitDialog());
    const std::string sSaid = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_SetupRuns.size(), 1u);
    EXPECT_NE(sSaid.find("KesmirServ: ..\\MultiPlaySettings.txt does not read ("),
              std::string::npos)
        << sSaid;
    EXPECT_NE(sSaid.find("could not be started"), std::string::npos) << sSaid;
    EXPECT_EQ(dlg.EndStatus(), 1);
}

TEST_F(KesmirServStartUp, ReadsTheSettingsAgainAfterTheSetUpProgram)
{
    WriteSettings("[Server]\nSessionName = \"Before\"\n");
    CGameServDlg& dlg = MakeDialog("");
    m_SetupOutcome = {SetupOutcome::Exited, 12325};
    // The set-up program changes the settings.
    m_OnSetup = [this] {
        WriteSettings("[Server]\nSessionName = \"After the set-up program, a long name\"\n"
                      "Port = 27950\nMaxPlayers = 4\n");
    };
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.Controls().Text(IDC_HOST_NAME), "After the set-up program,");
    ASSERT_EQ(m_Lib.Current()->m_Hosted.size(), 1u);
    const HostGameRecord& r = m_Lib.Current()->m_Hosted[0];
    EXPECT_EQ(r.m_nPort, 27950u);
    EXPECT_EQ(r.m_nMaxPlayers, 4u);
    EXPECT_STREQ(r.m_sHostName, "After the set-up program,");
}

TEST_F(KesmirServStartUp, ShowsTheDefaultsAndTheLevelList)
{
    WriteSettings("[General]\nSkipPraxil = 1\n[Server]\nSessionName = \"\"\nPort = 0\n"
                  "GameType = 3\nDMWorlds = \"dm1\"\nTeamWorlds = \"t1;t2;;t4;\"\n");
    CGameServDlg& dlg = Running();
    const DialogControls& c = dlg.Controls();
    EXPECT_EQ(c.Text(IDC_HOST_NAME), "Kesmir Server");
    EXPECT_EQ(c.Text(IDC_RUNNING_TIME), "0:00");
    EXPECT_EQ(c.Text(IDC_LEVEL_TIME), "0:00");
    EXPECT_EQ(c.Text(IDC_PLAYER_COUNT), "0");
    EXPECT_EQ(c.m_nProgressMax, 100);
    const HostGameRecord& r = m_Lib.Current()->m_Hosted.at(0);
    EXPECT_EQ(r.m_nPort, 27888u);
    EXPECT_EQ(r.m_nMaxPlayers, 8u);
    std::vector<std::string> shown;
    for (const ListEntry& e : c.m_Levels.m_Entries)
        shown.push_back(e.m_Columns.at(0));
    EXPECT_EQ(shown, (std::vector<std::string>{"t1", "t2", "", "t4"}));
    // Columns: 40 %, 20 %, 20 % and the rest.
    const int32_t w = c.m_nPlayerListWidth;
    EXPECT_EQ(c.m_Players.m_ColumnWidths,
              (std::vector<int32_t>{w * 40 / 100, w / 5, w / 5, w - w * 40 / 100 - 2 * (w / 5)}));
    EXPECT_EQ(c.m_Players.m_ColumnNames,
              (std::vector<std::string>{"Name", "Ping", "Kills", "Score"}));
    EXPECT_TRUE(ConsoleHas("Initializing the server..."));
    EXPECT_TRUE(ConsoleHas("module loaded"));  // said while starting
    EXPECT_TRUE(ConsoleHas("Server initialized."));
    EXPECT_TRUE(ConsoleHas("Server is running."));
}

TEST_F(KesmirServStartUp, LevelNamesAreShownWithoutTheirFolder)
{
    CGameServDlg& dlg = Running();
    std::vector<std::string> shown;
    for (const ListEntry& e : dlg.Controls().m_Levels.m_Entries)
        shown.push_back(e.m_Columns.at(0));
    EXPECT_EQ(shown, (std::vector<std::string>{"arena1", "arena2", "arena3"}));
}

TEST_F(KesmirServStartUp, AddsTheResourcesThatAreThere)
{
    struct Case {
        const char* name;
        bool bArchive, bFolder;
        int nTalents;
        bool bStarts;
    };
    const std::vector<Case> cases = {
        {"archive only", true, false, 0, true},
        {"folder only", false, true, 3, true},
        {"neither", false, false, 0, false},
        {"2,049 talent archives", false, true, 2049, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Root / "kesmir");
        fs::remove_all(m_Root / "Talents");
        fs::remove(m_Root / "kesmir.rez");
        if (c.bFolder)
            fs::create_directories(m_Root / "kesmir");
        if (c.bArchive)
            std::ofstream(m_Root / "kesmir.rez") << "rez";
        fs::create_directories(m_Root / "Talents");
        for (int i = c.nTalents; i > 0; --i) {
            char name[32];
            std::snprintf(name, sizeof name, "pack%04d.%s", i, i % 2 ? "REZ" : "rez");
            std::ofstream(m_Root / "Talents" / name) << "x";
        }
        std::ofstream(m_Root / "Talents" / "notes.txt") << "not an archive";
        m_Boxes.clear();
        CGameServDlg& dlg = MakeDialog();
        EXPECT_EQ(dlg.OnInitDialog(), c.bStarts);
        FakeServer& server = *m_Lib.m_Servers.front();
        if (!c.bStarts) {
            // The warning once: a failed load is not loaded again.
            ASSERT_EQ(m_Boxes.size(), 2u);
            EXPECT_EQ(m_Boxes[0].sText, "ERROR - Could not find a rez file or directory tree!");
            EXPECT_EQ(m_Boxes[0].sCaption, "Kesmir");
            EXPECT_EQ(m_Boxes[0].kind, BoxKind::Warning);
            EXPECT_TRUE(ConsoleHas("ERROR - Unable to load Kesmir resources."));
            EXPECT_EQ(m_Boxes.back().sText, "ERROR - Unable to start server.\n\n"
                                            "ERROR - Unable to load Kesmir resources.");
            EXPECT_EQ(m_ExitStatuses, std::vector<int>{1});
            EXPECT_EQ(m_Lib.m_Servers.size(), 1u);
            EXPECT_TRUE(server.m_ResourceCalls.empty());
            EXPECT_EQ(server.m_pHandler, nullptr);
        } else {
            ASSERT_EQ(server.m_ResourceCalls.size(), 2u);
            const std::vector<std::string>& talents = server.m_ResourceCalls[0];
            EXPECT_EQ(talents.size(), std::min(c.nTalents, 2048));
            if (!talents.empty()) {
                EXPECT_EQ(talents.front(), "..\\Talents\\pack0001.REZ");
                EXPECT_EQ(talents.back(), c.nTalents > 2048 ? "..\\Talents\\pack2048.rez"
                                                            : "..\\Talents\\pack0003.REZ");
            }
            std::vector<std::string> main = {"..\\kesmir"};
            if (c.bArchive)
                main.push_back("..\\kesmir.rez");
            for (const char* s :
                 {"talents.rez", "sounds.rez", "kesmirp1.rez", "kesmirp2.rez", "kesmirp3.rez",
                  "kesmirp4.rez", "kesmirp5.rez", "kesmirp6.rez", "kesmirp7.rez", "kesmirp8.rez"})
                main.push_back(std::string("..\\") + s);
            EXPECT_EQ(server.m_ResourceCalls[1], main);
            EXPECT_EQ(server.m_pHandler, &g_AppHandler);
        }
        m_ExitStatuses.clear();
        m_pDlg.reset();
        m_Lib.m_Servers.clear();
    }
}

TEST_F(KesmirServStartUp, StartFailuresSayWhyAndEndTheProgram)
{
    // What the engine says while it hosts and loads the module (the console
    // text it sends and its error text) is the reason a start failed.
    auto failing = [](std::function<void(FakeServer&)> fail, const char* sError) {
        return [fail, sError](FakeLibrary& l) {
            l.m_Setup = [fail, sError](FakeServer& s) {
                fail(s);
                s.m_sError = sError;
            };
        };
    };
    struct Case {
        const char* name;
        std::function<void(FakeLibrary&)> arrange;
        std::vector<std::string> reason;  // the box's lines below its text
        size_t nOpened;                   // library loads: a failed load is not repeated
        size_t nServers;                  // made, the reload's among them
    };
    const std::vector<Case> cases = {
        {"no library", [](FakeLibrary& l) { l.m_bMissing = true; },
         {"ERROR - Unable to load SERVER.DLL."}, 1, 0},
        {"no exports", [](FakeLibrary& l) { l.m_bNoExports = true; },
         {"ERROR - Unable to load SERVER.DLL."}, 1, 0},
        {"refused server", [](FakeLibrary& l) { l.m_bCreateFails = true; },
         {"ERROR - Unable to load SERVER.DLL."}, 1, 0},
        {"resources refused",
         [](FakeLibrary& l) { l.m_Setup = [](FakeServer& s) { s.m_bResourcesOk = false; }; },
         {"ERROR - Unable to load Kesmir resources."}, 1, 1},
        {"no network service",
         failing([](FakeServer& s) { s.m_bNetworkOk = false; }, "No network service"),
         {"Initializing the server...", "No network service", "ERROR - Unable to host the game."},
         2, 2},
        {"port in use",
         failing([](FakeServer& s) { s.m_bHostOk = false; }, "Port 27888: address in use"),
         {"Initializing the server...", "Port 27888: address in use",
          "ERROR - Unable to host the game."},
         2, 2},
        {"no module",
         failing([](FakeServer& s) { s.m_bModuleOk = false; }, "Key file missing"),
         {"Initializing the server...", "module loaded", "Key file missing",
          "ERROR - Unable to load the game binaries."},
         2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Lib = FakeLibrary();
        c.arrange(m_Lib);
        m_Boxes.clear();
        m_ExitStatuses.clear();
        CGameServDlg& dlg = MakeDialog();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dlg.OnInitDialog());
        const std::string sSaid = testing::internal::GetCapturedStderr();
        for (const std::string& line : c.reason)
            EXPECT_TRUE(ConsoleHas(line)) << line;
        EXPECT_EQ(m_Lib.m_Opened.size(), c.nOpened);
        EXPECT_EQ(m_Lib.m_Servers.size(), c.nServers);
        ASSERT_FALSE(m_Boxes.empty());
        std::string sText = "ERROR - Unable to start server.\n";
        for (const std::string& line : c.reason)
            sText += "\n" + line;
        EXPECT_EQ(m_Boxes.back().sText, sText);
        EXPECT_EQ(sSaid, "KesmirServ: " + sText + "\n");
        EXPECT_EQ(m_Boxes.back().kind, BoxKind::Stop);
        EXPECT_EQ(m_ExitStatuses, std::vector<int>{1});
        EXPECT_FALSE(dlg.ServerRunning());
        m_pDlg.reset();
    }
}

TEST_F(KesmirServStartUp, AFailedUpdateStopsAndReloadsWithTheDialogOpen)
{
    m_Lib.m_Setup = [this](FakeServer& s) {
        s.m_Tick = [this] { return m_nNow.load(); };
        s.m_bUpdateOk = m_Lib.m_Servers.size() > 1;  // the reloaded one would work
        s.m_sError = "The world fell apart";
    };
    CGameServDlg& dlg = Running();
    m_nNow += 20;
    // The worker's update fails; the next refresh shows it and reloads.
    for (int i = 0; i < 2000 && dlg.ServerRunning(); ++i) {
        dlg.RefreshDisplay();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(dlg.ServerRunning());
    EXPECT_FALSE(dlg.Ended());
    EXPECT_TRUE(ConsoleHas("The world fell apart"));
    EXPECT_EQ(dlg.Controls().m_ConsoleLines.back(), "Server stopped.");
    EXPECT_EQ(m_Lib.m_Servers.size(), 2u);  // reloaded
    EXPECT_TRUE(dlg.HasServerInterface());
    EXPECT_TRUE(m_ExitStatuses.empty());
    dlg.OnCancel();  // no server: no question
    EXPECT_TRUE(dlg.Ended());
}

using KesmirServStartUpDeathTest = FrontEndTest;

TEST_F(KesmirServStartUpDeathTest, ACutShortServerLibraryIsRefusedWithItsReason)
{
    // "server.dll" cut short as an interrupted copy leaves it: the real
    // loader refuses it before it is mapped, and the program ends with
    // status 1 and the reason, not by SIGBUS.
    {
        std::ifstream in(SERVER_LIBRARY_FILE, std::ios::binary);
        std::vector<char> bytes(300000);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_EQ(in.gcount(), 300000);
        std::ofstream(m_Root / "game" / "server.dll", std::ios::binary).write(bytes.data(), 300000);
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            m_bRealExit = true;
            FrontEndServices services = Services();
            services.m_pLoader = MakeSharedLibraryLoader();
            m_pDlg = std::make_unique<CGameServDlg>(std::move(services),
                                                    (m_Root / "game").string(), "-go");
            m_pDlg->OnInitDialog();
            std::_Exit(0);  // not reached
        },
        testing::ExitedWithCode(1),
        "box: ERROR - Unable to start server.\n\n[^\n]*/game/server.dll: cut short: loadable "
        "segment [0-9]+ \\(file bytes [0-9]+ to [0-9]+\\) ends past the end of the "
        "file \\(300000 bytes\\)");
}

}  // namespace
