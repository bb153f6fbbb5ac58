#pragma once
// Files and folders as the launcher looks at them. The launcher names files
// the way the game's installation names them ("..\kesmir.rez", "CLIENT.DLL"):
// backslash paths relative to the engine folder, matched without regard to
// case. Those texts stay as written in the client's arguments; only where the
// launcher itself looks at a file are they mapped to a real path here.
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// Compares two texts without regard to (ASCII) case.
bool EqualNoCase(std::string_view a, std::string_view b);
// The text upper-cased (ASCII).
std::string ToUpper(std::string_view text);

// Maps `path` (separators "\" or "/") onto the file system: relative to
// `base` unless it begins with "/"; each name is taken as it is when it
// exists, else the first entry of its folder (in name order) whose name
// equals it without regard to case. Names not found stay as written.
std::string MapPath(const std::string& base, std::string_view path);

// The folder of a path (everything before the last "/"), "." when none.
std::string FolderOf(const std::string& path);
// The file name of a path (everything after the last "/").
std::string FileNameOf(const std::string& path);

// True when the path names a regular file (following symbolic links): a
// named pipe, a device or a socket is no file the launcher can use.
bool IsFile(const std::string& path);
// True when the path names a folder.
bool IsFolder(const std::string& path);

// The regular files of a folder whose names end with `extension` without
// regard to case, sorted by name; empty when the folder cannot be read.
// Entries of such a name that are no regular file (a folder, a named pipe, a
// device, a loop of symbolic links) are left out; `leftOut`, when given,
// receives "<path>: <what it is>" for each.
std::vector<std::string> ListFiles(const std::string& folder, std::string_view extension,
                                   std::vector<std::string>* leftOut = nullptr);
// The same, naming each entry it leaves out on standard error:
// "Kesmir: <path>: <what it is>; <note>".
std::vector<std::string> ListFilesNamingOthers(const std::string& folder,
                                               std::string_view extension, const char* note);

}  // namespace launcher

// The engine folder: the launcher's own folder, where the client program and
// "autoexec.cfg" lie and from which every path of the installation is built.
extern std::string g_strEngineFolder;

// A path of the installation ("..\kesmir.rez") on the file system, from the
// engine folder (launcher::MapPath).
std::string EnginePath(std::string_view path);

// True when the path is not empty and names a file (a path of the
// installation, from the engine folder).
bool FileExists(const std::string& path);
// The same for `file` in `folder` (one trailing separator of the folder
// dropped), or for the file alone when the folder is empty; false when the
// file name is empty.
bool FileExistsInFolder(const std::string& folder, const std::string& file);
