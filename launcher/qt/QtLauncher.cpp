#include "QtLauncher.h"

#include "QtDialogView.h"
#include "qtapp/QtApplicationStart.h"

#include <QApplication>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

// The SHIFT key as the window system sees it.
class CQtKeyboard : public CInputService {
public:
    bool IsShiftDown() override
    {
        return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
    }
};

}  // namespace

int RunQtLauncher(const LauncherSetup& setup, const std::vector<std::string>& args,
                  const char* programName, CLauncherDialogs* messages,
                  const std::function<void()>& started)
{
    // Qt takes its own options out of the arguments it is given: the
    // launcher's arguments belong to the client, so Qt sees only the name.
    static int qtArgc = 1;
    static char* qtArgv[] = {const_cast<char*>(programName), nullptr};
    const std::unique_ptr<QApplication> pApp =
        qtapp::MakeApplication<QApplication>("Kesmir", qtArgc, qtArgv);
    if (pApp == nullptr)
        return 1;
    // Whether a player sees the windows is the platform's that Qt started
    // (the first of $QT_QPA_PLATFORM's list that starts): where nobody does,
    // the terminal's dialogs answer instead of boxes nobody can click.
    if (!qtapp::HasUserToAnswer() && messages == nullptr) {
        if (started)
            started();
        return LauncherMain(setup, args);
    }
    CQtDialogs qtDialogs;
    CQtKeyboard keyboard;
    CQtDialogRunner runner;
    SetLauncherServices(messages != nullptr ? messages : &qtDialogs, &keyboard);
    SetDialogRunner(&runner);
    if (started)
        started();
    const int status = LauncherMain(setup, args);
    SetDialogRunner(nullptr);
    SetLauncherServices(nullptr, nullptr);
    return status;
}

std::string OwnProgramPath(const char* argv0)
{
    std::string self(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n > 0 && static_cast<std::size_t>(n) < self.size()) {
        self.resize(static_cast<std::size_t>(n));
        return self;
    }
    char* resolved = ::realpath(argv0, nullptr);
    self = resolved != nullptr ? resolved : argv0;
    std::free(resolved);
    return self;
}
