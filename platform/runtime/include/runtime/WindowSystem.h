#pragma once
// Whether a program can show its windows, and whether a person is there to
// answer them: the decisions both programs take before they make a window
// or wait at a box. What the environment and Qt's own arguments name is
// read before Qt starts; which platform Qt actually started (the first of
// its list that starts) is Qt's to say afterwards, and only that tells
// whether a person sees the windows.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace crt {

// Reads an environment variable (null when it is not set).
using GetEnvironment = std::function<const char*(const char*)>;
// This process's environment (std::getenv).
GetEnvironment ProcessEnvironment();

enum class WindowSystem {
    None,   // nothing names one: no $DISPLAY, $WAYLAND_DISPLAY, $QT_QPA_PLATFORM, "-platform"
            // or "-display": Qt cannot make its application
    Named,  // Qt is told of one; whether it starts, and whether a person sees it, is Qt's
};

// The window system the environment and the arguments Qt is given (argv
// without the program's name) name.
WindowSystem WindowSystemOf(const GetEnvironment& getEnv, const std::vector<std::string>& qtArgs);

// The platforms Qt tries in turn, as it takes them: "-platform NAME" (the
// last one given), else $QT_QPA_PLATFORM, else its default ("xcb", after
// "wayland" in a Wayland session); a list "a;b" is tried in order, each
// name lower-cased without its ":options".
std::vector<std::string> QtPlatformsTried(const GetEnvironment& getEnv,
                                          const std::vector<std::string>& qtArgs);

// The X display Qt connects to before it reaches a platform that always
// starts ("offscreen", "minimal"): that of the first platform of its list
// that may connect to one (PlatformMayConnectToX11) while one is named, for
// xcb "-display NAME" (the last one not empty), else $DISPLAY -> "" when Qt
// tries no X display first.
std::string X11DisplayQtTries(const GetEnvironment& getEnv, const std::vector<std::string>& qtArgs);

// False for the Qt platforms (in any case) known never to connect to an X
// display: "offscreen", "minimal", "linuxfb", "vnc", "vkkhrdisplay",
// "directfb", "wayland" and its "wayland-..." forms, and "eglfs" with a
// device integration named ($QT_QPA_EGLFS_INTEGRATION) other than
// "eglfs_x11". True for every other: "xcb", "minimalegl" (its EGL opens
// $DISPLAY's X server), "eglfs" with "eglfs_x11" or none named (it takes
// that one first while $DISPLAY is set), and any name not known.
bool PlatformMayConnectToX11(std::string_view sPlatformName, const GetEnvironment& getEnv);

// True for Qt's platforms that always start, "offscreen" and "minimal"
// (as Qt names them, in any case): Qt's list of platforms ends at the first
// of them, and nobody sees their windows.
bool PlatformAlwaysStarts(std::string_view sPlatformName);

// True for a Qt platform (as QGuiApplication::platformName() names it) that
// shows the program's windows to a person who can answer them: "xcb",
// "wayland" (and its "wayland-..." forms), "eglfs", "linuxfb", "vnc" and
// "directfb". Elsewhere ("offscreen", "minimal", "minimalegl",
// "vkkhrdisplay", which shows no widgets, or any other) a box would wait
// for a click nobody can give, so it takes its default at once.
bool PersonSeesPlatform(std::string_view sPlatformName);

// How an X display met a connection set-up within its limit.
enum class DisplayAnswer {
    Answered,    // it answered the set-up whole and a request after it, refused the set-up
                 // (whole), or closed the connection: Qt's connect does not hang there
    NotReached,  // no connection (no such display, a name that does not parse): Qt says why
    Silent,      // it took the connection and did not answer within the limit: nothing, part
                 // of the set-up answer, or the set-up answer and no reply to the request
    NotTaken,    // it took no connection within the limit: its queue full (a hung X server),
                 // or a connect over the network that did not complete
    Stopped,     // the stop check asked for the end before an answer
};

// Opens a connection to the X display as libxcb does (its abstract and its
// file socket, or TCP port 6000 + the display's number on the host), sends
// the protocol's set-up request and reads its answer whole; after a
// success, asks one round trip (GetInputFocus, which every X server answers
// at once) and reads its reply; all of it within nLimit. An X server that
// hangs, or a forwarded display whose far end is gone, takes the connection
// and never answers (or stops part way, even after the set-up), or takes
// none once its queue is full: Qt's own connect would wait there for ever.
// stopAsked (when given) is looked at while it waits: true ends the check.
// pKeptConnection (when given): after a whole exchange the connection stays
// open, its descriptor there (closed on exec), for the caller to close once
// Qt has connected (else -1). An X server whose last client leaves resets
// itself (Xvfb does unless told -noreset), and a connection it took in that
// moment is closed unanswered: Qt's connect right after the check's end
// would fail now and then.
DisplayAnswer ProbeX11Display(const std::string& sDisplay, std::chrono::milliseconds nLimit,
                              const std::function<bool()>& stopAsked = {},
                              int* pKeptConnection = nullptr);

// How long a display may take to answer the set-up and the round trip after
// it before the start fails.
inline constexpr std::chrono::milliseconds kDisplayAnswerLimit{5000};

// The window system of this process's environment and Qt's arguments.
WindowSystem CurrentWindowSystem(const std::vector<std::string>& qtArgs = {});

// True when a window can be made at all.
inline bool HasWindowSystem(const std::vector<std::string>& qtArgs = {})
{
    return CurrentWindowSystem(qtArgs) != WindowSystem::None;
}

}  // namespace crt
