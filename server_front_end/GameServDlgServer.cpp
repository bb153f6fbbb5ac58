// The server the dialog drives: binding the server library, the resource
// list, hosting, start and stop, and the worker thread.
#include "FrontEndStrings.h"
#include "GameServDlg.h"
#include "Multiplayer/MultiplayerSettings.h"
#include "runtime/ThreadFailure.h"
#include "runtime/PlainText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr const char* kServerLibrary = "server.dll";
constexpr const char* kDataArchive = "..\\kesmir.rez";
constexpr const char* kDataFolder = "..\\kesmir";
constexpr const char* kTalentFolder = "..\\Talents";
constexpr const char* kBuiltInArchives = "talents.rez sounds.rez kesmirp1.rez kesmirp2.rez "
                                         "kesmirp3.rez kesmirp4.rez kesmirp5.rez kesmirp6.rez "
                                         "kesmirp7.rez kesmirp8.rez";
constexpr size_t kMaxTalentArchives = 2048;
constexpr uint32_t kMinUpdateMs = 8;
constexpr uint32_t kWorkerSleepMs = 9;
constexpr uint32_t kErrorTextSize = 255;
constexpr size_t kMaxConsoleQueueText = 1024;
constexpr int kStopHangStatus = 3;

std::string Lower(std::string s)
{
    for (char& c : s)
        c = crt::AsciiLower(c);
    return s;
}

bool EndsWithNoCase(const std::string& s, const std::string& sEnd)
{
    return s.size() >= sEnd.size() && Lower(s.substr(s.size() - sEnd.size())) == Lower(sEnd);
}

// The AddResources form of a list of texts.
uint8_t AddPaths(ServerInterface* pServer, const std::vector<std::string>& paths)
{
    std::vector<const char*> list;
    for (const std::string& s : paths)
        list.push_back(s.c_str());
    return pServer->AddResources(list.data(), static_cast<uint32_t>(list.size()));
}

}  // namespace

// ---- binding ---------------------------------------------------------------------

bool CGameServDlg::BindServerLibrary()
{
    if (m_pServer != nullptr && m_hLibrary != nullptr)
        return true;
    m_sBindError.clear();
    // The file as it is on disk names every failure, with what is wrong.
    const std::string sPath = m_sFolder + "/" + kServerLibrary;
    auto fail = [&](const std::string& sWhy) {
        m_sBindError = sPath + ": " + sWhy;
        return false;
    };
    ServerLibraryLoader& loader = *m_Services.m_pLoader;
    std::string sWhy;
    m_hLibrary = loader.Open(sPath, &sWhy);
    m_bBindUntried = m_hLibrary == nullptr && loader.LastFailureUntried();
    if (m_hLibrary == nullptr)
        return fail(sWhy.empty() ? "it cannot be loaded" : sWhy);
    m_pfnCreateServer =
        reinterpret_cast<CreateServerFn>(loader.Symbol(m_hLibrary, kCreateServerExport));
    m_pfnDeleteServer =
        reinterpret_cast<DeleteServerFn>(loader.Symbol(m_hLibrary, kDeleteServerExport));
    if (m_pfnCreateServer == nullptr || m_pfnDeleteServer == nullptr) {
        const char* sMissing =
            m_pfnCreateServer == nullptr ? kCreateServerExport : kDeleteServerExport;
        loader.Close(m_hLibrary);
        m_hLibrary = nullptr;
        m_pfnCreateServer = nullptr;
        m_pfnDeleteServer = nullptr;
        return fail(std::string("it has no export \"") + sMissing +
                    "\": it is not the engine's server library");
    }
    ServerInterface* pServer = nullptr;
    const int32_t nResult = m_pfnCreateServer(kServerInterfaceVersion, kServerInterfaceId, &pServer);
    if (nResult != 0 || pServer == nullptr)
        return fail(std::string(kCreateServerExport) + " refused version " +
                    std::to_string(kServerInterfaceVersion) + " of the server interface (result " +
                    std::to_string(nResult) + "): it may be of another engine version");
    m_pServer = pServer;
    return true;
}

std::vector<std::string> CGameServDlg::BindFailureLines() const
{
    // A file that could not be tried (the library probe not started) is no
    // reason to look for another.
    if (m_bBindUntried)
        return {LoadFrontEndString(IDS_NO_SERVER_DLL), m_sBindError};
    return {LoadFrontEndString(IDS_NO_SERVER_DLL), m_sBindError,
            std::string("KesmirServ loads the engine's server library from its own folder as ") +
                kServerLibrary + ": put the one of this build there and start KesmirServ again."};
}

void CGameServDlg::UnbindServerLibrary()
{
    if (m_hLibrary != nullptr && m_pfnDeleteServer != nullptr) {
        m_pfnDeleteServer();
        m_Services.m_pLoader->Close(m_hLibrary);
    } else if (m_hLibrary != nullptr) {
        m_Services.m_pLoader->Close(m_hLibrary);
    }
    m_hLibrary = nullptr;
    m_pfnCreateServer = nullptr;
    m_pfnDeleteServer = nullptr;
    m_pServer = nullptr;
}

bool CGameServDlg::LoadServer()
{
    if (!BindServerLibrary()) {
        for (const std::string& line : BindFailureLines())
            AppendConsoleText(line);
        return false;
    }
    if (!AddGameResources()) {
        PrintString(IDS_NO_RESOURCES);
        return false;
    }
    m_pServer->SetAppHandler(&g_AppHandler);
    return true;
}

// ---- resources -------------------------------------------------------------------

bool CGameServDlg::FindDataArchive(std::string* pPath)
{
    // There are no drives to probe for the game's disc: the archive beside
    // the game folder is the only place.
    std::error_code ec;
    if (!fs::is_regular_file(MapGamePath(kDataArchive), ec))
        return false;
    *pPath = kDataArchive;
    return true;
}

bool CGameServDlg::HasResourceTree()
{
    std::string sArchive;
    std::error_code ec;
    return FindDataArchive(&sArchive) || fs::is_directory(MapGamePath(kDataFolder), ec);
}

bool CGameServDlg::AddGameResources()
{
    if (m_pServer == nullptr)
        return false;
    if (!HasResourceTree()) {
        ShowBox(kNoRezText, kNoRezCaption, BoxKind::Warning);
        return false;
    }
    return AddResourceLists();
}

bool CGameServDlg::AddResourceLists()
{
    std::string sArchive;
    const bool bArchive = FindDataArchive(&sArchive);
    std::error_code ec;
    std::vector<std::string> main = {kDataFolder};
    if (bArchive)
        main.push_back(sArchive);
    CWordList words;
    WordListBegin(&words, kBuiltInArchives);
    if (m_pServer->ParseCommandString(&words) == 0) {
        for (int32_t i = 0; i < words.m_nWords; ++i)
            main.push_back(std::string("..\\") + words.m_Words[i]);
    }
    // The talent archives, by name without regard to case.
    std::vector<std::string> names;
    for (fs::directory_iterator it(MapGamePath(kTalentFolder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string sName = it->path().filename().string();
        if (EndsWithNoCase(sName, ".rez") && it->is_regular_file(ec))
            names.push_back(sName);
    }
    std::sort(names.begin(), names.end());
    if (names.size() > kMaxTalentArchives)
        names.resize(kMaxTalentArchives);
    std::vector<std::string> talents;
    for (const std::string& sName : names)
        talents.push_back(std::string(kTalentFolder) + "\\" + sName);
    AddPaths(m_pServer, talents);
    return AddPaths(m_pServer, main) != 0;
}

// ---- hosting ---------------------------------------------------------------------

bool CGameServDlg::InitNetworking()
{
    if (!m_pServer->InitNetworking(nullptr, 0))
        return false;
    NetServiceRecord* pList = nullptr;
    if (!m_pServer->GetServiceList(&pList))
        return false;
    bool bFound = false;
    uint32_t hService = 0;
    for (NetServiceRecord* p = pList; p != nullptr; p = p->m_pNext) {
        if ((p->m_dwFlags & NETSERVICE_USE) != 0) {
            hService = p->m_hService;
            bFound = true;
            break;
        }
    }
    m_pServer->FreeServiceList(pList);
    return bFound && m_pServer->SelectService(hService) != 0;
}

bool CGameServDlg::HostGame()
{
    const uint32_t nOption = 1;
    m_pServer->SetHostOption(&nOption, sizeof nOption);
    const MultiplayerSettings settings = ResolveMultiplayerSettings(m_Settings);
    HostGameRecord record;
    record.m_nPort = settings.m_nPort;
    record.m_nReserved = 0;
    record.m_nMaxPlayers = static_cast<uint32_t>(std::max(settings.m_nMaxPlayers, 1));
    std::snprintf(record.m_sHostName, sizeof record.m_sHostName, "%s",
                  settings.m_sSessionName.c_str());
    return m_pServer->HostGame(&record) != 0;
}

void CGameServDlg::FillLevelList()
{
    const MultiplayerSettings settings = ResolveMultiplayerSettings(m_Settings);
    ListControl& levels = m_Controls.m_Levels;
    levels.m_Entries.clear();
    levels.m_nSelected = -1;
    const std::string sPrefix = Lower(kMultiWorldFolder);
    for (const std::string& sWorld : settings.m_Worlds) {
        ListEntry entry;
        entry.m_nData = static_cast<int32_t>(levels.m_Entries.size());
        std::string sShown = sWorld;
        if (Lower(sShown.substr(0, sPrefix.size())) == sPrefix)
            sShown.erase(0, sPrefix.size());
        entry.m_Columns = {sShown};
        levels.m_Entries.push_back(entry);
    }
    Changed(IDC_LEVEL_LIST);
}

// ---- start and stop --------------------------------------------------------------

bool CGameServDlg::StartServer()
{
    if (m_bRunning || m_Worker.joinable())
        StopServer(true);
    // The warning box about the game's resources is the window's: whether it
    // is due is found here, before the worker binds the library.
    const bool bResourceTree = m_pServer != nullptr || HasResourceTree();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Shared = SharedState();
    }
    {
        std::lock_guard<std::mutex> start(m_StartMutex);
        m_eStart = StartState::Starting;
        m_eStartFailure = StartFailure::None;
        m_sStartStep.clear();
    }
    m_nStartTime = m_Services.m_TickMs() / 1000;
    m_nShownRunningTime = 0;
    m_nShownLevelTime = 0;
    m_nShownLevel = -1;
    // The first update comes at once: it starts the game's first world.
    m_nLastUpdate = m_Services.m_TickMs() - kMinUpdateMs;
    m_bRunning = true;
    // Shared: the services' thread takes a function that can be copied.
    const auto pEnded = std::make_shared<std::promise<void>>();
    m_WorkerEnded = pEnded->get_future();
    try {
        m_Worker = m_Services.m_StartThread([this, bResourceTree, pEnded] {
            if (RunStart(bResourceTree))
                ServerThreadProc();
            pEnded->set_value();
        });
    } catch (const std::system_error& e) {
        // No thread (a memory limit on the process, a limit on processes and
        // threads): a failed start.
        m_bRunning = false;
        const std::string sCause = crt::ThreadFailureCause(e.code().value());
        AppendConsoleText(std::string("ERROR - The server's worker thread cannot be made (") +
                          e.code().message() + ")." + (sCause.empty() ? "" : " " + sCause));
        return false;
    }
    StartFailure failure = StartFailure::None;
    const StartState state = WaitForStart(&failure);
    if (state == StartState::Starting && m_Services.m_StopAsked()) {
        // The program ends: its stop stops the worker, or ends the program
        // when the worker does not come back.
        return false;
    }
    if (state == StartState::Starting) {
        // The worker is inside the server holding its lock: nothing of the
        // server may be touched; the stop that follows ends the program.
        std::string sStep;
        {
            std::lock_guard<std::mutex> start(m_StartMutex);
            sStep = m_sStartStep;
        }
        AppendConsoleText("ERROR - The server did not answer within " +
                          std::to_string(m_Services.m_nStartWaitMs) + " ms while " + sStep + ".");
        return false;
    }
    if (state == StartState::Running) {
        FillLevelList();
        ShowQueuedLines();  // what the start said, "Server is running." last
        return true;
    }
    // The worker has ended or ends now; an engine that does not let it go
    // ends the program.
    if (!StopWorkerOrEnd())
        return false;
    ShowStartFailure(failure);
    switch (failure) {
    case StartFailure::Library:
    case StartFailure::NoResourceTree:
    case StartFailure::Resources:
        // Loading again would fail the same way, with the same words.
        StopServer(false);
        break;
    default: StopServer(true); break;
    }
    return false;
}

bool CGameServDlg::RunStart(bool bResourceTree)
{
    StartFailure failure = StartFailure::None;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        try {
            failure = RunStartSteps(bResourceTree);
        } catch (const std::bad_alloc&) {
            // Memory ran out in a step (the module's load, its shell): a
            // failed start with its reason, as when it runs out in an
            // update, not the end of the process from its worker. What the
            // step took is given back as the exception leaves it.
            std::string sStep;
            {
                std::lock_guard<std::mutex> start(m_StartMutex);
                sStep = m_sStartStep;
            }
            const std::string sCause = crt::ThreadFailureCause(ENOMEM);
            QueueLine("ERROR - Out of memory while " + sStep + "." +
                      (sCause.empty() ? "" : " " + sCause));
            failure = StartFailure::OutOfMemory;
        }
    }
    if (failure == StartFailure::None)
        return true;
    EndStart(StartState::Failed, failure);
    return false;
}

CGameServDlg::StartFailure CGameServDlg::RunStartSteps(bool bResourceTree)
{
    if (m_pServer == nullptr) {
        SetStartStep("loading server.dll");
        if (!BindServerLibrary())
            return StartFailure::Library;
        if (!bResourceTree)
            return StartFailure::NoResourceTree;
        SetStartStep("adding the game's resources");
        if (!AddResourceLists())
            return StartFailure::Resources;
        m_pServer->SetAppHandler(&g_AppHandler);
    }
    QueueLine(LoadFrontEndString(IDS_INITIALIZING));
    SetStartStep("hosting the game");
    if (!InitNetworking() || !HostGame())
        return StartFailure::Hosting;
    SetStartStep("loading the game module");
    if (!m_pServer->LoadObjectModule())
        return StartFailure::Module;
    QueueLine(LoadFrontEndString(IDS_INITIALIZED));
    SetStartStep("starting the first world of the list");
    return StartFailure::None;
}

void CGameServDlg::SetStartStep(const char* sStep)
{
    std::lock_guard<std::mutex> start(m_StartMutex);
    m_sStartStep = sStep;
}

void CGameServDlg::EndStart(StartState state, StartFailure failure)
{
    {
        std::lock_guard<std::mutex> start(m_StartMutex);
        if (m_eStart != StartState::Starting)
            return;
        m_eStart = state;
        m_eStartFailure = failure;
    }
    m_StartChanged.notify_all();
}

void CGameServDlg::NoteStartProgress()
{
    {
        std::lock_guard<std::mutex> start(m_StartMutex);
        if (m_eStart != StartState::Starting)
            return;
    }
    if (m_Shared.m_bNoWorld) {
        EndStart(StartState::Failed, StartFailure::NoWorld);
    } else if (m_Shared.m_nCurrentLevel >= 0) {
        QueueLine(LoadFrontEndString(IDS_RUNNING));
        EndStart(StartState::Running, StartFailure::None);
    } else if (m_Shared.m_bServerFailed || m_Shared.m_bOutOfMemory) {
        EndStart(StartState::Failed, StartFailure::Update);
    }
}

CGameServDlg::StartState CGameServDlg::WaitForStart(StartFailure* pFailure)
{
    // In steps, so that a stop signal ends the wait.
    constexpr auto kStep = std::chrono::milliseconds(100);
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_Services.m_nStartWaitMs);
    std::unique_lock<std::mutex> start(m_StartMutex);
    while (m_eStart == StartState::Starting && !m_Services.m_StopAsked()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            break;
        m_StartChanged.wait_for(start, std::min<std::chrono::steady_clock::duration>(kStep, end - now),
                                [this] { return m_eStart != StartState::Starting; });
    }
    *pFailure = m_eStartFailure;
    return m_eStart;
}

void CGameServDlg::ShowQueuedLines()
{
    std::vector<std::string> queue;
    {
        std::unique_lock<std::mutex> lock(m_Lock, std::defer_lock);
        if (!TryLockFor(lock, m_Services.m_nStopWaitMs))
            return;
        queue.swap(m_Shared.m_ConsoleQueue);
    }
    for (const std::string& line : queue)
        AppendConsoleText(line);
}

void CGameServDlg::ShowStartFailure(StartFailure failure)
{
    // The worker has ended: the queue and the server are the window thread's.
    std::vector<std::string> queue;
    queue.swap(m_Shared.m_ConsoleQueue);
    for (const std::string& line : queue)
        AppendConsoleText(line);
    switch (failure) {
    case StartFailure::Library:
        for (const std::string& line : BindFailureLines())
            AppendConsoleText(line);
        return;
    case StartFailure::NoResourceTree:
        ShowBox(kNoRezText, kNoRezCaption, BoxKind::Warning);
        PrintString(IDS_NO_RESOURCES);
        return;
    case StartFailure::Resources: PrintString(IDS_NO_RESOURCES); return;
    case StartFailure::NoWorld: {
        // The game's lines above name each world and why it did not start.
        const MultiplayerSettings settings = ResolveMultiplayerSettings(m_Settings);
        AppendConsoleText(std::string("ERROR - No world of the list \"") +
                          WorldListKeyName(settings.m_nGameType) + "\" in " +
                          kMultiPlaySettingsFile + " could be started: " + kNoWorldStartedAdvice +
                          ".");
        return;
    }
    case StartFailure::OutOfMemory: return;  // its line is queued above
    case StartFailure::Update:
        // The engine's error text is queued above.
        AppendConsoleText("ERROR - The server failed while starting its first world.");
        return;
    case StartFailure::Hosting:
    case StartFailure::Module:
    case StartFailure::None: break;
    }
    char sError[kErrorTextSize + 1] = {};
    m_pServer->GetErrorString(sError, kErrorTextSize);
    if (sError[0] != 0)
        AppendConsoleText(sError);
    if (failure != StartFailure::Module) {
        PrintString(IDS_HOST_FAILED);
        return;
    }
    // The game refuses to start without a world to play: that is said as it
    // is, not as binaries that did not load.
    const MultiplayerSettings settings = ResolveMultiplayerSettings(m_Settings);
    if (settings.m_Worlds.empty()) {
        AppendConsoleText(std::string("ERROR - No worlds in the list \"") +
                          WorldListKeyName(settings.m_nGameType) + "\" of " +
                          kMultiPlaySettingsFile +
                          ": name the worlds to play in its section \"Server\", separated by "
                          "\";\", and start KesmirServ again.");
        return;
    }
    PrintString(IDS_NO_BINARIES);
}

bool CGameServDlg::TryLockFor(std::unique_lock<std::mutex>& lock, uint32_t nMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool CGameServDlg::StopWorker()
{
    m_bRunning = false;
    if (!m_Worker.joinable())
        return true;
    if (m_WorkerEnded.valid() && m_WorkerEnded.wait_for(std::chrono::milliseconds(
                                     m_Services.m_nStopWaitMs)) != std::future_status::ready)
        return false;
    m_Worker.join();
    return true;
}

bool CGameServDlg::StopWorkerOrEnd()
{
    if (StopWorker())
        return true;
    // The server does not come back from its call: nothing of it can be
    // stopped safely any more.
    const std::string sText = "ERROR - The server did not stop within " +
                              std::to_string(m_Services.m_nStopWaitMs) + " ms; ending the program.";
    AppendConsoleText(sText);
    ReportOnStandardError(sText);
    m_Services.m_ExitProcess(kStopHangStatus);
    return false;
}

bool CGameServDlg::StopServer(bool bReload)
{
    if (m_bRunning || m_Worker.joinable()) {
        if (!StopWorkerOrEnd())
            return false;
        PrintString(IDS_STOPPED);
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Shared.m_ConsoleQueue.clear();
        m_Shared.m_bLevelChanging = false;
        m_Shared.m_nCurrentLevel = -1;
        m_Shared.m_fLevelProgress = 0.0f;
        m_Shared.m_fLevelTime = 0.0f;
        m_Shared.m_bServerFailed = false;
    }
    if (m_pServer != nullptr)
        UnbindServerLibrary();
    if (bReload && !LoadServer())
        return false;
    return true;
}

void CGameServDlg::ReleaseServer()
{
    if (m_pServer != nullptr) {
        // The worker may still be inside the server; one that never comes
        // back is dealt with by the stop.
        std::unique_lock<std::mutex> lock(m_Lock, std::defer_lock);
        if (TryLockFor(lock, m_Services.m_nStopWaitMs))
            m_pServer->SetAppHandler(nullptr);
    }
    StopServer(false);
    ResetServerState();
}

void CGameServDlg::ResetServerState()
{
    m_bRunning = false;
    m_nStartTime = 0;
    m_nShownRunningTime = 0;
    m_nShownLevelTime = 0;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Shared.m_bLevelChanging = false;
    m_Shared.m_nCurrentLevel = -1;
}

// ---- the worker ------------------------------------------------------------------

void CGameServDlg::ServerThreadProc()
{
    while (m_bRunning) {
        if (static_cast<uint32_t>(m_Services.m_TickMs() - m_nLastUpdate) >= kMinUpdateMs) {
            std::lock_guard<std::mutex> lock(m_Lock);
            TickServer();
            NoteStartProgress();
        }
        m_Services.m_SleepMs(kWorkerSleepMs);
    }
}

void CGameServDlg::TickServer()
{
    if (m_pServer == nullptr || m_Shared.m_bServerFailed)
        return;
    // A level change pending does not hold the updates back: a lost "level
    // started" must not stop the server.
    m_nLastUpdate = m_Services.m_TickMs();
    if (!m_bRunning)
        return;
    m_Shared.m_sLastEngineLine.clear();
    if (m_pServer->Update(0) != 1) {
        FetchServerError();
        m_Shared.m_bServerFailed = true;
    }
}

void CGameServDlg::FetchServerError()
{
    char sText[kErrorTextSize + 1] = {};
    m_pServer->GetErrorString(sText, kErrorTextSize);
    m_Shared.m_ConsoleQueue.emplace_back(sText);
}

// ---- the handler's entry points ----------------------------------------------

void CGameServDlg::QueueConsoleText(const char* sText)
{
    m_Shared.m_ConsoleQueue.emplace_back(std::string(sText).substr(0, kMaxConsoleQueueText));
    m_Shared.m_sLastEngineLine = m_Shared.m_ConsoleQueue.back();
}

void CGameServDlg::QueueLine(const std::string& sText)
{
    m_Shared.m_ConsoleQueue.push_back(sText);
    m_Shared.m_sLastEngineLine.clear();
}

void CGameServDlg::OnOutOfMemory()
{
    // The worker is inside the update, holding the lock: the window thread's
    // next refresh ends the program.
    m_Shared.m_bOutOfMemory = true;
}
