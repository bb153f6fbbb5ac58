#pragma once
// The game's archives and the engine's command line: the launcher finds the
// resource archives at start-up, builds the client's arguments from them and
// from the player's choices, and starts the client program "CLIENT.DLL" of
// the engine folder. The arguments are an argument vector handed to the
// client as they are: a name with a space or a quote stays one argument.
#include <string>
#include <sys/types.h>
#include <vector>

// The archives found at start-up (empty: not found); paths of the
// installation ("..\kesmir.rez") or, on the disc, file system paths.
extern std::string g_strDataFolder;
extern std::string g_strMainRez;
extern std::string g_strSoundsPath;
// String 62 ("..\kesmir") and string 57 (the game window's title).
extern std::string g_strRezBase;
extern std::string g_strWindowTitle;
// The last client started (0: none).
extern pid_t g_nClientPid;

// The longest text form of the command line.
constexpr std::size_t kCommandLineMax = 1023;

// Fills the three archive paths: the main archive ("..\kesmir.rez", else
// "data/Kesmir.rez" of the disc folder when one is given), the data folder
// ("..\kesmir") and the sounds ("..\sounds.rez", else the folder
// "..\sounds"). True when the main archive or the data folder was found.
bool FindGameArchives(const std::string& discFolder);

// "-rez" and each patch archive of the installation's folder: "kesmirp.rez",
// then "kesmirp0.rez" to "kesmirp16.rez".
std::vector<std::string> GetPatchRezOptions();
// "-rez" and each archive of the "Talents" folder, in name order.
std::vector<std::string> GetTalentsRezOptions();

// The client's arguments for a launch, "CLIENT.DLL" first.
std::vector<std::string> BuildCommandLine(const std::vector<std::string>& ownArgs,
                                          bool multiplayer);
// The text form: the arguments joined by spaces, an argument that holds a
// space or a double quote (or is empty) between double quotes, its double
// quotes and the backslashes before them escaped with a backslash.
std::string CommandLineText(const std::vector<std::string>& args);

// Starts `program` (a file system path) with the arguments in `folder`, in a
// new process group, with the launcher's environment; no shell. True with
// *pid set when the program runs; false with the reason in *why (the
// program's path is not part of it) when it does not start.
bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder, pid_t* pid, std::string* why = nullptr);

// Builds the command line and starts the client. 1 when it was started, 0
// when the launch was refused (no archives, a command line too long),
// cancelled (SHIFT) or failed, each but the cancel with a message (naming
// the paths and the reason where a file is at fault).
int LaunchGame(const std::vector<std::string>& ownArgs, bool multiplayer);
