#pragma once
// A scratch deployment of the sample game for the real server library and
// the game module: the program's folder "game" with "server.dll", and one
// level up the resource tree "kesmir", the keyed files and a settings file
// naming the game port and the host name. The engine finds the game's "..\"
// paths from the working folder: a test runs in "<root>/game".
#include "engine/TestFolders.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadText(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A UDP socket bound to the port on every address (-1 when it cannot be).
inline int HoldUdpPort(uint16_t nPort)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(nPort);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// A UDP port nobody uses now.
inline uint16_t FreeUdpPort()
{
    const int s = HoldUdpPort(0);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

// -> false when the sample deployment's settings have no "[Server]".
inline bool MakeLiveDeployment(const std::filesystem::path& root, uint16_t nPort,
                               const std::string& sHostName)
{
    namespace fs = std::filesystem;
    const fs::path deploy = SAMPLE_DEPLOY_DIR;
    fs::remove_all(root);
    fs::create_directories(root / "game");
    fs::create_symlink(SERVER_LIBRARY_FILE, root / "game" / "server.dll");
    fs::create_directory_symlink(deploy / "kesmir", root / "kesmir");
    for (const char* f : {"ServerButes.enc", "AIButes.enc", "clientfx.fxf", "ServerKeys.txt"})
        fs::create_symlink(deploy / f, root / f);
    std::string sSettings = ReadText(deploy / "MultiPlaySettings.txt");
    const size_t at = sSettings.find("[Server]");
    if (at == std::string::npos)
        return false;
    sSettings.insert(at + 8, "\nPort = " + std::to_string(nPort) + "\nSessionName = \"" +
                                 sHostName + "\"");
    std::ofstream(root / "MultiPlaySettings.txt") << sSettings;
    return true;
}

// Makes the world list of the deployment's settings the text -> false when
// it has none.
inline bool SetLiveWorldList(const std::filesystem::path& root, const std::string& sWorlds)
{
    std::string sSettings = ReadText(root / "MultiPlaySettings.txt");
    const size_t at = sSettings.find("DMWorlds = ");
    if (at == std::string::npos)
        return false;
    sSettings.replace(at, sSettings.find('\n', at) - at, "DMWorlds = \"" + sWorlds + "\"");
    std::ofstream(root / "MultiPlaySettings.txt") << sSettings;
    return true;
}
