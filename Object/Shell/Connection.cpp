#include "Shell/Connection.h"
#include "Framework/GameServices.h"

#include "Framework/RealToInt.h"
#include "Player/Player.h"

#include "Framework/BaseClass.h"
#include "Protocol/MessageIds.h"
#include "Module/EngineInterface.h"
#include "Shell/GameClient.h"
#include "Shell/LargeMsg.h"
#include "Framework/ObjectMsgs.h"
#include "Shell/ServerShell.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellParser.h"
#include "Shell/TalentFiles.h"

#include <ButeMgr.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// A message being built for a step: made with a capacity, released at the
// end of the scope. Strings go in as the engine writes them, so the client
// reads them back with the engine's reader, also from a reassembled large
// message.
class StepMessage {
public:
    explicit StepMessage(uint32_t nCapacity)
    {
        if (g_pEngine != nullptr && g_pEngine->Utility() != nullptr &&
            g_pEngine->Utility()->NewMessage(&m_hMsg, nCapacity) != 0) {
            m_hMsg = 0;
        }
    }
    ~StepMessage()
    {
        if (m_hMsg != 0)
            g_pEngine->ReleaseMessage(m_hMsg);
    }
    StepMessage(const StepMessage&) = delete;
    StepMessage& operator=(const StepMessage&) = delete;

    bool IsValid() const { return m_hMsg != 0; }
    MessageHandle Get() const { return m_hMsg; }
    // Every write of a step must succeed; a refused write spoils the step.
    void Byte(uint8_t n) { m_bOk = m_bOk && g_pEngine->WriteByte(m_hMsg, n) == 0; }
    void Word(uint16_t n) { m_bOk = m_bOk && g_pEngine->WriteWord(m_hMsg, n) == 0; }
    void DWord(uint32_t n) { m_bOk = m_bOk && g_pEngine->WriteDWord(m_hMsg, n) == 0; }
    void String(const char* s)
    {
        m_bOk = m_bOk && g_pEngine->WriteString(m_hMsg, s != nullptr ? s : "") == 0;
    }
    void Data(const void* p, uint32_t n)
    {
        m_bOk = m_bOk && (n == 0 || g_pEngine->WriteData(m_hMsg, p, n) == 0);
    }
    bool IsOk() const { return m_hMsg != 0 && m_bOk; }

    // The bytes written so far.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> bytes(g_pEngine->GetMessageLength(m_hMsg));
        g_pEngine->ResetReadPos(m_hMsg);
        if (!bytes.empty())
            g_pEngine->ReadData(m_hMsg, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    }

private:
    MessageHandle m_hMsg = 0;
    bool m_bOk = true;
};

// Every key of a name table (in the table's order).
std::vector<const char*> KeysOf(const CHashTable& table)
{
    std::vector<const char*> keys;
    keys.reserve(static_cast<size_t>(table.GetCount()));
    CHashTable::Position pos = table.GetStartPosition();
    while (pos != nullptr) {
        const char* sKey = nullptr;
        void* pValue = nullptr;
        table.GetNextAssoc(pos, sKey, pValue);
        if (sKey != nullptr)
            keys.push_back(sKey);
    }
    return keys;
}

bool TableHas(const CHashTable& table, const char* sKey)
{
    void* pValue = nullptr;
    return table.Lookup(sKey, pValue);
}

// The capacity of a name-list step: code, count and every name with its
// length word.
uint32_t NameListCapacity(const std::vector<const char*>& names)
{
    uint32_t n = 16;
    for (const char* s : names)
        n += static_cast<uint32_t>(std::strlen(s)) + 4;
    return n;
}

// The talent given to the client's player (CPlayer::AddTalent: into the
// given talents and the deck). A player object that is not a CPlayer gets none.
void GivePlayerTalent(CGameClient* pRecord, const char* sName)
{
    if (CPlayer* pPlayer = PlayerOfRecord(pRecord))
        pPlayer->AddTalent(sName);
}

// Places the client's player at its start point -> false when it could not
// be placed (no start point in the level, or no CPlayer).
bool PlacePlayerAtStart(CGameClient* pRecord)
{
    CPlayer* pPlayer = PlayerOfRecord(pRecord);
    return pPlayer != nullptr && pPlayer->PlaceAtStart() != 0;
}

struct UploadContext {
    CConnection* m_pConnection;
};

bool UploadCallback(CBaseSpellDef* pDef, void* pUser)
{
    CConnection* pConnection = static_cast<UploadContext*>(pUser)->m_pConnection;
    return pConnection->OnUploadedTalentDef(static_cast<CSpellDef*>(pDef));
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules

bool CJoinRules::IsRestricted(const char* sName) const
{
    if (sName == nullptr || *sName == '\0')
        return false;
    const char* p = m_sRestrictedTalents;
    const size_t nName = std::strlen(sName);
    while (p != nullptr && *p != '\0') {
        const char* pEnd = std::strchr(p, ';');
        const size_t nLen = pEnd != nullptr ? static_cast<size_t>(pEnd - p) : std::strlen(p);
        // Blanks around a name are not part of it.
        size_t nFirst = 0, nLast = nLen;
        while (nFirst < nLast && (p[nFirst] == ' ' || p[nFirst] == '\t'))
            ++nFirst;
        while (nLast > nFirst && (p[nLast - 1] == ' ' || p[nLast - 1] == '\t'))
            --nLast;
        if (nLast - nFirst == nName && std::strncmp(p + nFirst, sName, nName) == 0)
            return true;
        p = pEnd != nullptr ? pEnd + 1 : nullptr;
    }
    return false;
}

CJoinRules GetJoinRules()
{
    CJoinRules rules;
    if (IsMultiplayer() && g_pServerShell != nullptr)
        g_pServerShell->FillJoinRules(&rules);
    return rules;
}

// ---------------------------------------------------------------------------
// The tally of invitations and failures

void CJoinTally::Accepted()
{
    ++m_nInvites;
    m_bLatestIsHello = false;
}

void CJoinTally::FailedSent()
{
    m_bFailedSinceRestart = true;
}

void CJoinTally::Restarted()
{
    m_nInvitesAtRestart = m_nInvites;
    m_bLatestIsHello = m_bFailedSinceRestart;
    if (m_bFailedSinceRestart)
        ++m_nInvites;
    m_bFailedSinceRestart = false;
}

CJoinTally::Answer CJoinTally::TakeHello()
{
    if (m_nAnswers >= m_nInvites)
        return Answer::kUninvited;
    const uint32_t nAnswer = ++m_nAnswers;
    if (nAnswer < m_nInvites || nAnswer <= m_nInvitesAtRestart)
        return Answer::kStale;
    return m_bLatestIsHello ? Answer::kToHello : Answer::kToAccept;
}

CJoinTally::LetGo CJoinTally::Failed(bool bStall)
{
    if (m_bLettingGo)
        return LetGo::kNo;
    ++m_nFailuresInRow;
    if (!bStall)
        m_bAnsweredFailureInRow = true;
    // A client silent since its enter data goes at its first time-out.
    const bool bSilent = bStall && !m_bAnswered;
    if (!bSilent && m_nFailuresInRow < kMaxJoinFailuresInRow)
        return LetGo::kNo;
    m_bLettingGo = true;
    return m_bAnsweredFailureInRow ? LetGo::kAnswered : LetGo::kStalled;
}

// ---------------------------------------------------------------------------
// Life

CConnection::CConnection(CGameClient* pClient)
    : m_pClient(pClient),
      m_bKeepAliveActive(0),
      m_bTimeoutActive(0),
      m_nUploadedTalents(0),
      m_nUploadBytes(0),
      m_nQueuedAt(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(CONNSTATE_QUEUED, &CConnection::WaitForSlot, nullptr);
        s_StateMap.Set(CONNSTATE_FAILED, &CConnection::Restart, nullptr);
        s_StateMap.DeclareStates(CONNSTATE_COUNT);
    }
    // The timers count seconds of the system clock, so that a world change
    // (which restarts the game clock) does not stretch or cut them.
    m_TimeoutTimer.m_bRealTime = 1;
    m_KeepAliveTimer.m_bRealTime = 1;
    m_StepTimer.m_bRealTime = 1;
    m_StepTimer.Start(kJoinStepDeadline);
    m_nState = CONNSTATE_NEW;
}

CConnection::~CConnection()
{
    LeaveLine();
    Detach();
}

void CConnection::Detach()
{
    ReleaseSlot();
    ForgetSentNames();
}

void CConnection::ForgetSentNames()
{
    if (m_pClient == nullptr)
        return;
    for (const CString& s : m_SentNames)
        m_pClient->m_GivenTalents.RemoveKey(s);
}

// ---------------------------------------------------------------------------
// Timers

void CConnection::StopTimers()
{
    m_bKeepAliveActive = 0;
    m_bTimeoutActive = 0;
}

void CConnection::RestartTimeout()
{
    m_TimeoutTimer.Start(GetJoinRules().m_fTimeout);
}

void CConnection::RestartKeepAlive()
{
    m_KeepAliveTimer.Start(kKeepAliveInterval);
}

void CConnection::RestartTimers()
{
    if (m_bTimeoutActive)
        RestartTimeout();
    RestartKeepAlive();
}

void CConnection::EnterStep(int32_t nState)
{
    m_StepTimer.Start(kJoinStepDeadline);
    EnterState(nState);
}

void CConnection::EnterState(int32_t nState)
{
    // Every new state ends a wait for a player's place (Ready).
    m_bAwaitsPlace = false;
    if (nState != m_nState)
        m_StepTimer.Start(kJoinStepDeadline);
    SetState(nState);
    // The engine's places go by the join's progress: a world entry starts a
    // join (a re-entry after a finished join keeps the player's place it
    // holds); the end of a join asks for a player's place (Ready).
    // A holder paused owing its answer is marked when the answer comes.
    if (nState == CONNSTATE_ACCEPTED || (nState == CONNSTATE_QUEUED && !OwesAnswer()))
        TellJoinProgress(JOINPROGRESS_ANSWERED);
}

void CConnection::UpdateTimers()
{
    // A finished join waiting for a player's place asks again.
    if (m_bAwaitsPlace && m_nState == CONNSTATE_TABLE_SENT && !Ready())
        Fail(JOINFAIL_PLAYER_SETUP);
    if (IsMultiplayer()) {
        // The step time-out, and the step's deadline that keep-alives do
        // not extend (neither runs while the client waits for the slot).
        if (m_bTimeoutActive && (m_TimeoutTimer.IsDone() || m_StepTimer.IsDone())) {
            Fail(JOINFAIL_TIMEOUT);
            return;
        }
        // A joiner that answered a step of its run and waits for its next
        // answer within its step time-out makes progress: its answer is on
        // its way (a resend on a slow or lossy link is no idleness).
        if (m_bTimeoutActive && m_bRunAnswered && !JoinFinished())
            TellJoinProgress(JOINPROGRESS_ANSWERED);
        // The holder waits on its link: the slot serves the others meanwhile.
        GiveSlotUpIfOthersWait();
    }
    if (m_bKeepAliveActive && m_KeepAliveTimer.IsDone()) {
        SendStep(JOINSTEP_KEEPALIVE, kJoinFlagsOrdered);
        RestartKeepAlive();
    }
}

// ---------------------------------------------------------------------------
// Sending

bool CConnection::SendStep(uint8_t nStep, uint32_t dwFlags)
{
    if (m_pClient == nullptr)
        return false;
    StepMessage msg(kEngineMessageSize);
    if (!msg.IsValid())
        return false;
    msg.Byte(nStep);
    return msg.IsOk() &&
           g_pEngine->DeliverToClient(msg.Get(), SMSG_JOIN, m_pClient->m_hClient, dwFlags) == 0;
}

bool CConnection::SendLarge(ClientHandle hClient, const std::vector<uint8_t>& payload,
                            uint32_t dwFlags)
{
    if (payload.empty())
        return false;
    return ::SendLargeMessage(g_pEngine, hClient, SMSG_JOIN, payload.data(),
                              static_cast<uint32_t>(payload.size()), dwFlags);
}

bool CConnection::Start()
{
    StopTimers();
    // A connection that starts again gives up the exchange slot it held,
    // or the exchange it paused.
    ReleaseSlot();
    ForgetPause();
    ForgetSentNames();
    m_SentNames.clear();
    m_nUploadedTalents = 0;
    m_bRunAnswered = false;
    if (m_pClient == nullptr)
        return false;
    if (!SendStep(JOINSTEP_HELLO, kJoinFlagsPlain))
        return false;
    m_Tally.Restarted();
    // In a multiplayer game the client must answer (or enter the world)
    // within the step time-out.
    if (IsMultiplayer()) {
        m_bTimeoutActive = 1;
        RestartTimeout();
    }
    EnterState(CONNSTATE_HELLO_SENT);
    return true;
}

int CConnection::Accept()
{
    if (m_pClient == nullptr || g_pEngine == nullptr)
        return 0;
    m_pClient->m_GivenTalents.RemoveAll();
    {
        StepMessage joined(kEngineMessageSize);
        if (!joined.IsValid())
            return 0;
        joined.DWord(g_pEngine->GetClientNumber(m_pClient->m_hClient));
        if (!joined.IsOk() || g_pEngine->DeliverToClient(joined.Get(), SMSG_CLIENT_JOINED, 0,
                                                         kJoinFlagsOrdered) != 0) {
            return 0;
        }
    }
    if (!SendStep(JOINSTEP_ACCEPTED, kJoinFlagsPlain))
        return 0;
    m_Tally.Accepted();
    EnterAccepted();
    return 1;
}

void CConnection::Fail(uint32_t nReason)
{
    StopTimers();
    if (m_pClient != nullptr && g_pEngine != nullptr) {
        StepMessage msg(kEngineMessageSize);
        if (msg.IsValid()) {
            msg.Byte(JOINSTEP_FAILED);
            msg.DWord(nReason);
            if (msg.IsOk() && g_pEngine->DeliverToClient(msg.Get(), SMSG_JOIN, m_pClient->m_hClient,
                                                         kJoinFlagsOrdered) == 0)
                m_Tally.FailedSent();
        }
    }
    m_TalentsToSend.clear();
    m_RequestNames.RemoveAll();
    ForgetPause();
    ReleaseSlot();
    EnterState(CONNSTATE_FAILED);
    // Its claim on a free player's place goes behind the joiners let in
    // meanwhile.
    if (IsMultiplayer())
        TellJoinProgress(JOINPROGRESS_RESTARTED);
    CountFailure(nReason);
}

void CConnection::CountFailure(uint32_t nReason)
{
    if (!IsMultiplayer() || m_pClient == nullptr || g_pEngine == nullptr)
        return;
    const CJoinTally::LetGo letGo = m_Tally.Failed(nReason == JOINFAIL_TIMEOUT);
    if (letGo == CJoinTally::LetGo::kNo)
        return;
    const uint32_t nClient = g_pEngine->GetClientNumber(m_pClient->m_hClient);
    if (!m_Tally.HasAnswered()) {
        g_pEngine->ConsolePrintf("Client %u disconnected: it answered no join step in time "
                                 "(reason %u, no progress in time)",
                                 nClient, nReason);
    } else {
        g_pEngine->ConsolePrintf(
            "Client %u disconnected: its join failed %d times in a row (last reason %u%s)",
            nClient, static_cast<int>(m_Tally.FailuresInRow()), nReason,
            letGo == CJoinTally::LetGo::kStalled ? ", no progress in time" : "");
    }
    // Only a client that answered nothing in time is let go as stalled (its
    // address may wait a cool-down); one whose failures it answered at once
    // made progress.
    if (letGo == CJoinTally::LetGo::kStalled) {
        g_pEngine->DisconnectStalledClient(m_pClient->m_hClient);
    } else {
        // Its disconnect tells it why (each failure's reason came with its
        // step).
        g_pEngine->NoteJoinProgress(
            m_pClient->m_hClient,
            JOINPROGRESS_FAILED | static_cast<uint32_t>(m_Tally.FailuresInRow()) << 8);
        g_pEngine->DisconnectClient(m_pClient->m_hClient);
    }
}

void CConnection::PauseExchange()
{
    m_nPausedState = m_nState;
    ReleaseSlot();
}

void CConnection::HoldPausedTimers()
{
    if (!m_bTimeoutActive)
        return;
    const float fTimeout = m_TimeoutTimer.m_fDuration - m_TimeoutTimer.GetElapsed();
    m_fTimeoutLeft = std::max(0.0f, fTimeout);
    m_fStepLeft = std::max(0.0f, kJoinStepDeadline - m_StepTimer.GetElapsed());
    m_bTimeoutActive = 0;
}

bool CConnection::OwesAnswer() const
{
    if (m_nPausedState == 0)
        return false;
    // Any request kept answers the step (a wrong one fails it), but a list's
    // acknowledgement while an upload is asked for: that step takes it and
    // still waits for the upload.
    return std::none_of(m_PausedRequests.begin(), m_PausedRequests.end(),
                        [this](const std::vector<uint8_t>& bytes) {
                            return !bytes.empty() &&
                                   (bytes[0] != JOINREQ_LIST_ACK ||
                                    m_nPausedState != CONNSTATE_UPLOAD_REQUESTED);
                        });
}

void CConnection::ResumeExchange()
{
    HoldPausedTimers();
    const int32_t nState = m_nPausedState;
    m_nPausedState = 0;
    EnterState(nState);
    m_bTimeoutActive = 1;
    m_TimeoutTimer.Start(m_fTimeoutLeft);
    m_StepTimer.Start(m_fStepLeft);
    std::vector<std::vector<uint8_t>> requests;
    requests.swap(m_PausedRequests);
    m_bTakingKeptRequests = true;
    for (const std::vector<uint8_t>& bytes : requests) {
        StepMessage msg(static_cast<uint32_t>(bytes.size()) + 16);
        if (msg.IsValid())
            msg.Data(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (!msg.IsOk()) {
            // The answer cannot be taken: the step it answers fails as one
            // whose follow-up could not be made.
            Fail(nState == CONNSTATE_UPLOAD_REQUESTED ? JOINFAIL_REQUEST_UPLOAD
                 : nState == CONNSTATE_NAMES_SENT     ? JOINFAIL_LIST_ACK
                                                      : JOINFAIL_SEND_TALENT);
            break;
        }
        OnMessage(CMSG_JOIN, msg.Get());
    }
    m_bTakingKeptRequests = false;
}

bool CConnection::KeepPausedRequest(MessageHandle hRead)
{
    if (m_PausedRequests.size() >= kMaxPausedRequests)
        return false;
    std::vector<uint8_t> bytes(g_pEngine->GetMessageLength(hRead));
    g_pEngine->ResetReadPos(hRead);
    const uint32_t nRead =
        bytes.empty() ? 0
                      : g_pEngine->ReadData(hRead, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (nRead != bytes.size()) {
        // Not kept: the request is read again from its start, past its code.
        g_pEngine->ResetReadPos(hRead);
        g_pEngine->ReadByte(hRead);
        return false;
    }
    m_PausedRequests.push_back(std::move(bytes));
    return true;
}

void CConnection::ForgetPause()
{
    m_nPausedState = 0;
    m_PausedRequests.clear();
}

void CConnection::Restart()
{
    // A client being let go is not asked again.
    if (!m_Tally.IsLettingGo())
        Start();
}

bool CConnection::RequestTalents()
{
    if (!SendStep(JOINSTEP_SEND_TALENTS, kJoinFlagsOrdered))
        return false;
    RestartKeepAlive();
    // The client's wait ended: the step time-out runs again.
    m_bTimeoutActive = 1;
    RestartTimeout();
    EnterState(CONNSTATE_TALENTS_REQUESTED);
    return true;
}

bool CConnection::SendNextTalent()
{
    if (m_TalentsToSend.empty())
        return RequestNextUpload();
    RestartTimeout();
    CSpellDef* pDef = m_TalentsToSend.front();
    m_TalentsToSend.erase(m_TalentsToSend.begin());
    const int nId =
        g_pServerShell != nullptr ? g_pServerShell->FindUniqueString(pDef->m_sKey.c_str()) : -1;
    if (!SendTalentDef(pDef, m_pClient, nId))
        return false;
    EnterStep(CONNSTATE_TALENT_SENT);
    return true;
}

bool CConnection::SendTalentDef(const CSpellDef* pDef, CGameClient* pClient, int nStringId)
{
    if (pDef == nullptr || pClient == nullptr || g_pEngine == nullptr)
        return false;
    // The canonical text (the writer leaves out what clients must not get).
    const std::string sText = pDef->GetCanonicalText();
    StepMessage msg(static_cast<uint32_t>(sText.size()) + 16);
    if (!msg.IsValid())
        return false;
    msg.Byte(JOINSTEP_TALENT_DEF);
    msg.Word(static_cast<uint16_t>(nStringId));
    msg.DWord(static_cast<uint32_t>(sText.size()));
    msg.Data(sText.data(), static_cast<uint32_t>(sText.size()));
    if (!msg.IsOk() || !SendLarge(pClient->m_hClient, msg.Bytes(), kJoinFlagsOrdered))
        return false;
    RestartKeepAlive();
    m_SentNames.emplace_back(pDef->m_sKey.c_str());
    return true;
}

bool CConnection::RequestNextUpload()
{
    if (m_RequestNames.IsEmpty())
        return SendNamesOrRules();
    RestartTimeout();
    const std::vector<const char*> names = KeysOf(m_RequestNames);
    const CString sName(names.front());
    m_RequestNames.RemoveKey(sName);
    if (sName.IsEmpty())
        return false;
    EnterStep(CONNSTATE_UPLOAD_REQUESTED);
    StepMessage msg(kEngineMessageSize);
    if (!msg.IsValid())
        return false;
    msg.Byte(JOINSTEP_UPLOAD_TALENT);
    msg.String(sName);
    if (!msg.IsOk() || g_pEngine->DeliverToClient(msg.Get(), SMSG_JOIN, m_pClient->m_hClient,
                                                  kJoinFlagsOrdered) != 0) {
        return false;
    }
    RestartKeepAlive();
    return true;
}

bool CConnection::SendNamesOrRules()
{
    if (m_RefusedNames.IsEmpty())
        return SendRules();
    EnterState(CONNSTATE_NAMES_SENT);
    return SendRefusedNames();
}

bool CConnection::SendRefusedNames()
{
    if (m_pClient == nullptr)
        return false;
    const std::vector<const char*> names = KeysOf(m_RefusedNames);
    StepMessage msg(NameListCapacity(names));
    if (!msg.IsValid())
        return false;
    msg.Byte(JOINSTEP_TALENT_NAMES);
    msg.Word(static_cast<uint16_t>(names.size()));
    for (const char* s : names)
        msg.String(s);
    if (!msg.IsOk() || !SendLarge(m_pClient->m_hClient, msg.Bytes(), kJoinFlagsOrdered))
        return false;
    RestartKeepAlive();
    m_RefusedNames.RemoveAll();
    return true;
}

bool CConnection::SendRules()
{
    ReleaseSlot();
    if (m_pClient == nullptr)
        return false;
    const CJoinRules rules = GetJoinRules();
    StepMessage msg(kEngineMessageSize);
    if (!msg.IsValid())
        return false;
    msg.Byte(JOINSTEP_RULES);
    msg.Word(static_cast<uint16_t>(rules.m_nDeckSize));
    msg.DWord(static_cast<uint32_t>(RealToInt<int32_t>(rules.m_fStartingHealth)));
    msg.DWord(static_cast<uint32_t>(RealToInt<int32_t>(rules.m_fStartingKesmir)));
    if (!msg.IsOk() || g_pEngine->DeliverToClient(msg.Get(), SMSG_JOIN, m_pClient->m_hClient,
                                                  kJoinFlagsOrdered) != 0) {
        return false;
    }
    m_TimeoutTimer.Start(rules.m_fTimeout);
    EnterState(CONNSTATE_RULES_SENT);
    return true;
}

bool CConnection::SendSetupNames()
{
    if (m_RefusedNames.IsEmpty())
        return SendStringList(true);
    EnterState(CONNSTATE_SETUP_NAMES_SENT);
    return SendRefusedNames();
}

bool CConnection::SendStringList(bool bWithStrings)
{
    if (m_pClient == nullptr)
        return false;
    static const std::vector<CString> s_NoStrings;
    const std::vector<CString>& strings = bWithStrings && g_pServerShell != nullptr
                                              ? g_pServerShell->GetUniqueStrings()
                                              : s_NoStrings;
    // The list is 1033 bytes plus the strings: the count, the strings with
    // their terminators, then zero bytes.
    std::vector<uint8_t> payload;
    uint32_t nStringBytes = 0;
    for (const CString& s : strings)
        nStringBytes += static_cast<uint32_t>(s.GetLength()) + 1;
    payload.assign(1033 + nStringBytes, 0);
    payload[0] = JOINSTEP_STRING_LIST;
    const uint16_t nCount = static_cast<uint16_t>(std::min<size_t>(strings.size(), 0xFFFF));
    payload[1] = static_cast<uint8_t>(nCount & 0xFF);
    payload[2] = static_cast<uint8_t>(nCount >> 8);
    size_t nAt = 3;
    for (uint16_t i = 0; i < nCount; ++i) {
        const CString& s = strings[i];
        std::memcpy(payload.data() + nAt, static_cast<const char*>(s),
                    static_cast<size_t>(s.GetLength()));
        nAt += static_cast<size_t>(s.GetLength()) + 1;
    }
    if (!SendLarge(m_pClient->m_hClient, payload, kJoinFlagsOrdered))
        return false;
    m_bKeepAliveActive = 1;
    m_bTimeoutActive = 1;
    RestartTimers();
    EnterState(CONNSTATE_TABLE_SENT);
    return true;
}

bool CConnection::Ready()
{
    if (m_pClient == nullptr || m_pClient->GetPlayer() == nullptr || g_pEngine == nullptr)
        return false;
    StopTimers();
    // The finished join takes a player's place before its player is set up
    // and placed; with none free the engine lets the client go.
    const uint32_t nPlace = TellJoinProgress(JOINPROGRESS_DONE);
    if (nPlace == JOINPROGRESS_REFUSED) {
        EndJoinWithoutPlace();
        return true;
    }
    if (nPlace == JOINPROGRESS_WAIT) {
        // The free places are claimed by joiners let in before it, or none
        // is free yet: its end waits (the slot was given up with the rules)
        // and asks again at each frame; the client hears keep-alives
        // meanwhile.
        if (!m_bAwaitsPlace) {
            m_bAwaitsPlace = true;
            RestartKeepAlive();
        }
        m_bKeepAliveActive = 1;
        return true;
    }
    const ObjHandle hPlayer = m_pClient->GetPlayer()->m_hObject;
    {
        // The player learns its character, skin and name.
        StepMessage setup(kEngineMessageSize);
        if (setup.IsValid()) {
            setup.Byte(static_cast<uint8_t>(m_pClient->m_nCharacter));
            setup.Byte(static_cast<uint8_t>(m_pClient->m_nSkin));
            setup.String(m_pClient->m_sPlayerName);
            if (setup.IsOk()) {
                g_pEngine->ResetReadPos(setup.Get());
                g_pEngine->DeliverToObject(setup.Get(), OBJMSG_PLAYERSETUP, hPlayer, hPlayer, 0);
            }
        }
    }
    // The player may have gone while it handled its set-up.
    if (m_pClient->GetPlayer() == nullptr || !PlacePlayerAtStart(m_pClient))
        return false;
    if (!SendStep(JOINSTEP_READY, kJoinFlagsPlain))
        return false;
    m_TalentsToSend.clear();
    m_RequestNames.RemoveAll();
    ReleaseSlot();
    m_Tally.Finished();
    EnterState(CONNSTATE_IN_GAME);
    return true;
}

void CConnection::EndJoinWithoutPlace()
{
    g_pEngine->ConsolePrintf("Client %u disconnected: its join ended with every player's "
                             "place taken (the server is full)",
                             g_pEngine->GetClientNumber(m_pClient->m_hClient));
    m_TalentsToSend.clear();
    m_RequestNames.RemoveAll();
    ForgetPause();
    ReleaseSlot();
    m_Tally.LetGoWithoutPlace();
    EnterState(CONNSTATE_FAILED);
}

void CConnection::SendDeckNames()
{
    if (m_pClient == nullptr)
        return;
    const CJoinRules rules = GetJoinRules();
    if (rules.m_nDeckSize == 0)
        m_pClient->m_GivenTalents.RemoveAll();
    ForgetSentNames();
    const std::vector<const char*> names = KeysOf(m_pClient->m_GivenTalents);
    StepMessage msg(NameListCapacity(names));
    if (msg.IsValid()) {
        msg.Byte(JOINSTEP_DECK_NAMES);
        msg.Word(static_cast<uint16_t>(names.size()));
        for (const char* s : names)
            msg.String(s);
        if (msg.IsOk())
            SendLarge(m_pClient->m_hClient, msg.Bytes(), kJoinFlagsOrdered);
    }
    m_bKeepAliveActive = 1;
    m_bTimeoutActive = 1;
    RestartTimers();
    EnterState(CONNSTATE_REENTERED);
}

void CConnection::Resync()
{
    if (m_nState == CONNSTATE_REENTERED || m_nState == CONNSTATE_NEW) {
        m_bKeepAliveActive = 1;
        m_bTimeoutActive = 1;
        RestartTimers();
        return;
    }
    if (m_nState == CONNSTATE_FAILED) {
        Fail(JOINFAIL_REENTRY);
        return;
    }
    SendStep(JOINSTEP_RESYNC, kJoinFlagsOrdered);
    RestartKeepAlive();
    RestartTimeout();
}

// ---------------------------------------------------------------------------
// Requests

bool CConnection::OnMessage(uint8_t nId, MessageHandle hRead)
{
    if (nId != CMSG_JOIN || g_pEngine == nullptr)
        return false;
    g_pEngine->ResetReadPos(hRead);
    const uint8_t nRequest = g_pEngine->ReadByte(hRead);
    // While the connection waits for the HELLO of a new run, the client's
    // other requests answer steps of the run before: taken and ignored.
    if (nRequest <= JOINREQ_LAST && nRequest != JOINREQ_HELLO && nRequest != JOINREQ_KEEPALIVE &&
        WaitsForHello())
        return true;
    // A request the client sends (a keep-alive aside) is its join's progress.
    if (nRequest != JOINREQ_KEEPALIVE) {
        TellJoinProgress(JOINPROGRESS_ANSWERED);
        m_bRunAnswered = true;
        // The holder's answer is a step the slot serves in this frame (a
        // kept one was served by the grant that takes it).
        if (m_pClient != nullptr && s_pTalentExchangeClient == m_pClient && m_nPausedState == 0 &&
            !m_bTakingKeptRequests)
            MarkSlotServed();
    }
    // A paused exchange keeps what the client sends for its next grant.
    if (m_nPausedState != 0 && nRequest <= JOINREQ_LAST && nRequest != JOINREQ_HELLO &&
        nRequest != JOINREQ_KEEPALIVE && KeepPausedRequest(hRead)) {
        // Its answer came: from now on it waits for the server.
        if (!OwesAnswer())
            HoldPausedTimers();
        return true;
    }
    switch (nRequest) {
    case JOINREQ_HELLO: OnHello(hRead); break;
    case JOINREQ_TALENTS: OnTalents(hRead); break;
    case JOINREQ_ACK: OnAck(); break;
    case JOINREQ_UPLOAD: OnUpload(hRead); break;
    case JOINREQ_SETUP: OnSetup(hRead); break;
    case JOINREQ_FINISH: OnFinish(); break;
    case JOINREQ_LIST_ACK: OnListAck(); break;
    case JOINREQ_KEEPALIVE: OnKeepAlive(); break;
    case JOINREQ_DECK: OnDeck(hRead); break;
    default: return false;
    }
    return true;
}

bool CConnection::AwaitsLargeRequest() const
{
    // A paused exchange waits on the step it stopped in.
    const int32_t nState = m_nPausedState != 0 ? m_nPausedState : m_nState;
    return nState == CONNSTATE_TALENTS_REQUESTED || nState == CONNSTATE_UPLOAD_REQUESTED ||
           nState == CONNSTATE_RULES_SENT || nState == CONNSTATE_REENTERED;
}

bool CConnection::JoinFinished() const
{
    return m_nState == CONNSTATE_IN_GAME || m_nState == CONNSTATE_REENTERED;
}

bool CConnection::WaitsForHello() const
{
    return m_nState == CONNSTATE_HELLO_SENT || m_nState == CONNSTATE_ACCEPTED ||
           m_nState == CONNSTATE_FAILED;
}

void CConnection::ReadAddress()
{
    char sAddress[kClientAddressSize] = {};
    if (m_pClient != nullptr && g_pEngine != nullptr)
        g_pEngine->GetClientAddress(m_pClient->m_hClient, sAddress, sizeof(sAddress));
    m_sAddress = sAddress;
}

void CConnection::EnterAccepted()
{
    ReadAddress();
    if (m_pClient != nullptr)
        m_pClient->m_GivenTalents.RemoveAll();
    RestartKeepAlive();
    RestartTimeout();
    m_bKeepAliveActive = 1;
    m_bTimeoutActive = 1;
    m_RefusedNames.RemoveAll();
    EnterState(CONNSTATE_ACCEPTED);
}

void CConnection::OnHello(MessageHandle hRead)
{
    const CJoinTally::Answer answer = m_Tally.TakeHello();
    // An answer to an older invitation, or one from before the latest
    // restart, is ignored; so is every answer while the connection failed
    // and has not yet started again.
    if (answer == CJoinTally::Answer::kStale ||
        (answer != CJoinTally::Answer::kUninvited && m_nState == CONNSTATE_FAILED))
        return;
    // The answer to a HELLO after a failure: a client in the world goes on
    // at once; one that is not waits for its world entry.
    if (answer == CJoinTally::Answer::kToHello && m_nState == CONNSTATE_HELLO_SENT) {
        if (m_pClient == nullptr || m_pClient->GetPlayer() == nullptr)
            return;
        EnterAccepted();
    }
    if (m_nState != CONNSTATE_ACCEPTED) {
        Fail(JOINFAIL_HELLO_STATE);
        return;
    }
    // The client answered its invitation.
    m_Tally.Answered();
    char sVersion[kVersionTextSize];
    g_pEngine->ReadString(hRead, sVersion, sizeof(sVersion));
    const uint32_t dwAddress = g_pEngine->ReadDWord(hRead);
    const uint32_t dwLevelCheck = g_pEngine->ReadDWord(hRead);
    if (std::strcmp(sVersion, kServerVersionText) != 0) {
        Fail(JOINFAIL_VERSION);
        return;
    }
    if (m_pClient != nullptr) {
        m_pClient->m_nAddress = static_cast<int32_t>(dwAddress);
        if (IsMultiplayer() && dwAddress == 0 &&
            (g_pEngine->GetClientState(m_pClient->m_hClient) & 1u) == 0) {
            g_pEngine->ConsolePrintf("WARNING: Client (%d) joined game with invalid IP address!",
                                     static_cast<int>(m_pClient->m_hClient));
        }
    }
    if (IsMultiplayer() && dwLevelCheck != GetJoinRules().m_dwLevelCheck) {
        Fail(JOINFAIL_LEVEL_CHECK);
        return;
    }
    // The address the engine saw, not the value the client claims.
    ReadAddress();
    // The wait for the slot is the server's: no time-out runs until it is
    // granted.
    m_bTimeoutActive = 0;
    JoinLine();
}

void CConnection::OnTalents(MessageHandle hRead)
{
    if (m_nState != CONNSTATE_TALENTS_REQUESTED) {
        Fail(JOINFAIL_TALENTS_STATE);
        return;
    }
    const CJoinRules rules = GetJoinRules();
    const bool bRetailOnly = rules.m_bRetailOnly != 0;
    m_TalentsToSend.clear();
    m_RequestNames.RemoveAll();
    std::pair<CConnection*, bool> context(this, bRetailOnly);
    ForEachSpellDef(
        [](const char* sKey, CSpellDef* pDef, void* pUser) {
            auto* pContext = static_cast<std::pair<CConnection*, bool>*>(pUser);
            if (pContext->second && !IsRetailTalentKey(sKey))
                return;
            pContext->first->m_TalentsToSend.push_back(pDef);
        },
        &context);
    if (m_pClient != nullptr)
        m_pClient->m_Deck.clear();

    const uint32_t nDeckCount = g_pEngine->ReadWord(hRead);
    char sName[kTalentNameSize];
    for (uint32_t nCount = 1;; ++nCount) {
        g_pEngine->ReadString(hRead, sName, sizeof(sName));
        if (sName[0] == '\0')
            break;
        CSpellDef* pDef = FindSpellDef(sName);
        if (pDef != nullptr) {
            if (nCount <= nDeckCount && m_pClient != nullptr)
                m_pClient->AddTalent(sName);
            // The client has it: it need not be sent.
            m_TalentsToSend.erase(std::remove(m_TalentsToSend.begin(), m_TalentsToSend.end(), pDef),
                                  m_TalentsToSend.end());
            continue;
        }
        // A server that took all the uploads of its life asks for none.
        const bool bRefused = rules.m_bNewTalents == 0 ||
                              (IsMultiplayer() && (bRetailOnly || rules.IsRestricted(sName))) ||
                              g_pServerShell == nullptr || !g_pServerShell->HasUploadRoom(1);
        // A client is asked for a bounded number of definitions; further
        // unknown names are refused.
        if (bRefused || m_RequestNames.GetCount() >= kMaxUploadedTalents) {
            if (!TableHas(m_RequestNames, sName))
                m_RefusedNames.SetAt(sName, 1);
        } else {
            m_RequestNames.SetAt(sName, 1);
        }
    }
    if (!SendNextTalent())
        Fail(JOINFAIL_SEND_TALENT);
}

void CConnection::OnAck()
{
    if (m_nState != CONNSTATE_TALENT_SENT)
        return;
    if (!SendNextTalent())
        Fail(JOINFAIL_SEND_TALENT);
}

void CConnection::OnUpload(MessageHandle hRead)
{
    if (m_nState != CONNSTATE_UPLOAD_REQUESTED) {
        Fail(JOINFAIL_UPLOAD_STATE);
        return;
    }
    const uint32_t nSize = g_pEngine->ReadDWord(hRead);
    // The text must be there in full and stay within the upload bound.
    if (nSize == 0 || nSize > kMaxTalentUploadBytes ||
        nSize > g_pEngine->GetMessageBytesLeft(hRead)) {
        Fail(JOINFAIL_UPLOAD_PARSE);
        return;
    }
    std::string sText(nSize, '\0');
    if (g_pEngine->ReadData(hRead, sText.data(), nSize) != nSize) {
        Fail(JOINFAIL_UPLOAD_PARSE);
        return;
    }
    std::istringstream in(sText);
    CSpellDef prototype;
    CSpellParser parser;
    UploadContext context{this};
    parser.SetStream(&in);
    parser.SetPrototype(&prototype);
    parser.SetCallback(&UploadCallback, &context);
    parser.Reset();
    m_nUploadBytes = nSize;
    const bool bParsed = parser.Parse();
    m_nUploadBytes = 0;
    if (!bParsed) {
        Fail(JOINFAIL_UPLOAD_PARSE);
        return;
    }
    if (!m_RefusedNames.IsEmpty() && !SendRefusedNames()) {
        Fail(JOINFAIL_REQUEST_UPLOAD);
        return;
    }
    if (!RequestNextUpload())
        Fail(JOINFAIL_REQUEST_UPLOAD);
}

bool CConnection::OnUploadedTalentDef(CSpellDef* pDef)
{
    if (pDef == nullptr)
        return true;
    const char* sKey = pDef->m_sKey.c_str();
    if (!pDef->Validate(static_cast<int>(m_nUploadBytes))) {
        m_RefusedNames.SetAt(sKey, 1);
        return true;
    }
    if (FindSpellDef(sKey) != nullptr)
        return true;
    if (IsMultiplayer() && GetJoinRules().m_bRetailOnly && !IsRetailTalentKey(sKey)) {
        m_RefusedNames.SetAt(sKey, 1);
        return true;
    }
    // One client adds a bounded number of definitions to the table, and the
    // server takes a bounded number (and size) over its life; the key must
    // still fit the string list every joining client receives.
    const uint32_t nBytes = static_cast<uint32_t>(pDef->GetCanonicalText().size());
    if (m_nUploadedTalents >= kMaxUploadedTalents || g_pServerShell == nullptr ||
        !g_pServerShell->HasUploadRoom(nBytes) || !g_pServerShell->HasUniqueStringRoom(sKey) ||
        g_pServerShell->AddSpellDef(pDef) == 0) {
        m_RefusedNames.SetAt(sKey, 1);
        return true;
    }
    ++m_nUploadedTalents;
    g_pServerShell->CountUpload(nBytes);
    const int nId = g_pServerShell->AddUniqueString(sKey);
    // Every other connected client learns the new definition.
    for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
        CGameClient* pOther = p->m_Value;
        if (pOther == m_pClient || pOther->m_pConnection == nullptr)
            continue;
        pOther->m_pConnection->SendTalentDef(pDef, pOther, nId);
    }
    return false;
}

void CConnection::OnListAck()
{
    bool bOk = true;
    switch (m_nState) {
    case CONNSTATE_UPLOAD_REQUESTED:
    case CONNSTATE_RULES_SENT: return;
    case CONNSTATE_NAMES_SENT: bOk = SendRules(); break;
    case CONNSTATE_SETUP_NAMES_SENT: bOk = SendStringList(true); break;
    default: bOk = false; break;
    }
    if (!bOk)
        Fail(JOINFAIL_LIST_ACK);
}

void CConnection::OnKeepAlive()
{
    RestartTimeout();
    // A paused exchange that waits for the server: its time-out starts
    // again at its next grant.
    if (m_nPausedState != 0 && !m_bTimeoutActive)
        m_fTimeoutLeft = GetJoinRules().m_fTimeout;
}

void CConnection::OnSetup(MessageHandle hRead)
{
    if (m_nState != CONNSTATE_RULES_SENT) {
        Fail(JOINFAIL_SETUP_STATE);
        return;
    }
    if (m_pClient == nullptr) {
        Fail(JOINFAIL_NO_RECORD);
        return;
    }
    if (m_pClient->GetPlayer() == nullptr) {
        Fail(JOINFAIL_NO_PLAYER);
        return;
    }
    const int32_t nDeckSize = GetJoinRules().m_nDeckSize;
    m_RefusedNames.RemoveAll();
    const uint32_t nCount = g_pEngine->ReadWord(hRead);
    char sName[kTalentNameSize];
    for (uint32_t i = 0; i < nCount; ++i) {
        // Every name the server does not hold (an empty one too) is refused.
        g_pEngine->ReadString(hRead, sName, sizeof(sName));
        if (FindSpellDef(sName) == nullptr) {
            m_RefusedNames.SetAt(sName, 1);
            continue;
        }
        // A talent the client already has stays as it is.
        if (TableHas(m_pClient->m_GivenTalents, sName))
            continue;
        // A deck of n talents takes n of them, not n + 1; -1 is no limit.
        const bool bRoom = nDeckSize == -1 || m_pClient->m_GivenTalents.GetCount() < nDeckSize;
        if (bRoom) {
            GivePlayerTalent(m_pClient, sName);
        } else {
            m_RefusedNames.SetAt(sName, 1);
        }
    }
    char sPlayerName[kPlayerNameSize];
    m_pClient->m_nCharacter = g_pEngine->ReadByte(hRead);
    m_pClient->m_nSkin = g_pEngine->ReadByte(hRead);
    g_pEngine->ReadString(hRead, sPlayerName, sizeof(sPlayerName));
    m_pClient->m_sPlayerName = sPlayerName;
    if (!SendSetupNames())
        Fail(JOINFAIL_SETUP_NAMES);
}

void CConnection::OnFinish()
{
    if (m_nState != CONNSTATE_TABLE_SENT) {
        Fail(JOINFAIL_FINISH_STATE);
        return;
    }
    if (!Ready())
        Fail(JOINFAIL_PLAYER_SETUP);
}

void CConnection::OnDeck(MessageHandle hRead)
{
    if (m_nState != CONNSTATE_REENTERED) {
        Fail(JOINFAIL_DECK_STATE);
        return;
    }
    if (m_pClient == nullptr) {
        Fail(JOINFAIL_NO_RECORD);
        return;
    }
    m_pClient->m_Deck.clear();
    const uint32_t nCount = g_pEngine->ReadWord(hRead);
    char sName[kTalentNameSize];
    for (uint32_t i = 0; i < nCount; ++i) {
        g_pEngine->ReadString(hRead, sName, sizeof(sName));
        m_pClient->AddTalent(sName);
    }
    if (!SendStringList(false))
        Fail(JOINFAIL_DECK_LIST);
}
