// Environmental areas on the in-process engine: circle and line layouts,
// growth against a wall, the mask against IsInside, tile delays, drain and
// heal, motion, solid tiles, save and load, removal, and the innocent rule.
#include "Talents/tests/EffectTestWorld.h"

#include "AI/AIBase.h"
#include "Protocol/MessageIds.h"
#include "Talents/EnvEffect.h"

#include <cmath>
#include <set>

using namespace effect_test;

namespace {

constexpr char kFloor[] = "box -3000 -100 -3000 3000 0 3000\n";

class EnvEffectTest : public EffectWorld {
protected:
    // An area set up at the position with no talent behind it.
    CEnvEffect* MakeArea(Vector vPos, int nShape, int nAttribute, int nRadius,
                         Vector vCasterOffset = {0, 0, 1}, float fGrowth = 0.0f)
    {
        CEnvEffect* pArea = nullptr;
        InModule([&] {
            CObjectCreateRecord rec = VisibleRecord("Area", vPos);
            BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("CEnvEffect"), &rec);
            pArea = p ? CEnvEffect::FromHandle(p->m_hObject) : nullptr;
            if (!pArea)
                return;
            CEnviroEffect effect;
            effect.m_nShape = nShape;
            effect.m_nAttribute = nAttribute;
            effect.m_nRadius = nRadius;
            effect.m_fGrowthDuration = fGrowth;
            effect.m_fRateOfEffect = -5.0f;
            pArea->m_vCasterOffset = vCasterOffset;
            pArea->Setup(0, &effect);
        });
        return pArea;
    }
    static std::set<std::pair<int, int>> TileCells(const CEnvEffect* pArea)
    {
        std::set<std::pair<int, int>> out;
        for (int x = 0; x < 8; ++x)
            for (int z = 0; z < 8; ++z)
                if (pArea->m_Cells[x][z].m_hTile)
                    out.insert({x, z});
        return out;
    }
};

TEST_F(EnvEffectTest, CircleTileCountsByRadiusInOpenGround)
{
    StartWorld(kFloor);
    const int kTiles[] = {4, 4, 12, 32, 52, 58, 58};
    for (int r = 0; r <= 6; ++r) {
        CEnvEffect* pArea = MakeArea({0, 10, 0}, SHAPE_CIRCLE, ENVATTR_HEALTH, r);
        ASSERT_NE(pArea, nullptr);
        EXPECT_EQ(pArea->TileCount(), kTiles[r]) << "radius " << r;
        if (r == 6) {
            const std::set<std::pair<int, int>> missing = {{0, 0}, {1, 0}, {0, 1},
                                                           {7, 0}, {0, 7}, {7, 7}};
            for (int x = 0; x < 8; ++x)
                for (int z = 0; z < 8; ++z)
                    EXPECT_EQ(pArea->m_Cells[x][z].m_hTile == 0, missing.count({x, z}) == 1)
                        << x << "," << z;
        }
        m_Engine.DeleteObject(pArea->m_hObject);
        m_Engine.RunFrame();
    }
    // A ring makes nothing.
    EXPECT_EQ(MakeArea({0, 10, 0}, SHAPE_RING, ENVATTR_HEALTH, 5)->TileCount(), 0);
}

TEST_F(EnvEffectTest, AWallStopsTheGrowth)
{
    StartWorld("box -3000 -100 -3000 3000 0 3000\nbox 80 0 -1000 100 300 1000\n");
    CEnvEffect* pArea = MakeArea({0, 10, 0}, SHAPE_CIRCLE, ENVATTR_HEALTH, 6);
    EXPECT_GT(pArea->TileCount(), 4);
    EXPECT_LT(pArea->TileCount(), 58);
    for (const auto& [x, z] : TileCells(pArea))
        EXPECT_LT(pArea->m_Cells[x][z].m_vPos.x, 80.0f) << x << "," << z;
}

TEST_F(EnvEffectTest, ALineInEachOctant)
{
    StartWorld(kFloor);
    using Cells = std::set<std::pair<int, int>>;
    const Cells kArms[4] = {{{3, 3}, {2, 3}, {1, 3}, {4, 3}, {5, 3}},
                            {{3, 3}, {2, 2}, {1, 1}, {4, 4}, {5, 5}},
                            {{3, 3}, {3, 2}, {3, 1}, {3, 4}, {3, 5}},
                            {{3, 3}, {2, 4}, {1, 5}, {4, 2}, {5, 1}}};
    for (int k = 0; k < 8; ++k) {
        // Octant k holds the directions from (k - 1/2) to (k + 1/2) eighths of a turn.
        const double a = k * 3.14159265358979 / 4.0 - 0.3;
        const Vector vOffset{static_cast<float>(100 * std::sin(a)), 0,
                             static_cast<float>(100 * std::cos(a))};
        CEnvEffect* pArea = MakeArea({0, 10, 0}, SHAPE_LINE, ENVATTR_HEALTH, 3, vOffset);
        EXPECT_EQ(TileCells(pArea), kArms[k & 3]) << "octant " << k;
        m_Engine.DeleteObject(pArea->m_hObject);
        m_Engine.RunFrame();
    }
}

TEST_F(EnvEffectTest, ASolidLineSkipsACellWhereSomeoneStands)
{
    StartWorld(kFloor);
    // The line will stand at P = (-32, 15, -32); cell (2, 3) lies at
    // (P.x - 96, P.z + 32).
    SpawnRec("Bystander", {-128, 10, 0});
    CEnvEffect* pArea = MakeArea({0, 10, 0}, SHAPE_LINE, ENVATTR_SOLID, 3, {-1, 0, 3});
    const std::set<std::pair<int, int>> expected = {{3, 3}, {1, 3}, {4, 3}, {5, 3}};
    EXPECT_EQ(TileCells(pArea), expected);
}

TEST_F(EnvEffectTest, EveryMaskBitAgreesWithIsInside)
{
    StartWorld(kFloor);
    RecActor* pProbe = SpawnRec("Probe", {0, 10, 0});
    for (const int nShape : {SHAPE_CIRCLE, SHAPE_LINE}) {
        SCOPED_TRACE(nShape);
        CEnvEffect* pArea = MakeArea({0, 10, 0}, nShape, ENVATTR_HEALTH, 5, {30, 0, 100});
        m_Engine.RunFrames(2);  // every tile has shown (growth time 0)
        const Vector a = PosOf(pArea->m_hObject);
        int nInside = 0;
        for (int x = 0; x < 8; ++x) {
            for (int z = 0; z < 8; ++z) {
                const Vector vCell{a.x - 224.0f + 64.0f * x, a.y, a.z + 224.0f - 64.0f * z};
                m_Engine.PlaceObject(pProbe->m_hObject, vCell);
                const bool bTile = pArea->m_Cells[x][z].m_hTile != 0;
                EXPECT_EQ(pArea->IsInside(pProbe->m_hObject), bTile) << x << "," << z;
                nInside += bTile ? 1 : 0;
            }
        }
        EXPECT_EQ(nInside, pArea->TileCount());
        m_Engine.DeleteObject(pArea->m_hObject);
        m_Engine.RunFrame();
    }
}

TEST_F(EnvEffectTest, TilesAppearRingByRing)
{
    const float kNaN = std::nanf("");
    struct Case {
        float fGrowth;
        int nRing;
        float fDelay;
    } kCases[] = {{3.0f, 1, 0.001f},  {3.0f, 2, 1.001f}, {3.0f, 5, 4.001f},
                  {-3.0f, 3, 0.001f}, {kNaN, 4, 0.001f}, {INFINITY, 2, 0.001f}};
    for (const Case& c : kCases)
        EXPECT_FLOAT_EQ(EnvTileDelay(c.fGrowth, c.nRing), c.fDelay) << c.fGrowth << " " << c.nRing;

    StartWorld(kFloor);
    CEnvEffect* pArea = MakeArea({0, 10, 0}, SHAPE_CIRCLE, ENVATTR_HEALTH, 5, {0, 0, 1}, 3.0f);
    auto bits = [&] {
        int n = 0;
        for (const uint8_t b : pArea->m_CellBits)
            for (int i = 0; i < 8; ++i)
                n += (b >> i) & 1;
        return n;
    };
    const int kRingTotals[] = {4, 12, 32, 52, 58};  // tiles of rings up to 1..5
    for (int nRing = 1; nRing <= 5; ++nRing) {
        // Ring n shows after (n - 1) s: run to just past that moment.
        while (m_Engine.GetGameTime() < static_cast<float>(nRing - 1) + 0.1f)
            m_Engine.RunFrame();
        EXPECT_EQ(bits(), kRingTotals[nRing - 1]) << "ring " << nRing;
    }
}

TEST_F(EnvEffectTest, DrainAndHealOnceASecondSparingFriends)
{
    StartWorld(kFloor);
    RecActor* pCaster = SpawnRec("Caster", {-1500, 10, 0});
    RecActor* pEnemy = SpawnRec("Enemy", {0, 20, 0});
    RecActor* pFriend = SpawnRec("Friend", {64, 20, 64});
    pFriend->GetDamage().m_nProtectTotem = TOTEM_FIRE;
    pFriend->GetDamage().m_ProtectTimer.Start(1000.0f);
    for (const char* sRate : {"-5.0", "5.0"}) {
        SCOPED_TRACE(sRate);
        const std::string sKey = std::string("TiArea") + sRate;
        AddTalents(
            Talent(sKey, "SPELL_TYPE=POINT\nSUBTYPE=NONE\nMODIFIER=NONE\n",
                   {{0.0f, ""},
                    {20.0f, Effect("ENV_EFFECT", std::string("Shape=CIRCLE\nAttribute=HEALTH\n"
                                                             "Radius=4\nRateOfEffect=") +
                                                     sRate + "\n")},
                    {0.25f, ""}}));
        const ObjHandle h = Cast(sKey.c_str(), pCaster->m_hObject, 0, Vector{0, 10, 0});
        m_Engine.RunFrames(2);
        ASSERT_NE(Inst(h)->m_hEnvEffect.m_hTarget, 0u);
        Inbox().clear();
        m_Engine.RunFrames(12);  // 3 s
        const std::vector<Received> enemy = Got(pEnemy->m_hObject, OBJMSG_ALTERHEALTH);
        EXPECT_EQ(enemy.size(), 3u);
        for (const Received& r : enemy) {
            EXPECT_EQ(r.hFrom, Inst(h)->m_hEnvEffect.m_hTarget);
            EXPECT_FLOAT_EQ(r.fValue, std::stof(sRate));
        }
        EXPECT_EQ(Got(pFriend->m_hObject, OBJMSG_ALTERHEALTH).size(), sRate[0] == '-' ? 0u : 3u);
        EXPECT_TRUE(Got(pCaster->m_hObject, OBJMSG_ALTERHEALTH).empty());
        // The area goes with its instance.
        const ObjHandle hArea = Inst(h)->m_hEnvEffect.m_hTarget;
        InModule([&] { Inst(h)->Remove(); });
        m_Engine.RunFrame();
        EXPECT_EQ(m_Engine.ObjectOf(hArea), nullptr);
    }
}

TEST_F(EnvEffectTest, MotionScalesHorizontalSpeedSparingFriendsBelowOne)
{
    StartWorld(kFloor);
    RecActor* pEnemy = SpawnRec("Enemy", {0, 20, 0});
    CEnvEffect* pArea = MakeArea({0, 10, 0}, SHAPE_CIRCLE, ENVATTR_MOTION, 4);
    pArea->m_fRateOfEffect = 0.5f;
    m_Engine.RunFrames(2);
    CContainerContact contact{{0, 0, 0}, {100, 30, -40}, pEnemy->m_hObject};
    InModule(
        [&] { m_Engine.SendEngineMessage(pArea->m_hObject, ENGMSG_CONTAINEREFFECT, &contact, 0); });
    EXPECT_FLOAT_EQ(contact.m_vVelocity.x, 50.0f);
    EXPECT_FLOAT_EQ(contact.m_vVelocity.y, 30.0f);
    EXPECT_FLOAT_EQ(contact.m_vVelocity.z, -20.0f);
    // The mask message carries the rate of a motion area.
    const auto masks = Effects(SFX_ENV_EFFECT);
    ASSERT_FALSE(masks.empty());
    EXPECT_EQ(masks.back().size(), 1u + 1u + 8u + 4u);
}

TEST_F(EnvEffectTest, AKilledSolidTileClearsItsBit)
{
    StartWorld(kFloor);
    RecActor* pProbe = SpawnRec("Probe", {-32, 20, 32});
    CEnvEffect* pArea = MakeArea({0, 10, 0}, SHAPE_CIRCLE, ENVATTR_SOLID, 1);
    m_Engine.RunFrames(2);
    EXPECT_TRUE(pArea->IsInside(pProbe->m_hObject));
    CEnvTile* pTile = CEnvTile::FromHandle(pArea->m_Cells[3][3].m_hTile);
    ASSERT_NE(pTile, nullptr);
    EXPECT_EQ(m_Engine.GetObjFlags(pTile->m_hObject) & OBJFLAG_SOLID, OBJFLAG_SOLID);
    InModule([&] { pTile->m_Damage.SetHealth(0.0f, 0, false); });
    m_Engine.RunFrame();
    EXPECT_FALSE(pArea->IsInside(pProbe->m_hObject));
}

TEST_F(EnvEffectTest, SaveAndLoadKeepTheAreaAndItsTiles)
{
    StartWorld(kFloor);
    CEnvEffect* pArea = MakeArea({0, 10, 0}, SHAPE_CIRCLE, ENVATTR_KESMIR, 3, {1, 2, 3}, 1.0f);
    m_Engine.RunFrames(8);
    std::vector<ObjHandle> objects{pArea->m_hObject};
    for (const auto& [x, z] : TileCells(pArea))
        objects.push_back(pArea->m_Cells[x][z].m_hTile);
    uint8_t bits[8];
    std::memcpy(bits, pArea->m_CellBits, 8);
    const Vector vPos = PosOf(pArea->m_hObject);
    CEnvEffect::EnvCell cell34 = pArea->m_Cells[3][4];
    {
        m_Engine.SetDiskFolder(engine_test::ProcessTempDir("env_effect_saves").string());
        CEngineStream* pOut = nullptr;
        ASSERT_EQ(m_Engine.Utility()->OpenDiskFile("area.sav", "wb", &pOut), 0u);
        const ObjListHandle hList = m_Engine.NewObjectList();
        for (ObjHandle h : objects)
            m_Engine.AppendToObjectList(hList, h);
        ASSERT_EQ(m_Engine.WriteObjectsToStream(pOut, hList, nullptr, 1), 0u);
        m_Engine.FreeObjectList(hList);
        pOut->Release();
    }
    RestoreObjectsFromFile("spelltest", "bounds -4000 -4000 -4000 4000 4000 4000\n", "area.sav");
    CEnvEffect* pLoaded = CEnvEffect::FromHandle(FirstNamed("Area"));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(std::memcmp(pLoaded->m_CellBits, bits, 8), 0);
    EXPECT_EQ(pLoaded->TileCount(), 32);
    EXPECT_EQ(pLoaded->m_nAttribute, ENVATTR_KESMIR);
    EXPECT_FLOAT_EQ(pLoaded->m_vCasterOffset.z, 3.0f);
    EXPECT_FLOAT_EQ(PosOf(pLoaded->m_hObject).y, vPos.y);  // not raised again
    const CEnvEffect::EnvCell& c = pLoaded->m_Cells[3][4];
    EXPECT_EQ(c.m_nGrowDirs, cell34.m_nGrowDirs);
    EXPECT_FLOAT_EQ(c.m_vPos.x, cell34.m_vPos.x);
    CEnvTile* pTile = CEnvTile::FromHandle(c.m_hTile);
    ASSERT_NE(pTile, nullptr);
    EXPECT_EQ(pTile->m_hArea, pLoaded->m_hObject);
    EXPECT_EQ(pTile->m_nCellIndex, EnvCellIndex(3, 4));
    EXPECT_EQ(pTile->m_nHitPoints, 100);
}

TEST_F(EnvEffectTest, RemoveSpellObjectByClass)
{
    StartWorld(kFloor);
    const ObjHandle hCaster = SpawnRec("Caster", {-1500, 10, 0})->m_hObject;
    CEnvEffect* pArea = MakeArea({0, 10, 0}, SHAPE_CIRCLE, ENVATTR_HEALTH, 2);
    const ObjHandle hArea = pArea->m_hObject, hTile = pArea->m_Cells[3][3].m_hTile;
    InModule([&] { RemoveSpellObject(hTile); });
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.ObjectOf(hArea), nullptr);
    EXPECT_EQ(m_Engine.ObjectOf(hTile), nullptr);  // the area took its tiles

    AddTalents(Talent("TiPlain", "SPELL_TYPE=SELF\nSUBTYPE=NONE\nMODIFIER=NONE\n",
                      {{0.0f, ""}, {20.0f, ""}, {0.25f, ""}}));
    const ObjHandle hPlain = Cast("TiPlain", hCaster, 0);
    InModule([&] { RemoveSpellObject(hPlain); });
    m_Engine.RunFrame();
    EXPECT_NE(m_Engine.ObjectOf(hPlain), nullptr);  // holds no area: stays
    CEnvEffect* pOwned = MakeArea({0, 10, 0}, SHAPE_CIRCLE, ENVATTR_HEALTH, 1);
    Inst(hPlain)->m_hEnvEffect.Link(hPlain, pOwned->m_hObject);
    InModule([&] { RemoveSpellObject(hPlain); });
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.ObjectOf(hPlain), nullptr);
}

// An engine that does not know the area class: the talent tells every
// client's console and makes no area.
class EnvEffectClassUnknown : public EffectWorld {
protected:
    void SetUp() override
    {
        m_Hidden = {"CEnvEffect"};
        EffectWorld::SetUp();
    }
};

TEST_F(EnvEffectClassUnknown, TheTalentReportsTheMissingClassAndMakesNoArea)
{
    StartWorld(kFloor);
    ASSERT_EQ(m_Engine.FindClass("CEnvEffect"), 0u);
    RecActor* pCaster = SpawnRec("Caster", {-1500, 10, 0});
    AddTalents(Talent("TiNoAreaClass", "SPELL_TYPE=POINT\nSUBTYPE=NONE\nMODIFIER=NONE\n",
                      {{0.0f, ""},
                       {20.0f, Effect("ENV_EFFECT", "Shape=CIRCLE\nAttribute=HEALTH\nRadius=2\n")},
                       {0.25f, ""}}));
    m_Engine.ClearCaptures();
    const ObjHandle h = Cast("TiNoAreaClass", pCaster->m_hObject, 0, Vector{0, 10, 0});
    m_Engine.RunFrames(2);
    ASSERT_TRUE(m_Engine.ObjectExists(h));
    EXPECT_EQ(Inst(h)->m_hEnvEffect.m_hTarget, 0u);
    EXPECT_EQ(Inst(h)->m_nPushMode, SPELLPUSH_NONE);
    const std::string sLine = "GetClass failed in SpellInst on line 2031";
    size_t nLines = 0;
    for (const engine::CapturedMessage& m : m_Engine.ClientMessages()) {
        const std::string sData(m.m_Data.begin(), m.m_Data.end());
        if (m.m_hClient == 0 && m.m_nId == SMSG_CONSOLE_TEXT &&
            sData.find(sLine) != std::string::npos)
            ++nLines;
    }
    EXPECT_GE(nLines, 1u);
}

// ---------------------------------------------------------------------------
// The innocent rule

ObjHandle s_hFirstPlayer = 0;
bool s_bAlternate = false;

TEST_F(EnvEffectTest, HurtingAnInnocentFailsTheFirstPlayersMission)
{
    StartWorld(kFloor);
    RecActor* pPlayer = SpawnRec("Player", {-500, 10, 0});
    RecActor* pPet = SpawnRec("Pet", {-400, 10, 0});
    pPlayer->m_SummonedCreature1.Link(pPlayer->m_hObject, pPet->m_hObject);
    CObjectCreateRecord rec = VisibleRecord("Innocent", {0, 10, 0});
    CopyRecordText(rec.m_sFilename, "models/actor.abc");
    CAIBase* pAI = CAIBase::FromHandle(SpawnFrom("CAIBase", &rec)->m_hObject);
    ASSERT_NE(pAI, nullptr);
    s_hFirstPlayer = pPlayer->m_hObject;
    const ActorDialogueHooks saved = g_ActorDialogueHooks;
    g_ActorDialogueHooks.m_pfnFirstPlayer = [] { return s_hFirstPlayer; };
    g_ActorDialogueHooks.m_pfnFirstPlayerIsAlternate = [] { return s_bAlternate; };
    AddTalents(Talent("TiPlain", "SPELL_TYPE=SELF\nSUBTYPE=NONE\nMODIFIER=NONE\n",
                      {{0.0f, ""}, {20.0f, ""}, {0.25f, ""}}));
    const ObjHandle hPetTalent = Cast("TiPlain", pPet->m_hObject, 0);
    const ObjHandle hOtherTalent = Cast("TiPlain", pAI->m_hObject, 0);
    CEnvEffect* pArea = MakeArea({0, 10, 0}, SHAPE_CIRCLE, ENVATTR_MOTION, 1);
    pArea->m_hSpellInst.Link(pArea->m_hObject, hPetTalent);

    struct Case {
        const char* sName;
        ObjHandle hDamager;
        int32_t nAlignment;
        bool bAlternate;
        bool bSummoned;
        size_t nSent;
    } kCases[] = {
        {"the first player itself", pPlayer->m_hObject, 0, false, false, 1},
        {"a talent of the player's creature", hPetTalent, 0, false, false, 1},
        {"an area of that talent", pArea->m_hObject, 0, false, false, 1},
        {"someone else's talent", hOtherTalent, 0, false, false, 0},
        {"no damager", 0, 0, false, false, 0},
        {"the second character is played", pPlayer->m_hObject, 0, true, false, 0},
        {"not in group 0", pPlayer->m_hObject, 1, false, false, 0},
        {"a summoned character", pPlayer->m_hObject, 0, false, true, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sName);
        Inbox().clear();
        s_bAlternate = c.bAlternate;
        pAI->m_nAlignment = c.nAlignment;
        if (c.bSummoned)
            pAI->m_hSummoner.Link(pAI->m_hObject, pPet->m_hObject);
        else
            pAI->m_hSummoner.Unlink();
        InModule([&] { pAI->CheckMissionFailedInnocent(c.hDamager); });
        const std::vector<Received> got = Got(pPlayer->m_hObject, OBJMSG_TRIGGER);
        EXPECT_EQ(got.size(), c.nSent);
        if (!got.empty()) {
            EXPECT_EQ(got[0].hFrom, pAI->m_hObject);
        }
    }
    g_ActorDialogueHooks = saved;
    s_bAlternate = false;
}

}  // namespace
