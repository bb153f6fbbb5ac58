#pragma once
// The floor-tile puzzle: a grid of floor tiles (CFloorTile, world models)
// that the player lights by hitting them with talents. Each tile shows its
// lit state by a flat sprite (CFloorTileSprite) lying on its top face. The
// manager (CFloorTileMgr) collects the tiles by name into a grid on
// "ACTIVATE"; a talent touching an idle, unlocked tile of the grid toggles it
// and its four neighbours (wrapping round the grid's edges), and when every
// tile is lit afterwards the manager sends its win message. "DROPTILE n"
// makes the tiles of group n drop out of the floor for a while; "LOCKTILES
// first last" locks tiles so that touches do nothing.
#include "Framework/QelBase.h"

#include <string>
#include <vector>

class CFloorTileMgr;

// Drop states of a tile.
constexpr int32_t FLOORTILE_IDLE = 1;       // in place, playable
constexpr int32_t FLOORTILE_DROPPING = 2;   // blinking, then fading out
constexpr int32_t FLOORTILE_GONE = 4;       // invisible and not solid
constexpr int32_t FLOORTILE_RETURNING = 8;  // visible and solid, fading in

class CFloorTile : public CQelBase {
public:
    CFloorTile();

    static CFloorTile* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    void Update() override;

    // Stores the state, shows or hides the sprite, makes the tile visible
    // and solid and its alpha 1.
    void SetLit(bool bLit);
    void Toggle() { SetLit(!m_bLit); }
    // Makes the tile's lit-state sprite (removing an earlier one first).
    void CreateSprite();
    // Starts a drop of an idle, unlocked tile.
    void Drop(float fFadeTime, float fFlashTime, float fOffTime);

    CFloorTileMgr* Manager() const;

    ObjHandle m_hManager;  // the manager whose grid holds the tile; 0 outside a grid
    int32_t m_bLit;
    int32_t m_bInitialStateOn;
    int32_t m_bLocked;
    int32_t m_nIndex;  // group: sprite choice and DROPTILE group
    int32_t m_nTileState;
    float m_fFadeTime;
    float m_fFlashTime;
    float m_fStateStart;
    float m_fOffTime;
    int32_t m_bFirstUpdate;
    ObjHandle m_hSprite;

private:
    void UpdateDrop(float fElapsed);
    void SetTileAlpha(float fAlpha);
    void SetSpriteShown(bool bShown);
    void SaveFields(MessageHandle hWrite);
    void LoadFields(MessageHandle hRead);
};

class CFloorTileMgr : public CQelBase {
public:
    CFloorTileMgr();

    static CFloorTileMgr* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    void Update() override;

    void Activate();
    void BuildTiles();
    void Deactivate();
    void DropTiles(int32_t nIndex);
    void LockTiles(int32_t nFirst, int32_t nLast);
    // A talent touched a tile of the grid.
    void OnTileStepped(ObjHandle hTile);
    ObjHandle FindTile(int64_t nNumber) const;
    // The tile at a list position, when it still is one; null otherwise.
    CFloorTile* TileAt(int64_t nPos) const;
    bool AllLit() const;

    int32_t m_bActive;
    int32_t m_bLightMode;
    int32_t m_bResetTiles;
    int32_t m_nStartingIndex;
    int32_t m_nEndingIndex;
    int32_t m_nTotalWidth;
    int32_t m_nWidth;
    std::string m_sBaseName;
    std::vector<ObjHandle> m_Tiles;  // row by row
    int32_t m_nRows;
    int32_t m_bStepped;  // a touch was handled this frame
    std::string m_sWinTriggerObject;
    std::string m_sWinTriggerMessage;
    float m_fTileTime;
    float m_fTileTimeOff;
    float m_fFlashTime;
    std::string m_sLitSprite[4];
    int32_t m_bToldNoWidth;  // the console heard of a grid without a width

private:
    void OnStatement(const CWordList& words);
    void SaveFields(MessageHandle hWrite);
    bool LoadFields(MessageHandle hRead);
};

// The flat sprite a tile shows while lit.
class CFloorTileSprite : public CQelBase {
public:
    CFloorTileSprite();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};

// The most tile numbers one grid build looks at.
constexpr int64_t kMaxTileProbes = 10000;

DECLARE_CLASS_RECORD(CFloorTile);
DECLARE_CLASS_RECORD(CFloorTileMgr);
DECLARE_CLASS_RECORD(CFloorTileSprite);
