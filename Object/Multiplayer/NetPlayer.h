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
    // The multiplayer starting health and Kesmir, as maxima and values.
    void ResetStats() override;
    // CPlayer's death, then the report: killed by a network player, or by
    // nobody (a suicide: a fall, the world); a death by anything else is not
    // reported.
    void OnDeath() override;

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
};

DECLARE_CLASS_RECORD(CNetPlayer);

// The network player behind an object handle, or null.
CNetPlayer* NetPlayerOf(ObjHandle hObject);

// A ping in whole milliseconds for the score board: 0 when not positive,
// 65535 at most.
uint16_t PingMilliseconds(float fSeconds);
