// The launcher program: its dialogs as Qt windows, or, without a window
// system, the terminal's dialogs (messages on standard error, each dialog
// its default answer).
#include "LauncherMain.h"
#include "qt/QtLauncher.h"

int main(int argc, char** argv)
{
    LauncherSetup setup;
    setup.strProgramPath = OwnProgramPath(argv[0]);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!HasWindowSystem())
        return LauncherMain(setup, args);
    return RunQtLauncher(setup, args, argv[0]);
}
