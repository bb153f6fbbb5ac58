#include "BrandleApp.h"

#include "GameServDlg.h"
#include "GameServDlgView.h"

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
    QApplication app(argc, argv);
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
