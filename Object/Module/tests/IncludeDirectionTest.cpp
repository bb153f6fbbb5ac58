// The module's layering. Its lowest layers, Module/ and Framework/, depend on
// no later subsystem: every include line of their sources names a header of
// Module/, Framework/ or Protocol/ (which includes no module code), or a
// header from outside the module. Where they need a later subsystem they
// declare an interface that the later class fills. The top layers,
// Characters/ and Multiplayer/, build on everything below them, and no
// source below them includes their headers: what the lower folders ask of
// them goes through GameServices, virtual operations and hooks.
#include "Module/tests/SourceLines.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The folders whose headers Module/ and Framework/ must not include.
constexpr const char* kLaterFolders[] = {
    "Shell/", "Actors/", "Player/",     "Talents/",     "World/",
    "Level/", "AI/",     "Characters/", "Multiplayer/", "EngineKinds/",
};

// The top folders, whose headers no folder below them includes.
constexpr const char* kTopFolders[] = {"Characters/", "Multiplayer/"};
// Every folder below them.
constexpr const char* kBelowTopFolders[] = {
    "Module", "Framework", "Protocol", "EngineKinds", "Shell", "Actors",
    "Player", "Talents",   "World",    "Level",       "AI",
};

// The header an include line names ("" when the line includes nothing).
std::string IncludedPath(const std::string& sLine)
{
    size_t i = sLine.find_first_not_of(" \t");
    if (i == std::string::npos || sLine[i] != '#')
        return "";
    i = sLine.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || sLine.compare(i, 7, "include") != 0)
        return "";
    i = sLine.find_first_of("\"<", i + 7);
    if (i == std::string::npos)
        return "";
    const char cClose = sLine[i] == '"' ? '"' : '>';
    const size_t nEnd = sLine.find(cClose, i + 1);
    return nEnd == std::string::npos ? "" : sLine.substr(i + 1, nEnd - i - 1);
}

// The folder of the list the header belongs to, or null.
template <size_t N>
const char* FolderOf(const std::string& sHeader, const char* const (&folders)[N])
{
    for (const char* sFolder : folders) {
        if (sHeader.rfind(sFolder, 0) == 0)
            return sFolder;
    }
    return nullptr;
}

// The later folder the header belongs to, or null.
const char* LaterFolderOf(const std::string& sHeader)
{
    return FolderOf(sHeader, kLaterFolders);
}

// Every include line of the folders' own sources (their tests, benchmarks
// and fuzz targets may reach any subsystem) that names a header of a
// forbidden folder, as "path:line includes header"; the number of files
// read goes to *pFiles (-1 when a folder cannot be read).
template <size_t N>
std::vector<std::string> ForbiddenIncludes(std::initializer_list<const char*> folders,
                                           const char* const (&forbidden)[N], int* pFiles)
{
    std::vector<std::string> violations;
    *pFiles = 0;
    for (const char* sFolder : folders) {
        const int n = source_lines::ForEachLine(
            sFolder, false, [&](const std::string& sPath, int nLine, const std::string& sLine) {
                const std::string sHeader = IncludedPath(sLine);
                if (FolderOf(sHeader, forbidden) == nullptr)
                    return;
                std::ostringstream out;
                out << sPath << ":" << nLine << " includes " << sHeader;
                violations.push_back(out.str());
            });
        if (n < 0) {
            *pFiles = -1;
            return violations;
        }
        *pFiles += n;
    }
    return violations;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string sAll;
    for (const std::string& s : lines)
        sAll += s + "\n";
    return sAll;
}

TEST(IncludeDirection, ReadsTheIncludeLinesItChecks)
{
    const struct {
        const char* sLine;
        const char* sHeader;
        bool bLater;
    } kCases[] = {
        {"#include \"Shell/ServerShell.h\"", "Shell/ServerShell.h", true},
        {"  #  include <Actors/Actor.h>", "Actors/Actor.h", true},
        {"#include \"Framework/QelBase.h\"", "Framework/QelBase.h", false},
        {"#include \"Protocol/MsgIds.h\"", "Protocol/MsgIds.h", false},
        {"#include <engine/EngineServer.h>", "engine/EngineServer.h", false},
        {"#include \"ShellHelpers.h\"", "ShellHelpers.h", false},
        {"// #include \"Shell/ServerShell.h\"", "", false},
        {"#define INCLUDE_SHELL 1", "", false},
    };
    for (const auto& c : kCases) {
        const std::string sHeader = IncludedPath(c.sLine);
        EXPECT_EQ(sHeader, c.sHeader) << c.sLine;
        EXPECT_EQ(LaterFolderOf(sHeader) != nullptr, c.bLater) << c.sLine;
    }
}

TEST(IncludeDirection, ModuleAndFrameworkIncludeNoLaterSubsystem)
{
    int nFiles = 0;
    const std::vector<std::string> violations =
        ForbiddenIncludes({"Module", "Framework"}, kLaterFolders, &nFiles);
    // Both folders hold sources: a wrong folder must not pass by finding nothing.
    EXPECT_GT(nFiles, 10);
    EXPECT_TRUE(violations.empty()) << Joined(violations);
}

TEST(IncludeDirection, NothingBelowCharactersAndMultiplayerIncludesThem)
{
    // The check itself: a top folder's header is caught, a lower one's not.
    EXPECT_NE(FolderOf("Multiplayer/MultiplayerShell.h", kTopFolders), nullptr);
    EXPECT_NE(FolderOf("Characters/AIPlayer.h", kTopFolders), nullptr);
    EXPECT_EQ(FolderOf("AI/AIBase.h", kTopFolders), nullptr);
    EXPECT_EQ(FolderOf("Level/Characters.h", kTopFolders), nullptr);

    int nFiles = 0;
    std::vector<std::string> violations;
    for (const char* sFolder : kBelowTopFolders) {
        int n = 0;
        for (std::string& s : ForbiddenIncludes({sFolder}, kTopFolders, &n))
            violations.push_back(std::move(s));
        ASSERT_GT(n, 0) << sFolder << " holds no sources";
        nFiles += n;
    }
    EXPECT_GT(nFiles, 100);
    EXPECT_TRUE(violations.empty()) << Joined(violations);
}

}  // namespace
