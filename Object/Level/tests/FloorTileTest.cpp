// The floor-tile puzzle: grids built over numberings, touches toggling
// neighbours with wrap-around, one touch a frame, the win message, drops,
// locks, grid faults and the stored forms.
#include "Level/tests/LevelPuzzleFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

using level_puzzle_test::LevelPuzzleWorld;

class FloorTiles : public LevelPuzzleWorld {
protected:
    // Tiles "T<nn>" for each number, spaced along x.
    void MakeTiles(std::initializer_list<int> numbers, const char* sProps = "")
    {
        for (int n : numbers) {
            char sName[16];
            std::snprintf(sName, sizeof sName, "T%02d", n);
            ASSERT_NE(Make("CFloorTile", sName, sProps, {n * 50.0f, 20.0f, 300.0f}), nullptr);
        }
    }
    CFloorTile* Tile(int n)
    {
        char sName[16];
        std::snprintf(sName, sizeof sName, "T%02d", n);
        return CFloorTile::FromHandle(FirstNamed(sName));
    }
    CFloorTileMgr* MakeManager(const std::string& sProps)
    {
        Receiver("Win");
        return MakeAs<CFloorTileMgr>(
            "CFloorTileMgr", "Mgr",
            ("BaseName T;WinTriggerObject Win;WinTriggerMessage WON;" + sProps).c_str());
    }
    void Touch(CFloorTile* pTile) { Message(0, pTile->m_hObject, OBJMSG_SPELLTOUCH); }
    // Numbers of the lit tiles among these.
    std::set<int> Lit(std::initializer_list<int> numbers)
    {
        std::set<int> out;
        for (int n : numbers)
            if (Tile(n) && Tile(n)->m_bLit)
                out.insert(n);
        return out;
    }
    bool SpriteShown(CFloorTile* pTile)
    {
        return (m_Engine.GetObjFlags(pTile->m_hSprite) & OBJFLAG_VISIBLE) != 0;
    }
    float Alpha(ObjHandle h)
    {
        float r, g, b, a;
        m_Engine.GetColor(h, &r, &g, &b, &a);
        return a;
    }
};

TEST_F(FloorTiles, TouchesToggleTheTileAndItsWrappedNeighbours)
{
    MakeTiles({0, 1, 2, 3, 4, 5, 6, 7, 8});
    CFloorTileMgr* pMgr = MakeManager("Width 3;TotalWidth 3;StartingIndex 0;EndingIndex 8");
    ASSERT_NE(pMgr, nullptr);
    Text(pMgr->m_hObject, "ACTIVATE");
    ASSERT_EQ(pMgr->m_Tiles.size(), 9u);
    EXPECT_EQ(pMgr->m_nRows, 3);
    const auto all = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        int nTouched;
        std::set<int> lit;
    };
    const Case cases[] = {
        {4, {4, 1, 3, 5, 7}},
        {0, {0, 6, 2, 1, 3}},
        {8, {8, 5, 7, 6, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nTouched);
        for (int n : all)
            Tile(n)->SetLit(false);
        m_Engine.RunFrame();
        Touch(Tile(c.nTouched));
        EXPECT_EQ(Lit(all), c.lit);
    }
}

TEST_F(FloorTiles, GridOverAWiderNumbering)
{
    MakeTiles({11, 12, 13, 14, 21, 22, 23, 31, 32, 33, 34, 41});
    CFloorTileMgr* pMgr = MakeManager("Width 3;TotalWidth 10;StartingIndex 11;EndingIndex 33");
    Text(pMgr->m_hObject, "ACTIVATE");
    std::vector<std::string> names;
    for (ObjHandle h : pMgr->m_Tiles)
        names.push_back(m_Engine.GetNameOf(h));
    EXPECT_EQ(names, (std::vector<std::string>{"T11", "T12", "T13", "T21", "T22", "T23", "T31",
                                               "T32", "T33"}));
    EXPECT_EQ(pMgr->m_nRows, 3);
    EXPECT_EQ(pMgr->m_bActive, 1);
    EXPECT_EQ(Tile(11)->m_hManager, pMgr->m_hObject);
    EXPECT_EQ(Tile(14)->m_hManager, 0u);
}

TEST_F(FloorTiles, OneTouchAFrameAndLightModeOff)
{
    MakeTiles({0, 1, 2, 3});
    CFloorTileMgr* pMgr = MakeManager("Width 2;TotalWidth 2;StartingIndex 0;EndingIndex 3");
    Text(pMgr->m_hObject, "ACTIVATE");
    m_Engine.RunFrame();
    Touch(Tile(0));
    const std::set<int> after = Lit({0, 1, 2, 3});
    Touch(Tile(3));  // same frame: nothing
    EXPECT_EQ(Lit({0, 1, 2, 3}), after);
    m_Engine.RunFrame();
    Touch(Tile(3));
    EXPECT_NE(Lit({0, 1, 2, 3}), after);

    pMgr->m_bLightMode = 0;
    const std::set<int> before = Lit({0, 1, 2, 3});
    m_Engine.RunFrame();
    Touch(Tile(1));
    EXPECT_EQ(Lit({0, 1, 2, 3}), before);
    // The texts still work.
    Text(Tile(1)->m_hObject, "ON");
    EXPECT_EQ(Tile(1)->m_bLit, 1);
    Text(Tile(1)->m_hObject, "off");
    EXPECT_EQ(Tile(1)->m_bLit, 0);
    Text(Tile(1)->m_hObject, "ON 1");
    EXPECT_EQ(Tile(1)->m_bLit, 0);
}

TEST_F(FloorTiles, WinMessageAfterEveryTouchThatLeavesAllLit)
{
    // A 1 x 3 row: a touch toggles all three (up and down wrap onto itself
    // and toggle it twice more).
    MakeTiles({0, 1, 2});
    CFloorTileMgr* pMgr = MakeManager("Width 3;TotalWidth 3;StartingIndex 0;EndingIndex 2");
    Text(pMgr->m_hObject, "ACTIVATE");
    m_Engine.RunFrame();
    Touch(Tile(1));
    EXPECT_EQ(Lit({0, 1, 2}), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(Received(), std::vector<std::string>{"Win:WON"});
    m_Engine.RunFrame();
    Touch(Tile(1));
    EXPECT_TRUE(Lit({0, 1, 2}).empty());
    m_Engine.RunFrame();
    Touch(Tile(0));
    EXPECT_EQ(Received(), (std::vector<std::string>{"Win:WON", "Win:WON"}));
}

TEST_F(FloorTiles, GridFaultsDoNotHangOrDivide)
{
    MakeTiles({0, 1, 2, 3});
    // No Width: only the touched tile toggles, one console line.
    CFloorTileMgr* pMgr = MakeManager("StartingIndex 0;EndingIndex 3");
    Text(pMgr->m_hObject, "ACTIVATE");
    EXPECT_EQ(pMgr->m_Tiles.size(), 4u);
    m_Engine.RunFrame();
    Touch(Tile(2));
    m_Engine.RunFrame();
    Touch(Tile(3));
    EXPECT_EQ(Lit({0, 1, 2, 3}), (std::set<int>{2, 3}));
    size_t nLines = 0;
    for (const std::string& s : m_Engine.ConsoleLines())
        nLines += s.find("no Width") != std::string::npos;
    EXPECT_EQ(nLines, 1u);

    // A TotalWidth of 0 counts as the Width; a huge range stops after the
    // bounded number of probes.
    CFloorTileMgr* pWide = MakeAs<CFloorTileMgr>(
        "CFloorTileMgr", "Mgr2", "BaseName T;Width 2;StartingIndex 0;EndingIndex 2147483647");
    Text(pWide->m_hObject, "ACTIVATE");
    EXPECT_EQ(pWide->m_Tiles.size(), 4u);
    EXPECT_EQ(pWide->m_nRows, static_cast<int32_t>(kMaxTileProbes / 2));
}

TEST_F(FloorTiles, DropTimeline)
{
    MakeTiles({0, 1}, "Index 2;InitialStateOn 1");
    CFloorTileMgr* pMgr = MakeManager(
        "Width 2;TotalWidth 2;StartingIndex 0;EndingIndex 1;TileTime 1;FlashTime 1;TileTimeOff 1");
    Text(pMgr->m_hObject, "ACTIVATE");
    m_Engine.RunFrame();
    CFloorTile* pTile = Tile(0);
    ASSERT_NE(pTile->m_hSprite, 0u);
    EXPECT_TRUE(SpriteShown(pTile));
    const float fStart = m_Engine.GetGameTime();
    Text(pMgr->m_hObject, "DROPTILE 3");  // another group
    EXPECT_EQ(pTile->m_nTileState, FLOORTILE_IDLE);
    Text(pMgr->m_hObject, "DROPTILE 2");
    EXPECT_EQ(pTile->m_nTileState, FLOORTILE_DROPPING);
    struct Step {
        float fAt;  // seconds after the drop began
        int32_t nState;
        bool bSprite;
        float fAlpha;
        bool bSolid;
    };
    const Step steps[] = {
        {0.15f, FLOORTILE_DROPPING, false, 1.0f, true},  // first 200 ms hidden
        {0.30f, FLOORTILE_DROPPING, true, 1.0f, true},   // second shown
        {0.45f, FLOORTILE_DROPPING, false, 1.0f, true},
        {1.50f, FLOORTILE_DROPPING, false, 0.5f, true},  // fading out
        {2.20f, FLOORTILE_GONE, false, 0.0f, false},
        // Gone at the first frame past 2 s, back after the off time.
        {3.60f, FLOORTILE_RETURNING, false, 0.55f, true},
        {4.50f, FLOORTILE_IDLE, false, 1.0f, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.fAt);
        while (m_Engine.GetGameTime() - fStart < s.fAt - 0.001f)
            m_Engine.RunFrame();
        EXPECT_EQ(pTile->m_nTileState, s.nState);
        EXPECT_EQ(SpriteShown(pTile), s.bSprite);
        EXPECT_NEAR(Alpha(pTile->m_hObject), s.fAlpha, 0.06f);
        EXPECT_EQ((m_Engine.GetObjFlags(pTile->m_hObject) & OBJFLAG_SOLID) != 0, s.bSolid);
        // Touches count only while idle.
        const std::set<int> before = Lit({0, 1});
        m_Engine.RunFrame();
        Touch(pTile);
        if (s.nState != FLOORTILE_IDLE) {
            EXPECT_EQ(Lit({0, 1}), before);
        }
    }
}

TEST_F(FloorTiles, LockedTilesNeitherReactNorDrop)
{
    MakeTiles({0, 1, 2, 3});
    CFloorTileMgr* pMgr = MakeManager("Width 4;TotalWidth 4;StartingIndex 0;EndingIndex 3");
    Text(pMgr->m_hObject, "ACTIVATE;LOCKTILES 0 2");
    EXPECT_EQ(Tile(0)->m_bLocked + Tile(1)->m_bLocked + Tile(2)->m_bLocked, 3);
    EXPECT_EQ(Tile(3)->m_bLocked, 0);
    m_Engine.RunFrame();
    Touch(Tile(1));
    EXPECT_TRUE(Lit({0, 1, 2, 3}).empty());
    Text(pMgr->m_hObject, "DROPTILE 0");
    EXPECT_EQ(Tile(1)->m_nTileState, FLOORTILE_IDLE);
    EXPECT_EQ(Tile(3)->m_nTileState, FLOORTILE_DROPPING);
    // The unlocked tile toggles its locked neighbours.
    m_Engine.RunFrame();
    Text(pMgr->m_hObject, "LOCKTILES 9 9");
    Tile(3)->m_nTileState = FLOORTILE_IDLE;
    Touch(Tile(3));
    EXPECT_EQ(Lit({0, 1, 2, 3}), (std::set<int>{0, 2, 3}));
}

TEST_F(FloorTiles, EachActivateLeavesOneSpritePerTile)
{
    MakeTiles({0, 1});
    CFloorTileMgr* pMgr = MakeManager("Width 2;TotalWidth 2;StartingIndex 0;EndingIndex 1");
    Text(pMgr->m_hObject, "ACTIVATE");
    const ObjHandle hFirst = Tile(0)->m_hSprite;
    Text(pMgr->m_hObject, "ACTIVATE");
    m_Engine.RunFrame();
    EXPECT_NE(Tile(0)->m_hSprite, hFirst);
    size_t nSprites = 0;
    for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
        nSprites += ObjectDerivesFrom(h, "CFloorTileSprite");
    EXPECT_EQ(nSprites, 2u);
    // The sprite lies flat on the tile with the group's picture.
    Vector vScale{};
    m_Engine.GetScale(Tile(0)->m_hSprite, &vScale);
    EXPECT_FLOAT_EQ(vScale.x, 0.5f);
    EXPECT_FLOAT_EQ(PosOf(Tile(0)->m_hSprite).y, PosOf(Tile(0)->m_hObject).y + 1.0f);

    Text(pMgr->m_hObject, "DEACTIVATE");
    EXPECT_TRUE(pMgr->m_Tiles.empty());
    EXPECT_EQ(Tile(0)->m_hManager, 0u);
}

TEST_F(FloorTiles, ZeroTileTimeJumpsToTheEnd)
{
    MakeTiles({0});
    CFloorTileMgr* pMgr = MakeManager(
        "Width 1;TotalWidth 1;StartingIndex 0;EndingIndex 0;TileTime 0;FlashTime 0;TileTimeOff 0");
    Text(pMgr->m_hObject, "ACTIVATE;DROPTILE 0");
    for (int i = 0; i < 10; ++i)
        m_Engine.RunFrame();
    EXPECT_EQ(Tile(0)->m_nTileState, FLOORTILE_IDLE);
    EXPECT_FLOAT_EQ(Alpha(Tile(0)->m_hObject), 1.0f);
}

TEST_F(FloorTiles, SaveAndLoadMidDrop)
{
    MakeTiles({0, 1});
    CFloorTileMgr* pMgr =
        MakeManager("Width 2;TotalWidth 2;StartingIndex 0;EndingIndex 1;TileTime 2;FlashTime 1.5;"
                    "TileTimeOff 4;LitSprite0 a.spr");
    Text(pMgr->m_hObject, "ACTIVATE;DROPTILE 0;LOCKTILES 1 1");
    for (int i = 0; i < 10; ++i)
        m_Engine.RunFrame();
    CFloorTile* pTile = Tile(0);
    const std::vector<uint8_t> tileBytes = SaveBlockOf(pTile->m_hObject);
    const std::vector<uint8_t> mgrBytes = SaveBlockOf(pMgr->m_hObject);

    auto* pTileCopy = MakeAs<CFloorTile>("CFloorTile", "Copy", "");
    ASSERT_EQ(LoadBlockInto(pTileCopy->m_hObject, tileBytes), 0u);
    EXPECT_EQ(pTileCopy->m_hManager, pMgr->m_hObject);
    EXPECT_EQ(pTileCopy->m_nTileState, FLOORTILE_DROPPING);
    EXPECT_FLOAT_EQ(pTileCopy->m_fFlashTime, 1.5f);
    EXPECT_FLOAT_EQ(pTileCopy->m_fOffTime, 4.0f);
    EXPECT_NEAR(pTileCopy->m_fStateStart, pTile->m_fStateStart, 0.001f);
    EXPECT_EQ(pTileCopy->m_hSprite, pTile->m_hSprite);

    auto* pMgrCopy = MakeAs<CFloorTileMgr>("CFloorTileMgr", "Mgr2", "");
    ASSERT_EQ(LoadBlockInto(pMgrCopy->m_hObject, mgrBytes), 0u);
    EXPECT_EQ(pMgrCopy->m_Tiles, pMgr->m_Tiles);
    EXPECT_EQ(pMgrCopy->m_nWidth, 2);
    EXPECT_FLOAT_EQ(pMgrCopy->m_fFlashTime, 1.5f);
    EXPECT_FLOAT_EQ(pMgrCopy->m_fTileTime, 2.0f);
    EXPECT_EQ(pMgrCopy->m_sLitSprite[0], "a.spr");
    EXPECT_EQ(pMgrCopy->m_sWinTriggerObject, "Win");

    // A tile count that does not fit the block fails that load.
    std::vector<uint8_t> bad = mgrBytes;
    ClearReceived();
    // The count sits after the base block, seven dwords and the base name.
    const size_t nBase = SaveBlockOf(MakeAs<CQelBase>("CQelBase", "Q", "")->m_hObject).size();
    const size_t nCountAt = nBase + 7 * 4 + 2 + 1;
    ASSERT_LT(nCountAt + 4, bad.size());
    bad[nCountAt + 3] = 0x7F;
    EXPECT_NE(LoadBlockInto(pMgrCopy->m_hObject, bad), 0u);
    EXPECT_TRUE(m_Engine.ConsoleHas("entries do not fit"));
}

}  // namespace
