// The shield, the brain and the psychic chest: the shield's words against
// its states, SetActive, its attribute keys, touches and its effect; the
// brain's hits, its report to the owner and its immunity; the chest opening
// for the player once.
#include "Framework/ObjectMsgs.h"
#include "Level/Brain.h"
#include "Level/PsychicChest.h"
#include "Level/Shield.h"
#include "Level/tests/AILevelWorld.h"
#include "Player/Player.h"
#include "Protocol/MessageIds.h"

#include <ButeMgr.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>

namespace ailevel_test {
namespace {

constexpr char kShieldButes[] =
    "[BrainShield]\nTurnOnFX = \"ShieldUp\"\nTurnOffFX = \"ShieldDown\"\n"
    "OnFX = \"ShieldOn\"\nHitFX = \"ShieldHit\"\n"
    "TurnOnDuration = 1.0f\nTurnOffDuration = 1.0f\n"
    "XDim = 60.0f\nYDim = 80.0f\nZDim = 40.0f\n";

class BossPropsTest : public AILevelWorld {
protected:
    void SetUp() override
    {
        AILevelWorld::SetUp();
        const std::filesystem::path rez = engine_test::ProcessTempDir("ailevel_test_rez");
        std::filesystem::create_directories(rez / "Models" / "WorldObjects" / "GovtHQ");
        std::ofstream(rez / "Models" / "WorldObjects" / "GovtHQ" / "TreasureBox.abc")
            << kChestModel;
        StartWorld();
    }
    void TearDown() override
    {
        AILevelWorld::TearDown();
        g_ServerButes.ParseMemory("", "", 0);
    }
    void UseShieldButes()
    {
        ASSERT_TRUE(g_ServerButes.ParseMemory("butes", kShieldButes, std::strlen(kShieldButes)));
    }
    // The first player of the module (a player object without a client).
    ObjHandle SpawnPlayer(Vector vPos)
    {
        CObjectCreateRecord rec = VisibleRecord("Hero", vPos);
        BaseClass* p = SpawnFrom("CPlayer", &rec);
        return p ? p->m_hObject : 0;
    }
    // Client and object-effect messages whose bytes hold the text.
    size_t MessagesWith(const char* sText) const
    {
        const std::string s = sText;
        size_t n = 0;
        for (const auto* pList : {&m_Engine.ClientMessages(), &m_Engine.EffectMessages()})
            for (const engine::CapturedMessage& m : *pList)
                if (std::search(m.m_Data.begin(), m.m_Data.end(), s.begin(), s.end()) !=
                    m.m_Data.end())
                    ++n;
        return n;
    }
    uint8_t Untouchable(ObjHandle h)
    {
        auto* p = static_cast<CDestructibleModel*>(QelObjectOfClass(h, "CDestructibleModel"));
        return p ? p->m_bUntouchable : 0xFF;
    }
    ObjHandle SpawnShield(const char* sProps)
    {
        return Spawn("CShield", "Shield", {0, 0, 0}, "models/piece.abc", sProps);
    }
};

// ---------------------------------------------------------------------------
// Shield

struct ShieldCase {
    const char* sName;
    bool bStartActive;   // SetActive(true) first
    const char* sWords;  // sent in turn, '|' between texts
    int32_t nStateAtOnce;
    bool bFlagsUpAtOnce;
    int32_t nStateLater;       // 1.2 s later
    uint8_t nBossUntouchable;  // what the boss was last told
};

const ShieldCase kShieldCases[] = {
    {"OnWhileTurningOn", false, "TIMERSTART|on", SHIELD_TURNINGON, false, SHIELD_ON, 1},
    {"OffWhileTurningOff", true, "OFF|off", SHIELD_TURNINGOFF, false, SHIELD_OFF, 0},
    {"OnWhileTurningOff", true, "OFF|On", SHIELD_TURNINGON, true, SHIELD_ON, 1},
    {"OffNoTimer", true, "offnotimer", SHIELD_OFF, false, SHIELD_OFF, 1},
    {"TimerStartKeepsTheFlags", true, "TimerStart", SHIELD_TURNINGON, true, SHIELD_ON, 1},
    {"OnFromOff", false, "ON", SHIELD_TURNINGON, true, SHIELD_ON, 1},
};

class ShieldWords : public BossPropsTest, public ::testing::WithParamInterface<ShieldCase> {};

TEST_P(ShieldWords, AgainstTheStates)
{
    const ShieldCase& c = GetParam();
    UseShieldButes();
    const ObjHandle hBoss =
        Spawn("CDestructibleModel", "Boss", {0, 0, 0}, "models/piece.abc", "HitPoints 100");
    const ObjHandle hShield = SpawnShield("ShieldedObject Boss");
    ASSERT_TRUE(hBoss && hShield);
    m_Engine.RunFrames(4);  // the first update and the link
    CShield* p = CShield::FromHandle(hShield);
    ASSERT_EQ(p->m_Shielded.m_hTarget, hBoss);
    EXPECT_EQ(Untouchable(hBoss), 0);
    if (c.bStartActive) {
        InModule([&] { p->SetActive(true); });
        EXPECT_EQ(Untouchable(hBoss), 1);
    }
    std::string sWords = c.sWords;
    size_t nAt = 0;
    while (nAt <= sWords.size()) {
        const size_t nBar = sWords.find('|', nAt);
        const std::string sWord = sWords.substr(nAt, nBar == std::string::npos ? nBar : nBar - nAt);
        Text(0, hShield, sWord.c_str());
        if (nBar == std::string::npos)
            break;
        nAt = nBar + 1;
    }
    EXPECT_EQ(p->m_nShieldState, c.nStateAtOnce);
    EXPECT_EQ((m_Engine.GetObjFlags(hShield) & kShieldUpFlags) == kShieldUpFlags, c.bFlagsUpAtOnce);
    RunSeconds(1.2f);
    EXPECT_EQ(p->m_nShieldState, c.nStateLater);
    EXPECT_EQ((m_Engine.GetObjFlags(hShield) & kShieldUpFlags) == kShieldUpFlags,
              c.nStateLater == SHIELD_ON);
    EXPECT_EQ(Untouchable(hBoss), c.nBossUntouchable);
    EXPECT_EQ(p->IsAttackable(), c.nStateLater != SHIELD_OFF);
}

INSTANTIATE_TEST_SUITE_P(Table, ShieldWords, ::testing::ValuesIn(kShieldCases),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(BossPropsTest, AShieldReadsItsAttributesAndSendsItsEffect)
{
    UseShieldButes();
    m_Engine.ClearCaptures();
    const ObjHandle h = SpawnShield("StartOn 1");
    ASSERT_NE(h, 0u);
    m_Engine.RunFrame();
    CShield* p = CShield::FromHandle(h);
    EXPECT_EQ(p->m_sHitFX, CString("ShieldHit"));
    EXPECT_FLOAT_EQ(p->m_fTurnOnDuration, 1.0f);
    Vector vDims{};
    m_Engine.GetExtents(h, &vDims);
    EXPECT_FLOAT_EQ(vDims.x, 60.0f);
    EXPECT_FLOAT_EQ(vDims.y, 80.0f);
    EXPECT_FLOAT_EQ(vDims.z, 40.0f);
    EXPECT_EQ(m_Engine.GetObjFlags(h) & (kShieldUpFlags | 0x100000u), kShieldUpFlags | 0x100000u);
    // byte 1, dword effect id (0 without a shell), the name, dword 3.
    std::vector<uint8_t> expect = {1, 0, 0, 0, 0, 8, 0};
    for (char ch : std::string("ShieldOn"))
        expect.push_back(static_cast<uint8_t>(ch));
    for (uint8_t b : {3, 0, 0, 0})
        expect.push_back(b);
    size_t nFound = 0;
    for (const engine::CapturedMessage& m : m_Engine.EffectMessages())
        if (m.m_hObject == h) {
            ++nFound;
            EXPECT_EQ(m.m_Data, expect);
        }
    EXPECT_EQ(nFound, 1u);
}

TEST_F(BossPropsTest, AShieldWithoutItsAttributeKeysStillWorks)
{
    const ObjHandle h = SpawnShield("");
    ASSERT_NE(h, 0u);
    m_Engine.RunFrame();
    CShield* p = CShield::FromHandle(h);
    EXPECT_TRUE(p->m_sOnFX.IsEmpty());
    EXPECT_FLOAT_EQ(p->m_fTurnOnDuration, FLT_MIN);
    Vector vDims{};
    m_Engine.GetExtents(h, &vDims);
    EXPECT_FLOAT_EQ(vDims.x, 100.0f);
    EXPECT_EQ(p->m_nShieldState, SHIELD_OFF);
    Text(0, h, "ON");
    RunSeconds(0.3f);
    EXPECT_EQ(p->m_nShieldState, SHIELD_ON);
}

struct TouchCase {
    const char* sName;
    const char* sCaster;  // "player", "boss"
    const char* sTalent;
    bool bBounced;
    size_t nHitEffects;
};

const TouchCase kTouches[] = {
    {"PlayersProjectileBounces", "player", "AlBolt", true, 1},
    {"BossesOwnTalent", "boss", "AlBolt", false, 0},
    {"NonProjectile", "player", "AlSelf", false, 1},
};

class ShieldTouches : public BossPropsTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(ShieldTouches, OnlyThePlayersTalentsCount)
{
    const TouchCase& c = GetParam();
    UseShieldButes();
    const ObjHandle hPlayer = SpawnPlayer({400, 0, 0});
    ASSERT_NE(hPlayer, 0u);
    ASSERT_EQ(GetFirstPlayer() ? GetFirstPlayer()->m_hObject : 0u, hPlayer);
    const ObjHandle hBoss = SpawnActor("Boss", {0, 0, 0})->m_hObject;
    const ObjHandle hShield = SpawnShield("");
    m_Engine.RunFrame();
    CShield* p = CShield::FromHandle(hShield);
    InModule([&] { p->SetActive(true); });
    const ObjHandle hCaster = std::string(c.sCaster) == "player" ? hPlayer : hBoss;
    const ObjHandle hInst = Cast(c.sTalent, hCaster, 0, Vector{0, 0, 0});
    ASSERT_NE(hInst, 0u);
    m_Engine.SetVelocity(hInst, Vector{-200.0f, 0.0f, 0.0f});
    Vector vBefore{};
    m_Engine.GetPosition(hInst, &vBefore);
    m_Engine.ClearCaptures();
    InModule([&] { Touch(hShield, hInst); });
    CSpellInst* pInst = Inst(hInst);
    EXPECT_EQ(MessagesWith("ShieldHit"), c.nHitEffects);
    EXPECT_EQ(pInst->m_hOwner.m_hTarget == hShield, c.bBounced);
    if (c.bBounced) {
        EXPECT_EQ(pInst->m_bVelocityPending, 1);
        EXPECT_FLOAT_EQ(pInst->m_vPendingVelocity.x, 200.0f);
        Vector vAfter{};
        m_Engine.GetPosition(hInst, &vAfter);
        EXPECT_NEAR(vAfter.x, vBefore.x + 200.0f * m_Engine.GetFrameTime(), 0.01f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ShieldTouches, ::testing::ValuesIn(kTouches),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(BossPropsTest, TwoHitsWithinTwoSecondsShowOneHitEffect)
{
    UseShieldButes();
    const ObjHandle hPlayer = SpawnPlayer({400, 0, 0});
    const ObjHandle hShield = SpawnShield("");
    m_Engine.RunFrame();
    InModule([&] { CShield::FromHandle(hShield)->SetActive(true); });
    m_Engine.ClearCaptures();
    const ObjHandle h1 = Cast("AlSelf", hPlayer, 0), h2 = Cast("AlSelf", hPlayer, 0);
    InModule([&] { Touch(hShield, h1); });
    RunSeconds(1.0f);
    InModule([&] { Touch(hShield, h2); });
    EXPECT_EQ(MessagesWith("ShieldHit"), 1u);
    RunSeconds(1.1f);
    InModule([&] { Touch(hShield, h2); });
    EXPECT_EQ(MessagesWith("ShieldHit"), 2u);
}

TEST_F(BossPropsTest, AShieldKeepsItsStateThroughSaveAndLoad)
{
    UseShieldButes();
    const ObjHandle hBoss =
        Spawn("CDestructibleModel", "Boss", {0, 0, 0}, "models/piece.abc", "HitPoints 100");
    const ObjHandle hShield = SpawnShield("ShieldedObject Boss");
    m_Engine.RunFrames(2);
    Text(0, hShield, "OFF");
    CShield* p = CShield::FromHandle(hShield);
    InModule([&] { p->SetActive(true); });
    Text(0, hShield, "OFF");
    const uint32_t dwFlags = m_Engine.GetObjFlags(hShield);
    const std::vector<uint8_t> bytes = SaveBlockOf(hShield);
    p->m_nShieldState = SHIELD_ON;
    p->m_sHitFX = "";
    m_Engine.SetObjFlags(hShield, dwFlags | kShieldUpFlags);
    EXPECT_EQ(LoadBlockInto(hShield, bytes), 0u);
    EXPECT_EQ(p->m_nShieldState, SHIELD_TURNINGOFF);
    EXPECT_EQ(p->m_sHitFX, CString("ShieldHit"));
    EXPECT_EQ(p->m_Shielded.m_hTarget, hBoss);
    EXPECT_EQ(m_Engine.GetObjFlags(hShield), dwFlags);
    EXPECT_NEAR(p->m_PhaseTimer.m_fDuration, 1.0f, 1e-5f);
}

// ---------------------------------------------------------------------------
// Brain

class BrainTest : public BossPropsTest {
protected:
    ObjHandle SpawnBrain(const char* sOwner, int nHits = 4)
    {
        const std::string sProps = "InitFilename models/piece.abc;Destructible 1;NumberOfHits " +
                                   std::to_string(nHits) + ";Owner " + sOwner;
        return Spawn("CBrain", "Brain", {0, 0, 0}, "models/piece.abc", sProps.c_str());
    }
    float Health(ObjHandle h) { return CBrain::FromHandle(h)->m_Damage.GetHealth(); }
};

TEST_F(BrainTest, HitsCostOnePointAndOnlyThePlayersAreReported)
{
    const ObjHandle hPlayer = SpawnPlayer({400, 0, 0});
    const ObjHandle hBoss = SpawnActor("Boss", {-400, 0, 0})->m_hObject;
    const ObjHandle hFoe = SpawnActor("Foe", {0, 0, 400})->m_hObject;
    const ObjHandle hRock = SpawnProp("Rock", {0, 0, -400}, {5, 5, 5});
    const ObjHandle hBrain = SpawnBrain("Boss");
    ASSERT_TRUE(hPlayer && hBrain);
    m_Engine.RunFrame();
    ASSERT_FLOAT_EQ(Health(hBrain), 4.0f);
    m_Engine.ClearCaptures();

    struct Step {
        const char* sWhat;  // "heal", "untouchable", "player", "gun"
        float fWaitBefore;
        float fHealth;
        size_t nReports;
        size_t nFlashes;
    };
    const Step steps[] = {
        {"heal", 0.0f, 4.0f, 0, 0},   {"untouchable", 0.0f, 4.0f, 0, 0},
        {"player", 0.0f, 3.0f, 1, 1}, {"player", 1.0f, 3.0f, 1, 1},
        {"player", 4.1f, 2.0f, 2, 2}, {"gun", 1.0f, 2.0f, 2, 2},
        {"gun", 4.1f, 1.0f, 2, 2},
    };
    for (const Step& s : steps) {
        RunSeconds(s.fWaitBefore);
        const std::string sWhat = s.sWhat;
        if (sWhat == "heal")
            Hit(hRock, hBrain, 5.0f);
        else if (sWhat == "untouchable") {
            if (const MessageHandle h =
                    m_Engine.BeginObjectMessage(0, hBrain, OBJMSG_SETUNTOUCHABLE)) {
                m_Engine.WriteByte(h, 1);
                m_Engine.FinishMessage(h);
            }
            Hit(hRock, hBrain, -10.0f);
            if (const MessageHandle h =
                    m_Engine.BeginObjectMessage(0, hBrain, OBJMSG_SETUNTOUCHABLE)) {
                m_Engine.WriteByte(h, 0);
                m_Engine.FinishMessage(h);
            }
        } else if (sWhat == "player")
            Hit(Cast("AlBolt", hPlayer, 0, Vector{0, 0, 0}), hBrain, -30.0f);
        else if (sWhat == "gun")
            Hit(hRock, hBrain, -30.0f);
        EXPECT_FLOAT_EQ(Health(hBrain), s.fHealth) << sWhat << " after " << s.fWaitBefore;
        EXPECT_EQ(TestActor::Count(hBoss, OBJMSG_BRAINHIT), s.nReports) << sWhat;
        EXPECT_EQ(MessagesWith("BrainFlash"), s.nFlashes) << sWhat;
    }
    // The fourth counted hit, from an AI character's talent, destroys it
    // without a report.
    Hit(Cast("AlBolt", hFoe, 0, Vector{0, 0, 0}), hBrain, -0.5f);
    EXPECT_LE(Health(hBrain), 0.0f);
    EXPECT_EQ(TestActor::Count(hBoss, OBJMSG_BRAINHIT), 2u);
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.GetObjFlags(hBrain), 0u);
}

TEST_F(BrainTest, WithoutItsOwnerABrainTakesHitsSilently)
{
    const ObjHandle hPlayer = SpawnPlayer({400, 0, 0});
    const ObjHandle hBrain = SpawnBrain("Nobody", 2);
    m_Engine.RunFrame();
    m_Engine.ClearCaptures();
    Hit(Cast("AlBolt", hPlayer, 0, Vector{0, 0, 0}), hBrain, -3.0f);
    Hit(Cast("AlBolt", hPlayer, 0, Vector{0, 0, 0}), hBrain, -3.0f);
    EXPECT_FLOAT_EQ(Health(hBrain), 0.0f);
    EXPECT_EQ(MessagesWith("BrainFlash"), 0u);
}

TEST_F(BrainTest, ASavedBrainKeepsItsHealth)
{
    const ObjHandle hPlayer = SpawnPlayer({400, 0, 0});
    const ObjHandle hBrain = SpawnBrain("Boss", 4);
    SpawnActor("Boss", {-400, 0, 0});
    m_Engine.RunFrame();
    Hit(Cast("AlBolt", hPlayer, 0, Vector{0, 0, 0}), hBrain, -3.0f);
    ASSERT_FLOAT_EQ(Health(hBrain), 3.0f);
    SaveObjectsToFile("brain.sav", {hBrain});
    RestoreObjectsFromFile("spelltest", "bounds -4000 -4000 -4000 4000 4000 4000\n", "brain.sav");
    const ObjHandle hRestored = FirstNamed("Brain");
    ASSERT_NE(hRestored, 0u);
    m_Engine.RunFrame();
    CBrain* p = CBrain::FromHandle(hRestored);
    EXPECT_FLOAT_EQ(p->m_Damage.GetHealth(), 3.0f);
    EXPECT_EQ(p->m_nNumberOfHits, 4);
    EXPECT_EQ(p->m_sOwner, CString("Boss"));
    // Still immune from the reported hit.
    EXPECT_GT(p->m_HitTimer.m_fDuration, 4.9f);
    EXPECT_FALSE(p->m_HitTimer.IsDone());
}

// ---------------------------------------------------------------------------
// Psychic chest

TEST_F(BossPropsTest, TheChestOpensForThePlayerOnce)
{
    const ObjHandle hPlayer = SpawnPlayer({400, 0, 0});
    const ObjHandle hOther = SpawnActor("Other", {-400, 0, 0})->m_hObject;
    const ObjHandle hChest = Spawn("CPsychicChest", "Chest", {0, 0, 0}, "", "Small 0");
    ASSERT_NE(hChest, 0u);
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.GetObjFlags(hChest), 0xB6201u);
    EXPECT_EQ(m_Engine.CurrentAnimation(hChest), m_Engine.FindAnimation(hChest, "Closed"));
    Vector vDims{};
    m_Engine.GetExtents(hChest, &vDims);
    EXPECT_FLOAT_EQ(vDims.y, 15.0f);
    CPsychicChest* p = CPsychicChest::FromHandle(hChest);
    m_Engine.ClearCaptures();

    Touch(hChest, hOther);
    EXPECT_EQ(p->m_bClosed, 1);
    Touch(hChest, hPlayer);
    EXPECT_EQ(p->m_bClosed, 0);
    EXPECT_EQ(p->m_hOpener, hPlayer);
    EXPECT_EQ(m_Engine.CurrentAnimation(hChest), m_Engine.FindAnimation(hChest, "Opening"));
    EXPECT_FALSE(m_Engine.GetAnimationLoop(hChest));
    Touch(hChest, hPlayer);
    EXPECT_EQ(MessagesWith("ChestOpening"), 1u);
    EXPECT_EQ(MessagesWith("ChestOpen"), 1u);  // "ChestOpening" holds it

    // The key of the opening animation.
    char sKey[] = "opened";
    m_Engine.SendEngineMessage(hChest, ENGMSG_ANIMKEY, sKey, 0.0f);
    EXPECT_EQ(MessagesWith("ChestOpening"), 1u);
    EXPECT_EQ(MessagesWith("ChestOpen"), 2u);
}

}  // namespace
}  // namespace ailevel_test
