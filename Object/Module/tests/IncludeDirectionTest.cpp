// The module's lowest layers, Module/ and Framework/, depend on no later
// subsystem: every include line of their sources names a header of Module/,
// Framework/ or Protocol/ (which includes no module code), or a header from
// outside the module. Where they need a later subsystem they declare an
// interface that the later class fills.
#include "Module/tests/SourceLines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The folders whose headers Module/ and Framework/ must not include.
constexpr const char* kLaterFolders[] = {
    "Shell/", "Actors/", "Player/",     "Talents/",     "World/",
    "Level/", "AI/",     "Characters/", "Multiplayer/", "EngineKinds/",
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

// The later folder the header belongs to, or null.
const char* LaterFolderOf(const std::string& sHeader)
{
    for (const char* sFolder : kLaterFolders) {
        if (sHeader.rfind(sFolder, 0) == 0)
            return sFolder;
    }
    return nullptr;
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
    std::vector<std::string> violations;
    int nFiles = 0;
    for (const char* sFolder : {"Module", "Framework"}) {
        // The folder's own sources; tests may reach any subsystem.
        const int n = source_lines::ForEachLine(
            sFolder, false, [&](const std::string& sPath, int nLine, const std::string& sLine) {
                const std::string sHeader = IncludedPath(sLine);
                if (LaterFolderOf(sHeader) == nullptr)
                    return;
                std::ostringstream out;
                out << sPath << ":" << nLine << " includes " << sHeader;
                violations.push_back(out.str());
            });
        ASSERT_GE(n, 0) << sFolder;
        nFiles += n;
    }
    // Both folders hold sources: a wrong folder must not pass by finding nothing.
    EXPECT_GT(nFiles, 10);
    std::string sAll;
    for (const std::string& s : violations)
        sAll += s + "\n";
    EXPECT_TRUE(violations.empty()) << sAll;
}

}  // namespace
