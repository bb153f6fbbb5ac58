// The join handshake on the in-process engine: a client driven through the
// whole exchange to the ready state, the exchange slot, time-out and
// keep-alive on a driven millisecond clock, and every refused request.
#include "Shell/Connection.h"
#include "Shell/GameClient.h"
#include "Multiplayer/MultiplayerShell.h"
#include "Framework/ObjectMsgs.h"
#include "tests/ShellTestWorld.h"
#include "Talents/SpellDefs.h"
#include "tests/SpellTextHelpers.h"

#include <ButeMgr.h>
#include <ClientEnd.h>
#include <NetLink.h>
#include <TestClient.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace shell_test {
namespace {

using testclient::TestClient;

// The state changes only through the connection's own steps (EnterState,
// where the step deadline starts): the state machine's SetState is not open
// to outside code.
template <class T>
concept StateSettableFromOutside = requires(T& t) { t.SetState(CONNSTATE_IN_GAME); };
static_assert(StateSettableFromOutside<CBaseState>);
static_assert(!StateSettableFromOutside<CConnection>);

// A definition of the key with one phase.
std::string DefText(const std::string& sKey)
{
    return spelltest::InPhase("PHASE_LENGTH 1.5\n", sKey.c_str());
}

// The definition's text as an uploading client sends it: stamped with the
// deployment's keys, so that the integrity check passes.
std::string StampedText(const std::string& sKey)
{
    std::unique_ptr<CBaseSpellDef> pDef = spelltest::ParseOne(DefText(sKey));
    if (pDef == nullptr || !pDef->Stamp())
        return "";
    std::ostringstream os;
    pDef->WriteText(os, true);
    return os.str();
}

bool Contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// A client that answers the step it was last sent (keep-alives aside) only
// after the test's clock moved on nAfter seconds, from the next step on;
// Tick() once a second (or once a frame, nAfter counting frames). The step
// of index nSlowStep (from 0) waits nSlowAfter ticks instead.
class SlowAnswers {
public:
    SlowAnswers(TestClient& client, int nAfter, int nSlowStep = -1, int nSlowAfter = 0)
        : m_Client(client), m_nAfter(nAfter), m_nSlowStep(nSlowStep), m_nSlowAfter(nSlowAfter)
    {
        // The steps it was sent so far were answered.
        m_Client.m_bAnswer = false;
        m_nScanned = m_Client.m_Steps.size();
    }
    void Tick()
    {
        // Keep-alives, and the definitions another client uploaded (they
        // come outside the client's own run of definitions), are no steps.
        for (; m_nScanned < m_Client.m_Steps.size(); ++m_nScanned) {
            const uint8_t nStep = m_Client.m_Steps[m_nScanned];
            // A definition is its own step only once it answered the step
            // before (the list of its talents, or the definition before).
            if (nStep == JOINSTEP_KEEPALIVE ||
                (nStep == JOINSTEP_TALENT_DEF &&
                 ((m_nLast != JOINSTEP_SEND_TALENTS && m_nLast != JOINSTEP_TALENT_DEF) ||
                  !m_bAnsweredLast)))
                continue;
            m_nLast = nStep;
            m_nWaited = 0;
            m_bAnsweredLast = false;
            ++m_nStep;
        }
        const int nAfter = m_nStep - 1 == m_nSlowStep ? m_nSlowAfter : m_nAfter;
        if (m_nStep == 0 || ++m_nWaited != nAfter)
            return;
        m_bAnsweredLast = true;
        switch (m_nLast) {
        case JOINSTEP_ACCEPTED:
        case JOINSTEP_HELLO: m_Client.SendHello(); break;
        case JOINSTEP_SEND_TALENTS: m_Client.SendTalents(); break;
        case JOINSTEP_TALENT_DEF: m_Client.Send(JOINREQ_ACK); break;
        case JOINSTEP_UPLOAD_TALENT:
            m_Client.SendUpload(m_Client.m_Uploads[m_Client.m_UploadRequests.back()]);
            break;
        case JOINSTEP_TALENT_NAMES: m_Client.Send(JOINREQ_LIST_ACK); break;
        case JOINSTEP_RULES: m_Client.SendNames(JOINREQ_SETUP, m_Client.m_Setup, true); break;
        case JOINSTEP_STRING_LIST: m_Client.Send(JOINREQ_FINISH); break;
        default: break;
        }
    }

private:
    TestClient& m_Client;
    int m_nAfter;
    int m_nSlowStep;
    int m_nSlowAfter;
    size_t m_nScanned = 0;  // steps looked at
    uint8_t m_nLast = 0;    // the last step to answer
    int m_nWaited = 0;
    int m_nStep = 0;  // steps seen
    bool m_bAnsweredLast = true;  // the last step seen was answered
};

// A client that knows n talents the server lacks and uploads each when asked
// (names starting with the prefix): an exchange of n + 2 steps or so.
void KnowTalentsToUpload(TestClient& client, const std::string& sPrefix, int n)
{
    for (int i = 0; i < n; ++i) {
        const std::string sKey = sPrefix + std::to_string(i);
        client.m_Known.push_back(sKey);
        client.m_Uploads[sKey] = StampedText(sKey);
    }
}

// A client that holds every definition of the server (the table is the
// module's, whatever tests ran before), so that its exchange is its uploads.
void KnowServerTalents(TestClient& client)
{
    ForEachSpellDef(
        [](const char* sKey, CSpellDef*, void* pUser) {
            static_cast<TestClient*>(pUser)->m_Known.push_back(sKey);
        },
        &client);
}

class ConnectionTest : public ShellWorld {
protected:
    void SetUp() override
    {
        ShellWorld::SetUp();
        // The server's own talents: one the client lacks, one both hold.
        std::filesystem::create_directories(DeployDir() / "run" / "Talents");
        WriteFile(DeployDir() / "run" / "Talents" / "TALENTDEFS.ENC",
                  Encipher(DefText("HsServerA") + DefText("HsShared"), kTestKey));
    }

    // A shell, a world, and a client with a player whose handshake was accepted.
    ClientHandle EnterClient()
    {
        const ClientHandle h = m_Engine.AddClient();
        if (m_Engine.GetLevelObject() == 0) {
            EXPECT_EQ(m_Engine.LoadWorldText("conntest", kWorldText), 0u);
            m_Engine.StartLevel();
        }
        EXPECT_NE(m_Engine.ClientEnterWorld(h), nullptr);
        return h;
    }
    static CConnection* ConnectionOf(ClientHandle h)
    {
        CGameClient* pRecord = CGameClient::FindByHandle(h);
        return pRecord != nullptr ? pRecord->m_pConnection : nullptr;
    }
    // The client's connection state, 0 when its connection is gone (a case
    // that failed reports that and goes on, the cases after it too).
    static int32_t StateOf(ClientHandle h)
    {
        const CConnection* pConnection = ConnectionOf(h);
        return pConnection != nullptr ? pConnection->State() : 0;
    }
    // The clients read and answer, and the server takes the answers at once,
    // until nothing more comes (a handshake stepped between frames).
    void Exchange(std::vector<TestClient*> clients)
    {
        do {
            for (TestClient* p : clients)
                p->Pump();
        } while (m_Engine.ReceiveClientMessages() > 0);
    }
    // Joiners from the given addresses, one each, that send their HELLO (so
    // each waits for the slot) and then say nothing -> each one's client,
    // its handle in *pHandles.
    std::vector<std::unique_ptr<TestClient>> SilentJoiners(std::vector<const char*> addresses,
                                                           std::vector<ClientHandle>* pHandles)
    {
        std::vector<std::unique_ptr<TestClient>> clients;
        for (const char* sAddress : addresses) {
            const ClientHandle h = EnterClient();
            m_Engine.SetClientAddress(h, sAddress);
            pHandles->push_back(h);
            clients.push_back(std::make_unique<TestClient>(m_Engine, h));
            Exchange({clients.back().get()});
            clients.back()->m_bAnswer = false;
        }
        return clients;
    }
    // Frames of the given length with the clients answering between them; the
    // engine's clock (and with it the handshake's millisecond timers) moves
    // with the frames only.
    void Run(std::vector<TestClient*> clients, int nFrames, uint32_t nMsPerFrame = 50)
    {
        m_Engine.SetFrameTime(static_cast<float>(nMsPerFrame) * 0.001f);
        for (int i = 0; i < nFrames; ++i) {
            Exchange(clients);
            m_Engine.RunFrame();
        }
        Exchange(clients);
    }
};

TEST_F(ConnectionTest, ClientJoinsThroughTheWholeHandshake)
{
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_NE(FindSpellDef("HsServerA"), nullptr) << "the talent file of the Talents folder";
    const ClientHandle h = EnterClient();
    TestClient client(m_Engine, h);
    client.m_nDeckCount = 1;
    client.m_Known = {"HsShared", "HsClientB", "HsClientBad"};
    client.m_Uploads["HsClientB"] = StampedText("HsClientB");
    client.m_Uploads["HsClientBad"] =
        DefText("HsClientBad");  // not stamped: fails the integrity check
    client.m_Setup = {"HsShared", "HsClientB", "HsNobody"};
    Received().clear();
    Run({&client}, 5);

    EXPECT_TRUE(client.m_bReady);
    EXPECT_TRUE(client.m_Failures.empty());
    EXPECT_EQ(StateOf(h), CONNSTATE_IN_GAME);
    EXPECT_EQ(CConnection::TalentExchangeClient(), nullptr);
    // HELLO when added, again at the world start, then the accept at world entry.
    ASSERT_GE(client.m_Steps.size(), 3u);
    EXPECT_EQ(client.m_Steps[0], JOINSTEP_HELLO);
    EXPECT_EQ(client.m_Steps[1], JOINSTEP_HELLO);
    EXPECT_EQ(client.m_Steps[2], JOINSTEP_ACCEPTED);
    EXPECT_EQ(client.m_Steps.back(), JOINSTEP_READY);

    // The server sent what the client lacked, not what it holds.
    bool bSentA = false, bSentShared = false;
    for (const auto& [nId, sText] : client.m_Defs) {
        bSentA = bSentA || sText.find("\"HsServerA\"") != std::string::npos;
        bSentShared = bSentShared || sText.find("\"HsShared\"") != std::string::npos;
    }
    EXPECT_TRUE(bSentA);
    EXPECT_FALSE(bSentShared);
    // It asked for both unknown talents and took the stamped one.
    EXPECT_TRUE(Contains(client.m_UploadRequests, "HsClientB"));
    EXPECT_TRUE(Contains(client.m_UploadRequests, "HsClientBad"));
    EXPECT_NE(FindSpellDef("HsClientB"), nullptr);
    EXPECT_EQ(FindSpellDef("HsClientBad"), nullptr);
    EXPECT_TRUE(Contains(client.m_Refused, "HsClientBad"));
    EXPECT_TRUE(Contains(client.m_Refused, "HsNobody"));
    EXPECT_TRUE(Contains(client.m_StringList, "HsClientB"));
    EXPECT_EQ(client.m_nRulesDeck, 0xFFFF);
    EXPECT_EQ(client.m_nRulesHealth, 9999u);
    EXPECT_EQ(client.m_nRulesKesmir, 9999u);

    // The record: the deck holds the names within the deck count, then the
    // talents the set-up gave the player (CPlayer::AddTalent puts each
    // given talent into the deck), each name once; the player was given the
    // set-up names the server knows.
    CGameClient* pRecord = CGameClient::FindByHandle(h);
    ASSERT_EQ(pRecord->m_Deck.size(), 2u);
    EXPECT_STREQ(pRecord->m_Deck[0], "HsShared");
    EXPECT_STREQ(pRecord->m_Deck[1], "HsClientB");
    int nValue = 0;
    EXPECT_TRUE(pRecord->m_GivenTalents.Lookup("HsShared", nValue));
    EXPECT_TRUE(pRecord->m_GivenTalents.Lookup("HsClientB", nValue));
    EXPECT_FALSE(pRecord->m_GivenTalents.Lookup("HsNobody", nValue));
    EXPECT_EQ(pRecord->m_nAddress, 0x0100007F);
    EXPECT_STREQ(pRecord->m_sPlayerName, "Tester");

    // The player heard its set-up from itself: character, skin, name.
    const auto setup = std::find_if(Received().begin(), Received().end(), [](const ReceivedMsg& m) {
        return m.nId == OBJMSG_PLAYERSETUP;
    });
    ASSERT_NE(setup, Received().end());
    EXPECT_EQ(setup->hSender, setup->hTarget);
    ASSERT_GE(setup->payload.size(), 4u);
    EXPECT_EQ(setup->payload[0], 3);
    EXPECT_EQ(setup->payload[1], 1);
    EXPECT_EQ(StringOf(setup->payload, 2), "Tester");
}

// A failure's next frame says HELLO again; the client, in the world,
// answers it and its join goes on without a new world entry.
TEST_F(ConnectionTest, WrongVersionFailsAndTheNextFrameSaysHelloAgain)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle h = EnterClient();
    TestClient client(m_Engine, h);
    const std::string sRight = client.m_sVersion;
    client.m_sVersion = "v1.0.199 RC26";
    Exchange({&client});
    ASSERT_EQ(client.m_Failures, std::vector<uint32_t>{JOINFAIL_VERSION});
    EXPECT_EQ(StateOf(h), CONNSTATE_FAILED);
    const size_t nHellos = client.CountSteps(JOINSTEP_HELLO);
    client.m_sVersion = sRight;
    Run({&client}, 1);
    EXPECT_EQ(client.CountSteps(JOINSTEP_HELLO), nHellos + 1);
    EXPECT_EQ(StateOf(h), CONNSTATE_QUEUED);
    Run({&client}, 5);
    EXPECT_TRUE(client.m_bReady);
    EXPECT_EQ(client.m_Failures, std::vector<uint32_t>{JOINFAIL_VERSION});
}

TEST_F(ConnectionTest, ClientThatHoldsEverythingGoesStraightToTheRules)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle h = EnterClient();
    TestClient client(m_Engine, h);
    ForEachSpellDef([](const char* sKey, CSpellDef*,
                       void* p) { static_cast<TestClient*>(p)->m_Known.push_back(sKey); },
                    &client);
    client.m_bAnswer = false;
    client.SendHello();
    Exchange({&client});
    Run({&client}, 1);
    ASSERT_EQ(StateOf(h), CONNSTATE_TALENTS_REQUESTED);
    client.SendTalents();
    Exchange({&client});
    EXPECT_EQ(StateOf(h), CONNSTATE_RULES_SENT);
    EXPECT_TRUE(client.m_Defs.empty());
    EXPECT_TRUE(client.m_UploadRequests.empty());
    EXPECT_EQ(client.CountSteps(JOINSTEP_RULES), 1u);
}

TEST_F(ConnectionTest, SecondClientWaitsForTheExchangeSlotAndLearnsUploads)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle h1 = EnterClient();
    const ClientHandle h2 = EnterClient();
    TestClient first(m_Engine, h1), second(m_Engine, h2);
    first.m_Known = {"HsSlotUpload"};
    first.m_Uploads["HsSlotUpload"] = StampedText("HsSlotUpload");
    // The first client answers nothing after its HELLO and holds the slot.
    Exchange({&first});
    Exchange({&second});
    first.m_bAnswer = false;
    Run({&first, &second}, 3);
    EXPECT_EQ(StateOf(h1), CONNSTATE_TALENTS_REQUESTED);
    EXPECT_EQ(StateOf(h2), CONNSTATE_QUEUED);
    EXPECT_EQ(CConnection::TalentExchangeClient(), CGameClient::FindByHandle(h1));

    // Once the first one has its rules the second gets the slot.
    first.m_bAnswer = true;
    first.SendTalents();
    Exchange({&first});
    Run({&first, &second}, 4);
    EXPECT_TRUE(first.m_bReady);
    EXPECT_TRUE(second.m_bReady);
    // The second client was sent the first one's upload as it was accepted.
    const auto it = std::find_if(second.m_Defs.begin(), second.m_Defs.end(), [](const auto& d) {
        return d.second.find("\"HsSlotUpload\"") != std::string::npos;
    });
    EXPECT_NE(it, second.m_Defs.end());
}

TEST_F(ConnectionTest, MultiplayerTimeOutAndKeepAlive)
{
    ASSERT_NE(CreateShell(1), nullptr);
    // The client holds the exchange slot (alone) longer than the time-out.
    const ClientHandle h = EnterClient();
    TestClient client(m_Engine, h);
    Exchange({&client});
    client.m_bAnswer = false;
    Run({&client}, 1);
    ASSERT_EQ(StateOf(h), CONNSTATE_TALENTS_REQUESTED);

    // A keep-alive every second, and no failure before the 15 s time-out.
    const size_t nKeepAlives = client.CountSteps(JOINSTEP_KEEPALIVE);
    Run({&client}, 14, 1000);
    EXPECT_EQ(client.CountSteps(JOINSTEP_KEEPALIVE), nKeepAlives + 14);
    EXPECT_TRUE(client.m_Failures.empty());
    // A client keep-alive restarts the time-out.
    client.Send(JOINREQ_KEEPALIVE);
    Exchange({&client});
    Run({&client}, 10, 1000);
    EXPECT_TRUE(client.m_Failures.empty());
    Run({&client}, 6, 1000);
    ASSERT_EQ(client.m_Failures, std::vector<uint32_t>{JOINFAIL_TIMEOUT});
    EXPECT_EQ(CConnection::TalentExchangeClient(), nullptr);
    // The next frame starts again.
    EXPECT_EQ(StateOf(h), CONNSTATE_HELLO_SENT);
}

// The slowest pace a multiplayer join keeps: each step answered within the
// step time-out (15 s) goes on; a client that sends keep-alives restarts
// that time-out and may answer each step up to the step's deadline
// (kJoinStepDeadline, 60 s) late, never later.
TEST_F(ConnectionTest, TheSlowestPaceOfAJoinIsItsStepDeadline)
{
    static_assert(kDefaultJoinTimeout == 15.0f && kJoinStepDeadline == 60.0f);
    const struct Case {
        const char* sWhat;
        bool bKeepAlives;  // it sends a keep-alive every second
        int nAfter;        // seconds after each step that it answers
        bool bReady;
    } cases[] = {
        {"13 s a step, no keep-alives", false, 13, true},
        {"17 s a step, no keep-alives", false, 17, false},
        {"57 s a step, keep-alives every second", true, 57, true},
        {"62 s a step, keep-alives every second", true, 62, false},
    };
    ASSERT_NE(CreateShell(1), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const ClientHandle h = EnterClient();
        TestClient client(m_Engine, h);
        // Its HELLO at once; from the request for its talents on, each step late.
        Exchange({&client});
        SlowAnswers slow(client, c.nAfter);
        for (int i = 0; i < 1000 && StateOf(h) != CONNSTATE_IN_GAME && client.m_Failures.empty();
             ++i) {
            if (c.bKeepAlives)
                client.Send(JOINREQ_KEEPALIVE);
            slow.Tick();
            Run({&client}, 1, 1000);
        }
        if (c.bReady) {
            EXPECT_EQ(StateOf(h), CONNSTATE_IN_GAME);
            EXPECT_EQ(client.m_Failures, std::vector<uint32_t>{});
        } else {
            EXPECT_EQ(client.m_Failures, std::vector<uint32_t>{JOINFAIL_TIMEOUT});
        }
    }
}

// The time-out comes after exactly "TimeoutTime" (15 s) of the engine's
// clock, counted in frames: no host clock is involved.
TEST_F(ConnectionTest, TimeOutComesAfterExactlyItsTimeInFrames)
{
    ASSERT_NE(CreateShell(1), nullptr);
    const ClientHandle h = EnterClient();  // accepted now: the timers start
    TestClient client(m_Engine, h);
    client.m_bAnswer = false;
    client.m_bAnswerKeepAlive = false;
    Run({&client}, 299);  // 14.95 s
    EXPECT_TRUE(client.m_Failures.empty());
    EXPECT_EQ(StateOf(h), CONNSTATE_ACCEPTED);
    Run({&client}, 1);  // 15.00 s
    EXPECT_EQ(client.m_Failures, std::vector<uint32_t>{JOINFAIL_TIMEOUT});
    // Fourteen keep-alives went out meanwhile, one a second.
    EXPECT_EQ(client.CountSteps(JOINSTEP_KEEPALIVE), 14u);
}

// The recorder of what the module sent is apart from the client's link:
// clearing it at every frame of a handshake, with large messages on the
// way, disturbs nothing.
TEST_F(ConnectionTest, ClearingTheRecorderMidHandshakeDisturbsNoClient)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle h = EnterClient();
    TestClient client(m_Engine, h);
    client.m_nDeckCount = 1;
    client.m_Known = {"HsShared", "HsClearB"};
    client.m_Uploads["HsClearB"] = StampedText("HsClearB");
    client.m_Setup = {"HsShared", "HsClearB"};
    for (int i = 0; i < 8; ++i) {
        m_Engine.ClearCaptures();
        Run({&client}, 1);
    }
    EXPECT_TRUE(client.m_bReady);
    EXPECT_TRUE(client.m_Problems.empty());
    // Every definition the server sent arrived whole, each once.
    std::set<std::string> texts;
    for (const auto& [nId, sText] : client.m_Defs)
        EXPECT_TRUE(texts.insert(sText).second);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("\"HsServerA\"") != std::string::npos;
    }));
    EXPECT_NE(FindSpellDef("HsClearB"), nullptr);
}

// The slot serves a step at a time: a holder that waits on its link for
// its step's answer gives the slot up as soon as another joiner has a step
// due, with nothing counted against it, and its exchange goes on where it
// stopped once its answer came and the others' steps are served, never
// started again (one SEND_TALENTS, each upload asked once, no failure); the
// quick joiners beside it are through while it answers its steps. Alone in
// the line a holder keeps the slot to the end of its exchange, however
// slowly it answers within the step time-out.
TEST_F(ConnectionTest, TheSlotServesAStepAtATime)
{
    const struct Case {
        const char* sWhat;
        int nAnswerAfter;  // seconds the holder takes for each step
        int nOthers;       // joiners that come at once, with 4 uploads each
        int nOtherAfter;   // seconds they take for each step (0: at once)
        int nOthersReadyBy;  // second by which the others are ready
    } cases[] = {
        {"answers each step in 2 s, a quick one waits", 2, 1, 0, 2},
        {"answers each step in 4 s, two slow ones wait", 4, 2, 1, 16},
        {"answers each step in 2 s alone", 2, 0, 0, 0},
        {"answers each step in 6 s alone", 6, 0, 0, 0},
    };
    ASSERT_NE(CreateShell(1), nullptr);
    int nCase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const ClientHandle hHolder = EnterClient();
        TestClient holder(m_Engine, hHolder);
        KnowServerTalents(holder);
        KnowTalentsToUpload(holder, "HsStep" + std::to_string(nCase++) + "_", 12);
        Exchange({&holder});
        SlowAnswers slow(holder, c.nAnswerAfter);
        Run({&holder}, 1);
        ASSERT_EQ(holder.CountSteps(JOINSTEP_SEND_TALENTS), 1u);
        std::vector<ClientHandle> others;
        std::vector<std::unique_ptr<TestClient>> otherClients;
        std::vector<std::unique_ptr<SlowAnswers>> otherPaces;
        std::vector<TestClient*> all{&holder};
        for (int i = 0; i < c.nOthers; ++i) {
            others.push_back(EnterClient());
            otherClients.push_back(std::make_unique<TestClient>(m_Engine, others.back()));
            TestClient& other = *otherClients.back();
            KnowServerTalents(other);
            KnowTalentsToUpload(other, "HsStepOther" + std::to_string(nCase) + "_" +
                                           std::to_string(i) + "_", 4);
            all.push_back(&other);
            Exchange({&other});
            if (c.nOtherAfter > 0)
                otherPaces.push_back(std::make_unique<SlowAnswers>(other, c.nOtherAfter));
        }
        bool bPaused = false;
        int nOthersReadyAt = -1;
        for (int nSecond = 0; nSecond < 200 && !holder.m_bReady; ++nSecond) {
            // Keep-alives buy nothing.
            holder.Send(JOINREQ_KEEPALIVE);
            slow.Tick();
            for (const auto& pPace : otherPaces)
                pPace->Tick();
            // A second of 20 frames.
            Run(all, 20, 50);
            const CConnection* pHolder = ConnectionOf(hHolder);
            ASSERT_NE(pHolder, nullptr);
            bPaused = bPaused || pHolder->IsPaused();
            if (nOthersReadyAt < 0 &&
                std::all_of(otherClients.begin(), otherClients.end(),
                            [](const auto& p) { return p->m_bReady; }))
                nOthersReadyAt = nSecond + 1;
            // Only the holder is in the exchange's steps.
            std::vector<ClientHandle> joiners = others;
            joiners.push_back(hHolder);
            for (ClientHandle h : joiners) {
                const int32_t nState = StateOf(h);
                ASSERT_NE(nState, 0);
                if (nState >= CONNSTATE_TALENTS_REQUESTED && nState <= CONNSTATE_NAMES_SENT) {
                    EXPECT_EQ(CConnection::TalentExchangeClient(), CGameClient::FindByHandle(h));
                }
            }
        }
        for (int nSecond = 0; nSecond < 60; ++nSecond) {
            for (const auto& pPace : otherPaces)
                pPace->Tick();
            Run(all, 20, 50);
        }
        EXPECT_TRUE(holder.m_bReady);
        EXPECT_EQ(holder.m_Failures, std::vector<uint32_t>{});
        EXPECT_EQ(holder.CountSteps(JOINSTEP_SEND_TALENTS), 1u);
        EXPECT_EQ(holder.CountSteps(JOINSTEP_HELLO), 1u);
        EXPECT_EQ(holder.m_UploadRequests.size(), 12u);
        EXPECT_EQ(std::set<std::string>(holder.m_UploadRequests.begin(),
                                        holder.m_UploadRequests.end())
                      .size(),
                  12u);
        EXPECT_EQ(bPaused, c.nOthers > 0);
        if (c.nOthers > 0) {
            EXPECT_GT(nOthersReadyAt, 0);
            EXPECT_LE(nOthersReadyAt, c.nOthersReadyBy);
        }
        for (const auto& pOther : otherClients) {
            EXPECT_TRUE(pOther->m_bReady);
            EXPECT_EQ(pOther->m_Failures, std::vector<uint32_t>{});
        }
        m_Engine.RemoveClient(hHolder);
        for (ClientHandle h : others)
            m_Engine.RemoveClient(h);
        m_Engine.RunFrame();
    }
}

// One step a frame in all: joiners that answer at once, side by side (each
// sent the server's definitions), are sent at most one step of the
// exchange in a frame between them.
TEST_F(ConnectionTest, TheSlotServesOneStepAFrame)
{
    ASSERT_NE(CreateShell(1), nullptr);
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<TestClient*> all;
    for (int i = 0; i < 4; ++i) {
        const ClientHandle h = EnterClient();
        m_Engine.SetClientAddress(h, ("10.0.3." + std::to_string(1 + i)).c_str());
        clients.push_back(std::make_unique<TestClient>(m_Engine, h));
        all.push_back(clients.back().get());
        Exchange({all.back()});
    }
    auto exchangeSteps = [&] {
        size_t n = 0;
        for (const auto& c : clients) {
            for (uint8_t nStep : {JOINSTEP_SEND_TALENTS, JOINSTEP_TALENT_DEF,
                                  JOINSTEP_UPLOAD_TALENT, JOINSTEP_TALENT_NAMES})
                n += c->CountSteps(nStep);
        }
        return n;
    };
    m_Engine.SetFrameTime(0.05f);
    size_t nBefore = exchangeSteps();
    int nFrames = 0;
    for (; nFrames < 400 && !std::all_of(clients.begin(), clients.end(),
                                          [](const auto& c) { return c->m_bReady; });
         ++nFrames) {
        Exchange(all);
        m_Engine.RunFrame();
        const size_t nNow = exchangeSteps();
        EXPECT_LE(nNow - nBefore, 1u) << "frame " << nFrames;
        nBefore = nNow;
    }
    for (const auto& c : clients) {
        EXPECT_TRUE(c->m_bReady);
        EXPECT_EQ(c->m_Failures, std::vector<uint32_t>{});
    }
}

// No frame passes idle while a step is due: joiners answering a few frames
// late, side by side, each exchange paused and resumed as the others'
// answers come, are served exactly one step in each frame in which the
// holder's answer came or one of them waits in line with nothing owed, also
// when the holder that gives the slot up comes later in the list of clients
// than the joiner first in line.
TEST_F(ConnectionTest, NoFramePassesIdleWhileAStepIsDue)
{
    // Frames each joiner takes for each answer.
    const std::vector<std::vector<int>> paceCases = {{1, 3}, {2, 2}, {1, 2, 3}, {2, 2, 2}};
    ASSERT_NE(CreateShell(1), nullptr);
    int nCase = 0;
    for (const std::vector<int>& paces : paceCases) {
        SCOPED_TRACE("case " + std::to_string(nCase));
        std::vector<ClientHandle> handles;
        std::vector<std::unique_ptr<TestClient>> clients;
        std::vector<std::unique_ptr<SlowAnswers>> answers;
        std::vector<TestClient*> all;
        for (size_t i = 0; i < paces.size(); ++i) {
            handles.push_back(EnterClient());
            m_Engine.SetClientAddress(handles.back(), ("10.0.4." + std::to_string(1 + i)).c_str());
            clients.push_back(std::make_unique<TestClient>(m_Engine, handles.back()));
            KnowServerTalents(*clients.back());
            KnowTalentsToUpload(*clients.back(),
                                "HsDue" + std::to_string(nCase) + "_" + std::to_string(i) + "_", 6);
            all.push_back(clients.back().get());
            Exchange({all.back()});
            answers.push_back(std::make_unique<SlowAnswers>(*clients.back(), paces[i]));
        }
        ++nCase;
        // The steps above were served in the frame to come.
        Run(all, 1);
        int nDueFrames = 0;
        for (int nFrame = 0;
             nFrame < 400 && !std::all_of(clients.begin(), clients.end(),
                                          [](const auto& c) { return c->m_bReady; });
             ++nFrame) {
            for (const auto& pAnswers : answers)
                pAnswers->Tick();
            const uint64_t nBefore = CConnection::StepsServed();
            Exchange(all);
            bool bDue = CConnection::StepsServed() != nBefore;
            for (ClientHandle h : handles) {
                const CConnection* pWaiting = ConnectionOf(h);
                bDue = bDue || (pWaiting != nullptr && pWaiting->State() == CONNSTATE_QUEUED &&
                                !pWaiting->OwesAnswer());
            }
            m_Engine.RunFrame();
            EXPECT_EQ(CConnection::StepsServed() - nBefore, bDue ? 1u : 0u) << "frame " << nFrame;
            nDueFrames += bDue ? 1 : 0;
        }
        // The joiners waited for one another: most frames had a step due.
        EXPECT_GE(nDueFrames, 15);
        for (const auto& c : clients) {
            EXPECT_TRUE(c->m_bReady);
            EXPECT_EQ(c->m_Failures, std::vector<uint32_t>{});
        }
        for (ClientHandle h : handles)
            m_Engine.RemoveClient(h);
        m_Engine.RunFrame();
    }
}

// Silent joiners of one address cannot fill the slot's line: each holds
// the slot for its first step only, then waits on its own link, and the
// joiners of the other address are served meanwhile and ready; the joiners
// of one address are served in the order they queued, the addresses by
// turns.
TEST_F(ConnectionTest, OneSendersSilentJoinersDoNotFillTheSlotsLine)
{
    ASSERT_NE(CreateShell(1), nullptr);
    std::vector<ClientHandle> handles;
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<TestClient*> all;
    for (const char* sAddress : {"10.0.0.66", "10.0.0.66", "10.0.0.66", "10.0.0.7", "10.0.0.7"}) {
        const ClientHandle h = EnterClient();
        m_Engine.SetClientAddress(h, sAddress);
        handles.push_back(h);
        clients.push_back(std::make_unique<TestClient>(m_Engine, h));
        // Its exchange is its list of talents: one step of the slot.
        KnowServerTalents(*clients.back());
        all.push_back(clients.back().get());
        Exchange({all.back()});  // its HELLO: it waits for the slot
    }
    // The sender's joiners go silent once they hold the slot.
    for (int i = 0; i < 3; ++i)
        clients[static_cast<size_t>(i)]->m_bAnswer = false;
    Run(all, 1);
    ASSERT_EQ(clients[0]->CountSteps(JOINSTEP_SEND_TALENTS), 1u);
    const CConnection* pFirst = ConnectionOf(handles[0]);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->Address(), "10.0.0.66");
    // Who was first sent the request for its talents, in order.
    std::vector<size_t> served;
    for (int nFrame = 0; nFrame < 100; ++nFrame) {
        for (size_t i = 0; i < clients.size(); ++i) {
            if (clients[i]->CountSteps(JOINSTEP_SEND_TALENTS) > 0 &&
                std::find(served.begin(), served.end(), i) == served.end())
                served.push_back(i);
        }
        Run(all, 1);
    }
    EXPECT_EQ(served, (std::vector<size_t>{0, 3, 1, 4, 2}));
    EXPECT_TRUE(clients[3]->m_bReady);
    EXPECT_TRUE(clients[4]->m_bReady);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(clients[static_cast<size_t>(i)]->m_Failures.empty());
        EXPECT_EQ(clients[static_cast<size_t>(i)]->CountSteps(JOINSTEP_SEND_TALENTS), 1u);
        const CConnection* pSilent = ConnectionOf(handles[static_cast<size_t>(i)]);
        ASSERT_NE(pSilent, nullptr);
        EXPECT_TRUE(pSilent->OwesAnswer());
    }
}

// A joiner in line whose player is gone (its connection is no longer
// updated, so it could never take its step) stands in nobody's way: the
// slot goes to the joiner behind it, whose join runs to its end.
TEST_F(ConnectionTest, AJoinerWithoutAPlayerStandsInNobodysWay)
{
    ASSERT_NE(CreateShell(1), nullptr);
    std::vector<ClientHandle> handles;
    const std::vector<std::unique_ptr<TestClient>> clients =
        SilentJoiners({"10.0.4.1", "10.0.4.2", "10.0.4.3"}, &handles);
    std::vector<TestClient*> all{clients[0].get(), clients[1].get(), clients[2].get()};
    Run(all, 1);
    ASSERT_EQ(clients[0]->CountSteps(JOINSTEP_SEND_TALENTS), 1u);
    ASSERT_EQ(StateOf(handles[1]), CONNSTATE_QUEUED);
    // The second's player goes; its connection stays in line.
    const CGameClient* pGone = CGameClient::FindByHandle(handles[1]);
    ASSERT_NE(pGone, nullptr);
    ASSERT_NE(pGone->GetPlayer(), nullptr);
    m_Engine.DeleteObject(pGone->GetPlayer()->m_hObject);
    m_Engine.RunFrame();
    ASSERT_EQ(pGone->GetPlayer(), nullptr);
    clients[2]->m_bAnswer = true;
    Run(all, 40);
    EXPECT_EQ(clients[1]->CountSteps(JOINSTEP_SEND_TALENTS), 0u);
    EXPECT_EQ(clients[2]->CountSteps(JOINSTEP_SEND_TALENTS), 1u);
    EXPECT_TRUE(clients[2]->m_bReady);
    EXPECT_EQ(clients[2]->m_Failures, std::vector<uint32_t>{});
}

// A slot holder that leaves does not give its address a fresh turn: the
// last grant to each address outlives the connection, so the slot goes to
// the joiner of the other address, not to the same sender's next one.
TEST_F(ConnectionTest, TheSlotRemembersAnAddressAfterItsHolderLeft)
{
    ASSERT_NE(CreateShell(1), nullptr);
    std::vector<ClientHandle> handles;
    const std::vector<std::unique_ptr<TestClient>> clients =
        SilentJoiners({"10.0.0.66", "10.0.0.66", "10.0.0.7"}, &handles);
    std::vector<TestClient*> all{clients[0].get(), clients[1].get(), clients[2].get()};
    Run(all, 1);
    ASSERT_EQ(clients[0]->CountSteps(JOINSTEP_SEND_TALENTS), 1u);
    // The first leaves before its deadline, served.
    m_Engine.RemoveClient(handles[0]);
    Run({all[1], all[2]}, 1);
    EXPECT_EQ(clients[2]->CountSteps(JOINSTEP_SEND_TALENTS), 1u);
    EXPECT_EQ(clients[1]->CountSteps(JOINSTEP_SEND_TALENTS), 0u);
    EXPECT_EQ(StateOf(handles[1]), CONNSTATE_QUEUED);
}

// Waiting in the line is the server's wait: with a step time-out of 2 s,
// joiners whose exchanges take longer, each waiting in line (a new one, and
// a holder paused on its link whose answer came), are not failed,
// and the engine never takes the joining place of a joiner the server keeps
// waiting: one that owes nothing is marked as making progress at every
// frame it waits.
TEST_F(ConnectionTest, WaitingInTheLineIsTheServersWait)
{
    ASSERT_NE(CreateShell(1), nullptr);
    const char sSettings[] = "[Server]\nTimeoutTime = 2\n";
    ASSERT_TRUE(g_MultiPlaySettings.ParseMemory("settings", sSettings, std::strlen(sSettings)));
    const ClientHandle h1 = EnterClient();
    const ClientHandle h2 = EnterClient();
    TestClient first(m_Engine, h1), second(m_Engine, h2);
    std::vector<TestClient*> all{&first, &second};
    // Both answer each step in 1 s, within the time-out; their exchanges
    // take longer than it.
    for (TestClient* p : {&first, &second}) {
        KnowServerTalents(*p);
        KnowTalentsToUpload(*p, p == &first ? "HsWaitA" : "HsWaitB", 6);
        p->m_bAnswerKeepAlive = false;
    }
    Exchange({&first});
    Exchange({&second});
    SlowAnswers slowFirst(first, 1), slowSecond(second, 1);
    Run(all, 1);
    ASSERT_EQ(first.CountSteps(JOINSTEP_SEND_TALENTS), 1u);
    for (int nSecond = 0; nSecond < 120 && !(first.m_bReady && second.m_bReady); ++nSecond) {
        slowFirst.Tick();
        slowSecond.Tick();
        Run(all, 1, 1000);
        // Every joiner in line that owes nothing was marked at this
        // second's last frame.
        for (ClientHandle h : {h1, h2}) {
            const CConnection* pWaiting = ConnectionOf(h);
            ASSERT_NE(pWaiting, nullptr);
            if (pWaiting->State() == CONNSTATE_QUEUED && !pWaiting->OwesAnswer()) {
                EXPECT_LE(AITimerSystemTick() - pWaiting->LastProgressTick(), 1000u);
            }
        }
    }
    EXPECT_TRUE(first.m_bReady);
    EXPECT_TRUE(second.m_bReady);
    EXPECT_EQ(first.m_Failures, std::vector<uint32_t>{});
    EXPECT_EQ(second.m_Failures, std::vector<uint32_t>{});
    g_MultiPlaySettings.ParseMemory("", "", 0);
}

// A holder paused while it owes its step's answer waits for itself, not
// for the server: its step time-out runs on (one that answers nothing fails
// 15 s after its step), and it gets no grant, so the joiner with answers is
// served meanwhile; it answered its HELLO, so it is marked as making
// progress while its answer may still be on its way, up to its time-out,
// and not after its join started again unanswered.
TEST_F(ConnectionTest, APausedHolderThatOwesItsAnswerWaitsForItself)
{
    ASSERT_NE(CreateShell(1), nullptr);
    const ClientHandle hSilent = EnterClient();
    const ClientHandle hOther = EnterClient();
    TestClient silent(m_Engine, hSilent), other(m_Engine, hOther);
    Exchange({&silent});
    Exchange({&other});
    silent.m_bAnswer = false;
    silent.m_bAnswerKeepAlive = false;
    // The other one's exchange takes some 24 s.
    KnowServerTalents(other);
    KnowTalentsToUpload(other, "HsOwesOther", 20);
    SlowAnswers slow(other, 1);
    Run({&silent, &other}, 1);
    ASSERT_EQ(silent.CountSteps(JOINSTEP_SEND_TALENTS), 1u);
    const CConnection* pSilent = ConnectionOf(hSilent);
    ASSERT_NE(pSilent, nullptr);
    int nHeld = 0, nSeconds = 0;
    bool bOtherPaused = false;
    for (; nSeconds < 120 && silent.m_Failures.empty(); ++nSeconds) {
        if (CConnection::TalentExchangeClient() == CGameClient::FindByHandle(hSilent))
            ++nHeld;
        slow.Tick();
        Run({&silent, &other}, 1, 1000);
        if (!silent.m_Failures.empty())
            break;
        EXPECT_LE(AITimerSystemTick() - pSilent->LastProgressTick(), 1000u) << "second " << nSeconds;
        if (pSilent->IsPaused()) {
            EXPECT_TRUE(pSilent->OwesAnswer());
            EXPECT_TRUE(pSilent->TimeoutRuns());
        }
        const CConnection* pOther = ConnectionOf(hOther);
        ASSERT_NE(pOther, nullptr);
        bOtherPaused = bOtherPaused || pOther->IsPaused();
    }
    EXPECT_EQ(silent.m_Failures, std::vector<uint32_t>{JOINFAIL_TIMEOUT});
    EXPECT_LE(nHeld, 1);
    EXPECT_GE(nSeconds + 1, static_cast<int>(kDefaultJoinTimeout));
    EXPECT_LE(nSeconds, static_cast<int>(kDefaultJoinTimeout) + 1);
    EXPECT_FALSE(bOtherPaused);
    EXPECT_GE(other.m_UploadRequests.size(), 10u);
    // Its join started again and it answers nothing: no longer marked.
    const uint32_t dwLast = pSilent->LastProgressTick();
    for (int i = 0; i < 5; ++i) {
        slow.Tick();
        Run({&silent, &other}, 1, 1000);
    }
    EXPECT_EQ(pSilent->LastProgressTick(), dwLast);
}

// A newcomer behind more slow joiners than a server has players' places
// (each answering every step 2 s late, with exchanges of many steps) is
// served as its answers come and is ready within seconds; the slow joiners
// go at their own pace side by side, each ready about when it would be
// alone.
TEST_F(ConnectionTest, ANewcomerBehindManySlowJoinersIsServedAsItsAnswersCome)
{
    ASSERT_NE(CreateShell(1), nullptr);
    constexpr int kSlow = 12;
    constexpr int kFramesPerSecond = 20;
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<std::unique_ptr<SlowAnswers>> paces;
    std::vector<TestClient*> all;
    for (int i = 0; i < kSlow; ++i) {
        const ClientHandle h = EnterClient();
        m_Engine.SetClientAddress(h, ("10.0.1." + std::to_string(1 + i)).c_str());
        clients.push_back(std::make_unique<TestClient>(m_Engine, h));
        TestClient& c = *clients.back();
        KnowServerTalents(c);
        KnowTalentsToUpload(c, "HsRound" + std::to_string(i) + "_", 8);
        all.push_back(&c);
        Exchange({&c});
        // Its answers 2 s late, counted in frames.
        paces.push_back(std::make_unique<SlowAnswers>(c, 2 * kFramesPerSecond));
    }
    int nFrame = 0;
    auto frame = [&] {
        for (const auto& p : paces)
            p->Tick();
        Run(all, 1, 1000 / kFramesPerSecond);
        ++nFrame;
    };
    for (int i = 0; i < 3 * kFramesPerSecond; ++i)
        frame();
    const ClientHandle hNew = EnterClient();
    m_Engine.SetClientAddress(hNew, "10.0.2.1");
    TestClient newcomer(m_Engine, hNew);
    all.push_back(&newcomer);
    Exchange({&newcomer});
    ASSERT_EQ(StateOf(hNew), CONNSTATE_QUEUED);
    const int nCame = nFrame;
    while (nFrame - nCame < 60 * kFramesPerSecond && !newcomer.m_bReady)
        frame();
    EXPECT_TRUE(newcomer.m_bReady);
    EXPECT_LE(nFrame - nCame, 5 * kFramesPerSecond);
    EXPECT_EQ(newcomer.m_Failures, std::vector<uint32_t>{});
    // Alone, a slow joiner's exchange of 13 steps or so takes some 26 s.
    while (nFrame < 60 * kFramesPerSecond &&
           !std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->m_bReady; }))
        frame();
    EXPECT_LE(nFrame, 45 * kFramesPerSecond);
    for (const auto& c : clients) {
        EXPECT_TRUE(c->m_bReady);
        EXPECT_EQ(c->m_Failures, std::vector<uint32_t>{});
    }
}

// On a network server of one player's place two joiners join side by side:
// the one let in first takes the place, also when it is slow and the later
// one ends its exchange first (that one's end waits for the place, keep-alives
// meanwhile), unless its join failed and started again (its claim then goes
// behind the later one's); the other ends its join with the place taken,
// keeps its turn a while for a place to come free, is let go told the
// server is full, and its player is never set up or placed (no player of it
// appears to the others).
TEST_F(ConnectionTest, AJoinEndingOnAServerFullOfPlayersIsToldSoAndNoPlayerAppears)
{
    ASSERT_NE(CreateShell(1), nullptr);
    ASSERT_EQ(m_Engine.LoadWorldText("conntest", kWorldText), 0u);
    m_Engine.StartLevel();
    std::string sError;
    ASSERT_EQ(m_Engine.StartNetHost("127.0.0.1", 0, 1, &sError), 0u) << sError;
    char sHost[32] = {};
    uint16_t nPort = 0;
    m_Engine.GetHostAddress(sHost, sizeof sHost, &nPort, 0);
    const struct Case {
        const char* m_sName;
        int m_nFirstAnswersAfter;  // frames; 0: at once
        bool m_bFirstFailsOnce;    // its first HELLO answer has a wrong level check
    } cases[] = {
        {"the first let in ends first", 0, false},
        {"the later one ends its exchange first", 10, false},
        {"the first let in fails once", 10, true},
    };
    for (size_t nCase = 0; nCase < std::size(cases); ++nCase) {
        const Case& c = cases[nCase];
        SCOPED_TRACE(c.m_sName);
        struct Joiner {
            std::shared_ptr<testclient::NetLink> m_pLink = std::make_shared<testclient::NetLink>();
            testclient::OwnClockView m_View;
            std::unique_ptr<TestClient> m_pClient;
        };
        Joiner joiners[2];
        std::unique_ptr<SlowAnswers> pPace;
        for (int i = 0; i < 2; ++i) {
            Joiner& j = joiners[i];
            j.m_pLink->SetLocalAddress("127.0.0." + std::to_string(41 + 2 * nCase + i));
            ASSERT_TRUE(j.m_pLink->Connect("127.0.0.1", nPort,
                                           testclient::EnterData("J" + std::to_string(i)), 3.0,
                                           &sError, [&] { m_Engine.ServiceNetwork(); }))
                << sError;
            j.m_pClient = std::make_unique<TestClient>(j.m_View, j.m_pLink, 1 + i);
            j.m_pClient->m_dwLevelCheck =
                GetJoinRules().m_dwLevelCheck + (i == 0 && c.m_bFirstFailsOnce ? 1 : 0);
            j.m_pClient->m_sPlayerName = "J" + std::to_string(i);
            if (i == 0 && c.m_nFirstAnswersAfter > 0)
                pPace = std::make_unique<SlowAnswers>(*j.m_pClient, c.m_nFirstAnswersAfter);
            // Its world entry starts its join (the engine then counts it as
            // a joiner): the next one connects beside it.
            m_Engine.RunFrames(2);
        }
        const size_t nWinner = c.m_bFirstFailsOnce ? 1 : 0;
        TestClient& first = *joiners[nWinner].m_pClient;
        TestClient& second = *joiners[1 - nWinner].m_pClient;
        auto done = [&] { return first.m_bReady && joiners[1 - nWinner].m_pLink->Closed(); };
        bool bSecondWaited = false;
        m_Engine.SetFrameTime(0.05f);
        for (int n = 0; n < 4000 && !done(); ++n) {
            if (!joiners[0].m_pClient->m_Failures.empty())
                joiners[0].m_pClient->m_dwLevelCheck = GetJoinRules().m_dwLevelCheck;
            if (pPace != nullptr)
                pPace->Tick();
            // Once the place is taken the other's end keeps its turn for a
            // while on the host's clock: it moves with the frames.
            if (first.m_bReady)
                m_Engine.AdvanceNetClock(0.05);
            m_Engine.RunFrame();
            for (Joiner& j : joiners) {
                j.m_pLink->Service(1);
                j.m_pClient->Pump();
            }
            bSecondWaited =
                bSecondWaited || (second.CountSteps(JOINSTEP_STRING_LIST) == 1 && !first.m_bReady &&
                                  !joiners[1 - nWinner].m_pLink->Closed());
        }
        ASSERT_TRUE(done());
        if (c.m_nFirstAnswersAfter > 0 && !c.m_bFirstFailsOnce) {
            EXPECT_TRUE(bSecondWaited);
        }
        EXPECT_EQ(joiners[1 - nWinner].m_pLink->Problem(),
                  "disconnected by the server: the server is full");
        // The second went through its whole join, and was never made ready.
        EXPECT_EQ(second.CountSteps(JOINSTEP_STRING_LIST), 1u);
        EXPECT_EQ(second.CountSteps(JOINSTEP_READY), 0u);
        EXPECT_FALSE(second.m_bReady);
        EXPECT_EQ(joiners[1].m_pClient->m_Failures, std::vector<uint32_t>{});
        EXPECT_EQ(joiners[0].m_pClient->m_Failures.size(), c.m_bFirstFailsOnce ? 1u : 0u);
        EXPECT_TRUE(m_Engine.ConsoleHas("its join ended with every player's place taken"));
        // One record is left, in the game; the second's player was never set up.
        int nRecords = 0;
        for (CGameClientList::Node* p = s_GameClients.First(); p != nullptr; p = p->m_pNext) {
            ++nRecords;
            ASSERT_NE(p->m_Value->m_pConnection, nullptr);
            EXPECT_EQ(p->m_Value->m_pConnection->State(), CONNSTATE_IN_GAME);
            EXPECT_EQ(std::string(p->m_Value->m_sPlayerName), "J" + std::to_string(nWinner));
        }
        EXPECT_EQ(nRecords, 1);
        // The player leaves: the place is free for the next case.
        for (Joiner& j : joiners)
            j.m_pLink->Disconnect(0.5, [&] { m_Engine.ServiceNetwork(); });
        for (int n = 0; n < 200 && s_GameClients.First() != nullptr; ++n)
            m_Engine.RunFrame();
        ASSERT_EQ(s_GameClients.First(), nullptr);
        // The refused address stopped trying: it leaves the line for the
        // places.
        m_Engine.AdvanceNetClock(60.0);
    }
    m_Engine.StopNetHost();
}

// No client holds a player's place without progress: one that answers
// nothing since its enter data (also one that sends only keep-alives) is let
// go at its first time-out; one that answered its HELLO and then nothing,
// and one whose joins keep failing for a reason it answered at once, at
// their third failure in a row. Only the clients that answered nothing in
// time are let go as stalled (their address may wait a cool-down).
TEST_F(ConnectionTest, ClientsWithoutProgressAreLetGo)
{
    const auto silent = [](TestClient& c) {
        c.m_bAnswer = false;
        c.m_bAnswerKeepAlive = false;
    };
    const struct Case {
        const char* sWhat;
        std::function<void(TestClient&)> setUp;
        bool bKeepAlives;  // the test sends one every second
        int nSeconds;      // run for at most this long
        uint32_t nReason;
        size_t nFailures;
        bool bStalled;
        const char* sLine;
    } cases[] = {
        {"silent after its enter data", silent, false, 50, JOINFAIL_TIMEOUT, 1, true,
         "Client %u disconnected: it answered no join step in time (reason 19, no progress in "
         "time)"},
        {"keep-alives and nothing else", silent, true, 190, JOINFAIL_TIMEOUT, 1, true,
         "Client %u disconnected: it answered no join step in time (reason 19, no progress in "
         "time)"},
        {"its HELLO and then nothing",
         [](TestClient& c) { c.m_bAnswerKeepAlive = false; }, false, 80, JOINFAIL_TIMEOUT, 3,
         true,
         "Client %u disconnected: its join failed 3 times in a row (last reason 19, no "
         "progress in time)"},
        {"a version that differs", [](TestClient& c) { c.m_sVersion = "v1.0.199 RC26"; }, false, 3,
         JOINFAIL_VERSION, 3, false,
         "Client %u disconnected: its join failed 3 times in a row (last reason 1)"},
        {"a level check that differs", [](TestClient& c) { c.m_dwLevelCheck = GetJoinRules().m_dwLevelCheck + 1; }, false, 3,
         JOINFAIL_LEVEL_CHECK, 3, false,
         "Client %u disconnected: its join failed 3 times in a row (last reason 2)"},
    };
    ASSERT_NE(CreateShell(1), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        m_Engine.ClearConsoleLines();
        const ClientHandle h = EnterClient();
        const uint32_t nNumber = m_Engine.GetClientNumber(h);
        const std::shared_ptr<engine::ClientLink> link = m_Engine.GetClientLink(h);
        const uint64_t nStalled = m_Engine.StalledClientsLetGo();
        const uint64_t nFailed = m_Engine.FailedJoinsLetGo();
        TestClient client(m_Engine, h);
        c.setUp(client);
        // The one that answers its HELLO goes silent once it is in line.
        const bool bHelloOnly = client.m_bAnswer && !client.m_bAnswerKeepAlive;
        if (bHelloOnly) {
            Exchange({&client});
            client.m_bAnswer = false;
        }
        for (int i = 0; i < c.nSeconds && CGameClient::FindByHandle(h) != nullptr; ++i) {
            if (c.bKeepAlives)
                client.Send(JOINREQ_KEEPALIVE);
            Run({&client}, 1, 1000);
        }
        EXPECT_EQ(client.m_Failures, std::vector<uint32_t>(c.nFailures, c.nReason));
        // The client is gone, its link closed, its place free.
        EXPECT_EQ(CGameClient::FindByHandle(h), nullptr);
        EXPECT_TRUE(link->Closed());
        EXPECT_EQ(m_Engine.GetClientNumber(h), 0u);
        EXPECT_EQ(m_Engine.StalledClientsLetGo(), nStalled + (c.bStalled ? 1 : 0));
        // One whose failures were answered is told why in its disconnect.
        EXPECT_EQ(m_Engine.FailedJoinsLetGo(), nFailed + (c.bStalled ? 0 : 1));
        char sLine[160];
        std::snprintf(sLine, sizeof sLine, c.sLine, nNumber);
        const std::vector<std::string>& lines = m_Engine.ConsoleLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(sLine)), 1) << sLine;
    }
}

TEST_F(ConnectionTest, SinglePlayerHasNoTimeOut)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle h = EnterClient();
    TestClient client(m_Engine, h);
    Exchange({&client});
    client.m_bAnswer = false;
    Run({&client}, 100, 1000);
    EXPECT_TRUE(client.m_Failures.empty());
    EXPECT_EQ(StateOf(h), CONNSTATE_TALENTS_REQUESTED);
    EXPECT_GE(client.CountSteps(JOINSTEP_KEEPALIVE), 99u);
}

// Requests in the wrong state, or with bad contents, and what they answer.
TEST_F(ConnectionTest, RefusedRequests)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle h = EnterClient();
    CConnection* pConn = ConnectionOf(h);
    CGameClient* pRecord = CGameClient::FindByHandle(h);
    ASSERT_NE(pConn, nullptr);

    const std::string sOversize(kMaxTalentUploadBytes + 1, ' ');
    const struct Case {
        const char* sWhat;
        int32_t nState;
        uint8_t nRequest;
        std::function<void(engine::Engine&, MessageHandle)> fill;
        uint32_t nReason;  // 0: no failure
        int32_t nStateAfter;
    } cases[] = {
        {"HELLO before the accept", CONNSTATE_HELLO_SENT, JOINREQ_HELLO, nullptr,
         JOINFAIL_HELLO_STATE, CONNSTATE_FAILED},
        {"TALENTS while queued", CONNSTATE_QUEUED, JOINREQ_TALENTS, nullptr, JOINFAIL_TALENTS_STATE,
         CONNSTATE_FAILED},
        {"ACK while talents are requested is ignored", CONNSTATE_TALENTS_REQUESTED, JOINREQ_ACK,
         nullptr, 0, CONNSTATE_TALENTS_REQUESTED},
        {"UPLOAD while a talent is sent", CONNSTATE_TALENT_SENT, JOINREQ_UPLOAD, nullptr,
         JOINFAIL_UPLOAD_STATE, CONNSTATE_FAILED},
        {"UPLOAD above the bound", CONNSTATE_UPLOAD_REQUESTED, JOINREQ_UPLOAD,
         [&](engine::Engine& e, MessageHandle m) {
             e.WriteDWord(m, static_cast<uint32_t>(sOversize.size()));
             e.WriteData(m, sOversize.data(), static_cast<uint32_t>(sOversize.size()));
         },
         JOINFAIL_UPLOAD_PARSE, CONNSTATE_FAILED},
        {"UPLOAD that announces more than it holds", CONNSTATE_UPLOAD_REQUESTED, JOINREQ_UPLOAD,
         [](engine::Engine& e, MessageHandle m) {
             e.WriteDWord(m, 500);
             e.WriteData(m, "BEGIN_SPELL", 11);
         },
         JOINFAIL_UPLOAD_PARSE, CONNSTATE_FAILED},
        {"UPLOAD that does not parse", CONNSTATE_UPLOAD_REQUESTED, JOINREQ_UPLOAD,
         [](engine::Engine& e, MessageHandle m) {
             e.WriteDWord(m, 9);
             e.WriteData(m, "NOT_SPELL", 9);
         },
         JOINFAIL_UPLOAD_PARSE, CONNSTATE_FAILED},
        {"LIST_ACK while a talent is sent", CONNSTATE_TALENT_SENT, JOINREQ_LIST_ACK, nullptr,
         JOINFAIL_LIST_ACK, CONNSTATE_FAILED},
        {"LIST_ACK after the rules is taken", CONNSTATE_RULES_SENT, JOINREQ_LIST_ACK, nullptr, 0,
         CONNSTATE_RULES_SENT},
        {"SETUP while talents are requested", CONNSTATE_TALENTS_REQUESTED, JOINREQ_SETUP, nullptr,
         JOINFAIL_SETUP_STATE, CONNSTATE_FAILED},
        {"FINISH before the string list", CONNSTATE_SETUP_NAMES_SENT, JOINREQ_FINISH, nullptr,
         JOINFAIL_FINISH_STATE, CONNSTATE_FAILED},
        {"DECK outside a re-entry", CONNSTATE_IN_GAME, JOINREQ_DECK, nullptr, JOINFAIL_DECK_STATE,
         CONNSTATE_FAILED},
        {"KEEPALIVE in any state", CONNSTATE_TALENT_SENT, JOINREQ_KEEPALIVE, nullptr, 0,
         CONNSTATE_TALENT_SENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        pConn->EnterStateForTest(c.nState);
        m_Engine.ClearCaptures();
        const MessageHandle hMsg = NewMessage(1u << 20);
        m_Engine.WriteByte(hMsg, c.nRequest);
        if (c.fill)
            c.fill(m_Engine, hMsg);
        EXPECT_TRUE(pConn->OnMessage(CMSG_JOIN, hMsg));
        m_Engine.ReleaseMessage(hMsg);
        EXPECT_EQ(pConn->State(), c.nStateAfter);
        const auto steps = Sent(SMSG_JOIN);
        if (c.nReason == 0) {
            EXPECT_TRUE(std::none_of(steps.begin(), steps.end(), [](const auto& s) {
                return !s.m_Data.empty() && s.m_Data[0] == JOINSTEP_FAILED;
            }));
        } else {
            ASSERT_FALSE(steps.empty());
            const auto& data = steps.back().m_Data;
            ASSERT_EQ(data.size(), 5u);
            EXPECT_EQ(data[0], JOINSTEP_FAILED);
            EXPECT_EQ(data[1] | data[2] << 8 | data[3] << 16 | data[4] << 24,
                      static_cast<int>(c.nReason));
        }
    }

    // SETUP without a player.
    BaseClass* pPlayer = pRecord->GetPlayer();
    pRecord->SetPlayer(nullptr);
    pConn->EnterStateForTest(CONNSTATE_RULES_SENT);
    m_Engine.ClearCaptures();
    MessageHandle hMsg = NewMessage();
    m_Engine.WriteByte(hMsg, JOINREQ_SETUP);
    EXPECT_TRUE(pConn->OnMessage(CMSG_JOIN, hMsg));
    m_Engine.ReleaseMessage(hMsg);
    ASSERT_FALSE(Sent(SMSG_JOIN).empty());
    EXPECT_EQ(Sent(SMSG_JOIN).back().m_Data[1], JOINFAIL_NO_PLAYER);
    pRecord->SetPlayer(pPlayer);

    // Other ids and unknown request codes are declined for the shell to pass on.
    hMsg = NewMessage();
    m_Engine.WriteByte(hMsg, JOINREQ_LAST + 1);
    EXPECT_FALSE(pConn->OnMessage(CMSG_JOIN, hMsg));
    EXPECT_FALSE(pConn->OnMessage(3, hMsg));
    m_Engine.ReleaseMessage(hMsg);
}

TEST_F(ConnectionTest, MultiplayerLevelCheckAndTheDefaultNewTalents)
{
    ASSERT_NE(CreateShell(1), nullptr);
    g_pMultiplayerShell->m_dwLevelCrc = 0x1234;
    const ClientHandle h = EnterClient();
    TestClient client(m_Engine, h);
    client.m_dwLevelCheck = 0x1233;
    Exchange({&client});
    EXPECT_EQ(client.m_Failures, std::vector<uint32_t>{JOINFAIL_LEVEL_CHECK});

    // The next frame says HELLO again; the client answers it with the right
    // value and its join goes on. Without settings a talent the server lacks
    // is asked for ("NewTalents" keeps its default of 1).
    client.m_dwLevelCheck = 0x1234;
    client.m_Known = {"HsMpUnknown"};
    Run({&client}, 3);
    EXPECT_EQ(std::count(client.m_Failures.begin(), client.m_Failures.end(), JOINFAIL_LEVEL_CHECK),
              1);
    EXPECT_TRUE(Contains(client.m_UploadRequests, "HsMpUnknown"));
}

TEST_F(ConnectionTest, UploadsAreBoundedPerClient)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle h = EnterClient();
    CConnection* pConn = ConnectionOf(h);
    TestClient client(m_Engine, h);
    client.m_bAnswer = false;
    for (int i = 0; i < kMaxUploadedTalents + 8; ++i)
        client.m_Known.push_back("HsMany" + std::to_string(i));
    pConn->EnterStateForTest(CONNSTATE_TALENTS_REQUESTED);
    client.SendTalents();
    Exchange({&client});
    EXPECT_EQ(pConn->PendingUploadRequests(), kMaxUploadedTalents);
    EXPECT_EQ(pConn->PendingRefusedNames(), 8);

    // A client that already gave its share has further definitions refused:
    // it uploads every definition asked of it, then offers one more.
    for (const std::string& sName : client.m_Known)
        client.m_Uploads[sName] = StampedText(sName);
    client.m_bAnswer = true;
    pConn->EnterStateForTest(CONNSTATE_TALENTS_REQUESTED);
    client.SendTalents();
    Exchange({&client});
    ASSERT_EQ(pConn->UploadedTalents(), kMaxUploadedTalents);
    ASSERT_EQ(pConn->PendingUploadRequests(), 0);
    ASSERT_EQ(pConn->PendingRefusedNames(), 0);
    client.m_bAnswer = false;
    pConn->EnterStateForTest(CONNSTATE_UPLOAD_REQUESTED);
    Exchange({&client});
    client.SendUpload(StampedText("HsOverShare"));
    Exchange({&client});
    EXPECT_EQ(FindSpellDef("HsOverShare"), nullptr);
    EXPECT_TRUE(Contains(client.m_Refused, "HsOverShare"));
    EXPECT_EQ(pConn->State(), CONNSTATE_RULES_SENT);
}

// A definition whose phase has an FX block with texts of its own (FX name,
// parameter name, string value, each with the tag), stamped as an
// uploading client sends it; unstamped with bStamp false.
std::string FxText(const std::string& sKey, const std::string& sTag, bool bStamp = true)
{
    const std::string sBody =
        "PHASE_LENGTH 1.5\nBEGIN_FX \"Fx" + sTag + "\"\nP" + sTag + "=\"S" + sTag + "\"\nEND_FX\n";
    std::unique_ptr<CBaseSpellDef> pDef =
        spelltest::ParseOne(spelltest::InPhase(sBody, sKey.c_str()));
    if (pDef == nullptr || (bStamp && !pDef->Stamp()))
        return "";
    std::ostringstream os;
    pDef->WriteText(os, true);
    return os.str();
}

int CountSpellDefs()
{
    int n = 0;
    ForEachSpellDef([](const char*, CSpellDef*, void* p) { ++*static_cast<int*>(p); }, &n);
    return n;
}

TEST_F(ConnectionTest, UploadsAreBoundedForTheServersLife)
{
    CServerShell* pShell = CreateShell(0);
    ASSERT_NE(pShell, nullptr);
    const int nDefs0 = CountSpellDefs();
    const size_t nStrings0 = pShell->GetUniqueStrings().size();
    const int nPool0 = CountPooledSpellStrings();
    const int nCap = CServerShell::kDefaultMaxUploadedTalents;

    // Hundreds of clients in turn, each offering the most one client may
    // upload, with long names.
    auto keyOf = [](int i, int j) {
        std::string s = "HsCap_" + std::to_string(i) + "_" + std::to_string(j) + "_";
        return s + std::string(200 - s.size(), 'k');
    };
    for (int i = 0; i < 300; ++i) {
        const ClientHandle h = EnterClient();
        TestClient client(m_Engine, h);
        const bool bRoom = pShell->HasUploadRoom(1);
        for (int j = 0; j < kMaxUploadedTalents; ++j) {
            client.m_Known.push_back(keyOf(i, j));
            if (bRoom)
                client.m_Uploads[keyOf(i, j)] =
                    FxText(keyOf(i, j), std::to_string(i) + "_" + std::to_string(j));
        }
        Run({&client}, 5);
        ASSERT_TRUE(client.m_bReady) << i << " failures " << client.m_Failures.size() << " "
                                     << (client.m_Failures.empty() ? 0 : client.m_Failures[0])
                                     << " steps " << client.m_Steps.size();
        // Past the cap the server asks for nothing and refuses every name.
        if (!bRoom) {
            EXPECT_TRUE(client.m_UploadRequests.empty());
            EXPECT_EQ(client.m_Refused.size(), static_cast<size_t>(kMaxUploadedTalents));
        }
        m_Engine.RemoveClient(h);
    }
    EXPECT_EQ(pShell->m_nUploadedTalents, nCap);
    EXPECT_EQ(CountSpellDefs(), nDefs0 + nCap);
    EXPECT_EQ(pShell->GetUniqueStrings().size(), nStrings0 + nCap);
    // Each taken definition gave the pool at most its three texts.
    const int nPool = CountPooledSpellStrings();
    EXPECT_LE(nPool, nPool0 + 3 * nCap);

    // A hundred further uploads, pushed at the server: over the cap,
    // unstamped, or not parsable. Nothing grows.
    const ClientHandle h = EnterClient();
    CConnection* pConn = ConnectionOf(h);
    TestClient pusher(m_Engine, h);
    pusher.m_bAnswer = false;
    for (int i = 0; i < 100; ++i) {
        const std::string sKey = "HsPushed" + std::to_string(i);
        std::string sText = FxText(sKey, sKey, i % 3 != 1);
        if (i % 3 == 2)
            sText.resize(sText.find("END_FX"));  // cut inside the FX block
        pConn->EnterStateForTest(CONNSTATE_UPLOAD_REQUESTED);
        pusher.SendUpload(sText);
        Exchange({&pusher});
        EXPECT_EQ(FindSpellDef(sKey.c_str()), nullptr);
    }
    // None was taken: the client's own share never came into play.
    EXPECT_EQ(pConn->UploadedTalents(), 0);
    EXPECT_EQ(CountSpellDefs(), nDefs0 + nCap);
    EXPECT_EQ(pShell->GetUniqueStrings().size(), nStrings0 + nCap);
    EXPECT_EQ(CountPooledSpellStrings(), nPool);
    m_Engine.RemoveClient(h);

    // A new client still joins and gets the whole string list.
    const ClientHandle hLast = EnterClient();
    TestClient last(m_Engine, hLast);
    last.m_Known = {"HsLateUnknown"};
    Run({&last}, 2);
    EXPECT_TRUE(last.m_bReady);
    EXPECT_TRUE(last.m_Failures.empty());
    EXPECT_EQ(last.m_StringList.size(), pShell->GetUniqueStrings().size());
    EXPECT_TRUE(Contains(last.m_Refused, "HsLateUnknown"));
}

TEST_F(ConnectionTest, LargeUploadArrivesInChunks)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle h = EnterClient();
    CConnection* pConn = ConnectionOf(h);
    TestClient client(m_Engine, h);
    client.m_bAnswer = false;
    // A stamped definition padded with comment lines well past one message.
    std::string sText = StampedText("HsLargeUpload");
    for (int i = 0; i < 40; ++i)
        sText += "// " + std::string(100, 'x') + "\n";
    ASSERT_GT(sText.size(), 4000u);
    pConn->EnterStateForTest(CONNSTATE_UPLOAD_REQUESTED);
    client.SendUpload(sText);
    Exchange({&client});
    EXPECT_NE(FindSpellDef("HsLargeUpload"), nullptr);
    EXPECT_EQ(pConn->State(), CONNSTATE_RULES_SENT);
}

TEST_F(ConnectionTest, MultiplayerReentryWithTheDeck)
{
    // The clients bring their decks (an empty deck keeps nothing at re-entry).
    WriteText(DeployDir() / "MultiPlaySettings.txt",
              "[Server]\nDMWorlds = \"shelltest\"\nDeckType = \"Unlimited\"\n");
    ASSERT_NE(CreateShell(1), nullptr);
    const ClientHandle h = EnterClient();
    CConnection* pConn = ConnectionOf(h);
    CGameClient* pRecord = CGameClient::FindByHandle(h);
    pRecord->m_GivenTalents.SetAt("HsShared", 1);
    pConn->EnterStateForTest(CONNSTATE_IN_GAME);
    TestClient client(m_Engine, h);
    client.m_bAnswer = false;
    Exchange({&client});  // what came before the re-entry
    client.m_bAnswer = true;
    client.m_DeckForReentry = {"HsShared", "HsServerA"};
    EXPECT_EQ(pRecord->OnEnterWorld(), 1);
    EXPECT_EQ(pConn->State(), CONNSTATE_REENTERED);
    Exchange({&client});
    EXPECT_EQ(client.m_DeckNames, std::vector<std::string>{"HsShared"});
    EXPECT_TRUE(client.m_bReady);
    ASSERT_EQ(pRecord->m_Deck.size(), 2u);
    EXPECT_TRUE(client.m_StringList.empty());
}

TEST_F(ConnectionTest, WorldStartFreesTheExchangeSlotOfARestartedClient)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const ClientHandle h = EnterClient();
    TestClient client(m_Engine, h);
    Exchange({&client});
    client.m_bAnswer = false;
    Run({&client}, 1);
    ASSERT_EQ(CConnection::TalentExchangeClient(), CGameClient::FindByHandle(h));
    // A new world restarts the handshake; the slot does not stay taken.
    ASSERT_EQ(m_Engine.LoadWorldText("conntest2", kWorldText), 0u);
    EXPECT_EQ(StateOf(h), CONNSTATE_HELLO_SENT);
    EXPECT_EQ(CConnection::TalentExchangeClient(), nullptr);
}

// A multiplayer re-entry while the handshake is unfinished.
TEST_F(ConnectionTest, MultiplayerReentryWhileUnfinished)
{
    ASSERT_NE(CreateShell(1), nullptr);
    const ClientHandle h = EnterClient();
    CConnection* pConn = ConnectionOf(h);
    const struct Case {
        const char* sWhat;
        int32_t nState;
        int nStep;         // the step sent, -1: none
        uint32_t nReason;  // of JOINSTEP_FAILED
        int32_t nStateAfter;
        bool bTimersOn;
    } cases[] = {
        {"re-entered: the timers run, nothing is sent", CONNSTATE_REENTERED, -1, 0,
         CONNSTATE_REENTERED, true},
        {"new: the timers run, nothing is sent", CONNSTATE_NEW, -1, 0, CONNSTATE_NEW, true},
        {"failed: fails again", CONNSTATE_FAILED, JOINSTEP_FAILED, JOINFAIL_REENTRY,
         CONNSTATE_FAILED, false},
        {"mid-exchange: resync", CONNSTATE_TALENT_SENT, JOINSTEP_RESYNC, 0, CONNSTATE_TALENT_SENT,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        pConn->EnterStateForTest(c.nState);
        pConn->StopTimers();
        m_Engine.ClearCaptures();
        pConn->Resync();
        EXPECT_EQ(pConn->State(), c.nStateAfter);
        EXPECT_EQ(pConn->KeepAliveRuns() && pConn->TimeoutRuns(), c.bTimersOn);
        const auto steps = Sent(SMSG_JOIN);
        if (c.nStep < 0) {
            EXPECT_TRUE(steps.empty());
            continue;
        }
        ASSERT_EQ(steps.size(), 1u);
        ASSERT_FALSE(steps[0].m_Data.empty());
        EXPECT_EQ(steps[0].m_Data[0], c.nStep);
        EXPECT_EQ(steps[0].m_dwFlags, kJoinFlagsOrdered);
        if (c.nReason != 0) {
            ASSERT_EQ(steps[0].m_Data.size(), 5u);
            EXPECT_EQ(steps[0].m_Data[1], c.nReason);
        }
    }
}

// SETUP: which names the player gets and which are refused.
TEST_F(ConnectionTest, SetupGivesNoMoreTalentsThanTheDeckHolds)
{
    ASSERT_NE(CreateShell(1), nullptr);
    const ClientHandle h = EnterClient();
    CConnection* pConn = ConnectionOf(h);
    CGameClient* pRecord = CGameClient::FindByHandle(h);
    const struct Case {
        const char* sWhat;
        const char* sSettings;
        std::vector<std::string> names;
        int nGiven;
        std::vector<std::string> refused;
        int32_t nStateAfter;
    } cases[] = {
        {"a deck of one takes one",
         "[Server]\nDeckType = \"Limited\"\nDeckSize = 1\n",
         {"HsServerA", "HsShared"},
         1,
         {"HsShared"},
         CONNSTATE_SETUP_NAMES_SENT},
        {"a name given twice is not refused at a full deck",
         "[Server]\nDeckType = \"Limited\"\nDeckSize = 1\n",
         {"HsServerA", "HsServerA"},
         1,
         {},
         CONNSTATE_TABLE_SENT},
        {"no limit",
         "[Server]\nDeckType = \"Unlimited\"\n",
         {"HsServerA", "HsShared"},
         2,
         {},
         CONNSTATE_TABLE_SENT},
        {"an unknown and an empty name are refused",
         "[Server]\nDeckType = \"Unlimited\"\n",
         {"HsServerA", "HsNobody", ""},
         1,
         {"HsNobody", ""},
         CONNSTATE_SETUP_NAMES_SENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        ASSERT_TRUE(
            g_MultiPlaySettings.ParseMemory("settings", c.sSettings, std::strlen(c.sSettings)));
        // The shell's deck rules, as it resolves them at start-up.
        g_pMultiplayerShell->LoadTalentRestrictions();
        pRecord->m_GivenTalents.RemoveAll();
        TestClient client(m_Engine, h);
        client.m_bAnswer = false;
        Exchange({&client});
        client.m_Refused.clear();
        pConn->EnterStateForTest(CONNSTATE_RULES_SENT);
        client.SendNames(JOINREQ_SETUP, c.names, true);
        Exchange({&client});
        EXPECT_EQ(pRecord->m_GivenTalents.GetCount(), c.nGiven);
        std::vector<std::string> refused = client.m_Refused;
        std::sort(refused.begin(), refused.end());
        std::vector<std::string> expected = c.refused;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(refused, expected);
        EXPECT_EQ(pConn->State(), c.nStateAfter);
    }
    g_MultiPlaySettings.ParseMemory("", "", 0);
}

// The tally of a connection's HELLO invitations: each row a run of events
// ('A' an ACCEPTED went out, 'F' a FAILED went out, 'R' a restart's HELLO
// went out, 'H' the client's HELLO arrived) and what each HELLO answers
// ('s' stale, 'a' the latest ACCEPTED, 'h' the HELLO after a failure, 'u'
// uninvited).
TEST(JoinTallyTest, WhatEachHelloAnswers)
{
    const struct Row {
        const char* sEvents;
        const char* sAnswers;
    } rows[] = {
        {"AH", "a"},
        {"AHH", "au"},
        {"RH", "u"},
        {"AAHH", "sa"},          // the first ACCEPTED's answer comes after the second
        {"ARH", "s"},            // a load after the accept: its answer is stale
        {"ARAHH", "sa"},         // ... also after the next accept
        {"AHFRH", "ah"},         // the HELLO after a failure is an invitation
        {"AFRAHHH", "ssa"},      // world entry before the answer: the ACCEPTED counts
        {"AFRRH", "s"},          // a second restart without a failure invites nothing
        {"AFRFRHHH", "ssh"},     // two failures: the older HELLO's answer is stale
        {"ARFRH", "s"},          // ... and so is one from before the restart
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sEvents);
        CJoinTally tally;
        std::string sAnswers;
        for (const char* p = row.sEvents; *p != '\0'; ++p) {
            switch (*p) {
            case 'A': tally.Accepted(); break;
            case 'F': tally.FailedSent(); break;
            case 'R': tally.Restarted(); break;
            case 'H':
                switch (tally.TakeHello()) {
                case CJoinTally::Answer::kStale: sAnswers += 's'; break;
                case CJoinTally::Answer::kToAccept: sAnswers += 'a'; break;
                case CJoinTally::Answer::kToHello: sAnswers += 'h'; break;
                case CJoinTally::Answer::kUninvited: sAnswers += 'u'; break;
                }
                break;
            }
        }
        EXPECT_EQ(sAnswers, row.sAnswers);
    }
}

// The failures in a row: 'h' the client's HELLO was taken, 't' a join
// failed on a time-out, 'x' one failed for a reason the client answered at
// once, 'f' a join finished. A client is let go at its third failure in a
// row (as stalled only when each of them was a time-out), or at its first
// time-out while it has answered nothing; once.
TEST(JoinTallyTest, FailuresInARow)
{
    using LetGo = CJoinTally::LetGo;
    const struct Row {
        const char* sEvents;
        int nInRow;
        int nLetGoAt;  // index of the event that lets the client go, -1: none
        LetGo letGo;
    } rows[] = {
        {"t", 1, 0, LetGo::kStalled},  // silent since its enter data
        {"htt", 2, -1, LetGo::kNo},
        {"httt", 3, 3, LetGo::kStalled},
        {"hxxx", 3, 3, LetGo::kAnswered},  // an outdated client: not a stall
        {"httx", 3, 3, LetGo::kAnswered},
        {"htxt", 3, 3, LetGo::kAnswered},
        {"xt", 2, 1, LetGo::kAnswered},   // its HELLO failed at once, then silent
        {"hxfxx", 2, -1, LetGo::kNo},     // a finished join starts the count again
        {"httfttt", 3, 6, LetGo::kStalled},
        {"htttt", 3, 3, LetGo::kStalled},  // let go once
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sEvents);
        CJoinTally tally;
        int nLetGoAt = -1;
        LetGo letGo = LetGo::kNo;
        for (int i = 0; row.sEvents[i] != '\0'; ++i) {
            const char c = row.sEvents[i];
            if (c == 'f') {
                tally.Finished();
            } else if (c == 'h') {
                tally.Answered();
            } else if (const LetGo now = tally.Failed(c == 't'); now != LetGo::kNo) {
                EXPECT_EQ(nLetGoAt, -1);
                nLetGoAt = i;
                letGo = now;
            }
        }
        EXPECT_EQ(nLetGoAt, row.nLetGoAt);
        EXPECT_EQ(letGo, row.letGo);
        EXPECT_EQ(tally.IsLettingGo(), row.nLetGoAt >= 0);
        EXPECT_EQ(tally.FailuresInRow(), row.nInRow);
    }
}

// The slot goes to the joiner whose address waited longest: a joiner that
// tried again (a new connection of its address) keeps its address's place,
// and an address never served has no precedence over one that waited
// longer.
TEST_F(ConnectionTest, TheSlotGoesToTheAddressThatWaitedLongest)
{
    ASSERT_NE(CreateShell(1), nullptr);
    std::map<std::string, std::unique_ptr<TestClient>> clients;
    std::map<std::string, ClientHandle> handles;
    auto all = [&] {
        std::vector<TestClient*> v;
        for (auto& [sName, p] : clients)
            v.push_back(p.get());
        return v;
    };
    // A joiner of the address, named, in line for the slot.
    auto queue = [&](const std::string& sName, const char* sAddress) {
        const ClientHandle h = EnterClient();
        m_Engine.SetClientAddress(h, sAddress);
        handles[sName] = h;
        clients[sName] = std::make_unique<TestClient>(m_Engine, h);
        // Its exchange is its list of talents: one step of the slot.
        KnowServerTalents(*clients[sName]);
        Exchange({clients[sName].get()});
    };
    auto leave = [&](const std::string& sName) {
        m_Engine.RemoveClient(handles[sName]);
        clients.erase(sName);
        handles.erase(sName);
    };
    // One joiner of 10.0.0.4 was served before.
    queue("served", "10.0.0.4");
    Run(all(), 5);
    ASSERT_TRUE(clients["served"]->m_bReady);
    leave("served");
    // A silent joiner holds the slot; the others queue in this order.
    queue("holder", "10.0.0.1");
    clients["holder"]->m_bAnswer = false;
    Run(all(), 1);
    ASSERT_EQ(CConnection::TalentExchangeClient(), CGameClient::FindByHandle(handles["holder"]));
    queue("a", "10.0.0.2");
    queue("served again", "10.0.0.4");
    queue("never served", "10.0.0.5");
    // a gives up and tries again at once: it keeps the place of its address.
    leave("a");
    queue("a again", "10.0.0.2");
    // They become ready in the order of their addresses' places.
    const std::vector<std::string> order{"a again", "served again", "never served"};
    std::vector<std::string> ready;
    for (int i = 0; i < 400 && ready.size() < order.size(); ++i) {
        Run(all(), 1);
        for (const std::string& sName : order) {
            if (clients[sName]->m_bReady && !Contains(ready, sName))
                ready.push_back(sName);
        }
    }
    EXPECT_EQ(ready, order);
}

// A place in the slot's line lasts while a joiner of its address is
// connected and 5 s after the last one left, and a level change ends it:
// an address that comes back later, or after a level change, queues at the
// end of the line. The 5 s are written out: a changed grace fails here.
TEST_F(ConnectionTest, APlaceInTheLineLapsesWhenItsAddressIsGone)
{
    const struct Case {
        const char* sWhat;
        int nAwayTenths;       // tenths of a second from the leaving to the new HELLO
        bool bLevelChange;     // a level starts meanwhile
        bool bNeighbourStays;  // another joiner of the address stays connected
        bool bKeepsPlace;
    } cases[] = {
        {"back at once", 0, false, false, true},
        {"back just under 5 s", 49, false, false, true},
        {"back just over 5 s", 51, false, false, false},
        {"back after 6 s, a neighbour connected", 60, false, true, true},
        {"back at once after a level change", 0, true, false, false},
    };
    const char sAddress[] = "10.0.1.2";
    ASSERT_NE(CreateShell(1), nullptr);
    ASSERT_EQ(m_Engine.LoadWorldText("conntest", kWorldText), 0u);
    m_Engine.StartLevel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        std::vector<ClientHandle> handles;
        std::vector<std::unique_ptr<TestClient>> clients;
        std::vector<TestClient*> all;
        // A client of the address, accepted; it says HELLO when bHello.
        auto join = [&](const char* sFrom, bool bHello) {
            const ClientHandle h = m_Engine.AddClient();
            m_Engine.SetClientAddress(h, sFrom);
            EXPECT_NE(m_Engine.ClientEnterWorld(h), nullptr);
            handles.push_back(h);
            clients.push_back(std::make_unique<TestClient>(m_Engine, h));
            all.push_back(clients.back().get());
            clients.back()->m_bAnswer = bHello;
            Exchange({all.back()});
            return h;
        };
        // A joiner that says nothing more holds the slot while the other queues.
        const ClientHandle hHolder = join("10.0.1.1", true);
        clients.back()->m_bAnswer = false;
        Run(all, 1);
        ASSERT_EQ(CConnection::TalentExchangeClient(), CGameClient::FindByHandle(hHolder));
        const ClientHandle hEarly = join(sAddress, true);
        ASSERT_EQ(StateOf(hEarly), CONNSTATE_QUEUED);
        const uint64_t nPlace = CConnection::PlaceOfAddress(sAddress);
        ASSERT_NE(nPlace, 0u);
        if (c.bNeighbourStays)
            join(sAddress, false);  // its HELLO is still on the way
        m_Engine.RemoveClient(hEarly);
        if (c.bLevelChange) {
            ASSERT_EQ(m_Engine.LoadWorldText("conntest", kWorldText), 0u);
            m_Engine.StartLevel();
        }
        for (int i = 0; i < c.nAwayTenths; ++i)
            Run({}, 1, 100);
        const ClientHandle hBack = join(sAddress, true);
        ASSERT_EQ(StateOf(hBack), CONNSTATE_QUEUED);
        if (c.bKeepsPlace)
            EXPECT_EQ(CConnection::PlaceOfAddress(sAddress), nPlace);
        else
            EXPECT_GT(CConnection::PlaceOfAddress(sAddress), nPlace);
        for (ClientHandle h : handles)
            m_Engine.RemoveClient(h);
        Run({}, 1);
    }
}

// A finished join starts the count of failures in a row again: a client
// that failed once, finished its join and then failed twice more stays.
TEST_F(ConnectionTest, AFinishedJoinStartsTheFailuresInARowAgain)
{
    ASSERT_NE(CreateShell(1), nullptr);
    const ClientHandle h = EnterClient();
    TestClient client(m_Engine, h);
    client.m_sVersion = "v1.0.199 RC26";
    Exchange({&client});
    ASSERT_EQ(client.m_Failures, std::vector<uint32_t>{JOINFAIL_VERSION});
    client.m_sVersion = kServerVersionText;
    Run({&client}, 5);
    ASSERT_TRUE(client.m_bReady);
    // Two failures in a row: a deck outside a re-entry, then a version that
    // differs in the answer to the HELLO after it.
    client.m_sVersion = "v1.0.199 RC26";
    client.Send(JOINREQ_DECK, [](ByteWriter& w) { w.U16(0); });
    for (int i = 0; i < 5 && client.m_Failures.size() < 3; ++i)
        Run({&client}, 1);
    ASSERT_EQ(client.m_Failures,
              (std::vector<uint32_t>{JOINFAIL_VERSION, JOINFAIL_DECK_STATE, JOINFAIL_VERSION}));
    client.m_sVersion = kServerVersionText;
    Run({&client}, 5);
    EXPECT_NE(CGameClient::FindByHandle(h), nullptr);
    EXPECT_TRUE(client.m_bReady);
    EXPECT_EQ(client.m_Failures.size(), 3u);
}

// While the connection waits for the HELLO of a new run (after the world
// entry's accept, and after a failure's restart), requests the client sent
// for the run before are ignored: none fails the join, and the join goes on.
TEST_F(ConnectionTest, RequestsOfTheRunBeforeAreIgnoredUntilTheNewHello)
{
    const struct Case {
        const char* sWhat;
        uint8_t nRequest;
        std::function<void(ByteWriter&)> fill;
    } cases[] = {
        {"TALENTS", JOINREQ_TALENTS, [](ByteWriter& w) { w.U16(0); w.String(""); }},
        {"ACK", JOINREQ_ACK, nullptr},
        {"UPLOAD", JOINREQ_UPLOAD, [](ByteWriter& w) { w.U32(0); }},
        {"SETUP", JOINREQ_SETUP,
         [](ByteWriter& w) {
             w.U16(0);
             w.U8(0);
             w.U8(0);
             w.String("Old");
         }},
        {"FINISH", JOINREQ_FINISH, nullptr},
        {"LIST_ACK", JOINREQ_LIST_ACK, nullptr},
        {"DECK", JOINREQ_DECK, [](ByteWriter& w) { w.U16(0); }},
    };
    ASSERT_NE(CreateShell(1), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const ClientHandle h = EnterClient();
        TestClient client(m_Engine, h);
        // Accepted: the old request arrives before the client's HELLO.
        ASSERT_EQ(StateOf(h), CONNSTATE_ACCEPTED);
        client.Send(c.nRequest, c.fill);
        Run({&client}, 5);
        EXPECT_TRUE(client.m_Failures.empty());
        EXPECT_TRUE(client.m_bReady);
        // After a failure: the old request arrives before the answer to the
        // restart's HELLO.
        ConnectionOf(h)->Fail(JOINFAIL_TIMEOUT);
        m_Engine.RunFrame();
        ASSERT_EQ(StateOf(h), CONNSTATE_HELLO_SENT);
        client.Send(c.nRequest, c.fill);
        Run({&client}, 5);
        EXPECT_EQ(client.m_Failures, std::vector<uint32_t>{JOINFAIL_TIMEOUT});
        EXPECT_TRUE(client.m_bReady);
        EXPECT_EQ(ConnectionOf(h)->Tally().FailuresInRow(), 0);
    }
}

// The step deadline counts seconds of the system clock: a world change,
// which starts the game clock again, does not stretch it. A client that
// sends only keep-alives fails 60 s after its accept, a world change halfway
// through or not.
TEST_F(ConnectionTest, AWorldChangeDoesNotStretchTheStepDeadline)
{
    ASSERT_NE(CreateShell(1), nullptr);
    const ClientHandle h = EnterClient();
    TestClient client(m_Engine, h);
    client.m_bAnswer = false;
    for (int i = 0; i < 70 && client.m_Failures.empty(); ++i) {
        if (i == 30) {
            // The new world; the client enters it and its join goes on.
            ASSERT_EQ(m_Engine.LoadWorldText("conntest2", kWorldText), 0u);
            m_Engine.StartLevel();
            ASSERT_NE(m_Engine.ClientEnterWorld(h), nullptr);
            ASSERT_EQ(StateOf(h), CONNSTATE_ACCEPTED);
        }
        client.Send(JOINREQ_KEEPALIVE);
        Run({&client}, 1, 1000);
        if (i == 58) {
            EXPECT_TRUE(client.m_Failures.empty());
        }
    }
    EXPECT_EQ(client.m_Failures, std::vector<uint32_t>{JOINFAIL_TIMEOUT});
}

// A client being let go is not asked again: no HELLO follows the failure
// that let it go, even when the engine has not removed it yet.
TEST_F(ConnectionTest, NoHelloGoesToAClientBeingLetGo)
{
    ASSERT_NE(CreateShell(1), nullptr);
    const ClientHandle h = EnterClient();
    TestClient client(m_Engine, h);
    Exchange({&client});  // it answered its invitation: its first failure does not let it go
    client.m_bAnswer = false;
    CConnection* pConn = ConnectionOf(h);
    const size_t nHellos = client.CountSteps(JOINSTEP_HELLO);
    // Three failures in a row, each followed by its restart; the test, not
    // the engine, calls the connection, so the engine removes the client
    // only at its next frame.
    for (int i = 0; i < 3; ++i) {
        pConn->Fail(JOINFAIL_TIMEOUT);
        pConn->UpdateState();
        client.Pump();
    }
    ASSERT_TRUE(pConn->Tally().IsLettingGo());
    EXPECT_EQ(client.m_Failures, std::vector<uint32_t>(3, JOINFAIL_TIMEOUT));
    // A HELLO after each of the first two failures, none after the third.
    EXPECT_EQ(client.CountSteps(JOINSTEP_HELLO), nHellos + 2);
    EXPECT_EQ(pConn->State(), CONNSTATE_FAILED);
    m_Engine.RunFrame();
    EXPECT_EQ(CGameClient::FindByHandle(h), nullptr);
}

}  // namespace
}  // namespace shell_test
