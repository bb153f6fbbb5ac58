#include "BrandleApp.h"

#include "GameServDlg.h"
#include "GameServDlgView.h"
#include "qtapp/QtApplicationStart.h"
#include "runtime/WindowSystem.h"

#include <QApplication>
#include <QMessageBox>

#include <filesystem>
#include <memory>
#include <unistd.h>

CBrandleApp theApp;

std::string ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

int CBrandleApp::InitInstance(int argc, char** argv)
{
    // Qt cannot make its application without a window system: it would end
    // the process by SIGABRT. The program ends as a failed start instead.
    if (!crt::HasWindowSystem()) {
        ReportOnStandardError("No window system to show the server's window on: none of $DISPLAY, "
                              "$WAYLAND_DISPLAY and $QT_QPA_PLATFORM is set. Without a display, "
                              "start it with QT_QPA_PLATFORM=offscreen.");
        return 1;
    }
    const std::unique_ptr<QApplication> pApp =
        qtapp::MakeApplication<QApplication>(kAppName, argc, argv);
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
    QWidget* pParent = nullptr;
    // A box waits for its answer only where a person sees it (not on Qt's
    // offscreen or minimal platform): otherwise a failed start would wait
    // for ever instead of ending with its status.
    if (crt::HasUserToAnswer())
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
        GameServDlgView view(dlg);
        pParent = &view;
        view.StartTimer();
        if (dlg.OnInitDialog()) {
            view.show();
            view.exec();
        } else {
            nStatus = dlg.EndStatus();
        }
        pParent = nullptr;
        dlg.OnDestroy();
    }
    return nStatus;
}
