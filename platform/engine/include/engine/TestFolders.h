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

// The folders ProcessTempFolder made, removed when the process ends.
struct ProcessTempFolders {
    std::vector<std::filesystem::path> m_Paths;
    void RemoveAll()
    {
        std::error_code ec;
        for (const auto& p : m_Paths)
            std::filesystem::remove_all(p, ec);
        m_Paths.clear();
    }
    ~ProcessTempFolders() { RemoveAll(); }
    static ProcessTempFolders& Get()
    {
        static ProcessTempFolders folders;
        return folders;
    }
};

inline std::filesystem::path ProcessTempFolder(const std::string& sName)
{
    ProcessTempFolders& folders = ProcessTempFolders::Get();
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

// Removes the process's folders now: for a process that ends without running
// its destructors (std::_Exit, as a death test's child does).
inline void RemoveProcessTempFolders()
{
    ProcessTempFolders::Get().RemoveAll();
}

}  // namespace engine
