#pragma once
// CConnection: the join handshake of one client record. Before a client
// plays, client and server agree on the talent definitions both hold: the
// server sends the definitions the client lacks, asks the client to upload
// the ones the server lacks and may accept, tells it which of its talents
// are refused, sends the game rules and its string list, and finally sets up
// the client's player. Requests arrive as CMSG_JOIN (22) with a request code
// (JOINREQ_*); the server's steps go out as SMSG_JOIN (40) with a step code
// (JOINSTEP_*), directly or as large messages.
//
// Normal run: HELLO_SENT -> (world entry) ACCEPTED -> HELLO -> QUEUED ->
// (exchange slot free) TALENTS_REQUESTED -> TALENTS -> TALENT_SENT -> ACK ...
// -> UPLOAD_REQUESTED -> UPLOAD ... -> NAMES_SENT or RULES_SENT -> SETUP ->
// SETUP_NAMES_SENT or TABLE_SENT -> FINISH -> IN_GAME. Any failure leads to
// FAILED, and the next frame starts again with HELLO.
//
// In a multiplayer game no connection holds a player's place without
// progress: wherever the server waits on the client (HELLO_SENT, also after
// a failure's restart, and every later step but QUEUED) the step time-out
// runs, and a step must be left within kJoinStepDeadline whatever
// keep-alives the client sends (the deadline starts where the state
// changes). A client whose join fails kMaxJoinFailuresInRow times in a row
// is let go with its reason on the console; one that has answered no step
// since its enter data is let go at its first time-out. Waiting in QUEUED is
// the server's wait and never counts, but for a holder paused while it owes
// its step's answer (Shell/ExchangeSlot.h). A join holds no player's place:
// its end asks the engine for one (Ready). While the free ones are claimed
// by joiners let in before it, or none is free and the engine keeps its
// turn for one about to come free, the end waits (keep-alives meanwhile, no
// time-out: the server's wait) and asks again at each frame; when the
// engine finds none, the client is let go told the server is full, its
// player never placed.
// A failed join gives its claim up (JOINPROGRESS_RESTARTED). Only a client let go for answering
// nothing in time (every failure in the row a time-out) is let go as
// stalled (the engine may then keep its address waiting); a failure the
// client answered at once (a version, a level check, a request in the wrong
// step) is progress, and such a client is let go as any other.
//
// Which HELLO answers which invitation, and the failures in a row, are kept
// by a CJoinTally (below). An answer to an invitation from before the latest
// restart (a second load one frame after a load) is stale and ignored, as is
// every other request that arrives while the connection waits for the new
// run's HELLO. The answer to a HELLO after a failure resumes the join of a
// client that is in the world without a new world entry.
//
// The exchange slot and its line: Shell/ExchangeSlot.h.
#include "Framework/AITimer.h"
#include "Framework/BaseState.h"
#include "Framework/HashTable.h"
#include "Shell/ExchangeSlot.h"
#include "Protocol/JoinProtocol.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>
#include <runtime/AddressTable.h>

#include <cstdint>
#include <string>
#include <vector>

class CGameClient;
class CSpellDef;

// Connection states.
enum ConnState : int32_t {
    CONNSTATE_HELLO_SENT = 1,
    CONNSTATE_ACCEPTED = 2,
    CONNSTATE_QUEUED = 3,
    CONNSTATE_TALENTS_REQUESTED = 4,
    CONNSTATE_TALENT_SENT = 5,
    CONNSTATE_UPLOAD_REQUESTED = 6,
    CONNSTATE_NAMES_SENT = 7,
    CONNSTATE_RULES_SENT = 8,
    CONNSTATE_SETUP_NAMES_SENT = 9,
    CONNSTATE_TABLE_SENT = 10,
    CONNSTATE_IN_GAME = 11,
    CONNSTATE_FAILED = 12,
    CONNSTATE_REENTERED = 13,
    CONNSTATE_NEW = 14,
    CONNSTATE_COUNT = 15,
};

// Bounds of what one client may upload.
constexpr uint32_t kMaxTalentUploadBytes = 64 * 1024;  // one JOINREQ_UPLOAD text
constexpr int kMaxUploadedTalents = 32;  // definitions taken from, and requested of, one client
// The most plain bytes of a join request sent as a large message: an upload
// (request byte, dword size, the text); a name list (TALENTS, SETUP, DECK)
// is held to it too.
constexpr uint32_t kMaxLargeJoinRequestBytes = 1 + 4 + kMaxTalentUploadBytes;
// Seconds between keep-alives, and the step time-out without settings.
constexpr float kKeepAliveInterval = 1.0f;
constexpr float kDefaultJoinTimeout = 15.0f;
// Seconds a multiplayer join may wait for the answer to one step (QUEUED
// aside), whatever keep-alives the client sends: each step sent starts it
// again, also the next of a run of definitions or uploads.
constexpr float kJoinStepDeadline = 60.0f;
// Failed joins in a row after which a multiplayer client is let go.
constexpr int32_t kMaxJoinFailuresInRow = 3;
// Buffer of a talent name read from a request (at most 255 characters).
constexpr uint32_t kTalentNameSize = 256;
// Buffer of a client's network address text (dotted IPv4 or IPv6).
constexpr uint32_t kClientAddressSize = 64;
// Buffer of a player name read from JOINREQ_SETUP (at most 255 characters).
constexpr uint32_t kPlayerNameSize = 256;

// What steers the exchange. A single-player game uses the defaults; a
// multiplayer game reads them from its settings (section "Server").
struct CJoinRules {
    int32_t m_bNewTalents = 1;               // the server may take talents it lacks
    int32_t m_bRetailOnly = 0;               // only the built-in talents are sent and accepted
    CString m_sRestrictedTalents;            // ';'-separated names the server refuses (exact)
    int32_t m_nDeckType = 2;                 // DECKTYPE_* of the multiplayer settings
    int32_t m_nDeckSize = -1;                // -1: no limit
    float m_fTimeout = kDefaultJoinTimeout;  // "TimeoutTime"
    float m_fStartingHealth = 9999.0f;
    float m_fStartingKesmir = 9999.0f;
    uint32_t m_dwLevelCheck = 0;  // multiplayer: the value JOINREQ_HELLO must carry

    bool IsRestricted(const char* sName) const;
};
// The rules of the running game (the defaults in single player).
CJoinRules GetJoinRules();

// What a connection knows of the client's HELLOs and of its failed joins.
// The client answers every JOINSTEP_ACCEPTED, and the first JOINSTEP_HELLO
// after a JOINSTEP_FAILED, with JOINREQ_HELLO, and its answers arrive in the
// order of those invitations: the n-th HELLO taken answers the n-th
// invitation. An answer to an invitation older than the latest one, or to
// one sent before the latest restart, is stale.
class CJoinTally {
public:
    enum class Answer : uint8_t {
        kStale,      // an older invitation's, or one from before the restart
        kToAccept,   // the latest invitation's, an ACCEPTED
        kToHello,    // the latest invitation's, the HELLO after a failure
        kUninvited,  // more HELLOs than invitations
    };

    // JOINSTEP_ACCEPTED went out: an invitation.
    void Accepted();
    // JOINSTEP_FAILED went out: the next restart's HELLO is answered.
    void FailedSent();
    // JOINSTEP_HELLO went out, a new run starts: the invitations before it
    // are stale; the HELLO is an invitation itself when a FAILED went out
    // since the restart before.
    void Restarted();
    // A JOINREQ_HELLO arrived: what it answers.
    Answer TakeHello();

    // The client answered a step (its HELLO was taken).
    void Answered() { m_bAnswered = true; }
    bool HasAnswered() const { return m_bAnswered; }

    // Whether a failed join lets the client go, and how.
    enum class LetGo : uint8_t {
        kNo,
        kStalled,   // it answered nothing in time: no progress
        kAnswered,  // the failures in a row, at least one answered at once
    };
    // A join failed; bStall: it answered nothing in time (a time-out), else
    // the client answered at once (or the server could not go on). At the
    // kMaxJoinFailuresInRow-th failure in a row, or at a stall of a client
    // that has answered no step, the client is to be let go (once; it is
    // never asked again).
    LetGo Failed(bool bStall);
    // A join finished: the failures in a row count from none again.
    void Finished()
    {
        m_nFailuresInRow = 0;
        m_bAnsweredFailureInRow = false;
    }
    int32_t FailuresInRow() const { return m_nFailuresInRow; }
    bool IsLettingGo() const { return m_bLettingGo; }
    // The engine lets the client go (its join ended with no player's place
    // free): it is never asked again.
    void LetGoWithoutPlace() { m_bLettingGo = true; }

private:
    uint32_t m_nInvites = 0;            // invitations sent
    uint32_t m_nInvitesAtRestart = 0;   // invitations sent before the latest restart
    uint32_t m_nAnswers = 0;            // HELLOs taken
    bool m_bLatestIsHello = false;      // the latest invitation is a HELLO
    bool m_bFailedSinceRestart = false;
    int32_t m_nFailuresInRow = 0;
    bool m_bAnsweredFailureInRow = false;  // a failure in the row was answered at once
    bool m_bAnswered = false;              // a HELLO of the client was taken
    bool m_bLettingGo = false;
};

class CConnection : public CBaseState {
    DECLARE_STATE_MAP(CConnection, CBaseState)
public:
    explicit CConnection(CGameClient* pClient);
    ~CConnection() override;

    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // The frame's time-out and keep-alive run (after UpdateState).
    void PostUpdate() override { UpdateTimers(); }

    // Both timers off, HELLO to the client, state HELLO_SENT. False when
    // there is no client record or the message cannot be made.
    bool Start();
    // World entry: the client's given talents are forgotten, every client
    // hears SMSG_CLIENT_JOINED, this one JOINSTEP_ACCEPTED; the timers run;
    // state ACCEPTED. -> 1, or 0 when a message could not be made.
    int Accept();
    // Both timers off, JOINSTEP_FAILED with the reason, the lists emptied,
    // the exchange slot freed if held, state FAILED.
    void Fail(uint32_t nReason);
    // The time-out (when on) and the keep-alive start again now.
    void RestartTimers();
    // Multiplayer re-entry after a finished handshake: the given talents go
    // to the client, state REENTERED.
    void SendDeckNames();
    // Multiplayer re-entry while the handshake is unfinished.
    void Resync();
    // The record lets go of the connection: the exchange slot is freed and
    // the names sent to it are forgotten.
    void Detach();

    // Whether the connection waits on a request that may come as a large
    // message (the talent names, an upload, the setup, the deck after a
    // re-entry); in every other step a request fits one message.
    bool AwaitsLargeRequest() const;
    // Whether the join finished (in the game, or re-entering after a
    // finished join): the client's other large messages are taken only then.
    bool JoinFinished() const;

    // Takes CMSG_JOIN (-> true); every other id, and a request code above
    // JOINREQ_LAST, is declined (-> false) and the shell passes it on.
    bool OnMessage(uint8_t nId, MessageHandle hRead);

    // The per-definition callback of an upload -> true when the definition
    // is not kept.
    bool OnUploadedTalentDef(CSpellDef* pDef);

    // Sends one definition to a client as JOINSTEP_TALENT_DEF with its
    // string id; the name is remembered as sent. False when it could not go out.
    bool SendTalentDef(const CSpellDef* pDef, CGameClient* pClient, int nStringId);

    // The client that holds the talent-exchange slot, or null.
    static CGameClient* TalentExchangeClient() { return s_pTalentExchangeClient; }
    // The shell's frame ended (its connections updated): the slot may serve
    // one step from now to the end of the next (its client messages, then
    // its updates).
    static void EndFrame();
    // The address's place in the slot's line (0: it has none); the smaller
    // comes first.
    static uint64_t PlaceOfAddress(const CString& sAddress);
    // A new game or a new level: the slot's line starts afresh.
    static void ForgetSlotGrants();
    // How many steps the slot served since the module loaded (its grants
    // and the holders' answers taken).
    static uint64_t StepsServed() { return s_nStepsServed; }

    // The network address the client joined from ("" for none, e.g. a
    // client of the server's own process), read when it is accepted and
    // again at its HELLO.
    const CString& Address() const { return m_sAddress; }
    const CJoinTally& Tally() const { return m_Tally; }

    // Whether the connection's exchange is paused: it gave the slot up while
    // it waited on its link and waits in line (QUEUED) to go on.
    bool IsPaused() const { return m_nPausedState != 0; }
    // Whether a paused exchange still owes the answer to its step (none
    // came while it waits): its wait is the client's, not the server's.
    bool OwesAnswer() const;

    // When the connection last told the engine its join made progress
    // (AITimerSystemTick): at each answer, at every frame it waits in the
    // slot's line owing nothing (a full server never takes the joining
    // place of a joiner the server keeps waiting), and at every frame its
    // answer is on its way after it answered a step of its run, until its
    // step time-out.
    uint32_t LastProgressTick() const { return m_dwProgressTick; }

    // The connection's state (CONNSTATE_*).
    int32_t State() const { return m_nState; }
    // Whether the keep-alive, and the step time-out, run.
    bool KeepAliveRuns() const { return m_bKeepAliveActive != 0; }
    bool TimeoutRuns() const { return m_bTimeoutActive != 0; }
    // Both timers off (as at a start, a failure or the end of the join);
    // the state stays as it is.
    void StopTimers();
    // How many talents the client is still to be asked to upload, and how
    // many of its names are still to be told refused.
    int PendingUploadRequests() const { return m_RequestNames.GetCount(); }
    int PendingRefusedNames() const { return m_RefusedNames.GetCount(); }
    // Definitions taken from this client's uploads since the last start.
    int32_t UploadedTalents() const { return m_nUploadedTalents; }

    // Tests only: puts the connection in a state as a step of the exchange
    // does (through EnterState, so the step deadline starts there).
    void EnterStateForTest(int32_t nState) { EnterState(nState); }

private:
    // The state is read through State(); it changes only through EnterState.
    using CBaseState::m_nState;
    using CBaseState::SetState;
    // The client that holds the talent-exchange slot, or null, and whether
    // the slot served a step in this frame (a grant, or the holder's answer
    // taken).
    static CGameClient* s_pTalentExchangeClient;
    static bool s_bSlotServedThisFrame;
    static uint64_t s_nStepsServed;
    // The slot served a step in this frame.
    static void MarkSlotServed()
    {
        s_bSlotServedThisFrame = true;
        ++s_nStepsServed;
    }
    // The line for the slot: the counter of queue entries, and each
    // address's place (the count when it took its place).
    static uint64_t s_nQueueCount;
    struct LinePlace {
        uint64_t m_nPlace = 0;      // the queue count when the address took it
        bool m_bLeft = false;       // no joiner of the address is connected
        uint32_t m_dwLeftTick = 0;  // since when (system milliseconds)
    };
    static crt::AddressTable<std::string, LinePlace> s_AddressPlaces;
    // The address's place, or null when it has none or it lapsed (then it
    // is forgotten).
    static LinePlace* LivePlace(const std::string& sAddress);

    CGameClient* m_pClient;  // the owning record
    CAITimer m_TimeoutTimer;
    CAITimer m_KeepAliveTimer;
    int32_t m_bKeepAliveActive;
    int32_t m_bTimeoutActive;
    CHashTable m_RequestNames;                // talents to ask the client to upload
    std::vector<CSpellDef*> m_TalentsToSend;  // definitions of g_SpellDefs still to send
    CHashTable m_RefusedNames;                // talents the server refuses for this client
    std::vector<CString> m_SentNames;         // names of the definitions sent to this client
    int32_t m_nUploadedTalents;
    // A paused exchange: the state it stopped in (0: not paused), the
    // seconds its step time-out and deadline had left, and the requests
    // that came while it waits (each whole, as it came).
    int32_t m_nPausedState = 0;
    float m_fTimeoutLeft = 0.0f;
    float m_fStepLeft = 0.0f;
    std::vector<std::vector<uint8_t>> m_PausedRequests;
    // The kept requests are being taken at a grant (the grant was the
    // frame's step).
    bool m_bTakingKeptRequests = false;
    // When it last told the engine its join made progress, and whether the
    // client answered a step of this run (since its last start).
    uint32_t m_dwProgressTick = 0;
    bool m_bRunAnswered = false;
    // Its join finished and waits for a player's place that joiners let in
    // before it claim (the engine's JOINPROGRESS_WAIT): Ready asks again at
    // each frame.
    bool m_bAwaitsPlace = false;
    // The step deadline: started whenever the state changes.
    CAITimer m_StepTimer;
    // Byte count of the upload being parsed (for the integrity check).
    uint32_t m_nUploadBytes;
    CString m_sAddress;
    // When it last queued for the slot; the slot goes by its address's
    // place and then by this (see above).
    uint64_t m_nQueuedAt;
    CJoinTally m_Tally;

    // Every change of state goes through here: the step deadline starts
    // again when the state changes.
    void EnterState(int32_t nState);
    // A step went out and the client is to answer it: its deadline starts,
    // also when the state stays as it is (the next definition or upload).
    void EnterStep(int32_t nState);
    // Tells the engine how the client's join goes (its places go by it) ->
    // the engine's answer (JOINPROGRESS_REFUSED: no player's place is free;
    // JOINPROGRESS_WAIT: the free ones are claimed by joiners before it);
    // JOINPROGRESS_ANSWERED is remembered in m_dwProgressTick.
    uint32_t TellJoinProgress(uint32_t nProgress);
    // The holder waits on its link while another joiner in the line has an
    // answer or a step due: it is paused.
    void GiveSlotUpIfOthersWait();
    // Queues for the slot: the address keeps its place in the line or takes
    // one at the end; state QUEUED.
    void JoinLine();
    // The holder gives the slot up with its exchange kept where it stopped;
    // its step time-out and deadline run on while it owes its answer.
    void PauseExchange();
    // The answer of a paused exchange came: its step time-out and deadline
    // stop with the time they had left (the wait is now the server's).
    void HoldPausedTimers();
    // The paused exchange goes on at its grant: the state it stopped in, the
    // time-out and deadline with the time they had left, then the requests
    // that came meanwhile, in order.
    void ResumeExchange();
    // A request that came while paused is kept for the next grant -> false
    // when it is not (no room left; it is then handled as any other).
    bool KeepPausedRequest(MessageHandle hRead);
    // A start or a failure ends the pause, and what it kept.
    void ForgetPause();
    // The connection goes: its address's place in the line lapses after
    // kSlotLineRetrySeconds unless another joiner of the address is connected.
    void LeaveLine();
    // State updates of the map.
    void WaitForSlot();
    // The waiting connection takes the free slot: its address leaves the
    // line, and its exchange goes on (or starts) with one step.
    void TakeSlot();
    // The waiting connection to be granted a free slot, or null.
    static CConnection* NextInLine();
    // Where the waiting connection stands in the line (smaller first).
    uint64_t PlaceInLine() const;
    void Restart();
    // Counts a failure in a row and lets the client go when the tally says
    // so (see above).
    void CountFailure(uint32_t nReason);
    // Whether the connection waits for the client's HELLO of a new run
    // (HELLO_SENT, ACCEPTED, or FAILED before its restart): any other request
    // arriving now was sent before the client heard of the restart.
    bool WaitsForHello() const;
    // The accepted state, entered at an accept and when a client in the
    // world answers the HELLO after a failure (its join goes on without a
    // world entry): the given talents forgotten, both timers on and
    // restarted, the refused names emptied.
    void EnterAccepted();
    // The engine's address of the client into m_sAddress.
    void ReadAddress();

    void UpdateTimers();
    bool RequestTalents();
    bool SendNextTalent();
    bool RequestNextUpload();
    bool SendNamesOrRules();
    bool SendRefusedNames();
    bool SendRules();
    bool SendSetupNames();
    bool SendStringList(bool bWithStrings);
    bool Ready();
    // The join ends without a player in the game: the engine found no
    // player's place free and lets the client go, told why.
    void EndJoinWithoutPlace();
    void ForgetSentNames();
    void ReleaseSlot();
    void RestartTimeout();
    void RestartKeepAlive();

    // Requests.
    void OnHello(MessageHandle hRead);
    void OnTalents(MessageHandle hRead);
    void OnAck();
    void OnUpload(MessageHandle hRead);
    void OnSetup(MessageHandle hRead);
    void OnFinish();
    void OnListAck();
    void OnKeepAlive();
    void OnDeck(MessageHandle hRead);

    // One plain SMSG_JOIN step to this client; false when it cannot be made.
    bool SendStep(uint8_t nStep, uint32_t dwFlags);
    // A step payload (its first byte the step) to one client as a large message.
    bool SendLarge(ClientHandle hClient, const std::vector<uint8_t>& payload, uint32_t dwFlags);
};
