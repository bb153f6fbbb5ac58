#pragma once
// Makes a Qt application object where the window system may not open: Qt
// ends the process by SIGABRT when its platform does not start (a $DISPLAY
// whose server does not answer, a platform that is not there). While the
// application is made, such an ending says why on standard error, after the
// program's name, and ends the program with status 1 as a failed start.
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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

inline void EndOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        // Qt's own warnings (the display it could not reach) go on as ever.
        if (PreviousHandler() != nullptr)
            PreviousHandler()(type, context, text);
        return;
    }
    // Qt's first sentence says what failed; the rest (reinstall the
    // application, the list of its platforms) leads astray here.
    QString sWhat = text.section(QLatin1Char('\n'), 0, 0);
    if (const qsizetype at = sWhat.indexOf(QLatin1String(". ")); at >= 0)
        sWhat.truncate(at + 1);
    std::fprintf(stderr,
                 "%s: The window system did not start ($DISPLAY \"%s\", $WAYLAND_DISPLAY \"%s\", "
                 "$QT_QPA_PLATFORM \"%s\"): %s\n",
                 ProgramName().c_str(), std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "",
                 std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "",
                 std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "",
                 sWhat.toLocal8Bit().constData());
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace detail

// A new App(argc, argv); `sProgram` names the program in the message.
template <class App>
std::unique_ptr<App> MakeApplication(const std::string& sProgram, int& argc, char** argv)
{
    detail::ProgramName() = sProgram;
    detail::PreviousHandler() = qInstallMessageHandler(detail::EndOnFatal);
    auto pApp = std::make_unique<App>(argc, argv);
    qInstallMessageHandler(detail::PreviousHandler());
    return pApp;
}

}  // namespace qtapp
