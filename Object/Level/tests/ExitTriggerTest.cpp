// The exit trigger (its edge cases as a table, save and load) and the
// crumble object (actor touches only, the two timed steps, save and load).
#include "World/tests/TriggerFixture.h"

#include "Framework/ObjectMsgs.h"
#include "Protocol/MessageIds.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace trigger_fixture {
namespace {

const char kExitProps[] = "DestinationWorld Second;StartPointName Arrival;Fadeout 0;"
                          "TargetName1 R1;MessageName1 bye;AIActivate 1";

struct ExitCase {
    const char* sName;
    const char* sProps;  // "" = kExitProps
    // "ai", "player", "word", "spentword", "deadplayer", "twoplayers", "noplayer"
    const char* sAction;
    size_t nExitMessages;
    size_t nTargetMessages;
    bool bArmedAfter;
};

const ExitCase kExits[] = {
    {"AITouchNeverFires", "", "ai", 0, 0, true},
    {"PlayerTouchFires", "", "player", 1, 1, false},
    {"WordFires", "", "word", 1, 1, false},
    {"WordWhileLockedSendsNothing", "Locked 1", "word", 0, 0, true},
    {"WordBeforeTheCountSendsNothing", "ActivationCount 2", "word", 0, 0, true},
    {"WordAfterFiringSendsNothingMore", "", "spentword", 0, 0, false},
    {"DeadPlayerSendsNothingAndStaysArmed", "", "deadplayer", 0, 0, true},
    {"NoPlayerSendsNothing", "", "noplayer", 0, 0, true},
    {"TwoPlayers", "", "twoplayers", 1, 1, false},
};

class ExitTriggerCases : public TriggerFixture, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTriggerCases, FollowTheExitRules)
{
    const ExitCase& c = GetParam();
    const std::string action = c.sAction;
    ASSERT_NE(Receiver("R1"), 0u);
    CPlayer* pFirst = action == "noplayer" ? nullptr : EnterPlayer();
    CPlayer* pSecond = action == "twoplayers" ? EnterPlayer() : nullptr;
    std::string sProps = std::string(kExitProps) + ";" + c.sProps;
    auto* pExit = static_cast<CExitTrigger*>(static_cast<CQelBase*>(
        Make("CExitTrigger", "Exit", sProps.c_str(), {-500.0f, 300.0f, -500.0f})));
    BaseClass* pAI = Make("CAIBase", "Guard", "", {300.0f, 50.0f, 300.0f});
    m_Engine.RunFrame();
    shell_test::Received().clear();
    trigger_test::Log().clear();
    m_Engine.ClearCaptures();

    if (action == "ai")
        Touch(pExit, pAI->m_hObject);
    else if (action == "word")
        Text(pAI->m_hObject, pExit->m_hObject, "GO");
    else if (action == "spentword") {
        Touch(pExit, pFirst->m_hObject);
        shell_test::Received().clear();
        trigger_test::Log().clear();
        m_Engine.ClearCaptures();
        Text(pAI->m_hObject, pExit->m_hObject, "GO");
    } else if (action == "deadplayer") {
        pFirst->GetDamage().SetDead(true);
        Touch(pExit, pFirst->m_hObject);
        Text(0, pExit->m_hObject, "GO");
    } else if (action == "noplayer")
        Text(0, pExit->m_hObject, "GO");
    else
        Touch(pExit, pFirst->m_hObject);

    const auto exits = Sent(SMSG_EXIT_LEVEL);
    EXPECT_EQ(exits.size(), c.nExitMessages);
    EXPECT_EQ(Received().size(), c.nTargetMessages);
    EXPECT_EQ(pExit->m_bArmed != 0, c.bArmedAfter);
    size_t nEndLevitate = 0;
    for (const shell_test::ReceivedMsg& m : shell_test::Received()) {
        if (m.nId == OBJMSG_ENDLEVITATE) {
            ++nEndLevitate;
            EXPECT_EQ(m.hTarget, pFirst->m_hObject);
            EXPECT_EQ(m.hSender, pExit->m_hObject);
        }
    }
    EXPECT_EQ(nEndLevitate, c.nExitMessages);
    if (!exits.empty()) {
        // Kesmir maximum, health maximum, Fadeout, destination, start point.
        const std::vector<uint8_t>& d = exits[0].m_Data;
        EXPECT_EQ(exits[0].m_hClient, 0u);
        float fKesmir = 0.0f, fHealth = 0.0f;
        ASSERT_GE(d.size(), 9u);
        std::memcpy(&fKesmir, d.data(), 4);
        std::memcpy(&fHealth, d.data() + 4, 4);
        EXPECT_FLOAT_EQ(fKesmir, pFirst->GetDamage().GetMaxKesmir());
        EXPECT_FLOAT_EQ(fHealth, pFirst->GetDamage().GetMaxHealth());
        // Made from a property string: its own properties are not read, so
        // Fadeout 1, no destination and no start point name.
        EXPECT_EQ(d[8], 1u);
        EXPECT_EQ(StringOf(d, 9), "");
        EXPECT_EQ(StringOf(d, 11), "");
    }
    (void)pSecond;
}

INSTANTIATE_TEST_SUITE_P(Table, ExitTriggerCases, ::testing::ValuesIn(kExits),
                         [](const auto& info) { return std::string(info.param.sName); });

TEST_F(TriggerFixture, ExitTriggerFromTheLevelSendsItsDestinationAndSurvivesSaveAndLoad)
{
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(pPlayer, nullptr);
    // A level-file object: its own properties are read.
    const std::string sWorld = std::string(shell_test::kWorldText) +
                               "object CExitTrigger\nName Exit\nPos -500 300 -500\n"
                               "DestinationWorld Second\nStartPointName Arrival\nFadeout 0\n"
                               "BumperScreen bumper.pcx\nBumperTextID 12\nAIActivate 1\nend\n";
    ASSERT_EQ(m_Engine.LoadWorldText("exitworld", sWorld.c_str()), 0u);
    ASSERT_EQ(m_Engine.StartLevel(), 0u);
    pPlayer = EnterPlayer();
    m_Engine.RunFrame();
    auto* pExit =
        static_cast<CExitTrigger*>(static_cast<CQelBase*>(m_Engine.ObjectOf(FirstNamed("Exit"))));
    ASSERT_NE(pExit, nullptr);
    EXPECT_EQ(pExit->m_bAIActivate, 0);
    EXPECT_EQ(pExit->m_nBumperTextID, 12);
    m_Engine.ClearCaptures();
    Touch(pExit, pPlayer->m_hObject);
    const auto exits = Sent(SMSG_EXIT_LEVEL);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].m_Data[8], 0u);
    EXPECT_EQ(StringOf(exits[0].m_Data, 9), "Second");
    EXPECT_EQ(StringOf(exits[0].m_Data, 9 + 2 + 6), "Arrival");

    const MessageHandle h = NewMessage(8192);
    ASSERT_EQ(pExit->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(h), 0.0f), 0u);
    auto* pBlank =
        static_cast<CExitTrigger*>(static_cast<CQelBase*>(Make("CExitTrigger", "Blank")));
    m_Engine.ResetReadPos(h);
    ASSERT_EQ(pBlank->OnEngineMessage(ENGMSG_LOAD, EngineHandleToData(h), 0.0f), 0u);
    EXPECT_EQ(m_Engine.GetMessageBytesLeft(h), 0u);
    m_Engine.ReleaseMessage(h);
    EXPECT_STREQ(TextOfHandle(pBlank->m_hstrDestinationWorld), "Second");
    EXPECT_STREQ(TextOfHandle(pBlank->m_hstrStartPointName), "Arrival");
    EXPECT_STREQ(TextOfHandle(pBlank->m_hstrBumperScreen), "bumper.pcx");
    EXPECT_EQ(pBlank->m_nBumperTextID, 12);
    EXPECT_EQ(pBlank->m_bFadeout, 0);
    // Saved spent, while its world change was under way: the restored exit
    // ends the level again at the player's touch.
    EXPECT_EQ(pBlank->m_bArmed, 1);
    m_Engine.ClearCaptures();
    Touch(pBlank, pPlayer->m_hObject);
    ASSERT_EQ(Sent(SMSG_EXIT_LEVEL).size(), 1u);
    EXPECT_EQ(StringOf(Sent(SMSG_EXIT_LEVEL)[0].m_Data, 9), "Second");
}

// ---- Crumble object ----------------------------------------------------------------

class Crumble : public TriggerFixture {
protected:
    CCrumbleObject* MakeCrumble()
    {
        return static_cast<CCrumbleObject*>(static_cast<CQelBase*>(
            Make("CCrumbleObject", "Ledge", "CrumbleFX Dust;TimeTillCrumble 3;TimeTillGone 1",
                 {-500.0f, 300.0f, -500.0f})));
    }
};

// The bumper text id of the level file is a real: truncated, and held to the
// integer range where it lies beyond it.
TEST_F(TriggerFixture, ExitTriggerBumperTextIdSaturates)
{
    const struct {
        const char* sValue;
        int32_t nId;
    } kCases[] = {{"12.7", 12}, {"1e30", INT32_MAX}, {"-1e30", INT32_MIN}, {"-3.5", -3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sValue);
        const std::string sWorld = std::string(shell_test::kWorldText) +
                                   "object CExitTrigger\nName Exit\nPos -500 300 -500\n"
                                   "BumperTextID " +
                                   c.sValue + "\nend\n";
        ASSERT_EQ(m_Engine.LoadWorldText("exitworld", sWorld.c_str()), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
        auto* pExit = static_cast<CExitTrigger*>(
            static_cast<CQelBase*>(m_Engine.ObjectOf(FirstNamed("Exit"))));
        ASSERT_NE(pExit, nullptr);
        EXPECT_EQ(pExit->m_nBumperTextID, c.nId);
        m_Engine.EndWorld();
    }
}

TEST_F(Crumble, OnlyAnActorsFirstTouchStartsItAndItCrumblesThenGoes)
{
    auto* pCrumble = MakeCrumble();
    BaseClass* pAI = Make("CAIBase", "Guard", "", {300.0f, 50.0f, 300.0f});
    BaseClass* pCrate = Make("TestOther", "Crate", "", {-300.0f, 50.0f, 300.0f});
    m_Engine.RunFrame();
    const uint32_t dwWhole =
        OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY;
    EXPECT_EQ(m_Engine.GetObjFlags(pCrumble->m_hObject), dwWhole);
    Touch(pCrumble, pCrate->m_hObject);
    RunFor(5.0f);
    EXPECT_EQ(pCrumble->m_bTouched, 0);
    EXPECT_TRUE(Sent(SMSG_CLIENT_FX).empty());

    const float fTouch = m_Engine.GetGameTime();
    Touch(pCrumble, pAI->m_hObject);
    RunFor(1.0f);
    Touch(pCrumble, pAI->m_hObject);  // changes nothing
    RunFor(1.9f);
    EXPECT_EQ(m_Engine.GetObjFlags(pCrumble->m_hObject), dwWhole);
    RunFor(0.2f);  // 3 s after the first touch
    const auto fx = Sent(SMSG_CLIENT_FX);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(StringOf(fx[0].m_Data, 4), "Dust");
    EXPECT_EQ(m_Engine.GetObjFlags(pCrumble->m_hObject),
              OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY);
    RunFor(0.8f);
    EXPECT_NE(m_Engine.GetObjFlags(pCrumble->m_hObject), 0u);
    RunFor(0.2f);  // 4 s after the first touch
    EXPECT_EQ(m_Engine.GetObjFlags(pCrumble->m_hObject), 0u);
    EXPECT_GT(m_Engine.GetGameTime() - fTouch, 4.0f);
    EXPECT_EQ(Sent(SMSG_CLIENT_FX).size(), 1u);
}

TEST_F(Crumble, SaveAndLoadMidCountdownCrumblesOnTime)
{
    auto* pCrumble = MakeCrumble();
    BaseClass* pAI = Make("CAIBase", "Guard", "", {300.0f, 50.0f, 300.0f});
    m_Engine.RunFrame();
    Touch(pCrumble, pAI->m_hObject);
    RunFor(1.0f);
    SaveObjectsToFile("crumble.sav", {pCrumble->m_hObject});
    RestoreObjectsFromFile("triggertest", shell_test::kWorldText, "crumble.sav");
    auto* pLoaded = static_cast<CCrumbleObject*>(
        static_cast<CQelBase*>(m_Engine.ObjectOf(FirstNamed("Ledge"))));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_STREQ(pLoaded->m_szCrumbleFX, "Dust");
    EXPECT_EQ(pLoaded->m_bTouched, 1);
    EXPECT_FLOAT_EQ(pLoaded->m_fTimeTillGone, 1.0f);
    RunFor(1.9f);
    EXPECT_TRUE(Sent(SMSG_CLIENT_FX).empty());
    RunFor(0.2f);
    EXPECT_EQ(Sent(SMSG_CLIENT_FX).size(), 1u);
}

// An effect name is kept whole, from the level and from a saved game; a
// longer one is refused (no effect name, and from the level a console
// line), never cut to the name of another effect set.
TEST_F(Crumble, EffectNamesAreKeptWholeOrRefused)
{
    const struct {
        size_t nLength;
        bool bKept;
    } kCases[] = {{1, true}, {63, true}, {64, false}, {100, false}};
    const std::string sRefused = "C: CrumbleFX longer than 63 characters, no effect";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.nLength);
        const std::string sName(c.nLength, 'f');
        const std::string sKept = c.bKept ? sName : "";
        m_Engine.ClearConsoleLines();
        const std::string sProps = "CrumbleFX " + sName;
        auto* pCrumble = static_cast<CCrumbleObject*>(
            static_cast<CQelBase*>(Make("CCrumbleObject", "C", sProps.c_str())));
        EXPECT_EQ(std::string(pCrumble->m_szCrumbleFX), sKept);
        const auto& lines = m_Engine.ConsoleLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), sRefused), c.bKept ? 0 : 1);

        // A saved crumble object with that name, read back by one whose
        // effect is "Dust".
        const MessageHandle h = NewMessage(8192);
        ASSERT_EQ(pCrumble->CQelBase::OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(h), 0.0f),
                  0u);
        m_Engine.WriteString(h, sName.c_str());
        m_Engine.WriteFloat(h, 3.0f);
        m_Engine.WriteFloat(h, 1.0f);
        m_Engine.WriteDWord(h, 0);
        m_Engine.WriteDWord(h, 0);
        m_Engine.WriteFloat(h, 0.0f);
        auto* pLoaded = MakeCrumble();
        m_Engine.ResetReadPos(h);
        ASSERT_EQ(pLoaded->OnEngineMessage(ENGMSG_LOAD, EngineHandleToData(h), 0.0f), 0u);
        EXPECT_EQ(m_Engine.GetMessageBytesLeft(h), 0u);
        m_Engine.ReleaseMessage(h);
        EXPECT_EQ(std::string(pLoaded->m_szCrumbleFX), sKept);
        EXPECT_FLOAT_EQ(pLoaded->m_fTimeTillGone, 1.0f);
    }
}

}  // namespace
}  // namespace trigger_fixture
