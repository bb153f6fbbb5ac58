// The world file a server names: found only inside the resource folders,
// read no larger than the engine reads a world, its level check computed.
#include "ClientWorldFile.h"

#include "Protocol/LevelCheck.h"

#include <engine/FileLimits.h>
#include <engine/TestFolders.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& sText)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << sText;
}

TEST(ClientWorldFile, OnlyNamesInsideTheFoldersAreReadAndNoLargerThanTheEnginesWorlds)
{
    const fs::path root = engine::ProcessTempFolder("client_world_file");
    const fs::path rez = root / "rez";
    const std::string sWorld = "Spawn 0 0 0\n";
    WriteFile(rez / "worlds" / "arena.dat", sWorld);
    WriteFile(rez / "b.dat", sWorld);
    fs::create_directories(rez / "a");
    WriteFile(root / "x.dat", "secret");
    WriteFile(root / "outside.dat", "secret");
    WriteFile(rez / "worlds" / "big.dat", "");
    // A sparse file one byte past the limit: nothing of it may be read.
    ASSERT_EQ(::truncate((rez / "worlds" / "big.dat").c_str(),
                         static_cast<off_t>(engine::kMaxTextFileSize) + 1),
              0);

    struct Case {
        const char* m_sWhat;
        std::string m_sName;
        bool m_bFound;            // a path comes back
        std::string m_sWhy;       // part of the refusal ("" when found)
        crt::FileStatus m_eRead;  // reading the path found
    };
    const Case cases[] = {
        {"an absolute name", (root / "outside").string(), false, "absolute",
         crt::FileStatus::Ok},
        {"a name starting with a backslash", "\\x", false, "absolute", crt::FileStatus::Ok},
        {"a drive", "C:\\x", false, "drive", crt::FileStatus::Ok},
        {"a \"..\" part with a backslash", "..\\x", false, "\"..\" part", crt::FileStatus::Ok},
        {"a \"..\" part between slashes", "a/../b", false, "\"..\" part", crt::FileStatus::Ok},
        {"a \"..\" part at the end", "worlds\\..", false, "\"..\" part", crt::FileStatus::Ok},
        {"no folder holds it", "worlds\\none", false, "no resource folder holds worlds/none.dat",
         crt::FileStatus::Ok},
        {"too large", "worlds\\big", true, "", crt::FileStatus::TooLarge},
        {"a world", "worlds\\arena", true, "", crt::FileStatus::Ok},
        {"a name with dots that is no \"..\" part", "worlds\\..arena", false,
         "no resource folder holds", crt::FileStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_sWhat);
        std::string sWhy;
        const std::string sPath = testclient::FindWorldFile(
            {(root / "missing").string(), rez.string()}, c.m_sName, &sWhy);
        if (!c.m_bFound) {
            EXPECT_EQ(sPath, "");
            EXPECT_NE(sWhy.find(c.m_sWhy), std::string::npos) << sWhy;
            continue;
        }
        ASSERT_NE(sPath, "") << sWhy;
        uint32_t dwCheck = 0;
        const crt::FileResult read = testclient::LevelCheckOfWorldFile(sPath, &dwCheck);
        EXPECT_EQ(read.m_eStatus, c.m_eRead) << read.m_sWhy;
        if (c.m_eRead == crt::FileStatus::Ok)
            EXPECT_EQ(dwCheck, AddLevelCheck(0, 0,
                                             reinterpret_cast<const uint8_t*>(sWorld.data()),
                                             sWorld.size()));
        else
            EXPECT_EQ(dwCheck, 0u);
    }
}

}  // namespace
