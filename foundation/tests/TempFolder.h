#pragma once
// Test helper: the folder of the temporary folder that belongs to this test
// process. Test runners run test processes side by side (also those of other
// builds on the machine), so files under fixed names in the shared temporary
// folder could be rewritten by one process while another reads them. The
// folder is made on first use and removed when the process ends.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

inline const std::filesystem::path& FoundationTempFolder()
{
    struct Folder {
        std::filesystem::path m_Path;
        Folder()
            : m_Path(std::filesystem::temp_directory_path() /
                     ("foundation_tests_" + std::to_string(::getpid())))
        {
            std::error_code ec;
            std::filesystem::remove_all(m_Path, ec);
            std::filesystem::create_directories(m_Path, ec);
        }
        ~Folder()
        {
            std::error_code ec;
            std::filesystem::remove_all(m_Path, ec);
        }
    };
    static Folder s_Folder;
    return s_Folder.m_Path;
}

// A file name in this process's folder.
inline std::string FoundationTempPath(const char* pszName)
{
    return (FoundationTempFolder() / pszName).string();
}
