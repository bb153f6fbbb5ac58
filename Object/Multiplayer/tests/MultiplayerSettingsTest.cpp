// The resolved multiplayer settings, the rules record, the host command
// bytes and the level check value.
#include "Multiplayer/MultiplayerSettings.h"
#include "Protocol/HostCommand.h"
#include "Protocol/LevelCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

MultiplayerSettings Resolve(const std::string& sText)
{
    ButeMgr settings;
    settings.ParseMemory("settings", sText.data(), sText.size());
    return ResolveMultiplayerSettings(settings);
}

// The sample deployment plays a game of its maximum of players: each world
// of its list has a start point of its own for every player (a player
// placed onto another kills it), and a kill limit of a real game, so that
// levels do not end as the players arrive.
TEST(MultiplayerSettings, TheSampleDeploymentSeatsItsPlayersForARealGame)
{
    const std::string sData = std::string(OBJECT_SOURCE_DIR) + "/../data/";
    ButeMgr file;
    ASSERT_TRUE(file.ParseFile((sData + "MultiPlaySettings.txt").c_str()));
    const MultiplayerSettings s = ResolveMultiplayerSettings(file);
    EXPECT_GE(s.m_nMaxPlayers, 8);
    EXPECT_GE(s.m_nKillLimit, 10);
    ASSERT_FALSE(s.m_Worlds.empty());
    for (const std::string& sWorld : s.m_Worlds) {
        SCOPED_TRACE(sWorld);
        std::ifstream in(sData + "worlds/multi/" + sWorld + ".dat");
        ASSERT_TRUE(in.good());
        // Each start point's position, counted once.
        std::set<std::tuple<float, float, float>> points;
        bool bInStartPoint = false;
        for (std::string sLine; std::getline(in, sLine);) {
            if (sLine.rfind("object ", 0) == 0)
                bInStartPoint = sLine == "object GameStartPoint";
            std::istringstream words(sLine);
            std::string sKey;
            float x = 0.0f, y = 0.0f, z = 0.0f;
            if (bInStartPoint && words >> sKey && sKey == "Pos" && words >> x >> y >> z)
                points.emplace(x, y, z);
        }
        EXPECT_GE(points.size(), static_cast<size_t>(s.m_nMaxPlayers));
    }
}

TEST(MultiplayerSettings, ResolvesEachValueAtItsDefaultAndItsEdges)
{
    const MultiplayerSettings d = Resolve("");
    EXPECT_EQ(d.m_sSessionName, "Kesmir Server");
    EXPECT_EQ(d.m_nPort, 27888);
    EXPECT_EQ(d.m_nMaxPlayers, 8);
    EXPECT_EQ(d.m_nGameType, 1);
    EXPECT_STREQ(d.GameTypeName(), "deathmatch");
    EXPECT_FLOAT_EQ(d.m_fStartingHealth, 9999.0f);
    EXPECT_FLOAT_EQ(d.m_fStartingKesmir, 9999.0f);
    EXPECT_EQ(d.m_bTalentRestrictions, 0);
    EXPECT_EQ(d.m_bNewTalents, 1);
    EXPECT_EQ(d.m_bRetailOnly, 0);
    EXPECT_EQ(d.m_nDeckType, DECKTYPE_EMPTY);
    EXPECT_EQ(d.m_nDeckSize, 0);
    EXPECT_EQ(d.m_nKillLimit, 0);
    EXPECT_EQ(d.m_nTimeLimit, 0);
    EXPECT_EQ(d.m_nPlayerKillPoints, 1);
    EXPECT_EQ(d.m_nSelfKillPoints, -1);
    EXPECT_FLOAT_EQ(d.m_fClientUpdate, 5.0f);
    EXPECT_FALSE(d.m_bHasWorldList);
    EXPECT_TRUE(d.m_Worlds.empty());

    struct Case {
        const char* sText;
        std::string sName;
        uint16_t nPort;
        float fHealth, fKesmir;
        int32_t nMaxPlayers;
    };
    const Case cases[] = {
        {"[Server]\nSessionName = \"123456789012345678901234567890\"\n",
         "1234567890123456789012345", 27888, 9999.0f, 9999.0f, 8},
        {"[Server]\nSessionName = \"\"\n", "Kesmir Server", 27888, 9999.0f, 9999.0f, 8},
        {"[Server]\nPort = 0\n", "Kesmir Server", 27888, 9999.0f, 9999.0f, 8},
        {"[Server]\nPort = 28000\n", "Kesmir Server", 28000, 9999.0f, 9999.0f, 8},
        {"[Server]\nPort = 70000\n", "Kesmir Server", 27888, 9999.0f, 9999.0f, 8},
        {"[Server]\nStartingHealth = 50\nStartingKesmir = 20000\n", "Kesmir Server", 27888, 100.0f,
         9999.0f, 8},
        {"[Server]\nStartingHealth = 250.5\n", "Kesmir Server", 27888, 250.5f, 9999.0f, 8},
        {"[Server]\nUseWON = 0\n", "Kesmir Server", 27888, 9999.0f, 9999.0f, 8},
        {"[Server]\nUseWON = 0\nMaxPlayers = 16\n", "Kesmir Server", 27888, 9999.0f, 9999.0f, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sText);
        const MultiplayerSettings s = Resolve(c.sText);
        EXPECT_EQ(s.m_sSessionName, c.sName);
        EXPECT_EQ(s.m_nPort, c.nPort);
        EXPECT_FLOAT_EQ(s.m_fStartingHealth, c.fHealth);
        EXPECT_FLOAT_EQ(s.m_fStartingKesmir, c.fKesmir);
        EXPECT_EQ(s.m_nMaxPlayers, c.nMaxPlayers);
    }
}

TEST(MultiplayerSettings, SplitsTheWorldListOfTheGameType)
{
    struct Case {
        const char* sText;
        bool bHasList;
        std::vector<std::string> worlds;
    };
    const Case cases[] = {
        {"[Server]\n", false, {}},
        {"[Server]\nDMWorlds = \"\"\n", true, {}},
        {"[Server]\nDMWorlds = \";\"\n", true, {""}},
        {"[Server]\nDMWorlds = \"a;;b;\"\n", true, {"a", "", "b"}},
        {"[Server]\nDMWorlds = \"arena1;arena2\"\n", true, {"arena1", "arena2"}},
        {"[Server]\nGameType = 3\nDMWorlds = \"a\"\n", false, {}},
        {"[Server]\nGameType = 3\nTeamWorlds = \"t1;t2\"\nDMWorlds = \"a\"\n", true, {"t1", "t2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sText);
        const MultiplayerSettings s = Resolve(c.sText);
        EXPECT_EQ(s.m_bHasWorldList, c.bHasList);
        EXPECT_EQ(s.m_Worlds, c.worlds);
    }
    const MultiplayerSettings team = Resolve("[Server]\nGameType = 3\n");
    EXPECT_TRUE(team.IsTeamGame());
    EXPECT_STREQ(team.GameTypeName(), "team");
}

TEST(MultiplayerSettings, ReadsTalentRulesOnlyWithRestrictionsOn)
{
    const MultiplayerSettings off =
        Resolve("[Server]\nNewTalents = 0\nRetailOnly = 1\nRestrictedTalents = \"A;B\"\n"
                "DeckType = \"LIMITED\"\nDeckSize = 12\n");
    EXPECT_EQ(off.m_bNewTalents, 1);
    EXPECT_EQ(off.m_bRetailOnly, 0);
    EXPECT_TRUE(off.m_RestrictedTalents.empty());
    EXPECT_EQ(off.m_nDeckType, DECKTYPE_LIMITED);
    EXPECT_EQ(off.m_nDeckSize, 12);

    const MultiplayerSettings on =
        Resolve("[Server]\nTalentRestrictions = 1\nNewTalents = 0\nRetailOnly = 1\n"
                "RestrictedTalents = \"A;B\"\nRestrictedTotems = \"FIRE;ICE\"\n"
                "RestrictedTypes = \"Summon;Shield\"\nDeckType = \"unlimited\"\nDeckSize = 12\n");
    EXPECT_EQ(on.m_bNewTalents, 0);
    EXPECT_EQ(on.m_bRetailOnly, 1);
    EXPECT_EQ(on.m_RestrictedTalents, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(on.m_RestrictedTotems, (std::vector<std::string>{"FIRE", "ICE"}));
    EXPECT_EQ(on.m_RestrictedTypes, (std::vector<std::string>{"Summon", "Shield"}));
    EXPECT_EQ(on.m_nDeckType, DECKTYPE_UNLIMITED);
    EXPECT_EQ(on.m_nDeckSize, -1);
    EXPECT_EQ(Resolve("[Server]\nDeckType = \"other\"\nDeckSize = 5\n").m_nDeckSize, 0);
}

TEST(MultiplayerSettings, WritesTheRulesRecordFieldByField)
{
    struct Case {
        const char* sText;
        RulesListing listing;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> defaults = {0x0F, 0x27, 0x0F, 0x27, 0, 0, 0,   0, 1, 0, 0,
                                           0,    0,    0,    0,    0, 0, '0', 0, 0, 0, 0,
                                           0,    0,    0,    0,    0, 0, 0,   0, 0, 0};
    const Case cases[] = {
        {"", RulesListing::GameSpy, defaults},
        {"[Server]\nStartingHealth = 100\nStartingKesmir = 300\nTalentRestrictions = 1\n"
         "NewTalents = 0\nRetailOnly = 1\nDeckType = \"Unlimited\"\n"
         "[DeathMatch]\nKillLimit = 10\nTimeLimit = 20\n",
         RulesListing::GameSpy,
         {100, 0,   0x2C, 1,   1, 0, 0, 0, 0, 0, 0,  0, 1,  0, 0, 0,
          2,   'A', 'l',  'l', 0, 0, 0, 0, 0, 0, 10, 0, 20, 0, 0, 0}},
        {"[Server]\nDeckType = \"Unlimited\"\n",
         RulesListing::Won,
         {0x0F, 0x27, 0x0F, 0x27, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
          2,    'A',  'L',  'L',  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"[Server]\nDeckType = \"Limited\"\nDeckSize = 15\n",
         RulesListing::Won,
         {0x0F, 0x27, 0x0F, 0x27, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
          1,    '1',  '5',  0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sText);
        uint8_t record[kServerRulesRecordSize];
        std::memset(record, 0xCC, sizeof(record));
        WriteServerRules(Resolve(c.sText), c.listing, record);
        EXPECT_EQ(std::vector<uint8_t>(record, record + sizeof(record)), c.bytes);
    }
}

TEST(HostCommand, ParsesWithinTheLengthDigitsOnly)
{
    struct Case {
        std::vector<uint8_t> bytes;
        HostCommand::Kind nKind;
        int32_t nIndex;
    };
    const std::vector<uint8_t> nines = {1, '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9'};
    const Case cases[] = {
        {{}, HostCommand::None, 0},
        {{0}, HostCommand::NextLevel, 0},
        {{1, '1', '2', 0}, HostCommand::SelectLevel, 12},
        {{1, '7'}, HostCommand::SelectLevel, 7},
        {{1, '2', '1', '4', '7', '4', '8', '3', '6', '4', '7'},
         HostCommand::SelectLevel,
         INT32_MAX},
        {{1}, HostCommand::Refused, 0},
        {{1, 0, '5'}, HostCommand::Refused, 0},
        {{1, '-', '1', 0}, HostCommand::Refused, 0},
        {{1, '+', '1', 0}, HostCommand::Refused, 0},
        {{1, '3', 'x', 0}, HostCommand::Refused, 0},
        {{1, '2', '1', '4', '7', '4', '8', '3', '6', '4', '8'}, HostCommand::Refused, 0},
        {nines, HostCommand::Refused, 0},
        {{2}, HostCommand::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const HostCommand cmd =
            ParseHostCommand(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(cmd.m_nKind, c.nKind);
        EXPECT_EQ(cmd.m_nIndex, c.nIndex);
        EXPECT_EQ(cmd.m_nKind == HostCommand::Refused, !cmd.m_sError.empty());
    }
}

TEST(LevelCheck, SumsOffsetPlusByteTimesTheMultiplier)
{
    // Three bytes worked by hand: c = 0 - (0 + 1) M - (1 + 2) M - (2 + 255) M = -261 M.
    const uint8_t bytes[] = {1, 2, 255};
    const uint32_t expected = 0u - 261u * kLevelCheckMultiplier;
    EXPECT_EQ(AddLevelCheck(0, 0, bytes, 3), expected);
    // In pieces, as a reader of chunks adds them.
    EXPECT_EQ(AddLevelCheck(AddLevelCheck(0, 0, bytes, 1), 1, bytes + 1, 2), expected);
    EXPECT_EQ(kLevelCheckMultiplier & 1u, 1u);
}

}  // namespace
