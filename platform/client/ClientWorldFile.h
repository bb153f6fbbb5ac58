#pragma once
// The file of a world the server names, which the client reads for the
// level check it sends with its HELLO (Protocol/LevelCheck.h). The name
// comes from the server: it is taken only as a name inside the client's
// resource folders, and the file is read no larger than the engine reads a
// world.
#include "runtime/RegularFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testclient {

// Finds "<world>.dat" for a world name as the server writes it
// ("worlds\multi\arena1") in the resource folders, in the order given ->
// the path of the first entry of that name (read by LevelCheckOfWorldFile,
// which says what is wrong with it), or "" with *pWhy: a name that is
// absolute or has a ".." part ("\" or "/" between parts) would reach out
// of the folders and is refused; no folder holding it.
std::string FindWorldFile(const std::vector<std::string>& rez, const std::string& sWorld,
                          std::string* pWhy);

// Reads the world file whole, at most engine::kMaxTextFileSize bytes as
// the engine's world loader does -> Ok with its level check in *pCheck,
// else the reader's status (nothing is read of a file too large).
crt::FileResult LevelCheckOfWorldFile(const std::string& sPath, uint32_t* pCheck);

}  // namespace testclient
