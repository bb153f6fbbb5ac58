// The launcher program: its dialogs as Qt windows, or, without a player to
// answer them (no window system, or Qt's offscreen or minimal platform), the
// terminal's dialogs (messages on standard error, each dialog its default
// answer), so that no box waits for a click nobody can give.
#include "LauncherMain.h"
#include "qt/QtLauncher.h"
#include "runtime/WindowSystem.h"

int main(int argc, char** argv)
{
    LauncherSetup setup;
    setup.strProgramPath = OwnProgramPath(argv[0]);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!crt::HasUserToAnswer())
        return LauncherMain(setup, args);
    return RunQtLauncher(setup, args, argv[0]);
}
