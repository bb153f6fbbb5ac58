// The command language: the command table with right and wrong word counts,
// the random commands, delayed, repeated and looping commands on the game
// clock, ABORT, slot reuse, overflow, save and load, and the console texts.
#include "Framework/CommandMgr.h"
#include "Framework/SavedCommands.h"
#include "Framework/TriggerMsgs.h"
#include "tests/TriggerTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace trigger_test;

namespace {

class CommandMgrTest : public TriggerWorld {
protected:
    void SetUp() override
    {
        TriggerWorld::SetUp();
        m_hR1 = Spawn("TestReceiver", "R1");
        m_hSender = Spawn("TestReceiver", "Sender");
        ASSERT_NE(m_hR1, 0u);
        m_Engine.ClearConsoleLines();
    }

    // A seed whose first draw of the standard generator is `value`.
    static uint32_t SeedForFirstDraw(int value)
    {
        // state1 = seed * 214013 + 2531011 with (state1 >> 16) & 0x7FFF == value.
        uint32_t state1 = static_cast<uint32_t>(value) << 16;
        uint32_t inverse = 1;  // 214013^-1 mod 2^32 by Newton's iteration
        for (int i = 0; i < 5; ++i)
            inverse *= 2u - 214013u * inverse;
        EXPECT_EQ(214013u * inverse, 1u);
        return (state1 - 2531011u) * inverse;
    }

    ObjHandle m_hR1 = 0;
    ObjHandle m_hSender = 0;
};

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += " " + s;
    return out;
}

TEST_F(CommandMgrTest, EveryCommandRunsWithItsWordCountAndIsRefusedWithAnother)
{
    struct Case {
        std::string sName;
        int nRequired;
        std::string sRight;
        std::string sWrong;
        int nWrongCount;
        int nPendingAfter;   // slots waiting after the right statement
        int nMessagesAfter;  // texts R1 received at once
    };
    const std::string cmd = "(MSG R1 A)";
    std::vector<Case> cases = {
        {"LISTCOMMANDS", 1, "LISTCOMMANDS", "LISTCOMMANDS now", 2, 0, 0},
        {"MSG", 3, "MSG R1 A", "MSG R1", 2, 0, 1},
        {"RAND", 4, "RAND 1 " + cmd + " (MSG R1 B)", "RAND 1 " + cmd, 3, 0, 1},
        {"REPEAT", 6, "REPEAT 1 2 1 2 " + cmd, "REPEAT 1 2 1 " + cmd, 5, 1, 0},
        {"REPEATID", 7, "REPEATID r 1 2 1 2 " + cmd, "REPEATID r 1 2 1 2 2 " + cmd, 8, 1, 0},
        {"DELAY", 3, "DELAY 1 " + cmd, "DELAY " + cmd, 2, 1, 0},
        {"DELAYID", 4, "DELAYID d 1 " + cmd, "DELAYID 1 " + cmd, 3, 1, 0},
        {"LOOP", 4, "LOOP 1 2 " + cmd, "LOOP 1 2 3 " + cmd, 5, 1, 0},
        {"LOOPID", 5, "LOOPID l 1 2 " + cmd, "LOOPID l 1 " + cmd, 4, 1, 0},
        {"ABORT", 2, "ABORT nothing", "ABORT", 1, 0, 0},
    };
    for (int n = 2; n <= 8; ++n) {
        std::string name = "RAND" + std::to_string(n);
        cases.push_back(
            {name, n + 1, name + Repeat(cmd, n), name + Repeat(cmd, n + 1), n + 2, 0, 1});
    }
    ASSERT_EQ(cases.size(), static_cast<size_t>(CCommandMgr::kNumValidCmds));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        Log().clear();
        m_pCmdMgr->ClearPendingCmds();
        m_Engine.ClearConsoleLines();

        EXPECT_TRUE(CCommandMgr::IsValidCmd(c.sRight.c_str()));
        EXPECT_TRUE(CCommandMgr::ProcessCmd(nullptr, c.sRight.c_str(), -1));
        EXPECT_FALSE(ConsoleHasLine("CCommandMgr::CheckArgs() ERROR!"));
        EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), c.nPendingAfter);
        EXPECT_EQ(static_cast<int>(TextsOf(m_hR1).size()), c.nMessagesAfter);

        Log().clear();
        m_pCmdMgr->ClearPendingCmds();
        m_Engine.ClearConsoleLines();
        EXPECT_FALSE(CCommandMgr::IsValidCmd(c.sWrong.c_str()));
        EXPECT_TRUE(ConsoleHasLine("CCommandMgr::CheckArgs() ERROR!"));
        m_Engine.ClearConsoleLines();
        CCommandMgr::ProcessCmd(nullptr, c.sWrong.c_str(), -1);
        EXPECT_TRUE(ConsoleHasLine("CCommandMgr::CheckArgs() ERROR!"));
        EXPECT_TRUE(ConsoleHasLine(c.sName + " command had " + std::to_string(c.nWrongCount) +
                                   " arguments instead of the " + std::to_string(c.nRequired) +
                                   " required!"));
        EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), 0);
        EXPECT_TRUE(TextsOf(m_hR1).empty());
    }
}

TEST_F(CommandMgrTest, CheckArgsListsEveryWordOfTheStatement)
{
    CCommandMgr::ProcessCmd(nullptr, "MSG Door1", -1);
    std::vector<std::string> expected = {"CCommandMgr::CheckArgs() ERROR!",
                                         "MSG command had 2 arguments instead of the 3 required!",
                                         "  Arg[0] = 'MSG'", "  Arg[1] = 'Door1'"};
    EXPECT_EQ(m_Engine.ConsoleLines(), expected);
}

TEST_F(CommandMgrTest, ListCommandsPrintsTheSyntaxTableHeaderFirst)
{
    CCommandMgr::ProcessCmd(nullptr, "listcommands", -1);
    const auto& lines = m_Engine.ConsoleLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(CCommandMgr::kNumValidCmds));
    EXPECT_EQ(lines.front(), "Available Object Commands:");
    EXPECT_EQ(lines[12], "  DELAY <time> <cmd>");
    EXPECT_EQ(lines.back(), "  ABORT <cmd id>");
}

TEST_F(CommandMgrTest, MsgReachesEveryNamedObjectAndEveryListedName)
{
    ObjHandle hR1b = Spawn("TestReceiver", "R1");
    ObjHandle hR2 = Spawn("TestReceiver", "R2");
    CCommandMgr::ProcessCmd(Object(m_hSender), "MSG R1 OPEN; MSG (R2 R1) CLOSE", -1);
    EXPECT_EQ(TextsOf(m_hR1), (std::vector<std::string>{"OPEN", "CLOSE"}));
    EXPECT_EQ(TextsOf(hR1b), (std::vector<std::string>{"OPEN", "CLOSE"}));
    EXPECT_EQ(TextsOf(hR2), (std::vector<std::string>{"CLOSE"}));
    for (const Received& r : Log())
        EXPECT_EQ(r.hSender, m_hSender);

    m_Engine.ClearConsoleLines();
    EXPECT_TRUE(CCommandMgr::ProcessCmd(nullptr, "MSG \"\" OPEN", -1));
    EXPECT_TRUE(ConsoleHasLine("CCommandMgr::ProcessMsg() ERROR!"));
    EXPECT_TRUE(ConsoleHasLine("Could not parse object name(s) ''!"));
}

TEST_F(CommandMgrTest, RandRunsTheFirstCommandWithTheGivenChance)
{
    struct Case {
        const char* sChance;
        uint32_t nSeed;
        const char* sExpected;  // nullptr: nothing runs
    };
    const Case cases[] = {
        {"0.0005", 123, nullptr},             // below the smallest chance
        {"1.5", 123, nullptr},                // above 1
        {"1", SeedForFirstDraw(32767), "A"},  // a draw of exactly 1.0 still runs the first
        {"1", SeedForFirstDraw(0), "A"},
        {"0.5", SeedForFirstDraw(0), "A"},      // draw 0.0
        {"0.5", SeedForFirstDraw(16000), "A"},  // draw 0.488
        {"0.5", SeedForFirstDraw(17000), "B"},  // draw 0.519
        {"0.001", SeedForFirstDraw(100), "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sChance);
        Log().clear();
        crt::SeedRandom(c.nSeed);
        std::string text = std::string("RAND ") + c.sChance + " (MSG R1 A) (MSG R1 B)";
        CCommandMgr::ProcessCmd(nullptr, text.c_str(), -1);
        if (c.sExpected)
            EXPECT_EQ(TextsOf(m_hR1), std::vector<std::string>{c.sExpected});
        else
            EXPECT_TRUE(TextsOf(m_hR1).empty());
    }
}

TEST_F(CommandMgrTest, RandNRunsTheCommandTheGeneratorPicks)
{
    for (int n = 2; n <= 8; ++n) {
        SCOPED_TRACE(n);
        for (int draw : {0, 1, 5, 32767}) {
            Log().clear();
            crt::SeedRandom(SeedForFirstDraw(draw));
            std::string text = "RAND" + std::to_string(n);
            for (int i = 1; i <= n; ++i)
                text += " (MSG R1 C" + std::to_string(i) + ")";
            CCommandMgr::ProcessCmd(nullptr, text.c_str(), -1);
            EXPECT_EQ(TextsOf(m_hR1), std::vector<std::string>{"C" + std::to_string(draw % n + 1)});
        }
    }
}

TEST_F(CommandMgrTest, DelayedAndRepeatedCommandsRunOnTheGameClock)
{
    struct Case {
        const char* sCommand;
        int nFrames;               // frames of 0.25 s run after the command
        std::vector<float> times;  // game times at which R1 receives X
        int nPendingAfter;
    };
    const Case cases[] = {
        {"DELAY 1 (MSG R1 X)", 12, {1.0f}, 0},
        {"DELAY 0 (MSG R1 X)", 4, {0.25f}, 0},
        // Queued into a later slot while the pass runs: counted down in the
        // same pass, so it runs in the same frame.
        {"DELAY 0.25 (DELAY 0 (MSG R1 X))", 4, {0.25f}, 0},
        {"REPEAT 3 3 1 1 (MSG R1 X)", 24, {1.0f, 2.0f, 3.0f}, 0},
        {"REPEAT 0 0 1 1 (MSG R1 X)", 20, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, 1},
        {"LOOP 1 1 (MSG R1 X)", 20, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, 1},
        {"REPEAT 3 3 0 0 (MSG R1 X)", 8, {0.25f}, 0},
        {"REPEATID rep 2 2 0.5 0.5 (MSG R1 X)", 12, {0.5f, 1.0f}, 0},
        {"DELAYID d 0.5 (MSG R1 X)", 12, {0.5f}, 0},
        {"LOOPID l 2 2 (MSG R1 X)", 20, {2.0f, 4.0f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sCommand);
        Log().clear();
        m_pCmdMgr->ClearPendingCmds();
        float fStart = m_Engine.GetGameTime();
        EXPECT_TRUE(CCommandMgr::ProcessCmd(nullptr, c.sCommand, -1));
        Frames(c.nFrames);
        std::vector<float> times;
        for (float t : TimesOf(m_hR1, "X"))
            times.push_back(t - fStart);
        ASSERT_EQ(times.size(), c.times.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.times[i], 1e-4f) << i;
        EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), c.nPendingAfter);
    }
}

TEST_F(CommandMgrTest, RepeatCountAndDelayAreDrawnWithinTheirRanges)
{
    for (int i = 0; i < 50; ++i) {
        m_pCmdMgr->ClearPendingCmds();
        CCommandMgr::ProcessCmd(nullptr, "REPEATID x 2 5 1.5 3 (MSG R1 X)", -1);
        const DelayedCmd& slot = m_pCmdMgr->GetPendingCmd(0);
        EXPECT_GE(slot.nTimesLeft, 2);
        EXPECT_LE(slot.nTimesLeft, 5);
        EXPECT_GE(slot.fDelay, 1.5f);
        EXPECT_LE(slot.fDelay, 3.0f);
        EXPECT_EQ(slot.nMinTimes, 2);
        EXPECT_EQ(slot.nMaxTimes, 5);
        EXPECT_EQ(slot.sId, "x");
        EXPECT_EQ(slot.sCommand, "MSG R1 X");
    }
    // A maximum one below the minimum leaves one of the two.
    for (int i = 0; i < 20; ++i) {
        m_pCmdMgr->ClearPendingCmds();
        CCommandMgr::ProcessCmd(nullptr, "REPEAT 4 3 1 1 (MSG R1 X)", -1);
        int n = m_pCmdMgr->GetPendingCmd(0).nTimesLeft;
        EXPECT_TRUE(n == 3 || n == 4) << n;
    }
}

TEST_F(CommandMgrTest, DelayedCommandRunsOnBehalfOfItsSender)
{
    CCommandMgr::ProcessCmd(Object(m_hSender), "DELAY 0.5 (MSG R1 X)", -1);
    EXPECT_EQ(m_pCmdMgr->GetPendingCmd(0).sObjectName, "Sender");
    Frames(2);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].hSender, m_hSender);

    // Without a sender the target itself is the sender.
    Log().clear();
    CCommandMgr::ProcessCmd(nullptr, "DELAY 0.5 (MSG R1 X)", -1);
    Frames(2);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].hSender, m_hR1);
}

TEST_F(CommandMgrTest, AbortFreesOnlyTheFirstSlotWithTheId)
{
    CCommandMgr::ProcessCmd(
        nullptr, "DELAYID door 1 (MSG R1 A); DELAYID DOOR 1 (MSG R1 B); DELAY 1 (MSG R1 C)", -1);
    EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), 3);
    EXPECT_TRUE(CCommandMgr::ProcessCmd(nullptr, "ABORT Door", -1));
    EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), 2);
    Frames(4);
    EXPECT_EQ(TextsOf(m_hR1), (std::vector<std::string>{"B", "C"}));

    m_Engine.ClearConsoleLines();
    CCommandMgr::ProcessCmd(nullptr, "ABORT door", -1);
    EXPECT_EQ(m_Engine.ConsoleLines(),
              (std::vector<std::string>{"CCommandMgr::ProcessAbort() WARNING!",
                                        "Could not find command associated with id 'door'!"}));
    m_Engine.ClearConsoleLines();
    CCommandMgr::ProcessCmd(nullptr, "ABORT \"\"", -1);
    EXPECT_EQ(
        m_Engine.ConsoleLines(),
        (std::vector<std::string>{"CCommandMgr::ProcessAbort() ERROR!", "Invalid Command Id!"}));

    // A loop ends only through ABORT.
    Log().clear();
    CCommandMgr::ProcessCmd(nullptr, "LOOPID spin 0.5 0.5 (MSG R1 X)", -1);
    Frames(4);
    CCommandMgr::ProcessCmd(nullptr, "ABORT spin", -1);
    Frames(8);
    EXPECT_EQ(TimesOf(m_hR1, "X").size(), 2u);
    EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), 0);
}

TEST_F(CommandMgrTest, FreedSlotsAreReusedFromTheFirst)
{
    for (int i = 0; i < 3; ++i)
        CCommandMgr::ProcessCmd(nullptr, "DELAY 10 (MSG R1 A)", -1);
    CCommandMgr::ProcessCmd(nullptr, "DELAYID mid 10 (MSG R1 B)", -1);
    CCommandMgr::ProcessCmd(nullptr, "DELAY 0.25 (MSG R1 C)",
                            -1);  // slot 4, runs at the next update
    Frame();
    EXPECT_FALSE(m_pCmdMgr->GetPendingCmd(4).InUse());
    CCommandMgr::ProcessCmd(nullptr, "ABORT mid", -1);  // frees slot 3
    CCommandMgr::ProcessCmd(nullptr, "DELAY 10 (MSG R1 D)", -1);
    CCommandMgr::ProcessCmd(nullptr, "DELAY 10 (MSG R1 E)", -1);
    EXPECT_EQ(m_pCmdMgr->GetPendingCmd(3).sCommand, "MSG R1 D");
    EXPECT_EQ(m_pCmdMgr->GetPendingCmd(4).sCommand, "MSG R1 E");
    EXPECT_TRUE(m_pCmdMgr->GetPendingCmd(4).sId.empty());
}

TEST_F(CommandMgrTest, CommandRunFromASlotNeverTakesThatSlot)
{
    // Slot 0 frees itself and then queues a command: it goes to slot 1.
    CCommandMgr::ProcessCmd(nullptr, "DELAYID self 0.25 (ABORT self; DELAY 1 (MSG R1 Y))", -1);
    Frame();
    EXPECT_FALSE(m_pCmdMgr->GetPendingCmd(0).InUse());
    EXPECT_EQ(m_pCmdMgr->GetPendingCmd(1).sCommand, "MSG R1 Y");
    // A later slot is counted down in the same pass that queued it.
    EXPECT_EQ(m_pCmdMgr->GetPendingCmd(1).fDelay, 0.75f);
    // The self-aborted slot is not re-armed or run again.
    Frames(4);
    EXPECT_EQ(TextsOf(m_hR1), std::vector<std::string>{"Y"});
    EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), 0);

    // A repeating command that queues another: the queued one never lands
    // in the running slot, and the repetition keeps its own.
    CCommandMgr::ProcessCmd(nullptr, "REPEAT 2 2 0.25 0.25 (DELAY 5 (MSG R1 Z))", -1);
    Frame();
    EXPECT_EQ(m_pCmdMgr->GetPendingCmd(0).sCommand, "DELAY 5 (MSG R1 Z)");
    EXPECT_EQ(m_pCmdMgr->GetPendingCmd(1).sCommand, "MSG R1 Z");
    EXPECT_EQ(m_pCmdMgr->GetPendingCmd(1).nTimesLeft, -1);
}

TEST_F(CommandMgrTest, AFullBufferRunsTheCommandAtOnce)
{
    for (int i = 0; i < CCommandMgr::kNumPendingCmds; ++i)
        ASSERT_TRUE(CCommandMgr::ProcessCmd(nullptr, "DELAY 100 (MSG R1 W)", -1));
    EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), CCommandMgr::kNumPendingCmds);
    m_Engine.ClearConsoleLines();
    CCommandMgr::ProcessCmd(Object(m_hSender), "DELAY 100 (MSG R1 NOW)", -1);
    EXPECT_EQ(m_Engine.ConsoleLines(),
              (std::vector<std::string>{
                  "CCommandMgr::AddDelayedCmd() WARNING!", "Pending command buffer overflow!",
                  "Could not delay command 'MSG R1 NOW'!", "Processing command now!"}));
    ASSERT_EQ(TextsOf(m_hR1), std::vector<std::string>{"NOW"});
    EXPECT_EQ(Log()[0].hSender, m_hR1);  // run without a sender
}

TEST_F(CommandMgrTest, InvalidDelayedCommandsAreReported)
{
    DelayedCmd cmd;
    cmd.fDelay = -1.0f;
    cmd.fMaxDelay = -2.0f;
    cmd.sCommand = "MSG R1 X";
    EXPECT_FALSE(m_pCmdMgr->AddDelayedCmd(cmd, -1));
    EXPECT_EQ(m_Engine.ConsoleLines(),
              (std::vector<std::string>{"CCommandMgr::AddDelayedCmd() ERROR!",
                                        "Invalid arguments:", "  Delay -1.00", "  MinTimes -1",
                                        "  MaxTimes -1", "  MinDelay 0.00", "  MaxDelay -2.00",
                                        "  Command MSG R1 X", "  Id NULL"}));
    m_Engine.ClearConsoleLines();
    CCommandMgr::ProcessCmd(nullptr, "DELAYID x 1 \"\"", -1);
    EXPECT_TRUE(ConsoleHasLine("CCommandMgr::AddDelayedCmd() ERROR!"));
    EXPECT_TRUE(ConsoleHasLine("  Command "));  // an empty word, not a missing one
    EXPECT_TRUE(ConsoleHasLine("  Id x"));
    EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), 0);

    // A delay that is no finite number would never run and could not be
    // saved: it is refused too.
    for (const char* sCmd : {"DELAY inf (MSG R1 X)", "DELAY nan (MSG R1 X)",
                             "DELAY 1e40 (MSG R1 X)", "REPEAT 1 2 -3e38 3e38 (MSG R1 X)"}) {
        SCOPED_TRACE(sCmd);
        m_Engine.ClearConsoleLines();
        CCommandMgr::ProcessCmd(nullptr, sCmd, -1);
        EXPECT_TRUE(ConsoleHasLine("CCommandMgr::AddDelayedCmd() ERROR!"));
        EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), 0);
    }

    // A negative delay with no maximum still runs, at the next update.
    CCommandMgr::ProcessCmd(nullptr, "DELAY -1 (MSG R1 X)", -1);
    Frame();
    EXPECT_EQ(TextsOf(m_hR1), std::vector<std::string>{"X"});
}

TEST_F(CommandMgrTest, SaveAndLoadKeepEverySlot)
{
    CCommandMgr::ProcessCmd(
        Object(m_hSender),
        "REPEATID rep 3 3 1 2 (MSG R1 X); DELAY 2.5 (MSG R1 Y); LOOP 0.5 0.75 (MSG R1 Z)", -1);
    MessageHandle hMsg = 0;
    ASSERT_EQ(g_pEngine->Utility()->NewMessage(&hMsg, 56400), 0u);
    m_pCmdMgr->Save(hMsg);
    m_Engine.ResetReadPos(hMsg);

    CCommandMgr loaded;  // takes over as the process-wide manager
    loaded.Load(hMsg);
    m_Engine.ReleaseMessage(hMsg);
    for (int i = 0; i < CCommandMgr::kNumPendingCmds; ++i) {
        const DelayedCmd& a = m_pCmdMgr->GetPendingCmd(i);
        const DelayedCmd& b = loaded.GetPendingCmd(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(a.fDelay, b.fDelay);
        EXPECT_EQ(a.fMinDelay, b.fMinDelay);
        EXPECT_EQ(a.fMaxDelay, b.fMaxDelay);
        EXPECT_EQ(a.nTimesLeft, b.nTimesLeft);
        EXPECT_EQ(a.nMinTimes, b.nMinTimes);
        EXPECT_EQ(a.nMaxTimes, b.nMaxTimes);
        EXPECT_EQ(a.sCommand, b.sCommand);
        EXPECT_EQ(a.sId, b.sId);
        EXPECT_EQ(a.sObjectName, b.sObjectName);
    }
    EXPECT_EQ(loaded.CountPendingCmds(), 3);
    EXPECT_EQ(loaded.GetPendingCmd(0).sObjectName, "Sender");

    // A short message leaves the missing slots free; a null one changes nothing.
    ASSERT_EQ(g_pEngine->Utility()->NewMessage(&hMsg, 64), 0u);
    m_Engine.WriteFloat(hMsg, 2.0f);
    m_Engine.WriteFloat(hMsg, 0.0f);
    m_Engine.WriteFloat(hMsg, 0.0f);
    m_Engine.WriteFloat(hMsg, 7.9f);  // counts are truncated
    m_Engine.WriteFloat(hMsg, -1.0f);
    m_Engine.WriteFloat(hMsg, -1.0f);
    m_Engine.WriteString(hMsg, "MSG R1 Q");
    m_Engine.ResetReadPos(hMsg);
    loaded.Load(hMsg);
    m_Engine.ReleaseMessage(hMsg);
    EXPECT_EQ(loaded.CountPendingCmds(), 1);
    EXPECT_EQ(loaded.GetPendingCmd(0).nTimesLeft, 7);
    EXPECT_EQ(loaded.GetPendingCmd(1).nTimesLeft, -1);
    loaded.Load(0);
    EXPECT_EQ(loaded.CountPendingCmds(), 1);
}

// A save that does not go in whole says why: the part whose text is longer
// than a saved text holds, or the write a message too small refused.
TEST_F(CommandMgrTest, ASaveNotWholeSaysWhy)
{
    CCommandMgr::ProcessCmd(Object(m_hSender), "DELAY 2.5 (MSG R1 Y)", -1);
    const struct {
        const char* sWhat;
        size_t nIdChars;    // the id of the second slot
        uint32_t nMessage;  // 0: SavedSize()
        std::string sWhy;
    } cases[] = {
        {"whole", 10, 0, ""},
        {"a long id", CCommandMgr::kMaxSavedText + 1, 0,
         "the id of delayed command 2 holds 65536 characters, more than the 65535 a saved text "
         "holds"},
        {"a small message", 10, 30, "the message refused a text at byte 24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        m_pCmdMgr->ClearPendingCmds();
        CCommandMgr::ProcessCmd(Object(m_hSender), "DELAY 2.5 (MSG R1 Y)", -1);
        DelayedCmd cmd;
        cmd.fDelay = 3.0f;
        cmd.sCommand = "MSG R1 Z";
        cmd.sId.assign(c.nIdChars, 'i');
        ASSERT_TRUE(m_pCmdMgr->AddDelayedCmd(cmd, -1));
        MessageHandle hMsg = 0;
        ASSERT_EQ(g_pEngine->Utility()->NewMessage(
                      &hMsg, c.nMessage ? c.nMessage
                                        : static_cast<uint32_t>(m_pCmdMgr->SavedSize())),
                  0u);
        std::string sWhy = "?";
        EXPECT_EQ(m_pCmdMgr->Save(hMsg, &sWhy), c.sWhy.empty());
        EXPECT_EQ(sWhy, c.sWhy);
        m_Engine.ReleaseMessage(hMsg);
    }
}

// A delayed command as long as a statement may be reads back whole.
TEST_F(CommandMgrTest, SavedLongCommandReadsBackWhole)
{
    const std::string sText = "MSG R1 " + std::string(4000, 'L');
    const std::string sStatement = "DELAY 2 (" + sText + ")";
    ASSERT_LT(sStatement.size(), static_cast<size_t>(CWordList::kTextSize));
    CCommandMgr::ProcessCmd(Object(m_hSender), sStatement.c_str(), -1);
    ASSERT_EQ(m_pCmdMgr->GetPendingCmd(0).sCommand, sText);
    MessageHandle hMsg = 0;
    ASSERT_EQ(g_pEngine->Utility()->NewMessage(&hMsg, 56400), 0u);
    m_pCmdMgr->Save(hMsg);
    m_Engine.ResetReadPos(hMsg);
    CCommandMgr loaded;
    loaded.Load(hMsg);
    m_Engine.ReleaseMessage(hMsg);
    EXPECT_EQ(loaded.GetPendingCmd(0).sCommand, sText);
}

TEST_F(CommandMgrTest, WithoutAManagerCommandsAreRecognisedButDoNothing)
{
    m_pCmdMgr.reset();
    EXPECT_EQ(CCommandMgr::GetInstance(), nullptr);
    EXPECT_TRUE(CCommandMgr::IsValidCmd("MSG R1 A"));
    EXPECT_TRUE(CCommandMgr::ProcessCmd(nullptr, "MSG R1 A; LISTCOMMANDS", -1));
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(m_Engine.ConsoleLines().empty());
    EXPECT_EQ(SendTriggerTextByName(nullptr, "R1", "DELAY 1 (MSG R1 A)"),
              1);  // the command's result
    EXPECT_TRUE(Log().empty());
    m_pCmdMgr = std::make_unique<CCommandMgr>();
}

TEST_F(CommandMgrTest, ConsoleLinesAreCutAt255Characters)
{
    std::string longName(600, 'n');
    std::string text = "MSG " + longName;
    CCommandMgr::ProcessCmd(nullptr, text.c_str(), -1);
    ASSERT_FALSE(m_Engine.ConsoleLines().empty());
    for (const std::string& line : m_Engine.ConsoleLines())
        EXPECT_LE(line.size(), 255u);
    EXPECT_EQ(m_Engine.ConsoleLines().back(), ("  Arg[1] = '" + longName).substr(0, 255));
}

// "MSG (R1 R1) (...)" nested n levels deep: each level runs the level
// inside it once per name, so R1 receives 2^n texts.
std::string NestedFanOut(int nLevels, const std::string& sInner)
{
    std::string sText = "MSG (R1 R1) " + sInner;
    for (int i = 1; i < nLevels; ++i)
        sText = "MSG (R1 R1) (" + sText + ")";
    return sText;
}

int CountLinesWith(const std::vector<std::string>& lines, const std::string& sPart)
{
    int n = 0;
    for (const std::string& s : lines)
        n += s.find(sPart) != std::string::npos ? 1 : 0;
    return n;
}

// The work units of NestedFanOut(n, a plain text): each level is one
// statement and two names, and runs the level inside it twice.
int FanOutWork(int nLevels)
{
    return 3 * ((1 << nLevels) - 1);
}

const std::string kDropped = "CCommandMgr::ProcessCmd() WARNING! Too much work";

TEST_F(CommandMgrTest, OneFrameRunsWithinItsWorkBudget)
{
    // The deepest fan-out the budget holds runs whole and says nothing.
    int nFit = 1;
    while (FanOutWork(nFit + 1) <= CCommandMgr::kWorkBudget)
        ++nFit;
    CCommandMgr::ProcessCmd(nullptr, NestedFanOut(nFit, "ON").c_str(), -1);
    EXPECT_EQ(TextsOf(m_hR1).size(), size_t{1} << nFit);
    EXPECT_EQ(CountLinesWith(m_Engine.ConsoleLines(), kDropped), 0);

    // 24 levels (16.7 million texts) stop at the budget with one line that
    // names the text's first 64 characters.
    Frame();
    Log().clear();
    const std::string sDeep = NestedFanOut(24, "ON");
    CCommandMgr::ProcessCmd(nullptr, sDeep.c_str(), -1);
    EXPECT_GT(TextsOf(m_hR1).size(), 0u);
    EXPECT_EQ(CountLinesWith(m_Engine.ConsoleLines(), kDropped), 1);
    EXPECT_TRUE(
        ConsoleHasLine(kDropped + "; the rest of '" + sDeep.substr(0, 64) + "' is dropped!"));
    EXPECT_EQ(CCommandMgr::FrameWorkLeft(), 0);

    // Later texts of the same frame share what is left of its budget: the
    // frame's work stays within it.
    CCommandMgr::ProcessCmd(nullptr, NestedFanOut(3, "ON").c_str(), -1);
    CCommandMgr::ProcessCmd(nullptr, "MSG R1 A", -1);
    const std::vector<std::string> texts = TextsOf(m_hR1);
    EXPECT_LE(texts.size(), static_cast<size_t>(CCommandMgr::kWorkBudget));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "A"), 0);

    // The next frame has a budget of its own; the statements of an ordinary
    // text all run.
    Frame();
    Log().clear();
    m_Engine.ClearConsoleLines();
    CCommandMgr::ProcessCmd(nullptr,
                            "MSG (R1 R1) (MSG R1 A); RAND 1 (MSG R1 B) (MSG R1 C); MSG R1 D", -1);
    EXPECT_EQ(TextsOf(m_hR1), (std::vector<std::string>{"A", "A", "B", "D"}));
    EXPECT_TRUE(m_Engine.ConsoleLines().empty());
}

TEST_F(CommandMgrTest, LoopingTextsShareOneBudgetPerFrameAndEachGetsItsTurn)
{
    // Twenty loops of a deep fan-out every frame, then a cheap loop in a
    // later slot.
    const ObjHandle hR2 = Spawn("TestReceiver", "R2");
    const std::string sHeavy = "LOOP 0.25 0.25 (" + NestedFanOut(24, "ON") + ")";
    for (int i = 0; i < 20; ++i)
        CCommandMgr::ProcessCmd(nullptr, sHeavy.c_str(), -1);
    CCommandMgr::ProcessCmd(nullptr, "LOOP 0.25 0.25 (MSG R2 TICK)", -1);
    ASSERT_EQ(m_pCmdMgr->CountPendingCmds(), 21);
    size_t nTicks = 0;
    for (int i = 0; i < 30; ++i) {
        Log().clear();
        Frame();
        // Every text R1 receives is one unit of the frame's work.
        EXPECT_LE(TextsOf(m_hR1).size(), static_cast<size_t>(CCommandMgr::kWorkBudget));
        nTicks += TextsOf(hR2).size();
    }
    EXPECT_GT(nTicks, 0u);
    EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), 21);
}

TEST_F(CommandMgrTest, ALoopOutOfWorkIsNamedOnce)
{
    const std::string sLoop = "LOOP 0.25 0.25 (" + NestedFanOut(24, "ON") + ")";
    CCommandMgr::ProcessCmd(nullptr, sLoop.c_str(), -1);
    Frames(12);
    EXPECT_EQ(CountLinesWith(m_Engine.ConsoleLines(), kDropped), 1);
}

TEST_F(CommandMgrTest, AConsoleLineRunsOnABudgetOfItsOwn)
{
    CCommandMgr::ProcessCmd(nullptr, NestedFanOut(24, "ON").c_str(), -1);
    ASSERT_EQ(CCommandMgr::FrameWorkLeft(), 0);
    Log().clear();
    // The spent frame does not hold the line back, and the line's own work
    // stays within a budget.
    EXPECT_TRUE(CCommandMgr::ProcessConsoleCmd("MSG R1 A"));
    EXPECT_EQ(TextsOf(m_hR1), std::vector<std::string>{"A"});
    Log().clear();
    CCommandMgr::ProcessConsoleCmd(NestedFanOut(24, "ON").c_str());
    EXPECT_GT(TextsOf(m_hR1).size(), 0u);
    EXPECT_LE(TextsOf(m_hR1).size(), static_cast<size_t>(CCommandMgr::kWorkBudget));
    // The frame's budget is as the line found it.
    EXPECT_EQ(CCommandMgr::FrameWorkLeft(), 0);
    Frame();
    EXPECT_EQ(CCommandMgr::FrameWorkLeft(), CCommandMgr::kWorkBudget);
}

TEST_F(CommandMgrTest, DelayedCommandsHeldBackBySpentWorkRunLaterWithTheirCounts)
{
    // A loop that spends every frame's budget takes the first slot; the
    // repeat behind it is held back while the work is spent, runs first in
    // the next frame and keeps its three runs.
    const ObjHandle hR2 = Spawn("TestReceiver", "R2");
    CCommandMgr::ProcessCmd(nullptr, ("LOOP 0.25 0.25 (" + NestedFanOut(24, "ON") + ")").c_str(),
                            -1);
    CCommandMgr::ProcessCmd(nullptr, "REPEAT 3 3 0.25 0.25 (MSG R2 TICK)", -1);
    ASSERT_EQ(m_pCmdMgr->CountPendingCmds(), 2);
    Frames(16);
    EXPECT_EQ(TextsOf(hR2), std::vector<std::string>(3, "TICK"));
    EXPECT_EQ(m_pCmdMgr->CountPendingCmds(), 1);
}

const std::string kHeld = "CCommandMgr::ProcessCmd() WARNING! No work left this frame; '";

// A runaway text spends the frame's work; an unrelated text that comes later
// in the same frame (a door's trigger text) is held whole, named once, and
// runs first in the next frame on behalf of its sender.
TEST_F(CommandMgrTest, ATextThatFindsTheFramesWorkSpentRunsInTheNextFrame)
{
    const ObjHandle hDoor = Spawn("TestReceiver", "Door");
    CCommandMgr::ProcessCmd(nullptr, NestedFanOut(24, "ON").c_str(), -1);
    ASSERT_EQ(CCommandMgr::FrameWorkLeft(), 0);
    EXPECT_TRUE(CCommandMgr::ProcessCmd(Object(m_hSender), "MSG Door OPEN; MSG Door LOCK", -1));
    EXPECT_TRUE(TextsOf(hDoor).empty()) << "not in the spent frame";
    EXPECT_EQ(m_pCmdMgr->CountHeldTexts(), 1u);
    EXPECT_TRUE(ConsoleHasLine(kHeld + "MSG Door OPEN; MSG Door LOCK' is held to the next frame."));
    Frame();
    EXPECT_EQ(TextsOf(hDoor), (std::vector<std::string>{"OPEN", "LOCK"}));
    for (const Received& r : Log())
        if (r.hTarget == hDoor) {
            EXPECT_EQ(r.hSender, m_hSender);
        }
    EXPECT_EQ(m_pCmdMgr->CountHeldTexts(), 0u);
    // One line for the text, not one per frame.
    Frames(4);
    EXPECT_EQ(CountLinesWith(m_Engine.ConsoleLines(), kHeld), 1);
}

// What is held is bounded: past kMaxHeldTexts texts (or kMaxHeldChars
// characters) a text is dropped with a line; the held ones survive a save
// and load of the manager with their senders' names, and run in order.
TEST_F(CommandMgrTest, HeldTextsAreBoundedAndKeptByASave)
{
    const ObjHandle hDoor = Spawn("TestReceiver", "Door");
    CCommandMgr::ProcessCmd(nullptr, NestedFanOut(24, "ON").c_str(), -1);
    ASSERT_EQ(CCommandMgr::FrameWorkLeft(), 0);
    for (size_t i = 0; i <= CCommandMgr::kMaxHeldTexts; ++i)
        CCommandMgr::ProcessCmd(Object(m_hSender), ("MSG Door T" + std::to_string(i)).c_str(), -1);
    EXPECT_EQ(m_pCmdMgr->CountHeldTexts(), CCommandMgr::kMaxHeldTexts);
    const std::string sLast = "MSG Door T" + std::to_string(CCommandMgr::kMaxHeldTexts);
    EXPECT_TRUE(ConsoleHasLine("CCommandMgr::ProcessCmd() WARNING! Too many texts held; '" + sLast +
                               "' is dropped!"));
    MessageHandle hMsg = 0;
    ASSERT_EQ(g_pEngine->Utility()->NewMessage(&hMsg, 56400), 0u);
    m_pCmdMgr->Save(hMsg);
    m_Engine.ResetReadPos(hMsg);
    m_pCmdMgr->ClearPendingCmds();
    EXPECT_EQ(m_pCmdMgr->CountHeldTexts(), 0u);
    m_pCmdMgr->Load(hMsg);
    m_Engine.ReleaseMessage(hMsg);
    EXPECT_EQ(m_pCmdMgr->CountHeldTexts(), CCommandMgr::kMaxHeldTexts);
    Frame();
    std::vector<std::string> want;
    for (size_t i = 0; i < CCommandMgr::kMaxHeldTexts; ++i)
        want.push_back("T" + std::to_string(i));
    EXPECT_EQ(TextsOf(hDoor), want);
    for (const Received& r : Log())
        if (r.hTarget == hDoor) {
            EXPECT_EQ(r.hSender, m_hSender) << "the sender by its saved name";
        }

    // One text longer than the characters held may take is dropped.
    Log().clear();
    CCommandMgr::ProcessCmd(nullptr, NestedFanOut(24, "ON").c_str(), -1);
    const std::string sLong = "MSG Door " + std::string(CCommandMgr::kMaxHeldChars, 'L');
    CCommandMgr::ProcessCmd(nullptr, sLong.c_str(), -1);
    EXPECT_EQ(m_pCmdMgr->CountHeldTexts(), 0u);
}

// The manager's bytes (a message of SavedSize() bytes, which Save fills to
// its end).
std::vector<uint8_t> SavedBytes(engine::Engine& e, const CCommandMgr& mgr)
{
    MessageHandle hMsg = 0;
    EXPECT_EQ(e.Utility()->NewMessage(&hMsg, static_cast<uint32_t>(mgr.SavedSize())), 0u);
    mgr.Save(hMsg);
    std::vector<uint8_t> bytes(e.GetMessageLength(hMsg));
    EXPECT_EQ(bytes.size(), mgr.SavedSize());
    e.ResetReadPos(hMsg);
    e.ReadData(hMsg, bytes.data(), static_cast<uint32_t>(bytes.size()));
    e.ReleaseMessage(hMsg);
    return bytes;
}

// Every text of a saved manager reads back whole: an id as long as a word
// and a held text far past a statement's length, each saved again to the
// same bytes.
TEST_F(CommandMgrTest, ASavedManagerReadsBackAsWritten)
{
    const std::string sId(1000, 'i');
    CCommandMgr::ProcessCmd(Object(m_hSender), ("DELAYID " + sId + " 2 (MSG R1 X)").c_str(), -1);
    ASSERT_EQ(m_pCmdMgr->GetPendingCmd(0).sId, sId);
    CCommandMgr::ProcessCmd(nullptr, NestedFanOut(24, "ON").c_str(), -1);
    CCommandMgr::ProcessCmd(Object(m_hSender), ("MSG R1 " + std::string(10000, 'L')).c_str(), -1);
    ASSERT_EQ(m_pCmdMgr->CountHeldTexts(), 1u);
    const std::vector<uint8_t> saved = SavedBytes(m_Engine, *m_pCmdMgr);
    MessageHandle hMsg = 0;
    ASSERT_EQ(m_Engine.Utility()->NewMessage(&hMsg, static_cast<uint32_t>(saved.size())), 0u);
    m_Engine.WriteData(hMsg, saved.data(), static_cast<uint32_t>(saved.size()));
    m_Engine.ResetReadPos(hMsg);
    CCommandMgr loaded;
    loaded.Load(hMsg);
    m_Engine.ReleaseMessage(hMsg);
    EXPECT_EQ(loaded.GetPendingCmd(0).sId, sId);
    EXPECT_EQ(SavedBytes(m_Engine, loaded), saved);
}

// The stored form checked on bytes: where the manager's part ends, or that
// it runs past the bytes.
TEST_F(CommandMgrTest, TheStoredFormIsCheckedToItsEnd)
{
    CCommandMgr::ProcessCmd(Object(m_hSender), "DELAY 2 (MSG R1 X)", -1);
    const std::vector<uint8_t> plain = SavedBytes(m_Engine, *m_pCmdMgr);
    const size_t nSlotsEnd = plain.size() - 4;  // no held texts
    CCommandMgr::ProcessCmd(nullptr, NestedFanOut(24, "ON").c_str(), -1);
    CCommandMgr::ProcessCmd(nullptr, "MSG R1 held", -1);
    const std::vector<uint8_t> held = SavedBytes(m_Engine, *m_pCmdMgr);
    const auto with = [](std::vector<uint8_t> b, size_t nAt, std::vector<uint8_t> put) {
        std::copy(put.begin(), put.end(), b.begin() + static_cast<std::ptrdiff_t>(nAt));
        return b;
    };
    const auto cut = [](const std::vector<uint8_t>& b, size_t n) {
        return std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    };
    std::vector<uint8_t> more = plain;
    more.insert(more.end(), {'R', 'A', 'N', 'D', 1, 2, 3, 4});
    const size_t kNone = SIZE_MAX;  // runs past the bytes
    const struct {
        const char* sWhat;
        std::vector<uint8_t> bytes;
        size_t nEnd;
    } cases[] = {
        {"as saved", plain, plain.size()},
        {"with held texts", held, held.size()},
        {"more after it", more, plain.size()},
        {"without held texts (an older form)", cut(plain, nSlotsEnd), nSlotsEnd},
        {"cut in the held texts' count", cut(plain, nSlotsEnd + 2), nSlotsEnd},
        {"cut in a held text", cut(held, held.size() - 1), kNone},
        {"cut in the last slot", cut(plain, nSlotsEnd - 1), kNone},
        {"cut in the first slot", cut(plain, 10), kNone},
        {"nothing", {}, kNone},
        {"the first text longer than the bytes", with(plain, 24, {0xFF, 0xFF}), kNone},
        {"a delay that is not a number", with(plain, 0, {0x00, 0x00, 0xC0, 0x7F}), kNone},
        {"a count that is infinite", with(plain, 20, {0x00, 0x00, 0x80, 0x7F}), kNone},
        {"one held text more than it holds", with(held, plain.size() - 4, {2, 0, 0, 0}), kNone},
        {"more held texts than the manager holds",
         with(plain, nSlotsEnd, {static_cast<uint8_t>(CCommandMgr::kMaxHeldTexts + 1), 0, 0, 0}),
         kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        size_t nEnd = kNone;
        EXPECT_EQ(SavedCommandsEnd(c.bytes.data(), c.bytes.size(), &nEnd), c.nEnd != kNone);
        if (c.nEnd != kNone) {
            EXPECT_EQ(nEnd, c.nEnd);
        }
    }
}

TEST_F(CommandMgrTest, EmptyTextsAndPlainWordsAreNoCommands)
{
    const char* texts[] = {nullptr, "", "   ", ";;", "OPEN", "OPEN DOOR; CLOSE", "MSGX a b"};
    for (const char* t : texts) {
        SCOPED_TRACE(t ? t : "(null)");
        EXPECT_FALSE(CCommandMgr::IsValidCmd(t));
    }
    EXPECT_FALSE(CCommandMgr::ProcessCmd(nullptr, nullptr, -1));
    EXPECT_FALSE(CCommandMgr::ProcessCmd(nullptr, "", -1));
    EXPECT_TRUE(CCommandMgr::ProcessCmd(nullptr, "OPEN; MSG R1 A", -1));
    EXPECT_EQ(TextsOf(m_hR1), std::vector<std::string>{"A"});
    EXPECT_TRUE(m_Engine.ConsoleLines().empty());
}

}  // namespace
