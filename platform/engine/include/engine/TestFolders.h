#pragma once
// Host side, for test programs: a folder of the temporary folder that belongs
// to this process. Test runners run test processes side by side (also those
// of other builds on the machine); a folder with a fixed name would let one
// process rewrite a file while another reads it. The folder is made empty on
// the first call for its name and removed when the process ends.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace engine {

inline std::filesystem::path ProcessTempFolder(const std::string& sName)
{
    struct Folders {
        std::vector<std::filesystem::path> m_Paths;
        ~Folders()
        {
            std::error_code ec;
            for (const auto& p : m_Paths)
                std::filesystem::remove_all(p, ec);
        }
    };
    static Folders folders;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (sName + "_" + std::to_string(::getpid()));
    std::error_code ec;
    if (std::find(folders.m_Paths.begin(), folders.m_Paths.end(), dir) == folders.m_Paths.end()) {
        std::filesystem::remove_all(dir, ec);
        folders.m_Paths.push_back(dir);
    }
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace engine
