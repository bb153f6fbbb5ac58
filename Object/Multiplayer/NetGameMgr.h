#pragma once
// The rules of a multiplayer world: when the level is over and how frags
// change on a kill or a suicide. The multiplayer shell makes one at every
// world start ("Server"/"GameType" 3: team rules, else deathmatch rules) and
// owns it until the next.
#include <cstdint>

class CNetPlayer;
struct MultiplayerSettings;

class CNetGameMgr {
public:
    virtual ~CNetGameMgr() = default;
    virtual int Init() { return 1; }
    virtual void Update() {}
    virtual void OnKill(CNetPlayer* /*pKiller*/, CNetPlayer* /*pVictim*/) {}
    virtual void OnSuicide(CNetPlayer* /*pPlayer*/) {}
    // 0.0 at the start, 1.0 or more once a limit is reached.
    virtual float GetLevelProgress() const { return 0.0f; }
};

// A team game: no limits, no frag changes, progress 0.
class CNetTeamMgr : public CNetGameMgr {};

class CNetDeathMatchMgr : public CNetGameMgr {
public:
    // Reads "DeathMatch" of the resolved settings; the top frag count back to 0.
    int Init() override;
    // Ends the world once the time limit has passed.
    void Update() override;
    // The killer's frags grow by the kill points; the kill limit ends the world.
    void OnKill(CNetPlayer* pKiller, CNetPlayer* pVictim) override;
    // The player's frags grow by the self-kill points (usually a loss).
    void OnSuicide(CNetPlayer* pPlayer) override;
    // The larger of the time part and the kill part.
    float GetLevelProgress() const override;

    // Seconds the world has run. The time limit counts from the start of
    // the current world, as the shell took it.
    float WorldSeconds() const;

    int32_t m_nKillLimit = 0;        // frags that end the level; 0 or less: none
    int32_t m_nTimeLimit = 0;        // seconds that end the level; below 1: none
    int32_t m_nKillPoints = 1;       // frags for a kill
    int32_t m_nSelfKillPoints = -1;  // frags for a suicide
    int32_t m_nTopFrags = 0;         // the highest frag count of this level
};
