#pragma once
// CAIKrebspawnBrain: the Krebspawn's fight. Between attacks and summons he
// casts a tile talent and has the floor-tile manager drop tiles
// ("DROPTILE <n>" per tile); a hit starts the revenge talent and a teleport
// to another point, invulnerable until he arrives.
#include "Characters/CharacterFrame.h"
#include "Characters/TeleportingBoss.h"

#include <vector>

enum KrebspawnBrainState : int32_t {
    KSS_FIGHT = 29,
    KSS_TELEPORTANIM = 30,
    KSS_TELEPORTOUT = 31,
    KSS_ARRIVE = 32,
    KSS_TILECAST = 33,
    KSS_REVENGE = 34,
};

// The next tile combination of the stage (2: two tiles, 3: three, else
// one): a combination's decimal digits 1-4 name the tiles. A current one
// not in the stage's table gives a uniform entry; else another entry than
// the current one, uniform over the others.
int32_t ChooseTiles(int32_t nCurrent, int32_t nStage);
// "DROPTILE <digit - 1>" to the manager for each digit of the combination,
// the lowest first; nothing without a manager.
void SendDropTiles(BaseClass* pSender, ObjHandle hFloorMgr, int32_t nTiles);

class CAIKrebspawnBrain : public CAITeleportingBossBrain {
    DECLARE_STATE_MAP(CAIKrebspawnBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = KSS_REVENGE + 1;

    CAIKrebspawnBrain();

    int Start(CAIBase* pAI, const void* pParams) override;
    void Update() override;
    // The fight with the tile timer from now, whatever the mood lock says.
    int BeginMoodAggressive() override;
    int ReactMoodAggressive() override;
    // Only while he can be hurt.
    int BeginKnockBack(Vector* pVelocity) override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;
    // Absorbs before the fight; a blow moves the tile stage and starts the
    // revenge -> 1 to absorb.
    int FilterDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    virtual int BeginTeleport();
    virtual int BeginTeleportOut();
    virtual int BeginArrival();
    virtual int DropTiles();
    virtual int BeginRevenge();

    void Fight();
    void UpdateTeleportAnim();
    void UpdateTeleportOut();
    void UpdateArrive();
    void UpdateTileCast();
    void UpdateRevenge();
    // The creatures of one summon, drawn between the two attributes.
    uint8_t DrawSummonCount();
    // One stage step at most for a blow leaving the health given.
    void UpdateTileStage(float fNewHealth, float fMaxHealth);

    uint8_t m_bFirstUpdate;
    CAITimer m_SummonTimer;
    CAITimer m_TileTimer;
    uint8_t m_nToSummon;
    CStringVector m_SummonClasses;
    std::vector<ObjHandle> m_TeleportPoints;
    int32_t m_nTeleport;
    int32_t m_nTiles;
    int32_t m_nTileStage;
    ObjHandle m_hFloorMgr;

private:
    void SetUp();
    void CreateSummoned();
    void ChangePlace();
};
CHECK_CHARACTER_BRAIN(CAIKrebspawnBrain, kBossBrainSizeClass);
