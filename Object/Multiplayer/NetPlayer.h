#pragma once
// CNetPlayer: the player object of a multiplayer game, one per client in the
// world. It is the single-player CPlayer with a name the other players see
// (from the client's enter data), frags and a score, the values last sent to
// the clients' score boards, and the report of its deaths to the shell as
// kills or suicides. Made only by the multiplayer shell, never placed.
#include "Framework/ILink.h"
#include "Module/ClassRegistry.h"
#include "Player/Player.h"

#include <mfc/CString.h>

#include <cstdint>

// The length of a client's enter data: the player's name, zero-padded.
constexpr uint32_t kEnterDataLength = 11;
// The buffer the set-up's name is read into: at most 127 characters.
constexpr uint32_t kNetNameSize = 128;
// What the set-up falls back to for a character without its own keys.
constexpr const char* kDefaultMultiModel = "models\\characters\\cain_2.abc";
constexpr const char* kDefaultMultiSkin = "skins\\characters\\cain_1.dtx";
// The object flags an observer loses while it watches (visible, shadow,
// both solids, touch notice, gravity).
constexpr uint32_t kObserverHiddenFlags = 0x36003;

class CNetPlayer : public CPlayer {
public:
    CNetPlayer();
    ~CNetPlayer() override;

    // Refused (0) without data, with a length other than 11, or when
    // CPlayer refuses; else the name is the data up to its first zero (at
    // most 11 bytes), frags, score and the sent values start at 0 and the
    // ping is the client's latency.
    int AttachClient(CGameClient* pRecord, const void* pData, uint32_t nLength) override;
    // The network player's placement takes CPlayer's place: SendPlayerInfo.
    int PlaceAtStart() override { return SendPlayerInfo(); }
    // CPlayer's placement, then NETGAME_PLAYER_INFO to all clients -> 0 when
    // the placement failed.
    int SendPlayerInfo();
    // The multiplayer starting health and Kesmir, as maxima and values; the
    // speeds of the multiplayer settings when they name them, else the
    // "Player" section's.
    void ResetStats() override;
    // The talk marker goes, CPlayer's death, then the report (killed by a
    // network player, or by nobody: a suicide, a fall, the world; a death by
    // anything else is not reported) and the talent drop.
    void OnDeath() override;

    // The engine's update runs the observer's follow first; the first
    // update is CPlayer's with its result.
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // The talk marker (36), observer mode (286, and 37 from the client) and
    // the set-up (287, from the join handshake once), then CPlayer's handling.
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // CPlayer's ids, the talk marker and the observer switch.
    bool TakesOwnClientMessage(uint8_t nId) const override;

    // Character, model, skin and name from the set-up message.
    void SetUp(MessageHandle hRead);
    // The "Talk" marker over the player: on (not while dead, not twice) or off.
    void SetTalking(bool bOn);
    // Observer mode: hidden, controls locked, following another player; off
    // restores the flags and the controls. The client hears of each change.
    void SetObserver(bool bOn);
    // Invulnerable, nothing pending: the state of a player still joining.
    void ShieldUntilPlaced();
    // Watches the next player of the shell's list after the one watched now
    // (or after itself), wrapping; nothing with fewer than two players.
    void FollowNextPlayer();
    // In observer mode, stands where the watched player stands.
    void UpdateObserver();

    // The client number of this player's client, 0 when none.
    uint32_t GetClientNumber() const;
    // The client's latency in seconds (0 when unknown).
    float GetClientLatency() const;

    CString m_sNetName;
    int32_t m_nFrags;
    int32_t m_nScore;  // no rule changes it
    int32_t m_nSentFrags;
    int32_t m_nSentScore;
    float m_fPing;  // seconds, as last sent
    uint8_t m_nSkin;
    int32_t m_bObserver;
    CILink m_ObserveLink;
    CILink m_TalkLink;
    bool m_bPlaced = false;  // placed at the end of the join: can be hurt

private:
    // The death to the shell: a kill by a network player or a suicide.
    void ReportDeath();
    // With an empty deck and "General"/"DropTalents" on, the client's
    // talents are forgotten and the client told.
    void DropTalents();

    bool m_bSetUpDone = false;  // the join handshake's set-up came
};

DECLARE_CLASS_RECORD(CNetPlayer);

// The network player behind an object handle, or null.
CNetPlayer* NetPlayerOf(ObjHandle hObject);

// A ping in whole milliseconds for the score board: 0 when not positive,
// 65535 at most.
uint16_t PingMilliseconds(float fSeconds);
