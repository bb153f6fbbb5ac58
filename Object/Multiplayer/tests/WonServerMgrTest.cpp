// The WON listing: its records byte for byte, the manager's operations and
// results against the WON stand-in, and the multiplayer shell's entry as
// worlds start and players come and go.
#include "Multiplayer/WonServerMgr.h"

#include "Multiplayer/MultiplayerSettings.h"
#include "Multiplayer/MultiplayerShell.h"
#include "Protocol/HostCommand.h"
#include "Protocol/WireBytes.h"
#include "tests/ShellTestWorld.h"

#include <algorithm>
#include <TestClient.h>
#include <won/WonStandIn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using won_standin::Call;

// A name field of 40 bytes: the text, then zeros.
void PutName(ByteWriter& w, const std::string& s)
{
    char field[kWonNameSize] = {};
    std::memcpy(field, s.data(), std::min(s.size(), kWonNameSize - 1));
    w.Data(field, sizeof(field));
}

std::vector<uint8_t> GameBytes(int32_t nFirst, int32_t nPlayers, int32_t nMax, int32_t nType,
                               const std::string& sMap)
{
    ByteWriter w;
    for (int32_t n : {nFirst, 1, nPlayers, nMax, nType})
        w.U32(static_cast<uint32_t>(n));
    PutName(w, sMap);
    return w.Bytes();
}

std::vector<uint8_t> ListBytes(const std::vector<std::pair<std::string, int32_t>>& players,
                               int32_t nPing = 0)
{
    ByteWriter w;
    w.U32(static_cast<uint32_t>(players.size()));
    for (const auto& [sName, nFrags] : players) {
        for (int32_t n : {0, 0, nFrags, 0, 0, nPing, 0})
            w.U32(static_cast<uint32_t>(n));
        PutName(w, sName);
    }
    return w.Bytes();
}

template <typename Record>
std::vector<uint8_t> WriteOf(const Record& r, size_t nSize)
{
    std::vector<uint8_t> out(nSize);
    out.resize(r.Write(out.data(), out.size()));
    return out;
}

WonAddress Address(const char* sText, uint16_t nPort)
{
    WonAddress a;
    a.Set(sText, nPort);
    return a;
}

class WonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        won_standin::Reset();
        ResetWonModuleState();
    }
    void TearDown() override { won_standin::Reset(); }

    // A manager with a record of one player, ready to add.
    void Prepare(CWonServerMgr& mgr, int nServers)
    {
        ASSERT_EQ(mgr.Init("Kesmir/Retail", "Kesmir Game Server", 60, 0), 0);
        for (int i = 0; i < nServers; ++i)
            ASSERT_EQ(mgr.AddDirectoryServer(Address("10.0.0.1", static_cast<uint16_t>(15101 + i))),
                      0);
        WonGameRecord game;
        game.m_bValid = true;
        game.SetMapName("arena1");
        WonPlayerList list;
        list.m_bValid = true;
        WonPlayerRecord p;
        p.Set("Red", 3, 40);
        list.m_Players.push_back(p);
        WonBlob blob;
        const uint8_t rules[kServerRulesRecordSize] = {1, 2, 3};
        blob.Set(0, rules, sizeof(rules));
        const WonAddress self = Address("127.0.0.1", 27888);
        ASSERT_EQ(mgr.SetService("Server", &self, &game, &list, &blob), 0);
    }
};

TEST_F(WonTest, RecordsAreWrittenFieldByFieldOrNotAtAll)
{
    WonGameRecord game;
    game.m_nPlayers = 2;
    game.m_nMaxPlayers = 12;
    game.m_nGameType = 3;
    game.SetMapName(std::string(50, 'm').c_str());
    EXPECT_EQ(WriteOf(game, kWonGameRecordSize), GameBytes(0, 2, 12, 3, std::string(39, 'm')));
    EXPECT_EQ(game.Write(nullptr, 60), 0u);
    EXPECT_EQ(WriteOf(game, 59).size(), 0u);

    WonPlayerList list;
    WonPlayerRecord p;
    p.Set("Red", -2, 80);
    list.m_Players.push_back(p);
    p.Set(std::string(45, 'b').c_str(), 5, 80);
    list.m_Players.push_back(p);
    EXPECT_EQ(WriteOf(list, list.WrittenSize()),
              ListBytes({{"Red", -2}, {std::string(39, 'b'), 5}}, 80));
    EXPECT_EQ(list.WrittenSize(), 4u + 2 * 68);
    EXPECT_EQ(WriteOf(list, list.WrittenSize() - 1).size(), 0u);

    WonBlob blob;
    const uint8_t bytes[3] = {7, 8, 9};
    blob.Set(0, bytes, 3);
    EXPECT_EQ(WriteOf(blob, 7), (std::vector<uint8_t>{3, 0, 0, 0, 7, 8, 9}));
    EXPECT_EQ(WriteOf(blob, 6).size(), 0u);

    const WonAddress a = Address("1.2.3.4", 0x1234);
    EXPECT_EQ(WriteOf(a, 6), (std::vector<uint8_t>{1, 2, 3, 4, 0x34, 0x12}));
}

TEST_F(WonTest, InitTakesAPathWithItsSlashAndBoundedNames)
{
    struct Case {
        const char* sPath;
        const char* sName;
        int nResult;
        std::string sWantPath;
    };
    const std::string sLong(60, 'p');
    const Case cases[] = {
        {"/Kesmir/Retail", "Kesmir Game Server", 0, "/Kesmir/Retail"},
        {"Kesmir/Retail", "Kesmir Game Server", 0, "/Kesmir/Retail"},
        {sLong.c_str(), "n", 0, "/" + std::string(37, 'p')},
        {"", "n", 1, ""},
        {nullptr, "n", 1, ""},
        {"/p", "", 1, ""},
        {"/p", nullptr, 1, ""},
    };
    for (const Case& c : cases) {
        CWonServerMgr mgr;
        EXPECT_EQ(mgr.Init(c.sPath, c.sName, 60, 0), c.nResult) << (c.sPath ? c.sPath : "null");
        EXPECT_EQ(mgr.Path(), c.sWantPath);
    }
    CWonServerMgr mgr;
    ASSERT_EQ(mgr.Init("/p", std::string(50, 'n').c_str(), 60, 0), 0);
    EXPECT_EQ(std::string(mgr.ServiceName()), std::string(39, 'n'));
}

TEST_F(WonTest, WonDllStartsOnceForAllManagersAndStopsAfterTheLast)
{
    {
        CWonServerMgr a, b;
        ASSERT_EQ(a.Init("/p", "n", 60, 0), 0);
        ASSERT_EQ(a.Init("/p", "n", 60, 0), 0);
        ASSERT_EQ(b.Init("/p", "n", 60, 0), 0);
        EXPECT_EQ(won_standin::InitializeCount(), 1);
        a.Term();
        EXPECT_EQ(won_standin::TerminateCount(), 0);
    }
    EXPECT_EQ(won_standin::TerminateCount(), 1);
}

TEST_F(WonTest, AddServiceNeedsARecordServersObjectsAndTheDirectorysYes)
{
    struct Case {
        const char* sWhat;
        int nServers;
        bool bCreateFails;
        WONError nDirectory;
        int nResult;
        size_t nCalls;
    };
    const Case cases[] = {
        {"listed", 2, false, 0, 0, 1},
        {"no directory server", 0, false, 0, 1, 0},
        {"objects cannot be made", 1, true, 0, 1, 0},
        {"directory refuses", 1, false, 5, 1, 1},
    };
    for (const Case& c : cases) {
        won_standin::Reset();
        CWonServerMgr mgr;
        mgr.SetClock([] { return 5000u; });
        Prepare(mgr, c.nServers);
        won_standin::SetCreateFails(c.bCreateFails);
        won_standin::SetResult("WONDirAddServiceA", c.nDirectory);
        EXPECT_EQ(mgr.AddService(300, 70000), c.nResult) << c.sWhat;
        EXPECT_EQ(won_standin::CallsOf("WONDirAddServiceA").size(), c.nCalls) << c.sWhat;
        if (c.nResult == 0) {
            EXPECT_EQ(mgr.NextRenewTime(), 65000u);
        }
        EXPECT_EQ(won_standin::OpenObjects(), c.nResult == 0 || c.nCalls > 0 ? 3 : 0) << c.sWhat;
    }
    CWonServerMgr empty;
    ASSERT_EQ(empty.Init("/p", "n", 60, 0), 0);
    EXPECT_EQ(empty.AddService(300, 70000), 1);
    for (int i = 0; i < kWonMaxDirectoryServers; ++i)
        EXPECT_EQ(empty.AddDirectoryServer(Address("10.0.0.1", 1)), 0);
    EXPECT_EQ(empty.AddDirectoryServer(Address("10.0.0.1", 1)), 1);
}

TEST_F(WonTest, RenewAndRemoveReportTheirFailures)
{
    uint32_t nNow = 1000;
    CWonServerMgr mgr;
    mgr.SetClock([&nNow] { return nNow; });
    EXPECT_EQ(mgr.Renew(10000), 1);
    EXPECT_EQ(mgr.RemoveService(10000), 1);
    Prepare(mgr, 1);
    ASSERT_EQ(mgr.AddService(300, 70000), 0);

    // Not due before the interval; due at it.
    nNow = 60999;
    mgr.Update(10000);
    EXPECT_TRUE(won_standin::CallsOf("WONDirRenewServiceAsyncA").empty());
    nNow = 61000;
    mgr.Update(10000);
    const auto renewals = won_standin::CallsOf("WONDirRenewServiceAsyncA");
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_EQ(renewals[0].m_nLifespan, 300u);
    EXPECT_EQ(renewals[0].m_nTimeoutMs, 10000u);
    const auto sets = won_standin::CallsOf("WONDirSetServiceDataObjectsAsyncA");
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].m_Objects.size(), 3u);
    EXPECT_EQ(sets[0].m_Objects[1].m_Bytes, ListBytes({{"Red", 3}}, 40));
    EXPECT_EQ(mgr.NextRenewTime(), 121000u);

    won_standin::SetCreateFails(true);
    EXPECT_EQ(mgr.Renew(10000), 1);
    EXPECT_EQ(won_standin::CallsOf("WONDirSetServiceDataObjectsAsyncA").size(), 1u);
    won_standin::SetCreateFails(false);

    won_standin::SetResult("WONDirRemoveServiceA", 9);
    EXPECT_EQ(mgr.RemoveService(10000), 1);
    WonServiceRecord* pRecord = nullptr;
    EXPECT_EQ(mgr.GetService(&pRecord), 1);
    Prepare(mgr, 0);
    won_standin::SetResult("WONDirRemoveServiceA", 0);
    EXPECT_EQ(mgr.RemoveService(10000), 0);
    EXPECT_EQ(won_standin::OpenObjects(), 0);
}

// ---------------------------------------------------------------------------
// The shell's entry

constexpr char kTwoServers[] = "[WON]\nServerAddr1 = \"10.0.0.1\"\nServerPort1 = 15101\n"
                               "ServerAddr3 = \"10.0.0.3\"\nServerPort3 = 15103\n";

class WonShellTest : public shell_test::ShellWorld {
protected:
    void SetUp() override
    {
        won_standin::Reset();
        ResetWonModuleState();
        ShellWorld::SetUp();
        shell_test::NetPlayerTakesDefaultName() = false;
        m_Engine.SetHostAddress("127.0.0.1", 26000);
    }
    void TearDown() override
    {
        m_Clients.clear();
        ShellWorld::TearDown();
        shell_test::NetPlayerTakesDefaultName() = true;
        won_standin::Reset();
    }
    // The multiplayer shell with these server attributes added and these
    // multiplayer settings.
    CMultiplayerShell* Start(const std::string& sButes, const std::string& sSettings = "")
    {
        shell_test::WriteFile(
            DeployDir() / "ServerButes.enc",
            shell_test::Encipher(std::string(shell_test::kServerButesText) + sButes,
                                 shell_test::kTestKey));
        shell_test::WriteText(DeployDir() / "MultiPlaySettings.txt",
                              "[Server]\nDMWorlds = \"shelltest;second\"\n" + sSettings);
        // Two start points apart: a player placed onto another would kill it.
        for (const char* sWorld : {"shelltest.dat", "second.dat"})
            shell_test::WriteText(DeployDir() / "run" / "worlds" / "multi" / sWorld,
                                  "bounds -1000 -100 -1000 1000 500 1000\n"
                                  "box -1000 -10 -1000 1000 0 1000\n"
                                  "object GameStartPoint\nName West\nPos 0 40 -200\nend\n"
                                  "object GameStartPoint\nName East\nPos 0 40 200\nend\n");
        CreateShell(1);
        return g_pMultiplayerShell;
    }
    testclient::TestClient& Connect(const std::string& sName)
    {
        const ClientHandle h = m_Engine.ConnectClient(true, testclient::EnterData(sName));
        m_Clients.push_back(std::make_unique<testclient::TestClient>(m_Engine, h));
        m_Clients.back()->m_bMultiplayer = true;
        m_Clients.back()->m_sPlayerName = sName;
        return *m_Clients.back();
    }
    void Run(int nFrames)
    {
        for (int i = 0; i < nFrames; ++i) {
            do {
                for (auto& c : m_Clients)
                    c->Pump();
            } while (m_Engine.ReceiveClientMessages() > 0);
            m_Engine.RunFrame();
        }
    }
    // The player list of the last data objects set.
    std::vector<uint8_t> LastList() const
    {
        const auto sets = won_standin::CallsOf("WONDirSetServiceDataObjectsAsyncA");
        return sets.empty() || sets.back().m_Objects.size() != 3 ? std::vector<uint8_t>()
                                                                 : sets.back().m_Objects[1].m_Bytes;
    }

    std::vector<std::unique_ptr<testclient::TestClient>> m_Clients;
};

TEST_F(WonShellTest, WithoutDirectoryServersNothingIsListed)
{
    ASSERT_NE(Start(""), nullptr);
    EXPECT_EQ(won_standin::InitializeCount(), 1);
    EXPECT_TRUE(won_standin::CallsOf("WONDirAddServiceA").empty());
    DeleteShell();
    EXPECT_EQ(won_standin::TerminateCount(), 1);

    won_standin::Reset();
    ASSERT_NE(Start(kTwoServers, "UseWON = 0\n"), nullptr);
    Run(2);
    DeleteShell();
    EXPECT_TRUE(won_standin::Calls().empty());
    EXPECT_EQ(won_standin::InitializeCount(), 0);
}

TEST_F(WonShellTest, TheEntryCarriesTheValuesInForceByteForByte)
{
    ASSERT_NE(Start(kTwoServers, "SessionName = \"Arena Night Of The Long Knives\"\n"
                                 "MaxPlayers = 12\nGameType = 3\nTeamWorlds = \"shelltest\"\n"
                                 "StartingHealth = 250\n[DeathMatch]\nKillLimit = 7\n"),
              nullptr);
    const auto adds = won_standin::CallsOf("WONDirAddServiceA");
    ASSERT_EQ(adds.size(), 1u);
    const Call& add = adds[0];
    EXPECT_TRUE(add.m_sError.empty()) << add.m_sError;
    ASSERT_EQ(add.m_Servers.size(), 2u);
    EXPECT_EQ(add.m_Servers[0].ipAddress, 0x0100000Au);
    EXPECT_EQ(add.m_Servers[0].portNum, 15101);
    EXPECT_EQ(add.m_Servers[1].ipAddress, 0x0300000Au);
    EXPECT_EQ(add.m_Servers[1].portNum, 15103);
    EXPECT_EQ(add.m_sPath, "/Kesmir/Retail");
    EXPECT_EQ(add.m_sName, "Kesmir Game Server");
    EXPECT_EQ(add.m_sDisplayName, "Arena Night Of The Long K");
    EXPECT_EQ(add.m_Address.ipAddress, 0x0100007Fu);
    EXPECT_EQ(add.m_Address.portNum, 26000);
    EXPECT_EQ(add.m_nLifespan, 300u);
    EXPECT_EQ(add.m_nTimeoutMs, 70000u);
    // Auth 0, two servers, display names need not be unique, duplicates allowed, 3 objects.
    EXPECT_EQ(add.m_Words, (std::vector<int64_t>{0, 2, 0, 1, 3}));
    ASSERT_EQ(add.m_Objects.size(), 3u);
    EXPECT_EQ(add.m_Objects[0].m_nType, 1u);
    EXPECT_EQ(add.m_Objects[0].m_Bytes, GameBytes(0, 0, 12, 3, "shelltest"));
    EXPECT_EQ(add.m_Objects[1].m_nType, 2u);
    EXPECT_EQ(add.m_Objects[1].m_Bytes, ListBytes({}));
    EXPECT_EQ(add.m_Objects[2].m_nType, 3u);
    MultiplayerSettings s;
    s.m_nMaxPlayers = 12;
    s.m_nGameType = GAMETYPE_TEAM;
    s.m_fStartingHealth = 250.0f;
    s.m_nKillLimit = 7;
    uint8_t rules[kServerRulesRecordSize] = {};
    WriteServerRules(s, RulesListing::Won, rules);
    // A team game has no kill or time limit: both are listed as 0.
    EXPECT_TRUE(std::all_of(rules + 26, rules + 32, [](uint8_t b) { return b == 0; }));
    std::vector<uint8_t> blob = {32, 0, 0, 0};
    blob.insert(blob.end(), std::begin(rules), std::end(rules));
    EXPECT_EQ(add.m_Objects[2].m_Bytes, blob);

    // Destruction removes the entry, then leaves WONDLL.
    DeleteShell();
    ASSERT_FALSE(won_standin::Calls().empty());
    EXPECT_EQ(won_standin::Calls().back().m_sFunction, "WONDirRemoveServiceA");
    EXPECT_EQ(won_standin::Calls().back().m_nTimeoutMs, 10000u);
    EXPECT_EQ(won_standin::TerminateCount(), 1);
    EXPECT_EQ(won_standin::OpenObjects(), 0);
}

TEST_F(WonShellTest, AWorldStartRenewsWithItsMapAtTheNextFrame)
{
    ASSERT_NE(Start(kTwoServers), nullptr);
    Run(2);
    const size_t nRenewals = won_standin::CallsOf("WONDirRenewServiceAsyncA").size();
    const uint8_t next[] = {HOSTCMD_NEXT_LEVEL};
    g_pMultiplayerShell->OnAppMessage(next, sizeof(next));
    EXPECT_EQ(won_standin::CallsOf("WONDirRenewServiceAsyncA").size(), nRenewals);
    Run(1);
    const auto sets = won_standin::CallsOf("WONDirSetServiceDataObjectsAsyncA");
    ASSERT_EQ(won_standin::CallsOf("WONDirRenewServiceAsyncA").size(), nRenewals + 1);
    ASSERT_FALSE(sets.empty());
    ASSERT_EQ(sets.back().m_Objects.size(), 3u);
    EXPECT_EQ(sets.back().m_Objects[0].m_Bytes, GameBytes(0, 0, 8, 1, "second"));
    EXPECT_EQ(sets.back().m_Words, (std::vector<int64_t>{0, 2, 3, 0, 0}));
    // Nothing more until the interval has passed.
    Run(5);
    EXPECT_EQ(won_standin::CallsOf("WONDirRenewServiceAsyncA").size(), nRenewals + 1);
}

TEST_F(WonShellTest, PlayersEnteringAndLeavingRebuildTheListAndRenew)
{
    ASSERT_NE(Start(kTwoServers), nullptr);
    Run(2);
    Connect("Red");
    Connect("Blue");
    Run(12);
    EXPECT_EQ(LastList(), ListBytes({{"Red", 0}, {"Blue", 0}}));
    const auto sets = won_standin::CallsOf("WONDirSetServiceDataObjectsAsyncA");
    EXPECT_EQ(won_standin::Word(sets.back().m_Objects[0].m_Bytes, 8), 2u);

    m_Engine.RemoveClient(m_Clients.front()->Handle());
    Run(1);
    EXPECT_EQ(LastList(), ListBytes({{"Blue", 0}}));
}

TEST_F(WonShellTest, ASecondShellReusesTheDirectoryServers)
{
    ASSERT_NE(Start(kTwoServers), nullptr);
    DeleteShell();
    won_standin::Reset();
    ASSERT_NE(Start("[WON]\nServerAddr1 = \"10.9.9.9\"\nServerPort1 = 1\n"), nullptr);
    const auto adds = won_standin::CallsOf("WONDirAddServiceA");
    ASSERT_EQ(adds.size(), 1u);
    ASSERT_EQ(adds[0].m_Servers.size(), 2u);
    EXPECT_EQ(adds[0].m_Servers[0].ipAddress, 0x0100000Au);
    EXPECT_EQ(adds[0].m_Servers[1].portNum, 15103);
}

}  // namespace
