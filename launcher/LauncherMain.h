#pragma once
// The launcher's start-up, main loop and exit.
//
// Start-up refuses a second launcher and a running game, opens the settings
// store, reads "autoexec.cfg", finds the game's archives and draws the title
// variant; the main loop shows the main dialog and acts on how it ended
// (launch alone, multiplayer, set-up, quit) until the client or the set-up
// program was started or the player quit; at exit the launcher's bookkeeping
// values are written back.
#include <cstdint>
#include <string>
#include <vector>

// Where the launcher runs.
struct LauncherSetup {
    // The launcher's own executable (a file system path); its folder is the
    // engine folder.
    std::string strProgramPath;
    // The system's process list.
    std::string strProcRoot = "/proc";
    // The folder of the settings store (empty: the user's configuration
    // folder).
    std::string strConfigRoot;
};

extern bool g_bNoProcessCheck;
// The disc folder (the store's "Disc Folder"; empty: no disc).
extern std::string g_szDiscRoot;
extern std::string g_szGameVariant;
extern std::string g_strSetupProgram;
extern uint32_t g_bDisplayWarned;
extern int32_t g_nLauncherRuns;
extern int32_t g_nLastRandom;

// The longest launcher command line (its text form); a longer one is named
// and start-up ends.
constexpr std::size_t kOwnCommandLineMax = 255;

// The whole run with the launcher's arguments (without the program's name):
// 1 when start-up refused to run (another launcher, the game running, the
// store that cannot be opened, a command line too long) or when a launch the
// command line asked for ("-GOGAME", "-GOMULTI") failed and the run ended
// without starting the game, else 0 after the main loop.
int LauncherMain(const LauncherSetup& setup, const std::vector<std::string>& args);

// Starts `program` of `folder` (the engine folder when empty) with that
// folder as its working directory; true when it was started.
bool RunProgram(const std::string& folder, const std::string& program);
// Starts the set-up program of the disc folder when it is there.
bool RunSetup();

// Every global of the launcher back at its value before start-up.
void ResetLauncherState();
