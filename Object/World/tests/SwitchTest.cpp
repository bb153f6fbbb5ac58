// The combination lock: switches turned on by players and telekinesis,
// their manager's code, resets and locks, the player's locked controls, the
// use distance, the search for the switches and the saved state.
#include "World/tests/PuzzleFixture.h"

#include "Framework/ObjectQueries.h"

#include <string>
#include <vector>

namespace puzzle_test {
namespace {

class Switches : public PuzzleWorld {
protected:
    CSwitch* Panel(const char* sName, const std::string& sProps = "")
    {
        return MakeAs<CSwitch>("CSwitch", sName, (std::string(kSwitchFiles) + ";" + sProps).c_str(),
                               {0.0f, 40.0f, 200.0f});
    }
    // Panel0 .. Panel<n-1>, each running "MSG R3 off<i>" when it turns off.
    std::vector<CSwitch*> Panels(int n, const std::string& sProps = "")
    {
        std::vector<CSwitch*> out;
        for (int i = 0; i < n; ++i) {
            const std::string sName = "Panel" + std::to_string(i);
            out.push_back(Panel(sName.c_str(),
                                "OffCommand \"MSG R3 off" + std::to_string(i) + "\";" + sProps));
        }
        return out;
    }
    CSwitchManager* Manager(const std::string& sProps)
    {
        auto* p = MakeAs<CSwitchManager>(
            "CSwitchManager", "Lock",
            ("SwitchName Panel;AccessTrigger R1;AccessMessage open;ResetTrigger R2;"
             "ResetMessage reset;OnSound on.wav;OffSound off.wav;SuccessSound yes.wav;"
             "FailSound no.wav;LockedSound locked.wav;" +
             sProps)
                .c_str());
        RunFor(0.1f);  // the search runs at the update after the first
        return p;
    }
    void Use(CPlayer* pPlayer, CSwitch* pSwitch)
    {
        Send(pPlayer->m_hObject, pSwitch->m_hObject, OBJMSG_ACTIVATE);
    }
    // Uses the switch and waits until it is on.
    void TurnOn(CPlayer* pPlayer, CSwitch* pSwitch)
    {
        Use(pPlayer, pSwitch);
        RunFor(0.7f);
    }
    void SetUp() override
    {
        PuzzleWorld::SetUp();
        ASSERT_NE(Receiver("R1"), 0u);
        ASSERT_NE(Receiver("R2"), 0u);
        ASSERT_NE(Receiver("R3"), 0u);
    }
};

TEST_F(Switches, TheCodeOpensOnlyInTheRightOrder)
{
    struct Case {
        std::vector<int> order;
        bool bSolved;
    };
    const Case cases[] = {
        {{2, 0, 1, 3}, true}, {{0, 1, 2, 3}, false}, {{3, 2, 1, 0}, false}, {{2, 0, 3, 1}, false}};
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const std::vector<CSwitch*> panels = Panels(4);
    CSwitchManager* pManager = Manager("Code 2013");
    ASSERT_EQ(pManager->m_Switches.size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.order));
        trigger_test::Log().clear();
        Text(pManager->m_hObject, "UNLOCK");
        Text(pManager->m_hObject, "RESET");
        RunFor(0.7f);
        trigger_test::Log().clear();
        for (int i : c.order) {
            EXPECT_EQ(panels[i]->m_nState, SWITCH_OFF);
            TurnOn(pPlayer, panels[i]);
        }
        if (c.bSolved) {
            EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:open"});
            EXPECT_EQ(pManager->m_sEntered, CString("2013"));  // kept after a success
            for (CSwitch* p : panels) {
                EXPECT_EQ(p->m_bLocked, 1);
                EXPECT_EQ(p->m_nState, SWITCH_ON);
            }
            EXPECT_FALSE(SoundsOf("yes.wav").empty());
        } else {
            RunFor(0.7f);
            EXPECT_EQ(CountText("R2:reset"), 1u);
            EXPECT_EQ(CountText("R1:open"), 0u);
            // Each switch was on: its OffCommand runs at the reset and again
            // when its "OnOff" turn ends.
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(CountText("R3:off" + std::to_string(i)), 2u) << i;
                EXPECT_EQ(panels[i]->m_nState, SWITCH_OFF);
                EXPECT_EQ(panels[i]->m_bLocked, 0);
            }
            EXPECT_TRUE(pManager->m_sEntered.IsEmpty());
        }
    }
    EXPECT_FALSE(SoundsOf("no.wav").empty());
    EXPECT_FALSE(SoundsOf("on.wav").empty());
    EXPECT_FALSE(SoundsOf("off.wav").empty());
}

TEST_F(Switches, RefusedUses)
{
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(pPlayer, nullptr);
    BaseClass* pFigure = Make("TestFigure", "Someone", "", {300.0f, 40.0f, 0.0f});
    ASSERT_NE(pFigure, nullptr);
    struct Case {
        const char* sWhat;
        const char* sProps;
        int nSetup;  // 0 none, 1 on already, 2 controls locked, 3 frozen, 4 locked
        bool bTelekinesisOfCharacter;
        bool bLockedSound;
        bool bSaysLocked;
    };
    const Case cases[] = {
        {"on already", "", 1, false, false, false},
        {"trigger only", "TriggerOnly 1", 0, false, false, false},
        {"controls locked", "", 2, false, false, false},
        {"frozen", "", 3, false, false, false},
        {"locked, by the player", "", 4, false, true, true},
        {"locked, by telekinesis of a character", "", 4, true, true, false},
        {"locked, SayLocked off", "SayLocked 0", 4, false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const std::string sName = "Knob" + std::to_string(n++);
        CSwitch* pSwitch = Panel(sName.c_str(), c.sProps);
        ASSERT_NE(pSwitch, nullptr);
        auto* pManager = MakeAs<CSwitchManager>(
            "CSwitchManager", (sName + "Lock").c_str(),
            ("Code 1;LockedSound locked.wav;SwitchName " + sName.substr(0, sName.size() - 1))
                .c_str());
        pSwitch->m_hManager = pManager->m_hObject;
        if (c.nSetup == 1)
            TurnOn(pPlayer, pSwitch);
        if (c.nSetup == 2)
            pPlayer->LockControls();
        if (c.nSetup == 3)
            g_nFreezeCount = 1;
        if (c.nSetup == 4)
            Text(pSwitch->m_hObject, "LOCK");
        const int32_t nStateBefore = pSwitch->m_nState;
        const size_t nLockedSounds = SoundsOf("locked.wav").size();
        const size_t nSoundsBefore = m_Engine.Sounds().size();
        if (c.bTelekinesisOfCharacter) {
            CSpellInst* pInst = Instance("TK_Push", pFigure->m_hObject);
            ASSERT_NE(pInst, nullptr);
            Send(pInst->m_hObject, pSwitch->m_hObject, OBJMSG_TELEKINESIS);
        } else {
            Use(pPlayer, pSwitch);
        }
        EXPECT_EQ(pSwitch->m_nState, nStateBefore);
        EXPECT_EQ(pPlayer->m_nLockCount, c.nSetup == 2 ? 1 : 0);
        EXPECT_EQ(SoundsOf("locked.wav").size() - nLockedSounds, c.bLockedSound ? 1u : 0u);
        // The player's locked line is a dialogue sound of its own.
        const size_t nOthers = m_Engine.Sounds().size() - nSoundsBefore - (c.bLockedSound ? 1 : 0);
        EXPECT_EQ(nOthers, c.bSaysLocked ? 1u : 0u);
        if (c.nSetup == 2)
            pPlayer->UnlockControls();
        g_nFreezeCount = 0;
        pPlayer->KillDialogueSound();
    }
}

TEST_F(Switches, ThePlayerIsHeldUntilTheSwitchIsOnOrGone)
{
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(pPlayer, nullptr);
    CSwitch* pFirst = Panel("Lever0", "OnCommand \"MSG R1 on\"");
    Use(pPlayer, pFirst);
    EXPECT_EQ(pFirst->m_nState, SWITCH_TURNINGON);
    EXPECT_EQ(pPlayer->m_nLockCount, 1);
    RunFor(0.3f);
    EXPECT_EQ(pPlayer->m_nLockCount, 1);
    EXPECT_TRUE(ReceivedTexts().empty());
    RunFor(0.4f);
    EXPECT_EQ(pFirst->m_nState, SWITCH_ON);
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:on"});
    EXPECT_EQ(pPlayer->m_nLockCount, 0);
    EXPECT_EQ(pFirst->m_Player.m_hTarget, 0u);

    // Removed while it turns on: the player is released.
    CSwitch* pSecond = Panel("Lever1");
    Use(pPlayer, pSecond);
    EXPECT_EQ(pPlayer->m_nLockCount, 1);
    m_Engine.DeleteObject(pSecond->m_hObject);
    m_Engine.RunFrame();
    EXPECT_EQ(pPlayer->m_nLockCount, 0);

    // "ACTIVATE" turns a switch without holding anybody.
    CSwitch* pThird = Panel("Lever2");
    Text(pThird->m_hObject, "activate");
    EXPECT_EQ(pThird->m_nState, SWITCH_TURNINGON);
    EXPECT_EQ(pPlayer->m_nLockCount, 0);
}

TEST_F(Switches, ATurnWithoutAModelKeyEndsWithItsAnimationOrAtOnce)
{
    const struct {
        const char* sFile;
        const char* sModel;
    } cases[] = {
        {"noturns.abc", "anim Off 0 0 8 16 4\nanim On 0 0 8 16 4\n"},
        {"nokeys.abc", "anim Off 0 0 8 16 4\nanim On 0 0 8 16 4\n"
                       "anim OffOn 0.5 0 8 16 4\nanim OnOff 0.5 0 8 16 4\n"},
    };
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(pPlayer, nullptr);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sFile);
        shell_test::WriteText(DeployDir() / "run" / "models" / c.sFile, c.sModel);
        trigger_test::Log().clear();
        const std::string sProps = std::string("Model models\\") + c.sFile +
                                   ";Skin skins\\switch.dtx;OnCommand \"MSG R1 on\";"
                                   "OffCommand \"MSG R3 off\"";
        auto* pSwitch = MakeAs<CSwitch>("CSwitch", ("Bare" + std::to_string(n++)).c_str(),
                                        sProps.c_str(), {0.0f, 40.0f, 200.0f});
        ASSERT_NE(pSwitch, nullptr);
        Use(pPlayer, pSwitch);
        EXPECT_EQ(pPlayer->m_nLockCount, 1);
        RunFor(0.7f);
        EXPECT_EQ(pSwitch->m_nState, SWITCH_ON);
        EXPECT_EQ(pPlayer->m_nLockCount, 0);
        EXPECT_EQ(CountText("R1:on"), 1u);
        Text(pSwitch->m_hObject, "RESET");
        RunFor(0.7f);
        EXPECT_EQ(pSwitch->m_nState, SWITCH_OFF);
        EXPECT_EQ(CountText("R3:off"), 2u);
        TurnOn(pPlayer, pSwitch);
        EXPECT_EQ(pSwitch->m_nState, SWITCH_ON);
        EXPECT_EQ(pPlayer->m_nLockCount, 0);
    }
}

TEST_F(Switches, ManualResetKeepsTheLastCharactersAndIgnoresMismatches)
{
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const std::vector<CSwitch*> panels = Panels(3);
    CSwitchManager* pManager = Manager("Code 201;ManualReset 1");
    // 1, 2, 0, 1: the window after the fourth character reads 201.
    auto code = [&](char ch) {
        if (const MessageHandle h = m_Engine.BeginObjectMessage(
                panels[0]->m_hObject, pManager->m_hObject, OBJMSG_SWITCHCODE)) {
            m_Engine.WriteByte(h, static_cast<uint8_t>(ch));
            m_Engine.FinishMessage(h);
        }
    };
    code('1');
    code('2');
    code('0');
    EXPECT_TRUE(ReceivedTexts().empty());  // 120: a mismatch does nothing
    EXPECT_EQ(pManager->m_sEntered, CString("120"));
    code('1');
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:open"});
    EXPECT_EQ(pManager->m_sEntered, CString("201"));
    for (CSwitch* p : panels)
        EXPECT_EQ(p->m_bLocked, 0);  // not locked with ManualReset
    // Real switches: on stays on after a mismatch.
    TurnOn(pPlayer, panels[1]);
    EXPECT_EQ(pManager->m_sEntered, CString("011"));
    EXPECT_EQ(panels[1]->m_nState, SWITCH_ON);
    EXPECT_EQ(ReceivedTexts().size(), 1u);
}

TEST_F(Switches, ASwitchSendsTheLastCharacterOfItsName)
{
    CPlayer* pPlayer = EnterPlayer();
    CSwitch* pTen = Panel("Panel10");
    auto* pManager = MakeAs<CSwitchManager>("CSwitchManager", "Lock",
                                            "Code 0;AccessTrigger R1;"
                                            "AccessMessage open");
    pTen->m_hManager = pManager->m_hObject;
    TurnOn(pPlayer, pTen);
    EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"R1:open"});
    // A manager that has gone counts as none.
    m_Engine.DeleteObject(pManager->m_hObject);
    m_Engine.RunFrame();
    Text(pTen->m_hObject, "RESET");
    RunFor(0.7f);
    TurnOn(pPlayer, pTen);
    EXPECT_EQ(pTen->m_nState, SWITCH_ON);
}

TEST_F(Switches, TheSearchReportsMissingDuplicateAndForeignSwitches)
{
    CSwitch* pFirst = Panel("Dial0");
    Panel("Dial1");
    CSwitch* pTwin = Panel("Dial1");
    Make("TestReceiver", "Dial2", "");
    CSwitch* pSingle = Panel("Dial3");
    auto* pManager = MakeAs<CSwitchManager>("CSwitchManager", "Lock", "Code 12345;SwitchName Dial");
    EXPECT_TRUE(pManager->m_Switches.empty());  // not at the first update
    m_Engine.RunFrame();
    EXPECT_TRUE(ConsoleTextSent("Error, duplicate named switches in level !!!!, (Dial1)"));
    EXPECT_TRUE(ConsoleTextSent("Error, could not locate switch !!!!, (Dial4)"));
    EXPECT_FALSE(ConsoleTextSent("Error, could not locate switch !!!!, (Dial2)"));
    // Dial0, the first Dial1 and Dial3; not the receiver named Dial2.
    ASSERT_EQ(pManager->m_Switches.size(), 3u);
    EXPECT_EQ(pManager->m_Switches[0], pFirst->m_hObject);
    EXPECT_EQ(pManager->m_Switches[2], pSingle->m_hObject);
    EXPECT_EQ(pFirst->m_hManager, pManager->m_hObject);
    EXPECT_EQ(pSingle->m_hManager, pManager->m_hObject);
    EXPECT_EQ(pTwin->m_hManager, 0u);
    EXPECT_EQ(CSwitch::FromHandle(pManager->m_Switches[1])->m_hManager, 0u);  // a duplicate
    EXPECT_EQ(pManager->m_bFindSwitches, 0);
}

TEST_F(Switches, TheUseDistanceIsRoundedAndToldInTheRenderFlags)
{
    const struct {
        int32_t nGiven;
        uint32_t nDistance;
    } cases[] = {{0, 0}, {5, 10}, {13, 16}, {15, 20}, {3000, 2550}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nGiven);
        CSwitch* p = Panel(("Far" + std::to_string(n++)).c_str(),
                           "DistanceToActivate " + std::to_string(c.nGiven));
        EXPECT_EQ(p->m_nDistanceToActivate, c.nDistance);
        EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject),
                  ((c.nDistance / 10) << 24) | RENDERFLAG_BIT10 | RENDERFLAG_BIT2);
    }
    EXPECT_TRUE(CSwitch().TakesClientMessage(OBJMSG_ACTIVATE));
    EXPECT_TRUE(CToggleSwitch().TakesClientMessage(OBJMSG_ACTIVATE));
}

TEST_F(Switches, CreateFlagsAndAMissingModelOrSkin)
{
    CSwitch* pSwitch = Panel("Flags0");
    EXPECT_EQ(m_Engine.GetObjFlags(pSwitch->m_hObject),
              OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY |
                  OBJFLAG_BIT19 | OBJFLAG_BIT20 | OBJFLAG_BIT23);
    auto* pLever = MakeAs<CToggleSwitch>("CToggleSwitch", "Flags1", kSwitchFiles);
    EXPECT_EQ(m_Engine.GetObjFlags(pLever->m_hObject) & ~OBJFLAG_BIT7,
              OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY |
                  OBJFLAG_BIT19 | OBJFLAG_BIT23);
    EXPECT_FALSE(ConsoleTextSent("Missing Model or Skin:  Switch, 96"));
    Make("CSwitch", "NoSkin", "Model models\\switch.abc");
    EXPECT_TRUE(ConsoleTextSent("Missing Model or Skin:  Switch, 96"));
    Make("CToggleSwitch", "NoModel", "Skin skins\\switch.dtx");
    EXPECT_TRUE(ConsoleTextSent("Missing Model or Skin:  ToggleSwitch, 90"));
}

TEST_F(Switches, APlayersUseCountsOnlyFromWithinTheToldDistance)
{
    const ClientHandle hClient = m_Engine.AddClient();
    BaseClass* pPlayerObject = m_Engine.ClientEnterWorld(hClient);
    ASSERT_NE(pPlayerObject, nullptr);
    CSwitch* pSwitch = Panel("Near0", "DistanceToActivate 50");  // a box 8 wide at x 0, z 200
    auto useFrom = [&](float z) {
        m_Engine.PlaceObject(pPlayerObject->m_hObject, {0.0f, 40.0f, z});
        const MessageHandle h = NewMessage();
        m_Engine.WriteObject(h, pSwitch->m_hObject);
        m_Engine.WriteByte(h, OBJMSG_ACTIVATE);
        m_Engine.ResetReadPos(h);
        EXPECT_EQ(m_Engine.SendFromClient(hClient, CMSG_OBJECT_MESSAGE, h), 0u);
        m_Engine.ReleaseMessage(h);
        m_Engine.ReceiveClientMessages();
    };
    useFrom(-400.0f);
    EXPECT_EQ(pSwitch->m_nState, SWITCH_OFF);
    useFrom(160.0f);  // 36 from the box
    EXPECT_EQ(pSwitch->m_nState, SWITCH_TURNINGON);
}

TEST_F(Switches, SavedWhileTurningOnTheSwitchHoldsItsPlayerAgain)
{
    CPlayer* pPlayer = EnterPlayer();
    const std::vector<CSwitch*> panels = Panels(2, "OnCommand \"MSG R1 on\"");
    CSwitchManager* pManager = Manager("Code 10;ManualReset 1");
    Use(pPlayer, panels[1]);
    const std::vector<uint8_t> bytes = SaveBlockOf(panels[1]->m_hObject);
    CSwitch* pCopy = Panel("Copy");
    EXPECT_EQ(LoadBlockInto(pCopy->m_hObject, bytes), 0u);
    EXPECT_EQ(pCopy->m_nState, SWITCH_TURNINGON);
    EXPECT_EQ(pCopy->m_hManager, pManager->m_hObject);
    EXPECT_EQ(pCopy->m_Player.m_hTarget, pPlayer->m_hObject);
    EXPECT_EQ(pCopy->m_sOffCommand, CString("MSG R3 off1"));
    EXPECT_EQ(pCopy->m_bSayLocked, 1);
    // The copy's key releases the player as the original's would.
    m_Engine.DeleteObject(panels[1]->m_hObject);
    m_Engine.RunFrame();
    pPlayer->LockControls();
    m_Engine.PlayAnimation(pCopy->m_hObject, m_Engine.FindAnimation(pCopy->m_hObject, "OffOn"));
    RunFor(0.7f);
    EXPECT_EQ(pCopy->m_nState, SWITCH_ON);
    EXPECT_EQ(pPlayer->m_nLockCount, 0);

    // The manager: its texts, its entered characters and its switches.
    pManager->m_sEntered = "1";
    const std::vector<uint8_t> managerBytes = SaveBlockOf(pManager->m_hObject);
    auto* pOther = MakeAs<CSwitchManager>("CSwitchManager", "Other", "Code 9");
    EXPECT_EQ(LoadBlockInto(pOther->m_hObject, managerBytes), 0u);
    EXPECT_EQ(pOther->m_sCode, CString("10"));
    EXPECT_EQ(pOther->m_sEntered, CString("1"));
    EXPECT_EQ(pOther->m_sResetMessage, CString("reset"));
    EXPECT_EQ(pOther->m_bManualReset, 1);
    EXPECT_EQ(pOther->m_bFindSwitches, 0);
    ASSERT_EQ(pOther->m_Switches.size(), 2u);
    EXPECT_EQ(pOther->m_Switches[0], panels[0]->m_hObject);
}

TEST_F(Switches, AManagerWithADamagedSwitchCountIsNotRestored)
{
    Panels(2);
    CSwitchManager* pManager = Manager("Code 10");
    std::vector<uint8_t> bytes = SaveBlockOf(pManager->m_hObject);
    // The count sits before two handles and the closing guard word.
    ASSERT_GE(bytes.size(), 14u);
    const size_t nCount = bytes.size() - 2 - 8 - 4;
    ASSERT_EQ(bytes[nCount], 2u);
    bytes[nCount + 3] = 0x40;  // about a billion switches
    auto* pOther = MakeAs<CSwitchManager>("CSwitchManager", "Other", "Code 9");
    EXPECT_NE(LoadBlockInto(pOther->m_hObject, bytes), 0u);
    EXPECT_TRUE(pOther->m_Switches.empty());
    EXPECT_TRUE(m_Engine.ConsoleHas("switch count"));
}

}  // namespace
}  // namespace puzzle_test
