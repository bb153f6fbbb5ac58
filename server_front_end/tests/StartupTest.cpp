// Start-up: the set-up program, the settings, the resources and the start of
// the server with its failures, on the scripted server library.
#include "FrontEndFixture.h"

#include "../../platform/runtime/tests/ProcessEnd.h"
#include "runtime/ThreadFailure.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <future>
#include <new>
#include <system_error>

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
        // A program of this system returns the low bytes of 12324 and 12325.
        {0, "", {SetupOutcome::Exited, 36}, true, true, "", 0},
        {0, "", {SetupOutcome::Exited, 37}, true, true, "", 0},
        {0, "", {SetupOutcome::Exited, 0}, true, false,
         "Praxil.app ended with the code 0, not 36 or 37; the server was not started. It starts "
         "when the set-up program ends with 36 or 37",
         0},
        {0, "", {SetupOutcome::Exited, 292}, true, false, "Praxil.app ended with the code 292", 0},
        {0, "", {SetupOutcome::Exited, -1}, true, false, "Praxil.app was ended by a signal", 1},
        {0, "", {SetupOutcome::Exited, -1, 0, SIGKILL}, true, false,
         "Praxil.app was ended by the signal SIGKILL (Killed), not 36 or 37", 1},
        {0, "", {SetupOutcome::NotStarted, 0, ENOENT}, true, false,
         "Praxil.app could not be started (No such file or directory)", 1},
        {0, "", {SetupOutcome::NotStarted, 0, ENOENT, 0, "its interpreter /x/sh, named on its"},
         true, false, "Praxil.app could not be started: its interpreter /x/sh, named on its", 1},
        {0, "", {SetupOutcome::NotStarted, 0, EACCES}, true, false,
         "Praxil.app could not be started (Permission denied)", 1},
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
        // Refused: closed without a window, the reason in a box and on
        // standard error.
        if (!c.bGoesOn) {
            EXPECT_TRUE(m_Lib.m_Opened.empty());
            EXPECT_NE(sSaid.find(std::string("KesmirServ: The set-up program ")),
                      std::string::npos)
                << sSaid;
            EXPECT_NE(sSaid.find(c.sSaid), std::string::npos) << sSaid;
            ASSERT_EQ(m_Boxes.size(), 1u);
            EXPECT_EQ("KesmirServ: " + m_Boxes[0].sText + "\n", sSaid);
            EXPECT_EQ(m_Boxes[0].sCaption, "KesmirServ");
            EXPECT_EQ(m_Boxes[0].kind, BoxKind::Stop);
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
        testing::internal::CaptureStderr();
        EXPECT_EQ(dlg.OnInitDialog(), c.bStarts);
        const std::string sSaid = testing::internal::GetCapturedStderr();
        FakeServer& server = *m_Lib.m_Servers.front();
        if (!c.bStarts) {
            // The warning once, on standard error too (where nobody answers
            // the box, that is all that is left of it): a failed load is not
            // loaded again.
            EXPECT_EQ(sSaid.rfind("KesmirServ: ERROR - Could not find a rez file or directory "
                                  "tree!\nKesmirServ: ERROR - Unable to start server.",
                                  0),
                      0u)
                << sSaid;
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
        std::vector<std::string> reason;  // the box's lines below its text ("@": the game folder)
        size_t nOpened;                   // library loads: a failed load is not repeated
        size_t nServers;                  // made, the reload's among them
    };
    // A library that does not load is named as it is on disk, with the
    // loader's reason and what to do.
    const std::string sPutIt = "KesmirServ loads the engine's server library from its own folder "
                               "as server.dll: put the one of this build there and start "
                               "KesmirServ again.";
    const std::vector<Case> cases = {
        {"no library", [](FakeLibrary& l) { l.m_bMissing = true; },
         {"ERROR - Unable to load server.dll.",
          "@/server.dll: cannot open shared object file: No such file or directory", sPutIt},
         1, 0},
        // A library the system could not try (its probe not started at a
        // limit on processes) is not to be replaced: no advice to.
        {"the probe not started",
         [](FakeLibrary& l) {
             l.m_bMissing = true;
             l.m_bUntried = true;
         },
         {"ERROR - Unable to load server.dll.",
          "@/server.dll: the library probe libprobe could not be started: Resource temporarily "
          "unavailable, so it was not opened"},
         1, 0},
        {"no exports", [](FakeLibrary& l) { l.m_bNoExports = true; },
         {"ERROR - Unable to load server.dll.",
          "@/server.dll: it has no export \"CreateServer\": it is not the engine's server library",
          sPutIt},
         1, 0},
        {"refused server", [](FakeLibrary& l) { l.m_bCreateFails = true; },
         {"ERROR - Unable to load server.dll.",
          "@/server.dll: CreateServer refused version 2 of the server interface (result 1): it "
          "may be of another engine version",
          sPutIt},
         1, 0},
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
         {"Initializing the server...", "Hosting 'Test Server'", "module loaded",
          "Key file missing", "ERROR - Unable to load the game binaries."},
         2, 2},
        // Memory that runs out inside a step (the module's load, the
        // shell it makes; hosting): a failed start that says so, not the
        // end of the process by SIGABRT.
        {"out of memory loading the module",
         [](FakeLibrary& l) {
             l.m_Setup = [](FakeServer& s) {
                 s.m_OnLoadModule = [](FakeServer&) { throw std::bad_alloc(); };
             };
         },
         {"Initializing the server...", "Hosting 'Test Server'", "module loaded",
          "ERROR - Out of memory while loading the game module. " +
              crt::ThreadFailureCause(ENOMEM)},
         2, 2},
        {"out of memory hosting",
         [](FakeLibrary& l) {
             l.m_Setup = [](FakeServer& s) {
                 s.m_OnHost = [](FakeServer&) { throw std::bad_alloc(); };
             };
         },
         {"Initializing the server...",
          "ERROR - Out of memory while hosting the game. " + crt::ThreadFailureCause(ENOMEM)},
         2, 2},
        // The game's first update finds no world of its list.
        {"no world of the list",
         [](FakeLibrary& l) {
             l.m_Setup = [](FakeServer& s) {
                 s.m_FirstWorld = StartedWorld::None();
                 s.m_OnUpdate = [](FakeServer& f) {
                     if (f.m_nUpdates == 1)
                         f.m_pHandler->OnConsoleText(
                             "Start World Error: no world of the list could be started");
                 };
             };
         },
         {"Initializing the server...", "Hosting 'Test Server'", "module loaded",
          "Server initialized.", "Start World Error: no world of the list could be started",
          "ERROR - No world of the list \"DMWorlds\" in ..\\MultiPlaySettings.txt could be "
          "started: name worlds that are in the game's resources."},
         2, 2},
        {"first update fails",
         failing(
             [](FakeServer& s) {
                 s.m_FirstWorld = std::nullopt;
                 s.m_bUpdateOk = false;
             },
             "World file broken"),
         {"Initializing the server...", "Hosting 'Test Server'", "module loaded",
          "Server initialized.", "World file broken",
          "ERROR - The server failed while starting its first world."},
         2, 2},
        // The game does not start without a world to play (last: it keeps
        // its settings).
        {"empty world list",
         [this, failing](FakeLibrary& l) {
             WriteSettings("[General]\nSkipPraxil = 1\n[Server]\nSessionName = \"Test Server\"\n"
                           "DMWorlds = \"\"\n");
             failing(
                 [](FakeServer& s) {
                     s.m_bModuleOk = false;
                     s.m_OnLoadModule = [](FakeServer& f) {
                         f.m_pHandler->OnConsoleText("ERROR - No worlds selected!");
                     };
                 },
                 "The object module refused to start")(l);
         },
         {"Initializing the server...", "Hosting 'Test Server'", "module loaded",
          "ERROR - No worlds selected!", "The object module refused to start",
          "ERROR - No worlds in the list \"DMWorlds\" of ..\\MultiPlaySettings.txt: name the "
          "worlds to play in its section \"Server\", separated by \";\", and start KesmirServ "
          "again."},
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
        std::vector<std::string> reason = c.reason;
        for (std::string& line : reason)
            if (!line.empty() && line[0] == '@')
                line.replace(0, 1, (m_Root / "game").string());
        for (const std::string& line : reason)
            EXPECT_TRUE(ConsoleHas(line)) << line;
        EXPECT_EQ(m_Lib.m_Opened.size(), c.nOpened);
        EXPECT_EQ(m_Lib.m_Servers.size(), c.nServers);
        ASSERT_FALSE(m_Boxes.empty());
        std::string sText = "ERROR - Unable to start server.\n";
        for (const std::string& line : reason)
            sText += "\n" + line;
        EXPECT_EQ(m_Boxes.back().sText, sText);
        EXPECT_EQ(sSaid, "KesmirServ: " + sText + "\n");
        EXPECT_EQ(m_Boxes.back().kind, BoxKind::Stop);
        EXPECT_EQ(m_ExitStatuses, std::vector<int>{1});
        EXPECT_FALSE(dlg.ServerRunning());
        m_pDlg.reset();
    }
}

// A stop signal that comes while a failed start's box waits closes the box
// and ends the program as a stop does anywhere (the program says so, status
// 0): the dialog does not end the process with the start's status 1.
TEST_F(KesmirServStartUp, AStopSignalAtAFailedStartsBoxEndsAsAStop)
{
    m_Lib.m_bMissing = true;
    m_OnBox = [this] { m_bStopAsked = true; };
    CGameServDlg& dlg = MakeDialog();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dlg.OnInitDialog());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_Boxes.size(), 1u);
    EXPECT_TRUE(dlg.Ended());
    EXPECT_TRUE(m_ExitStatuses.empty());
    EXPECT_FALSE(dlg.ServerRunning());
}

TEST_F(KesmirServStartUp, ShowsTheStartsLinesInTheOrderTheyCame)
{
    CGameServDlg& dlg = Running();
    EXPECT_EQ(dlg.Controls().m_ConsoleLines,
              (std::vector<std::string>{"Initializing the server...", "Hosting 'Test Server'",
                                        "module loaded", "Server initialized.",
                                        "Server is running."}));
}

// An engine that hangs while the server starts: the window thread waits for
// the start at most its limit, then the start ends with the reason (the
// stop that follows cannot get the worker back and ends the program).
TEST_F(KesmirServStartUp, AStartThatDoesNotAnswerEndsWithTheReason)
{
    struct Case {
        const char* sStep;
        std::function<void(FakeServer&, std::shared_future<void>)> hang;  // null: in CreateServer
    };
    const std::vector<Case> cases = {
        {"loading server.dll", nullptr},
        {"hosting the game",
         [](FakeServer& s, std::shared_future<void> f) {
             s.m_OnHost = [f](FakeServer&) { f.wait_for(std::chrono::seconds(60)); };
         }},
        {"loading the game module",
         [](FakeServer& s, std::shared_future<void> f) {
             s.m_OnLoadModule = [f](FakeServer&) { f.wait_for(std::chrono::seconds(60)); };
         }},
        {"starting the first world of the list",
         [](FakeServer& s, std::shared_future<void> f) {
             s.m_FirstWorld = std::nullopt;
             s.m_OnUpdate = [f](FakeServer&) { f.wait_for(std::chrono::seconds(60)); };
         }},
    };
    m_nStartWaitMs = 100;
    m_nStopWaitMs = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sStep);
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::future<bool> window = StartOnWindowThread([&c, released](FakeServer& s) {
            if (c.hang)
                c.hang(s, released);
            else
                released.wait_for(std::chrono::seconds(60));
        });
        CGameServDlg& dlg = *m_pDlg;
        const bool bBack = window.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        const std::string sSaid = testing::internal::GetCapturedStderr();
        release.set_value();
        ASSERT_TRUE(bBack) << "the start held the window thread";
        EXPECT_FALSE(window.get());
        const std::string sText = std::string("ERROR - Unable to start server.\n\n") +
                                  "ERROR - The server did not answer within 100 ms while " +
                                  c.sStep + ".";
        ASSERT_FALSE(m_Boxes.empty());
        EXPECT_EQ(m_Boxes.back().sText, sText);
        EXPECT_EQ(m_Boxes.back().kind, BoxKind::Stop);
        EXPECT_EQ(sSaid, "KesmirServ: " + sText +
                             "\nKesmirServ: ERROR - The server did not stop within 100 ms; "
                             "ending the program.\n");
        // The program ends at the stop (the test's end only notes it).
        EXPECT_EQ(m_ExitStatuses, (std::vector<int>{3, 1}));
        EXPECT_TRUE(dlg.Ended());
        // The released worker ends before the dialog goes.
        for (int i = 0; i < 100 && !dlg.StopServer(false); ++i) {
        }
        m_pDlg.reset();
    }
}

// A stop signal while the start waits for the server (here at most 30 s):
// the wait gives up within its next look, the start neither fails with a
// box nor ends the process, and the program's own end stops the server.
TEST_F(KesmirServStartUp, AStopSignalEndsTheStartsWaitAtOnce)
{
    struct Case {
        const char* sStep;
        // Makes the server take the signal at that step (and hang there
        // until the future is ready).
        std::function<void(FakeServer&, std::shared_future<void>)> arrange;
    };
    const std::vector<Case> cases = {
        {"hosting the game",
         [this](FakeServer& s, std::shared_future<void> f) {
             s.m_OnHost = [this, f](FakeServer&) {
                 m_bStopAsked = true;
                 f.wait_for(std::chrono::seconds(60));
             };
         }},
        {"loading the game module",
         [this](FakeServer& s, std::shared_future<void> f) {
             s.m_OnLoadModule = [this, f](FakeServer&) {
                 m_bStopAsked = true;
                 f.wait_for(std::chrono::seconds(60));
             };
         }},
        // The worker goes on updating; no world starts.
        {"starting the first world of the list",
         [this](FakeServer& s, std::shared_future<void>) {
             s.m_FirstWorld = std::nullopt;
             s.m_OnUpdate = [this](FakeServer&) { m_bStopAsked = true; };
         }},
    };
    m_nStartWaitMs = 30000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sStep);
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        m_bStopAsked = false;
        std::future<bool> window =
            StartOnWindowThread([&c, released](FakeServer& s) { c.arrange(s, released); });
        CGameServDlg& dlg = *m_pDlg;
        // Well before the start's limit on a busy machine.
        const bool bBack = window.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        release.set_value();
        window.wait();
        const std::string sSaid = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(bBack) << "the start waited on after the stop signal";
        EXPECT_TRUE(m_bStopAsked);
        EXPECT_TRUE(m_Boxes.empty()) << m_Boxes.front().sText;
        EXPECT_EQ(sSaid, "");
        EXPECT_FALSE(ConsoleHas("did not answer"));
        EXPECT_TRUE(m_ExitStatuses.empty());
        // The program's end: the server stops, the process is not ended.
        dlg.OnDestroy();
        EXPECT_FALSE(dlg.ServerRunning());
        EXPECT_TRUE(m_ExitStatuses.empty());
        m_pDlg.reset();
    }
}

// The system cannot make the server's worker thread: a failed start with
// the system's words and the likely cause (a limit on processes and threads
// for EAGAIN, the test's process having no memory limit; memory for ENOMEM)
// in box 109, on the console and on standard error, and status 1, instead
// of the exception ending the program by SIGABRT; nothing of the server is
// loaded or running.
TEST_F(KesmirServStartUp, AWorkerThreadThatCannotBeMadeFailsTheStart)
{
    const struct Case {
        int nError;
        const char* sReason;
    } cases[] = {
        {EAGAIN,
         "ERROR - The server's worker thread cannot be made (Resource temporarily unavailable). "
         "A limit on processes and threads may be reached: the user's (ulimit -u, LimitNPROC=), "
         "the service's (TasksMax=) or the system's (kernel.threads-max)."},
        {ENOMEM,
         "ERROR - The server's worker thread cannot be made (Cannot allocate memory). The system "
         "may be out of memory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nError);
        m_Boxes.clear();
        m_ExitStatuses.clear();
        m_StartThread = [nError = c.nError](std::function<void()>) -> std::thread {
            throw std::system_error(nError, std::generic_category());
        };
        CGameServDlg& dlg = MakeDialog();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dlg.OnInitDialog());
        const std::string sSaid = testing::internal::GetCapturedStderr();
        ASSERT_EQ(m_Boxes.size(), 1u);
        EXPECT_EQ(m_Boxes[0].sText, LoadFrontEndString(IDS_START_FAILED) + "\n\n" + c.sReason);
        EXPECT_EQ(m_Boxes[0].kind, BoxKind::Stop);
        EXPECT_EQ(sSaid, "KesmirServ: " + m_Boxes[0].sText + "\n");
        EXPECT_TRUE(ConsoleHas(c.sReason));
        EXPECT_EQ(m_ExitStatuses, std::vector<int>{1});
        EXPECT_EQ(dlg.EndStatus(), 1);
        EXPECT_TRUE(dlg.Ended());
        EXPECT_FALSE(dlg.ServerRunning());
        EXPECT_TRUE(m_Lib.m_Opened.empty());
        EXPECT_TRUE(m_Lib.m_Servers.empty());
        dlg.OnDestroy();
        EXPECT_EQ(m_ExitStatuses, std::vector<int>{1});
    }
}

using KesmirServStartUpDeathTest = FrontEndTest;

TEST_F(KesmirServStartUpDeathTest, AStartThatNeverAnswersEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            m_Lib.m_Setup = [](FakeServer& s) {
                s.m_OnLoadModule = [](FakeServer&) {
                    std::this_thread::sleep_for(std::chrono::seconds(30));
                };
            };
            m_bRealExit = true;
            m_nStartWaitMs = 100;
            m_nStopWaitMs = 100;
            CGameServDlg& dlg = MakeDialog();
            dlg.OnInitDialog();
            std::_Exit(0);  // not reached
        },
        testing::ExitedWithCode(3),
        "ERROR - The server did not answer within 100 ms while loading the game module");
}

// The set-up program as the system runs it: the exit code the program
// returned or the signal that ended it, or why it could not be started: the
// system's reason, and what is missing when the program is there.
TEST(KesmirServSetUpProgram, ReportsTheCodeOrTheSystemsReason)
{
    const fs::path dir = engine::ProcessTempFolder("frontend_tests") / "setup_programs";
    fs::create_directories(dir);
    auto script = [&dir](const char* sName, const std::string& sText, fs::perms perms) {
        std::ofstream(dir / sName) << sText;
        fs::permissions(dir / sName, perms);
        return (dir / sName).string();
    };
    const fs::perms exec = fs::perms::owner_all;
    const std::string sNoInterpreter = (dir / "no-such-interpreter").string();
    struct Case {
        std::string sProgram;
        SetupOutcome::Kind kind;
        int32_t nCode;
        int nError;
        int nSignal;
        std::string sWhy;
    };
    const std::vector<Case> cases = {
        {script("go.sh", "#!/bin/sh\nexit 36\n", exec), SetupOutcome::Exited, 36, 0, 0, ""},
        {script("changed.sh", "#!/bin/sh\nexit 37\n", exec), SetupOutcome::Exited, 37, 0, 0, ""},
        {script("refuses.sh", "#!/bin/sh\nexit 5\n", exec), SetupOutcome::Exited, 5, 0, 0, ""},
        {script("killed.sh", "#!/bin/sh\nkill -9 $$\n", exec), SetupOutcome::Exited, -1, 0, SIGKILL,
         ""},
        {(dir / "missing.app").string(), SetupOutcome::NotStarted, 0, ENOENT, 0, ""},
        {script("plain.sh", "#!/bin/sh\nexit 36\n", fs::perms::owner_read | fs::perms::owner_write),
         SetupOutcome::NotStarted, 0, EACCES, 0, ""},
        {script("lost.sh", "#! " + sNoInterpreter + " -e\nexit 36\n", exec),
         SetupOutcome::NotStarted, 0, ENOENT, 0,
         "its interpreter " + sNoInterpreter + ", named on its \"#!\" line, is missing"},
        {script("notes.sh", "#!" + dir.string() + "\n", exec), SetupOutcome::NotStarted, 0,
         EACCES, 0,
         "its interpreter " + dir.string() + ", named on its \"#!\" line, cannot be run (is a "
         "folder, not a regular file)"},
        {script("nothing.sh", "#!\n", exec), SetupOutcome::NotStarted, 0, ENOEXEC, 0,
         "its \"#!\" line names no interpreter"},
        {script("text.app", "set-up\n", exec), SetupOutcome::NotStarted, 0, ENOEXEC, 0,
         "it is neither a program of this machine nor a script whose \"#!\" line names its "
         "interpreter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sProgram);
        const SetupOutcome out = RunProgramWithLimit(c.sProgram, {"Praxil.app", "-KESMIR"}, 20000);
        EXPECT_EQ(out.m_nKind, c.kind);
        EXPECT_EQ(out.m_nExitCode, c.nCode);
        EXPECT_EQ(out.m_nError, c.nError);
        EXPECT_EQ(out.m_nSignal, c.nSignal);
        EXPECT_EQ(out.m_sWhy, c.sWhy);
    }
    fs::remove_all(dir);
}

// A set-up program ended at its limit or by a stop goes with everything it
// started (its own process group): a child it left running in the
// background would outlive the program that started it.
TEST(KesmirServSetUpProgram, EndsWithItsChildrenAtItsLimitAndOnAStop)
{
    const fs::path dir = engine::ProcessTempFolder("frontend_tests") / "setup_children";
    fs::create_directories(dir);
    const fs::path program = dir / "Praxil.app";
    const fs::path childPid = dir / "child.pid";
    std::ofstream(program) << "#!/bin/sh\nsleep 300 &\necho $! > '" << childPid.string()
                           << ".new' && mv '" << childPid.string() << ".new' '" << childPid.string()
                           << "'\nwait\n";
    fs::permissions(program, fs::perms::owner_all);
    struct Case {
        const char* sWhat;
        uint32_t nLimitMs;
        bool bStop;
        SetupOutcome::Kind kind;
    };
    for (const Case& c : {Case{"its limit", 3000, false, SetupOutcome::TimedOut},
                          Case{"a stop", 600000, true, SetupOutcome::Stopped}}) {
        SCOPED_TRACE(c.sWhat);
        fs::remove(childPid);
        // The stop is asked once the child is there.
        const auto stopAsked = [&] { return c.bStop && fs::exists(childPid); };
        const SetupOutcome out =
            RunProgramWithLimit(program.string(), {"Praxil.app", "-KESMIR"}, c.nLimitMs, stopAsked);
        EXPECT_EQ(out.m_nKind, c.kind);
        std::ifstream pidFile(childPid);
        pid_t nChild = 0;
        pidFile >> nChild;
        ASSERT_GT(nChild, 0) << "the set-up program's child did not start";
        const bool bGone = crt_testing::EndsSoon(nChild);
        EXPECT_TRUE(bGone) << "the set-up program's child is still running";
        if (!bGone)
            kill(nChild, SIGKILL);
    }
    fs::remove_all(dir);
}

// Started from a terminal (its process group the terminal's foreground
// group, as a shell runs it there), the set-up program has the terminal
// while it runs: it asks there and reads the answer typed (from outside the
// foreground group its read would stop it), and the terminal comes back
// after. Its end is learnt also with SIGCHLD ignored, as a parent may leave
// it.
TEST(KesmirServSetUpProgram, AsksOnTheTerminalItIsStartedFrom)
{
    const int nMaster = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(nMaster, 0);
    ASSERT_EQ(grantpt(nMaster), 0);
    ASSERT_EQ(unlockpt(nMaster), 0);
    const std::string sTerminal = ptsname(nMaster);
    // The answer is there before the program asks.
    ASSERT_EQ(write(nMaster, "y\n", 2), 2);
    const pid_t pid = fork();
    if (pid == 0) {
        // A session of its own whose controlling terminal it is.
        setsid();
        const int fd = open(sTerminal.c_str(), O_RDWR);
        if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
            _exit(10);
        std::signal(SIGCHLD, SIG_IGN);
        const SetupOutcome out = RunProgramWithLimit(
            "/bin/sh", {"Praxil.app", "-c", "read a; [ \"$a\" = y ] && exit 36; exit 5"}, 20000);
        const bool bBack = tcgetpgrp(0) == getpgrp();
        _exit(out.m_nKind != SetupOutcome::Exited ? 20 + out.m_nKind
              : out.m_nExitCode != 36             ? 30
              : !bBack                            ? 40
                                                  : 0);
    }
    ASSERT_GT(pid, 0);
    // What the terminal shows is read off so that it never fills.
    fcntl(nMaster, F_SETFL, O_NONBLOCK);
    int nStatus = 0;
    bool bEnded = false;
    for (int i = 0; i < 6000 && !bEnded; ++i) {
        char buffer[256];
        while (read(nMaster, buffer, sizeof buffer) > 0) {
        }
        bEnded = waitpid(pid, &nStatus, WNOHANG) == pid;
        if (!bEnded)
            usleep(10 * 1000);
    }
    if (!bEnded) {
        kill(pid, SIGKILL);
        waitpid(pid, &nStatus, 0);
    }
    close(nMaster);
    ASSERT_TRUE(bEnded) << "still waiting after 60 s";
    // 20 + the outcome: not the program's own end (21 not started, 22 its
    // limit: stopped by its read); 30: it did not read "y"; 40: the terminal
    // was not given back.
    EXPECT_TRUE(WIFEXITED(nStatus)) << nStatus;
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
}

// A pseudo-terminal and a program run on it as a shell's session runs it:
// a session of its own whose controlling terminal it is, on standard input,
// output and error. What the terminal shows is read off as the test waits.
class TerminalSession {
public:
    TerminalSession()
    {
        m_nMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_nMaster >= 0 && (grantpt(m_nMaster) != 0 || unlockpt(m_nMaster) != 0)) {
            close(m_nMaster);
            m_nMaster = -1;
        }
        if (m_nMaster >= 0) {
            m_sTerminal = ptsname(m_nMaster);
            fcntl(m_nMaster, F_SETFL, O_NONBLOCK);
        }
    }
    ~TerminalSession()
    {
        if (m_nPid > 0 && waitpid(m_nPid, nullptr, WNOHANG) == 0) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, nullptr, 0);
        }
        if (m_nMaster >= 0)
            close(m_nMaster);
    }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool Open() const { return m_nMaster >= 0; }
    pid_t Pid() const { return m_nPid; }
    const std::string& Shown() const { return m_sShown; }

    // Runs fn in the session; its result is the session's exit status.
    void Run(const std::function<int()>& fn)
    {
        m_nPid = fork();
        if (m_nPid != 0)
            return;
        setsid();
        const int fd = open(m_sTerminal.c_str(), O_RDWR);
        if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
            _exit(10);
        _exit(fn());
    }
    // Typed on the terminal.
    void Type(const std::string& sText)
    {
        EXPECT_EQ(write(m_nMaster, sText.data(), sText.size()), static_cast<ssize_t>(sText.size()));
    }
    // Whether the terminal shows sText within 30 s.
    bool Shows(const std::string& sText)
    {
        for (int i = 0; i < 3000 && m_sShown.find(sText) == std::string::npos; ++i) {
            ReadOff();
            usleep(10 * 1000);
        }
        return m_sShown.find(sText) != std::string::npos;
    }
    // The session's exit status once it ended (-1: not within 60 s).
    int Status()
    {
        int nStatus = 0;
        for (int i = 0; i < 6000; ++i) {
            ReadOff();
            if (waitpid(m_nPid, &nStatus, WNOHANG) == m_nPid) {
                m_nPid = -1;
                return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 100 + WTERMSIG(nStatus);
            }
            usleep(10 * 1000);
        }
        return -1;
    }

private:
    void ReadOff()
    {
        char buffer[256];
        ssize_t n = 0;
        while ((n = read(m_nMaster, buffer, sizeof buffer)) > 0)
            m_sShown.append(buffer, static_cast<size_t>(n));
    }

    int m_nMaster = -1;
    std::string m_sTerminal;
    pid_t m_nPid = -1;
    std::string m_sShown;
};

volatile std::sig_atomic_t g_nInterrupted = 0;

// A set-up program stopped at its question by Ctrl-Z gives the terminal
// back to the program that started it, so that a Ctrl-C typed then ends the
// start (the set-up program with it) instead of reaching nobody. That
// program stopped and continued in the foreground (a shell's Ctrl-Z and
// "fg") hands the set-up program the terminal again, which then reads the
// answer typed.
TEST(KesmirServSetUpProgram, StoppedFromTheTerminalItGivesTheTerminalBack)
{
    struct Case {
        const char* sWhat;
        bool bGoOn;
        SetupOutcome::Kind kind;
    };
    for (const Case& c : {Case{"Ctrl-C then ends the start", false, SetupOutcome::Stopped},
                          Case{"continued, it reads the answer", true, SetupOutcome::Exited}}) {
        SCOPED_TRACE(c.sWhat);
        TerminalSession session;
        ASSERT_TRUE(session.Open());
        session.Run([] {
            std::signal(SIGINT, [](int) { g_nInterrupted = 1; });
            const SetupOutcome out = RunProgramWithLimit(
                "/bin/sh",
                {"Praxil.app", "-c", "echo set-up-asks; read a; [ \"$a\" = y ] && exit 36; exit 5"},
                120000, [] { return g_nInterrupted != 0; });
            const bool bBack = tcgetpgrp(0) == getpgrp();
            return out.m_nKind == SetupOutcome::Exited && out.m_nExitCode != 36 ? 30
                   : !bBack                                                     ? 40
                            : static_cast<int>(out.m_nKind);
        });
        ASSERT_TRUE(session.Shows("set-up-asks")) << session.Shown();
        session.Type("\x1a");
        ASSERT_TRUE(session.Shows("gave the terminal back")) << session.Shown();
        if (c.bGoOn) {
            // Its own group is orphaned here (it leads the session), where
            // the terminal's Ctrl-Z does not stop it: SIGSTOP in its place.
            kill(session.Pid(), SIGSTOP);
            int nStatus = 0;
            ASSERT_EQ(waitpid(session.Pid(), &nStatus, WUNTRACED), session.Pid());
            kill(session.Pid(), SIGCONT);
            ASSERT_TRUE(session.Shows("goes on with the terminal")) << session.Shown();
            session.Type("y\n");
        } else {
            session.Type("\x03");
        }
        // The outcome's kind; 30: it did not read "y"; 40: the terminal
        // was not given back at the end.
        EXPECT_EQ(session.Status(), static_cast<int>(c.kind)) << session.Shown();
    }
}

// Started in the background (another process group the terminal's
// foreground, as `KesmirServ &` runs it), the program cannot hand the
// set-up program the terminal: a question it asks reads an end of input
// instead of stopping it by SIGTTIN in a process group no shell knows.
TEST(KesmirServSetUpProgram, StartedInTheBackgroundItsQuestionReadsNoInput)
{
    TerminalSession session;
    ASSERT_TRUE(session.Open());
    session.Run([] {
        // The session's leader stays in the foreground, as a shell does.
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            const SetupOutcome out = RunProgramWithLimit(
                "/bin/sh", {"Praxil.app", "-c", "read a && exit 36; exit 5"}, 20000);
            _exit(out.m_nKind != SetupOutcome::Exited ? 20 + out.m_nKind
                                                      : static_cast<int>(out.m_nExitCode));
        }
        int nStatus = 0;
        return pid > 0 && waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus)
                   ? WEXITSTATUS(nStatus)
                   : 50;
    });
    // 5: the program read an end of input; 22: its limit (stopped by its
    // read of the terminal).
    EXPECT_EQ(session.Status(), 5) << session.Shown();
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

TEST_F(KesmirServStartUpDeathTest, ADamagedServerLibraryIsRefusedWithItsReason)
{
    // "server.dll" cut short as an interrupted copy leaves it: the library
    // check refuses it before it is mapped; a library whose start-up kills
    // its process by SIGSEGV: the probe that opens it first dies, not the
    // program. Either way the program ends with status 1 and the reason in
    // its box, not by a signal.
    std::vector<char> cut(300000);
    {
        std::ifstream in(SERVER_LIBRARY_FILE, std::ios::binary);
        in.read(cut.data(), static_cast<std::streamsize>(cut.size()));
        ASSERT_EQ(in.gcount(), 300000);
    }
    std::vector<char> crashing;
    {
        std::ifstream in(CRASHING_LIBRARY, std::ios::binary);
        crashing.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(crashing.empty());
    }
    struct Case {
        const char* name;
        const std::vector<char>* bytes;
        const char* reason;  // a pattern
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c :
         {Case{"cut short", &cut,
               "cut short: loadable segment [0-9]+ \\(file bytes [0-9]+ to [0-9]+\\) ends past "
               "the end of the file \\(300000 bytes\\)"},
          Case{"killed by its start-up", &crashing,
               "opening it in a separate process ended that process by SIGSEGV "
               "\\(Segmentation fault\\)"}}) {
        SCOPED_TRACE(c.name);
        std::ofstream(m_Root / "game" / "server.dll", std::ios::binary | std::ios::trunc)
            .write(c.bytes->data(), static_cast<std::streamsize>(c.bytes->size()));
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
            std::string("box: ERROR - Unable to start server.\n\nERROR - Unable to load "
                        "server.dll.\n[^\n]*/game/server.dll: ") +
                c.reason);
    }
}

}  // namespace
