#include "DetailDialogs.h"
#include "DialogFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

using DetailDialogsTest = DialogTest;

TEST_F(DetailDialogsTest, DetailWaitsForALevel)
{
    CDetailDialog dialog;
    dialog.Open();
    dialog.Close();
    dialog.Command(1);
    dialog.Command(2);
    EXPECT_FALSE(dialog.IsEnded());
    EXPECT_FALSE(g_bDetailChosen);
    EXPECT_FALSE(dialog.Template().bSystemMenu);
    // Enter presses the default button: Medium.
    dialog.Enter();
    EXPECT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.Result(), 1);
    EXPECT_EQ(g_nDetailLevel, 1);
    EXPECT_TRUE(g_bDetailChosen);
    for (const auto& [button, level] : {std::pair{1045, 0}, {1048, 2}}) {
        CDetailDialog d;
        d.Open();
        d.Command(button);
        EXPECT_EQ(g_nDetailLevel, level);
    }
    // Shown by the launcher's service.
    g_bDetailChosen = false;
    runner.steps["DETAIL"].push_back([](CDialogModel& d) { d.Command(1048); });
    EXPECT_EQ(ShowDetailDialog(nullptr), 1);
    EXPECT_EQ(g_nDetailLevel, 2);
    EXPECT_TRUE(g_bDetailChosen);
}

TEST_F(DetailDialogsTest, UpdateRates)
{
    // A rate of 7: a fifth row, selected; hosting passes no rate, and the
    // next showing says so.
    g_nUpdateRate = 7;
    CMultiDialog dialog;
    dialog.Open();
    EXPECT_THAT(dialog.RowTexts(IDC_MULTI_RATE),
                ElementsAre("28.8kbps", "56.6kbps", "ISDN", "T1 or faster", "Custom (7)"));
    EXPECT_EQ(dialog.GetSelection(IDC_MULTI_RATE), 4);
    dialog.Command(IDC_MULTI_HOST);
    EXPECT_EQ(dialog.Result(), IDC_MULTI_HOST);
    EXPECT_EQ(g_strNetOption, "+NetHost 1");
    EXPECT_EQ(g_nUpdateRate, 0);
    CMultiDialog again;
    again.Open();
    EXPECT_EQ(again.RowText(IDC_MULTI_RATE, 4), "Custom (0)");
    // A rate of 10: ISDN, no fifth row; a row chosen sets its rate.
    g_nUpdateRate = 10;
    CMultiDialog isdn;
    isdn.Open();
    EXPECT_EQ(isdn.RowCount(IDC_MULTI_RATE), 4);
    EXPECT_EQ(isdn.GetSelection(IDC_MULTI_RATE), 2);
    isdn.SelectRow(IDC_MULTI_RATE, 3);
    isdn.Command(IDC_MULTI_JOIN_LOCAL);
    EXPECT_EQ(g_nUpdateRate, 20);
    EXPECT_EQ(g_strNetOption, "+NetJoinLocal 1");
    CMultiDialog find;
    find.Open();
    find.Command(IDC_MULTI_FIND);
    EXPECT_EQ(g_strNetOption, "+NetFind 1");
    CMultiDialog cancel;
    cancel.Open();
    EXPECT_EQ(g_strNetOption, "");
    cancel.Close();
    EXPECT_EQ(cancel.Result(), 0);
}

TEST_F(DetailDialogsTest, JoinAddress)
{
    const std::string tooLong(120, '1');
    const std::string longest(119, '1');
    struct Case {
        std::string typed;
        bool ended;
        std::string message;
    } cases[] = {
        {"", false, "Please enter a tcp/ip address"},
        {tooLong, false, LoadLauncherString(IDS_ADDRESS_TOO_LONG)},
        {longest, true, ""},
        {" 127.0.0.1:27888 ", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.messages.clear();
        g_strNetOption = "old";
        CJoinDialog dialog;
        dialog.Open();
        EXPECT_EQ(g_strNetOption, "");
        dialog.TypeText(IDC_JOIN_ADDRESS, c.typed);
        dialog.Command(1);
        EXPECT_EQ(dialog.IsEnded(), c.ended);
        if (c.ended) {
            EXPECT_EQ(g_strNetOption, "+connect " + c.typed);
            EXPECT_TRUE(messages.messages.empty());
        } else {
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].text, c.message);
            EXPECT_EQ(messages.messages[0].style & 0xF0, kMbIconError);
            EXPECT_EQ(g_strNetOption, "");
        }
    }
    EXPECT_EQ(messages.messages.empty(), true);
    CJoinDialog empty;
    empty.Open();
    empty.Command(1);
    EXPECT_EQ(messages.messages.at(0).caption, "No Address");
    // The address reaches the command line as one argument, as typed.
    g_strNetOption = "+connect  127.0.0.1:27888 ";
    EXPECT_THAT(GetNetOptions(), ElementsAre("+connect", " 127.0.0.1:27888 "));
}

// Cancel in TCPIP keeps MULTI open with no option; OK ends MULTI.
TEST_F(DetailDialogsTest, JoinFromMulti)
{
    runner.steps["TCPIP"].push_back([](CDialogModel& d) { d.Command(2); });
    runner.steps["TCPIP"].push_back([](CDialogModel& d) {
        d.TypeText(IDC_JOIN_ADDRESS, "host:1");
        d.Command(1);
    });
    CMultiDialog dialog;
    dialog.Open();
    dialog.Command(IDC_MULTI_JOIN_ADDRESS);
    EXPECT_FALSE(dialog.IsEnded());
    EXPECT_EQ(g_strNetOption, "");
    dialog.Command(IDC_MULTI_JOIN_ADDRESS);
    EXPECT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.Result(), IDC_MULTI_JOIN_ADDRESS);
    EXPECT_EQ(g_strNetOption, "+connect host:1");
    EXPECT_THAT(runner.shown, ElementsAre("TCPIP", "TCPIP"));
}

}  // namespace
