// The dialog's own behaviour: start-up, the console, the refresh, the
// buttons and closing.
#include "GameServDlg.h"

#include "FrontEndStrings.h"
#include "Multiplayer/MultiplayerSettings.h"
#include "Protocol/HostCommand.h"
#include "runtime/PlainText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

constexpr size_t kMaxConsoleLines = 500;
// Bytes of a console line and of a typed command; a longer one is cut at a
// whole character of the locale's codeset, so that no half letter is shown
// or sent to the players.
constexpr size_t kMaxConsoleText = 490;
constexpr size_t kMaxConsoleInput = 119;
// The set-up program lets the server start with 12324, or 12325 when it
// changed the settings; a program of this system can end with only the low
// 8 bits of those, 36 and 37.
constexpr int32_t kSetupGoOn = 12324;
constexpr int32_t kSetupGoOnChanged = 12325;
constexpr int32_t kSetupGoOnLow = kSetupGoOn & 0xFF;
constexpr int32_t kSetupGoOnChangedLow = kSetupGoOnChanged & 0xFF;
constexpr const char* kSetupProgram = "Praxil.app";
constexpr size_t kSelectCommandSize = 128;

// A real from the game as whole units: truncated, 0 for not-a-number, held
// to the range of int32_t.
int32_t WholeUnits(double fValue)
{
    if (!(fValue == fValue))
        return 0;
    const double fMax = std::numeric_limits<int32_t>::max();
    const double fMin = std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(std::clamp(fValue, fMin, fMax)));
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = crt::AsciiUpper(c);
    return s;
}

}  // namespace

const std::string& DialogControls::Text(int nId) const
{
    static const std::string sEmpty;
    const auto it = m_Texts.find(nId);
    return it != m_Texts.end() ? it->second : sEmpty;
}

std::string DialogControls::ConsoleText() const
{
    std::string s;
    for (const std::string& line : m_ConsoleLines)
        s += line + "\r\n";
    return s;
}

CGameServDlg::CGameServDlg(FrontEndServices services, std::string sFolder, std::string sCommandLine)
    : m_Services(std::move(services)),
      m_sFolder(std::move(sFolder)),
      m_sCommandLine(std::move(sCommandLine))
{
    m_Controls.m_Players.m_ColumnNames = {"Name", "Ping", "Kills", "Score"};
    m_Controls.m_Levels.m_ColumnNames = {"World"};
    ResetServerState();
    g_pGameServDlg = this;
}

CGameServDlg::~CGameServDlg()
{
    ReleaseServer();
    UnbindServerLibrary();
    if (g_pGameServDlg == this)
        g_pGameServDlg = nullptr;
}

void CGameServDlg::Changed(int nId)
{
    if (m_Observer)
        m_Observer(nId);
}

void CGameServDlg::SetText(int nId, const std::string& sText)
{
    m_Controls.m_Texts[nId] = sText;
    Changed(nId);
}

void CGameServDlg::EndDialog()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    Changed(IDD_GAMESERV);
}

void CGameServDlg::ReadSettings()
{
    // A fresh manager each time: nothing of an earlier file survives a
    // failed read, and a missing file gives every default.
    m_Settings.ParseMemory("", "", 0);
    const std::string sPath = MapGamePath(kMultiPlaySettingsFile);
    if (!m_Settings.ParseFile(sPath.c_str())) {
        std::error_code ec;
        if (std::filesystem::exists(sPath, ec))
            ReportOnStandardError(std::string(kMultiPlaySettingsFile) + " does not read (" +
                                  m_Settings.GetErrorString().GetString() +
                                  "); every setting takes its default.");
        m_Settings.ParseMemory("", "", 0);
    }
}

std::string CGameServDlg::MapGamePath(const std::string& sPath) const
{
    std::string s = sPath;
    std::replace(s.begin(), s.end(), '\\', '/');
    if (m_sFolder.empty() || (!s.empty() && s[0] == '/'))
        return s;
    return m_sFolder + "/" + s;
}

bool CGameServDlg::RunSetupProgram()
{
    const std::string sProgram = m_sFolder + "/" + kSetupProgram;
    const SetupOutcome out =
        m_Services.m_RunSetup(sProgram, {kSetupProgram, "-KESMIR"}, m_Services.m_nSetupTimeoutMs);
    const int32_t nCode = out.m_nExitCode;
    if (out.m_nKind == SetupOutcome::Exited &&
        (nCode == kSetupGoOnLow || nCode == kSetupGoOnChangedLow || nCode == kSetupGoOn ||
         nCode == kSetupGoOnChanged))
        return true;
    // The front end closes without its window; the operator learns why in a
    // box and on standard error.
    const std::string sCodes =
        std::to_string(kSetupGoOnLow) + " or " + std::to_string(kSetupGoOnChangedLow);
    std::string sWhy;
    switch (out.m_nKind) {
    case SetupOutcome::Stopped:
        // A stop signal ended the wait: the program ends, saying so, without a box.
        return false;
    case SetupOutcome::NotStarted: {
        // What is wrong when the program is there, else the system's reason.
        const std::string sReason =
            out.m_nError != 0 ? std::strerror(out.m_nError) : "no reason given";
        sWhy = "The set-up program " + sProgram + " could not be started" +
               (!out.m_sWhy.empty() ? ": " + out.m_sWhy : " (" + sReason + ")");
        m_nEndStatus = 1;
        break;
    }
    case SetupOutcome::TimedOut:
        sWhy = "The set-up program " + sProgram + " did not end within " +
               std::to_string(m_Services.m_nSetupTimeoutMs / 1000) + " s and was stopped";
        m_nEndStatus = 1;
        break;
    case SetupOutcome::Exited:
        // A program ended by a signal did not answer at all: that is a
        // failure of the start, not a refusal.
        sWhy = "The set-up program " + sProgram +
               (nCode < 0 ? " was ended by " + (out.m_nSignal != 0
                                                    ? "the signal " + SignalName(out.m_nSignal)
                                                    : std::string("a signal"))
                          : " ended with the code " + std::to_string(nCode)) +
               ", not " + sCodes;
        if (nCode < 0)
            m_nEndStatus = 1;
        break;
    }
    const std::string sText = sWhy + "; the server was not started. It starts when the set-up "
                                     "program ends with " + sCodes +
                              " (" + std::to_string(kSetupGoOnChangedLow) +
                              ": it changed the settings); \"-GO\" with \"General\"/SkipPraxil 1 "
                              "in " + kMultiPlaySettingsFile + " skips it.";
    ShowBox(sText, LoadFrontEndString(IDS_CAPTION), BoxKind::Stop);
    return false;
}

bool CGameServDlg::OnInitDialog()
{
    // The command line, upper-cased: "-GO" anywhere in it counts.
    m_sCommandLine = Upper(m_sCommandLine);
    ReadSettings();
    const bool bGo = m_sCommandLine.find("-GO") != std::string::npos;
    if (!(m_Settings.GetInt("General", "SkipPraxil", 0) != 0 && bGo)) {
        if (!RunSetupProgram()) {
            EndDialog();  // closes the front end; the box said why
            return false;
        }
        ReadSettings();  // the set-up program may have changed it
    }
    const MultiplayerSettings settings = ResolveMultiplayerSettings(m_Settings);
    SetText(IDC_HOST_NAME, settings.m_sSessionName);
    SetText(IDC_RUNNING_TIME, "0:00");
    SetText(IDC_PLAYER_COUNT, "0");
    SetText(IDC_LEVEL_TIME, "0:00");
    m_Controls.m_nProgressMin = 0;
    m_Controls.m_nProgressMax = 100;
    m_Controls.m_nProgress = 0;
    Changed(IDC_LEVEL_PROGRESS);
    const int32_t nWidth = m_Controls.m_nPlayerListWidth;
    const int32_t nName = nWidth * 40 / 100, nOther = nWidth * 20 / 100;
    m_Controls.m_Players.m_ColumnWidths = {nName, nOther, nOther, nWidth - nName - 2 * nOther};
    Changed(IDC_PLAYER_LIST);
    m_Controls.m_Levels.m_ColumnWidths = {-1};  // sized to its header
    Changed(IDC_LEVEL_LIST);
    // The console lines of a failed start are its reason.
    const size_t nFirstLine = m_Controls.m_ConsoleLines.size();
    if (!StartServer() && !m_Services.m_StopAsked()) {
        const std::vector<std::string>& lines = m_Controls.m_ConsoleLines;
        std::string sReason;
        for (size_t i = std::min(nFirstLine, lines.size()); i < lines.size(); ++i)
            sReason += (sReason.empty() ? "" : "\n") + lines[i];
        FatalError(IDS_START_FAILED, sReason);
    }
    return !m_bEnded;
}

// ---- the console ----------------------------------------------------------------

void CGameServDlg::AppendConsoleText(const std::string& sText)
{
    std::vector<std::string>& lines = m_Controls.m_ConsoleLines;
    // The box counts the empty line after the last line break too.
    const size_t nCount = lines.size() + 1;
    if (nCount > kMaxConsoleLines) {
        const size_t nDrop = std::min(lines.size(), nCount * 75 / 100);
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(nDrop));
    }
    std::string s = sText.substr(0, crt::WholeCharactersLength(sText, kMaxConsoleText));
    if (!s.empty() && static_cast<unsigned char>(s.back()) < 32)
        s.pop_back();
    // Line breaks inside the text start lines of their own.
    size_t at = 0;
    for (;;) {
        const size_t nl = s.find('\n', at);
        std::string line = s.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    Changed(IDC_CONSOLE_OUTPUT);
}

void CGameServDlg::PrintString(int nId)
{
    AppendConsoleText(LoadFrontEndString(nId));
}

void CGameServDlg::FatalError(int nId, const std::string& sReason)
{
    std::string sText = LoadFrontEndString(nId);
    if (!sReason.empty())
        sText += "\n\n" + sReason;
    ShowBox(sText, LoadFrontEndString(IDS_CAPTION), BoxKind::Stop);
    m_bConfirmStop = false;
    m_nEndStatus = 1;
    OnCancel();
    // A stop signal that closed the box ends the program as a stop does
    // anywhere (saying so, status 0): the dialog is ended, the program's
    // own end follows.
    if (m_Services.m_StopAsked())
        return;
    m_Services.m_ExitProcess(m_nEndStatus);
}

void CGameServDlg::ShowBox(const std::string& sText, const std::string& sCaption, BoxKind kind)
{
    ReportOnStandardError(sText);
    m_Services.m_MessageBox(sText, sCaption, kind);
}

std::string CGameServDlg::FormatRunningTime(int32_t nSeconds)
{
    char s[48];
    std::snprintf(s, sizeof s, "%i:%02i:%02i", nSeconds / 3600, nSeconds / 60 % 60, nSeconds % 60);
    return s;
}

// ---- the refresh -------------------------------------------------------------------

void CGameServDlg::OnTimer()
{
    RefreshDisplay();
}

bool CGameServDlg::RefreshDisplay()
{
    if (!m_bRunning || m_pServer == nullptr)
        return true;
    // The running time is the window's own clock: it goes on while the
    // engine hangs.
    const int32_t nRunning = static_cast<int32_t>(m_Services.m_TickMs() / 1000 - m_nStartTime);
    if (nRunning != m_nShownRunningTime) {
        m_nShownRunningTime = nRunning;
        SetText(IDC_RUNNING_TIME, FormatRunningTime(nRunning));
    }
    // The worker holds the lock through the engine's whole update: the
    // window never waits for it (an engine that hangs must leave the window
    // able to stop it), it shows the state at the next refresh instead.
    std::unique_lock<std::mutex> lock(m_Lock, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    if (m_Shared.m_bOutOfMemory) {
        lock.unlock();
        FatalError(IDS_OUT_OF_MEMORY);
        return true;
    }
    std::vector<std::string> queue;
    if (m_Shared.m_bServerFailed) {
        queue.swap(m_Shared.m_ConsoleQueue);
        lock.unlock();
        for (const std::string& line : queue)
            AppendConsoleText(line);
        StopServer(true);
        return true;
    }
    float fLevelTime = 0.0f, fProgress = 0.0f;
    int32_t nCurrentLevel = -1;
    bool bNewTable = false;
    PlayerRecord records[kMaxPlayerRecords];
    {
        fLevelTime = m_Shared.m_fLevelTime;
        fProgress = m_Shared.m_fLevelProgress;
        nCurrentLevel = m_Shared.m_nCurrentLevel;
        if (m_Shared.m_bNewPlayerTable) {
            bNewTable = true;
            std::copy(std::begin(m_Shared.m_Players), std::end(m_Shared.m_Players), records);
            m_Shared.m_bNewPlayerTable = false;
        }
        queue.swap(m_Shared.m_ConsoleQueue);
        lock.unlock();
    }
    const int32_t nLevelTime = WholeUnits(fLevelTime);
    if (nLevelTime != m_nShownLevelTime) {
        m_nShownLevelTime = nLevelTime;
        SetText(IDC_LEVEL_TIME, FormatRunningTime(nLevelTime));
    }
    // The bar holds its position to its range.
    const int32_t nProgress = std::clamp(WholeUnits(static_cast<double>(fProgress) * 100.0),
                                         m_Controls.m_nProgressMin, m_Controls.m_nProgressMax);
    if (nProgress != m_Controls.m_nProgress) {
        m_Controls.m_nProgress = nProgress;
        Changed(IDC_LEVEL_PROGRESS);
    }
    if (bNewTable)
        ShowPlayers(records);
    if (nCurrentLevel != m_nShownLevel) {
        std::vector<ListEntry>& levels = m_Controls.m_Levels.m_Entries;
        if (m_nShownLevel >= 0 && m_nShownLevel < static_cast<int32_t>(levels.size()))
            levels[static_cast<size_t>(m_nShownLevel)].m_nStateImage = 0;
        m_nShownLevel = -1;
        if (nCurrentLevel >= 0 && nCurrentLevel < static_cast<int32_t>(levels.size())) {
            levels[static_cast<size_t>(nCurrentLevel)].m_nStateImage = 1;
            m_nShownLevel = nCurrentLevel;
        }
        Changed(IDC_LEVEL_LIST);
    }
    for (const std::string& line : queue)
        AppendConsoleText(line);
    return true;
}

void CGameServDlg::SetEntryText(ListControl& list, ListEntry& entry, size_t nColumn,
                                const std::string& s)
{
    if (entry.m_Columns.size() <= nColumn)
        entry.m_Columns.resize(nColumn + 1);
    if (entry.m_Columns[nColumn] == s)
        return;
    entry.m_Columns[nColumn] = s;
    ++list.m_nTextWrites;
}

void CGameServDlg::ShowPlayers(const PlayerRecord (&records)[kMaxPlayerRecords])
{
    ListControl& list = m_Controls.m_Players;
    const int32_t nSelectedClient =
        list.m_nSelected >= 0 && list.m_nSelected < static_cast<int32_t>(list.m_Entries.size())
            ? list.m_Entries[static_cast<size_t>(list.m_nSelected)].m_nData
            : -1;
    const size_t nOldCount = list.m_Entries.size();
    size_t n = 0;
    for (; n < kMaxPlayerRecords && records[n].m_nClient != -1; ++n) {
        const PlayerRecord& r = records[n];
        if (list.m_Entries.size() <= n)
            list.m_Entries.emplace_back();
        ListEntry& entry = list.m_Entries[n];
        entry.m_nData = r.m_nClient;
        char sName[sizeof(r.m_sName) + 1] = {};
        std::copy(std::begin(r.m_sName), std::end(r.m_sName), sName);
        SetEntryText(list, entry, 0, sName);
        SetEntryText(list, entry, 1, std::to_string(WholeUnits(r.m_fPing * 1000.0)));
        SetEntryText(list, entry, 2, std::to_string(r.m_nFrags));
        SetEntryText(list, entry, 3, std::to_string(r.m_nScore));
    }
    list.m_Entries.resize(n);
    list.m_nSelected = -1;
    for (size_t i = 0; i < list.m_Entries.size(); ++i) {
        if (nSelectedClient != -1 && list.m_Entries[i].m_nData == nSelectedClient)
            list.m_nSelected = static_cast<int32_t>(i);
    }
    const bool bBoot = list.m_nSelected != -1;
    if (bBoot != m_Controls.m_bBootEnabled) {
        m_Controls.m_bBootEnabled = bBoot;
        Changed(IDC_BOOT);
    }
    Changed(IDC_PLAYER_LIST);
    if (n != nOldCount || m_Controls.Text(IDC_PLAYER_COUNT) != std::to_string(n))
        SetText(IDC_PLAYER_COUNT, std::to_string(n));
}

// ---- the buttons -------------------------------------------------------------------

void CGameServDlg::SetConsoleInput(const std::string& sText)
{
    m_Controls.m_Texts[IDC_CONSOLE_INPUT] = sText;
}

void CGameServDlg::SelectPlayer(int32_t nEntry)
{
    const int32_t nCount = static_cast<int32_t>(m_Controls.m_Players.m_Entries.size());
    m_Controls.m_Players.m_nSelected = nEntry >= 0 && nEntry < nCount ? nEntry : -1;
}

void CGameServDlg::SelectLevelEntry(int32_t nEntry)
{
    const int32_t nCount = static_cast<int32_t>(m_Controls.m_Levels.m_Entries.size());
    m_Controls.m_Levels.m_nSelected = nEntry >= 0 && nEntry < nCount ? nEntry : -1;
}

void CGameServDlg::OnSend()
{
    if (m_pServer == nullptr)
        return;
    const std::string& sTyped = m_Controls.Text(IDC_CONSOLE_INPUT);
    const std::string sText =
        sTyped.substr(0, crt::WholeCharactersLength(sTyped, kMaxConsoleInput));
    if (sText.empty())
        return;
    AppendConsoleText(sText);
    SetText(IDC_CONSOLE_INPUT, "");
    std::unique_lock<std::mutex> lock(m_Lock, std::defer_lock);
    if (LockForCommand(lock))
        m_pServer->RunConsoleString(sText.c_str());
}

bool CGameServDlg::LockForCommand(std::unique_lock<std::mutex>& lock)
{
    if (TryLockFor(lock, m_Services.m_nStopWaitMs))
        return true;
    AppendConsoleText("ERROR - The server is busy and did not take the command.");
    return false;
}

void CGameServDlg::OnClear()
{
    if (m_pServer == nullptr)
        return;
    m_Controls.m_ConsoleLines.clear();
    Changed(IDC_CONSOLE_OUTPUT);
}

void CGameServDlg::OnNextLevel()
{
    if (m_pServer == nullptr)
        return;
    const uint8_t command[1] = {HOSTCMD_NEXT_LEVEL};
    std::unique_lock<std::mutex> lock(m_Lock, std::defer_lock);
    if (LockForCommand(lock))
        m_pServer->SendToServerShell(command, sizeof command);
}

void CGameServDlg::OnSelectLevel()
{
    if (m_pServer == nullptr)
        return;
    const int32_t nEntry = m_Controls.m_Levels.m_nSelected;
    if (nEntry < 0)
        return;
    uint8_t command[kSelectCommandSize] = {HOSTCMD_SELECT_LEVEL};
    const int nDigits =
        std::snprintf(reinterpret_cast<char*>(command + 1), sizeof command - 1, "%d", nEntry);
    std::unique_lock<std::mutex> lock(m_Lock, std::defer_lock);
    if (LockForCommand(lock))
        m_pServer->SendToServerShell(command, static_cast<uint32_t>(nDigits) + 2);
}

void CGameServDlg::OnBoot()
{
    if (m_pServer == nullptr)
        return;
    const ListControl& list = m_Controls.m_Players;
    if (list.m_nSelected < 0 || list.m_nSelected >= static_cast<int32_t>(list.m_Entries.size()))
        return;
    const int32_t nClient = list.m_Entries[static_cast<size_t>(list.m_nSelected)].m_nData;
    std::unique_lock<std::mutex> lock(m_Lock, std::defer_lock);
    if (LockForCommand(lock))
        m_pServer->BootClient(static_cast<uint32_t>(nClient));
}

// ---- closing -------------------------------------------------------------------------

void CGameServDlg::OnCancel()
{
    if (m_bEnded)
        return;
    if (m_bConfirmStop && m_bRunning &&
        m_Services.m_MessageBox(LoadFrontEndString(IDS_CONFIRM_STOP),
                                LoadFrontEndString(IDS_CAPTION),
                                BoxKind::Question) != BoxAnswer::Yes)
        return;
    StopServer(false);
    EndDialog();
}

void CGameServDlg::OnDestroy()
{
    StopServer(false);
    ReleaseServer();
}
