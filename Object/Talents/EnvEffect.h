#pragma once
// Environmental areas: CEnvEffect, an area on the ground that a talent's
// ENV_EFFECT effect makes, and CEnvTile, one square tile of it.
//
// An area lays its tiles out on an 8 x 8 grid of 64-unit cells around the
// talent's position: a circle grown ring by ring from the four centre cells,
// or a line across the direction from the caster (a ring makes nothing).
// Each tile waits for its ring's share of the growth time, then sets its
// bit in the area's mask; the clients draw the area from that mask. Actors
// standing on a tile are drained or healed (Kesmir or health, once a second)
// or slowed or sped up; a SOLID area's tiles are blocks that can be
// destroyed.
#include "Actors/Damage.h"
#include "Framework/AITimer.h"
#include "Framework/ILink.h"
#include "Framework/PtrList.h"
#include "Framework/QelBase.h"

#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

#include <cstdint>

class CEnviroEffect;
class CSpellInst;

// Area attributes (the ENV_EFFECT effect's Attribute).
constexpr int32_t ENVATTR_KESMIR = 0;
constexpr int32_t ENVATTR_HEALTH = 1;
constexpr int32_t ENVATTR_MOTION = 2;
constexpr int32_t ENVATTR_SOLID = 3;

// Growth directions of a cell.
constexpr int32_t ENVGROW_ZMINUS = 1;
constexpr int32_t ENVGROW_XPLUS = 2;
constexpr int32_t ENVGROW_ZPLUS = 4;
constexpr int32_t ENVGROW_XMINUS = 8;

// The grid.
constexpr int kEnvGridSize = 8;
constexpr int kEnvCellCount = kEnvGridSize * kEnvGridSize;
constexpr float kEnvCellSize = 64.0f;

// Special effect of an area's mask (first byte).
constexpr uint8_t SFX_ENV_EFFECT = 16;
// Tile flags.
constexpr int32_t ENVTILE_SOLID = 8;
// Object flags an area sets at its set-up (container among them).
constexpr uint32_t kEnvEffectFlags = 0x20100000;

// Ring of a cell: 1 for the 2 x 2 centre cells, 5 for the far corners.
int EnvRingOf(int x, int z);
// Mask index of the tile of cell (x, z): the bit IsInside tests for an
// object standing on that cell.
inline int EnvCellIndex(int x, int z)
{
    return 8 * z + 7 - x;
}
// Seconds before a tile of the ring appears: never below 0.001, also for a
// negative or non-finite growth time.
float EnvTileDelay(float fGrowthDuration, int nRing);

class CEnvTile : public CQelBase {
public:
    CEnvTile();
    ~CEnvTile() override;

    static CEnvTile* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    CDamage m_Damage;
    int32_t m_nTileFlags;  // ENVTILE_SOLID for a solid area's tile
    ObjHandle m_hArea;     // the area the tile belongs to
    int32_t m_nCellIndex;  // its mask index
    float m_fSpare[5];     // saved and restored only
    int32_t m_nHitPoints;  // the health the tile starts with

private:
    // The area of the tile when it still is an area, else null.
    class CEnvEffect* Area() const;
    template <class T>
    friend uint32_t EnvSaveOrLoad(T&, uint32_t, void*, float);
    void Save(MessageHandle hWrite) const;
    void Load(MessageHandle hRead);
};

class CEnvEffect : public CQelBase {
public:
    // One cell of the grid.
    struct EnvCell {
        int32_t m_bBlocked = 0;   // the spawn of its tile failed
        ObjHandle m_hTile = 0;    // its tile, 0 = none
        int32_t m_nGrowDirs = 0;  // ENVGROW_* bits
        float m_fSpare = 0.0f;    // saved and restored only
        Vector m_vPos{0, 0, 0};   // where the tile stands
    };
    // An actor already touched by the area, with the timer of its next turn.
    struct EnvVictim {
        CILink* m_pLink;
        CAITimer m_Timer;
    };

    CEnvEffect();
    ~CEnvEffect() override;

    static CEnvEffect* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Binds the area to the talent instance and builds it from the effect.
    void Setup(ObjHandle hSpellInst, const CEnviroEffect* pEffect);
    // Sets or clears the mask bit of a cell index 0..63 (others are ignored)
    // and marks the mask for sending.
    void SetCellBit(bool bOn, int nIndex);
    // True when the object stands on an occupied cell.
    bool IsInside(ObjHandle hObject) const;
    // The talent instance that made the area, null when it has gone.
    CSpellInst* GetSpellInst() const;
    int TileCount() const;

    int32_t m_nShape;
    float m_fCellWidth;
    float m_fSpare100;  // 100.0, saved and restored only
    float m_fCellDepth;
    int32_t m_bActive;
    uint8_t m_CellBits[8];
    EnvCell m_Cells[kEnvGridSize][kEnvGridSize];  // [x][z]
    ClassHandle m_hTileClass;
    int32_t m_bBitsDirty;
    float m_fSpare0001;  // 0.001, saved and restored only
    float m_fGrowthDuration;
    float m_fRateOfEffect;
    int32_t m_nAttribute;
    int32_t m_nRadius;
    uint8_t m_nFxId;
    Vector m_vCasterOffset;  // talent position minus caster position
    int32_t m_bSolid;
    CILink m_hSpellInst;
    PtrList<EnvVictim*> m_Victims;
    int32_t m_bFromPlayer;  // known to come from the first player's talent

private:
    // Tile making.
    ObjHandle MakeCircleTile(int x, int z, const Vector& vFrom, const Vector& vTo);
    ObjHandle SpawnTile(int x, int z, const Vector& vAt, int nIndex, int nRing);
    void GrowCircle(int nRadius);
    void BuildLine();
    bool SegmentFree(const Vector& vFrom, const Vector& vTo) const;

    void OnContact(CContainerContact* pContact);
    EnvVictim* VictimOf(ObjHandle hActor);
    void ClearVictims();
    void SendMask();
    template <class T>
    friend uint32_t EnvSaveOrLoad(T&, uint32_t, void*, float);
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CEnvTile);
DECLARE_CLASS_RECORD(CEnvEffect);
