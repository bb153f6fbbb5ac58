// The file of a world the server names (see ClientWorldFile.h).
#include "ClientWorldFile.h"

#include "ClientCommandLine.h"
#include "Protocol/LevelCheck.h"

#include <engine/FileLimits.h>
#include <runtime/PlainText.h>

#include <cctype>
#include <filesystem>

namespace testclient {

namespace {

// Why the world name is no name inside a folder, "" when it is one.
std::string WhyNotInsideFolders(const std::string& sWorld)
{
    if (!sWorld.empty() && (sWorld[0] == '/' || sWorld[0] == '\\'))
        return "an absolute name, not one inside the resource folders";
    if (sWorld.size() >= 2 && sWorld[1] == ':' && crt::IsAsciiAlpha(sWorld[0]))
        return "a name with a drive, not one inside the resource folders";
    size_t nStart = 0;
    for (;;) {
        const size_t nEnd = sWorld.find_first_of("/\\", nStart);
        const std::string sPart =
            sWorld.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        if (sPart == "..")
            return "a name with a \"..\" part, which leads out of the resource folders";
        if (nEnd == std::string::npos)
            return "";
        nStart = nEnd + 1;
    }
}

}  // namespace

std::string FindWorldFile(const std::vector<std::string>& rez, const std::string& sWorld,
                          std::string* pWhy)
{
    auto refuse = [&](const std::string& sWhy) {
        if (pWhy != nullptr)
            *pWhy = sWhy;
        return std::string();
    };
    if (const std::string sWhy = WhyNotInsideFolders(sWorld); !sWhy.empty())
        return refuse(sWhy);
    const std::string sFile = MapEnginePath(sWorld + ".dat");
    for (const std::string& sFolder : rez) {
        const std::string sPath =
            (std::filesystem::path(MapEnginePath(sFolder)) / sFile).string();
        if (crt::CheckRegularFile(sPath).m_eStatus != crt::FileStatus::Missing)
            return sPath;
    }
    return refuse("no resource folder holds " + sFile);
}

crt::FileResult LevelCheckOfWorldFile(const std::string& sPath, uint32_t* pCheck)
{
    std::string bytes;
    const crt::FileResult read = crt::ReadRegularFile(sPath, engine::kMaxTextFileSize, &bytes);
    if (read.Ok())
        *pCheck = AddLevelCheck(0, 0, reinterpret_cast<const uint8_t*>(bytes.data()),
                                bytes.size());
    return read;
}

}  // namespace testclient
