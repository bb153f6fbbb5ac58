#include "LauncherMain.h"

#include "CommandLine.h"
#include "DisplayManager.h"
#include "LauncherDialogs.h"
#include "LauncherOptions.h"
#include "LauncherPaths.h"
#include "LauncherStrings.h"
#include "ProcessCheck.h"
#include "RegistryStore.h"
#include "SoundProviders.h"
#include "runtime/CrtRandom.h"
#include "runtime/CrtTime.h"

#include <algorithm>
#include <limits>

bool g_bNoProcessCheck = false;
std::string g_szDiscRoot;
std::string g_szGameVariant = "GAME";
std::string g_strSetupProgram = "SETUP.EXE";
uint32_t g_bDisplayWarned = 0;
int32_t g_nLauncherRuns = 0;
int32_t g_nLastRandom = 1;

namespace {

constexpr int kMultiCancel = 0;

// Whether this run drew a title variant (g_nLastRandom is then its own).
bool s_bDrewVariant = false;

// The title variant: one of string 63's number of variants, avoiding the
// last run's as long as 20 redraws allow.
void DrawVariant()
{
    const int n = std::max(1, AutoexecInt(LoadLauncherString(IDS_NUM_VARIANTS)));
    g_szGameVariant = "GAME";
    s_bDrewVariant = false;
    crt::SeedRandom(crt::TimeGetTime());
    if (n <= 1)
        return;
    int d = crt::Rand() % n;
    for (int i = 0; i < 20; ++i)
        if (d == g_nLastRandom)
            d = crt::Rand() % n;
    g_szGameVariant = "GAME" + std::to_string(d + 1);
    g_nLastRandom = d;
    s_bDrewVariant = true;
}

// The bookkeeping values written at exit in one save, each changed from
// what the store holds at that moment (other launchers may have run
// meanwhile): one more run, the display warning accepted by this run or
// another, the variant this run drew (or, when it drew none, the one
// stored).
void WriteBookkeeping()
{
    std::vector<CRegistryStore::DwordChange> changes = {
        {"Num Launcher Runs", 0, [](uint32_t n) { return n + 1; }},
        {"Display Warned", 0,
         [](uint32_t stored) { return stored != 0 ? stored : g_bDisplayWarned; }},
        {"Last Random", 1,
         [](uint32_t stored) {
             return s_bDrewVariant ? static_cast<uint32_t>(g_nLastRandom) : stored;
         }},
    };
    if (g_pRegistry->ChangeDwords(changes))
        g_nLauncherRuns = static_cast<int32_t>(changes.front().nResult);
    else
        g_nLauncherRuns += 1;
}

// Start-up; false when the launcher must end at once.
bool StartUp(const LauncherSetup& setup, const std::vector<std::string>& args, bool& goMulti,
             bool& goGame, bool& showMulti)
{
    g_strEngineFolder = launcher::FolderOf(setup.strProgramPath);
    g_strProcRoot = setup.strProcRoot;

    const std::string commandLine = CommandLineText(args);
    if (commandLine.size() > kOwnCommandLineMax) {
        ShowEndingMessage(LoadLauncherString(IDS_OWN_COMMAND_LINE_TOO_LONG), kMbOk | kMbIconError);
        return false;
    }
    const std::string upper = launcher::ToUpper(commandLine);
    goMulti = upper.find("-GOMULTI") != std::string::npos;
    goGame = upper.find("-GOGAME") != std::string::npos;
    g_bNoProcessCheck = upper.find("-NOPROCESSCHECK") != std::string::npos;

    if (!g_bNoProcessCheck && IsProcessRunning(launcher::FileNameOf(setup.strProgramPath), 2)) {
        ShowEndingMessage(LoadLauncherString(IDS_ANOTHER_LAUNCHER), kMbOk | kMbIconInformation);
        return false;
    }

    g_strCaption = LoadLauncherString(IDS_CAPTION);
    const std::string company = LoadLauncherString(IDS_COMPANY);
    const std::string version = LoadLauncherString(IDS_VERSION);
    const std::string product = LoadLauncherString(IDS_PRODUCT);
    g_strSetupProgram = LoadLauncherString(IDS_SETUP_PROGRAM);
    g_strRezBase = LoadLauncherString(IDS_REZ_BASE);
    g_strWindowTitle = LoadLauncherString(IDS_WINDOW_TITLE);

    const std::string clientPath = EnginePath("CLIENT.DLL");
    if (!g_bNoProcessCheck && IsProcessRunning(clientPath, 1)) {
        ShowEndingMessage(LoadLauncherString(IDS_ALREADY_RUNNING), kMbOk | kMbIconInformation);
        return false;
    }

    g_pRegistry = new CRegistryStore;
    if (!g_pRegistry->Open(company, product, version, nullptr, setup.strConfigRoot)) {
        ShowEndingMessage(LoadLauncherString(IDS_NO_SETTINGS_STORE) + "  " +
                              g_pRegistry->LastError(),
                          kMbOk | kMbIconError);
        delete g_pRegistry;
        g_pRegistry = nullptr;
        return false;
    }

    std::string disc;
    std::size_t size = std::numeric_limits<std::size_t>::max();
    g_pRegistry->GetString("Disc Folder", &disc, &size, "");
    g_szDiscRoot = disc.empty() ? std::string() : launcher::MapPath(g_strEngineFolder, disc);

    g_bDisplayWarned = g_pRegistry->GetDword("Display Warned", 0);
    g_nLauncherRuns = static_cast<int32_t>(g_pRegistry->GetDword("Num Launcher Runs", 0));
    g_nLastRandom = static_cast<int32_t>(g_pRegistry->GetDword("Last Random", 1));
    LoadSoundSettings();
    LoadExtraParams();
    LoadRezSettings();
    ReadAutoexecSettings(EnginePath("autoexec.cfg"));
    FindGameArchives(g_szDiscRoot);

    showMulti = true;
    if (upper.find("CONNECT") != std::string::npos) {
        goMulti = true;
        showMulti = false;
    }
    DrawVariant();
    return true;
}

// The main loop -> false when the command line asked for a launch that
// failed and no later launch of this run started the game.
bool MainLoop(const std::vector<std::string>& args, bool goMulti, bool goGame, bool showMulti)
{
    bool askedLaunchFailed = false;
    for (;;) {
        const bool asked = goMulti || goGame;
        const int result = goMulti  ? kGameMultiplayer
                           : goGame ? kGameLaunch
                                    : LauncherDialogs().GameDialog();
        goMulti = false;
        goGame = false;
        if (result == kGameLaunch) {
            if (LaunchGame(args, false))
                return true;
            askedLaunchFailed = askedLaunchFailed || asked;
        } else if (result == kGameSetup) {
            if (RunSetup())
                return true;
            ShowLauncherMessage(nullptr, IDS_SETUP_FAILED, kMbOk | kMbIconError);
        } else if (result == kGameMultiplayer) {
            // Without a window the multiplayer dialog cannot ask the player
            // (its answer would always be Cancel): nothing starts, and the
            // run says so and ends as a failed launch.
            if (showMulti && !LauncherDialogs().AsksThePlayer()) {
                ShowNoticeMessage(LoadLauncherString(IDS_MULTI_NEEDS_WINDOW),
                                  kMbOk | kMbIconError);
                askedLaunchFailed = true;
                continue;
            }
            if (showMulti && LauncherDialogs().MultiDialog() == kMultiCancel)
                continue;
            if (LaunchGame(args, true))
                return true;
            askedLaunchFailed = askedLaunchFailed || asked;
        } else {
            return !askedLaunchFailed;
        }
    }
}

}  // namespace

bool RunProgram(const std::string& folder, const std::string& program)
{
    const std::string dir = folder.empty() ? g_strEngineFolder : folder;
    return StartProgram(launcher::MapPath(dir, program), {program}, dir, nullptr);
}

bool RunSetup()
{
    if (g_szDiscRoot.empty() || !FileExistsInFolder(g_szDiscRoot, g_strSetupProgram))
        return false;
    return RunProgram(g_szDiscRoot, g_strSetupProgram);
}

int LauncherMain(const LauncherSetup& setup, const std::vector<std::string>& args)
{
    bool goMulti = false;
    bool goGame = false;
    bool showMulti = true;
    if (!StartUp(setup, args, goMulti, goGame, showMulti))
        return 1;
    // A start the command line asked for that did not happen ends the run
    // with status 1 (the message said why).
    const bool ok = MainLoop(args, goMulti, goGame, showMulti);

    WriteBookkeeping();
    g_pRegistry->Close();
    delete g_pRegistry;
    g_pRegistry = nullptr;
    FreeSoundProviders();
    FreeDisplayManager();
    return ok ? 0 : 1;
}

void ResetLauncherState()
{
    delete g_pRegistry;
    g_pRegistry = nullptr;
    FreeSoundProviders();
    FreeDisplayManager();
    g_bNoProcessCheck = false;
    g_szDiscRoot.clear();
    g_szGameVariant = "GAME";
    g_strSetupProgram = "SETUP.EXE";
    g_bDisplayWarned = 0;
    g_nLauncherRuns = 0;
    g_nLastRandom = 1;
    s_bDrewVariant = false;
    g_nUpdateRate = 5;
    g_nNumRuns = 0;
    g_strCaption = "Kesmir";
    g_strDataFolder.clear();
    g_strMainRez.clear();
    g_strSoundsPath.clear();
    g_strRezBase = "..\\kesmir";
    g_strWindowTitle = "Kesmir";
    g_nClientPid = 0;
    g_strEngineFolder = ".";
    g_strProcRoot = "/proc";
    ResetLauncherOptions();
}
