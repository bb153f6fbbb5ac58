#pragma once
// The front end's test bench: a scripted server library (FakeServer, loaded
// through FakeLoader), a clock and a sleep the test drives, message boxes
// and a set-up program that answer from a script, a stop signal and the
// worker's thread on demand, a process end that is only noted, and a scratch
// installation: the program's folder "game"
// below a folder holding the settings file and the resource tree.
#include "BytesMessage.h"
#include "FrontEndStrings.h"
#include "GameServDlg.h"
#include "Protocol/HostMessages.h"
#include "engine/TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// The module's host messages.
using StatusPlayer = HostPlayerRecord;
inline std::vector<uint8_t> StatusMessage(float fTime, float fProgress, bool bList,
                                          const std::vector<StatusPlayer>& players = {})
{
    HostMessage m;
    m.m_nType = HOSTMSG_STATUS;
    m.m_fLevelTime = fTime;
    m.m_fProgress = fProgress;
    m.m_bList = bList;
    m.m_Players = players;
    return EncodeHostMessage(m);
}
inline std::vector<uint8_t> LevelStartedMessage(StartedWorld world)
{
    HostMessage m;
    m.m_nType = HOSTMSG_LEVEL_STARTED;
    m.m_World = world;
    return EncodeHostMessage(m);
}
inline std::vector<uint8_t> LevelStartedMessage(uint32_t nLevel)
{
    return LevelStartedMessage(StartedWorld::Index(nLevel));
}
// bAlsoOnEngineConsole: the game printed the line on the engine's console too.
inline std::vector<uint8_t> ConsoleTextMessage(const std::string& sText,
                                               bool bAlsoOnEngineConsole = false)
{
    HostMessage m;
    m.m_nType = HOSTMSG_CONSOLE_TEXT;
    m.m_sText = sText;
    m.m_bAlsoOnEngineConsole = bAlsoOnEngineConsole;
    return EncodeHostMessage(m);
}

// The scripted server library.
class FakeServer final : public ServerInterface {
public:
    ServerAppHandler* m_pHandler = nullptr;
    std::vector<std::string> m_ConsoleStrings;
    std::vector<std::vector<uint8_t>> m_ShellCommands;
    std::vector<uint32_t> m_Boots;
    std::vector<std::vector<std::string>> m_ResourceCalls;
    std::vector<uint32_t> m_UpdateTicks;  // the test clock at each Update
    std::function<uint32_t()> m_Tick;
    bool m_bResourcesOk = true, m_bNetworkOk = true, m_bHostOk = true, m_bModuleOk = true;
    bool m_bUpdateOk = true;
    std::string m_sError = "Engine error text";
    std::vector<HostGameRecord> m_Hosted;
    // The world its first Update reports started, as the game does when its
    // first world starts (none: none of the list could be; nullopt: no
    // report).
    std::optional<StartedWorld> m_FirstWorld = StartedWorld::Index(0);
    bool m_bFirstUpdateDone = false;
    int m_nUpdates = 0;
    // Runs inside Update / SendToServerShell / HostGame / LoadObjectModule
    // (callbacks, a block, ...).
    std::function<void(FakeServer&)> m_OnUpdate;
    std::function<void(FakeServer&)> m_OnShellCommand;
    std::function<void(FakeServer&)> m_OnHost;
    std::function<void(FakeServer&)> m_OnLoadModule;

    void SetAppHandler(ServerAppHandler* pHandler) override { m_pHandler = pHandler; }
    void RunConsoleString(const char* sText) override { m_ConsoleStrings.emplace_back(sText); }
    void SendToServerShell(const uint8_t* pData, uint32_t nLength) override
    {
        m_ShellCommands.emplace_back(pData, pData + nLength);
        if (m_OnShellCommand)
            m_OnShellCommand(*this);
    }
    uint8_t AddResources(const char* const* ppPaths, uint32_t nCount) override
    {
        m_ResourceCalls.emplace_back(ppPaths, ppPaths + nCount);
        return m_bResourcesOk && nCount > 0 ? 1 : 0;
    }
    uint8_t LoadObjectModule() override
    {
        if (m_pHandler != nullptr)
            m_pHandler->OnConsoleText("module loaded");
        if (m_OnLoadModule)
            m_OnLoadModule(*this);
        return m_bModuleOk ? 1 : 0;
    }
    void BootClient(uint32_t nClient) override { m_Boots.push_back(nClient); }
    void GetErrorString(char* sBuffer, uint32_t nSize) override
    {
        std::snprintf(sBuffer, nSize, "%s", m_sError.c_str());
    }
    uint8_t Update(uint32_t) override
    {
        ++m_nUpdates;
        if (m_Tick)
            m_UpdateTicks.push_back(m_Tick());
        if (!m_bFirstUpdateDone) {
            m_bFirstUpdateDone = true;
            if (m_FirstWorld)
                Send(LevelStartedMessage(*m_FirstWorld));
        }
        if (m_OnUpdate)
            m_OnUpdate(*this);
        return m_bUpdateOk ? 1 : 0;
    }
    uint8_t InitNetworking(const char*, uint32_t) override { return 1; }
    uint8_t GetServiceList(NetServiceRecord** ppList) override
    {
        // A service not to use, then the one to use.
        auto* pFirst = new NetServiceRecord;
        pFirst->m_hService = 7;
        auto* pSecond = new NetServiceRecord;
        pSecond->m_hService = 9;
        pSecond->m_dwFlags = m_bNetworkOk ? NETSERVICE_USE : 0;
        pFirst->m_pNext = pSecond;
        *ppList = pFirst;
        return 1;
    }
    void FreeServiceList(NetServiceRecord* pList) override
    {
        while (pList != nullptr) {
            NetServiceRecord* p = pList->m_pNext;
            delete pList;
            pList = p;
        }
    }
    uint8_t SelectService(uint32_t hService) override { return hService == 9 ? 1 : 0; }
    void SetHostOption(const void*, uint32_t) override {}
    uint8_t HostGame(const HostGameRecord* pRecord) override
    {
        m_Hosted.push_back(*pRecord);
        if (m_OnHost)
            m_OnHost(*this);
        if (m_bHostOk && m_pHandler != nullptr)
            m_pHandler->OnConsoleText(
                ("Hosting '" + std::string(pRecord->m_sHostName) + "'").c_str());
        return m_bHostOk ? 1 : 0;
    }
    uint8_t GetHostAddress(char* sBuffer, uint32_t nSize, uint16_t* pPort, uint32_t) override
    {
        std::snprintf(sBuffer, nSize, "127.0.0.1");
        *pPort = 27888;
        return 1;
    }
    uint32_t ParseCommandString(CWordList* pList) override
    {
        std::istringstream in(pList->m_pInput != nullptr ? pList->m_pInput : "");
        std::string word;
        size_t at = 0;
        pList->m_nWords = 0;
        while (in >> word && pList->m_nWords < CWordList::kMaxWords) {
            std::memcpy(pList->m_Text + at, word.c_str(), word.size() + 1);
            pList->m_Words[pList->m_nWords++] = pList->m_Text + at;
            at += word.size() + 1;
        }
        pList->m_pInput = nullptr;
        return pList->m_nWords > 0 ? 0 : 1;
    }

    // A host message through the installed handler.
    void Send(const std::vector<uint8_t>& bytes)
    {
        BytesMessage message(bytes);
        if (m_pHandler != nullptr)
            m_pHandler->OnShellMessage(&message);
    }
};

// Loads FakeServers: each CreateServer makes a new one (a reload makes the
// next). Each can fail on demand.
struct FakeLibrary {
    bool m_bMissing = false, m_bNoExports = false, m_bCreateFails = false;
    // With m_bMissing: the file could not be tried (its probe not started).
    bool m_bUntried = false;
    std::vector<std::string> m_Opened;
    std::vector<std::unique_ptr<FakeServer>> m_Servers;
    std::function<void(FakeServer&)> m_Setup;  // applied to every new server
    int m_nDeletes = 0;
    FakeServer* Current() { return m_Servers.empty() ? nullptr : m_Servers.back().get(); }
};
inline FakeLibrary* g_pFakeLibrary = nullptr;

extern "C" inline int32_t FakeCreateServer(uint32_t nVersion, const uint8_t* pId,
                                           ServerInterface** ppServer)
{
    if (g_pFakeLibrary->m_bCreateFails || nVersion != kServerInterfaceVersion ||
        std::memcmp(pId, kServerInterfaceId, 16) != 0)
        return 1;
    g_pFakeLibrary->m_Servers.push_back(std::make_unique<FakeServer>());
    if (g_pFakeLibrary->m_Setup)
        g_pFakeLibrary->m_Setup(*g_pFakeLibrary->m_Servers.back());
    *ppServer = g_pFakeLibrary->m_Servers.back().get();
    return 0;
}
extern "C" inline void FakeDeleteServer()
{
    ++g_pFakeLibrary->m_nDeletes;
}

class FakeLoader final : public ServerLibraryLoader {
public:
    explicit FakeLoader(FakeLibrary& lib)
        : m_Lib(lib)
    {
    }
    void* Open(const std::string& sPath, std::string* pError) override
    {
        m_Lib.m_Opened.push_back(sPath);
        if (m_Lib.m_bMissing)
            *pError = m_Lib.m_bUntried
                          ? "the library probe libprobe could not be started: Resource "
                            "temporarily unavailable, so it was not opened"
                          : "cannot open shared object file: No such file or directory";
        return m_Lib.m_bMissing ? nullptr : &m_Lib;
    }
    bool LastFailureUntried() const override { return m_Lib.m_bMissing && m_Lib.m_bUntried; }
    void* Symbol(void*, const char* sName) override
    {
        if (m_Lib.m_bNoExports)
            return nullptr;
        if (std::string(sName) == kCreateServerExport)
            return reinterpret_cast<void*>(&FakeCreateServer);
        if (std::string(sName) == kDeleteServerExport)
            return reinterpret_cast<void*>(&FakeDeleteServer);
        return nullptr;
    }
    void Close(void*) override {}

private:
    FakeLibrary& m_Lib;
};

struct ShownBox {
    std::string sText, sCaption;
    BoxKind kind;
};

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_pFakeLibrary = &m_Lib;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Root = engine::ProcessTempFolder("frontend_tests") /
                 (std::string(info->test_suite_name()) + "_" + info->name());
        fs::remove_all(m_Root);
        fs::create_directories(m_Root / "game");
        fs::create_directories(m_Root / "kesmir");
        WriteSettings("[General]\nSkipPraxil = 1\n[Server]\nSessionName = \"Test Server\"\n"
                      "DMWorlds = \"worlds\\multi\\arena1;arena2;worlds\\multi\\arena3\"\n");
        m_Lib.m_Setup = [this](FakeServer& s) { s.m_Tick = [this] { return m_nNow.load(); }; };
    }
    void TearDown() override
    {
        m_pDlg.reset();
        g_pFakeLibrary = nullptr;
    }

public:  // the cases of a table reach the fixture through a reference
    void WriteSettings(const std::string& sText)
    {
        std::ofstream(m_Root / "MultiPlaySettings.txt") << sText;
    }

    FrontEndServices Services()
    {
        FrontEndServices s;
        s.m_TickMs = [this] { return m_nNow.load(); };
        s.m_SleepMs = [this](uint32_t nMs) {
            if (m_SleepHook)
                m_SleepHook(nMs);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        s.m_MessageBox = [this](const std::string& sText, const std::string& sCaption,
                                BoxKind kind) {
            m_Boxes.push_back({sText, sCaption, kind});
            if (m_OnBox)
                m_OnBox();
            if (m_bRealExit)
                std::fprintf(stderr, "box: %s\n", sText.c_str());
            if (kind != BoxKind::Question)
                return BoxAnswer::Ok;
            const BoxAnswer a = m_Answers.empty() ? BoxAnswer::Yes : m_Answers.front();
            if (!m_Answers.empty())
                m_Answers.pop_front();
            return a;
        };
        s.m_RunSetup = [this](const std::string& sProgram, const std::vector<std::string>& args,
                              uint32_t nTimeoutMs) {
            m_SetupRuns.push_back(sProgram);
            m_SetupArgs = args;
            m_nSetupTimeout = nTimeoutMs;
            if (m_OnSetup)
                m_OnSetup();
            return m_SetupOutcome;
        };
        s.m_ExitProcess = [this](int nStatus) {
            if (m_bRealExit) {
                // A death test's child ends here without its destructors.
                engine::RemoveProcessTempFolders();
                std::_Exit(nStatus);
            }
            m_ExitStatuses.push_back(nStatus);
        };
        s.m_StopAsked = [this] { return m_bStopAsked.load(); };
        if (m_StartThread)
            s.m_StartThread = m_StartThread;
        s.m_pLoader = std::make_shared<FakeLoader>(m_Lib);
        s.m_nStopWaitMs = m_nStopWaitMs;
        s.m_nStartWaitMs = m_nStartWaitMs;
        s.m_nSetupTimeoutMs = 500;
        return s;
    }

    CGameServDlg& MakeDialog(const std::string& sCommandLine = "-go")
    {
        m_pDlg =
            std::make_unique<CGameServDlg>(Services(), (m_Root / "game").string(), sCommandLine);
        return *m_pDlg;
    }
    // A dialog whose server runs (its worker updates nothing until the clock moves).
    CGameServDlg& Running()
    {
        CGameServDlg& dlg = MakeDialog();
        EXPECT_TRUE(dlg.OnInitDialog());
        EXPECT_TRUE(dlg.ServerRunning());
        return dlg;
    }
    // A fresh scripted library whose servers the function sets up, and a new
    // dialog whose start runs on a window thread of its own; standard error
    // is captured from then on.
    std::future<bool> StartOnWindowThread(std::function<void(FakeServer&)> setup)
    {
        m_Lib = FakeLibrary();
        m_Lib.m_Setup = std::move(setup);
        m_Boxes.clear();
        m_ExitStatuses.clear();
        CGameServDlg& dlg = MakeDialog();
        testing::internal::CaptureStderr();
        return std::async(std::launch::async, [&dlg] { return dlg.OnInitDialog(); });
    }
    // A host message as the worker hands it over: under the dialog's lock.
    void Deliver(const std::vector<uint8_t>& bytes)
    {
        std::lock_guard<std::mutex> lock(m_pDlg->Lock());
        m_Lib.Current()->Send(bytes);
    }
    // A refresh that is not skipped: the worker may hold the lock for an
    // update the moving clock started, and a refresh never waits for it.
    void Refresh()
    {
        for (int i = 0; i < 5000 && !m_pDlg->RefreshDisplay(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool ConsoleHas(const std::string& sText) const
    {
        for (const std::string& line : m_pDlg->Controls().m_ConsoleLines)
            if (line.find(sText) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> PlayerNames() const
    {
        std::vector<std::string> names;
        for (const ListEntry& e : m_pDlg->Controls().m_Players.m_Entries)
            names.push_back(e.m_Columns.at(0));
        return names;
    }

    fs::path m_Root;
    FakeLibrary m_Lib;
    std::atomic<uint32_t> m_nNow{100000};
    std::function<void(uint32_t)> m_SleepHook;
    std::vector<ShownBox> m_Boxes;
    std::deque<BoxAnswer> m_Answers;
    SetupOutcome m_SetupOutcome{SetupOutcome::Exited, 12324};
    std::vector<std::string> m_SetupRuns;
    std::function<void()> m_OnSetup;
    std::function<void()> m_OnBox;  // as a box is shown
    std::vector<std::string> m_SetupArgs;
    uint32_t m_nSetupTimeout = 0;
    std::vector<int> m_ExitStatuses;
    bool m_bRealExit = false;  // death tests: the process really ends
    std::atomic<bool> m_bStopAsked{false};  // a stop signal came
    // The worker's thread (null: the system's).
    std::function<std::thread(std::function<void()>)> m_StartThread;
    uint32_t m_nStopWaitMs = 1000;
    uint32_t m_nStartWaitMs = 10000;
    std::unique_ptr<CGameServDlg> m_pDlg;
};
