#pragma once
// For the tests of what a program starts: whether a process is gone. One that
// only waits to be collected counts as gone (a process whose parent ended is
// given to one that may never collect it).
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace crt_testing {

// Whether that process is gone (or only waits to be collected), within five
// seconds.
inline bool EndsSoon(pid_t pid)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string sStat;
        std::getline(stat, sStat);
        // The state follows the name, which is in brackets and may hold spaces.
        const std::size_t nClose = sStat.rfind(')');
        if (nClose == std::string::npos || nClose + 2 >= sStat.size() || sStat[nClose + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace crt_testing
