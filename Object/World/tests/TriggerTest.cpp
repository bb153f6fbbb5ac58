// The trigger relay: firing rules as one table (counts, reset, delays,
// locks, UNTRIGGER, sending to the toucher), the activator filter as a
// table, the key message, save and load mid-delay, and damaged records.
#include "World/tests/TriggerFixture.h"

#include "Framework/ObjectMsgs.h"

#include <sstream>

namespace trigger_fixture {
namespace {

// One row of the rules table. Steps, separated by ';':
//   touch            the player touches the trigger
//   touch NAME       the receiver NAME touches it
//   text WORDS       a trigger text from another object ("Sender")
//   run SECONDS      frames for that long
// Expected: what the receivers got, "R1:text@seconds" with the time since
// the first step (within a frame).
struct RuleCase {
    const char* sName;
    const char* sProps;
    const char* sSteps;
    std::vector<const char*> expected;
};

const RuleCase kRules[] = {
    {"Count1Reset0FiresOnceThenOnlyAfterResetOrUnlock",
     "TargetName1 R1;MessageName1 go",
     "touch;run 0.5;touch;text RESET;touch;touch;text UNLOCK;touch",
     {"R1:go@0", "R1:go@0.5", "R1:go@0.5"}},
    {"Count3CountsOnlyArmedTouches",
     "TargetName1 R1;MessageName1 go;ActivationCount 3",
     "touch;touch;run 0.2;touch;touch;touch;text RESET;touch;touch;run 0.2;touch",
     {"R1:go@0.2", "R1:go@0.4"}},
    {"UntriggerTwiceNeedsTwoMoreActivations",
     "TargetName1 R1;MessageName1 go",
     "text UNTRIGGER;text UNTRIGGER;touch;touch;run 0.2;touch",
     {"R1:go@0.2"}},
    {"DelaysGoOutInDelayOrderAndResetTimeCountsFromTheLast",
     "TargetName1 R1;MessageName1 a;MessageDelay1 2.0;TargetName4 R2;MessageName4 b;"
     "TargetName7 R3;MessageName7 c;MessageDelay7 0.5;ResetTime 5",
     "touch;run 6.8;touch;run 0.3;touch;run 0.6",
     {"R2:b@0", "R3:c@0.5", "R1:a@2", "R2:b@7.1", "R3:c@7.6"}},
    {"ImmediateEntryWithoutMessageIsSkippedBesideDelayedOnes",
     "TargetName1 R1;TargetName2 R2;MessageName2 x;MessageDelay2 1",
     "touch;run 1.2",
     {"R2:x@1"}},
    {"ImmediateEntryWithoutMessageSendsTheEmptyTextAlone", "TargetName1 R1", "touch", {"R1:@0"}},
    {"LockKeepsPendingEntries",
     "TargetName1 R1;MessageName1 a;MessageDelay1 1",
     "touch;run 0.5;text LOCK;run 1;touch;text UNLOCK;touch;run 1.1",
     {"R1:a@1", "R1:a@2.5"}},
    {"ResetCancelsPendingEntries",
     "TargetName1 R1;MessageName1 a;MessageDelay1 1",
     "touch;run 0.5;text RESET;run 1;touch;run 1.1",
     {"R1:a@2.5"}},
    {"UnlockDropsPendingEntries",
     "TargetName1 R1;MessageName1 a;MessageDelay1 1",
     "touch;run 0.5;text UNLOCK;run 1",
     {}},
    {"EqualDelaysGoOutInEntryOrder",
     "TargetName1 R3;MessageName1 c;MessageDelay1 1;TargetName2 R1;MessageName2 a;"
     "MessageDelay2 0.5;TargetName3 R2;MessageName3 b;MessageDelay3 1;TargetName4 R1;"
     "MessageName4 d;MessageDelay4 1",
     "touch;run 1.2",
     {"R1:a@0.5", "R3:c@1", "R2:b@1", "R1:d@1"}},
    {"SendToToucherByTextWithAndWithoutAnEarlierTouch",
     "TargetName1 anything;MessageName1 hi;SendToToucher 1;ObjectActivate 1",
     "text go;text RESET;touch R4;text RESET;run 0.2;text go",
     {"R4:hi@0", "R4:hi@0.2"}},
    {"GenericWordActsAndActivates",
     "TargetName1 R1;MessageName1 go",
     "text ADDFLAG GRAVITY",
     {"R1:go@0"}},
};

class TriggerRules : public TriggerFixture, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(TriggerRules, SendsWhatTheRuleSays)
{
    const RuleCase& c = GetParam();
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(pPlayer, nullptr);
    for (const char* s : {"R1", "R2", "R3", "R4"})
        ASSERT_NE(Receiver(s), 0u);
    BaseClass* pSender = Make("TestOther", "Sender", "", {300.0f, 300.0f, -300.0f});
    BaseClass* pTrigger = Make("CTrigger", "Relay", c.sProps);
    ASSERT_NE(pTrigger, nullptr);
    m_Engine.RunFrame();  // first updates
    trigger_test::Log().clear();

    const float fStart = m_Engine.GetGameTime();
    std::stringstream steps(c.sSteps);
    std::string step;
    while (std::getline(steps, step, ';')) {
        std::istringstream words(step);
        std::string verb, rest;
        words >> verb;
        std::getline(words >> std::ws, rest);
        if (verb == "touch")
            Touch(pTrigger, rest.empty() ? pPlayer->m_hObject : FirstNamed(rest.c_str()));
        else if (verb == "text")
            Text(pSender->m_hObject, pTrigger->m_hObject, rest.c_str());
        else if (verb == "run")
            RunFor(std::stof(rest));
    }

    std::vector<Got> got = Received();
    ASSERT_EQ(got.size(), c.expected.size()) << ::testing::PrintToString(ReceivedTexts());
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string sWant = c.expected[i];
        const size_t at = sWant.find('@');
        EXPECT_EQ(got[i].sTarget + ":" + got[i].sText, sWant.substr(0, at)) << i;
        EXPECT_NEAR(got[i].fTime - fStart, std::stof(sWant.substr(at + 1)), 0.06f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TriggerRules, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.sName); });

// ---- Unlock sound, key -------------------------------------------------------

TEST_F(TriggerFixture, LockedTriggerIgnoresThePlayerAndUnlockPlaysItsSoundAtTheSender)
{
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(Receiver("R1"), 0u);
    BaseClass* pSender = Make("TestOther", "Sender", "", {100.0f, 50.0f, 0.0f});
    BaseClass* pTrigger =
        Make("CTrigger", "Relay", "TargetName1 R1;MessageName1 go;Locked 1;UnlockedSound open.wav");
    m_Engine.RunFrame();
    Touch(pTrigger, pPlayer->m_hObject);
    EXPECT_TRUE(Received().empty());

    Text(pSender->m_hObject, pTrigger->m_hObject, "unlock");
    const auto sounds = SoundsOf("open.wav");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].m_Request.m_hObject, pSender->m_hObject);
    EXPECT_FLOAT_EQ(sounds[0].m_Request.m_fOuterRadius, 200.0f);

    Touch(pTrigger, pPlayer->m_hObject);
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:go"});
    // A second UNLOCK of a trigger that is not locked plays nothing.
    Text(pSender->m_hObject, pTrigger->m_hObject, "UNLOCK");
    EXPECT_EQ(SoundsOf("open.wav").size(), 1u);
}

TEST_F(TriggerFixture, KeyMessageOnlyUnlocksWithTheRightUsableKey)
{
    auto* pTrigger = MakeAs<CTrigger>("CTrigger", "Door", "Locked 1;UnlockKeyName RedKey");
    BaseClass* pSender = Make("TestOther", "Sender");
    m_Engine.RunFrame();
    pTrigger->m_bArmed = 0;
    auto sendKey = [&](const char* sKey, uint8_t bUsable) {
        const MessageHandle h =
            m_Engine.BeginObjectMessage(pSender->m_hObject, pTrigger->m_hObject, OBJMSG_UNLOCKKEY);
        m_Engine.WriteByte(h, 7);
        m_Engine.WriteString(h, sKey);
        m_Engine.WriteByte(h, bUsable);
        m_Engine.FinishMessage(h);
    };
    sendKey("RedKey", 0);
    EXPECT_EQ(pTrigger->m_bLocked, 1);
    sendKey("BlueKey", 1);
    EXPECT_EQ(pTrigger->m_bLocked, 1);
    sendKey("RedKey", 1);
    EXPECT_EQ(pTrigger->m_bLocked, 0);
    EXPECT_EQ(pTrigger->m_bArmed, 0);  // only the lock changes
}

// ---- Activators ------------------------------------------------------------

struct ActivatorCase {
    const char* sName;
    const char* sProps;
    const char* sToucher;  // "player", "ai", "plain", "level", "trigger" or a receiver name
    bool bFires;
};

const ActivatorCase kActivators[] = {
    {"PlayerByDefault", "", "player", true},
    {"PlayerSwitchedOff", "PlayerActivate 0", "player", false},
    {"AIByDefault", "", "ai", true},
    {"AISwitchedOff", "AIActivate 0", "ai", false},
    {"PlainObjectByDefault", "", "plain", false},
    {"PlainObjectAllowed", "ObjectActivate 1", "plain", true},
    {"LevelObjectNever", "ObjectActivate 1", "level", false},
    {"AnotherTriggerIsAnyOtherObject", "TriggerRelayActivate 1", "trigger", false},
    {"AnotherTriggerWithObjectActivate", "TriggerRelayActivate 1;ObjectActivate 1", "trigger",
     true},
    {"NameDifferingInCase", "ObjectActivate 1;NamedObjectActivate 1;ActivationObjectName crate",
     "Crate", true},
    {"OtherName", "ObjectActivate 1;NamedObjectActivate 1;ActivationObjectName crate", "Barrel",
     false},
    {"UnnamedWithNameFilter", "ObjectActivate 1;NamedObjectActivate 1;ActivationObjectName crate",
     "", false},
    {"NameFilterWithoutName", "ObjectActivate 1;NamedObjectActivate 1", "plain", true},
};

class TriggerActivators : public TriggerFixture,
                          public ::testing::WithParamInterface<ActivatorCase> {};

TEST_P(TriggerActivators, AdmitsWhatTheFilterSays)
{
    const ActivatorCase& c = GetParam();
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(Receiver("R1"), 0u);
    std::string sProps = std::string("TargetName1 R1;MessageName1 go;") + c.sProps;
    // Away from the other objects, which would touch it at the first frame.
    BaseClass* pTrigger = Make("CTrigger", "Relay", sProps.c_str(), {-500.0f, 300.0f, -500.0f});
    BaseClass* pAI = Make("CAIBase", "Guard", "", {300.0f, 50.0f, 300.0f});
    BaseClass* pPlain = Make("TestOther", "Plain");
    BaseClass* pOtherTrigger = Make("CTrigger", "Other");
    m_Engine.RunFrame();
    trigger_test::Log().clear();

    const std::string who = c.sToucher;
    ObjHandle hToucher = 0;
    if (who == "player")
        hToucher = pPlayer->m_hObject;
    else if (who == "ai")
        hToucher = pAI->m_hObject;
    else if (who == "plain")
        hToucher = pPlain->m_hObject;
    else if (who == "level")
        hToucher = m_Engine.GetLevelObject();
    else if (who == "trigger")
        hToucher = pOtherTrigger->m_hObject;
    else
        hToucher = Make("TestOther", who.c_str())->m_hObject;
    ASSERT_NE(hToucher, 0u);
    Touch(pTrigger, hToucher);
    EXPECT_EQ(Received().size(), c.bFires ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, TriggerActivators, ::testing::ValuesIn(kActivators),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(TriggerFixture, TriggerRestingOnTheFloorWithObjectActivateDoesNotFireEveryFrame)
{
    ASSERT_NE(Receiver("R1"), 0u);
    // Resting on the floor box of the world, re-armed after each firing.
    Make("CTrigger", "Relay", "TargetName1 R1;MessageName1 go;ObjectActivate 1;ResetTime 0.1",
         {0.0f, 20.0f, 0.0f});
    RunFor(1.0f);
    EXPECT_TRUE(Received().empty());
}

TEST_F(TriggerFixture, InitialUpdateLeavesOnlyTouchNotifyHiddenAndAsleep)
{
    auto* pTrigger = MakeAs<CTrigger>("CTrigger", "Relay", "Dims 10 20 30");
    m_Engine.RunFrame();
    EXPECT_EQ(m_Engine.GetObjFlags(pTrigger->m_hObject), OBJFLAG_TOUCHNOTIFY);
    EXPECT_TRUE(m_Engine.GetRenderFlags(pTrigger->m_hObject) & RENDERFLAG_HIDDEN);
    EXPECT_EQ(m_Engine.GetActivity(pTrigger->m_hObject), ACTIVITY_ASLEEP);
    Vector v{};
    m_Engine.GetExtents(pTrigger->m_hObject, &v);
    EXPECT_FLOAT_EQ(v.y, 20.0f);
    EXPECT_EQ(pTrigger->m_nNextDelayed, kNoDelayedEntry);
}

// ---- Save and load -------------------------------------------------------------

TEST_F(TriggerFixture, SaveAndLoadMidDelaySendsTheRestAtTheSameGameTimes)
{
    CPlayer* pPlayer = EnterPlayer();
    const ObjHandle hR1 = Receiver("R1");
    auto* pTrigger = MakeAs<CTrigger>(
        "CTrigger", "Relay",
        "TargetName1 R1;MessageName1 a;MessageDelay1 1;TargetName2 R1;MessageName2 b;"
        "MessageDelay2 2;SendToToucher 0;UnlockKeyName Gold;ActivationCount 2");
    m_Engine.RunFrame();
    Touch(pTrigger, pPlayer->m_hObject);
    Touch(pTrigger, pPlayer->m_hObject);
    RunFor(1.5f);
    ASSERT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:a"});
    const float fFired = pTrigger->m_fActivateTime;
    SaveObjectsToFile("trigger.sav", {pTrigger->m_hObject, hR1});
    const float fSaved = m_Engine.GetGameTime();

    trigger_test::Log().clear();
    RestoreObjectsFromFile("triggertest", shell_test::kWorldText, "trigger.sav");
    auto* pLoaded =
        static_cast<CTrigger*>(static_cast<CQelBase*>(m_Engine.ObjectOf(FirstNamed("Relay"))));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_NEAR(pLoaded->m_fActivateTime - m_Engine.GetGameTime(), fFired - fSaved, 1e-3f);
    EXPECT_STREQ(TextOfHandle(pLoaded->m_hstrUnlockKeyName), "Gold");
    EXPECT_EQ(pLoaded->m_nActivationCount, 2);
    const float fLoaded = m_Engine.GetGameTime();
    RunFor(1.0f);
    std::vector<Got> got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sText, "b");
    EXPECT_NEAR(got[0].fTime - fLoaded, 0.5f, 0.06f);
}

TEST_F(TriggerFixture, RestoredTriggerAnswersTouchesAfterItsLoadAndFirstUpdate)
{
    // A restored object gets its load, then its first update with fData 3.
    CPlayer* pPlayer = EnterPlayer();
    auto* pTrigger = MakeAs<CTrigger>("CTrigger", "Relay", "");
    const MessageHandle h = NewMessage(4096);
    ASSERT_EQ(pTrigger->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(h), 0.0f), 0u);
    m_Engine.ResetReadPos(h);
    ASSERT_EQ(pTrigger->OnEngineMessage(ENGMSG_LOAD, EngineHandleToData(h), 0.0f), 0u);
    m_Engine.ReleaseMessage(h);
    pTrigger->OnEngineMessage(ENGMSG_FIRSTUPDATE, nullptr, 3.0f);
    EXPECT_EQ(pTrigger->m_bArmed, 1);
    Touch(pTrigger, pPlayer->m_hObject);
    EXPECT_EQ(pTrigger->m_bArmed, 0);
}

TEST_F(TriggerFixture, CraftedRecordWithAnIndexBeyondTheEntriesMeansNothingPending)
{
    ASSERT_NE(Receiver("R1"), 0u);
    auto* pTrigger =
        MakeAs<CTrigger>("CTrigger", "Relay", "TargetName1 R1;MessageName1 a;MessageDelay1 1");
    m_Engine.RunFrame();
    // Marks the delayed count and the index so that they can be found in the
    // record (they are written side by side), then puts 200 in the index.
    pTrigger->m_nDelayedMsgs = 0xA5;
    pTrigger->m_nNextDelayed = 0x77;
    const MessageHandle h = NewMessage(4096);
    ASSERT_EQ(pTrigger->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(h), 0.0f), 0u);
    std::vector<uint8_t> bytes(m_Engine.GetMessageLength(h));
    m_Engine.ResetReadPos(h);
    m_Engine.ReadData(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
    m_Engine.ReleaseMessage(h);
    size_t nAt = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xA5 && bytes[i + 1] == 0x77)
            nAt = i + 1;
    ASSERT_NE(nAt, 0u);
    bytes[nAt - 1] = 1;
    bytes[nAt] = 200;

    const MessageHandle hLoad = NewMessage(4096);
    m_Engine.WriteData(hLoad, bytes.data(), static_cast<uint32_t>(bytes.size()));
    m_Engine.ResetReadPos(hLoad);
    EXPECT_EQ(pTrigger->OnEngineMessage(ENGMSG_LOAD, EngineHandleToData(hLoad), 0.0f), 0u);
    m_Engine.ReleaseMessage(hLoad);
    EXPECT_EQ(pTrigger->m_nNextDelayed, kNoDelayedEntry);
    // An update with that record re-arms and sends nothing.
    pTrigger->m_bArmed = 0;
    pTrigger->OnEngineMessage(ENGMSG_UPDATE, nullptr, 0.0f);
    EXPECT_EQ(pTrigger->m_bArmed, 1);
    EXPECT_TRUE(Received().empty());
}

}  // namespace
}  // namespace trigger_fixture
