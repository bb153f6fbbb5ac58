// KesmirServ itself, as its users run it on a scratch deployment with nobody
// to answer a box: Qt's offscreen and minimal platforms, and no window system
// at all. Each refused start says why on standard error and ends with
// status 1 at once; a run that waits at a box is ended by `timeout` (status
// 124) instead of hanging the test.
#include "LiveDeployment.h"

#include "../../platform/runtime/tests/DeafDisplay.h"
#include "../../platform/runtime/tests/ProcessEnd.h"
#include "../../platform/runtime/tests/VirtualXServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <utility>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Environment {
    const char* name;
    const char* env;
    const char* args = "";  // Qt's own arguments, before the program's
};

constexpr Environment kOffscreen = {
    "offscreen", "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen"};
constexpr Environment kMinimal = {"minimal",
                                  "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=minimal"};
// Qt's other ways to come to offscreen: the first of a list that fails,
// and its own argument (over a display that does not exist).
constexpr Environment kFallbackList = {
    "the list \"xcb;offscreen\"",
    "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM='xcb;offscreen'"};
constexpr Environment kPlatformArgument = {
    "-platform offscreen", "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4093",
    "-platform offscreen"};
// A platform that starts and shows no widgets to anyone.
constexpr Environment kWidgetsUnseen = {
    "vkkhrdisplay", "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=vkkhrdisplay"};
constexpr Environment kNoWindowSystem = {
    "no window system", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"};

class KesmirServProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Root = engine::ProcessTempFolder("kesmirserv_program") /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_nPort = FreeUdpPort();
        ASSERT_TRUE(MakeLiveDeployment(m_Root, m_nPort, "Program Test Server"));
        // The program finds its folder from its own file, and the module is
        // taken away on its own: both are copies, not links.
        fs::copy_file(KESMIRSERV_PROGRAM, m_Root / "game" / "KesmirServ");
        fs::copy_file(PROBE_PROGRAM, m_Root / "game" / "libprobe");
        const fs::path kesmir = m_Root / "kesmir";
        const fs::path shipped = fs::read_symlink(kesmir);
        fs::remove(kesmir);
        fs::create_directory(kesmir);
        for (const fs::directory_entry& e : fs::directory_iterator(shipped))
            fs::create_symlink(e.path(), kesmir / e.path().filename());
    }

    // The program with the arguments under the environment -> its status
    // (124: still running after 60 s) and what it wrote.
    struct Outcome {
        int nStatus = -1;
        std::string sSaid;
    };
    Outcome Run(const Environment& e, const std::string& sArgs)
    {
        const fs::path out = m_Root / "out.txt";
        // Qt's runtime folder is the test's own, not one left in the
        // temporary folder.
        const fs::path runtime = m_Root / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        const std::string script = "cd '" + (m_Root / "game").string() + "' && timeout 60 " +
                                   e.env + " XDG_RUNTIME_DIR='" + runtime.string() +
                                   "' ./KesmirServ " + e.args + " " + sArgs + " < /dev/null > '" +
                                   out.string() +
                                   "' 2>&1";
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        Outcome o;
        pid_t pid = 0;
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0)
            return o;
        int nStatus = 0;
        if (waitpid(pid, &nStatus, 0) != pid)
            return o;
        o.nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
        o.sSaid = ReadText(out);
        return o;
    }

    // The program started with the arguments under the environment, its
    // output in out.txt -> its process (0: not started).
    pid_t Start(const Environment& e, const std::string& sArgs)
    {
        const fs::path runtime = m_Root / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        const std::string script = "cd '" + (m_Root / "game").string() + "' && exec " + e.env +
                                   " XDG_RUNTIME_DIR='" + runtime.string() + "' ./KesmirServ " +
                                   e.args + " " + sArgs + " < /dev/null > '" +
                                   (m_Root / "out.txt").string() + "' 2>&1";
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0)
            return 0;
        return pid;
    }

    // Sends the started program the signal and waits at most 30 s for its
    // end (then kills it so that the test goes on) -> its wait status.
    struct Ending {
        bool bEnded = false;
        int nStatus = 0;
    };
    Ending SignalAndWait(pid_t pid, int nSignal)
    {
        Ending e;
        kill(pid, nSignal);
        for (int i = 0; i < 3000 && !e.bEnded; ++i) {
            e.bEnded = waitpid(pid, &e.nStatus, WNOHANG) == pid;
            if (!e.bEnded)
                usleep(10 * 1000);
        }
        if (!e.bEnded) {
            kill(pid, SIGKILL);
            waitpid(pid, &e.nStatus, 0);
        }
        return e;
    }

    // Checks that the program ended by itself at its display's end: within
    // 30 s, status 1, the line that names the display.
    static void ExpectEndedAtTheDisplaysEnd(const Ending& ending, const std::string& sSaid,
                                            const std::string& sDisplay)
    {
        EXPECT_TRUE(ending.bEnded) << "still running 30 s after its display's end";
        EXPECT_TRUE(WIFEXITED(ending.nStatus) && WEXITSTATUS(ending.nStatus) == 1)
            << ending.nStatus << sSaid;
        EXPECT_NE(sSaid.find("KesmirServ: The display \"" + sDisplay +
                             "\" ended under the program (its X server is gone, or the "
                             "connection to it broke): ending the program.\n"),
                  std::string::npos)
            << sSaid;
    }

    // Signals the started program and checks that it ended on the signal as
    // it ends any run: within 30 s, status 0, "ending on signal N" on
    // standard error -> what it said.
    std::string ExpectEndsOnSignal(pid_t pid, int nSignal)
    {
        const Ending ending = SignalAndWait(pid, nSignal);
        const std::string sSaid = ReadText(m_Root / "out.txt");
        EXPECT_TRUE(ending.bEnded) << "still running 30 s after the signal";
        EXPECT_TRUE(WIFEXITED(ending.nStatus) && WEXITSTATUS(ending.nStatus) == 0)
            << ending.nStatus << sSaid;
        EXPECT_NE(sSaid.find("KesmirServ: ending on signal " + std::to_string(nSignal) + "\n"),
                  std::string::npos)
            << sSaid;
        return sSaid;
    }

    // -> true once the started program hosts: its port is taken (60 s at
    // most on a busy machine).
    bool WaitUntilHosting()
    {
        for (int i = 0; i < 600; ++i) {
            const int s = HoldUdpPort(m_nPort);
            if (s < 0)
                return true;
            close(s);
            usleep(100 * 1000);
        }
        return false;
    }

    fs::path m_Root;
    uint16_t m_nPort = 0;
};

TEST_F(KesmirServProgram, ARefusedStartEndsAtOnceWithItsReasonWhenNobodyAnswers)
{
    const fs::path game = m_Root / "game";
    const fs::path settings = m_Root / "MultiPlaySettings.txt";
    const std::string sShipped = ReadText(settings);
    int nHeld = -1;
    struct Case {
        const char* name;
        std::string sArgs;
        std::function<void()> arrange;
        std::string sReason;  // on standard error
    };
    const std::vector<Case> cases = {
        {"the port taken", "-GO", [&] { nHeld = HoldUdpPort(m_nPort); },
         ":" + std::to_string(m_nPort) + ": Address already in use"},
        {"the module missing", "-GO", [&] { fs::remove(m_Root / "kesmir" / "object.zko"); },
         "ERROR - Unable to load the game binaries."},
        {"server.dll missing", "-GO", [&] { fs::remove(game / "server.dll"); },
         (game / "server.dll").string() + ": No such file or directory"},
        // Without its settings "-GO" alone does not skip the set-up
        // program, which the deployment does not have.
        {"the settings missing", "-GO", [&] { fs::remove(settings); },
         "Praxil.app could not be started"},
        {"the settings damaged", "-GO",
         [&] { std::ofstream(settings) << "[General\nSkipPraxil = 1\n"; },
         "..\\MultiPlaySettings.txt does not read ("},
        {"the settings unreadable", "-GO",
         [&] {
             fs::remove(settings);
             fs::create_directory(settings);
         },
         "..\\MultiPlaySettings.txt does not read ("},
        {"no -GO", "", [] {}, "Praxil.app could not be started"},
    };
    for (const Environment& e :
         {kOffscreen, kMinimal, kFallbackList, kPlatformArgument, kWidgetsUnseen}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.name);
            c.arrange();
            const Outcome o = Run(e, c.sArgs);
            if (nHeld >= 0)
                close(nHeld);
            nHeld = -1;
            EXPECT_EQ(o.nStatus, 1) << o.sSaid;
            EXPECT_NE(o.sSaid.find(c.sReason), std::string::npos) << o.sSaid;
            // Put back what the case took away.
            fs::remove(settings);
            std::ofstream(settings) << sShipped;
            std::error_code ec;
            fs::remove(game / "server.dll", ec);
            fs::create_symlink(SERVER_LIBRARY_FILE, game / "server.dll");
            if (!fs::exists(m_Root / "kesmir" / "object.zko"))
                fs::create_symlink(fs::path(SAMPLE_DEPLOY_DIR) / "kesmir" / "object.zko",
                                   m_Root / "kesmir" / "object.zko");
        }
    }
}

// Qt cannot make its application without a window system, nor where the
// display it is told of does not answer: the program says so instead of
// ending by SIGABRT.
TEST_F(KesmirServProgram, WithoutAWindowSystemItSaysWhyAndEndsWithStatusOne)
{
    const Environment kDeadDisplay = {
        "a display that does not answer",
        "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4093"};
    // A display that takes the connection and never answers (a hung X
    // server): the kernel takes it into the backlog, nobody reads it.
    std::string sDeafDisplay;
    const int nDeaf = crt_testing::ListenAsDisplay(&sDeafDisplay);
    ASSERT_GE(nDeaf, 0);
    const std::string sDeafEnv = "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + sDeafDisplay;
    const Environment kDeafDisplay = {"a display that takes the connection and says nothing",
                                      sDeafEnv.c_str()};
    const std::string sDeafReason = "KesmirServ: The display \"" + sDeafDisplay +
                                    "\" took the connection but did not answer within 5 s";
    // Platforms of other names that connect to $DISPLAY too.
    const std::string sDeafEglEnv =
        "env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=minimalegl DISPLAY=" + sDeafDisplay;
    const std::string sDeafEglfsEnv = "env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=eglfs "
                                      "QT_QPA_EGLFS_INTEGRATION=eglfs_x11 DISPLAY=" +
                                      sDeafDisplay;
    // A display whose queue of connections is full (a hung X server).
    const crt_testing::FullDisplay full;
    ASSERT_GE(full.Listener(), 0);
    const std::string sFullEnv =
        "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + full.Display();
    const std::string sFullReason =
        "KesmirServ: The display \"" + full.Display() + "\" took no connection within 5 s";
    // A platform that starts without a screen: Qt would abort at the window.
    const Environment kNoScreen = {
        "linuxfb without its framebuffer",
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=linuxfb:fb=/nonexistent"};
    struct Case {
        Environment env;
        const char* sReason;
    } const cases[] = {
        {kDeafDisplay, sDeafReason.c_str()},
        {{"minimalegl over it", sDeafEglEnv.c_str()}, sDeafReason.c_str()},
        {{"eglfs's X11 integration over it", sDeafEglfsEnv.c_str()}, sDeafReason.c_str()},
        {{"a display that takes no connection", sFullEnv.c_str()}, sFullReason.c_str()},
        {kNoScreen,
         "KesmirServ: The window system did not start ($DISPLAY \"\", $WAYLAND_DISPLAY \"\", "
         "$QT_QPA_PLATFORM \"linuxfb:fb=/nonexistent\"): the platform \"linuxfb\" has no screen "
         "to show a window on.\n"},
        {kNoWindowSystem,
         "KesmirServ: No window system to show the server's window on: none of $DISPLAY, "
         "$WAYLAND_DISPLAY and $QT_QPA_PLATFORM is set. Without a display, start it with "
         "QT_QPA_PLATFORM=offscreen.\n"},
        {kDeadDisplay, "KesmirServ: The window system did not start ($DISPLAY \":4093\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.name);
        const Outcome o = Run(c.env, "-GO");
        EXPECT_EQ(o.nStatus, 1) << o.sSaid;
        EXPECT_NE(o.sSaid.find(c.sReason), std::string::npos) << o.sSaid;
    }
    close(nDeaf);
}

// A stop signal while the start asks a display that does not answer ends
// the start then, saying so, with status 0; not after the check's 5 s as a
// failed start.
TEST_F(KesmirServProgram, AStopSignalWhileTheDisplayIsAskedEndsTheStartAtOnce)
{
    std::string sDeafDisplay;
    const int nDeaf = crt_testing::ListenAsDisplay(&sDeafDisplay);
    ASSERT_GE(nDeaf, 0);
    const std::string sEnv = "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + sDeafDisplay;
    const pid_t pid = Start({"a display that says nothing", sEnv.c_str()}, "-GO");
    ASSERT_NE(pid, 0);
    // The check's connection taken: the program is asking the display.
    pollfd p{nDeaf, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 60 * 1000), 1) << "the display was not asked within 60 s";
    const int nAsked = accept(nDeaf, nullptr, nullptr);
    const std::string sSaid = ExpectEndsOnSignal(pid, SIGTERM);
    EXPECT_EQ(sSaid.find("did not answer"), std::string::npos) << sSaid;
    close(nAsked);
    close(nDeaf);
}

// SIGTERM, SIGINT, SIGHUP and SIGQUIT end a running server as closing its
// window does: it stops what it runs (its clients are told the server is
// ending), says so on standard error and exits with status 0, not by the
// signal.
TEST_F(KesmirServProgram, AStopSignalEndsTheRunningServerWithStatusZero)
{
    // Offscreen named by the environment, and by Qt's own argument alone.
    const Environment kArgumentOnly = {"-platform offscreen alone",
                                       "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
                                       "-platform offscreen"};
    for (const auto& [nSignal, e] : {std::pair{SIGTERM, kOffscreen},
                                     {SIGINT, kArgumentOnly},
                                     {SIGHUP, kOffscreen},
                                     {SIGQUIT, kMinimal},
                                     // a platform that puts a console's
                                     // handler of its own in place
                                     {SIGTERM, kWidgetsUnseen}}) {
        SCOPED_TRACE(std::to_string(nSignal) + " " + e.name);
        const pid_t pid = Start(e, "-GO");
        ASSERT_NE(pid, 0);
        EXPECT_TRUE(WaitUntilHosting()) << ReadText(m_Root / "out.txt");
        ExpectEndsOnSignal(pid, nSignal);
    }
}

// The end of the display under the running server (its X server ends, as
// when an X session closes or a forwarded display's link is lost) ends the
// program as a stop does, its player told the server is ending, with its
// reason and status 1; not Qt's exit from the window thread, which destroys
// what the server's worker still uses while the player is told nothing.
TEST_F(KesmirServProgram, TheDisplaysEndEndsTheServerInOrderWithStatusOne)
{
    crt_testing::VirtualXServer xServer;
    if (!xServer.Running())
        GTEST_SKIP() << "needs Xvfb (Debian package xvfb)";
    const std::string sEnv =
        "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + xServer.Display();
    const pid_t pid = Start({"Xvfb", sEnv.c_str()}, "-GO");
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(WaitUntilHosting()) << ReadText(m_Root / "out.txt");
    // A player joins.
    const fs::path clientOut = m_Root / "alice.out";
    const std::string sClient = "exec '" + std::string(ZCLIENT_PROGRAM) +
                                "' +connect 127.0.0.1:" + std::to_string(m_nPort) + " -rez '" +
                                SAMPLE_DEPLOY_DIR + "/kesmir' -name Alice -seconds 100 > '" +
                                clientOut.string() + "' 2>&1";
    const char* clientArgv[] = {"/bin/sh", "-c", sClient.c_str(), nullptr};
    pid_t client = 0;
    ASSERT_EQ(
        posix_spawn(&client, "/bin/sh", nullptr, nullptr, const_cast<char**>(clientArgv), environ),
        0);
    bool bJoined = false;
    for (int i = 0; i < 600 && !bJoined; ++i) {
        bJoined = ReadText(clientOut).find("join step READY") != std::string::npos;
        if (!bJoined)
            usleep(100 * 1000);
    }
    EXPECT_TRUE(bJoined) << ReadText(clientOut);
    xServer.End();
    // Both end by themselves: the server at once, the player as it is told
    // (one not told would wait 30 s for its link to time out).
    const Ending ending = SignalAndWait(pid, 0);
    const Ending clientEnding = SignalAndWait(client, 0);
    const std::string sSaid = ReadText(m_Root / "out.txt");
    ExpectEndedAtTheDisplaysEnd(ending, sSaid, xServer.Display());
    EXPECT_TRUE(clientEnding.bEnded);
    EXPECT_NE(ReadText(clientOut).find("the server is ending"), std::string::npos)
        << ReadText(clientOut);
}

// Standard output and error a pipe nobody reads any more (`KesmirServ -GO
// 2>&1 | true`): a failed start ends with its own status 1, not by SIGPIPE
// as it writes its reason.
TEST_F(KesmirServProgram, AClosedOutputDoesNotEndItBySigpipe)
{
    fs::remove(m_Root / "kesmir" / "object.zko");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    // Qt's runtime folder is the test's own, not one left in the temporary
    // folder.
    const fs::path runtime = m_Root / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::string script = "cd '" + (m_Root / "game").string() + "' && exec " +
                               kOffscreen.env + " XDG_RUNTIME_DIR='" + runtime.string() +
                               "' timeout 60 ./KesmirServ -GO < /dev/null";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = 0;
    const int nError =
        posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    ASSERT_EQ(nError, 0);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(nStatus)) << "ended by signal " << WTERMSIG(nStatus);
    EXPECT_EQ(WEXITSTATUS(nStatus), 1);
}

// SIGTERM and SIGINT while the start waits for its set-up program (whose
// limit is ten minutes): the set-up program is ended with the child it
// started and the program ends at once, saying so, with status 0; not by the
// stop signal's grace (5 s, status 3), and no box says the set-up program
// failed.
TEST_F(KesmirServProgram, AStopSignalWhileTheSetUpProgramRunsEndsTheProgramAtOnce)
{
    const fs::path setupPid = m_Root / "setup.pid";
    // A set-up program that waits for a user who does not answer, in a
    // child of its own.
    const fs::path setup = m_Root / "game" / "Praxil.app";
    std::ofstream(setup) << "#!/bin/sh\nsleep 300 &\necho $$ $! > '" << setupPid.string()
                         << ".new' && mv '" << setupPid.string() << ".new' '" << setupPid.string()
                         << "'\nwait\n";
    fs::permissions(setup, fs::perms::owner_all);
    for (const int nSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(nSignal);
        fs::remove(setupPid);
        // Without "-GO" the start runs the set-up program and waits for it.
        const pid_t pid = Start(kOffscreen, "");
        ASSERT_NE(pid, 0);
        for (int i = 0; i < 600 && !fs::exists(setupPid); ++i)
            usleep(100 * 1000);
        pid_t nSetup = 0;
        pid_t nChild = 0;
        std::istringstream(ReadText(setupPid)) >> nSetup >> nChild;
        EXPECT_GT(nSetup, 0) << "the set-up program did not start within 60 s\n"
                             << ReadText(m_Root / "out.txt");
        // Within 30 s, not at the set-up program's limit of ten minutes.
        const std::string sSaid = ExpectEndsOnSignal(pid, nSignal);
        EXPECT_EQ(sSaid.find("set-up program"), std::string::npos) << sSaid;
        // The set-up program went with it, and so did its child (one left
        // to a parent that does not collect it counts as ended).
        for (const pid_t nLeft : {nSetup, nChild}) {
            if (nLeft <= 0)
                continue;
            const bool bGone = crt_testing::EndsSoon(nLeft);
            EXPECT_TRUE(bGone) << (nLeft == nSetup ? "the set-up program" : "its child")
                               << " is still running";
            if (!bGone)
                kill(nLeft, SIGKILL);
        }
    }
}

// The display's end while the start waits for its set-up program (whose
// limit is ten minutes; this one waits for an answer that does not come):
// the set-up program is ended with its child, as at a stop, and the program
// ends as at the display's end anywhere, with its reason and status 1, not
// once the set-up program ends by itself.
TEST_F(KesmirServProgram, TheDisplaysEndWhileTheSetUpProgramRunsEndsBothAtOnce)
{
    crt_testing::VirtualXServer xServer;
    if (!xServer.Running())
        GTEST_SKIP() << "needs Xvfb (Debian package xvfb)";
    const fs::path setupPid = m_Root / "setup.pid";
    const fs::path setup = m_Root / "game" / "Praxil.app";
    std::ofstream(setup) << "#!/bin/sh\nsleep 300 &\necho $$ $! > '" << setupPid.string()
                         << ".new' && mv '" << setupPid.string() << ".new' '" << setupPid.string()
                         << "'\nwait\n";
    fs::permissions(setup, fs::perms::owner_all);
    const std::string sEnv =
        "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=" + xServer.Display();
    const pid_t pid = Start({"Xvfb", sEnv.c_str()}, "");
    ASSERT_NE(pid, 0);
    for (int i = 0; i < 600 && !fs::exists(setupPid); ++i)
        usleep(100 * 1000);
    pid_t nSetup = 0;
    pid_t nChild = 0;
    std::istringstream(ReadText(setupPid)) >> nSetup >> nChild;
    ASSERT_GT(nSetup, 0) << "the set-up program did not start within 60 s\n"
                         << ReadText(m_Root / "out.txt");
    xServer.End();
    // Within 30 s, not when the set-up program ends by itself (300 s).
    const Ending ending = SignalAndWait(pid, 0);
    const std::string sSaid = ReadText(m_Root / "out.txt");
    ExpectEndedAtTheDisplaysEnd(ending, sSaid, xServer.Display());
    EXPECT_EQ(sSaid.find("set-up program"), std::string::npos) << sSaid;
    for (const pid_t nLeft : {nSetup, nChild}) {
        if (nLeft <= 0)
            continue;
        const bool bGone = crt_testing::EndsSoon(nLeft);
        EXPECT_TRUE(bGone) << (nLeft == nSetup ? "the set-up program" : "its child")
                           << " is still running";
        if (!bGone)
            kill(nLeft, SIGKILL);
    }
}

}  // namespace
