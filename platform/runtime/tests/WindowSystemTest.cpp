#include "runtime/WindowSystem.h"

#include "DeafDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace crt {

// The answers by name in a failure's message.
void PrintTo(DisplayAnswer answer, std::ostream* pOut)
{
    constexpr const char* kNames[] = {"Answered", "NotReached", "Silent", "NotTaken", "Stopped"};
    *pOut << kNames[static_cast<int>(answer)];
}

}  // namespace crt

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
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "offscreen"}},
         {"--platform", "xcb"},
         {"xcb"},
         ":1"},
        // "-display" wins over $DISPLAY; an empty one leaves it to $DISPLAY.
        {{{"DISPLAY", ":1"}}, {"-display", "host:7"}, {"xcb"}, "host:7"},
        {{{"DISPLAY", ":1"}}, {"-display", ""}, {"xcb"}, ":1"},
        // Every platform that connects to $DISPLAY's X server, whatever its
        // name: minimalegl's EGL, eglfs's X11 integration (named, or first
        // while $DISPLAY is set), a platform not known to stay away from X.
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "minimalegl"}},
         {"-display", "host:7"},
         {"minimalegl"},
         ":1"},
        {{{"DISPLAY", ":1"},
          {"QT_QPA_PLATFORM", "eglfs"},
          {"QT_QPA_EGLFS_INTEGRATION", "eglfs_x11"}},
         {},
         {"eglfs"},
         ":1"},
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "eglfs"}}, {}, {"eglfs"}, ":1"},
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "someday"}}, {}, {"someday"}, ":1"},
        {{{"QT_QPA_PLATFORM", "minimalegl"}}, {}, {"minimalegl"}, ""},
        // Those that never connect to one are passed over.
        {{{"DISPLAY", ":1"},
          {"QT_QPA_PLATFORM", "eglfs"},
          {"QT_QPA_EGLFS_INTEGRATION", "eglfs_kms"}},
         {},
         {"eglfs"},
         ""},
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "linuxfb;vnc;wayland-egl;minimalegl"}},
         {},
         {"linuxfb", "vnc", "wayland-egl", "minimalegl"},
         ":1"},
        {{{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "vkkhrdisplay"}}, {}, {"vkkhrdisplay"}, ""},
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
        bool bMayConnectToX11;
    } const cases[] = {
        {"offscreen", true, false, false},
        {"Offscreen", true, false, false},
        {"minimal", true, false, false},
        {"minimalegl", false, false, true},
        {"vkkhrdisplay", false, false, false},
        {"", false, false, true},
        {"xcb", false, true, true},
        {"XCB", false, true, true},
        {"wayland", false, true, false},
        {"wayland-egl", false, true, false},
        {"eglfs", false, true, true},
        {"linuxfb", false, true, false},
        {"vnc", false, true, false},
        {"directfb", false, true, false},
        {"waylandx", false, false, true},
    };
    const Environment noEnvironment;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crt::PlatformAlwaysStarts(c.name), c.bAlwaysStarts);
        EXPECT_EQ(crt::PersonSeesPlatform(c.name), c.bPersonSees);
        EXPECT_EQ(crt::PlatformMayConnectToX11(c.name, Reader(noEnvironment)), c.bMayConnectToX11);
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

// ---- X servers that answer part of the exchange ------------------------------------------

// An X set-up answer, little-endian as the check asks: the 8-byte header
// with its status (0 failed, 1 success, 2 authenticate) and the length of
// the rest, then that rest (nUnits 4-byte units, their content not read).
std::string SetupAnswer(char status, unsigned nUnits)
{
    std::string s(8 + 4 * size_t{nUnits}, '\0');
    s[0] = status;
    s[2] = 11;  // protocol 11.0
    s[6] = static_cast<char>(nUnits & 0xff);
    s[7] = static_cast<char>(nUnits >> 8);
    return s;
}

// Reads exactly n bytes, waiting at most 30 s for each piece -> false when
// they did not come (closed, or nothing within the wait).
bool ReadWhole(int fd, char* p, size_t n)
{
    while (n > 0) {
        pollfd w{fd, POLLIN, 0};
        if (poll(&w, 1, 30000) <= 0)
            return false;
        const ssize_t nRead = read(fd, p, n);
        if (nRead <= 0)
            return false;
        p += nRead;
        n -= static_cast<size_t>(nRead);
    }
    return true;
}

// A local X display whose server takes one connection, reads the set-up
// request, sends `answer` (in two pieces, as a network may cut it) and
// then, as told, closes the connection, or reads request after request,
// sending `first` after each (events or errors that come before a reply)
// and replying to a GetInputFocus (opcode 43, one unit long) when bReply,
// until the check closes its end.
class FakeDisplay {
public:
    FakeDisplay(std::string answer, bool bReply, bool bClose, std::string first = {})
        : m_Listener(crt_testing::ListenAsLocalDisplay(600, 8, &m_sDisplay))
    {
        if (m_Listener >= 0)
            m_Server = std::thread(
                [this, answer, bReply, bClose, first] { Serve(answer, bReply, bClose, first); });
    }
    FakeDisplay(const FakeDisplay&) = delete;
    FakeDisplay& operator=(const FakeDisplay&) = delete;
    ~FakeDisplay()
    {
        if (m_Server.joinable())
            m_Server.join();
        if (m_Listener >= 0)
            close(m_Listener);
    }
    bool Listening() const { return m_Listener >= 0; }
    const std::string& Display() const { return m_sDisplay; }

private:
    void Serve(const std::string& answer, bool bReply, bool bClose, const std::string& first)
    {
        pollfd w{m_Listener, POLLIN, 0};
        if (poll(&w, 1, 30000) <= 0)
            return;
        const int fd = accept(m_Listener, nullptr, nullptr);
        if (fd < 0)
            return;
        char setup[12];
        if (ReadWhole(fd, setup, sizeof setup)) {
            const size_t nFirst = std::min<size_t>(answer.size(), 5);
            [[maybe_unused]] const ssize_t n1 = send(fd, answer.data(), nFirst, MSG_NOSIGNAL);
            [[maybe_unused]] const ssize_t n2 =
                send(fd, answer.data() + nFirst, answer.size() - nFirst, MSG_NOSIGNAL);
            char request[4];
            for (unsigned nSequence = 1; !bClose && ReadWhole(fd, request, sizeof request);
                 ++nSequence) {
                [[maybe_unused]] const ssize_t n0 =
                    send(fd, first.data(), first.size(), MSG_NOSIGNAL);
                if (!bReply || request[0] != 43 || request[2] != 1 || request[3] != 0)
                    continue;
                char reply[32] = {1, 0, static_cast<char>(nSequence & 0xff),
                                  static_cast<char>(nSequence >> 8)};
                [[maybe_unused]] const ssize_t n = send(fd, reply, sizeof reply, MSG_NOSIGNAL);
            }
        }
        close(fd);
    }

    std::string m_sDisplay;
    int m_Listener;
    std::thread m_Server;
};

// Qt's connect waits for the whole set-up answer, and after it for the
// replies to its requests: a server that stops part way (after the first
// byte of its answer, after its header, after the whole answer) holds it
// as one that never answers does. One that completes the exchange, refuses
// whole, or closes the connection answers.
TEST(WindowSystem, ADisplayAnswersOnlyTheWholeSetupAndARequest)
{
    using crt::DisplayAnswer;
    const std::string success = SetupAnswer(1, 8);
    // 32-byte packets a server may send before the reply: an event
    // (MappingNotify, 34, which every client gets; sequence number 0), and
    // an error (0) of another request than the check's first (sequence 7).
    std::string event(32, '\0');
    event[0] = 34;
    std::string otherError(32, '\0');
    otherError[1] = 2;
    otherError[2] = 7;
    std::string requestError = otherError;  // an error to the check's request
    requestError[2] = 1;
    struct Case {
        const char* what;
        std::string answer;
        bool bReply;
        bool bClose;
        DisplayAnswer expected;
        std::string first = {};
    } const cases[] = {
        {"the first byte of a refusal", SetupAnswer(0, 6).substr(0, 1), false, false,
         DisplayAnswer::Silent},
        {"the first byte of a success", success.substr(0, 1), true, false, DisplayAnswer::Silent},
        {"the header of a success", success.substr(0, 8), true, false, DisplayAnswer::Silent},
        {"a success one byte short", success.substr(0, success.size() - 1), true, false,
         DisplayAnswer::Silent},
        {"a success, then no reply", success, false, false, DisplayAnswer::Silent},
        {"a success and a reply", success, true, false, DisplayAnswer::Answered},
        // What comes before the reply does not answer the request.
        {"a success, two events, a reply", success, true, false, DisplayAnswer::Answered,
         event + event},
        {"a success, an event, no reply", success, false, false, DisplayAnswer::Silent, event},
        {"a success, another request's error, no reply", success, false, false,
         DisplayAnswer::Silent, otherError},
        {"a success, another request's error, a reply", success, true, false,
         DisplayAnswer::Answered, otherError},
        {"a success, an error to the request", success, false, false, DisplayAnswer::Answered,
         requestError},
        // Bytes 6-7 of the header little-endian, as the check asked.
        {"a success of 300 units and a reply", SetupAnswer(1, 300), true, false,
         DisplayAnswer::Answered},
        {"a refusal whole", SetupAnswer(0, 6), false, false, DisplayAnswer::Answered},
        {"a request to authenticate whole", SetupAnswer(2, 6), false, false,
         DisplayAnswer::Answered},
        {"a success, then closed", success, false, true, DisplayAnswer::Answered},
        {"the first byte of a success, then closed", success.substr(0, 1), false, true,
         DisplayAnswer::Answered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FakeDisplay display(c.answer, c.bReply, c.bClose, c.first);
        ASSERT_TRUE(display.Listening());
        // A display that does not answer is waited for a moment only.
        const auto nLimit = c.expected == DisplayAnswer::Silent ? std::chrono::milliseconds(400)
                                                                : std::chrono::milliseconds(20000);
        EXPECT_EQ(crt::ProbeX11Display(display.Display(), nLimit), c.expected);
    }
}

// An X server whose last client leaves resets itself and closes a connection
// it took in that moment: the check's connection, once the server answered
// it whole, is kept open (closed on exec) for the program to close after
// Qt's connect. One the server refused is not kept.
TEST(WindowSystem, TheConnectionOfAWholeExchangeIsKeptWhenAsked)
{
    {
        const FakeDisplay display(SetupAnswer(1, 8), true, false);
        ASSERT_TRUE(display.Listening());
        int nKept = -1;
        EXPECT_EQ(crt::ProbeX11Display(display.Display(), std::chrono::seconds(20), {}, &nKept),
                  crt::DisplayAnswer::Answered);
        ASSERT_GE(nKept, 0);
        EXPECT_NE(fcntl(nKept, F_GETFD) & FD_CLOEXEC, 0);
        // The server still serves it: a request of the same kind is answered.
        ASSERT_EQ(fcntl(nKept, F_SETFL, 0), 0);
        const char request[4] = {43, 0, 1, 0};
        EXPECT_EQ(send(nKept, request, sizeof request, MSG_NOSIGNAL), 4);
        char reply[32] = {};
        EXPECT_TRUE(ReadWhole(nKept, reply, sizeof reply));
        EXPECT_EQ(reply[0], 1);
        close(nKept);
    }
    const FakeDisplay refusing(SetupAnswer(0, 6), false, false);
    ASSERT_TRUE(refusing.Listening());
    int nKept = 0;
    EXPECT_EQ(crt::ProbeX11Display(refusing.Display(), std::chrono::seconds(20), {}, &nKept),
              crt::DisplayAnswer::Answered);
    EXPECT_EQ(nKept, -1);
}

// A busy server may take the connection and close it at once, before the
// set-up request goes: it is there and answers (Qt says why it cannot use
// it), as when it closes it later.
TEST(WindowSystem, ADisplayThatClosesTheConnectionBeforeTheSetupAnswers)
{
    std::string sDisplay;
    const int listener = crt_testing::ListenAsLocalDisplay(600, 8, &sDisplay);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(fcntl(listener, F_SETFL, O_NONBLOCK), 0);
    // The stop check is looked at once the connect is made, before the
    // set-up goes: the server takes the connection there and closes it.
    bool bClosed = false;
    EXPECT_EQ(crt::ProbeX11Display(sDisplay, std::chrono::seconds(20),
                                   [listener, &bClosed] {
                                       const int fd =
                                           bClosed ? -1 : accept(listener, nullptr, nullptr);
                                       if (fd >= 0) {
                                           close(fd);
                                           bClosed = true;
                                       }
                                       return false;
                                   }),
              crt::DisplayAnswer::Answered);
    EXPECT_TRUE(bClosed);
    close(listener);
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
