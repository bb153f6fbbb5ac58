// The test client's script: what it accepts and the errors it names, and
// actions that run when the engine's clock reaches their time.
#include "ClientScript.h"
#include "TestClient.h"

#include "Protocol/JoinProtocol.h"
#include "Protocol/MessageIds.h"
#include "Protocol/PlayerWire.h"
#include "Protocol/WireBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using testclient::ClientScript;

TEST(ClientScript, ReadsTimedActions)
{
    ClientScript script;
    std::string error;
    ASSERT_TRUE(ClientScript::Parse("# joins and talks\n"
                                    "0 start sample   # the world\n"
                                    "\n"
                                    "0.5 console god 1\r\n"
                                    "2 silent\n"
                                    "2 keepalive off\n",
                                    &script, &error))
        << error;
    ASSERT_EQ(script.m_Actions.size(), 4u);
    EXPECT_EQ(script.m_Actions[0].m_sAction, "start");
    EXPECT_EQ(script.m_Actions[0].m_sRest, "sample");
    EXPECT_DOUBLE_EQ(script.m_Actions[1].m_fAt, 0.5);
    EXPECT_EQ(script.m_Actions[1].m_sRest, "god 1");
    EXPECT_EQ(script.m_Actions[2].m_nLine, 5);
}

TEST(ClientScript, RefusesWhatItCannotRunAndSaysWhere)
{
    const struct Case {
        const char* sText;
        const char* sError;
    } cases[] = {
        {"soon start x\n", "line 1: 'soon' is not a time in seconds"},
        {"-1 silent\n", "line 1: '-1' is not a time in seconds"},
        {"1 silent\n0 answer\n", "line 2: the time goes down"},
        {"0 fly away\n", "line 1: unknown action 'fly'"},
        {"0 start\n", "line 1: 'start' needs words after it"},
        {"0 silent now\n", "line 1: 'silent' takes no words"},
        {"0 keepalive maybe\n", "line 1: keepalive takes on or off"},
        {"0\n", "line 1: no action"},
        {"0 walk north\n", "line 1: walk takes a yaw byte (0 to 255) and an optional 'run'"},
        {"0 walk 256\n", "line 1: walk takes a yaw byte (0 to 255) and an optional 'run'"},
        {"0 walk 12 fast\n", "line 1: walk takes a yaw byte (0 to 255) and an optional 'run'"},
        {"0 stop now\n", "line 1: 'stop' takes no words"},
        {"0 save\n", "line 1: 'save' needs words after it"},
        {"0 load\n", "line 1: 'load' needs words after it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sText);
        ClientScript script;
        std::string error;
        EXPECT_FALSE(ClientScript::Parse(c.sText, &script, &error));
        EXPECT_EQ(error, c.sError);
    }
}

TEST(TestClient, ActionsRunWhenTheClockReachesThemAndReportWithTheirTime)
{
    engine::Engine eng;
    const ClientHandle h = eng.ConnectClient();
    testclient::TestClient client(eng, h);
    std::vector<std::string> log;
    client.SetLog([&](const std::string& line) { log.push_back(line); });
    ClientScript script;
    ASSERT_TRUE(ClientScript::Parse("0.1 chat hello\n0.1 console quit\n", &script, nullptr));
    client.SetScript(script);

    const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
    client.Pump();  // 0.00 s
    EXPECT_EQ(link->FromClient().Queued(), 0u);
    eng.RunFrame();
    client.Pump();  // 0.05 s
    EXPECT_EQ(link->FromClient().Queued(), 0u);
    eng.RunFrame();
    client.Pump();  // 0.10 s
    EXPECT_TRUE(client.ScriptDone());
    engine::WireMessage msg;
    ASSERT_TRUE(link->Take(&msg));
    EXPECT_EQ(msg.m_nId, CMSG_CHAT);
    ASSERT_TRUE(link->Take(&msg));
    EXPECT_EQ(msg.m_nId, CMSG_CONSOLE_COMMAND);
    EXPECT_EQ(log, (std::vector<std::string>{"client 1: 0.100 s: chat hello",
                                             "client 1: 0.100 s: console quit"}));
}

// Observer and talk switches send their byte; a talent drop is reported.
TEST(TestClient, SwitchesSendTheirByteAndADropOfTalentsIsReported)
{
    ClientScript bad;
    std::string error;
    EXPECT_FALSE(ClientScript::Parse("0 observer maybe\n", &bad, &error));
    EXPECT_EQ(error, "line 1: observer takes on or off");

    engine::Engine eng;
    const ClientHandle h = eng.ConnectClient();
    testclient::TestClient client(eng, h);
    std::vector<std::string> log;
    client.SetLog([&](const std::string& line) { log.push_back(line); });
    ClientScript script;
    ASSERT_TRUE(ClientScript::Parse("0 observer on\n0 talk on\n0 talk off\n0 observer off\n",
                                    &script, &error))
        << error;
    client.SetScript(script);
    client.Pump();
    const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> sent;
    engine::WireMessage msg;
    while (link->Take(&msg))
        sent.emplace_back(msg.m_nId, msg.m_Data);
    const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> want = {
        {CMSG_SET_OBSERVER, {1}},
        {CMSG_TALK_INDICATOR, {1}},
        {CMSG_TALK_INDICATOR, {0}},
        {CMSG_SET_OBSERVER, {0}},
    };
    EXPECT_EQ(sent, want);

    ASSERT_TRUE(link->Post(SMSG_CLEAR_TALENTS, {}, 0));
    client.Pump();
    EXPECT_EQ(client.m_nTalentClears, 1u);
    EXPECT_EQ(log.back(), "client 1: 0.000 s: talents cleared");
}

// Walking sends one input record per frame (the yaw byte, the run flag and
// the last server frame of SMSG_PLAYER_STATE); stop sends one stop record;
// save and load finish at their answers.
TEST(TestClient, WalksSavesAndLoadsAndReportsWhatCameBack)
{
    engine::Engine eng;
    const ClientHandle h = eng.ConnectClient();
    testclient::TestClient client(eng, h);
    ClientScript script;
    ASSERT_TRUE(ClientScript::Parse("0 walk 128 run\n0.1 stop\n0.1 save run1\n0.1 load run1\n",
                                    &script, nullptr));
    client.SetScript(script);
    const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
    std::vector<std::vector<uint8_t>> sent;
    std::vector<uint8_t> ids;
    auto take = [&] {
        engine::WireMessage msg;
        while (link->Take(&msg)) {
            ids.push_back(msg.m_nId);
            sent.push_back(msg.m_Data);
        }
    };
    client.Pump();
    client.Pump();  // once per frame, however often it is pumped
    take();
    ASSERT_EQ(sent.size(), 1u);
    const uint16_t nWord = InputDurationWord(0.05f);
    EXPECT_EQ(sent[0],
              (std::vector<uint8_t>{static_cast<uint8_t>(nWord), static_cast<uint8_t>(nWord >> 8),
                                    INPUT_MOVE | INPUT_DIRECTION | INPUT_RUN, 128}));
    // A state report (frame 7, position only) gives the frame later records carry.
    ByteWriter state;
    state.U32(7);
    state.U8(PLAYERDIRTY_POSITION);
    for (float f : {1.0f, 2.0f, 3.0f})
        state.F32(f);
    state.U8(64);
    ASSERT_TRUE(link->Post(SMSG_PLAYER_STATE, state.Bytes(), 0));
    sent.clear();
    ids.clear();
    eng.RunFrame();
    client.Pump();  // 0.05 s: reads the state after sending this frame's record
    take();
    EXPECT_TRUE(client.m_bHasPosition);
    EXPECT_FLOAT_EQ(client.m_vPosition.z, 3.0f);
    eng.RunFrame();
    client.Pump();  // 0.10 s: the last record, then stop, save, load
    take();
    eng.RunFrame();
    client.Pump();  // no more records
    take();
    // The stop takes the place of the frame's walking record.
    ASSERT_EQ(ids, (std::vector<uint8_t>{CMSG_PLAYER_UPDATE, CMSG_PLAYER_UPDATE, CMSG_SAVE_GAME,
                                         CMSG_LOAD_GAME}));
    EXPECT_EQ(sent[0].size(), 4u);  // sent before the state came: no frame
    EXPECT_EQ(sent[1],
              (std::vector<uint8_t>{static_cast<uint8_t>(nWord), static_cast<uint8_t>(nWord >> 8),
                                    INPUT_STOP | INPUT_FRAME, 7, 0, 0, 0}));
    EXPECT_EQ(client.WaitingActions(), 2u);
    auto results = [&] {
        std::vector<std::string> out;
        for (const auto& r : client.TakeFinished())
            out.push_back(r.m_Action.m_sAction + ": " + r.m_sResult);
        return out;
    };
    EXPECT_EQ(results(), (std::vector<std::string>{"walk: walking", "stop: stopped"}));
    // The answers: a load error first still ends the load, not the save.
    ASSERT_TRUE(link->Post(SMSG_LOAD_ERROR, {}, 0));
    ASSERT_TRUE(link->Post(SMSG_GAME_SAVED, {}, 0));
    ASSERT_TRUE(link->Post(SMSG_ADD_ITEM, {3, 5, 0, 'P', 'h', 'o', 'n', 'e'}, 0));
    client.Pump();
    EXPECT_EQ(results(), (std::vector<std::string>{"load: load error", "save: saved"}));
    EXPECT_EQ(client.m_Items, (std::vector<std::string>{"Phone"}));
    EXPECT_EQ(client.WaitingActions(), 0u);
}

// A hand item sent with a cast is answered by the server with its hand
// state or a refusal, and a cast it takes gets no answer: a refusal while a
// hand item waits is the hand item's, not the cast's. A load announces the
// restored player's items again: the record starts over.
TEST(TestClient, ARefusalIsTheHandItemsAndALoadAnnouncesTheItemsAgain)
{
    engine::Engine eng;
    const ClientHandle h = eng.ConnectClient();
    testclient::TestClient client(eng, h);
    ClientScript script;
    ASSERT_TRUE(ClientScript::Parse("0 cast Spark Dummy\n0 hand gun\n0 load g1\n", &script,
                                    nullptr));
    client.SetScript(script);
    const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
    ASSERT_TRUE(link->Post(SMSG_ADD_ITEM, {3, 5, 0, 'P', 'h', 'o', 'n', 'e'}, 0));
    client.Pump();
    ASSERT_EQ(client.m_Casts.size(), 1u);
    ASSERT_TRUE(link->Post(SMSG_ACTION_REFUSED, {}, 0));
    eng.RunFrame();
    client.Pump();
    EXPECT_FALSE(client.m_Casts[0].m_bRefused) << "the hand item's refusal went to the cast";
    // One more is the cast's own.
    ASSERT_TRUE(link->Post(SMSG_ACTION_REFUSED, {}, 0));
    eng.RunFrame();
    client.Pump();
    EXPECT_TRUE(client.m_Casts[0].m_bRefused);

    ASSERT_TRUE(link->Post(SMSG_GAME_LOADED, {}, 0));
    ASSERT_TRUE(link->Post(SMSG_ADD_ITEM, {3, 5, 0, 'P', 'h', 'o', 'n', 'e'}, 0));
    eng.RunFrame();
    client.Pump();
    EXPECT_EQ(client.m_nLoaded, 1u);
    EXPECT_EQ(client.m_Items, (std::vector<std::string>{"Phone"}));
}

// A world start (a HELLO that does not follow a failure) starts the record
// of items over: a level started again after a refused load announces the
// new player's items once. The HELLO after a failed join is no world start:
// the player and its items stay.
TEST(TestClient, AWorldStartStartsTheItemsOverAndAJoinsRestartDoesNot)
{
    const std::vector<uint8_t> phone = {3, 5, 0, 'P', 'h', 'o', 'n', 'e'};
    const struct {
        const char* sWhat;
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> messages;  // after the first Phone
        std::vector<std::string> items;
    } cases[] = {
        {"a refused load, the level started again",
         {{SMSG_JOIN, {JOINSTEP_HELLO}},
          {SMSG_LOAD_ERROR, {}},
          {SMSG_JOIN, {JOINSTEP_HELLO}},
          {SMSG_ADD_ITEM, phone}},
         {"Phone"}},
        {"a failed join started again",
         {{SMSG_JOIN, {JOINSTEP_FAILED, 15, 0, 0, 0}}, {SMSG_JOIN, {JOINSTEP_HELLO}}},
         {"Phone"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        engine::Engine eng;
        const ClientHandle h = eng.ConnectClient();
        testclient::TestClient client(eng, h);
        const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
        ASSERT_TRUE(link->Post(SMSG_ADD_ITEM, phone, 0));
        for (const auto& [nId, data] : c.messages)
            ASSERT_TRUE(link->Post(nId, data, 0));
        client.Pump();
        EXPECT_EQ(client.m_Items, c.items);
    }
}

// Countdowns are recorded; an exit stops the walk and is answered with the
// world start of its destination, start point and maxima, unless switched
// off or without a destination; a short message is a problem, not a record.
TEST(TestClient, RecordsCountdownsAndAnswersAnExitWithItsWorldStart)
{
    engine::Engine eng;
    const ClientHandle h = eng.ConnectClient();
    testclient::TestClient client(eng, h);
    ClientScript script;
    ASSERT_TRUE(ClientScript::Parse("0 walk 128\n", &script, nullptr));
    client.SetScript(script);
    const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
    auto exitLevel = [](const std::string& sWorld, const std::string& sStart) {
        ByteWriter w;
        w.F32(150.0f);  // max Kesmir
        w.F32(250.0f);  // max health
        w.U8(1);
        w.String(sWorld);
        w.String(sStart);
        return w.Bytes();
    };
    auto sentStarts = [&] {
        std::vector<std::vector<uint8_t>> out;
        engine::WireMessage msg;
        while (link->Take(&msg))
            if (msg.m_nId == CMSG_START_WORLD)
                out.push_back(msg.m_Data);
        return out;
    };
    client.Pump();  // walking
    ByteWriter start;
    start.U8(0);
    start.F32(1.0f);
    ASSERT_TRUE(link->Post(SMSG_COUNTDOWN, start.Bytes(), 0));
    ASSERT_TRUE(link->Post(SMSG_COUNTDOWN, {1}, 0));
    ASSERT_TRUE(link->Post(SMSG_EXIT_LEVEL, exitLevel("arrival", "Gate"), 0));
    client.Pump();
    ASSERT_EQ(client.m_Countdowns.size(), 2u);
    EXPECT_EQ(client.m_Countdowns[0].m_nMode, 0);
    EXPECT_FLOAT_EQ(client.m_Countdowns[0].m_fSeconds, 1.0f);
    EXPECT_EQ(client.m_Countdowns[1].m_nMode, 1);
    ASSERT_EQ(client.m_Exits.size(), 1u);
    EXPECT_EQ(client.m_Exits[0].m_sWorld, "arrival");
    EXPECT_EQ(client.m_Exits[0].m_sStartPoint, "Gate");
    EXPECT_EQ(client.m_Exits[0].m_nFadeout, 1);
    EXPECT_TRUE(client.m_Exits[0].m_bAnswered);
    ByteWriter want;
    want.String("arrival");
    want.String("Gate");
    want.U8(0);  // restore
    want.U32(1);
    want.U32(0);
    want.U8(1);  // with maxima: Kesmir, then health
    want.F32(150.0f);
    want.F32(250.0f);
    EXPECT_EQ(sentStarts(), (std::vector<std::vector<uint8_t>>{want.Bytes()}));
    // The walk ended with the exit: no more input records.
    eng.RunFrame();
    client.Pump();
    engine::WireMessage msg;
    EXPECT_FALSE(link->Take(&msg));

    // No destination, or the answer switched off: recorded only.
    ASSERT_TRUE(link->Post(SMSG_EXIT_LEVEL, exitLevel("", "Gate"), 0));
    client.Pump();
    client.m_bAnswerExit = false;
    ASSERT_TRUE(link->Post(SMSG_EXIT_LEVEL, exitLevel("arrival", ""), 0));
    client.Pump();
    ASSERT_EQ(client.m_Exits.size(), 3u);
    EXPECT_FALSE(client.m_Exits[1].m_bAnswered);
    EXPECT_FALSE(client.m_Exits[2].m_bAnswered);
    EXPECT_TRUE(sentStarts().empty());
    // A short exit is a problem and no record.
    ASSERT_TRUE(link->Post(SMSG_EXIT_LEVEL, {0, 0, 0x80, 0x3F}, 0));
    client.Pump();
    EXPECT_EQ(client.m_Exits.size(), 3u);
    EXPECT_FALSE(client.m_Problems.empty());
}

// An exit that comes while a load waits for its answer is the replaced
// world's: not answered, and the walk goes on. A load hands back the walk the
// save held (in the client's data of the save): one that an exit ended since
// goes on, one the script stopped stays stopped.
TEST(TestClient, AnExitTheLoadTakesBackEndsNoWalk)
{
    const struct {
        const char* sWhat;
        const char* sScript;
        bool bAnswered;     // the exit (at 0.05 s) got its world start
        bool bWalksAtLoad;  // input records after the load's answer
    } cases[] = {
        {"the exit comes while the load waits", "0 walk 128\n0 save s\n0 load s\n", false, true},
        {"the exit comes before the load", "0 walk 128\n0 save s\n0.1 load s\n", true, true},
        {"the script stopped the walk", "0 walk 128\n0 save s\n0.05 stop\n0.1 load s\n", true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        engine::Engine eng;
        const ClientHandle h = eng.ConnectClient();
        testclient::TestClient client(eng, h);
        ClientScript script;
        ASSERT_TRUE(ClientScript::Parse(c.sScript, &script, nullptr));
        client.SetScript(script);
        const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
        std::vector<uint8_t> clientData;  // as the save carried it
        size_t nStarts = 0, nInputs = 0;
        auto take = [&] {
            engine::WireMessage msg;
            while (link->Take(&msg)) {
                nStarts += msg.m_nId == CMSG_START_WORLD ? 1 : 0;
                nInputs += msg.m_nId == CMSG_PLAYER_UPDATE ? 1 : 0;
                if (msg.m_nId == CMSG_SAVE_GAME) {
                    ByteReader in(msg.m_Data.data(), msg.m_Data.size());
                    in.String();
                    in.String();
                    in.U32();
                    clientData.assign(msg.m_Data.end() - static_cast<std::ptrdiff_t>(in.Left()),
                                      msg.m_Data.end());
                }
            }
        };
        client.Pump();  // 0.00 s
        take();
        ByteWriter exit;
        exit.F32(150.0f);
        exit.F32(250.0f);
        exit.U8(1);
        exit.String("arrival");
        exit.String("Gate");
        ASSERT_TRUE(link->Post(SMSG_EXIT_LEVEL, exit.Bytes(), 0));
        eng.RunFrame();
        client.Pump();  // 0.05 s
        take();
        eng.RunFrame();
        client.Pump();  // 0.10 s: the load goes out
        take();
        ASSERT_EQ(client.m_Exits.size(), 1u);
        EXPECT_EQ(client.m_Exits[0].m_bAnswered, c.bAnswered);
        EXPECT_EQ(nStarts, c.bAnswered ? 1u : 0u);
        ASSERT_FALSE(clientData.empty());
        ASSERT_TRUE(link->Post(SMSG_GAME_LOADED, clientData, 0));
        eng.RunFrame();
        client.Pump();  // the answer
        take();
        nInputs = 0;
        eng.RunFrame();
        client.Pump();
        take();
        EXPECT_EQ(nInputs > 0, c.bWalksAtLoad);
    }
}

TEST(TestClient, AnswersEachDialogueWindowAFrameLaterFromItsScript)
{
    engine::Engine eng;
    const ClientHandle h = eng.ConnectClient();
    testclient::TestClient client(eng, h);
    ClientScript script;
    ASSERT_TRUE(
        ClientScript::Parse("0 dialogue choose 2 1005\n0 dialogue close\n", &script, nullptr));
    client.SetScript(script);
    const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
    auto window = [](uint32_t nId) {
        ByteWriter w;
        w.U32(nId);
        w.String("Stranger");
        w.U8(1);
        w.String("a;b");
        return w.Bytes();
    };
    auto sent = [&] {
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> out;
        engine::WireMessage msg;
        while (link->Take(&msg))
            out.emplace_back(msg.m_nId, msg.m_Data);
        return out;
    };
    client.Pump();  // the answers are queued
    ASSERT_TRUE(link->Post(SMSG_DIALOGUE_WINDOW, window(1001), 0));
    ByteWriter mission;
    mission.U32(7);
    mission.String("Find the way out.");
    ASSERT_TRUE(link->Post(SMSG_MISSION_TEXT, mission.Bytes(), 0));
    client.Pump();
    EXPECT_TRUE(sent().empty()) << "not in the frame the window opened";
    client.Pump();
    ByteWriter choice;
    choice.U32(1001);
    choice.U8(2);
    choice.U32(1005);
    auto got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, CMSG_DIALOGUE_CHOICE);
    EXPECT_EQ(got[0].second, choice.Bytes());
    // The second window gets the close; a third has no answer left.
    ASSERT_TRUE(link->Post(SMSG_DIALOGUE_WINDOW, window(1006), 0));
    client.Pump();
    client.Pump();
    got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, CMSG_DIALOGUE_CLOSE);
    ASSERT_TRUE(link->Post(SMSG_DIALOGUE_WINDOW, {0, 0, 0, 0}, 0));
    ASSERT_TRUE(link->Post(SMSG_DIALOGUE_WINDOW, window(1007), 0));
    client.Pump();
    client.Pump();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(client.m_DialogueWindows.size(), 3u);
    EXPECT_EQ(client.m_DialogueWindows[0].m_sSpeaker, "Stranger");
    EXPECT_EQ(client.m_DialogueWindows[0].m_sDecisions, "a;b");
    EXPECT_EQ(client.m_nDialogueCloses, 1u);
    EXPECT_EQ(client.m_DialogueAnswersSent, (std::vector<std::string>{"choose 2 1005", "close"}));
    ASSERT_EQ(client.m_MissionTexts.size(), 1u);
    EXPECT_EQ(client.m_MissionTexts[0].first, 7u);
    EXPECT_EQ(client.m_MissionTexts[0].second, "Find the way out.");
}

}  // namespace

namespace {

TEST(ClientScript, CastTakesATalentAnObjectAndAnOptionalPoint)
{
    const struct {
        const char* sWords;
        bool bOk;
        float fX;
    } cases[] = {
        {"Bolt Dummy1", true, 0.0f},
        {"Bolt Dummy1 10 20 30", true, 10.0f},
        {"Bolt", false, 0.0f},
        {"Bolt Dummy1 10 20", false, 0.0f},
        {"Bolt Dummy1 1 2 x", false, 0.0f},
        {"Bolt Dummy1 1 2 3 4", false, 0.0f},
    };
    for (const auto& c : cases) {
        testclient::CastWords w;
        EXPECT_EQ(testclient::ParseCast(c.sWords, &w), c.bOk) << c.sWords;
        if (c.bOk) {
            EXPECT_EQ(w.m_sTalent, "Bolt");
            EXPECT_EQ(w.m_sObject, "Dummy1");
            EXPECT_FLOAT_EQ(w.m_vPoint.x, c.fX);
        }
    }
    std::string error;
    EXPECT_FALSE(ClientScript::Parse("1 cast Bolt\n", nullptr, &error));
    EXPECT_EQ(error, "line 1: cast takes a talent, an object name and an optional point x y z");
}

TEST(ClientScript, DialogueAnswersAreContinueCloseOrAChoiceWithItsLine)
{
    const struct {
        const char* sWords;
        bool bOk;
        const char* sDescribed;
    } cases[] = {
        {"continue", true, "continue"},
        {"close", true, "close"},
        {"choose 2 1005", true, "choose 2 1005"},
        {"choose 255 4294967295", true, "choose 255 4294967295"},
        {"choose 0 1005", false, ""},
        {"choose 256 1005", false, ""},
        {"choose 2", false, ""},
        {"choose 2 -5", false, ""},
        {"choose 2 1005 more", false, ""},
        {"continue 3", false, ""},
        {"skip", false, ""},
    };
    for (const auto& c : cases) {
        testclient::DialogueAnswer a;
        EXPECT_EQ(testclient::ParseDialogueAnswer(c.sWords, &a), c.bOk) << c.sWords;
        if (c.bOk) {
            EXPECT_EQ(a.Describe(), c.sDescribed);
        }
    }
    std::string error;
    EXPECT_FALSE(ClientScript::Parse("0 dialogue choose x 1\n", nullptr, &error));
    EXPECT_EQ(error,
              "line 1: dialogue takes continue, close or choose <decision 1..255> <line id>");
}

TEST(ClientScript, ACastOutcomeSaysWhatCameBack)
{
    testclient::TestClient::CastOutcome out;
    out.m_bRefused = true;
    EXPECT_EQ(out.Describe(), "refused");
    out.m_bRefused = false;
    EXPECT_EQ(out.Describe(), "effects none; damage none; stat updates 0");
    out.m_Effects = {11, 12, 14};
    out.m_Damage.push_back({"Dummy1", 2, 15});
    out.m_nStatUpdates = 2;
    EXPECT_EQ(out.Describe(),
              "effects cast, phase, resolution; damage Dummy1 health lost 15; stat updates 2");
}

// A fire whose shot has not come when a load comes was saved about to fire:
// the restored world fires it once the player has joined again. It stays
// open for that shot, and what the restored world tells before the join is
// READY (its objects' damage as they are restored) is not the fire's; a cast
// open at the load ends "lost in the load". A kept fire whose shot does not
// come (the saved world had dropped it) ends so too, at the end of its wait
// from the load or when the next fire goes out, whose shot is its own.
TEST(TestClient, AFireWaitingForItsShotOutlivesALoad)
{
    const struct {
        const char* sWhat;
        bool bShot;      // the restored world fires after the join
        bool bNextFire;  // the client fires again after the join
        std::vector<std::string> results;
    } cases[] = {
        {"the shot comes after the join",
         true,
         false,
         {"cast: lost in the load", "load: loaded",
          "fire: shot hit an actor; damage object 0 health lost 10"}},
        {"no shot comes", false, false, {"cast: lost in the load", "load: loaded", "fire: lost in the load"}},
        {"no shot comes before the next fire",
         false,
         true,
         {"cast: lost in the load", "load: loaded", "fire: lost in the load",
          "fire: shot hit an actor; damage object 0 health lost 10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        engine::Engine eng;
        const ClientHandle h = eng.ConnectClient();
        testclient::TestClient client(eng, h);
        std::vector<std::string> log;
        client.SetLog([&](const std::string& line) { log.push_back(line); });
        ClientScript script;
        ASSERT_TRUE(ClientScript::Parse(std::string("0 fire Grunt1\n0 cast Spark Grunt1\n0 load g1\n") +
                                            (c.bNextFire ? "0.2 fire Grunt1\n" : ""),
                                        &script, nullptr));
        client.SetScript(script);
        const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
        std::vector<std::string> results;
        auto frame = [&] {
            eng.RunFrame();
            client.Pump();
            for (const auto& r : client.TakeFinished())
                results.push_back(r.m_Action.m_sAction + ": " + r.m_sResult);
        };
        auto damage = [](uint8_t nKind, uint8_t nAmount) {
            return std::vector<uint8_t>{0, 0, 0, 0, nKind, nAmount, 0, 0, 0};
        };
        client.Pump();
        ASSERT_EQ(client.m_Casts.size(), 2u);
        // The restored world: the player's items and its objects' damage,
        // then the join.
        ASSERT_TRUE(link->Post(SMSG_GAME_LOADED, {}, 0));
        ASSERT_TRUE(link->Post(SMSG_DAMAGE_EVENT, damage(2, 0), 0));
        frame();
        ASSERT_TRUE(link->Post(SMSG_JOIN, {JOINSTEP_READY}, 0));
        frame();
        frame();
        frame();  // 0.20 s: the next fire, if any
        if (c.bShot || c.bNextFire) {
            const MessageHandle m = eng.BeginPointEffectMessage(Vector{0.0f, 0.0f, 0.0f});
            const uint8_t shot[] = {9, 0, 0, 0, 0, 2};  // the shot, its weapon, hit an actor
            eng.WriteData(m, shot, sizeof(shot));
            eng.FinishMessage(m);
            ASSERT_TRUE(link->Post(SMSG_DAMAGE_EVENT, damage(2, 10), 0));
            frame();
        }
        for (int i = 0; i < 200 && client.WaitingActions() > 0; ++i)
            frame();
        EXPECT_EQ(results, c.results);
        EXPECT_NE(std::find(log.begin(), log.end(), "client 1: 0.050 s: damage event object 0 kind 2 amount 0"),
                  log.end())
            << "the restored world's damage went to the fire";
    }
}

}  // namespace

namespace {

// "use <object name>" needs a name; an object the client does not see ends
// the action with the reason and sends nothing (the switches scenario shows
// a use that reaches its object).
TEST(ClientScript, UseNamesTheObjectItUses)
{
    std::string error;
    EXPECT_FALSE(ClientScript::Parse("1 use\n", nullptr, &error));
    EXPECT_EQ(error, "line 1: 'use' needs words after it");
    engine::Engine eng;
    const ClientHandle h = eng.ConnectClient();
    testclient::TestClient client(eng, h);
    ClientScript script;
    ASSERT_TRUE(ClientScript::Parse("0 use Panel9\n", &script, nullptr));
    client.SetScript(script);
    client.Pump();
    const auto finished = client.TakeFinished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].m_sResult, "no object named Panel9 is seen");
    engine::WireMessage msg;
    EXPECT_FALSE(eng.GetClientLink(h)->Take(&msg));
}

}  // namespace

namespace {

// "keypad <object> <entry>" needs both words; "keypad-done <object>" one.
TEST(ClientScript, KeypadActionsNameTheKeypad)
{
    std::string error;
    EXPECT_FALSE(ClientScript::Parse("1 keypad Keypad1\n", nullptr, &error));
    EXPECT_EQ(error, "line 1: keypad takes an object name and an entry");
    EXPECT_FALSE(ClientScript::Parse("1 keypad Keypad1 12 34\n", nullptr, &error));
    EXPECT_FALSE(ClientScript::Parse("1 keypad-done A B\n", nullptr, &error));
    EXPECT_EQ(error, "line 1: keypad-done takes an object name");
    EXPECT_TRUE(
        ClientScript::Parse("1 keypad Keypad1 1234\n2 keypad-done Keypad1\n", nullptr, &error));
    engine::Engine eng;
    const ClientHandle h = eng.ConnectClient();
    testclient::TestClient client(eng, h);
    ClientScript script;
    ASSERT_TRUE(ClientScript::Parse("0 keypad Pad9 1\n", &script, nullptr));
    client.SetScript(script);
    client.Pump();
    const auto finished = client.TakeFinished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].m_sResult, "no object named Pad9 is seen");
}

}  // namespace

TEST(TestClient, TellsEachMissionFailure)
{
    engine::Engine eng;
    const ClientHandle h = eng.ConnectClient();
    testclient::TestClient client(eng, h);
    std::vector<std::string> lines;
    client.SetLog([&](const std::string& s) { lines.push_back(s); });
    const std::shared_ptr<engine::ClientLink> link = eng.GetClientLink(h);
    // The text id, with and without the extra bytes; a short one is a problem.
    ASSERT_TRUE(link->Post(SMSG_MISSION_FAILED, {0x66, 0x19, 0, 0}, 0));
    ASSERT_TRUE(link->Post(SMSG_MISSION_FAILED, {0x65, 0x19, 0, 0, 1, 0}, 0));
    ASSERT_TRUE(link->Post(SMSG_MISSION_FAILED, {0x65, 0x19}, 0));
    client.Pump();
    EXPECT_EQ(client.m_MissionFailures, (std::vector<uint32_t>{6502, 6501}));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& s) {
                                return s.find("mission failed 6502") != std::string::npos;
                            }),
              1);
    EXPECT_FALSE(client.m_Problems.empty());
}

namespace {

// A view with a clock the test moves and a few objects by name, no engine.
class StageView final : public testclient::ClientView {
public:
    double m_fClock = 0.0;
    std::map<std::string, ObjHandle> m_Objects;
    double Clock() const override { return m_fClock; }
    float FrameSeconds() const override { return 0.05f; }
    ObjHandle FirstNamed(const std::string& sName) override
    {
        const auto it = m_Objects.find(sName);
        return it != m_Objects.end() ? it->second : 0;
    }
    std::string NameOf(ObjHandle hObject) override
    {
        for (const auto& [sName, h] : m_Objects)
            if (h == hObject)
                return sName;
        return "";
    }
    engine::Engine* Engine() override { return nullptr; }
    std::string RunningWorldFile() const override { return ""; }
};

std::vector<uint8_t> DialogueWindowMessage(uint32_t nId)
{
    ByteWriter w;
    w.U32(nId);
    w.String("Stranger");
    w.U8(1);
    w.String("");
    return w.Bytes();
}

// The answers given after a save reach the server after it: the loaded game
// has not had them, and shows their windows again. The client gives them
// again there, and the answers given before the save are not repeated.
TEST(TestClient, GivesAgainAfterALoadTheAnswersGivenSinceItsSave)
{
    StageView view;
    const auto link = std::make_shared<testclient::QueuedLink>();
    testclient::TestClient client(view, link, 1);
    ClientScript script;
    ASSERT_TRUE(ClientScript::Parse("0 dialogue choose 2 1005\n0 dialogue continue\n"
                                    "0 dialogue continue\n0.1 save s1\n0.3 load s1\n",
                                    &script, nullptr));
    client.SetScript(script);
    auto at = [&](double fClock) {
        view.m_fClock = fClock;
        client.Pump();
    };
    auto window = [&](uint32_t nId) {
        link->m_Queue.push_back({SMSG_DIALOGUE_WINDOW, 0, DialogueWindowMessage(nId)});
    };
    at(0.0);
    window(1001);
    at(0.0);
    at(0.05);  // the choice, before the save
    window(1005);
    at(0.1);   // the save, then the window of the player's line
    at(0.15);  // its answer, after the save
    // The save's client data: what follows the file, the title and the start level.
    std::vector<uint8_t> clientData;
    for (const engine::WireMessage& m : link->m_Sent) {
        if (m.m_nId != CMSG_SAVE_GAME)
            continue;
        ByteReader in(m.m_Data);
        in.String();
        in.String();
        in.U32();
        clientData.assign(m.m_Data.end() - static_cast<std::ptrdiff_t>(in.Left()), m.m_Data.end());
    }
    ASSERT_FALSE(clientData.empty());
    link->m_Queue.push_back({SMSG_GAME_SAVED, 0, {}});
    at(0.3);  // the load goes out
    link->m_Queue.push_back({SMSG_GAME_LOADED, 0, clientData});
    window(1005);
    at(0.35);
    at(0.4);
    window(1004);
    at(0.45);
    at(0.5);
    std::vector<std::string> answers;
    for (const engine::WireMessage& m : link->m_Sent) {
        if (m.m_nId != CMSG_DIALOGUE_CHOICE)
            continue;
        ByteReader in(m.m_Data);
        const uint32_t nWindow = in.U32();
        answers.push_back(std::to_string(nWindow) + " " + std::to_string(in.U8()));
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"1001 2", "1005 0", "1005 0", "1004 0"}));
}

// A blow that another fighter lands while a cast waits for its answer is
// not the cast's: only its target's health loss is credited to it; the
// rest is told as a blow from outside.
TEST(TestClient, CreditsACastOnlyWithItsTargetsHealthLoss)
{
    constexpr ObjHandle kCow = 7, kPlayer = 9;
    const struct {
        ObjHandle hOwner;
        uint8_t nKind;
        const char* sResult;
        const char* sLogged;  // the blow's own line, "" none
    } cases[] = {
        {kCow, 2, "effects none; damage Cow1 health lost 50; stat updates 0", ""},
        {kPlayer, 2, "effects none; damage none; stat updates 0", "damage event player kind 2 amount 50"},
        {kPlayer, 4, "effects none; damage player Kesmir lost 50; stat updates 0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sResult);
        StageView view;
        view.m_Objects = {{"Cow1", kCow}, {"player", kPlayer}};
        const auto link = std::make_shared<testclient::QueuedLink>();
        testclient::TestClient client(view, link, 1);
        std::vector<std::string> log;
        client.SetLog([&](const std::string& line) { log.push_back(line); });
        ClientScript script;
        ASSERT_TRUE(ClientScript::Parse("0 cast SampleGust Cow1\n", &script, nullptr));
        client.SetScript(script);
        client.Pump();
        ByteWriter damage;
        damage.U32(c.hOwner);
        damage.U8(c.nKind);
        damage.U32(50);
        link->m_Queue.push_back({SMSG_DAMAGE_EVENT, 0, damage.Bytes()});
        client.Pump();
        view.m_fClock = 5.0;  // the cast's wait ends
        client.Pump();
        const auto finished = client.TakeFinished();
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].m_sResult, c.sResult);
        const std::string sLine = std::string("client 1: 0.000 s: ") + c.sLogged;
        EXPECT_EQ(std::find(log.begin(), log.end(), sLine) != log.end(), *c.sLogged != 0);
    }
}

}  // namespace
