// KesmirServ itself, as its users run it on a scratch deployment with nobody
// to answer a box: Qt's offscreen and minimal platforms, and no window system
// at all. Each refused start says why on standard error and ends with
// status 1 at once; a run that waits at a box is ended by `timeout` (status
// 124) instead of hanging the test.
#include "LiveDeployment.h"

#include "../../platform/runtime/tests/DeafDisplay.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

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
    for (const Environment& e : {kOffscreen, kMinimal, kFallbackList, kPlatformArgument}) {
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
    struct Case {
        Environment env;
        const char* sReason;
    } const cases[] = {
        {kDeafDisplay, sDeafReason.c_str()},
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

// SIGTERM and SIGINT end a running server as closing its window does: it
// stops what it runs (its clients are told the server is ending), says so on
// standard error and exits with status 0, not by the signal.
TEST_F(KesmirServProgram, AStopSignalEndsTheRunningServerWithStatusZero)
{
    const fs::path out = m_Root / "out.txt";
    const fs::path runtime = m_Root / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // Offscreen named by the environment, and by Qt's own argument alone.
    const Environment kArgumentOnly = {"-platform offscreen alone",
                                       "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
                                       "-platform offscreen"};
    for (const auto& [nSignal, e] : {std::pair{SIGTERM, kOffscreen}, {SIGINT, kArgumentOnly}}) {
        SCOPED_TRACE(std::to_string(nSignal) + " " + e.name);
        const std::string script = "cd '" + (m_Root / "game").string() + "' && exec " + e.env +
                                   " XDG_RUNTIME_DIR='" + runtime.string() + "' ./KesmirServ " +
                                   e.args + " -GO < /dev/null > '" + out.string() + "' 2>&1";
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv),
                              environ),
                  0);
        // Running once its port is taken (60 s at most on a busy machine).
        bool bHosting = false;
        for (int i = 0; i < 600 && !bHosting; ++i) {
            if (const int s = HoldUdpPort(m_nPort); s >= 0)
                close(s);
            else
                bHosting = true;
            if (!bHosting)
                usleep(100 * 1000);
        }
        EXPECT_TRUE(bHosting) << ReadText(out);
        kill(pid, nSignal);
        // Ended within 30 s, or killed so that the test goes on.
        int nStatus = 0;
        pid_t ended = 0;
        for (int i = 0; i < 300 && ended == 0; ++i) {
            ended = waitpid(pid, &nStatus, WNOHANG);
            if (ended == 0)
                usleep(100 * 1000);
        }
        if (ended == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &nStatus, 0);
            ADD_FAILURE() << "still running 30 s after the signal";
        }
        const std::string sSaid = ReadText(out);
        EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus << sSaid;
        EXPECT_NE(sSaid.find("KesmirServ: ending on signal " + std::to_string(nSignal)),
                  std::string::npos)
            << sSaid;
    }
}

}  // namespace
