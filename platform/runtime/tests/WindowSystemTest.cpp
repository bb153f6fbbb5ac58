#include "runtime/WindowSystem.h"

#include "DeafDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using crt::WindowSystem;

using Environment = std::map<std::string, std::string>;

crt::GetEnvironment Reader(const Environment& env)
{
    return [&env](const char* sName) -> const char* {
        const auto it = env.find(sName);
        return it != env.end() ? it->second.c_str() : nullptr;
    };
}

std::string Trace(const Environment& env, const std::vector<std::string>& args)
{
    std::string s;
    for (const auto& [name, value] : env)
        s += name + "=" + value + " ";
    for (const std::string& a : args)
        s += a + " ";
    return s;
}

// Qt is told of a window system by its environment or by its own arguments;
// only nothing at all is no window system.
TEST(WindowSystem, TheEnvironmentOrQtsArgumentsNameOne)
{
    struct Case {
        Environment env;
        std::vector<std::string> args;
        WindowSystem expected;
    } const cases[] = {
        {{}, {}, WindowSystem::None},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, {}, WindowSystem::None},
        {{}, {"-GO", "offscreen"}, WindowSystem::None},
        {{}, {"-platform"}, WindowSystem::None},
        {{{"DISPLAY", ":0"}}, {}, WindowSystem::Named},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, WindowSystem::Named},
        {{{"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, WindowSystem::Named},
        {{}, {"-GO", "-platform", "offscreen"}, WindowSystem::Named},
        {{}, {"--platform", "minimal"}, WindowSystem::Named},
        {{}, {"-display", ":3"}, WindowSystem::Named},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.env, c.args));
        EXPECT_EQ(crt::WindowSystemOf(Reader(c.env), c.args), c.expected);
    }
}

// The X display Qt connects to before a platform that always starts: the
// one to ask first whether it answers.
TEST(WindowSystem, TheDisplayQtTriesFollowsItsPlatformList)
{
    struct Case {
        Environment env;
        std::vector<std::string> args;
        std::vector<std::string> platforms;
        std::string display;
    } const cases[] = {
        {{{"DISPLAY", ":1"}}, {}, {"xcb"}, ":1"},
        {{{"DISPLAY", ":1"}, {"XDG_SESSION_TYPE", "wayland"}}, {}, {"wayland", "xcb"}, ":1"},
        {{}, {}, {"xcb"}, ""},
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, {"xcb", "offscreen"}, ":1"},
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "Offscreen;XCB"}}, {}, {"offscreen", "xcb"}, ""},
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "minimal:x=1"}}, {}, {"minimal"}, ""},
        // "-platform" wins over the environment, the last one given.
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "xcb"}},
         {"-platform", "xcb", "-GO", "-platform", "offscreen"},
         {"offscreen"},
         ""},
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "offscreen"}}, {"--platform", "xcb"}, {"xcb"}, ":1"},
        // "-display" wins over $DISPLAY; an empty one leaves it to $DISPLAY.
        {{{"DISPLAY", ":1"}}, {"-display", "host:7"}, {"xcb"}, "host:7"},
        {{{"DISPLAY", ":1"}}, {"-display", ""}, {"xcb"}, ":1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Trace(c.env, c.args));
        EXPECT_EQ(crt::QtPlatformsTried(Reader(c.env), c.args), c.platforms);
        EXPECT_EQ(crt::X11DisplayQtTries(Reader(c.env), c.args), c.display);
    }
}

// Qt's list of platforms ends at one that always starts; a box waits for
// its answer only on a platform that shows the program's windows to a person.
TEST(WindowSystem, APersonSeesOnlyThePlatformsThatShowWindowsToOne)
{
    struct Case {
        const char* name;
        bool bAlwaysStarts;
        bool bPersonSees;
    } const cases[] = {
        {"offscreen", true, false},   {"Offscreen", true, false},     {"minimal", true, false},
        {"minimalegl", false, false}, {"vkkhrdisplay", false, false}, {"", false, false},
        {"xcb", false, true},         {"XCB", false, true},           {"wayland", false, true},
        {"wayland-egl", false, true}, {"eglfs", false, true},         {"linuxfb", false, true},
        {"vnc", false, true},         {"waylandx", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crt::PlatformAlwaysStarts(c.name), c.bAlwaysStarts);
        EXPECT_EQ(crt::PersonSeesPlatform(c.name), c.bPersonSees);
    }
}

// An X server that takes the connection and never answers holds Qt's
// connect for ever; one that answers, even to refuse, does not; one that
// is not there is Qt's to name.
TEST(WindowSystem, ADisplayThatTakesTheConnectionAndSaysNothingIsSilent)
{
    std::string sDisplay;
    const int listener = crt_testing::ListenAsDisplay(&sDisplay);
    ASSERT_GE(listener, 0);
    sDisplay += ".0";  // with its screen, as $DISPLAY names it
    // Taken by the kernel's backlog, never read.
    EXPECT_EQ(crt::ProbeX11Display(sDisplay, std::chrono::milliseconds(300)),
              crt::DisplayAnswer::Silent);
    // An answer: the first byte of a refusal, to the silent probe's
    // connection (waiting in the backlog) and to the next one.
    std::thread server([listener] {
        for (int i = 0; i < 2; ++i) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            char request[12];
            [[maybe_unused]] const ssize_t n = read(fd, request, sizeof request);
            const char refusal = 0;
            [[maybe_unused]] const ssize_t m = send(fd, &refusal, 1, MSG_NOSIGNAL);
            close(fd);
        }
    });
    EXPECT_EQ(crt::ProbeX11Display(sDisplay, std::chrono::seconds(60)),
              crt::DisplayAnswer::Answered);
    server.join();
    close(listener);
    EXPECT_EQ(crt::ProbeX11Display(sDisplay, std::chrono::seconds(60)),
              crt::DisplayAnswer::NotReached);
    EXPECT_EQ(crt::ProbeX11Display("no display", std::chrono::seconds(60)),
              crt::DisplayAnswer::NotReached);
}

// A local display whose queue of connections is full takes none: libxcb's
// connect, which blocks, would wait there for ever. The check makes its
// connect again until the limit, so a queue that clears in time is no
// failure.
TEST(WindowSystem, ADisplayWhoseQueueIsFullTakesNoConnection)
{
    const crt_testing::FullDisplay full;
    ASSERT_GE(full.Listener(), 0);
    EXPECT_EQ(crt::ProbeX11Display(full.Display(), std::chrono::milliseconds(300)),
              crt::DisplayAnswer::NotTaken);
    // The server takes its connections late and answers each.
    std::atomic<bool> bDone{false};
    std::thread server([&full, &bDone] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        while (!bDone) {
            pollfd p{full.Listener(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int fd = accept(full.Listener(), nullptr, nullptr);
            const char refusal = 0;
            [[maybe_unused]] const ssize_t n = send(fd, &refusal, 1, MSG_NOSIGNAL);
            close(fd);
        }
    });
    EXPECT_EQ(crt::ProbeX11Display(full.Display(), std::chrono::seconds(60)),
              crt::DisplayAnswer::Answered);
    bDone = true;
    server.join();
}

// A stop asked while the check waits (for a connection, or for an answer)
// ends it then, not at its limit.
TEST(WindowSystem, AStopEndsTheCheckOfADisplayThatDoesNotAnswer)
{
    const crt_testing::FullDisplay full;
    ASSERT_GE(full.Listener(), 0);
    std::string sDeaf;
    const int deaf = crt_testing::ListenAsDisplay(&sDeaf);
    ASSERT_GE(deaf, 0);
    for (const std::string& sDisplay : {full.Display(), sDeaf}) {
        SCOPED_TRACE(sDisplay);
        int nLooks = 0;
        // Asked on the third look: after the check has waited.
        EXPECT_EQ(crt::ProbeX11Display(sDisplay, std::chrono::seconds(20),
                                       [&nLooks] { return ++nLooks >= 3; }),
                  crt::DisplayAnswer::Stopped);
    }
    close(deaf);
}

}  // namespace
