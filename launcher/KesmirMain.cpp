// The launcher program: its dialogs as Qt windows, or, without a player to
// answer them (no window system, or Qt started its offscreen or minimal
// platform), the terminal's dialogs (messages on standard error, each dialog its default
// answer), so that no box waits for a click nobody can give.
#include "LauncherMain.h"
#include "qt/QtLauncher.h"
#include "runtime/StandardOutput.h"
#include "runtime/StopSignals.h"
#include "runtime/WindowSystem.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed standard descriptor stays closed
    // to reads and writes, and no file of the program's own takes its number.
    crt::HoldClosedStandardDescriptors();
    // Whatever signal actions its parent left: the ends of what it starts
    // are learnt (SIGCHLD not ignored), and a closed standard output or
    // error fails a write instead of ending the launcher by SIGPIPE (its
    // status stays its own). What it starts gets every signal's default.
    crt::SetSignalsAtStart();
    // SIGTERM and SIGINT end the launcher also when its parent started it
    // with them blocked.
    crt::LetStopSignalsEnd();
    LauncherSetup setup;
    setup.strProgramPath = OwnProgramPath(argv[0]);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Qt is given only the program's name: the arguments are the client's.
    // Without a window system, or where the first platform Qt tries is one
    // nobody sees (it always starts), Qt is not needed to tell.
    const std::vector<std::string> platforms =
        crt::QtPlatformsTried(crt::ProcessEnvironment(), {});
    if (!crt::HasWindowSystem() || (!platforms.empty() && crt::PlatformAlwaysStarts(platforms[0])))
        return LauncherMain(setup, args);
    return RunQtLauncher(setup, args, argv[0]);
}
