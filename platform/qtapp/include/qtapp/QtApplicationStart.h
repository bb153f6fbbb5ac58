#pragma once
// Makes a Qt application object where the window system may not open: Qt
// ends the process by SIGABRT when its platform does not start (a $DISPLAY
// that refuses the connection, a platform that is not there). While the
// application is made, such an ending says why on standard error, after the
// program's name, and ends the program with status 1 as a failed start.
// An X display that takes the connection and never answers, or whose queue
// of connections is full, would hold Qt's connect for ever: it is asked
// first, with a limit. A platform that starts without a screen is a failed
// start too, before Qt's abort at the first window. A thread that Qt cannot
// make (a memory limit on the process, a limit on processes and threads)
// would hold Qt for ever where it waits for the thread's work: the program
// ends then, with the reason and status 1. The end of the X display under
// the running program (its X server gone, the connection to it broken) ends
// it in order too, with its reason and status 1, instead of Qt's exit from
// the window thread while the program's other threads run on.
#include "runtime/StopSignals.h"
#include "runtime/ThreadFailure.h"
#include "runtime/WindowSystem.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QString>
#include <QThread>
#include <QtGlobal>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace qtapp {

namespace detail {

inline std::string& ProgramName()
{
    static std::string sName;
    return sName;
}

inline QtMessageHandler& PreviousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Qt's words when it cannot make a thread; it goes on and waits for the
// thread's work, which never comes.
inline constexpr const char* kThreadFailure = "QThread::start: Thread creation error";

inline void EndOnThreadFailure(QtMsgType type, const QMessageLogContext& context,
                               const QString& text)
{
    if (!text.startsWith(QLatin1String(kThreadFailure))) {
        if (PreviousHandler() != nullptr)
            PreviousHandler()(type, context, text);
        return;
    }
    const qsizetype at = text.indexOf(QLatin1Char('('));
    const QString sWhy = at >= 0 ? text.mid(at + 1).chopped(text.endsWith(QLatin1Char(')')) ? 1 : 0)
                                 : QStringLiteral("no reason given");
    // Qt gives the system's words for the error; the cause needs its number.
    int nError = 0;
    for (const int nKnown : {EAGAIN, ENOMEM})
        if (sWhy == QString::fromLocal8Bit(std::strerror(nKnown)))
            nError = nKnown;
    const std::string sCause = crt::ThreadFailureCause(nError);
    std::fprintf(stderr,
                 "%s: A thread of the window system cannot be made (%s): the program cannot go "
                 "on.%s%s\n",
                 ProgramName().c_str(), sWhy.toLocal8Bit().constData(), sCause.empty() ? "" : " ",
                 sCause.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

// "PROGRAM: The window system did not start (...): WHY" on standard error,
// with what the environment named.
inline void ReportNoWindowSystem(const char* sWhy)
{
    const auto value = [](const char* sName) {
        const char* sValue = std::getenv(sName);
        return sValue != nullptr ? sValue : "";
    };
    std::fprintf(stderr,
                 "%s: The window system did not start ($DISPLAY \"%s\", $WAYLAND_DISPLAY \"%s\", "
                 "$QT_QPA_PLATFORM \"%s\"): %s\n",
                 ProgramName().c_str(), value("DISPLAY"), value("WAYLAND_DISPLAY"),
                 value("QT_QPA_PLATFORM"), sWhy);
    std::fflush(nullptr);
}

// The X display the program was started on ("" when Qt was told of none
// before its start).
inline std::string& DisplayName()
{
    static std::string sName;
    return sName;
}

// The program's own orderly end when its display ends (empty: none).
inline std::function<void()>& DisplayEndAction()
{
    static std::function<void()> end;
    return end;
}

// Qt's first words when its X connection broke. Qt's xcb platform says them
// from the window thread's event handling and ends the process at once with
// exit(1): the process's static objects are destroyed while its other
// threads (the server's worker) still use them.
inline constexpr const char* kX11ConnectionBroke = "The X11 connection broke";

// True when a message of Qt's comes from the window thread while its X
// connection is broken: the connection's own state where the platform has
// one (xcb), else Qt's words.
inline bool DisplayEnded(const QString& text)
{
    const QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr || QThread::currentThread() != pApp->thread())
        return false;
#if QT_CONFIG(xcb)
    if (const auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        pX11 != nullptr && pX11->connection() != nullptr)
        return xcb_connection_has_error(pX11->connection()) != 0;
#endif
    return text.startsWith(QLatin1String(kX11ConnectionBroke));
}

// Says that the display ended, runs the program's orderly end (its grace
// counting), removes the files held for a stop and ends the process with
// status 1, before Qt's exit can run.
[[noreturn]] inline void EndAtDisplaysEnd()
{
    std::string sDisplay = DisplayName();
    if (const char* sNamed = std::getenv("DISPLAY"); sDisplay.empty() && sNamed != nullptr)
        sDisplay = sNamed;
    std::fprintf(stderr,
                 "%s: The display \"%s\" ended under the program (its X server is gone, or the "
                 "connection to it broke): ending the program.\n",
                 ProgramName().c_str(), sDisplay.c_str());
    std::fflush(stderr);
    crt::BeginGraceOfEnd("the display's end");
    if (DisplayEndAction())
        DisplayEndAction()();
    crt::RemoveFilesHeldOnStop();
    std::fflush(nullptr);
    std::_Exit(1);
}

// Qt's warnings without a category of their own (its words at the display's
// end among them) reach the handler below whatever logging rules the user
// set ($QT_LOGGING_RULES "*=false"); whether the user wants them shown is
// kept here.
inline std::atomic<bool>& DefaultWarningsShown()
{
    static std::atomic<bool> bShown{true};
    return bShown;
}

inline QLoggingCategory::CategoryFilter& PreviousFilter()
{
    static QLoggingCategory::CategoryFilter filter = nullptr;
    return filter;
}

inline void KeepDefaultWarnings(QLoggingCategory* pCategory)
{
    if (PreviousFilter() != nullptr)
        PreviousFilter()(pCategory);
    if (std::strcmp(pCategory->categoryName(), "default") != 0)
        return;
    DefaultWarningsShown() = pCategory->isWarningEnabled();
    pCategory->setEnabled(QtWarningMsg, true);
}

// The handler while the program runs: Qt's messages go on as ever; a thread
// Qt cannot make, or the display's end, ends the program.
inline void EndOnFailureWhileRunning(QtMsgType type, const QMessageLogContext& context,
                                     const QString& text)
{
    const bool bShown = type != QtWarningMsg || DefaultWarningsShown() ||
                        context.category == nullptr ||
                        std::strcmp(context.category, "default") != 0;
    if (bShown || text.startsWith(QLatin1String(kThreadFailure)))
        EndOnThreadFailure(type, context, text);
    // Messages of the orderly end itself only go on.
    static bool s_bEnding = false;
    if (s_bEnding || !DisplayEnded(text))
        return;
    s_bEnding = true;
    EndAtDisplaysEnd();
}

inline void EndOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        // Qt's own warnings (the display it could not reach) go on as ever.
        EndOnThreadFailure(type, context, text);
        return;
    }
    // Qt's first sentence says what failed; the rest (reinstall the
    // application, the list of its platforms) leads astray here.
    QString sWhat = text.section(QLatin1Char('\n'), 0, 0);
    if (const qsizetype at = sWhat.indexOf(QLatin1String(". ")); at >= 0)
        sWhat.truncate(at + 1);
    ReportNoWindowSystem(sWhat.toLocal8Bit().constData());
    std::_Exit(1);
}

}  // namespace detail

// A new App(argc, argv); `sProgram` names the program in the messages ->
// null when the start cannot go on (said on standard error): the X display
// Qt would connect to took no connection, or took it and did not answer,
// within crt::kDisplayAnswerLimit; the platform Qt started has no screen to
// show a window on (Qt would end the process by SIGABRT at the first
// window); or a stop signal came while the display was asked
// (crt::StopSignal() says which; nothing said here).
template <class App>
std::unique_ptr<App> MakeApplication(const std::string& sProgram, int& argc, char** argv)
{
    detail::ProgramName() = sProgram;
    const std::vector<std::string> qtArgs(argv + (argc > 0 ? 1 : 0), argv + argc);
    detail::DisplayName() = crt::X11DisplayQtTries(crt::ProcessEnvironment(), qtArgs);
    // The check's connection, held until Qt has connected: the X server
    // does not reset itself between the two as its last client leaves.
    int nChecked = -1;
    if (const std::string& sDisplay = detail::DisplayName(); !sDisplay.empty()) {
        const crt::DisplayAnswer answer = crt::ProbeX11Display(
            sDisplay, crt::kDisplayAnswerLimit, [] { return crt::StopSignal() != 0; }, &nChecked);
        const int nLimitS = static_cast<int>(crt::kDisplayAnswerLimit.count() / 1000);
        if (answer == crt::DisplayAnswer::Stopped)
            return nullptr;
        if (answer == crt::DisplayAnswer::Silent || answer == crt::DisplayAnswer::NotTaken) {
            const std::string sWhat =
                answer == crt::DisplayAnswer::Silent
                    ? "took the connection but did not answer within " + std::to_string(nLimitS) +
                          " s (a hung X server, or a forwarded display whose far end is gone)"
                    : "took no connection within " + std::to_string(nLimitS) +
                          " s (a hung X server whose queue of connections is full, or a network "
                          "that drops the connection)";
            std::fprintf(stderr,
                         "%s: The display \"%s\" %s. Start it with a display that answers, or "
                         "without one under QT_QPA_PLATFORM=offscreen.\n",
                         sProgram.c_str(), sDisplay.c_str(), sWhat.c_str());
            std::fflush(nullptr);
            return nullptr;
        }
    }
    detail::PreviousHandler() = qInstallMessageHandler(detail::EndOnFatal);
    auto pApp = std::make_unique<App>(argc, argv);
    // Qt has set the C library's locale from the environment. Numbers keep the
    // C locale, as Qt asks of programs that use the C library's number
    // functions, so that the system's libraries read and write them as their
    // files do; what Qt shows still follows the operator's locale (QLocale
    // reads the environment). The program's own readers keep to the C locale
    // whatever the process's locale is (runtime/PlainText.h).
    std::setlocale(LC_NUMERIC, "C");
    if (nChecked >= 0)
        close(nChecked);
    // From now on a thread Qt cannot make, or the display's end, ends the
    // program here.
    qInstallMessageHandler(detail::EndOnFailureWhileRunning);
    detail::PreviousFilter() = QLoggingCategory::installFilter(detail::KeepDefaultWarnings);
    // A platform that started without a screen (linuxfb without its
    // framebuffer, vkkhrdisplay without a display) cannot show a window: Qt
    // would end the process by SIGABRT at the first one.
    if (QGuiApplication::primaryScreen() == nullptr) {
        const std::string sWhy = "the platform \"" + QGuiApplication::platformName().toStdString() +
                                 "\" has no screen to show a window on.";
        detail::ReportNoWindowSystem(sWhy.c_str());
        return nullptr;
    }
    return pApp;
}

// From now on the display's end under the running program (its X server
// gone, or the connection to it broken; Qt's X platform would end the
// process at once) runs `end` on the window thread, the program's own
// orderly end as at a stop, after "PROGRAM: The display "NAME" ended under
// the program (...): ending the program." on standard error, and then ends
// the program with status 1 (status crt::kStopGraceStatus when `end` does
// not come back within the stop signals' grace, where one is armed). Empty:
// the line and status 1 only. `end` is kept until the next call.
inline void SetDisplayEndAction(std::function<void()> end)
{
    detail::DisplayEndAction() = std::move(end);
}

// True once the X display under the running program has ended (the X
// server gone, the connection to it broken), also where no event of Qt's
// has run since: a wait of the program's own that runs none (its set-up
// program's) looks here, as Qt's handling of the display's end would come
// only after it. False on a platform without an X connection.
inline bool DisplayHasEnded()
{
#if QT_CONFIG(xcb)
    if (qGuiApp == nullptr)
        return false;
    const auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (pX11 == nullptr || pX11->connection() == nullptr)
        return false;
    xcb_connection_t* pConnection = pX11->connection();
    if (xcb_connection_has_error(pConnection) != 0)
        return true;
    // The server's end of the socket closed, before anything read there.
    pollfd p{xcb_get_file_descriptor(pConnection), 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
#else
    return false;
#endif
}

// Ends the program as the display's end under it does (SetDisplayEndAction):
// for a wait of the program's own that found it (DisplayHasEnded).
[[noreturn]] inline void EndAtDisplaysEnd()
{
    detail::EndAtDisplaysEnd();
}

// True when a person sees the windows of the platform Qt started and can
// answer a box (crt::PersonSeesPlatform, and a screen to show it on): a box
// that would wait for an answer otherwise takes its default at once.
inline bool HasUserToAnswer()
{
    return crt::PersonSeesPlatform(QGuiApplication::platformName().toStdString()) &&
           QGuiApplication::primaryScreen() != nullptr;
}

}  // namespace qtapp
