// The multiplayer shell on the in-process engine: its world cycle and level
// check, restrictions, rules, score-board messages, string table and the
// network player's attachment and death reports.
#include "Multiplayer/MultiplayerShell.h"
#include "Protocol/NetGameMessages.h"
#include "Multiplayer/NetGameMgr.h"
#include "Multiplayer/NetPlayer.h"
#include "Protocol/HostCommand.h"
#include "Protocol/HostMessages.h"
#include "Protocol/LevelCheck.h"
#include "Shell/Connection.h"
#include "Shell/GameClient.h"
#include "Shell/ServerShellConsole.h"
#include "Level/ClientFX.h"
#include "Protocol/MessageIds.h"
#include "Protocol/WireBytes.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellDefs.h"
#include "tests/ShellTestWorld.h"

#include <TestClient.h>
#include <runtime/CrtKeys.h>
#include <runtime/CrtTime.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using testclient::TestClient;

// A floor with two start points apart: a player placed onto another would kill it.
const char kArenaText[] = "bounds -1000 -100 -1000 1000 500 1000\n"
                          "box -1000 -10 -1000 1000 0 1000\n"
                          "object GameStartPoint\nName West\nPos 0 40 -200\nend\n"
                          "object GameStartPoint\nName East\nPos 0 40 200\nend\n";

class MultiplayerShellTest : public ShellWorld {
protected:
    void SetUp() override
    {
        ShellWorld::SetUp();
        NetPlayerTakesDefaultName() = false;
        WriteWorld("shelltest");
    }
    void TearDown() override
    {
        m_Clients.clear();
        ShellWorld::TearDown();
        NetPlayerTakesDefaultName() = true;
    }

    static std::filesystem::path RunDir() { return DeployDir() / "run"; }
    static void WriteWorld(const std::string& sName, const std::string& sText = kArenaText)
    {
        std::filesystem::create_directories(RunDir() / "worlds" / "multi");
        WriteText(RunDir() / "worlds" / "multi" / (sName + ".dat"), sText);
    }
    static void WriteSettings(const std::string& sText)
    {
        WriteText(DeployDir() / "MultiPlaySettings.txt", sText);
    }
    // The multiplayer shell with the settings (a world list of "shelltest"
    // when the text names none).
    CMultiplayerShell* Start(const std::string& sSettings = "")
    {
        std::string sText = "[Server]\n";
        if (sSettings.find("Worlds") == std::string::npos)
            sText += "DMWorlds = \"shelltest\"\n";
        sText += sSettings;
        WriteSettings(sText);
        CreateShell(1);
        return g_pMultiplayerShell;
    }
    // A test client that connects with its name as enter data.
    TestClient& Connect(const std::string& sName)
    {
        const std::vector<uint8_t> data = testclient::EnterData(sName);
        const ClientHandle h = m_Engine.ConnectClient(true, data);
        m_Clients.push_back(std::make_unique<TestClient>(m_Engine, h));
        m_Clients.back()->m_bMultiplayer = true;
        m_Clients.back()->m_sPlayerName = sName;
        return *m_Clients.back();
    }
    void Run(int nFrames)
    {
        // The clients answer between frames until nothing more comes.
        auto exchange = [&] {
            do {
                for (auto& c : m_Clients)
                    c->Pump();
            } while (m_Engine.ReceiveClientMessages() > 0);
        };
        for (int i = 0; i < nFrames; ++i) {
            exchange();
            m_Engine.RunFrame();
        }
        exchange();
    }
    CNetPlayer* PlayerOf(const TestClient& client)
    {
        return dynamic_cast<CNetPlayer*>(m_Engine.GetClientPlayer(client.Handle()));
    }
    // A client that joins and enters the world, and its network player.
    std::pair<TestClient*, CNetPlayer*> Join(const std::string& sName)
    {
        TestClient& client = Connect(sName);
        Run(12);
        return {&client, PlayerOf(client)};
    }
    // The SMSG_NETGAME messages with a sub-code, as captured.
    std::vector<engine::CapturedMessage> NetGame(uint8_t nCode) const
    {
        std::vector<engine::CapturedMessage> out;
        for (const auto& c : Sent(SMSG_NETGAME))
            if (!c.m_Data.empty() && c.m_Data[0] == nCode)
                out.push_back(c);
        return out;
    }
    size_t ConsoleCount(const std::string& sText) const
    {
        const auto& lines = m_Engine.ConsoleLines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(sText) != std::string::npos;
        }));
    }

    std::vector<std::unique_ptr<TestClient>> m_Clients;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// ---------------------------------------------------------------------------
// Start-up and the world cycle

TEST_F(MultiplayerShellTest, StartsOnlyWithAListedWorld)
{
    struct Case {
        const char* sSettings;
        size_t nWorlds;
    };
    const Case cases[] = {
        {"DMWorlds = \"shelltest\"\n", 1},
        {"", 0},
        {"DMWorlds = \"\"\n", 0},
        {"TeamWorlds = \"a\"\n", 0},
        {"DMWorlds = \";\"\n", 1},
        {"DMWorlds = \"a;;b;\"\n", 3},
        {"GameType = 3\nTeamWorlds = \"t1;t2\"\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sSettings);
        m_Engine.ClearConsoleLines();
        std::string sText = std::string("[Server]\n") + c.sSettings;
        WriteSettings(sText);
        CreateShell(1);
        EXPECT_EQ(m_pShell != nullptr, c.nWorlds > 0);
        EXPECT_EQ(m_Engine.ConsoleHas("ERROR - No worlds selected!"), c.nWorlds == 0);
        if (g_pMultiplayerShell != nullptr) {
            EXPECT_EQ(g_pMultiplayerShell->m_Worlds.size(), c.nWorlds);
            EXPECT_EQ(std::string(g_pMultiplayerShell->m_Worlds[0].GetString())
                          .rfind("worlds\\multi\\", 0),
                      0u);
        }
        DeleteShell();
    }
    // The console variable "Say" exists once the shell started.
    ASSERT_NE(Start(), nullptr);
    EXPECT_NE(m_Engine.FindConsoleVar("Say"), 0u);
    DeleteShell();
    // Settings that are no regular file (a folder of that name): the shell
    // does not start, and the console says why at once.
    const std::filesystem::path settings = DeployDir() / "MultiPlaySettings.txt";
    std::filesystem::remove(settings);
    std::filesystem::create_directory(settings);
    m_Engine.ClearConsoleLines();
    CreateShell(1);
    EXPECT_EQ(m_pShell, nullptr);
    EXPECT_TRUE(m_Engine.ConsoleHas("the file cannot be read: is a folder, not a regular file"));
    std::filesystem::remove(settings);
}

TEST_F(MultiplayerShellTest, CyclesThroughTheListAndReportsFailures)
{
    WriteWorld("w0");
    WriteWorld("w1");
    WriteWorld("w2");
    CMultiplayerShell* pShell = Start("DMWorlds = \"w0;w1;w2\"\n");
    ASSERT_NE(pShell, nullptr);
    Run(1);  // the first frame starts world 0
    EXPECT_EQ(pShell->m_nCurrentWorld, 0);
    EXPECT_EQ(m_Engine.GetRunningWorld(), "worlds\\multi\\w0");
    EXPECT_TRUE(pShell->StartWorld(7));
    EXPECT_EQ(pShell->m_nCurrentWorld, 1);
    EXPECT_TRUE(pShell->StartWorld(2));
    EXPECT_TRUE(pShell->StartWorld(pShell->m_nCurrentWorld + 1));
    EXPECT_EQ(pShell->m_nCurrentWorld, 0);
    EXPECT_NE(pShell->m_dwLevelCrc, 0u);

    // A world that cannot be loaded: error 2 with its text.
    std::filesystem::remove(RunDir() / "worlds" / "multi" / "w1.dat");
    m_Engine.ClearCaptures();
    EXPECT_FALSE(pShell->StartWorld(1));
    EXPECT_TRUE(m_Engine.ConsoleHas("Start World Error: Couldn't Load world 'worlds\\multi\\w1'"));
    ASSERT_EQ(Sent(SMSG_WORLD_ERROR).size(), 1u);
    EXPECT_EQ(Sent(SMSG_WORLD_ERROR)[0].m_Data, Bytes({WORLDERR_LOAD_FAILED}));
    EXPECT_EQ(pShell->m_nCurrentWorld, 1);
    // The old world runs on; no level check of a file that is gone.
    EXPECT_FALSE(pShell->ComputeLevelCrc("worlds\\multi\\w1"));
    EXPECT_EQ(pShell->m_dwLevelCrc, 0u);
    EXPECT_FALSE(pShell->ComputeLevelCrc(""));
}

TEST_F(MultiplayerShellTest, AListOfFailingWorldsStopsAfterOneCycleUntilAHostCommand)
{
    // An empty entry and a missing world.
    CMultiplayerShell* pShell = Start("DMWorlds = \";missing\"\n");
    ASSERT_NE(pShell, nullptr);
    Run(5);
    EXPECT_EQ(m_Engine.GetLevelObject(), 0u);
    EXPECT_EQ(ConsoleCount("Start World Error: no world of the list could be started"), 1u);
    EXPECT_EQ(ConsoleCount("Start World Error: Couldn't Load world"), 2u);
    EXPECT_EQ(Sent(SMSG_WORLD_ERROR).size(), 2u);
    // The host learns once that no world runs: its start failed.
    const std::vector<uint8_t> noWorld = Bytes({HOSTMSG_LEVEL_STARTED, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(std::count_if(m_Engine.HostMessages().begin(), m_Engine.HostMessages().end(),
                            [&](const auto& c) { return c.m_Data == noWorld; }),
              1);

    // A host command tries again; once a world is there it starts.
    WriteWorld("missing");
    const uint8_t select[] = {HOSTCMD_SELECT_LEVEL, '1', 0};
    EXPECT_EQ(m_Engine.SendToServerShell(select, sizeof select), 0u);
    EXPECT_EQ(m_Engine.GetRunningWorld(), "worlds\\multi\\missing");
    EXPECT_EQ(pShell->m_nFailedStarts, 0);
}

TEST_F(MultiplayerShellTest, HostCommandsSelectWorldsWithinTheirBytes)
{
    for (int i = 0; i < 3; ++i)
        WriteWorld("h" + std::to_string(i));
    CMultiplayerShell* pShell = Start("DMWorlds = \"h0;h1;h2\"\n");
    ASSERT_NE(pShell, nullptr);
    Run(1);
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t nWorld;  // the world running afterwards
        bool bRefused;
    };
    const std::vector<uint8_t> nines = {1, '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9'};
    const Case cases[] = {
        {{0}, 1, false}, {{1, '1', '2', 0}, 0, false}, {{1, '7'}, 1, false},
        {{1}, 1, true},  {{1, '-', '1', 0}, 1, true},  {nines, 1, true},
        {{2}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        m_Engine.ClearConsoleLines();
        EXPECT_EQ(m_Engine.SendToServerShell(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())),
                  0u);
        EXPECT_EQ(pShell->m_nCurrentWorld, c.nWorld);
        EXPECT_EQ(m_Engine.ConsoleHas("Host command refused"), c.bRefused);
    }
}

TEST_F(MultiplayerShellTest, LevelCheckReadsTheWholeFileResourcesFirst)
{
    CMultiplayerShell* pShell = Start();
    ASSERT_NE(pShell, nullptr);
    // Three bytes worked by hand: 0 - (0 + 1) M - (1 + 2) M - (2 + 3) M = -9 M.
    WriteText(RunDir() / "three.dat", std::string("\x01\x02\x03", 3));
    EXPECT_TRUE(pShell->ComputeLevelCrc("three"));
    EXPECT_EQ(pShell->m_dwLevelCrc, 0u - 9u * kLevelCheckMultiplier);

    // A file larger than a chunk.
    std::string sLarge(10000, '\0');
    for (size_t i = 0; i < sLarge.size(); ++i)
        sLarge[i] = static_cast<char>(i * 7);
    WriteText(RunDir() / "large.dat", sLarge);
    EXPECT_TRUE(pShell->ComputeLevelCrc("large"));
    EXPECT_EQ(pShell->m_dwLevelCrc,
              AddLevelCheck(0, 0, reinterpret_cast<const uint8_t*>(sLarge.data()), sLarge.size()));

    // The resources before the disk.
    const std::filesystem::path disk = DeployDir() / "disk";
    std::filesystem::create_directories(disk);
    WriteText(disk / "three.dat", "other");
    WriteText(disk / "diskonly.dat", std::string("\x01\x02\x03", 3));
    m_Engine.SetDiskFolder(disk.string());
    EXPECT_TRUE(pShell->ComputeLevelCrc("three"));
    EXPECT_EQ(pShell->m_dwLevelCrc, 0u - 9u * kLevelCheckMultiplier);
    EXPECT_TRUE(pShell->ComputeLevelCrc("diskonly"));
    EXPECT_EQ(pShell->m_dwLevelCrc, 0u - 9u * kLevelCheckMultiplier);
}

// ---------------------------------------------------------------------------
// Restrictions

TEST_F(MultiplayerShellTest, RestrictionsRefuseByKindTotemAndKey)
{
    struct Case {
        const char* sWhat;
        const char* sSettings;
        const char* sKey;
        int32_t nTotem;
        uint32_t dwBits;
        int nAdded;
        bool bRestrictedAfter;
    };
    const char* kOn = "TalentRestrictions = 1\nRestrictedTotems = \"FIRE;ICE\"\n"
                      "RestrictedTypes = \"Summon;Shield\"\nRestrictedTalents = \"A;B\"\n";
    const Case cases[] = {
        {"off", "RestrictedTalents = \"A\"\n", "A", 1, 0x400, 1, false},
        {"kind bit", kOn, "K1", 1, 0x400, 0, true},
        {"totem", kOn, "K2", 9, 0x2, 0, true},
        {"key", kOn, "B", 1, 0x2, 0, true},
        {"allowed", kOn, "K3", 1, 0x2, 1, false},
        {"duplicate", kOn, "K3", 1, 0x2, 0, false},
        {"totem name case", "TalentRestrictions = 1\nRestrictedTotems = \"fire\"\n", "K4", 0, 0, 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        if (std::strcmp(c.sWhat, "duplicate") != 0) {
            DeleteShell();
            ASSERT_NE(Start(c.sSettings), nullptr);
        }
        auto* pDef = new CSpellDef();
        pDef->m_sKey = c.sKey;
        pDef->m_nTotem = c.nTotem;
        pDef->m_dwSpellBits = c.dwBits;
        const int nAdded = g_pMultiplayerShell->AddSpellDef(pDef);
        EXPECT_EQ(nAdded, c.nAdded);
        if (nAdded == 0)
            delete pDef;
        EXPECT_EQ(g_pMultiplayerShell->IsRestrictedTalent(c.sKey), c.bRestrictedAfter);
        // The handshake refuses what the shell refuses.
        EXPECT_EQ(GetJoinRules().IsRestricted(c.sKey), c.bRestrictedAfter);
    }
}

TEST_F(MultiplayerShellTest, TheHandshakeTakesTheShellsDeckRules)
{
    struct Case {
        const char* sSettings;
        int32_t nType, nSize, bNew, bRetail;
    };
    const Case cases[] = {
        {"DeckType = \"unlimited\"\nDeckSize = 4\n", DECKTYPE_UNLIMITED, -1, 1, 0},
        {"DeckType = \"LIMITED\"\nDeckSize = 4\n", DECKTYPE_LIMITED, 4, 1, 0},
        {"DeckType = \"other\"\nDeckSize = 4\n", DECKTYPE_EMPTY, 0, 1, 0},
        {"TalentRestrictions = 1\nNewTalents = 0\nRetailOnly = 1\n", DECKTYPE_EMPTY, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sSettings);
        DeleteShell();
        ASSERT_NE(Start(c.sSettings), nullptr);
        const CJoinRules rules = GetJoinRules();
        EXPECT_EQ(rules.m_nDeckType, c.nType);
        EXPECT_EQ(rules.m_nDeckSize, c.nSize);
        EXPECT_EQ(rules.m_bNewTalents, c.bNew);
        EXPECT_EQ(rules.m_bRetailOnly, c.bRetail);
    }
}

// ---------------------------------------------------------------------------
// Rules

TEST_F(MultiplayerShellTest, DeathmatchRulesEndTheLevelByKillsAndTime)
{
    WriteWorld("r0");
    WriteWorld("r1");
    struct Case {
        const char* sWhat;
        const char* sSettings;
        int nKills;
        int nSuicides;
        int nSecondWorldFrames;  // frames of 10 s on the second world, 0: stay on the first
        int32_t nFrags;
        bool bEnded;
        float fProgress;
    };
    const Case cases[] = {
        {"no limits", "", 3, 0, 0, 3, false, 0.0f},
        {"kill limit 10", "[DeathMatch]\nKillLimit = 10\n", 10, 0, 0, 10, true, 1.0f},
        {"10 frags then a suicide", "[DeathMatch]\nKillLimit = 10\n", 10, 1, 0, 9, true, 1.0f},
        {"kill points 2", "[DeathMatch]\nPlayerKillPoints = 2\nKillLimit = 10\n", 2, 0, 0, 4, false,
         0.4f},
        {"self-kill points", "[DeathMatch]\nSelfKillPoints = -3\n", 1, 1, 0, -2, false, 0.0f},
        {"time limit 5, second world", "[DeathMatch]\nTimeLimit = 5\n", 0, 0, 31, 0, true, 1.05f},
        {"time limit 5, before its end", "[DeathMatch]\nTimeLimit = 5\n", 0, 0, 29, 0, false,
         0.95f},
        {"team game", "GameType = 3\nTeamWorlds = \"r0;r1\"\n[DeathMatch]\nKillLimit = 1\n", 2, 1,
         0, 0, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        DeleteShell();
        m_Clients.clear();
        m_Engine.EndWorld();
        std::string sSettings = c.sSettings;
        if (sSettings.find("Worlds") == std::string::npos)
            sSettings = "DMWorlds = \"r0;r1\"\n" + sSettings;
        CMultiplayerShell* pShell = Start(sSettings);
        ASSERT_NE(pShell, nullptr);
        Connect("Killer");
        Connect("Victim");
        Run(2);
        CNetPlayer* pKiller = PlayerOf(*m_Clients[0]);
        CNetPlayer* pVictim = PlayerOf(*m_Clients[1]);
        ASSERT_NE(pKiller, nullptr);
        ASSERT_NE(pVictim, nullptr);
        if (c.nSecondWorldFrames > 0) {
            // The first world ran a while; the limit counts from the second's start.
            m_Engine.SetFrameTime(10.0f);
            Run(10);
            ASSERT_TRUE(pShell->StartWorld(1));
            Run(c.nSecondWorldFrames);
            m_Engine.SetFrameTime(0.05f);
            // The players of the second world.
            pKiller = PlayerOf(*m_Clients[0]);
            pVictim = PlayerOf(*m_Clients[1]);
            ASSERT_NE(pKiller, nullptr);
            ASSERT_NE(pVictim, nullptr);
        }
        for (int i = 0; i < c.nKills; ++i)
            pShell->OnPlayerKilled(pKiller, pVictim);
        for (int i = 0; i < c.nSuicides; ++i)
            pShell->OnPlayerSuicide(pKiller);
        EXPECT_EQ(pKiller->m_nFrags, c.nFrags);
        EXPECT_EQ(pVictim->m_nFrags, 0);
        EXPECT_EQ(pShell->IsLevelEndPending(), c.bEnded);
        ASSERT_NE(pShell->GetNetGameMgr(), nullptr);
        // (The second world's seconds are known to a frame of 10 s.)
        EXPECT_NEAR(pShell->GetNetGameMgr()->GetLevelProgress(), c.fProgress, 0.05f);
    }
}

TEST_F(MultiplayerShellTest, ALevelEndsOnceThenTheNextWorldStarts)
{
    WriteWorld("e0");
    WriteWorld("e1");
    CMultiplayerShell* pShell = Start("DMWorlds = \"e0;e1\"\n");
    ASSERT_NE(pShell, nullptr);
    Run(1);
    m_Engine.ClearCaptures();
    pShell->EndWorld();
    pShell->EndWorld();
    EXPECT_EQ(Sent(SMSG_LEVEL_ENDING).size(), 1u);
    EXPECT_NE(m_Engine.GetServerModeFlags() & 2u, 0u);
    // "EndWorldTime" (6 s) of the engine's clock later the next world runs.
    Run(119);
    EXPECT_EQ(pShell->m_nCurrentWorld, 0);
    Run(2);
    EXPECT_EQ(pShell->m_nCurrentWorld, 1);
    EXPECT_FALSE(pShell->IsLevelEndPending());
}

// ---------------------------------------------------------------------------
// Score board messages

TEST_F(MultiplayerShellTest, KillsSuicidesAndUpdatesByteForByte)
{
    CMultiplayerShell* pShell = Start("[DeathMatch]\nKillLimit = 1\n");
    ASSERT_NE(pShell, nullptr);
    TestClient& red = Connect("Red");
    TestClient& blue = Connect("Blue");
    // The talent-exchange slot serves the two joins a step a frame, each
    // definition of the module's table (tests before may have added many).
    for (int i = 0; i < 5000 && !(red.m_bReady && blue.m_bReady); ++i)
        Run(1);
    ASSERT_TRUE(red.m_bReady);
    ASSERT_TRUE(blue.m_bReady);
    CNetPlayer* pRed = PlayerOf(red);
    CNetPlayer* pBlue = PlayerOf(blue);
    ASSERT_NE(pRed, nullptr);
    ASSERT_NE(pBlue, nullptr);

    // Each client got both players' info.
    for (const TestClient* c : {&red, &blue}) {
        const auto infos =
            std::count_if(c->m_NetGame.begin(), c->m_NetGame.end(),
                          [](const std::string& s) { return s.rfind("player info", 0) == 0; });
        EXPECT_GE(infos, 2);
    }
    const auto infos = NetGame(NETGAME_PLAYER_INFO);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back().m_dwFlags, 0x80u);

    m_Engine.ClearCaptures();
    pShell->OnPlayerKilled(pRed, pBlue);
    pShell->OnPlayerSuicide(pBlue);
    ASSERT_EQ(NetGame(NETGAME_KILL).size(), 1u);
    EXPECT_EQ(NetGame(NETGAME_KILL)[0].m_Data, Bytes({2, 2, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(NetGame(NETGAME_KILL)[0].m_dwFlags, 0x81u);
    ASSERT_EQ(NetGame(NETGAME_SUICIDE).size(), 1u);
    EXPECT_EQ(NetGame(NETGAME_SUICIDE)[0].m_Data, Bytes({3, 2, 0, 0, 0}));
    // The scores go out at the next frame: progress 255 (the kill limit is
    // reached), Red 1 frag, Blue -1.
    EXPECT_TRUE(NetGame(NETGAME_UPDATE).empty());
    Run(1);
    ASSERT_EQ(NetGame(NETGAME_UPDATE).size(), 1u);
    EXPECT_EQ(NetGame(NETGAME_UPDATE)[0].m_Data,
              Bytes({5, 255, 1, 0,    0,    0, 1, 0, 0, 0,    0,    0,    2,
                     0, 0,   0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(NetGame(NETGAME_UPDATE)[0].m_dwFlags, 0x81u);

    // Nothing changed: sub-code, progress and -1 only; then the pings.
    struct Case {
        float fLatency;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0.0f, Bytes({5, 255, 0xFF, 0xFF, 0xFF, 0xFF})},
        {-1.0f, Bytes({5, 255, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {-0.99f, Bytes({5, 255, 0xFF, 0xFF, 0xFF, 0xFF})},
        {70.0f, Bytes({5, 255, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fLatency);
        m_Engine.SetClientLatency(red.Handle(), c.fLatency);
        m_Engine.ClearCaptures();
        pShell->m_ClientUpdateTimer.Start(0.0f);
        pShell->SendClientUpdate();
        ASSERT_EQ(NetGame(NETGAME_UPDATE).size(), 1u);
        EXPECT_EQ(NetGame(NETGAME_UPDATE)[0].m_Data, c.bytes);
    }

    // Leaving tells everyone.
    m_Engine.ClearCaptures();
    m_Engine.ClientExitWorld(blue.Handle());
    ASSERT_EQ(NetGame(NETGAME_PLAYER_LEFT).size(), 1u);
    EXPECT_EQ(NetGame(NETGAME_PLAYER_LEFT)[0].m_Data, Bytes({1, 2, 0, 0, 0}));
    EXPECT_EQ(NetGame(NETGAME_PLAYER_LEFT)[0].m_dwFlags, 0x80u);
}

TEST_F(MultiplayerShellTest, HostSayGoesToEveryClientCut)
{
    ASSERT_NE(Start(), nullptr);
    TestClient& red = Connect("Red");
    Run(2);
    struct Case {
        std::string sSay, sChat;
    };
    const Case cases[] = {
        {"hello %s", "Host: hello %s"},
        {std::string(600, 'x'), "Host: " + std::string(505, 'x')},
    };
    for (const Case& c : cases) {
        red.m_ChatTexts.clear();
        m_Engine.SetConsoleVar("Say", c.sSay.c_str());
        Run(1);
        ASSERT_EQ(red.m_ChatTexts.size(), 1u);
        EXPECT_EQ(red.m_ChatTexts[0], c.sChat);
        EXPECT_STREQ(m_Engine.ConsoleVarText(m_Engine.FindConsoleVar("Say")), "");
    }
}

// ---------------------------------------------------------------------------
// String table

TEST_F(MultiplayerShellTest, StringTableEntersNamesOnceAndTellsTheClients)
{
    CMultiplayerShell* pShell = Start();
    ASSERT_NE(pShell, nullptr);
    CStringTableServer& table = pShell->GetStringTable();
    const size_t nBefore = table.Count();
    m_Engine.ClearCaptures();
    EXPECT_EQ(table.GetStringId("ab"), STRTAB_NONE);  // two characters: never entered
    EXPECT_EQ(table.GetStringId(nullptr), STRTAB_NONE);
    const uint16_t nId = table.GetStringId("FirstName");
    EXPECT_EQ(nId, nBefore);
    EXPECT_EQ(table.GetStringId("FirstName"), nId);
    ASSERT_EQ(Sent(SMSG_STRING_ENTRY).size(), 1u);
    EXPECT_EQ(Sent(SMSG_STRING_ENTRY)[0].m_dwFlags, 0x80u);
    EXPECT_EQ(StringOf(Sent(SMSG_STRING_ENTRY)[0].m_Data, 2), "FirstName");
    // A name whose entry message cannot be made is not entered.
    EXPECT_EQ(table.GetStringId(std::string(16u << 20, 'n').c_str()), STRTAB_NONE);
    EXPECT_EQ(table.Count(), nBefore + 1);

    // A table string: the id alone, or STRTAB_NONE and the text.
    const MessageHandle h = NewMessage();
    pShell->WriteTableString(h, "FirstName");
    pShell->WriteTableString(h, "ab");
    std::vector<uint8_t> bytes(m_Engine.GetMessageLength(h));
    m_Engine.ResetReadPos(h);
    m_Engine.ReadData(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
    m_Engine.ReleaseMessage(h);
    EXPECT_EQ(bytes, Bytes({nId & 0xFF, nId >> 8, 0x00, 0x80, 2, 0, 'a', 'b'}));

    // Up to 512 names; the 513th is written in full.
    for (size_t i = table.Count(); i < 512; ++i)
        EXPECT_NE(table.GetStringId(("Name" + std::to_string(i)).c_str()), STRTAB_NONE);
    EXPECT_EQ(table.GetStringId("OneTooMany"), STRTAB_NONE);
    EXPECT_EQ(pShell->CacheClientFx(""), 1);
}

TEST_F(MultiplayerShellTest, ALateJoinerGetsOneTableThenEntries)
{
    // Talents that earlier tests left in the talent table would enter their
    // keys at the world start and fill the table.
    g_SpellDefs.Clear();
    CMultiplayerShell* pShell = Start();
    ASSERT_NE(pShell, nullptr);
    CStringTableServer& table = pShell->GetStringTable();
    // 512 names of 200 characters: the table message is sized from them.
    std::vector<std::string> names;
    for (size_t i = table.Count(); i < 511; ++i) {
        names.push_back(std::string(196, 'a' + static_cast<char>(i % 26)) +
                        std::to_string(1000 + i));
        table.GetStringId(names.back().c_str());
    }
    TestClient& late = Connect("Late");
    Run(3);
    EXPECT_EQ(late.m_nStringTables, 1u);
    EXPECT_EQ(late.m_TableStrings.size(), table.Count());
    for (const auto& [nId, sName] : late.m_TableStrings)
        EXPECT_EQ(sName, table.NameOf(nId));
    // A new pair reaches it as an entry.
    const uint16_t nId = table.GetStringId("LateName");
    Run(1);
    EXPECT_EQ(late.m_nStringTables, 1u);
    EXPECT_EQ(late.m_TableStrings[nId], "LateName");
}

// ---------------------------------------------------------------------------
// The network player

TEST_F(MultiplayerShellTest, EnterDataNamesThePlayerOrRefusesTheEntry)
{
    ASSERT_NE(Start(), nullptr);
    Run(1);
    struct Case {
        std::vector<uint8_t> data;
        bool bEntered;
        std::string sName;
    };
    const Case cases[] = {
        {{}, false, ""},
        {std::vector<uint8_t>(10, 'x'), false, ""},
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K'}, true, "ABCDEFGHIJK"},
        {{'R', 'e', 'd', 0, 'z', 'z', 0, 0, 0, 0, 0}, true, "Red"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.data));
        const ClientHandle h = m_Engine.AddClient();
        BaseClass* pPlayer = m_Engine.ClientEnterWorld(h, c.data.empty() ? nullptr : c.data.data(),
                                                       static_cast<uint32_t>(c.data.size()));
        EXPECT_EQ(pPlayer != nullptr, c.bEntered);
        CGameClient* pRecord = CGameClient::FindByHandle(h);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->GetPlayer() != nullptr, c.bEntered);
        if (auto* pNet = dynamic_cast<CNetPlayer*>(pPlayer)) {
            EXPECT_EQ(std::string(pNet->m_sNetName.GetString()), c.sName);
            EXPECT_EQ(pNet->m_nFrags, 0);
        }
        m_Engine.RemoveClient(h);
    }
}

TEST_F(MultiplayerShellTest, DeathsAreReportedByTheirKiller)
{
    ASSERT_NE(Start("StartingHealth = 50\n"), nullptr);
    TestClient& red = Connect("Red");
    TestClient& blue = Connect("Blue");
    Run(12);
    CNetPlayer* pRed = PlayerOf(red);
    CNetPlayer* pBlue = PlayerOf(blue);
    ASSERT_NE(pRed, nullptr);
    ASSERT_NE(pBlue, nullptr);
    // Health 50 is raised to 100.
    EXPECT_FLOAT_EQ(pBlue->m_Damage.GetMaxHealth(), 100.0f);
    EXPECT_FLOAT_EQ(pBlue->m_Damage.GetHealth(), 100.0f);

    CObjectCreateRecord rec = VisibleRecord("Bystander");
    BaseClass* pOther = m_Engine.SpawnObject(m_Engine.FindClass("ShellTestTarget"), &rec);
    ASSERT_NE(pOther, nullptr);
    struct Case {
        const char* sWhat;
        ObjHandle hKiller;
        uint8_t nCode;  // 0xFF: nothing reported
    };
    const Case cases[] = {
        {"a network player", pRed->m_hObject, NETGAME_KILL},
        {"a fall", 0, NETGAME_SUICIDE},
        {"another object", pOther->m_hObject, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        pBlue->ResetStats();
        pBlue->m_Status.Clear(PLAYERSTATUS_DEAD);
        m_Engine.ClearCaptures();
        pBlue->SetKiller(c.hKiller);
        if (c.hKiller != 0 && c.nCode == 0xFF) {
            // Not an actor: recorded as no killer; an AI's kill is an actor
            // that is not a network player.
            pBlue->m_Killer.Link(pBlue->m_hObject, c.hKiller);
            pBlue->m_nKillKind = 0;
        }
        pBlue->OnDeath();
        const size_t nKills = NetGame(NETGAME_KILL).size();
        const size_t nSuicides = NetGame(NETGAME_SUICIDE).size();
        EXPECT_EQ(nKills, c.nCode == NETGAME_KILL ? 1u : 0u);
        EXPECT_EQ(nSuicides, c.nCode == NETGAME_SUICIDE ? 1u : 0u);
    }
}

// ---------------------------------------------------------------------------
// GameSpy listing (the engine records what the shell's sender sent)

namespace gamespy_query {

const uint8_t kSource[4] = {10, 1, 2, 3};

std::vector<engine::Engine::Datagram> Ask(engine::Engine& engine, const std::string& sQuery)
{
    const size_t nBefore = engine.Datagrams().size();
    EXPECT_EQ(engine.DeliverRawPacket(reinterpret_cast<const uint8_t*>(sQuery.data()),
                                      static_cast<uint32_t>(sQuery.size()), kSource, 4321),
              0u);
    return {engine.Datagrams().begin() + static_cast<ptrdiff_t>(nBefore), engine.Datagrams().end()};
}

}  // namespace gamespy_query

TEST_F(MultiplayerShellTest, GameSpyListsTheValuesInForceAndTheRealPort)
{
    m_Engine.SetHostAddress("127.0.0.1", 26000);
    ASSERT_NE(Start("GameSpyMaster = \"master.test\"\nPort = 27000\nMaxPlayers = 12\n"
                    "SessionName = \"Arena Night\"\nStartingHealth = 250\n"
                    "[DeathMatch]\nKillLimit = 7\n"),
              nullptr);
    // Both players in skin 0, as the answer lists them.
    Connect("Red").m_nSkin = 0;
    Connect("Blue").m_nSkin = 0;
    Run(3);
    // The heartbeat of the first frame, to the master.
    ASSERT_FALSE(m_Engine.Datagrams().empty());
    const auto& beat = m_Engine.Datagrams().front();
    EXPECT_EQ(beat.m_sData, "\\heartbeat\\26000\\gamename\\kesmir\\final\\\\queryid\\1.1");
    EXPECT_EQ(beat.m_sAddress, "master.test");
    EXPECT_EQ(beat.m_nPort, 27900);
    EXPECT_EQ(m_Engine.Datagrams().size(), 1u);

    const auto answer = gamespy_query::Ask(m_Engine, "\\status\\");
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].m_sAddress, "10.1.2.3");
    EXPECT_EQ(answer[0].m_nPort, 4321);
    EXPECT_EQ(answer[0].m_sData,
              "\\gamename\\kesmir\\gamever\\1.0\\location\\0\\hostname\\Arena Night"
              "\\hostport\\26000\\mapname\\shelltest\\gametype\\deathmatch\\numplayers\\2"
              "\\maxplayers\\12\\FragLimit\\7\\TimeLimit\\0\\StartingHealth\\250"
              "\\StartingKesmir\\9999\\DeckType\\Empty\\DeckSize\\0\\RestrictedTalents\\no"
              "\\NewTalents\\yes\\RetailTalentsOnly\\no\\player_0\\Red\\frags_0\\0\\ping_0\\1"
              "\\skin_0\\0\\player_1\\Blue\\frags_1\\0\\ping_1\\1\\skin_1\\0"
              "\\final\\\\queryid\\2.1");
    // The key of the deployment's keys file answers the challenge.
    const auto secure = gamespy_query::Ask(m_Engine, "\\secure\\Attack");
    ASSERT_EQ(secure.size(), 1u);
    EXPECT_EQ(secure[0].m_sData, "\\validate\\RaAfZF/D\\final\\\\queryid\\3.1");
    // The key is never on the console.
    EXPECT_EQ(ConsoleCount("Secret"), 0u);
}

// The listings say what the server does: the host's maximum of players
// from the start data, the world still running after one failed to start,
// and no kill or time limit in a team game.
TEST_F(MultiplayerShellTest, ListingsTellTheMaximumTheRunningWorldAndTheLimitsInForce)
{
    WriteWorld("w0");
    WriteWorld("w1");
    WriteSettings("[Server]\nDMWorlds = \"w0;w1\"\nMaxPlayers = 8\nGameSpyMaster = \"m.test\"\n"
                  "[DeathMatch]\nKillLimit = 20\nTimeLimit = 15\n");
    const std::vector<uint8_t> start = WriteStartData(1, 2);
    m_Engine.SetStartParams(start.data(), static_cast<uint32_t>(start.size()));
    m_pShell = static_cast<CServerShell*>(CreateGameServerShell(&m_Engine));
    m_Engine.SetShell(m_pShell);
    CMultiplayerShell* pShell = g_pMultiplayerShell;
    ASSERT_NE(pShell, nullptr);
    Run(1);
    const auto info = gamespy_query::Ask(m_Engine, "\\info\\rules\\");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info[0].m_sData.find("\\mapname\\w0\\"), std::string::npos) << info[0].m_sData;
    EXPECT_NE(info[0].m_sData.find("\\maxplayers\\2\\"), std::string::npos) << info[0].m_sData;
    EXPECT_NE(info[0].m_sData.find("\\FragLimit\\20\\TimeLimit\\15\\"), std::string::npos);
    WonServiceRecord* pEntry = nullptr;
    ASSERT_EQ(pShell->m_Won.GetService(&pEntry), 0);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->m_Game.m_nMaxPlayers, 2);

    // w1 fails to load: w0 runs on and the listing names it.
    std::filesystem::remove(RunDir() / "worlds" / "multi" / "w1.dat");
    EXPECT_FALSE(pShell->StartWorld(1));
    EXPECT_STREQ(pShell->GetWorldName(), "worlds\\multi\\w0");
    const auto after = gamespy_query::Ask(m_Engine, "\\info\\");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].m_sData.find("\\mapname\\w0\\"), std::string::npos) << after[0].m_sData;
    EXPECT_STREQ(pEntry->m_Game.m_sMapName, "w0");
    DeleteShell();

    // A team game lists neither limit.
    WriteWorld("t0");
    ASSERT_NE(Start("GameType = 3\nTeamWorlds = \"t0\"\n[DeathMatch]\nKillLimit = 20\n"
                    "TimeLimit = 15\n"),
              nullptr);
    Run(1);
    const auto team = gamespy_query::Ask(m_Engine, "\\rules\\");
    ASSERT_EQ(team.size(), 1u);
    EXPECT_NE(team[0].m_sData.find("\\FragLimit\\0\\TimeLimit\\0\\"), std::string::npos)
        << team[0].m_sData;
    // Without a maximum in the start data the settings' one is listed.
    EXPECT_EQ(g_pMultiplayerShell->GetMaxPlayers(), 8);
}

// The server's console variables "KillLimit" and "TimeLimit" take the place
// of the settings' limits, for the rules and the listings alike.
TEST_F(MultiplayerShellTest, ConsoleLimitsTakeThePlaceOfTheSettings)
{
    m_Engine.SetConsoleVar("KillLimit", "3");
    m_Engine.SetConsoleVar("TimeLimit", "2");
    ASSERT_NE(Start("[DeathMatch]\nKillLimit = 20\nTimeLimit = 15\n"), nullptr);
    Run(1);
    const auto* pRules = dynamic_cast<const CNetDeathMatchMgr*>(g_pMultiplayerShell->GetNetGameMgr());
    ASSERT_NE(pRules, nullptr);
    EXPECT_EQ(pRules->m_nKillLimit, 3);
    EXPECT_EQ(pRules->m_nTimeLimit, 120);
    const auto rules = gamespy_query::Ask(m_Engine, "\\rules\\");
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_NE(rules[0].m_sData.find("\\FragLimit\\3\\TimeLimit\\2\\"), std::string::npos);
}

// The heartbeat keeps the host's clock, not the engine's tick, which falls
// behind it when frames run late.
TEST_F(MultiplayerShellTest, TheHeartbeatKeepsTheHostsClock)
{
    crt::SetTimeOverride(true, 1000);
    ASSERT_NE(Start("GameSpyMaster = \"master.test\"\n"), nullptr);
    auto beats = [&] {
        return std::count_if(m_Engine.Datagrams().begin(), m_Engine.Datagrams().end(),
                             [](const auto& d) { return d.m_sAddress == "master.test"; });
    };
    Run(1);
    EXPECT_EQ(beats(), 1);
    // Far more than a minute of frames, but the host's clock stands still.
    m_Engine.SetFrameTime(1.0f);
    Run(70);
    EXPECT_EQ(beats(), 1);
    // A minute of the host's clock in one short frame.
    crt::SetTimeOverride(true, 1000 + 59999);
    Run(1);
    EXPECT_EQ(beats(), 1);
    crt::SetTimeOverride(true, 1000 + 60000);
    Run(1);
    EXPECT_EQ(beats(), 2);
    crt::SetTimeOverride(false);
}

TEST_F(MultiplayerShellTest, GameSpyOffAnswersNothingAndSendsNoHeartbeat)
{
    ASSERT_NE(Start("GameSpyMaster = \"master.test\"\nUseGameSpy = 0\n"), nullptr);
    Run(3);
    EXPECT_TRUE(gamespy_query::Ask(m_Engine, "\\basic\\").empty());
    EXPECT_TRUE(m_Engine.Datagrams().empty());
}

// ---------------------------------------------------------------------------
// Client messages, set-up, talk marker and observer mode of the network player

// A message of the bytes delivered to the player as an object message.
uint32_t DeliverBytes(ObjHandle hTarget, ObjHandle hSender, uint32_t nId,
                      const std::vector<uint8_t>& bytes)
{
    MessageHandle h = 0;
    if (g_pEngine->Utility()->NewMessage(&h, 1024) != 0 || h == 0)
        return 1;
    g_pEngine->WriteData(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
    g_pEngine->ResetReadPos(h);
    const uint32_t nResult = g_pEngine->DeliverToObject(h, nId, hSender, hTarget, 0);
    g_pEngine->ReleaseMessage(h);
    return nResult;
}

Vector Where(ObjHandle hObject)
{
    Vector v{};
    g_pEngine->GetPosition(hObject, &v);
    return v;
}

std::vector<uint8_t> SetupBytes(uint8_t nCharacter, uint8_t nSkin, const std::string& sName)
{
    ByteWriter w;
    w.U8(nCharacter);
    w.U8(nSkin);
    w.String(sName);
    return w.Bytes();
}

TEST_F(MultiplayerShellTest, OnlyDeclaredClientMessagesReachThePlayer)
{
    ASSERT_NE(Start(), nullptr);
    auto [pRedClient, pRed] = Join("Red");
    ASSERT_NE(pRed, nullptr);
    struct Case {
        uint8_t nId;
        bool bReaches;
    };
    const Case cases[] = {
        {CMSG_PLAYER_ACTION, true},  {CMSG_FREEZE_PLAYER, true}, {CMSG_UNFREEZE_PLAYER, true},
        {CMSG_HAND_ITEM, true},      {CMSG_DEBUG_COMMAND, true}, {CMSG_RESPAWN, true},
        {CMSG_PLAYER_UPDATE, true},  {CMSG_SET_DECK, true},      {CMSG_SWITCH_CHARACTER, true},
        {CMSG_TALK_INDICATOR, true}, {CMSG_SET_OBSERVER, true},  {OBJMSG_ACTIVATE, false},
        {OBJMSG_WATCHSTATS, false},  {OBJMSG_TALKTO, false},     {255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.nId));
        Received().clear();
        pRedClient->SendMessage(c.nId, {0});
        Run(1);
        const ObjHandle hRed = pRed->m_hObject;
        const bool bReached = std::any_of(Received().begin(), Received().end(), [&](const auto& m) {
            return m.hTarget == hRed && m.nId == c.nId;
        });
        EXPECT_EQ(bReached, c.bReaches);
    }
}

TEST_F(MultiplayerShellTest, SetUpTakesCharacterSkinModelAndABoundedName)
{
    ASSERT_NE(Start(), nullptr);
    Run(1);
    const char kButes[] = "[Orvek]\nMultiModel = \"models\\mp\\orvek.abc\"\n"
                          "Skin2 = \"skins\\mp\\orvek_2.dtx\"\n"
                          "[Priscilla]\nParent = \"Orvek\"\n";
    ASSERT_TRUE(g_ServerButes.ParseMemory("butes", kButes, sizeof(kButes) - 1));
    const std::string sLong(200, 'n');
    struct Case {
        const char* sWhat;
        uint8_t nCharacter, nSkin;
        std::string sName;
        const char* sCharacter;
        const char* sModel;
        const char* sSkin;
        std::string sKept;
    };
    const Case cases[] = {
        {"own keys", 3, 2, "Red", "Orvek", "models\\mp\\orvek.abc", "skins\\mp\\orvek_2.dtx",
         "Red"},
        {"inherited keys", 1, 2, "Blue", "Priscilla", "models\\mp\\orvek.abc",
         "skins\\mp\\orvek_2.dtx", "Blue"},
        {"no skin key", 3, 5, "X", "Orvek", "models\\mp\\orvek.abc", kDefaultMultiSkin, "X"},
        {"no keys", 0, 2, "Y", "Cain", kDefaultMultiModel, kDefaultMultiSkin, "Y"},
        {"unknown id", 12, 0, sLong, "Cain", kDefaultMultiModel, kDefaultMultiSkin,
         std::string(kNetNameSize - 1, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const ClientHandle h = m_Engine.AddClient();
        const std::vector<uint8_t> data = testclient::EnterData("Enter");
        auto* pPlayer = dynamic_cast<CNetPlayer*>(
            m_Engine.ClientEnterWorld(h, data.data(), static_cast<uint32_t>(data.size())));
        ASSERT_NE(pPlayer, nullptr);
        const ObjHandle hPlayer = pPlayer->m_hObject;
        // From another object: ignored.
        DeliverBytes(hPlayer, 0, OBJMSG_PLAYERSETUP, SetupBytes(c.nCharacter, c.nSkin, "Other"));
        EXPECT_EQ(std::string(pPlayer->m_sNetName.GetString()), "Enter");
        DeliverBytes(hPlayer, hPlayer, OBJMSG_PLAYERSETUP,
                     SetupBytes(c.nCharacter, c.nSkin, c.sName));
        EXPECT_EQ(std::string(pPlayer->m_sNetName.GetString()), c.sKept);
        EXPECT_EQ(std::string(pPlayer->m_sCharacter.GetString()), c.sCharacter);
        EXPECT_EQ(pPlayer->m_nSkin, c.nSkin);
        char sModel[256] = {}, sSkin[256] = {};
        m_Engine.GetModelFiles(hPlayer, sModel, sizeof(sModel), sSkin, sizeof(sSkin));
        EXPECT_STREQ(sModel, c.sModel);
        EXPECT_STREQ(sSkin, c.sSkin);
        // A second set-up is ignored.
        DeliverBytes(hPlayer, hPlayer, OBJMSG_PLAYERSETUP, SetupBytes(0, 9, "Again"));
        EXPECT_EQ(std::string(pPlayer->m_sNetName.GetString()), c.sKept);
        EXPECT_EQ(pPlayer->m_nSkin, c.nSkin);
        m_Engine.RemoveClient(h);
    }
}

TEST_F(MultiplayerShellTest, TheTalkMarkerFollowsTheClientAndGoesAtDeath)
{
    ASSERT_NE(Start(), nullptr);
    auto [pRedClient, pRed] = Join("Red");
    ASSERT_NE(pRed, nullptr);
    // Without the effect class no marker is made and nothing else changes.
    pRedClient->SendMessage(CMSG_TALK_INDICATOR, {1});
    Run(1);
    EXPECT_EQ(pRed->m_TalkLink.m_hTarget, 0u);
    RegisterTestClasses({&CLASS_RECORD(CMiniClientFX)});

    pRedClient->SendMessage(CMSG_TALK_INDICATOR, {1});
    Run(1);
    const ObjHandle hMarker = pRed->m_TalkLink.m_hTarget;
    ASSERT_NE(hMarker, 0u);
    pRedClient->SendMessage(CMSG_TALK_INDICATOR, {7});  // on again: the same marker
    Run(1);
    EXPECT_EQ(pRed->m_TalkLink.m_hTarget, hMarker);
    pRedClient->SendMessage(CMSG_TALK_INDICATOR, {0});
    Run(1);
    EXPECT_EQ(pRed->m_TalkLink.m_hTarget, 0u);
    EXPECT_EQ(m_Engine.ObjectOf(hMarker), nullptr);

    // The marker goes at death; a dead player gets none.
    pRedClient->SendMessage(CMSG_TALK_INDICATOR, {1});
    Run(1);
    const ObjHandle hSecond = pRed->m_TalkLink.m_hTarget;
    ASSERT_NE(hSecond, 0u);
    pRed->SetKiller(0);
    pRed->OnDeath();
    EXPECT_EQ(pRed->m_TalkLink.m_hTarget, 0u);
    Run(1);
    EXPECT_EQ(m_Engine.ObjectOf(hSecond), nullptr);
    ASSERT_TRUE(pRed->IsDeadNow());
    pRed->SetTalking(true);
    EXPECT_EQ(pRed->m_TalkLink.m_hTarget, 0u);
}

TEST_F(MultiplayerShellTest, AnObserverFollowsTheNextPlayerHiddenAndLocked)
{
    ASSERT_NE(Start(), nullptr);
    auto [pRedClient, pRed] = Join("Red");
    ASSERT_NE(pRed, nullptr);
    const uint32_t dwFlags = m_Engine.GetObjFlags(pRed->m_hObject);
    ASSERT_EQ(dwFlags & kObserverHiddenFlags, kObserverHiddenFlags & dwFlags);

    // Alone: watches nobody and stays in place.
    m_Engine.ClearCaptures();
    const Vector vAlone = Where(pRed->m_hObject);
    pRedClient->SendMessage(CMSG_SET_OBSERVER, {1});
    Run(3);
    EXPECT_EQ(pRed->m_bObserver, 1);
    EXPECT_EQ(pRed->m_ObserveLink.m_hTarget, 0u);
    EXPECT_EQ(m_Engine.GetObjFlags(pRed->m_hObject) & kObserverHiddenFlags, 0u);
    EXPECT_GT(pRed->m_nLockCount, 0);
    const Vector vNow = Where(pRed->m_hObject);
    EXPECT_NEAR(vNow.x, vAlone.x, 0.01f);
    EXPECT_NEAR(vNow.z, vAlone.z, 0.01f);
    // On again: no second notice.
    pRedClient->SendMessage(CMSG_SET_OBSERVER, {1});
    Run(1);
    ASSERT_EQ(NetGame(NETGAME_OBSERVER).size(), 1u);
    EXPECT_EQ(NetGame(NETGAME_OBSERVER)[0].m_Data, Bytes({NETGAME_OBSERVER, 1}));
    EXPECT_EQ(NetGame(NETGAME_OBSERVER)[0].m_hClient, pRedClient->Handle());
    EXPECT_EQ(NetGame(NETGAME_OBSERVER)[0].m_dwFlags, 0x81u);
    pRedClient->SendMessage(CMSG_SET_OBSERVER, {0});
    Run(1);
    EXPECT_EQ(pRed->m_bObserver, 0);
    // Off again: every flag the observer mode took away is set.
    EXPECT_EQ(m_Engine.GetObjFlags(pRed->m_hObject) & kObserverHiddenFlags, kObserverHiddenFlags);
    EXPECT_EQ(pRed->m_nLockCount, 0);
    ASSERT_EQ(NetGame(NETGAME_OBSERVER).size(), 2u);
    EXPECT_EQ(NetGame(NETGAME_OBSERVER)[1].m_Data, Bytes({NETGAME_OBSERVER, 0}));

    // With one other player: always that one, standing where it stands.
    auto [pBlueClient, pBlue] = Join("Blue");
    ASSERT_NE(pBlue, nullptr);
    DeliverBytes(pRed->m_hObject, 0, OBJMSG_SETOBSERVER, {1});
    EXPECT_EQ(pRed->m_ObserveLink.m_hTarget, pBlue->m_hObject);
    Run(2);
    const Vector vBlue = Where(pBlue->m_hObject);
    const Vector vRed = Where(pRed->m_hObject);
    EXPECT_NEAR(vRed.x, vBlue.x, 0.01f);
    EXPECT_NEAR(vRed.z, vBlue.z, 0.01f);

    // Three players: the walk starts behind the observer's own entry and
    // wraps; from a watched player it goes on to the next.
    auto [pGreenClient, pGreen] = Join("Green");
    ASSERT_NE(pGreen, nullptr);
    DeliverBytes(pGreen->m_hObject, 0, OBJMSG_SETOBSERVER, {1});
    EXPECT_EQ(pGreen->m_ObserveLink.m_hTarget, pRed->m_hObject);
    pGreen->FollowNextPlayer();
    EXPECT_EQ(pGreen->m_ObserveLink.m_hTarget, pBlue->m_hObject);

    // The watched player leaves: the observer stays where it is.
    m_Engine.RemoveClient(pBlueClient->Handle());
    Run(2);
    EXPECT_EQ(pRed->m_ObserveLink.m_hTarget, 0u);
    EXPECT_EQ(pRed->m_bObserver, 1);
}

namespace {
bool s_bSpaceHeld = false;
bool SpaceKeySource(int nVirtualKey)
{
    return nVirtualKey == crt::kVkSpace && s_bSpaceHeld;
}
}  // namespace

// Holding Space on the server's computer ends observer mode at the next
// update, whether or not the observer watches anyone; other keys do nothing.
TEST_F(MultiplayerShellTest, HoldingSpaceOnTheServerEndsObserverMode)
{
    ASSERT_NE(Start(), nullptr);
    auto [pRedClient, pRed] = Join("Red");
    ASSERT_NE(pRed, nullptr);
    crt::SetKeyStateSource(&SpaceKeySource);
    s_bSpaceHeld = false;
    pRedClient->SendMessage(CMSG_SET_OBSERVER, {1});
    Run(3);
    EXPECT_EQ(pRed->m_bObserver, 1);
    s_bSpaceHeld = true;
    Run(1);
    EXPECT_EQ(pRed->m_bObserver, 0);
    EXPECT_EQ(pRed->m_nLockCount, 0);
    ASSERT_EQ(NetGame(NETGAME_OBSERVER).size(), 2u);
    EXPECT_EQ(NetGame(NETGAME_OBSERVER)[1].m_Data, Bytes({NETGAME_OBSERVER, 0}));

    // Watching another player: the same.
    auto [pBlueClient, pBlue] = Join("Blue");
    ASSERT_NE(pBlue, nullptr);
    s_bSpaceHeld = false;
    DeliverBytes(pRed->m_hObject, 0, OBJMSG_SETOBSERVER, {1});
    Run(2);
    ASSERT_EQ(pRed->m_ObserveLink.m_hTarget, pBlue->m_hObject);
    s_bSpaceHeld = true;
    Run(1);
    EXPECT_EQ(pRed->m_bObserver, 0);
    EXPECT_EQ(pRed->m_ObserveLink.m_hTarget, 0u);
    s_bSpaceHeld = false;
    crt::SetKeyStateSource(nullptr);
}

// A player whose client is still joining cannot be hurt or killed (it has
// no starting values yet, and a kill would score); once placed it can.
TEST_F(MultiplayerShellTest, APlayerStillJoiningCannotBeHurt)
{
    ASSERT_NE(Start(), nullptr);
    auto [pRedClient, pRed] = Join("Red");
    ASSERT_NE(pRed, nullptr);
    TestClient& blue = Connect("Blue");
    CNetPlayer* pBlue = nullptr;
    for (int i = 0; i < 12 && pBlue == nullptr; ++i) {
        Run(1);
        pBlue = PlayerOf(blue);
    }
    ASSERT_NE(pBlue, nullptr);
    ASSERT_FALSE(pBlue->m_bPlaced);
    auto hurt = [&](CNetPlayer* pVictim, float fAmount) {
        const MessageHandle hMsg =
            m_Engine.BeginObjectMessage(0, pVictim->m_hObject, OBJMSG_ALTERHEALTH);
        m_Engine.WriteFloat(hMsg, fAmount);
        m_Engine.FinishMessage(hMsg);
    };
    const float fBefore = pBlue->m_Damage.GetHealth();
    hurt(pBlue, -500.0f);
    DeliverBytes(pBlue->m_hObject, 0, OBJMSG_KILLED, {});
    EXPECT_FLOAT_EQ(pBlue->m_Damage.GetHealth(), fBefore);
    EXPECT_FALSE(pBlue->IsDeadNow());
    EXPECT_TRUE(NetGame(NETGAME_KILL).empty());

    Run(10);
    EXPECT_FALSE(pBlue->IsDeadNow());
    ASSERT_TRUE(pBlue->m_bPlaced);
    const float fStart = pBlue->m_Damage.GetHealth();
    ASSERT_GT(fStart, 10.0f);
    Run(1);
    hurt(pBlue, -10.0f);
    Run(1);
    EXPECT_FLOAT_EQ(pBlue->m_Damage.GetHealth(), fStart - 10.0f);
}

TEST_F(MultiplayerShellTest, AnEmptyDeckDropsTheTalentsOfTheDead)
{
    ASSERT_NE(Start(), nullptr);
    auto [pRedClient, pRed] = Join("Red");
    ASSERT_NE(pRed, nullptr);
    ASSERT_NE(pRed->m_pClient, nullptr);
    struct Case {
        int32_t nDeckType;
        const char* sButes;
        bool bDropped;
    };
    const Case cases[] = {
        {DECKTYPE_EMPTY, "[General]\n", true},
        {DECKTYPE_EMPTY, "[General]\nDropTalents = 1\n", true},
        {DECKTYPE_EMPTY, "[General]\nDropTalents = 0\n", false},
        {DECKTYPE_LIMITED, "[General]\nDropTalents = 1\n", false},
        {DECKTYPE_UNLIMITED, "[General]\nDropTalents = 1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nDeckType) + " " + c.sButes);
        ASSERT_TRUE(g_ServerButes.ParseMemory("butes", c.sButes, std::strlen(c.sButes)));
        g_pMultiplayerShell->m_nDeckType = c.nDeckType;
        pRed->ResetStats();
        pRed->m_Status.Clear(PLAYERSTATUS_DEAD);
        pRed->m_pClient->m_GivenTalents.SetAt("SampleSpark", 1);
        pRed->m_pClient->m_Deck = {CString("SampleSpark")};
        m_Engine.ClearCaptures();
        pRed->SetKiller(0);
        pRed->OnDeath();
        EXPECT_EQ(pRed->m_pClient->m_GivenTalents.GetCount() == 0, c.bDropped);
        EXPECT_EQ(pRed->m_pClient->m_Deck.empty(), c.bDropped);
        EXPECT_EQ(Sent(SMSG_CLEAR_TALENTS).size(), c.bDropped ? 1u : 0u);
    }
}

TEST_F(MultiplayerShellTest, SpeedsComeFromTheSettingsOrThePlayerSection)
{
    ASSERT_NE(Start(), nullptr);
    auto [pRedClient, pRed] = Join("Red");
    ASSERT_NE(pRed, nullptr);
    struct Case {
        const char* sSettings;
        const char* sButes;
        float fWalk, fRun;
    };
    const Case cases[] = {
        {"[Server]\nWalkSpeed = 150\nRunSpeed = 300\n", "[Player]\nWalkSpeed = 1\n", 150, 300},
        {"[Server]\nWalkSpeed = \"fast\"\n", "[Player]\nRunSpeed = 250\n", 90, 250},
        {"[Server]\n", "[Player]\nWalkSpeed = 120\nRunSpeed = 240\n", 120, 240},
        {"[Server]\n", "[General]\n", 110, 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sSettings);
        ASSERT_TRUE(
            g_MultiPlaySettings.ParseMemory("settings", c.sSettings, std::strlen(c.sSettings)));
        ASSERT_TRUE(g_ServerButes.ParseMemory("butes", c.sButes, std::strlen(c.sButes)));
        pRed->ResetStats();
        EXPECT_FLOAT_EQ(pRed->m_fWalkSpeed, c.fWalk);
        EXPECT_FLOAT_EQ(pRed->m_fRunSpeed, c.fRun);
    }

    // The player's speeds: insane runs at the walk speed, the boost is x 8.
    pRed->m_fWalkSpeed = 100.0f;
    pRed->m_fRunSpeed = 200.0f;
    const float fWalk = pRed->CActor::GetWalkSpeed();
    const float fRun = pRed->CActor::GetRunSpeed();
    struct SpeedCase {
        bool bInsane, bBoost, bRunning;
        float fWalk, fRun, fMove;
    };
    const SpeedCase speeds[] = {
        {false, false, false, fWalk, fRun, fWalk},
        {false, false, true, fWalk, fRun, fRun},
        {true, false, true, fWalk, fWalk, fWalk},
        {false, true, true, fWalk * 8, fRun * 8, fRun * 8},
        {true, true, false, fWalk * 8, fWalk * 8, fWalk * 8},
    };
    for (const SpeedCase& c : speeds) {
        SCOPED_TRACE(testing::Message() << c.bInsane << c.bBoost << c.bRunning);
        c.bInsane ? pRed->SetStatus(PLAYERSTATUS_INSANE) : pRed->ClearStatus(PLAYERSTATUS_INSANE);
        c.bRunning ? pRed->SetStatus(PLAYERSTATUS_RUNNING)
                   : pRed->ClearStatus(PLAYERSTATUS_RUNNING);
        pRed->m_bSpeedBoost = c.bBoost ? 1 : 0;
        EXPECT_FLOAT_EQ(pRed->GetWalkSpeed(), c.fWalk);
        EXPECT_FLOAT_EQ(pRed->GetRunSpeed(), c.fRun);
        EXPECT_FLOAT_EQ(pRed->GetMoveSpeed(), c.fMove);
    }
}

// ---------------------------------------------------------------------------
// Host-program messages

// A host that records every message it is handed, as bytes.
struct RecordingHost {
    explicit RecordingHost(engine::Engine& eng)
        : m_Engine(eng)
    {
        eng.SetHostHandler([this](MessageHandle h) {
            std::vector<uint8_t> bytes(m_Engine.GetMessageLength(h));
            m_Engine.ResetReadPos(h);
            m_Engine.ReadData(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
            m_Messages.push_back(bytes);
        });
    }
    ~RecordingHost() { m_Engine.SetHostHandler(nullptr); }
    std::vector<std::vector<uint8_t>> OfType(uint8_t nType) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& m : m_Messages)
            if (!m.empty() && m[0] == nType)
                out.push_back(m);
        return out;
    }
    engine::Engine& m_Engine;
    std::vector<std::vector<uint8_t>> m_Messages;
};

// The status header as the shell writes it now.
ByteWriter StatusHeader(CMultiplayerShell* pShell, uint8_t nList)
{
    ByteWriter w;
    w.U8(HOSTMSG_STATUS);
    w.F32(pShell->GetWorldSeconds());
    w.F32(pShell->GetNetGameMgr() != nullptr ? pShell->GetNetGameMgr()->GetLevelProgress() : 0.0f);
    w.U8(nList);
    return w;
}

TEST_F(MultiplayerShellTest, HostStatusByteForByteWithTheListOncePerSecond)
{
    CMultiplayerShell* pShell = Start();
    ASSERT_NE(pShell, nullptr);
    RecordingHost host(m_Engine);
    // The first status after the level start carries the list: no players.
    Run(1);
    const auto first = host.OfType(HOSTMSG_STATUS);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first[0].size(), 11u);
    EXPECT_EQ(first[0][9], 1);
    EXPECT_EQ(first[0][10], 0);

    auto [pRedClient, pRed] = Join("Red");
    auto [pBlueClient, pBlue] = Join("Blue");
    ASSERT_NE(pRed, nullptr);
    ASSERT_NE(pBlue, nullptr);

    // Once per second of game time (20 frames of 0.05 s): one status each
    // frame, a list in one of them.
    host.m_Messages.clear();
    Run(60);
    const auto statuses = host.OfType(HOSTMSG_STATUS);
    EXPECT_EQ(statuses.size(), 60u);
    std::vector<size_t> lists;
    for (size_t i = 0; i < statuses.size(); ++i)
        if (statuses[i].size() > 9 && statuses[i][9] == 1)
            lists.push_back(i);
    ASSERT_GE(lists.size(), 2u);
    for (size_t i = 1; i < lists.size(); ++i)
        EXPECT_NEAR(static_cast<double>(lists[i] - lists[i - 1]), 20.0, 1.0);

    // Not due: the header and the flag 0 only.
    host.m_Messages.clear();
    pShell->SendHostStatus();
    ASSERT_EQ(host.m_Messages.size(), 1u);
    EXPECT_EQ(host.m_Messages[0], StatusHeader(pShell, 0).Bytes());

    // Due, two players with negative frags, whole records in client order.
    pRed->m_nFrags = -3;
    pBlue->m_nScore = -7;
    m_Engine.SetClientLatency(pBlueClient->Handle(), 0.25f);
    pShell->m_HostListTimer.Start(0.0f);
    host.m_Messages.clear();
    pShell->SendHostStatus();
    ByteWriter want = StatusHeader(pShell, 1);
    for (CNetPlayer* p : {pRed, pBlue}) {
        want.U8(1);
        want.U32(p->GetClientNumber());
        want.String(p->m_sNetName.GetString());
        want.F32(p->GetClientLatency());
        want.U16(static_cast<uint16_t>(p->m_nFrags));
        want.U16(static_cast<uint16_t>(p->m_nScore));
    }
    want.U8(0);
    ASSERT_EQ(host.m_Messages.size(), 1u);
    EXPECT_EQ(host.m_Messages[0], want.Bytes());
    HostMessage read;
    ASSERT_TRUE(DecodeHostMessage(host.m_Messages[0].data(), host.m_Messages[0].size(), &read));
    ASSERT_EQ(read.m_Players.size(), 2u);
    EXPECT_EQ(read.m_Players[0].m_sName, "Red");
    EXPECT_EQ(read.m_Players[0].m_nFrags, -3);
    EXPECT_EQ(read.m_Players[1].m_nScore, -7);
    EXPECT_FLOAT_EQ(read.m_Players[1].m_fPing, 0.25f);
}

TEST_F(MultiplayerShellTest, EightLongNamesTravelWholeInOneStatus)
{
    CMultiplayerShell* pShell = Start();
    ASSERT_NE(pShell, nullptr);
    for (int i = 0; i < 8; ++i)
        Connect("P" + std::to_string(i));
    Run(20);
    const std::vector<CNetPlayer*> players = pShell->NetPlayers();
    ASSERT_EQ(players.size(), 8u);
    for (size_t i = 0; i < players.size(); ++i)
        players[i]->m_sNetName = std::string(127, static_cast<char>('a' + i)).c_str();
    RecordingHost host(m_Engine);
    pShell->m_HostListTimer.Start(0.0f);
    pShell->SendHostStatus();
    ASSERT_EQ(host.m_Messages.size(), 1u);
    const std::vector<uint8_t>& bytes = host.m_Messages[0];
    // Header 10, eight records of 1 + 4 + 2 + 127 + 4 + 2 + 2, the close 1:
    // more than the 1,024 bytes of the other host messages.
    EXPECT_EQ(bytes.size(), 10u + 8u * 142u + 1u);
    HostMessage read;
    std::string sError;
    ASSERT_TRUE(DecodeHostMessage(bytes.data(), bytes.size(), &read, &sError)) << sError;
    ASSERT_EQ(read.m_Players.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(read.m_Players[i].m_sName, std::string(127, static_cast<char>('a' + i)));
        EXPECT_EQ(read.m_Players[i].m_nClient, players[i]->GetClientNumber());
    }
}

TEST_F(MultiplayerShellTest, LevelMessagesAroundAHostCommandAndChatForTheHost)
{
    WriteWorld("h0");
    WriteWorld("h1");
    // Without a host: no status is built, the level messages still go out.
    CMultiplayerShell* pShell = Start("DMWorlds = \"h0;h1\"\n");
    ASSERT_NE(pShell, nullptr);
    Run(3);
    EXPECT_EQ(m_Engine.SendToHostApp(0), kNoHostApp);
    auto types = [&] {
        std::vector<uint8_t> out;
        for (const auto& c : m_Engine.HostMessages())
            out.push_back(c.m_Data.empty() ? 0xFF : c.m_Data[0]);
        return out;
    };
    EXPECT_EQ(types(), Bytes({HOSTMSG_LEVEL_CHANGING, HOSTMSG_LEVEL_STARTED}));
    EXPECT_EQ(m_Engine.HostMessages().back().m_Data, Bytes({HOSTMSG_LEVEL_STARTED, 0, 0, 0, 0}));

    RecordingHost host(m_Engine);
    const uint8_t select[] = {HOSTCMD_SELECT_LEVEL, '3', 0};
    EXPECT_EQ(m_Engine.SendToServerShell(select, sizeof select), 0u);
    ASSERT_EQ(host.m_Messages.size(), 2u);
    EXPECT_EQ(host.m_Messages[0], Bytes({HOSTMSG_LEVEL_CHANGING}));
    EXPECT_EQ(host.m_Messages[1], Bytes({HOSTMSG_LEVEL_STARTED, 1, 0, 0, 0}));
    EXPECT_EQ(pShell->m_nCurrentWorld, 1);

    // A client's chat reaches the host as console text.
    TestClient& red = Connect("Red");
    Run(12);
    host.m_Messages.clear();
    ByteWriter chat;
    chat.String("hello");
    red.SendMessage(CMSG_CHAT, chat.Bytes());
    Run(1);
    const auto texts = host.OfType(HOSTMSG_CONSOLE_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], Bytes({HOSTMSG_CONSOLE_TEXT, 5, 0, 'h', 'e', 'l', 'l', 'o'}));
}

// A client's chat is held to its rate: a burst beyond it is dropped with one
// console line, the others' chat goes on, and the allowance comes back.
TEST_F(MultiplayerShellTest, AChatFloodIsHeldToARate)
{
    ASSERT_NE(Start(), nullptr);
    TestClient& red = Connect("Red");
    TestClient& blue = Connect("Blue");
    Run(12);
    auto say = [](TestClient& c, int nLines) {
        for (int i = 0; i < nLines; ++i) {
            ByteWriter chat;
            chat.String("line " + std::to_string(i));
            c.SendMessage(CMSG_CHAT, chat.Bytes());
        }
    };
    const std::string kDropped = "dropped: more than 5 lines a second";
    blue.m_ChatTexts.clear();
    red.m_ChatTexts.clear();
    say(red, 1000);
    Run(1);
    EXPECT_EQ(blue.m_ChatTexts.size(), static_cast<size_t>(kChatBurstLines));
    EXPECT_EQ(ConsoleCount(kDropped), 1u);
    // Another client's chat is not held by Red's flood.
    say(blue, 2);
    Run(1);
    EXPECT_EQ(red.m_ChatTexts.size(), 2u);
    // Two seconds later Red may speak again; a new burst is reported again.
    m_Engine.SetFrameTime(2.0f);
    Run(1);
    blue.m_ChatTexts.clear();
    say(red, 20);
    Run(1);
    EXPECT_EQ(blue.m_ChatTexts.size(), static_cast<size_t>(kChatBurstLines));
    EXPECT_EQ(ConsoleCount(kDropped), 2u);
}

// A steady flood is one burst of drops, reported once; a quiet second ends
// the burst. Ten lines that arrive bunched after a stall all go out.
TEST_F(MultiplayerShellTest, AChatFloodIsReportedOncePerBurstAndBunchedLinesAllGoOut)
{
    ASSERT_NE(Start(), nullptr);
    TestClient& red = Connect("Red");
    TestClient& blue = Connect("Blue");
    Run(12);
    int nLine = 0;
    auto say = [&](int nLines) {
        for (int i = 0; i < nLines; ++i) {
            ByteWriter chat;
            chat.String("line " + std::to_string(nLine++));
            red.SendMessage(CMSG_CHAT, chat.Bytes());
        }
    };
    // Lines bunched after a stall of the network: all ten reach Blue.
    blue.m_ChatTexts.clear();
    say(10);
    Run(1);
    EXPECT_EQ(blue.m_ChatTexts.size(), 10u);
    const std::string kDropped = "dropped: more than 5 lines a second";
    EXPECT_EQ(ConsoleCount(kDropped), 0u);
    // Forty lines a second for six seconds: the rate's lines go out, the
    // rest are dropped with one console line.
    for (int nFrame = 0; nFrame < 120; ++nFrame) {
        say(2);
        Run(1);
    }
    EXPECT_EQ(ConsoleCount(kDropped), 1u);
    // A quiet second and a half ends the burst; the next flood is reported again.
    Run(30);
    for (int nFrame = 0; nFrame < 20; ++nFrame) {
        say(2);
        Run(1);
    }
    EXPECT_EQ(ConsoleCount(kDropped), 2u);
}

}  // namespace
}  // namespace shell_test
