#pragma once
// The main dialog of KesmirServ without its window: every behaviour of the
// dialog (start-up, the 100 ms refresh, the buttons, closing) and the
// server it drives (binding the server library, resources, hosting, the
// worker thread). The controls are plain state here (DialogControls); a
// view shows them and hands the user's actions back.
//
// Threads: the window thread calls everything public except the handler's
// entry points; the worker thread makes the start's calls into the server
// (binding, hosting, the module, the first world) and then its Updates. One
// lock guards every call into the server and every field the worker's
// callbacks write; the callbacks run inside those calls and never take it.
// The window never waits for that lock without a limit: the start waits for
// the worker at most the start limit, a stop at most the stop limit.
#include "FrontEndServices.h"
#include "GameServerAppHandler.h"

#include <ButeMgr.h>
#include <engine/ServerLibrary.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One entry of a list control.
struct ListEntry {
    int32_t m_nData = 0;                 // item data (a player's client number)
    std::vector<std::string> m_Columns;  // texts by column
    int32_t m_nStateImage = 0;           // 1: the running level's marker
};

// A list control: its columns, entries and selection.
struct ListControl {
    std::vector<std::string> m_ColumnNames;
    std::vector<int32_t> m_ColumnWidths;
    std::vector<ListEntry> m_Entries;
    int32_t m_nSelected = -1;
    uint64_t m_nTextWrites = 0;  // texts written into entries (written only when they differ)
};

// The state of dialog 129's controls.
struct DialogControls {
    std::map<int, std::string> m_Texts;  // static texts and the console input
    int32_t m_nProgressMin = 0, m_nProgressMax = 100, m_nProgress = 0;
    ListControl m_Players;
    ListControl m_Levels;
    std::vector<std::string> m_ConsoleLines;  // the output box, one entry a line
    bool m_bBootEnabled = false;
    int32_t m_nPlayerListWidth = 400;  // pixels, set by the view before the start-up

    const std::string& Text(int nId) const;
    // The output box's text: the lines, each ended by "\r\n".
    std::string ConsoleText() const;
};

// A player record of the last status (48 bytes in the dialog's table).
struct PlayerRecord {
    int32_t m_nClient = -1;  // -1 ends the table when fewer than 8 are in use
    char m_sName[32] = {};   // at most 29 characters
    float m_fPing = 0.0f;    // seconds
    int32_t m_nFrags = 0;
    int32_t m_nScore = 0;
};
constexpr int kMaxPlayerRecords = 8;
constexpr size_t kMaxPlayerName = 29;

class CGameServDlg {
public:
    // sFolder: the program's own folder (server.dll and Praxil.app are found
    // there, and the game's "..\" paths below it); sCommandLine: the
    // program's arguments as one text.
    CGameServDlg(FrontEndServices services, std::string sFolder, std::string sCommandLine);
    ~CGameServDlg();
    CGameServDlg(const CGameServDlg&) = delete;
    CGameServDlg& operator=(const CGameServDlg&) = delete;

    // ---- The dialog's messages (window thread) ---------------------------------
    // -> false when the dialog ended during its start-up.
    bool OnInitDialog();
    void OnCancel();   // closing (asks while a server runs)
    void OnTimer();    // every 100 ms
    void OnDestroy();  // the window goes: the server is stopped and released
    // Sends the typed line to the server's console: at most 119 bytes, cut
    // at a whole character of the locale's codeset.
    void OnSend();
    void OnClear();
    void OnNextLevel();
    void OnSelectLevel();
    void OnBoot();
    void SelectPlayer(int32_t nEntry);  // -1: none
    void SelectLevelEntry(int32_t nEntry);
    // The typed line, in the locale's codeset (the system's text).
    void SetConsoleInput(const std::string& sText);

    DialogControls& Controls() { return m_Controls; }
    const DialogControls& Controls() const { return m_Controls; }
    // Called with a control's id whenever its state changed, and with
    // IDD_GAMESERV when the dialog ended.
    void SetObserver(std::function<void(int nId)> fn) { m_Observer = std::move(fn); }
    bool Ended() const { return m_bEnded; }
    // The program's exit status once the dialog ended during its start-up:
    // 1 when the set-up program could not be run, was ended by a signal or
    // did not end in time, or the start failed (FatalError), else 0 (the
    // set-up program refused).
    int EndStatus() const { return m_nEndStatus; }
    bool ServerRunning() const { return m_bRunning; }
    bool HasServerInterface() const { return m_pServer != nullptr; }
    const std::string& CommandLine() const { return m_sCommandLine; }

    // ---- The console --------------------------------------------------------------
    // Appends the text as it is (at most 490 bytes, cut at a whole character
    // of the locale's codeset; a last control character dropped) as a line
    // of the output box.
    void AppendConsoleText(const std::string& sText);
    void PrintString(int nId);
    // Box with the text (and the reason below it, when given), the same on
    // standard error, no more stop question, the dialog cancelled, the
    // process ended with a non-zero status; unless a stop signal came (it
    // closed the box): the program then ends as on any stop.
    void FatalError(int nId, const std::string& sReason = std::string());
    // A stop or warning box, its text on standard error first: without a
    // user to answer it the box takes its default at once, and the text is
    // all the program leaves of it.
    void ShowBox(const std::string& sText, const std::string& sCaption, BoxKind kind);
    // -> false when it skipped this refresh: the worker held the lock (it holds
    // it through the engine's whole update, which may hang) and a refresh
    // never waits for it.
    bool RefreshDisplay();
    static std::string FormatRunningTime(int32_t nSeconds);

    // ---- The server ---------------------------------------------------------------
    // -> false with the file and the loader's reason in BindError().
    bool BindServerLibrary();
    void UnbindServerLibrary();
    bool LoadServer();
    bool AddGameResources();
    // What the last binding found wrong: "<the file as on disk>: <reason>".
    const std::string& BindError() const { return m_sBindError; }
    bool FindDataArchive(std::string* pPath);
    bool InitNetworking();
    bool HostGame();
    // Hosts the game and waits for its first world; the calls into the server
    // run on the worker, and a start that does not answer within the start
    // limit fails with that reason (the worker is then left to the stop).
    bool StartServer();
    bool StopServer(bool bReload);
    void ReleaseServer();
    void ResetServerState();
    void TickServer();
    void FetchServerError();
    ServerInterface* Server() const { return m_pServer; }
    // The game path ("..\kesmir") below the program's folder.
    std::string MapGamePath(const std::string& sPath) const;

    // ---- The handler's entry points (inside calls made under the lock) ------------
    void HandleHostMessage(CEngineMessage* pMessage);
    void ReadStatus(CEngineMessage* pMessage);
    void QueueConsoleText(const char* sText);
    void OnOutOfMemory();

    // Shared state as the handler left it (tests; take the lock or stop the worker).
    struct SharedState {
        bool m_bLevelChanging = false;
        int32_t m_nCurrentLevel = -1;
        bool m_bNoWorld = false;  // the game said no world of its list could be started
        float m_fLevelProgress = 0.0f;
        float m_fLevelTime = 0.0f;
        std::vector<std::string> m_ConsoleQueue;
        bool m_bServerFailed = false;
        bool m_bOutOfMemory = false;
        bool m_bNewPlayerTable = false;
        PlayerRecord m_Players[kMaxPlayerRecords];
        // The engine's console line that came last within the current call
        // into the server: the game sends some of its console lines to the
        // host as well, and those are shown once.
        std::string m_sLastEngineLine;
    };
    const SharedState& Shared() const { return m_Shared; }
    std::mutex& Lock() { return m_Lock; }

private:
    void Changed(int nId);
    void SetText(int nId, const std::string& sText);
    void EndDialog();
    void ReadSettings();
    bool RunSetupProgram();
    // Takes the lock for a command to the server, waiting at most the stop
    // limit; says so on the console when the server stays busy.
    bool LockForCommand(std::unique_lock<std::mutex>& lock);
    // Takes the lock when it comes free within nMs.
    static bool TryLockFor(std::unique_lock<std::mutex>& lock, uint32_t nMs);
    // How a start ended on the worker.
    enum class StartState { Idle, Starting, Running, Failed };
    enum class StartFailure { None, Library, NoResourceTree, Resources, Hosting, Module, NoWorld,
                              Update, OutOfMemory };
    // The worker's start: the calls into the server under the lock, its lines
    // queued in the order they came -> false when it failed.
    bool RunStart(bool bResourceTree);
    StartFailure RunStartSteps(bool bResourceTree);
    void SetStartStep(const char* sStep);
    void EndStart(StartState state, StartFailure failure);
    // On the worker, holding the lock: a first world or a failure ends the start.
    void NoteStartProgress();
    // The window thread: -> how the start ended (Starting: not within its limit).
    StartState WaitForStart(StartFailure* pFailure);
    // The reason a start failed, on the console: what the engine and the
    // module said while starting, the engine's error text and what failed.
    void ShowStartFailure(StartFailure failure);
    // The queued lines into the output box, when the lock comes free within
    // the stop limit (else the next refresh shows them).
    void ShowQueuedLines();
    void QueueLine(const std::string& sText);
    bool HasResourceTree();
    bool AddResourceLists();
    std::vector<std::string> BindFailureLines() const;
    void ServerThreadProc();
    bool StopWorker();
    // StopWorker, or the end of the program when the worker does not come back.
    bool StopWorkerOrEnd();
    void FillLevelList();
    void ShowPlayers(const PlayerRecord (&records)[kMaxPlayerRecords]);
    void SetEntryText(ListControl& list, ListEntry& entry, size_t nColumn, const std::string& s);

    FrontEndServices m_Services;
    std::string m_sFolder;
    std::string m_sCommandLine;
    DialogControls m_Controls;
    std::function<void(int)> m_Observer;
    bool m_bEnded = false;
    int m_nEndStatus = 0;
    bool m_bConfirmStop = true;
    ButeMgr m_Settings;

    // The server library.
    std::string m_sBindError;
    bool m_bBindUntried = false;  // the library could not be tried (its probe not started)
    void* m_hLibrary = nullptr;
    CreateServerFn m_pfnCreateServer = nullptr;
    DeleteServerFn m_pfnDeleteServer = nullptr;
    ServerInterface* m_pServer = nullptr;

    // The worker and what the window thread keeps of the display.
    std::mutex m_Lock;
    std::atomic<bool> m_bRunning{false};
    std::thread m_Worker;
    std::future<void> m_WorkerEnded;
    uint32_t m_nLastUpdate = 0;  // the worker's
    uint32_t m_nStartTime = 0;   // seconds
    int32_t m_nShownRunningTime = 0;
    int32_t m_nShownLevelTime = 0;
    int32_t m_nShownLevel = -1;
    SharedState m_Shared;  // written by the handler, read under the lock

    // The start as the worker reports it; never held across a call into the server.
    std::mutex m_StartMutex;
    std::condition_variable m_StartChanged;
    StartState m_eStart = StartState::Idle;
    StartFailure m_eStartFailure = StartFailure::None;
    std::string m_sStartStep;  // what the worker is doing
};
