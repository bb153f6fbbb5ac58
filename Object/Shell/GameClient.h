#pragma once
// CGameClient: the server's record of one connected client, bound to the
// engine's client handle. It owns the client's join handshake, knows the
// client's player object, the talents given to it and its deck, and
// reassembles the large messages the client sends in chunks.
//
// Records come from a pool and are listed in s_GameClients in creation
// order.
#include "Framework/HashTable.h"
#include "Shell/LargeMsg.h"
#include "Shell/ServerShellConsole.h"
#include "Framework/PtrList.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>
#include <vector>

class BaseClass;
class CConnection;
class CGameClient;

// What one client's large messages may cost the server. The plain bytes of
// each are held to what its carried id can need (CServerShell::
// LargeMessageRoom); beyond that, what its large messages inflate to is held
// to kLargeInflatedBytesPerSecond, with kLargeInflateBurstBytes at once, and
// a message past it is dropped at its first chunk, before anything is held
// or inflated. A client whose messages pass the budget more than
// kLargeBudgetRefusals times at once, or more than once a second after that,
// is disconnected with the reason on the console.
//
// The burst is the largest plain length any large message may have, so a
// message that any room takes passes a full budget in one piece (a saved
// game's data of 1 MiB included); the rate refills it in two seconds.
constexpr uint32_t kLargeInflatedBytesPerSecond = 512 * 1024;
constexpr uint32_t kLargeInflateBurstBytes = kLargeMaxPlain;
constexpr uint32_t kLargeBudgetRefusals = 8;

using CGameClientList = PtrList<CGameClient*>;
extern CGameClientList s_GameClients;

class CGameClient {
public:
    static constexpr int kMaxDeck = 10;

    CGameClient();
    virtual ~CGameClient();

    CGameClient(const CGameClient&) = delete;
    CGameClient& operator=(const CGameClient&) = delete;

    // A new record from the pool (listed in s_GameClients), or null.
    static CGameClient* Create();
    // Ends a record and returns it to the pool; null is ignored.
    static void Destroy(CGameClient* pClient);
    // Every live record ends (the shell's destructor).
    static void DestroyAll();
    // The record bound to a client handle, or null.
    static CGameClient* FindByHandle(ClientHandle hClient);

    // Handle, player and address 0; the connection deleted; the chunk
    // buffer freed; the given talents forgotten.
    void Reset();
    // Resets, keeps the handle, creates the join handshake and starts it ->
    // whether the start succeeded.
    bool Bind(ClientHandle hClient);
    // The record holds its player by handle: a player the engine removed
    // (a world that ended, a deletion) is never reached through it.
    void SetPlayer(BaseClass* pPlayer);
    // The player object while it lives, else null.
    BaseClass* GetPlayer() const;
    // Runs the join handshake's frame when the record has a connection and a player.
    void Update();
    // After the player was attached at world entry; -> the handshake's answer.
    int OnEnterWorld();
    // Appends a known talent to the deck (at most kMaxDeck names) and caches its files.
    void AddTalent(const char* sName);
    // The deck becomes the given names; new ones are cached, departed ones uncached.
    void SetDeck(const std::vector<CString>& names);

    // One chunk of a large client message -> the bytes held so far, or 0
    // when a message was completed (and dispatched) or dropped. A first
    // chunk is taken only when the shell's LargeMessageRoom holds its
    // announced plain bytes and the budget above has them.
    uint32_t OnLargeMessageChunk(MessageHandle hRead);
    // Whether a large message carrying the id with that many plain bytes is
    // taken now (spends the budget when it is).
    bool TakesLargeMessage(uint8_t nCarried, uint32_t nPlain);
    // The inflate budget of a new record: full.
    static crt::RateBucket FullInflateBudget()
    {
        return crt::RateBucket(kLargeInflatedBytesPerSecond, kLargeInflateBurstBytes);
    }

    CHashTable m_GivenTalents;    // talents given to this client's player
    std::vector<CString> m_Deck;  // the talents the client holds, at most kMaxDeck
    ClientHandle m_hClient;
    ObjHandle m_hPlayer;  // the player object, 0 for none
    CConnection* m_pConnection;
    int32_t m_nCharacter;
    int32_t m_nSkin;
    CString m_sPlayerName;
    LargeChunkState m_Chunks;  // the large message being reassembled
    int32_t m_nAddress;        // the client's address value (0 = none given)
    CChatRate m_ChatRate;      // how much chat the client may send now
    // The plain bytes its large messages may still inflate to, and the
    // refusals for that budget it may still have.
    crt::RateBucket m_InflateBudget = FullInflateBudget();
    crt::RateBucket m_BudgetRefusals{1, kLargeBudgetRefusals};
    bool m_bLargeLettingGo = false;  // disconnected for its large messages: nothing more taken
    CGameClientList::Node* m_pListNode;
};
