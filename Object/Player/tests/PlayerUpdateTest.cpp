// The player's frame on the in-process engine: walking from client input,
// resynchronisation, the input queue's bound, falls, the client-state report,
// the checks of client messages and trigger commands; saved games and the
// player's record through the shell.
#include "Framework/ObjectMsgs.h"
#include "Framework/TriggerMsgs.h"
#include "Multiplayer/MultiplayerShell.h"
#include "Player/Player.h"
#include "Shell/Connection.h"
#include "Shell/GameClient.h"
#include "Shell/SaveFiles.h"
#include "tests/ShellTestWorld.h"
#include "tests/SpellTextHelpers.h"
#include "Player/tests/PlayerUpdateWorld.h"
#include "tests/FileSizeLimit.h"

#include <TestClient.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

namespace shell_test {
namespace {

TEST(PlayerReport, HeadingBytesAndInputDurations)
{
    EXPECT_EQ(HeadingByte(0.0f, 1.0f), 127);
    EXPECT_EQ(HeadingByte(0.0f, -1.0f), 255);
    EXPECT_EQ(HeadingByte(-1.0f, 0.0f), 63);
    EXPECT_FLOAT_EQ(InputDuration(0), 0.001f);
    EXPECT_NEAR(InputDuration(65535), 0.2f, 1e-5f);
}

TEST_F(PlayerUpdateTest, RunningInputMovesThePlayerByItsRunSpeedAndAStopGivesIdle)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    ASSERT_TRUE(m_pClient->m_bReady);
    const Vector vStart = PositionOf(pPlayer->m_hObject);
    Walk(20);
    const Vector vEnd = PositionOf(pPlayer->m_hObject);
    const float fMoved = std::hypot(vEnd.x - vStart.x, vEnd.z - vStart.z);
    EXPECT_NEAR(fMoved, pPlayer->GetRunSpeed(), pPlayer->GetRunSpeed() * 0.15f);
    EXPECT_GT(vEnd.z, vStart.z);
    ASSERT_NE(pPlayer->GetCurrentState(), nullptr);
    EXPECT_EQ(pPlayer->GetCurrentState()->GetType(), PLAYERSTATE_MOVE);
    EXPECT_GT(Count(SMSG_PLAYER_STATE), 0u);

    SendStop();
    Run(2);
    EXPECT_EQ(pPlayer->GetCurrentState()->GetType(), PLAYERSTATE_IDLE);
}

// A solid figure as big as the player stands against its side, as near as
// a move ends before what it meets: a walk along that side (whose heading
// leans a hair towards the one side or the other) slides past the figure
// instead of sticking to it, and does not walk into it.
class SideFigureTest : public PlayerUpdateTest, public ::testing::WithParamInterface<float> {};

TEST_P(SideFigureTest, AWalkAlongAFigureTouchingThePlayersSideSlidesPastIt)
{
    const float fSide = GetParam();
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    const Vector vStart = PositionOf(pPlayer->m_hObject);
    Vector vHalf{};
    m_Engine.GetExtents(pPlayer->m_hObject, &vHalf);
    ASSERT_GT(vHalf.x, 0.0f);
    const float fApart = 2.0f * vHalf.x + 0.001f;
    CObjectCreateRecord rec =
        VisibleRecord("Figure", Vector{vStart.x + fSide * fApart, vStart.y, vStart.z});
    rec.m_dwFlags |= OBJFLAG_SOLID;
    BaseClass* pFigure = SpawnFrom("BaseClass", &rec);
    ASSERT_NE(pFigure, nullptr);
    m_Engine.SetExtents(pFigure->m_hObject, vHalf);
    const Vector vFigure = PositionOf(pFigure->m_hObject);
    for (int i = 0; i < 20; ++i) {
        Walk(1);
        const Vector v = PositionOf(pPlayer->m_hObject);
        const bool bInside = std::fabs(v.x - vFigure.x) < 2.0f * vHalf.x - 0.01f &&
                             std::fabs(v.z - vFigure.z) < 2.0f * vHalf.z - 0.01f;
        ASSERT_FALSE(bInside) << "walked into the figure at frame " << i;
    }
    const Vector vEnd = PositionOf(pPlayer->m_hObject);
    EXPECT_NEAR(vEnd.z - vStart.z, pPlayer->GetRunSpeed(), pPlayer->GetRunSpeed() * 0.15f);
}

INSTANTIATE_TEST_SUITE_P(PlayerUpdate, SideFigureTest, ::testing::Values(1.0f, -1.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return std::string(info.param > 0.0f ? "FigureAtPlusX"
                                                                  : "FigureAtMinusX");
                         });

// Input that comes while the client's join (or its join after a load) is
// under way: the newest record wins when the join is ready, so a walk and
// the stop after it never come apart.
struct JoinInputCase {
    const char* sName;
    bool bAfterLoad;
    bool bStopLast;
};
class JoinInputTest : public PlayerUpdateTest, public ::testing::WithParamInterface<JoinInputCase> {};

TEST_P(JoinInputTest, TheNewestRecordWins)
{
    const JoinInputCase& c = GetParam();
    if (c.bAfterLoad) {
        ASSERT_NE(Ready(), nullptr);
        Walk(5);
        SendStop();
        Run(2);
        SaveAs("walk1");
        Run(1);
        Send(CMSG_LOAD_GAME, {5, 0, 'w', 'a', 'l', 'k', '1'});
    } else {
        ASSERT_TRUE(Connect());
    }
    // The frame that takes the load (or the connection) makes the player
    // that the join places.
    ASSERT_TRUE(RunUntil([&] { return Player() && !Player()->HasClientInGame(); }, 20));
    if (c.bStopLast) {
        SendWalk();
        SendWalk();
        SendStop();
    } else {
        SendStop();
        SendWalk();
    }
    ASSERT_TRUE(RunUntil([&] { return Player()->HasClientInGame(); }, 40));
    const Vector vReady = PositionOf(Player()->m_hObject);
    Run(20);
    const Vector vLater = PositionOf(Player()->m_hObject);
    const float fMoved = std::hypot(vLater.x - vReady.x, vLater.z - vReady.z);
    if (c.bStopLast) {
        EXPECT_LT(fMoved, 1.0f);
        EXPECT_EQ(CurrentType(), PLAYERSTATE_IDLE);
    } else {
        EXPECT_GT(fMoved, 100.0f);
        EXPECT_EQ(CurrentType(), PLAYERSTATE_MOVE);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Joins, JoinInputTest,
    ::testing::Values(JoinInputCase{"WalkThenStopBeforeTheFirstJoin", false, true},
                      JoinInputCase{"WalkThenStopDuringTheJoinAfterALoad", true, true},
                      JoinInputCase{"StopThenWalkDuringTheJoinAfterALoad", true, false}),
    [](const ::testing::TestParamInfo<JoinInputCase>& info) { return info.param.sName; });

// A report of the player's place drops the queued input; a stop behind the
// walk that the frame ran still stops the player.
TEST_F(PlayerUpdateTest, AStopDroppedByAReportStillStopsThePlayer)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    // Both in one frame: the walk of 0.1 s takes more than the frame's time,
    // and its start changes the velocity, which reports the place.
    Send(CMSG_PLAYER_UPDATE, Input(32603, INPUT_MOVE | INPUT_DIRECTION | INPUT_RUN | INPUT_FRAME,
                                   128, {}, static_cast<uint32_t>(m_pShell->GetFrame())));
    SendStop();
    Run(1);
    EXPECT_EQ(pPlayer->m_InputRecords.GetCount(), 0);
    const Vector vAfter = PositionOf(pPlayer->m_hObject);
    Run(20);
    const Vector vLater = PositionOf(pPlayer->m_hObject);
    EXPECT_LT(std::hypot(vLater.x - vAfter.x, vLater.z - vAfter.z), 1.0f);
    EXPECT_EQ(CurrentType(), PLAYERSTATE_IDLE);
}

TEST_F(PlayerUpdateTest, AClientFarOffIsResynchronisedAndTheQueueIsBounded)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    const Vector v = PositionOf(pPlayer->m_hObject);
    const uint32_t nFrame = static_cast<uint32_t>(m_pShell->GetFrame());
    // A position 120 units off, then two more records: the first one
    // resynchronises and the rest are dropped.
    Send(CMSG_PLAYER_UPDATE, Input(16136, INPUT_MOVE | INPUT_POSITION | INPUT_FRAME, 0,
                                   {v.x + 120.0f, v.y, v.z}, nFrame));
    Send(CMSG_PLAYER_UPDATE, Input(16136, INPUT_MOVE | INPUT_FRAME, 0, {}, nFrame));
    Send(CMSG_PLAYER_UPDATE, Input(16136, INPUT_MOVE | INPUT_FRAME, 0, {}, nFrame));
    Run(1);
    EXPECT_EQ(pPlayer->m_InputRecords.GetCount(), 0);
    EXPECT_NE(pPlayer->m_nResumeFrame, 0u);
    // Records stamped before the resume frame are dropped.
    Send(CMSG_PLAYER_UPDATE, Input(16136, INPUT_MOVE | INPUT_FRAME, 0, {}, 0));
    EXPECT_EQ(pPlayer->m_InputRecords.GetCount(), 0);

    // The 65th queued record resynchronises.
    pPlayer->m_nResumeFrame = 0;
    for (int i = 0; i < kMaxInputRecords; ++i)
        Send(CMSG_PLAYER_UPDATE, Input(100, INPUT_MOVE));
    EXPECT_EQ(pPlayer->m_InputRecords.GetCount(), kMaxInputRecords);
    Send(CMSG_PLAYER_UPDATE, Input(100, INPUT_MOVE));
    EXPECT_EQ(pPlayer->m_InputRecords.GetCount(), 0);
    EXPECT_NE(pPlayer->m_nResumeFrame, 0u);

    // Locked controls drop input.
    pPlayer->m_nResumeFrame = 0;
    pPlayer->LockControls();
    Send(CMSG_PLAYER_UPDATE, Input(100, INPUT_MOVE));
    EXPECT_EQ(pPlayer->m_InputRecords.GetCount(), 0);
    pPlayer->UnlockControls();
}

TEST_F(PlayerUpdateTest, FallsHurtByTheDropBetweenTheSafeAndTheDeathDistance)
{
    struct Case {
        float fDrop;
        float fHealthLost;
        bool bDead;
        int nState;
    };
    // Safe 128, death 192, factor -100.
    const Case cases[] = {
        {100.0f, 0.0f, false, PLAYERSTATE_IDLE},
        {128.0f, 0.0f, false, PLAYERSTATE_LAND},
        {160.0f, 50.0f, false, PLAYERSTATE_LAND},
        {192.0f, 0.0f, true, 0},
    };
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fDrop);
        pPlayer->m_fSafeFallDist = 128.0f;
        pPlayer->m_fDeathFallDist = 192.0f;
        pPlayer->m_Damage.SetMaxHealth(1000.0f);
        pPlayer->m_Damage.SetHealth(1000.0f, 0, false);
        const Vector v = PositionOf(pPlayer->m_hObject);
        pPlayer->m_bOnGround = 0;
        pPlayer->ForceState(PLAYERSTATE_FALL, nullptr);
        pPlayer->m_vFallStart = Vector{v.x, v.y + c.fDrop, v.z};
        m_Engine.PlaceObject(pPlayer->m_hObject, Vector{v.x, v.y + 1.0f, v.z});
        pPlayer->MoveStep(0.05f);
        if (c.bDead) {
            EXPECT_TRUE(pPlayer->m_Damage.IsDead() || pPlayer->HasStatus(PLAYERSTATUS_DEAD));
            continue;
        }
        EXPECT_NEAR(1000.0f - pPlayer->m_Damage.GetHealth(), c.fHealthLost, 0.01f);
        ASSERT_NE(pPlayer->GetCurrentState(), nullptr);
        EXPECT_EQ(pPlayer->GetCurrentState()->GetType(), c.nState);
    }
}

TEST_F(PlayerUpdateTest, ClientMessagesActOnlyForTheirOwnPlayerAndWithinTheirRights)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    // An unfreeze without a freeze of this client releases nothing.
    pPlayer->LockControls();
    Send(CMSG_UNFREEZE_PLAYER, {});
    EXPECT_EQ(pPlayer->m_nLockCount, 1);
    pPlayer->UnlockControls();
    Send(CMSG_FREEZE_PLAYER, {});
    EXPECT_EQ(pPlayer->m_nLockCount, 1);
    EXPECT_EQ(g_nFreezeCount, 1);
    Send(CMSG_UNFREEZE_PLAYER, {});
    EXPECT_EQ(pPlayer->m_nLockCount, 0);
    EXPECT_EQ(g_nFreezeCount, 0);

    // A respawn of a living player does nothing.
    const Vector vBefore = PositionOf(pPlayer->m_hObject);
    pPlayer->m_Damage.SetHealth(10.0f, 0, false);
    Send(CMSG_RESPAWN, {});
    EXPECT_FLOAT_EQ(pPlayer->m_Damage.GetHealth(), 10.0f);
    EXPECT_FLOAT_EQ(PositionOf(pPlayer->m_hObject).x, vBefore.x);

    // The deck keeps only given talents, each once.
    pPlayer->m_pClient->m_GivenTalents.SetAt("MainBolt", 1);
    std::vector<uint8_t> deck = {3};
    for (const char* s : {"MainBolt", "Stolen", "MainBolt"}) {
        const uint16_t n = static_cast<uint16_t>(std::strlen(s));
        deck.push_back(static_cast<uint8_t>(n));
        deck.push_back(0);
        deck.insert(deck.end(), s, s + n);
    }
    Send(CMSG_SET_DECK, deck);
    ASSERT_EQ(pPlayer->m_pClient->m_Deck.size(), 1u);
    EXPECT_STREQ(pPlayer->m_pClient->m_Deck[0], "MainBolt");

    // Another object cannot speak for the client.
    const MessageHandle hMsg =
        m_Engine.BeginObjectMessage(0, pPlayer->m_hObject, CMSG_FREEZE_PLAYER);
    m_Engine.FinishMessage(hMsg);
    EXPECT_EQ(pPlayer->m_nLockCount, 0);
}

TEST_F(PlayerUpdateTest, TriggerConsoleSetsOnlyAVariableAndSongsAreSinglePlayer)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    SendTriggerText(nullptr, pPlayer->m_hObject, "CONSOLE Gravity 12");
    EXPECT_FLOAT_EQ(m_Engine.ConsoleVarFloat(m_Engine.FindConsoleVar("Gravity")), 12.0f);
    EXPECT_EQ(Count(SMSG_CLIENT_CONSOLE), 1u);
    SendTriggerText(nullptr, pPlayer->m_hObject, "CONSOLE \"quit;x\" 1");
    EXPECT_EQ(Count(SMSG_CLIENT_CONSOLE), 1u);
    SendTriggerText(nullptr, pPlayer->m_hObject, "song2");
    EXPECT_EQ(Count(SMSG_SONG), 1u);
    SendTriggerText(nullptr, pPlayer->m_hObject, "MISSIONFAILED dead");
    SendTriggerText(nullptr, pPlayer->m_hObject, "MISSIONFAILED dead");
    EXPECT_EQ(Count(SMSG_MISSION_FAILED), 1u);
    EXPECT_TRUE(pPlayer->HasStatus(PLAYERSTATUS_DEAD));
}

// ---- Saved games -------------------------------------------------------------

TEST(SaveFiles, NamesAcceptedAndRefused)
{
    struct Case {
        std::string sName;
        const char* sPath;  // null: refused
    };
    const Case cases[] = {
        {"run1", "Save\\run1.sav"},
        {"run1.sav", "Save\\run1.sav"},
        {"slot 2/a-b_c", "Save\\slot 2\\a-b_c.sav"},
        {"slot\\a", "Save\\slot\\a.sav"},
        {"a//b", nullptr},
        {"./a", nullptr},
        {"../a", nullptr},
        {"c:a", nullptr},
        {"/a", nullptr},
        {"\\a", nullptr},
        {std::string(257, 'a'), nullptr},
        {"player.sav", nullptr},
        {"playerinit.sav", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string sPath;
        const bool bOk = ResolveSaveName(c.sName.c_str(), &sPath);
        EXPECT_EQ(bOk, c.sPath != nullptr) << c.sName;
        if (c.sPath && bOk) {
            EXPECT_EQ(sPath, c.sPath);
        }
    }
}

TEST(SaveFiles, HeaderBytesAndChecksum)
{
    SaveGameHeader h;
    h.m_nDifficulty = 2;
    h.m_sWorld = "floor";
    h.m_sTitle = std::string(200, 't');
    h.m_nTime = 0x01020304;
    h.m_nStartLevel = 3;
    const std::vector<uint8_t> b = BuildSaveHeader(h);
    ASSERT_EQ(b.size(), 936u);
    EXPECT_EQ(b[0], 0xF1);
    EXPECT_EQ(b[1], 0xF1);
    EXPECT_EQ(b[4] | b[5] << 8, 936);
    EXPECT_EQ(b[8], 11);
    EXPECT_EQ(b[12], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[16])), "floor");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[272])), "floor");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[400])).size(), 127u);
    EXPECT_EQ(b[528], 4);
    EXPECT_EQ(b[532], 3);
    const std::vector<uint8_t> zeros(1000, 0);
    EXPECT_EQ(SaveChecksum(zeros.data(), zeros.size(), false), 1000u * 999u / 2u);
}

TEST_F(PlayerUpdateTest, SaveAndLoadRestoreThePlayerWhereItStood)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    Walk(10);
    pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    pPlayer->SetStatus(PLAYERSTATUS_HASGUN);
    const Vector vSaved = PositionOf(pPlayer->m_hObject);
    std::vector<uint8_t> save = {4, 0, 'r', 'u', 'n', '1', 2, 0, 'h', 'i', 3, 0, 0, 0, 'X'};
    Send(CMSG_SAVE_GAME, save);
    EXPECT_EQ(Count(SMSG_GAME_SAVED), 1u);
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\run1.sav", kMaxSaveFileSize, &file));
    CheckedSave checked;
    ASSERT_EQ(CheckSaveBytes(file, &checked), SaveCheck::Ok);
    EXPECT_EQ(checked.m_Header.m_sWorld, "floor");
    EXPECT_EQ(checked.m_Header.m_nStartLevel, 3u);
    EXPECT_EQ(checked.m_ClientData, std::vector<uint8_t>{'X'});

    Walk(10);
    ASSERT_GT(PositionOf(Player()->m_hObject).z, vSaved.z + 10.0f);
    Send(CMSG_LOAD_GAME, {4, 0, 'r', 'u', 'n', '1'});
    Run(10);
    EXPECT_EQ(Count(SMSG_LOAD_ERROR), 0u);
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 1u);
    CPlayer* pLoaded = Player();
    ASSERT_NE(pLoaded, nullptr);
    const Vector vLoaded = PositionOf(pLoaded->m_hObject);
    EXPECT_NEAR(vLoaded.x, vSaved.x, 1.0f);
    EXPECT_NEAR(vLoaded.z, vSaved.z, 1.0f);
    EXPECT_TRUE(pLoaded->HasStatus(PLAYERSTATUS_HASGUN));
    EXPECT_EQ(s_PlayerList.GetCount(), 1);
}

// A player saved dead comes back as the body it was: locked in the death
// state, with a dead player's flags, and without dying again (no death
// effect, no mission failed); input does not move it, it draws no gun, and
// a respawn brings it back to life.
TEST_F(PlayerUpdateTest, APlayerSavedDeadIsRestoredDead)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    pPlayer->SetStatus(PLAYERSTATUS_HASGUN);
    Walk(4);
    SendStop();
    Run(2);
    if (const MessageHandle h =
            m_Engine.BeginObjectMessage(0, pPlayer->m_hObject, OBJMSG_KILLED)) {
        m_Engine.WriteObject(h, 0);
        m_Engine.FinishMessage(h);
    }
    Run(2);
    const uint32_t dwDeadFlags = m_Engine.GetObjFlags(pPlayer->m_hObject) & kPlayerPlacedFlags;
    const Vector vBody = PositionOf(pPlayer->m_hObject);
    // The body as a death leaves it, and input, the gun and a cast change nothing.
    auto expectBody = [&](const char* sWhen) {
        SCOPED_TRACE(sWhen);
        CPlayer* p = Player();
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->HasStatus(PLAYERSTATUS_DEAD));
        EXPECT_TRUE(p->IsDeadNow());
        EXPECT_EQ(CurrentType(), PLAYERSTATE_DEATH);
        EXPECT_GT(p->m_nLockCount, 0);
        EXPECT_NE(p->m_bStateLock, 0);
        EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & kPlayerPlacedFlags, dwDeadFlags);
        Walk(10);
        Send(CMSG_HAND_ITEM, {ITEM_GUN});
        Run(2);
        const Vector v = PositionOf(p->m_hObject);
        EXPECT_LT(std::hypot(v.x - vBody.x, v.z - vBody.z), 1.0f);
        EXPECT_EQ(p->m_nSelectedItem, ITEM_NONE);
        EXPECT_EQ(CurrentType(), PLAYERSTATE_DEATH);
    };
    // The deaths the clients were shown: the death effect and the mission
    // failed.
    auto deathsShown = [&] {
        size_t n = 0;
        for (const auto& m : m_Engine.EffectMessages())
            n += m.m_Kind == engine::CapturedMessage::Kind::ObjectEffect && !m.m_Data.empty() &&
                 m.m_Data[0] == SFX_PLAYER_DEATH;
        return std::make_pair(n, Count(SMSG_MISSION_FAILED));
    };
    EXPECT_GT(deathsShown().first, 0u);
    EXPECT_EQ(deathsShown().second, 1u);
    expectBody("died");
    SaveAs("dead1");
    Run(1);
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    m_Engine.ClearCaptures();
    Send(CMSG_LOAD_GAME, {5, 0, 'd', 'e', 'a', 'd', '1'});
    ASSERT_TRUE(RunUntil([&] { return Player() && !Player()->HasClientInGame(); }, 20));
    ASSERT_TRUE(RunUntil([&] { return Player()->HasClientInGame(); }, 40));
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 1u);
    EXPECT_EQ(deathsShown(), std::make_pair(size_t{0}, size_t{0}));
    expectBody("saved dead and loaded");

    // A respawn places the restored body alive at the start point.
    Send(CMSG_RESPAWN, {});
    Run(2);
    CPlayer* pRespawned = Player();
    ASSERT_NE(pRespawned, nullptr);
    EXPECT_FALSE(pRespawned->IsDeadNow());
    const Vector vStart = PositionOf(pRespawned->m_hObject);
    Walk(10);
    EXPECT_GT(PositionOf(pRespawned->m_hObject).z, vStart.z + 50.0f);
}

TEST_F(PlayerUpdateTest, DamagedSavesAreRefusedAndChangeNothing)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    Send(CMSG_SAVE_GAME, {4, 0, 'r', 'u', 'n', '1', 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\run1.sav", kMaxSaveFileSize, &good));
    const ObjHandle hPlayer = Player()->m_hObject;
    auto load = [&](const std::vector<uint8_t>& bytes) {
        // A new file each time (a file rewritten in place is flushed at close).
        m_Engine.Utility()->RemoveDiskFile("Save\\bad.sav");
        ASSERT_TRUE(WriteDiskFile(&m_Engine, "Save\\bad.sav", bytes));
        Send(CMSG_LOAD_GAME, {3, 0, 'b', 'a', 'd'});
    };
    // A changed version answers 54 before the checksum's 55.
    std::vector<uint8_t> b = good;
    b[8] = 12;
    load(b);
    EXPECT_EQ(Count(SMSG_LOAD_VERSION_ERROR), 1u);
    EXPECT_EQ(Count(SMSG_LOAD_ERROR), 0u);
    // Every truncation and one changed byte in each part.
    size_t nRefused = 0, nTried = 0;
    for (size_t n = 0; n < good.size(); n += (n < 1200 ? 1 : 97)) {
        load(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
        ++nTried;
    }
    for (size_t at : {size_t{20}, size_t{937}, good.size() / 2, good.size() - 1}) {
        b = good;
        b[at] ^= 0x5A;
        load(b);
        ++nTried;
    }
    nRefused = Count(SMSG_LOAD_ERROR);
    EXPECT_EQ(nRefused, nTried);
    EXPECT_EQ(Player()->m_hObject, hPlayer);  // the running world is the same
    EXPECT_EQ(Count(SMSG_GAME_LOADED), 0u);
    // A refused name.
    Send(CMSG_LOAD_GAME, {10, 0, '.', '.', '/', 'e', 't', 'c', '/', 'x', 'y', 'z'});
    EXPECT_EQ(Count(SMSG_LOAD_ERROR), nRefused + 1);
}

// Every refused load names the file and says why on the console, in one
// form, beside the client's load error (the version's with its own message).
TEST_F(PlayerUpdateTest, ARefusedLoadNamesTheFileAndWhyOnTheConsole)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    SaveAs("run1");
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadDiskFile(&m_Engine, "Save\\run1.sav", kMaxSaveFileSize, &good));
    // The bytes with the checksum made right again, so that a later check
    // is the one that refuses them.
    auto stamped = [](std::vector<uint8_t> b) {
        const uint32_t nSum = SaveChecksum(b.data(), b.size(), true);
        for (int i = 0; i < 4; ++i)
            b[kSaveChecksumOffset + i] = static_cast<uint8_t>(nSum >> (8 * i));
        return b;
    };
    auto changed = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    auto cut = [&](size_t n) {
        return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    };
    const struct {
        const char* sWhat;
        std::vector<uint8_t> bytes;  // empty: no file
        uint8_t nAnswer;
        std::string sWhy;
    } cases[] = {
        {"no file", {}, SMSG_LOAD_ERROR, "does not exist or cannot be opened"},
        {"cut to 10 bytes", cut(10), SMSG_LOAD_ERROR,
         "is cut short: 10 bytes, less than a saved game's header"},
        {"no mark", changed(0, 0), SMSG_LOAD_ERROR,
         "is no saved game: it does not begin with the saved-game mark"},
        {"version 12", changed(8, 12), SMSG_LOAD_VERSION_ERROR, "is of version 12, not 11"},
        {"header size", changed(4, 0), SMSG_LOAD_ERROR,
         "gives a header of " + std::to_string(kSaveHeaderSize & ~0xFFu) + " bytes, not 936"},
        {"cut in the header", cut(500), SMSG_LOAD_ERROR,
         "is cut short: 500 bytes, less than its 936-byte header"},
        {"a changed byte", changed(937, static_cast<uint8_t>(good[937] ^ 0x5A)), SMSG_LOAD_ERROR,
         "fails its checksum: its " + std::to_string(good.size()) +
             " bytes were changed or cut short"},
        {"cut in the objects", cut(good.size() - 1), SMSG_LOAD_ERROR,
         "fails its checksum: its " + std::to_string(good.size() - 1) +
             " bytes were changed or cut short"},
        {"a block past the end", stamped(changed(kSaveHeaderSize + 3, 0x7F)), SMSG_LOAD_ERROR,
         "is damaged: its block of client data runs past the end of the file"},
        {"no world", stamped(changed(16, 0)), SMSG_LOAD_ERROR,
         "is damaged: it names no world a game may run"},
        {"objects cut short", stamped(cut(good.size() - 1)), SMSG_LOAD_ERROR,
         "is damaged: its saved objects do not hold together"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        m_Engine.Utility()->RemoveDiskFile("Save\\bad.sav");
        if (!c.bytes.empty()) {
            ASSERT_TRUE(WriteDiskFile(&m_Engine, "Save\\bad.sav", c.bytes));
        }
        m_Engine.ClearCaptures();
        m_Engine.ClearConsoleLines();
        LoadFrom("bad");
        EXPECT_EQ(Count(c.nAnswer), 1u);
        EXPECT_EQ(Count(SMSG_GAME_LOADED), 0u);
        EXPECT_TRUE(m_Engine.ConsoleHas("LoadGame Error: 'Save\\bad.sav' " + c.sWhy));
    }
    // A name no saved game may have is named as the client gave it.
    m_Engine.ClearConsoleLines();
    LoadFrom("../x\x01");
    EXPECT_TRUE(m_Engine.ConsoleHas("LoadGame Error: '../x?' is no name a saved game may have"));
}

// A save asked for while no world runs is refused and keeps the old file:
// after a failed world start the world before runs on (and a save holds it
// under its own name), or, when none ran, nothing does.
TEST_F(PlayerUpdateTest, ASaveHoldsOnlyAWorldThatRuns)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    auto startWorld = [&](const std::string& sWorld) {
        std::vector<uint8_t> msg{static_cast<uint8_t>(sWorld.size()), 0};
        msg.insert(msg.end(), sWorld.begin(), sWorld.end());
        msg.insert(msg.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        Send(CMSG_START_WORLD, msg);
    };
    auto saved = [&] {
        std::vector<uint8_t> file;
        EXPECT_TRUE(ReadDiskFile(&m_Engine, "Save\\run1.sav", kMaxSaveFileSize, &file));
        return file;
    };
    const struct {
        const char* sWhat;
        bool bEndWorld;  // the running world ends before the failed start
        bool bSaved;
    } cases[] = {{"the world before runs on", false, true}, {"no world runs", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        SaveAs("run1");
        const std::vector<uint8_t> before = saved();
        if (c.bEndWorld)
            m_Engine.EndWorld();
        m_Engine.ClearCaptures();
        m_Engine.ClearConsoleLines();
        startWorld("nosuchworld");
        ASSERT_EQ(Count(SMSG_WORLD_ERROR), 1u);
        SaveAs("run1");
        EXPECT_EQ(Count(SMSG_GAME_SAVED), c.bSaved ? 1u : 0u);
        CheckedSave checked;
        ASSERT_EQ(CheckSaveBytes(saved(), &checked), SaveCheck::Ok);
        EXPECT_EQ(checked.m_Header.m_sWorld, "floor");
        if (c.bSaved)
            continue;
        EXPECT_EQ(saved(), before);
        ASSERT_EQ(Count(SMSG_WORLD_ERROR), 2u);
        EXPECT_EQ(m_Engine.ClientMessages().back().m_Data,
                  std::vector<uint8_t>{WORLDERR_PLAYER_SAVE});
        EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame Error: no world runs"));
    }
}

// A save that cannot be written whole keeps the old file byte for byte,
// leaves no temporary file, and tells the client the save failed: a file
// where the save's folder should be, and a disk that takes the first part
// of the file but not its last one (a file size limit: the buffered tail
// would only fail at the close).
TEST_F(PlayerUpdateTest, ASaveThatCannotBeWrittenKeepsTheOldFile)
{
    CPlayer* pPlayer = Ready();
    ASSERT_NE(pPlayer, nullptr);
    const std::filesystem::path save = DeployDir() / "run" / "Save";
    std::filesystem::create_directories(save);
    WriteText(save / "locked", "old");
    WriteText(save / "old.sav", "old");
    const struct {
        const char* sName;
        rlim_t nFileSizeLimit;  // 0: none
        std::filesystem::path kept;
    } cases[] = {{"locked/old", 0, save / "locked"}, {"old", 1024, save / "old.sav"}};
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(save))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        const std::vector<std::string> before = names();
        const size_t nErrors = Count(SMSG_WORLD_ERROR);
        {
            engine_test::FileSizeLimit limit(c.nFileSizeLimit);
            SaveAs(c.sName);
        }
        EXPECT_EQ(Count(SMSG_GAME_SAVED), 0u);
        ASSERT_EQ(Count(SMSG_WORLD_ERROR), nErrors + 1);
        EXPECT_EQ(m_Engine.ClientMessages().back().m_Data,
                  std::vector<uint8_t>{WORLDERR_PLAYER_SAVE});
        std::ifstream in(c.kept, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
        EXPECT_EQ(names(), before);  // no temporary file left
    }
    EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame Error: the file could not be written"));
    EXPECT_TRUE(m_Engine.ConsoleHas("old.sav: " + std::string(std::strerror(EFBIG))));
}

TEST_F(PlayerUpdateTest, SavePlayerInMultiplayerWritesNothing)
{
    CPlayer* pPlayer = Ready(1);
    ASSERT_NE(pPlayer, nullptr);
    std::error_code ec;
    std::filesystem::remove(DeployDir() / "run" / "player.sav", ec);
    EXPECT_FALSE(m_pShell->SavePlayer("player.sav"));
    EXPECT_FALSE(std::filesystem::exists(DeployDir() / "run" / "player.sav"));
}

}  // namespace
}  // namespace shell_test
