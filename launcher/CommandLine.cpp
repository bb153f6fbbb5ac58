#include "CommandLine.h"

#include "LauncherDialogs.h"
#include "LauncherMain.h"
#include "LauncherOptions.h"
#include "LauncherPaths.h"
#include "LauncherStrings.h"
#include "RegistryStore.h"
#include "runtime/ChildProgram.h"
#include "runtime/ProgramStart.h"
#include "runtime/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <csignal>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

std::string g_strDataFolder;
std::string g_strMainRez;
std::string g_strSoundsPath;
std::string g_strRezBase = "..\\kesmir";
std::string g_strWindowTitle = "Kesmir";
pid_t g_nClientPid = 0;

namespace {

const char kClientProgram[] = "CLIENT.DLL";

void AddRez(std::vector<std::string>& args, const std::string& path)
{
    if (path.empty())
        return;
    args.push_back("-rez");
    args.push_back(path);
}

void Append(std::vector<std::string>& args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
}

// What a path that FindGameArchives looked at is instead of what it wanted.
std::string WhyNotThere(const std::string& path, bool wantFolder)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return path + ": " + std::strerror(errno);
    return path + ": " + crt::FileKindName(st.st_mode) + ", not " +
           (wantFolder ? "a folder" : "a regular file");
}

// Every place FindGameArchives looked for the game's archives, with why
// none of them was taken.
std::string WhyNoArchives(const std::string& discFolder)
{
    std::string text = "Looked for " + WhyNotThere(EnginePath(g_strRezBase + ".rez"), false);
    if (!discFolder.empty())
        text += "; " + WhyNotThere(launcher::MapPath(discFolder, "data/Kesmir.rez"), false);
    return text + "; " + WhyNotThere(EnginePath(g_strRezBase), true) + ".";
}

}  // namespace

bool FindGameArchives(const std::string& discFolder)
{
    g_strDataFolder.clear();
    g_strMainRez.clear();
    g_strSoundsPath.clear();
    std::string candidate = g_strRezBase + ".rez";
    bool found = launcher::IsFile(EnginePath(candidate));
    if (!found && !discFolder.empty()) {
        candidate = launcher::MapPath(discFolder, "data/Kesmir.rez");
        found = launcher::IsFile(candidate);
    }
    const bool folderFound = launcher::IsFolder(EnginePath(g_strRezBase));
    if (found) {
        g_strMainRez = candidate;
        if (folderFound)
            g_strDataFolder = g_strRezBase;
    } else {
        if (!folderFound)
            return false;
        g_strDataFolder = g_strRezBase;
    }
    if (launcher::IsFile(EnginePath("..\\sounds.rez")))
        g_strSoundsPath = "..\\sounds.rez";
    else if (launcher::IsFolder(EnginePath("..\\sounds")))
        g_strSoundsPath = "..\\sounds";
    return true;
}

std::vector<std::string> GetPatchRezOptions()
{
    std::vector<std::string> args;
    if (FileExists("..\\kesmirp.rez"))
        AddRez(args, "..\\kesmirp.rez");
    for (int i = 0; i <= 16; ++i) {
        const std::string name = "..\\kesmirp" + std::to_string(i) + ".rez";
        if (FileExists(name))
            AddRez(args, name);
    }
    return args;
}

std::vector<std::string> GetTalentsRezOptions()
{
    std::vector<std::string> args;
    for (const std::string& name : launcher::ListFilesNamingOthers(
             EnginePath("..\\Talents"), ".rez", "not handed to the game"))
        AddRez(args, "..\\Talents\\" + name);
    return args;
}

std::vector<std::string> BuildCommandLine(const std::vector<std::string>& ownArgs, bool multiplayer)
{
    std::vector<std::string> args = {kClientProgram, "-windowtitle", g_strWindowTitle};
    AddRez(args, g_strDataFolder);
    AddRez(args, g_strMainRez);
    AddRez(args, g_strSoundsPath);
    AddRez(args, "..\\talents.rez");
    AddRez(args, "..\\custom");
    Append(args, GetPatchRezOptions());
    AddRez(args, g_strRezBase + "l.rez");
    Append(args, GetTalentsRezOptions());
    if (multiplayer) {
        Append(args, GetNetOptions());
        if (g_nUpdateRate > 0) {
            args.push_back("++UpdateRate");
            args.push_back(std::to_string(g_nUpdateRate));
        }
    }
    if (g_bDisplayConfirmed)
        Append(args, g_DisplayOptions);
    Append(args, GetSoundOptions());
    Append(args, GetCustomRezOptions());
    if (g_bDetailChosen)
        Append(args, GetDetailOptions());
    Append(args, ownArgs);
    Append(args, SplitParameters(g_strExtraParams));
    return args;
}

std::string CommandLineText(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args) {
        if (!text.empty())
            text += ' ';
        if (!arg.empty() && arg.find_first_of(" \"") == std::string::npos) {
            text += arg;
            continue;
        }
        text += '"';
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
            } else {
                if (c == '"')
                    text.append(backslashes + 1, '\\');
                backslashes = 0;
            }
            text += c;
        }
        text.append(backslashes, '\\');
        text += '"';
    }
    return text;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder, pid_t* pid, std::string* why)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The program runs in the folder given; the launcher's own working
    // directory stays as it is. It inherits no descriptor beyond the three
    // standard ones and leads a process group of its own.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // Every signal at its default and none blocked in the game, whatever the
    // launcher set for itself (SIGPIPE and SIGXFSZ ignored) or its parent
    // left it.
    crt::StartWithDefaultSignals(&attr);
    pid_t child = 0;
    const int err = posix_spawn(&child, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        if (why != nullptr)
            *why = crt::ProgramStartFailure(program, err);
        return false;
    }
    if (pid != nullptr)
        *pid = child;
    return true;
}

int LaunchGame(const std::vector<std::string>& ownArgs, bool multiplayer)
{
    if (g_nNumRuns <= 0 || g_nLauncherRuns <= 0)
        ShowDetailDialog(nullptr);
    if (g_strMainRez.empty() && g_strDataFolder.empty()) {
        ShowNoticeMessage(LoadLauncherString(IDS_NO_REZ) + "  " + WhyNoArchives(g_szDiscRoot),
                          kMbOk | kMbIconWarning);
        return 0;
    }
    const std::vector<std::string> args = BuildCommandLine(ownArgs, multiplayer);
    const std::string text = CommandLineText(args);
    if (text.size() > kCommandLineMax) {
        ShowLauncherMessage(nullptr, IDS_COMMAND_LINE_TOO_LONG, kMbOk | kMbIconWarning);
        return 0;
    }
    if (LauncherInput().IsShiftDown() &&
        ShowMessageText(nullptr, text, "Command Line String", kMbOkCancel) != kIdOk)
        return 0;
    pid_t pid = 0;
    const std::string program = EnginePath(kClientProgram);
    std::string why;
    if (!StartProgram(program, args, g_strEngineFolder, &pid, &why)) {
        ShowNoticeMessage(LoadLauncherString(IDS_LAUNCH_FAILED) + "  " + program +
                              " could not be started: " + why + ".",
                          kMbOk | kMbIconWarning);
        return 0;
    }
    g_nClientPid = pid;
    return 1;
}
