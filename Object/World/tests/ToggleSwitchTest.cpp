// The lever puzzle: toggle switches flipped by pushes, their manager's
// positions and code, the locked push with its sound and spoken line, the
// click command and the saved state.
#include "World/tests/PuzzleFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace puzzle_test {
namespace {

// Forward axis of an unturned object: +z.
constexpr Vector kAlong{0.0f, 0.0f, 1.0f};
constexpr Vector kAgainst{0.0f, 0.0f, -1.0f};

class ToggleSwitches : public PuzzleWorld {
protected:
    void SetUp() override
    {
        PuzzleWorld::SetUp();
        ASSERT_NE(Receiver("R1"), 0u);
        ASSERT_NE(Receiver("R2"), 0u);
    }
    CToggleSwitch* Lever(const char* sName, const std::string& sProps = "")
    {
        return MakeAs<CToggleSwitch>("CToggleSwitch", sName,
                                     (std::string(kSwitchFiles) + ";" + sProps).c_str(),
                                     {0.0f, 40.0f, 200.0f});
    }
    CToggleSwitchManager* Manager(const std::string& sProps)
    {
        auto* p = MakeAs<CToggleSwitchManager>(
            "CToggleSwitchManager", "Levers",
            ("ToggleSwitchName Lever;AccessTrigger R1;AccessMessage solved;OnSound on.wav;"
             "OffSound off.wav;SuccessSound yes.wav;LockedSound locked.wav;" +
             sProps)
                .c_str());
        m_Engine.RunFrame();
        return p;
    }
    void Push(CToggleSwitch* p, Vector v) { SendVector(0, p->m_hObject, OBJMSG_ACCELERATE, v); }
};

TEST_F(ToggleSwitches, TheCodeIsSolvedOnlyOnceBothTurnsHaveEnded)
{
    std::vector<CToggleSwitch*> levers;
    for (int i = 0; i < 3; ++i)
        levers.push_back(Lever(("Lever" + std::to_string(i)).c_str(),
                               "OnCommand \"MSG R2 on" + std::to_string(i) + "\""));
    CToggleSwitchManager* pManager = Manager("Code 101;InitialState 000");
    ASSERT_EQ(pManager->m_Switches.size(), 3u);
    EXPECT_EQ(pManager->m_sState, CString("000"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(levers[i]->m_nIndex, i);
        EXPECT_EQ(levers[i]->m_hManager, pManager->m_hObject);
        EXPECT_EQ(levers[i]->m_nState, SWITCH_OFF);
        EXPECT_NE(m_Engine.GetObjFlags(levers[i]->m_hObject) & OBJFLAG_BIT7, 0u);
    }
    Push(levers[0], kAgainst);
    Push(levers[2], kAgainst);
    EXPECT_EQ(levers[0]->m_nState, SWITCH_TURNINGON);
    EXPECT_EQ(pManager->m_sState, CString("000"));
    EXPECT_EQ(SoundsOf("off.wav").size(), 2u);  // the off sound starts a turn on
    RunFor(0.7f);
    EXPECT_EQ(pManager->m_sState, CString("101"));
    EXPECT_EQ(ReceivedTexts(), (std::vector<std::string>{"R2:on0", "R1:solved", "R2:on2"}));
    EXPECT_EQ(SoundsOf("yes.wav").size(), 1u);
    for (CToggleSwitch* p : levers)
        EXPECT_EQ(p->m_bLocked, 1);
    Text(pManager->m_hObject, "UNLOCK");
    for (CToggleSwitch* p : levers)
        EXPECT_EQ(p->m_bLocked, 0);
    // Back off: the on sound starts a turn off.
    Push(levers[0], kAlong);
    EXPECT_EQ(levers[0]->m_nState, SWITCH_TURNINGOFF_ALT);
    EXPECT_EQ(SoundsOf("on.wav").size(), 1u);
    RunFor(0.7f);
    EXPECT_EQ(pManager->m_sState, CString("001"));
}

TEST_F(ToggleSwitches, TheDirectionOfThePushDecides)
{
    const struct {
        bool bOn;
        float fD;
        int32_t nAfter;
    } cases[] = {
        {false, -1.0f, SWITCH_TURNINGON},    {false, 0.0f, SWITCH_OFF},
        {false, 1.0f, SWITCH_OFF},           {true, 0.0f, SWITCH_TURNINGOFF_ALT},
        {true, 1.0f, SWITCH_TURNINGOFF_ALT}, {true, -1.0f, SWITCH_ON},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "on " << c.bOn << ", d " << c.fD);
        CToggleSwitch* p = Lever(("Solo" + std::to_string(n++)).c_str());
        p->SetOnOff(c.bOn);
        Push(p, {0.0f, 5.0f, c.fD});
        EXPECT_EQ(p->m_nState, c.nAfter);
    }
}

TEST_F(ToggleSwitches, ALockedPushPlaysTheSoundAndTheNamedCharacterSpeaks)
{
    BaseClass* pFigure =
        Make("TestFigure", "Guard", "Model models\\figure.abc", {300.0f, 40.0f, 0.0f});
    ASSERT_NE(pFigure, nullptr);
    Make("TestReceiver", "Crate", "");
    const struct {
        const char* sCommand;
        bool bSpeaks;
    } cases[] = {
        {"Guard 7301", true}, {"Guard", false}, {"Crate 7301", false}, {"Nobody 7301", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sCommand);
        const std::string sName = "Gate" + std::to_string(n++);
        CToggleSwitch* pLever = Lever((sName + "0").c_str());
        auto* pManager = MakeAs<CToggleSwitchManager>(
            "CToggleSwitchManager", (sName + "Manager").c_str(),
            ("Code 1;ToggleSwitchName " + sName + ";LockedSound locked.wav;LockedCommand \"" +
             c.sCommand + "\"")
                .c_str());
        m_Engine.RunFrame();
        ASSERT_EQ(pLever->m_hManager, pManager->m_hObject);
        Text(pManager->m_hObject, "lock");
        const size_t nSounds = m_Engine.Sounds().size();
        const size_t nLocked = SoundsOf("locked.wav").size();
        Push(pLever, kAgainst);
        EXPECT_EQ(pLever->m_nState, SWITCH_OFF);
        EXPECT_EQ(SoundsOf("locked.wav").size(), nLocked + 1);
        bool bSpoke = false;
        for (size_t i = nSounds; i < m_Engine.Sounds().size(); ++i)
            bSpoke |= std::strstr(m_Engine.Sounds()[i].m_Request.m_sFile, "7301") != nullptr;
        EXPECT_EQ(bSpoke, c.bSpeaks);
        static_cast<CActor*>(static_cast<CQelBase*>(pFigure))->KillDialogueSound();
    }
}

TEST_F(ToggleSwitches, AUseRunsOnlyTheClickCommand)
{
    CToggleSwitch* pClick = Lever("Click0", "ClickCommand \"MSG R1 click\"");
    CToggleSwitch* pPlain = Lever("Plain0");
    EXPECT_EQ(m_Engine.GetRenderFlags(pClick->m_hObject),
              RENDERFLAG_BIT10 | RENDERFLAG_BIT2 | RENDERFLAG_BIT0);
    EXPECT_EQ(m_Engine.GetRenderFlags(pPlain->m_hObject), RENDERFLAG_BIT0);
    CPlayer* pPlayer = EnterPlayer();
    Send(pPlayer->m_hObject, pClick->m_hObject, OBJMSG_ACTIVATE);
    Send(pPlayer->m_hObject, pClick->m_hObject, OBJMSG_TELEKINESIS);
    Send(pPlayer->m_hObject, pPlain->m_hObject, OBJMSG_ACTIVATE);
    EXPECT_EQ(ReceivedTexts(), (std::vector<std::string>{"R1:click", "R1:click"}));
    EXPECT_EQ(pClick->m_nState, SWITCH_OFF);
    EXPECT_EQ(pPlain->m_nState, SWITCH_OFF);
}

TEST_F(ToggleSwitches, AClickCountsOnlyFromWithinTheToldDistance)
{
    CToggleSwitch* pClick = Lever("Click0", "ClickCommand \"MSG R1 click\"");
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(pPlayer, nullptr);
    m_Engine.PlaceObject(pPlayer->m_hObject, {0.0f, 40.0f, 0.0f});
    ExpectTheToldUseDistance(pClick->m_hObject, [&](uint32_t nId) {
        trigger_test::Log().clear();
        Send(pPlayer->m_hObject, pClick->m_hObject, nId);
        return CountText("R1:click") == 1;
    });
}

TEST_F(ToggleSwitches, SwitchAndManagerSurviveASaveAndALoad)
{
    CToggleSwitch* pLever = Lever("Lever0", "ClickCommand \"MSG R1 click\"");
    Lever("Lever1");
    CToggleSwitchManager* pManager = Manager("Code 11;InitialState 10");
    EXPECT_EQ(pLever->m_nState, SWITCH_ON);
    Push(CToggleSwitch::FromHandle(pManager->m_Switches[1]), kAgainst);
    const std::vector<uint8_t> bytes = SaveBlockOf(pManager->m_Switches[1]);
    CToggleSwitch* pCopy = Lever("Copy");
    EXPECT_EQ(LoadBlockInto(pCopy->m_hObject, bytes), 0u);
    EXPECT_EQ(pCopy->m_nIndex, 1);
    EXPECT_EQ(pCopy->m_nState, SWITCH_TURNINGON);
    EXPECT_EQ(pCopy->m_hManager, pManager->m_hObject);

    const std::vector<uint8_t> managerBytes = SaveBlockOf(pManager->m_hObject);
    auto* pOther = MakeAs<CToggleSwitchManager>("CToggleSwitchManager", "Other", "Code 0");
    EXPECT_EQ(LoadBlockInto(pOther->m_hObject, managerBytes), 0u);
    EXPECT_EQ(pOther->m_sState, CString("10"));
    EXPECT_EQ(pOther->m_sAccessMessage, CString("solved"));
    EXPECT_EQ(pOther->m_Switches.size(), 2u);
    // A damaged count is refused.
    std::vector<uint8_t> damaged = managerBytes;
    damaged[damaged.size() - 8 - 1] = 0x40;
    auto* pThird = MakeAs<CToggleSwitchManager>("CToggleSwitchManager", "Third", "Code 0");
    EXPECT_NE(LoadBlockInto(pThird->m_hObject, damaged), 0u);
    EXPECT_TRUE(pThird->m_Switches.empty());
    // An index past the end of the positions changes nothing.
    if (const MessageHandle h =
            m_Engine.BeginObjectMessage(0, pManager->m_hObject, OBJMSG_TOGGLESWITCHON)) {
        m_Engine.WriteByte(h, 7);
        m_Engine.FinishMessage(h);
    }
    EXPECT_EQ(pManager->m_sState, CString("10"));
}

}  // namespace
}  // namespace puzzle_test
