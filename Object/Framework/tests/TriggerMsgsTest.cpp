// Trigger texts: delivery to one object, by name and by class, command
// interception, REMOVE, the trace and its filter, and RewindMessage.
#include "Framework/ObjectMsgs.h"
#include "Framework/TriggerMsgs.h"
#include "tests/TriggerTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trigger_test;

namespace {

class TriggerMsgsTest : public TriggerWorld {
protected:
    void SetUp() override
    {
        TriggerWorld::SetUp();
        m_hDoorA = Spawn("TestReceiver", "Door1");
        m_hDoorB = Spawn("TestDerived", "Door1");
        m_hOther = Spawn("TestOther", "Other");
        m_hSender = Spawn("TestOther", "Switch");
        ASSERT_NE(m_hSender, 0u);
        m_Engine.ClearConsoleLines();
    }

public:
    ObjHandle m_hDoorA = 0, m_hDoorB = 0, m_hOther = 0, m_hSender = 0;
};

TEST_F(TriggerMsgsTest, SendTriggerTextDeliversFromTheSenderOrTheTargetItself)
{
    EXPECT_EQ(SendTriggerText(Object(m_hSender), m_hDoorA, "OPEN"), 1);
    EXPECT_EQ(SendTriggerText(nullptr, m_hDoorA, "CLOSE"), 1);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].hSender, m_hSender);
    EXPECT_EQ(Log()[0].sText, "OPEN");
    EXPECT_EQ(Log()[1].hSender, m_hDoorA);
    EXPECT_EQ(Log()[1].sText, "CLOSE");

    // A null text arrives as an empty one; an unknown target reaches nothing.
    EXPECT_EQ(SendTriggerText(nullptr, m_hDoorA, nullptr), 1);
    EXPECT_EQ(Log().back().sText, "");
    Log().clear();
    EXPECT_EQ(SendTriggerText(Object(m_hSender), 0xFFFF0, "OPEN"), 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(TriggerMsgsTest, ByNameReachesEveryObjectOfTheNameInOrder)
{
    struct Case {
        const char* sName;
        std::vector<ObjHandle TriggerMsgsTest::*> reached;
        int nResult;
    };
    const Case cases[] = {
        {"Door1", {&TriggerMsgsTest::m_hDoorA, &TriggerMsgsTest::m_hDoorB}, 1},
        {"Other", {&TriggerMsgsTest::m_hOther}, 1},
        {"door1", {}, 0},  // names are exact
        {"Nobody", {}, 0},
        {"/TestReceiver", {&TriggerMsgsTest::m_hDoorA, &TriggerMsgsTest::m_hDoorB}, 1},
        {"/TestDerived", {&TriggerMsgsTest::m_hDoorB}, 1},
        {"/TestOther", {&TriggerMsgsTest::m_hOther, &TriggerMsgsTest::m_hSender}, 1},
        {"/NoSuchClass", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        Log().clear();
        EXPECT_EQ(SendTriggerTextByName(Object(m_hSender), c.sName, "PING"), c.nResult);
        ASSERT_EQ(Log().size(), c.reached.size());
        for (size_t i = 0; i < c.reached.size(); ++i) {
            EXPECT_EQ(Log()[i].hTarget, this->*c.reached[i]);
            EXPECT_EQ(Log()[i].hSender, m_hSender);
            EXPECT_EQ(Log()[i].sText, "PING");
        }
    }
}

TEST_F(TriggerMsgsTest, EmptyNameAddressesTheSenderItself)
{
    EXPECT_EQ(SendTriggerTextByName(Object(m_hSender), "", "SELF"), 1);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].hTarget, m_hSender);
    EXPECT_EQ(Log()[0].hSender, m_hSender);
    Log().clear();
    EXPECT_EQ(SendTriggerTextByName(nullptr, "", "SELF"), 0);
    EXPECT_EQ(SendTriggerTextByName(nullptr, nullptr, "SELF"), 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(TriggerMsgsTest, CommandTextsRunThroughTheCommandManagerWhateverTheName)
{
    const char* names[] = {"Door1", "Nobody", "", "/TestOther"};
    for (const char* sName : names) {
        SCOPED_TRACE(sName);
        Log().clear();
        m_pCmdMgr->ClearPendingCmds();
        EXPECT_EQ(SendTriggerTextByName(nullptr, sName, "DELAY 1 (MSG Other X)"), 1);
        EXPECT_TRUE(Log().empty());
        EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), 1);
    }
    Log().clear();
    m_pCmdMgr->ClearPendingCmds();
    EXPECT_EQ(SendTriggerText(Object(m_hSender), m_hDoorA, "msg Other HELLO"), 1);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].hTarget, m_hOther);
    EXPECT_EQ(Log()[0].hSender, m_hSender);

    // A command with the wrong number of words is reported and then sent as
    // an ordinary text.
    Log().clear();
    EXPECT_EQ(SendTriggerTextByName(nullptr, "Other", "DELAY 1"), 1);
    EXPECT_TRUE(ConsoleHasLine("DELAY command had 2 arguments instead of the 3 required!"));
    EXPECT_EQ(TextsOf(m_hOther), std::vector<std::string>{"DELAY 1"});
    EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), 0);
}

TEST_F(TriggerMsgsTest, RemoveDeletesInsteadOfSending)
{
    for (const char* sText : {"REMOVE", "remove", "Remove"}) {
        SCOPED_TRACE(sText);
        ObjHandle hA = Spawn("TestReceiver", "Crate");
        ObjHandle hB = Spawn("TestOther", "Crate");
        Log().clear();
        EXPECT_EQ(SendTriggerTextByName(nullptr, "Crate", sText), 1);
        EXPECT_TRUE(Log().empty());
        EXPECT_EQ(Object(hA), nullptr);
        EXPECT_EQ(Object(hB), nullptr);
        m_Engine.RunFrame();
    }
    EXPECT_EQ(SendTriggerTextByName(nullptr, "/TestDerived", "REMOVE"), 1);
    EXPECT_EQ(Object(m_hDoorB), nullptr);
    EXPECT_NE(Object(m_hDoorA), nullptr);
    // "REMOVE" sent to one object is an ordinary text.
    EXPECT_EQ(SendTriggerText(nullptr, m_hDoorA, "REMOVE"), 1);
    EXPECT_NE(Object(m_hDoorA), nullptr);
    EXPECT_EQ(TextsOf(m_hDoorA), std::vector<std::string>{"REMOVE"});
}

TEST_F(TriggerMsgsTest, ClassSendCollectsItsObjectsBeforeSending)
{
    // Each TestDerived spawns another TestDerived on SPAWNONE: only the two
    // that existed before the send receive it.
    ObjHandle hSecond = Spawn("TestDerived", "Second");
    EXPECT_EQ(SendTriggerTextToClass(nullptr, m_Engine.FindClass("TestDerived"), "SPAWNONE"), 1);
    EXPECT_EQ(Log().size(), 2u);
    EXPECT_EQ(TextsOf(m_hDoorB).size(), 1u);
    EXPECT_EQ(TextsOf(hSecond).size(), 1u);
    ObjListHandle hList = m_Engine.ListObjectsNamed("Spawned");
    EXPECT_EQ(m_Engine.GetObjectListCount(hList), 2u);
    m_Engine.FreeObjectList(hList);

    EXPECT_EQ(SendTriggerTextToClass(nullptr, 0, "PING"), 0);
}

TEST_F(TriggerMsgsTest, TraceFollowsShowTriggersAndTheFilter)
{
    struct Case {
        const char* sShow;
        const char* sFilter;
        const char* sText;
        bool bTraced;
    };
    const Case cases[] = {
        {"0", "", "OPEN", false},
        {"1", "", "OPEN", true},
        {"1", "", "LOCK", true},
        {"1", "OPEN CLOSE", "OPEN", false},
        {"1", "OPEN CLOSE", "CLOSE", false},
        {"1", "OPEN CLOSE", "LOCK", true},
        {"1", "OPEN CLOSE", "OPEN CLOSE", false},
        {"1", "OPEN", "OPEN CLOSE", true},  // the filter must hold the whole text
        {"2", "", "SHAKE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sShow) + "/" + c.sFilter + "/" + c.sText);
        m_Engine.SetConsoleVar("ShowTriggers", c.sShow);
        m_Engine.SetConsoleVar("FilterTriggerMsgs", c.sFilter);
        m_Engine.ClearConsoleLines();
        SendTriggerTextByName(Object(m_hSender), "Other", c.sText);
        std::string line =
            std::string("[Trigger] From 'Switch', to 'Other', msg '") + c.sText + "'";
        EXPECT_EQ(ConsoleHasLine(line), c.bTraced);
        EXPECT_EQ(TextsOf(m_hOther).back(), c.sText);
    }

    // Without a sender the target is named as the sender; a removal is
    // traced with the removed object's name.
    m_Engine.SetConsoleVar("ShowTriggers", "1");
    m_Engine.SetConsoleVar("FilterTriggerMsgs", "");
    m_Engine.ClearConsoleLines();
    SendTriggerText(nullptr, m_hOther, "LOCK");
    SendTriggerTextByName(nullptr, "Door1", "remove");
    EXPECT_EQ(m_Engine.ConsoleLines(),
              (std::vector<std::string>{"[Trigger] From 'Other', to 'Other', msg 'LOCK'",
                                        "[Trigger] From '', to 'Door1', msg 'remove'",
                                        "[Trigger] From '', to 'Door1', msg 'remove'"}));

    // The trace line is cut at 255 characters.
    m_Engine.ClearConsoleLines();
    std::string longText(400, 't');
    SendTriggerText(Object(m_hSender), m_hOther, longText.c_str());
    ASSERT_EQ(m_Engine.ConsoleLines().size(), 1u);
    EXPECT_EQ(m_Engine.ConsoleLines()[0],
              ("[Trigger] From 'Switch', to 'Other', msg '" + longText).substr(0, 255));
}

TEST_F(TriggerMsgsTest, TraceIsOffWhenShowTriggersDoesNotExist)
{
    ASSERT_EQ(m_Engine.FindConsoleVar("ShowTriggers"), 0u);
    SendTriggerTextByName(Object(m_hSender), "Other", "OPEN");
    EXPECT_TRUE(m_Engine.ConsoleLines().empty());
}

TEST_F(TriggerMsgsTest, RewindMessageSkipsTheHeadOfAForwardedClientMessage)
{
    MessageHandle hMsg = 0;
    ASSERT_EQ(g_pEngine->Utility()->NewMessage(&hMsg, 64), 0u);
    m_Engine.WriteObject(hMsg, m_hOther);
    m_Engine.WriteByte(hMsg, 7);
    m_Engine.WriteString(hMsg, "payload");
    char sText[16];

    m_Engine.ReadDWord(hMsg);
    RewindMessage(9, hMsg);
    m_Engine.ReadString(hMsg, sText, sizeof(sText));
    EXPECT_STREQ(sText, "payload");

    RewindMessage(OBJMSG_TRIGGER, hMsg);
    EXPECT_EQ(m_Engine.ReadObject(hMsg), m_hOther);
    EXPECT_EQ(m_Engine.ReadByte(hMsg), 7);

    RewindMessage(9, 0);  // a null reader is left alone
    m_Engine.ReleaseMessage(hMsg);
}

TEST_F(TriggerMsgsTest, LongTriggerTextsAreCutToTheReadersBuffer)
{
    std::string longText(1000, 'x');
    EXPECT_EQ(SendTriggerText(nullptr, m_hOther, longText.c_str()), 1);
    ASSERT_EQ(TextsOf(m_hOther).size(), 1u);
    EXPECT_EQ(TextsOf(m_hOther)[0], longText.substr(0, kTriggerTextSize - 1));
}

}  // namespace
