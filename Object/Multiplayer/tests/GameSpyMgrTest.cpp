// The GameSpy answerer on its own: answers byte for byte through a
// recording sender, the split into packets, the query numbers, no limit of
// its own, the heartbeat clock, the raw packet path and the validate transform.
#include "Multiplayer/GameSpyMgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct SentPacket {
    std::string sText, sAddress;
    uint16_t nPort;
};

class RecordingSender : public CGameSpySender {
public:
    void Send(const char* pText, uint32_t nLength, const char* sAddress, uint16_t nPort) override
    {
        m_Sent.push_back({std::string(pText, nLength), sAddress, nPort});
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const SentPacket& p : m_Sent)
            out.push_back(p.sText);
        return out;
    }
    std::vector<SentPacket> m_Sent;
};

// A game with a host name and a player list of its own.
class TestGameSpyMgr : public CGameSpyMgr {
public:
    int BasicInfo() override
    {
        AddKeyValue("hostname", "Test Host");
        return 0;
    }
    int Rules() override
    {
        AddKeyValue("FragLimit", "5");
        return 0;
    }
    int Players() override
    {
        for (size_t i = 0; i < m_Players.size(); ++i)
            AddKeyValue(("player_" + std::to_string(i)).c_str(), m_Players[i].c_str());
        return 0;
    }
    std::vector<std::string> m_Players;
};

class GameSpyMgrTest : public testing::Test {
protected:
    void SetUp() override { Start("Secret"); }
    void Start(const char* sKey)
    {
        m_Mgr.Shutdown();
        m_Mgr.SetClock([this] { return m_dwTick; });
        ASSERT_EQ(m_Mgr.Init("kesmir", "1.0", sKey, 0, 27888, 28054,
                             GSFLAG_HOSTPORT_HEARTBEAT | GSFLAG_NO_SOCKET),
                  1);
        m_Mgr.SetSender(&m_Sender);
    }
    // The packets the query brought.
    std::vector<std::string> Ask(const std::string& sQuery, const char* sAddress = "10.0.0.1")
    {
        m_Sender.m_Sent.clear();
        m_Mgr.HandleRawQuery(sAddress, 5000, sQuery.data(), sQuery.size());
        return m_Sender.Texts();
    }

    uint32_t m_dwTick = 0;
    RecordingSender m_Sender;
    TestGameSpyMgr m_Mgr;
};

using Packets = std::vector<std::string>;

bool EndsWith(const std::string& s, const std::string& sEnd)
{
    return s.size() >= sEnd.size() && s.compare(s.size() - sEnd.size(), sEnd.size(), sEnd) == 0;
}

TEST_F(GameSpyMgrTest, AnswersEachTokenByteForByte)
{
    const std::string kFinal = "\\final\\\\queryid\\1.1";
    struct Case {
        std::string sQuery;
        Packets expected;
    };
    const Case cases[] = {
        {"\\basic\\", {"\\gamename\\kesmir\\gamever\\1.0\\location\\0" + kFinal}},
        {"\\info\\", {"\\hostname\\Test Host" + kFinal}},
        {"\\rules\\", {"\\FragLimit\\5" + kFinal}},
        {"\\status\\",
         {"\\gamename\\kesmir\\gamever\\1.0\\location\\0\\hostname\\Test Host\\FragLimit\\5"
          "\\player_0\\Red\\player_1\\_final_" +
          kFinal}},
        {"\\echo\\hello\\basic\\",
         {"\\echo\\hello\\gamename\\kesmir\\gamever\\1.0\\location\\0" + kFinal}},
        {"\\echo\\\\", {}},
        {"\\echo\\", {}},
        {"\\secure\\Attack", {"\\validate\\RaAfZF/D" + kFinal}},
        {"\\secure\\AttackAtDawn", {"\\validate\\RaAfZF/D" + kFinal}},
        {"\\secure\\abc", {}},
        {"\\secure\\\\", {}},
        {"\\BASIC\\", {}},
        {"\\unknown\\", {}},
        {"", {}},
        // Control characters separate tokens like backslashes.
        {"\\echo\x01hi\x1f"
         "basic",
         {"\\echo\\hi\\gamename\\kesmir\\gamever\\1.0\\location\\0" + kFinal}},
        {std::string("\\basic\0\\info", 12),
         {"\\gamename\\kesmir\\gamever\\1.0\\location\\0\\hostname\\Test Host" + kFinal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sQuery);
        Start("Secret");
        m_Mgr.m_Players = {"Red", "\\final\\"};
        EXPECT_EQ(Ask(c.sQuery), c.expected);
        // Every query takes a number, answered or not.
        EXPECT_EQ(m_Mgr.GetQueryCounter(), 2);
        for (const SentPacket& p : m_Sender.m_Sent) {
            EXPECT_EQ(p.sAddress, "10.0.0.1");
            EXPECT_EQ(p.nPort, 5000);
        }
    }
}

// A query that names a kind of answer more than once (or "status" beside
// its parts) gets each kind once: repeating tokens cannot multiply what
// goes back toward the query's source address.
TEST_F(GameSpyMgrTest, EachKindIsAnsweredOncePerQuery)
{
    const std::string kBasic = "\\gamename\\kesmir\\gamever\\1.0\\location\\0";
    const std::string kInfo = "\\hostname\\Test Host";
    const std::string kRules = "\\FragLimit\\5";
    const std::string kPlayers = "\\player_0\\Red";
    const std::string kFinal = "\\final\\\\queryid\\1.1";
    struct Case {
        std::string sQuery;
        std::string sAnswer;
    };
    std::string sRepeated;
    for (int i = 0; i < 47; ++i)
        sRepeated += "\\status";
    const Case cases[] = {
        {"\\basic\\basic\\basic\\", kBasic + kFinal},
        {"\\info\\rules\\info\\rules\\", kInfo + kRules + kFinal},
        {"\\players\\players\\", kPlayers + kFinal},
        {"\\status\\status\\", kBasic + kInfo + kRules + kPlayers + kFinal},
        {sRepeated, kBasic + kInfo + kRules + kPlayers + kFinal},
        // "status" answers only the parts not yet answered, and the parts
        // after it add nothing.
        {"\\rules\\status\\basic\\players\\", kRules + kBasic + kInfo + kPlayers + kFinal},
        {"\\echo\\a\\echo\\b\\", "\\echo\\a" + kFinal},
        {"\\echo\\\\echo\\b\\", "\\echo\\b" + kFinal},
        {"\\secure\\Attack\\secure\\Attack", "\\validate\\RaAfZF/D" + kFinal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sQuery);
        Start("Secret");
        m_Mgr.m_Players = {"Red"};
        EXPECT_EQ(Ask(c.sQuery), Packets{c.sAnswer});
    }
}

TEST_F(GameSpyMgrTest, EchoIsCutAndValuesLoseBackslashesAndControls)
{
    EXPECT_EQ(Ask("\\echo\\" + std::string(200, 'e')),
              Packets{"\\echo\\" + std::string(64, 'e') + "\\final\\\\queryid\\1.1"});
    m_Mgr.m_Players = {"a\\b\x01"
                       "c\x7f"};
    EXPECT_EQ(Ask("\\players\\"), Packets{"\\player_0\\a_b_c\x7f\\final\\\\queryid\\2.1"});
}

TEST_F(GameSpyMgrTest, WithoutAKeyNoValidateButOtherAnswers)
{
    for (const char* sKey : {"", "short", "sp ace", "toolong1"}) {
        SCOPED_TRACE(sKey);
        Start(sKey);
        EXPECT_EQ(Ask("\\secure\\Attack"), Packets{});
        EXPECT_EQ(Ask("\\secure\\Attack\\basic\\"),
                  Packets{"\\gamename\\kesmir\\gamever\\1.0\\location\\0\\final\\\\queryid\\2.1"});
    }
}

TEST_F(GameSpyMgrTest, LongAnswersSplitWithOneQueryNumberAtMostEightPackets)
{
    // 41 names of 100 characters: each pair adds 110 characters.
    m_Mgr.m_Players.assign(41, std::string(100, 'n'));
    const Packets two = Ask("\\players\\");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_GT(two[0].size(), 4046u - 110u);
    EXPECT_LT(two[0].size(), kGameSpyFlushAt);
    EXPECT_PRED2(EndsWith, two[0], "\\queryid\\1.1");
    EXPECT_EQ(two[0].find("final"), std::string::npos);
    EXPECT_PRED2(EndsWith, two[1], "\\final\\\\queryid\\1.2");
    // Every pair arrives whole, in order.
    EXPECT_EQ(two[0].find("\\player_0\\"), 0u);
    EXPECT_EQ(two[1].find("\\player_"), 0u);

    m_Mgr.m_Players.assign(1000, std::string(100, 'n'));
    const Packets capped = Ask("\\players\\");
    ASSERT_EQ(capped.size(), static_cast<size_t>(kGameSpyMaxPackets));
    for (size_t i = 0; i + 1 < capped.size(); ++i)
        EXPECT_PRED2(EndsWith, capped[i], "\\queryid\\2." + std::to_string(i + 1));
    EXPECT_PRED2(EndsWith, capped.back(), "\\final\\\\queryid\\2.8");
    for (const std::string& p : capped)
        EXPECT_LT(p.size(), kGameSpyPacketSize);
}

TEST_F(GameSpyMgrTest, QueryNumbersStartAgainAfterOneThousand)
{
    for (int i = 1; i < 1000; ++i)
        Ask("\\none\\",
            ("10.9." + std::to_string(i / 256) + "." + std::to_string(i % 256)).c_str());
    EXPECT_EQ(m_Mgr.GetQueryCounter(), 1000);
    const Packets last = Ask("\\basic\\");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_PRED2(EndsWith, last[0], "\\final\\\\queryid\\1000.1");
    const Packets first = Ask("\\basic\\");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_PRED2(EndsWith, first[0], "\\final\\\\queryid\\1.1");
}

// The listing holds no share of its own: the engine's host gives it the
// queries of an address within that address's share, so every query handed
// to it is answered.
TEST_F(GameSpyMgrTest, EveryQueryHandedToItIsAnswered)
{
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Ask("\\basic\\").size(), 1u) << i;
    EXPECT_EQ(Ask("\\basic\\", "10.0.0.2").size(), 1u);
}

TEST_F(GameSpyMgrTest, HeartbeatsAtTheFirstUpdateThenEveryMinute)
{
    m_Mgr.SetMasterHost("master.test");
    m_dwTick = 4000000000u;  // the tick wraps on the way
    Start("Secret");
    m_Mgr.SetMasterHost("master.test");
    struct Step {
        uint32_t dwAdvance;
        size_t nSent;
    };
    const Step steps[] = {{0, 1}, {30000, 1}, {29999, 1}, {1, 2}, {59999, 2}, {1, 3}, {300000, 4}};
    for (const Step& s : steps) {
        m_dwTick += s.dwAdvance;
        EXPECT_EQ(m_Mgr.Update(), 0);
        EXPECT_EQ(m_Sender.m_Sent.size(), s.nSent) << m_dwTick;
    }
    ASSERT_FALSE(m_Sender.m_Sent.empty());
    EXPECT_EQ(m_Sender.m_Sent[0].sText,
              "\\heartbeat\\27888\\gamename\\kesmir\\final\\\\queryid\\1.1");
    EXPECT_EQ(m_Sender.m_Sent[1].sText,
              "\\heartbeat\\27888\\gamename\\kesmir\\final\\\\queryid\\2.1");
    EXPECT_EQ(m_Sender.m_Sent[0].sAddress, "master.test");
    EXPECT_EQ(m_Sender.m_Sent[0].nPort, kGameSpyMasterPort);

    // Without the host-port flag the query port; without a master nothing.
    m_Mgr.Shutdown();
    m_Mgr.SetClock([this] { return m_dwTick; });
    m_Mgr.Init("kesmir", "1.0", "", 0, 27888, 28054, GSFLAG_NO_SOCKET);
    m_Mgr.SetSender(&m_Sender);
    m_Sender.m_Sent.clear();
    m_Mgr.Update();
    EXPECT_TRUE(m_Sender.m_Sent.empty());
    m_Mgr.SetMasterHost("10.1.1.1");
    m_dwTick += 60000;
    m_Mgr.Update();
    ASSERT_EQ(m_Sender.m_Sent.size(), 1u);
    EXPECT_EQ(m_Sender.m_Sent[0].sText.rfind("\\heartbeat\\28054\\", 0), 0u);
}

TEST_F(GameSpyMgrTest, InitAndShutdown)
{
    TestGameSpyMgr mgr;
    EXPECT_EQ(mgr.Init(nullptr, "1.0", "Secret", 0, 1, 2, 3), 0);
    EXPECT_EQ(mgr.Init("kesmir", "", "Secret", 0, 1, 2, 3), 0);
    EXPECT_EQ(mgr.Init("kesmir", "1.0", "Secret", 7, 1, 2, 3), 1);
    EXPECT_EQ(mgr.GetLocation(), "7");
    EXPECT_EQ(mgr.Init("kesmir", "1.0", "Secret", 0, 1, 2, 3), 0);  // already
    mgr.Shutdown();
    EXPECT_FALSE(mgr.IsInitialised());
    // Not initialised: nothing is answered.
    EXPECT_EQ(mgr.HandleRawQuery("10.0.0.1", 1, "\\basic\\", 7), 0);
    EXPECT_EQ(mgr.Init("kesmir", "1.0", "Secret", 0, 1, 2, 3), 1);
    EXPECT_EQ(mgr.HandleRawQuery(nullptr, 1, "\\basic\\", 7), 0);
    EXPECT_EQ(mgr.HandleRawQuery("10.0.0.1", 1, nullptr, 7), 0);
    // No sender: packets are dropped.
    EXPECT_EQ(mgr.HandleRawQuery("10.0.0.1", 1, "\\basic\\", 7), 1);
}

TEST_F(GameSpyMgrTest, RawPacketsAreCopiedByLengthFromABackslash)
{
    const uint8_t kAddress[4] = {192, 168, 1, 20};
    // 1,023 bytes that end in "\basi"; the byte after them would make "basic".
    std::string sBuffer = "\\" + std::string(1017, 'x') + "\\basic";
    ASSERT_EQ(sBuffer.size(), 1024u);
    const auto* pData = reinterpret_cast<const uint8_t*>(sBuffer.data());
    EXPECT_TRUE(AnswerRawPacket(m_Mgr, pData, 1023, kAddress, 6000));
    EXPECT_TRUE(m_Sender.m_Sent.empty());
    EXPECT_TRUE(AnswerRawPacket(m_Mgr, pData, 1024, kAddress, 6000));  // cut to 1,023
    EXPECT_TRUE(m_Sender.m_Sent.empty());

    const std::string sBasic = "\\basic\\";
    const auto* pBasic = reinterpret_cast<const uint8_t*>(sBasic.data());
    EXPECT_FALSE(AnswerRawPacket(m_Mgr, pBasic, 0, kAddress, 6000));
    EXPECT_FALSE(AnswerRawPacket(m_Mgr, pBasic + 1, 5, kAddress, 6000));  // no leading "\"
    EXPECT_TRUE(m_Sender.m_Sent.empty());
    EXPECT_TRUE(AnswerRawPacket(m_Mgr, pBasic, 7, kAddress, 6000));
    ASSERT_EQ(m_Sender.m_Sent.size(), 1u);
    EXPECT_EQ(m_Sender.m_Sent[0].sAddress, "192.168.1.20");
    EXPECT_EQ(m_Sender.m_Sent[0].nPort, 6000);
}

TEST(GameSpyTransform, Rc4VectorsAndBase64WithoutPadding)
{
    struct Case {
        std::string sKey, sPlain;
        std::vector<uint8_t> cipher;
    };
    const Case cases[] = {
        {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
        {"Secret",
         "Attack at dawn",
         {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.sPlain.begin(), c.sPlain.end());
        GameSpyEncrypt(data.data(), data.size(), reinterpret_cast<const uint8_t*>(c.sKey.data()),
                       c.sKey.size());
        EXPECT_EQ(data, c.cipher) << c.sKey;
    }
    const uint8_t kBytes[] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(GameSpyEncode(kBytes, 6), "AAECAwQF");
    EXPECT_EQ(GameSpyEncode(reinterpret_cast<const uint8_t*>("M"), 1), "TQAA");
    EXPECT_EQ(GameSpyEncode(reinterpret_cast<const uint8_t*>("Ma"), 2), "TWEA");
    EXPECT_EQ(GameSpyEncode(kBytes, 0), "");
}

TEST(GameSpyTransform, MapNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"worlds\\multi\\arena1", "arena1"},
        {"arena", "arena"},
        {"a\\", "a\\"},
        {"ab\\c\\", ""},
        {"", ""},
    };
    for (const auto& [sIn, sOut] : cases)
        EXPECT_EQ(GameSpyMapName(sIn), sOut) << sIn;
    EXPECT_EQ(GameSpyMapName(("w\\" + std::string(300, 'm')).c_str()), std::string(127, 'm'));
}

}  // namespace
