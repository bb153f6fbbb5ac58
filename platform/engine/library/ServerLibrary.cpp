// The engine's server library "server.dll": the stand-in engine behind the
// ServerInterface a host program drives (engine/ServerLibrary.h).
//
// Resources are folders (the stand-in engine reads no archives); the game
// object module "object.zko" is found in them and loaded with dlopen. The
// game is hosted on the engine's network host (ENet over UDP) on every
// address of the machine. Each Update runs one frame whose length is the
// real time since the last one, held to 1..100 ms; the console lines, the
// module's host messages and an exhausted memory reach the host's handler
// inside the call that caused them.
#include "engine/Engine.h"
#include "engine/ModuleLoader.h"
#include "engine/ServerLibrary.h"

#include "TextUtil.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUdpServiceHandle = 1;
constexpr double kMinFrameSeconds = 0.001;
constexpr double kMaxFrameSeconds = 0.100;
// The address the game is hosted on: every interface, so that players of
// other machines can join a dedicated server.
constexpr const char* kHostBindAddress = "0.0.0.0";

// A '\' path of the game as a path of this system ("..\kesmir" -> "../kesmir").
std::string MapPath(const char* sPath)
{
    std::string s = sPath != nullptr ? sPath : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// A host message of the engine, read through the engine's reads.
class EngineMessage final : public CEngineMessage {
public:
    EngineMessage(engine::Engine& eng, MessageHandle hMessage)
        : m_Engine(eng),
          m_hMessage(hMessage)
    {
    }
    void Rewind() override { m_Engine.ResetReadPos(m_hMessage); }
    uint8_t ReadByte() override { return m_Engine.ReadByte(m_hMessage); }
    uint16_t ReadWord() override { return m_Engine.ReadWord(m_hMessage); }
    uint32_t ReadDWord() override { return m_Engine.ReadDWord(m_hMessage); }
    float ReadFloat() override { return m_Engine.ReadFloat(m_hMessage); }
    uint32_t ReadString(char* sBuffer, uint32_t nSize) override
    {
        return m_Engine.ReadString(m_hMessage, sBuffer, nSize);
    }
    uint32_t BytesLeft() override { return m_Engine.GetMessageBytesLeft(m_hMessage); }

private:
    engine::Engine& m_Engine;
    MessageHandle m_hMessage;
};

class ServerLibrary final : public ServerInterface {
public:
    ServerLibrary()
    {
        m_Engine = std::make_unique<engine::Engine>();
        m_Engine->SetCaptureLimit(0);
        m_Engine->SetConsoleLineLimit(1000);
        m_Engine->SetConsoleListener([this](const std::string& sLine) {
            if (m_pHandler != nullptr)
                m_pHandler->OnConsoleText(sLine.c_str());
        });
        m_Engine->SetHostHandler([this](MessageHandle hMessage) {
            if (m_pHandler == nullptr)
                return;
            EngineMessage message(*m_Engine, hMessage);
            m_pHandler->OnShellMessage(&message);
        });
        // A dedicated server runs multiplayer games only.
        const int32_t nMultiplayer = 1;
        m_Engine->SetStartParams(&nMultiplayer, sizeof(nMultiplayer));
        m_LastUpdate = std::chrono::steady_clock::now();
    }

    ~ServerLibrary()
    {
        m_pHandler = nullptr;
        m_Engine->StopNetHost();
        m_Engine->EndWorld();
        if (m_bShell)
            engine::DeleteShell(*m_Engine, m_Info);
        // The engine goes before the module whose objects it held.
        m_Engine.reset();
        m_Module.Unload();
    }

    void SetAppHandler(ServerAppHandler* pHandler) override { m_pHandler = pHandler; }

    void RunConsoleString(const char* sText) override
    {
        if (sText != nullptr)
            m_Engine->ExecConsoleCommand(sText);
    }

    void SendToServerShell(const uint8_t* pData, uint32_t nLength) override
    {
        if (pData != nullptr || nLength == 0)
            m_Engine->SendToServerShell(pData, nLength);
    }

    uint8_t AddResources(const char* const* ppPaths, uint32_t nCount) override
    {
        uint8_t bAdded = 0;
        for (uint32_t i = 0; ppPaths != nullptr && i < nCount; ++i) {
            const std::string sPath = MapPath(ppPaths[i]);
            std::error_code ec;
            if (sPath.empty() || !fs::is_directory(sPath, ec)) {
                m_Engine->ConsolePrintf("Resource '%s' skipped: %s", ppPaths[i] ? ppPaths[i] : "",
                                        fs::exists(sPath, ec) ? "not a folder" : "not found");
                continue;
            }
            m_Engine->AddResourceFolder(fs::absolute(sPath, ec).lexically_normal().string());
            bAdded = 1;
        }
        return bAdded;
    }

    uint8_t LoadObjectModule() override
    {
        if (m_bShell)
            return 1;
        const std::string sPath = m_Engine->FindResourceFile("object.zko");
        if (sPath.empty())
            return Fail("The game object module object.zko is not in the resources: " +
                        m_Engine->WhyNoResourceFile("object.zko") + ".");
        std::error_code ec;
        std::string sError;
        if (m_Module.Load(fs::absolute(sPath, ec).string(), &sError) != 0)
            return Fail(sError);
        if (engine::ConnectModule(*m_Engine, m_Module.Exports(), &m_Info, &sError) != 0)
            return Fail(sError);
        if (engine::CreateShell(*m_Engine, m_Info) == nullptr)
            return Fail("The game object module made no server shell.");
        m_bShell = true;
        return 1;
    }

    void BootClient(uint32_t nClient) override
    {
        for (ClientHandle h = m_Engine->NextClient(0); h != 0; h = m_Engine->NextClient(h)) {
            if (m_Engine->GetClientNumber(h) == nClient) {
                m_Engine->RemoveClient(h);
                return;
            }
        }
    }

    void GetErrorString(char* sBuffer, uint32_t nSize) override
    {
        engine::CopyOut(m_sError, sBuffer, nSize);
    }

    uint8_t Update(uint32_t /*dwFlags*/) override
    {
        if (!m_bShell)
            return Fail("No game is loaded.");
        const auto now = std::chrono::steady_clock::now();
        const double fSeconds =
            std::clamp(std::chrono::duration<double>(now - m_LastUpdate).count(), kMinFrameSeconds,
                       kMaxFrameSeconds);
        m_LastUpdate = now;
        try {
            m_Engine->SetFrameTime(static_cast<float>(fSeconds));
            m_Engine->RunFrame();
        } catch (const std::bad_alloc&) {
            m_sError = "Out of memory.";
            if (m_pHandler != nullptr)
                m_pHandler->OnOutOfMemory();
            return 0;
        }
        return 1;
    }

    uint8_t InitNetworking(const char* /*sDriver*/, uint32_t /*dwFlags*/) override { return 1; }

    uint8_t GetServiceList(NetServiceRecord** ppList) override
    {
        if (ppList == nullptr)
            return 0;
        auto* pRecord = new NetServiceRecord;
        pRecord->m_hService = kUdpServiceHandle;
        pRecord->m_dwFlags = NETSERVICE_USE;
        engine::CopyOut("UDP", pRecord->m_sName, sizeof(pRecord->m_sName));
        *ppList = pRecord;
        return 1;
    }

    void FreeServiceList(NetServiceRecord* pList) override
    {
        while (pList != nullptr) {
            NetServiceRecord* pNext = pList->m_pNext;
            delete pList;
            pList = pNext;
        }
    }

    uint8_t SelectService(uint32_t hService) override
    {
        if (hService != kUdpServiceHandle)
            return Fail("Unknown network service.");
        m_bServiceSelected = true;
        return 1;
    }

    void SetHostOption(const void* /*pValue*/, uint32_t /*nSize*/) override {}

    uint8_t HostGame(const HostGameRecord* pRecord) override
    {
        if (pRecord == nullptr || !m_bServiceSelected)
            return Fail("No network service is selected.");
        if (pRecord->m_nPort == 0 || pRecord->m_nPort > 65535 || pRecord->m_nMaxPlayers == 0)
            return Fail("Bad port or player count to host.");
        std::string sError;
        if (m_Engine->StartNetHost(kHostBindAddress, static_cast<uint16_t>(pRecord->m_nPort),
                                   pRecord->m_nMaxPlayers, &sError) != 0)
            return Fail(sError);
        char sName[sizeof(pRecord->m_sHostName) + 1] = {};
        std::memcpy(sName, pRecord->m_sHostName, sizeof(pRecord->m_sHostName));
        m_Engine->ConsolePrintf("Hosting '%s' on port %u for %u players", sName, pRecord->m_nPort,
                                pRecord->m_nMaxPlayers);
        return 1;
    }

    uint8_t GetHostAddress(char* sBuffer, uint32_t nSize, uint16_t* pPort,
                           uint32_t dwFlags) override
    {
        if (!m_Engine->HasNetHost())
            return 0;
        return m_Engine->GetHostAddress(sBuffer, nSize, pPort, dwFlags) == 0 ? 1 : 0;
    }

    uint32_t ParseCommandString(CWordList* pList) override
    {
        return pList != nullptr ? m_Engine->SplitScriptStatement(pList) : SPLIT_END;
    }

private:
    uint8_t Fail(const std::string& sError)
    {
        m_sError = sError;
        return 0;
    }

    engine::LoadedModule m_Module;  // outlives the engine
    std::unique_ptr<engine::Engine> m_Engine;
    engine::ModuleInfo m_Info;
    bool m_bShell = false;
    bool m_bServiceSelected = false;
    ServerAppHandler* m_pHandler = nullptr;
    std::string m_sError;
    std::chrono::steady_clock::time_point m_LastUpdate;
};

ServerLibrary* g_pServer = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t
CreateServer(uint32_t nVersion, const uint8_t* pId, ServerInterface** ppServer)
{
    if (ppServer == nullptr)
        return 1;
    *ppServer = nullptr;
    if (nVersion != kServerInterfaceVersion || pId == nullptr ||
        std::memcmp(pId, kServerInterfaceId, sizeof(kServerInterfaceId)) != 0)
        return 1;
    if (g_pServer == nullptr) {
        try {
            g_pServer = new ServerLibrary;
        } catch (const std::bad_alloc&) {
            return 1;
        }
    }
    *ppServer = g_pServer;
    return 0;
}

extern "C" __attribute__((visibility("default"))) void DeleteServer()
{
    delete g_pServer;
    g_pServer = nullptr;
}
