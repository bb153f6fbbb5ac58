#include "BrandleApp.h"

#include "GameServDlg.h"
#include "GameServDlgView.h"
#include "qtapp/QtApplicationStart.h"
#include "runtime/WindowSystem.h"

#include "runtime/StopSignals.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

CBrandleApp theApp;

std::string ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

namespace {

// How often the program looks whether a signal asked it to end.
constexpr int kStopLookMs = 100;
// How long a stop signal waits for the program's own end (the server
// stopped, its clients told): past the worker's stop limit and a box's close.
constexpr std::chrono::seconds kStopGrace{5};

}  // namespace

int CBrandleApp::InitInstance(int argc, char** argv)
{
    // Qt cannot make its application without a window system: it would end
    // the process by SIGABRT. The program ends as a failed start instead.
    // Qt's own "-platform" and "-display" name one as its environment does.
    if (!crt::HasWindowSystem(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc))) {
        ReportOnStandardError("No window system to show the server's window on: none of $DISPLAY, "
                              "$WAYLAND_DISPLAY and $QT_QPA_PLATFORM is set. Without a display, "
                              "start it with QT_QPA_PLATFORM=offscreen.");
        return 1;
    }
    // SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program as closing its
    // window does, without the question whether to stop the server: the
    // server stops (its clients are told it is ending) and the status is 0.
    // The start's waits look at them too; where the program cannot look
    // (inside Qt, or a call into the server that does not come back) the
    // grace ends it.
    crt::CatchStopSignals();
    crt::CatchHangUpAndQuit();
    crt::EndWithinGraceOfStopSignal(kAppName, kStopGrace);
    const std::unique_ptr<QApplication> pApp =
        qtapp::MakeApplication<QApplication>(kAppName, argc, argv);
    // A platform that put its own handler in place for them (a console's
    // on linuxfb, eglfs and vkkhrdisplay, which ends the program at once
    // with status 1, its players not told) gives them back: the program ends
    // the same way on every platform. The console the platform took is
    // restored as the application is destroyed at the end.
    crt::TakeBackStopSignals();
    // A stop signal while the display was asked ends the start as one
    // that comes once Qt is made.
    if (crt::StopSignal() != 0) {
        ReportOnStandardError("ending on signal " + std::to_string(crt::StopSignal()));
        return 0;
    }
    if (pApp == nullptr)
        return 1;
    QApplication::setApplicationName(kAppName);
    std::string sCommandLine;
    for (int i = 1; i < argc; ++i)
        sCommandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    // The game's paths ("..\kesmir", "..\MultiPlaySettings.txt") are below the
    // program's folder for the front end, the engine and the game module alike.
    const std::string sFolder = ProgramFolder();
    if (sFolder.empty() || chdir(sFolder.c_str()) != 0) {
        ReportOnStandardError("The program's own folder \"" + sFolder + "\" cannot be entered.");
        return 1;
    }

    FrontEndServices services = MakeSystemServices();
    // The display's end while the set-up program runs (a wait that runs no
    // events of Qt's) ends the set-up program as a stop does, at once; the
    // program then ends as at the display's end anywhere.
    services.m_RunSetup = [](const std::string& sProgram, const std::vector<std::string>& args,
                             uint32_t nTimeoutMs) {
        return RunProgramWithLimit(sProgram, args, nTimeoutMs, [] {
            return crt::StopSignal() != 0 || qtapp::DisplayHasEnded();
        });
    };
    QWidget* pParent = nullptr;
    // A box waits for its answer only where a person sees it (not on Qt's
    // offscreen or minimal platform, whichever way Qt came to start it, nor
    // on another that shows no widgets to anyone):
    // otherwise a failed start would wait for ever instead of ending with
    // its status.
    if (qtapp::HasUserToAnswer())
        services.m_MessageBox = [&pParent](const std::string& sText, const std::string& sCaption,
                                           BoxKind kind) {
            const std::unique_ptr<QDialog> pBox(
                GameServDlgView::MakeMessageBox(sText, sCaption, kind, pParent));
            const int nButton = pBox->exec();
            if (kind != BoxKind::Question)
                return BoxAnswer::Ok;
            return nButton == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
        };
    int nStatus = 0;
    {
        CGameServDlg dlg(std::move(services), sFolder, sCommandLine);
        // The display's end (its X server gone) ends the program as a stop
        // does, the server stopped and its players told, then with status 1.
        qtapp::SetDisplayEndAction([&dlg] { dlg.OnDestroy(); });
        GameServDlgView view(dlg);
        pParent = &view;
        view.StartTimer();
        // A box open when the signal comes is closed unanswered first (a
        // question is answered no), then the window.
        QTimer stopLook;
        QObject::connect(&stopLook, &QTimer::timeout, [&view] {
            if (crt::StopSignal() == 0)
                return;
            QWidget* pModal = QApplication::activeModalWidget();
            if (auto* pBox = qobject_cast<QDialog*>(pModal); pBox != nullptr && pBox != &view)
                pBox->done(QMessageBox::No);
            else
                view.done(0);
        });
        stopLook.start(kStopLookMs);
        if (crt::StopSignal() == 0 && dlg.OnInitDialog()) {
            view.show();
            if (crt::StopSignal() == 0)
                view.exec();
        } else if (crt::StopSignal() == 0) {
            if (qtapp::DisplayHasEnded())
                qtapp::EndAtDisplaysEnd();
            nStatus = dlg.EndStatus();
        }
        stopLook.stop();
        pParent = nullptr;
        dlg.OnDestroy();
        qtapp::SetDisplayEndAction({});
    }
    if (crt::StopSignal() != 0) {
        ReportOnStandardError("ending on signal " + std::to_string(crt::StopSignal()));
        return 0;
    }
    return nStatus;
}
