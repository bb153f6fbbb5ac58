#include "ProcessCheck.h"

#include "LauncherPaths.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string_view>
#include <unistd.h>
#include <vector>

std::string g_strProcRoot = "/proc";

namespace {

// The executable of a process, "" when it cannot be read (a process of
// another user, one that has ended).
std::string ProcessExecutable(const std::string& entry)
{
    std::string target(4096, '\0');
    const ssize_t n = ::readlink((entry + "/exe").c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
        return std::string();
    target.resize(static_cast<std::size_t>(n));
    // The kernel marks an executable replaced since the start.
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() &&
        std::string_view(target).substr(target.size() - kDeleted.size()) == kDeleted)
        target.resize(target.size() - kDeleted.size());
    return target;
}

}  // namespace

bool IsProcessRunning(const std::string& name, int count, pid_t* pid)
{
    if (pid != nullptr)
        *pid = 0;
    if (name.empty())
        return false;
    DIR* dir = ::opendir(g_strProcRoot.c_str());
    if (dir == nullptr)
        return false;
    std::vector<pid_t> ids;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view entry = e->d_name;
        if (entry.empty() || entry.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const long id = std::strtol(e->d_name, nullptr, 10);
        if (id > 0)
            ids.push_back(static_cast<pid_t>(id));
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end());

    const bool fullPath = name.find('/') != std::string::npos;
    int matches = 0;
    for (pid_t id : ids) {
        const std::string exe = ProcessExecutable(g_strProcRoot + "/" + std::to_string(id));
        if (exe.empty())
            continue;
        if (!launcher::EqualNoCase(fullPath ? exe : launcher::FileNameOf(exe), name))
            continue;
        if (matches == 0 && pid != nullptr)
            *pid = id;
        if (++matches >= count)
            return true;
    }
    return false;
}
