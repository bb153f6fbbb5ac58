// The launcher program: its arguments, its own executable's path and the
// terminal's dialogs.
#include "LauncherDialogs.h"
#include "LauncherMain.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    LauncherSetup setup;
    std::string self(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n > 0 && static_cast<std::size_t>(n) < self.size()) {
        self.resize(static_cast<std::size_t>(n));
    } else {
        char* resolved = ::realpath(argv[0], nullptr);
        self = resolved != nullptr ? resolved : argv[0];
        std::free(resolved);
    }
    setup.strProgramPath = self;
    std::vector<std::string> args(argv + 1, argv + argc);
    return LauncherMain(setup, args);
}
