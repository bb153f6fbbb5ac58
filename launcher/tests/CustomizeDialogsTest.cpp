#include "CustomizeDialogs.h"
#include "DialogFixture.h"

#include <gmock/gmock.h>

#include <set>
#include <string>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class CustomizeDialogsTest : public DialogTest {
protected:
    void Custom(const std::string& name) { Write(root / "Custom" / name, "rez"); }
    std::string Stored(const char* name)
    {
        std::string text;
        std::size_t size = 100000;
        g_pRegistry->GetString(name, &text, &size, "<none>");
        return text;
    }
};

TEST_F(CustomizeDialogsTest, Lists)
{
    Custom("b.rez");
    Custom("A.REZ");
    Custom("c.Rez");
    Custom("notes.txt");
    fs::create_directories(root / "Custom" / "folder.rez");
    const fs::path before = fs::current_path();
    CCustomizeDialog dialog;
    dialog.Open();
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_THAT(dialog.RowTexts(IDC_CUSTOM_AVAILABLE), ElementsAre("A.REZ", "b.rez", "c.Rez"));
    EXPECT_FALSE(dialog.IsEnabled(IDC_CUSTOM_ADD));
    EXPECT_FALSE(dialog.IsEnabled(IDC_CUSTOM_REMOVE));

    // Add, and the same archive once only.
    dialog.SelectRow(IDC_CUSTOM_AVAILABLE, 1);
    EXPECT_TRUE(dialog.IsEnabled(IDC_CUSTOM_ADD));
    dialog.Command(IDC_CUSTOM_ADD);
    EXPECT_FALSE(dialog.IsEnabled(IDC_CUSTOM_ADD));
    dialog.Command(IDC_CUSTOM_ADD);
    dialog.DoubleClick(IDC_CUSTOM_AVAILABLE, 1);
    dialog.DoubleClick(IDC_CUSTOM_AVAILABLE, 0);
    dialog.DoubleClick(IDC_CUSTOM_AVAILABLE, 2);
    EXPECT_THAT(dialog.RowTexts(IDC_CUSTOM_CHOSEN), ElementsAre("b.rez", "A.REZ", "c.Rez"));

    // Removing the last row selects the one before; the only row leaves none.
    dialog.SelectRow(IDC_CUSTOM_CHOSEN, 2);
    EXPECT_TRUE(dialog.IsEnabled(IDC_CUSTOM_REMOVE));
    dialog.Command(IDC_CUSTOM_REMOVE);
    EXPECT_EQ(dialog.GetSelection(IDC_CUSTOM_CHOSEN), 1);
    dialog.SelectRow(IDC_CUSTOM_CHOSEN, 0);
    dialog.Command(IDC_CUSTOM_REMOVE);
    EXPECT_EQ(dialog.GetSelection(IDC_CUSTOM_CHOSEN), 0);
    EXPECT_THAT(dialog.RowTexts(IDC_CUSTOM_CHOSEN), ElementsAre("A.REZ"));
    dialog.DoubleClick(IDC_CUSTOM_CHOSEN, 0);
    EXPECT_THAT(dialog.RowTexts(IDC_CUSTOM_CHOSEN), IsEmpty());
    EXPECT_EQ(dialog.GetSelection(IDC_CUSTOM_CHOSEN), -1);
    EXPECT_FALSE(dialog.IsEnabled(IDC_CUSTOM_REMOVE));
}

// OK with the box clear: the archives go to this run's launch only.
TEST_F(CustomizeDialogsTest, ChosenForThisRun)
{
    Custom("a.rez");
    Custom("b.rez");
    CCustomizeDialog dialog;
    dialog.Open();
    dialog.DoubleClick(IDC_CUSTOM_AVAILABLE, 1);
    dialog.DoubleClick(IDC_CUSTOM_AVAILABLE, 0);
    dialog.Command(1);
    EXPECT_EQ(dialog.Result(), 1);
    EXPECT_THAT(g_CustomRezFiles, ElementsAre("b.rez", "a.rez"));
    EXPECT_THAT(GetCustomRezOptions(),
                ElementsAre("-rez", "..\\custom\\b.rez", "-rez", "..\\custom\\a.rez"));
    EXPECT_EQ(g_pRegistry->GetDword("Save Rez Files", 9), 0u);
    EXPECT_EQ(Stored("Rez Files"), "<none>");
    CCustomizeDialog again;
    again.Open();
    EXPECT_THAT(again.RowTexts(IDC_CUSTOM_CHOSEN), IsEmpty());
    // Cancel keeps what the opening loaded.
    again.DoubleClick(IDC_CUSTOM_AVAILABLE, 0);
    again.Close();
    EXPECT_THAT(g_CustomRezFiles, IsEmpty());
}

TEST_F(CustomizeDialogsTest, StoredList)
{
    Custom("a.rez");
    Custom("b.rez");
    CCustomizeDialog dialog;
    dialog.Open();
    dialog.DoubleClick(IDC_CUSTOM_AVAILABLE, 0);
    dialog.DoubleClick(IDC_CUSTOM_AVAILABLE, 1);
    dialog.ClickCheck(IDC_ALWAYS);
    dialog.Command(1);
    EXPECT_EQ(g_pRegistry->GetDword("Save Rez Files", 0), 1u);
    EXPECT_EQ(Stored("Rez Files"), "a.rez|b.rez");

    struct Case {
        std::string stored;
        std::vector<std::string> names;
        bool message;
    } cases[] = {
        {"|a||b|", {"a", "b"}, false},
        {"gone.rez|a.rez", {"gone.rez", "a.rez"}, false},
        {std::string(124, 'x') + "|a.rez", {"a.rez"}, true},
        {std::string(123, 'x'), {std::string(123, 'x')}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        messages.messages.clear();
        g_pRegistry->SetString("Rez Files", c.stored.c_str());
        CCustomizeDialog d;
        d.Open();
        EXPECT_EQ(g_CustomRezFiles, c.names);
        EXPECT_EQ(d.RowTexts(IDC_CUSTOM_CHOSEN), c.names);
        EXPECT_EQ(d.GetCheck(IDC_ALWAYS), 1);
        EXPECT_EQ(!messages.messages.empty(), c.message);
    }
    // A stored name no longer in "Custom" is still passed on.
    g_pRegistry->SetString("Rez Files", "gone.rez");
    LoadRezSettings();
    EXPECT_THAT(GetCustomRezOptions(), ElementsAre("-rez", "..\\custom\\gone.rez"));
}

TEST_F(CustomizeDialogsTest, RefusedNamesAndLists)
{
    // No "Custom" folder, then one without archives: string 16, ended with 0.
    for (int i = 0; i < 2; ++i) {
        messages.messages.clear();
        CCustomizeDialog dialog;
        dialog.Open();
        EXPECT_TRUE(dialog.IsEnded());
        EXPECT_EQ(dialog.Result(), 0);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, LoadLauncherString(IDS_NO_CUSTOM_REZ));
        EXPECT_EQ(messages.messages[0].style, kMbOk);
        Custom("readme.txt");
    }
    // A name of 124 characters is not added.
    messages.messages.clear();
    const std::string longName = std::string(120, 'n') + ".rez";
    Custom(longName);
    CCustomizeDialog dialog;
    dialog.Open();
    dialog.DoubleClick(IDC_CUSTOM_AVAILABLE, 0);
    EXPECT_THAT(dialog.RowTexts(IDC_CUSTOM_CHOSEN), IsEmpty());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, LoadLauncherString(IDS_REZ_NAME_TOO_LONG));
    // A list that joins to more than 2,047 characters is not stored; one of
    // 2,047 is.
    messages.messages.clear();
    g_pRegistry->SetString("Rez Files", "old.rez");
    CCustomizeDialog unopened;
    unopened.SetCheck(IDC_ALWAYS, 1);
    g_CustomRezFiles.assign(20, std::string(100, 'r'));
    g_CustomRezFiles.push_back(std::string(28, 's'));
    SaveRezSettings(unopened);
    EXPECT_EQ(Stored("Rez Files"), "old.rez");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, LoadLauncherString(IDS_REZ_LIST_TOO_LONG));
    g_CustomRezFiles.back().pop_back();
    SaveRezSettings(unopened);
    EXPECT_EQ(Stored("Rez Files").size(), 2047u);
}

TEST_F(CustomizeDialogsTest, AdvancedWarning)
{
    // Declined: no dialog, asked again next time.
    messages.okCancelAnswer = kIdCancel;
    EXPECT_EQ(ShowAdvancedDialog(nullptr), 0);
    EXPECT_THAT(runner.shown, IsEmpty());
    EXPECT_EQ(g_pRegistry->GetDword("AdvWarning", 7), 7u);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Advanced Options");
    EXPECT_EQ(messages.messages[0].style, kMbOkCancel);
    EXPECT_EQ(messages.messages[0].text, LoadLauncherString(IDS_ADVANCED_WARNING));
    // Accepted: the dialog, cancelled, and the warning never again.
    messages.okCancelAnswer = kIdOk;
    EXPECT_EQ(ShowAdvancedDialog(nullptr), 0);
    EXPECT_EQ(g_pRegistry->GetDword("AdvWarning", 7), 1u);
    runner.steps["ADVANCED"].push_back([](CDialogModel& d) { d.Command(1); });
    EXPECT_EQ(ShowAdvancedDialog(nullptr), 1);
    EXPECT_EQ(messages.messages.size(), 2u);
    EXPECT_THAT(runner.shown, ElementsAre("ADVANCED", "ADVANCED"));
}

TEST_F(CustomizeDialogsTest, ExtraParameters)
{
    // Without the box: for this run only.
    CAdvancedDialog dialog;
    dialog.Open();
    dialog.TypeText(IDC_ADV_PARAMS, "+windowed 1");
    dialog.Enter();
    EXPECT_EQ(g_strExtraParams, "+windowed 1");
    EXPECT_EQ(Stored("Commands"), "<none>");
    EXPECT_EQ(g_pRegistry->GetDword("Save Commands", 9), 0u);
    CAdvancedDialog again;
    again.Open();
    EXPECT_EQ(again.GetText(IDC_ADV_PARAMS), "+windowed 1");
    // With it: stored and read back at the next start.
    again.ClickCheck(IDC_ALWAYS);
    again.TypeText(IDC_ADV_PARAMS, "+fov 90");
    again.Command(1);
    EXPECT_EQ(Stored("Commands"), "+fov 90");
    g_strExtraParams.clear();
    LoadExtraParams();
    EXPECT_EQ(g_strExtraParams, "+fov 90");
    EXPECT_TRUE(g_bSaveCommands);

    // Lengths: 254 typed for the run, 253 to keep; longer refused.
    struct Case {
        std::size_t length;
        bool keep;
        bool taken;
    } cases[] = {{254, false, true}, {255, false, false}, {253, true, true}, {254, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.keep ? " kept" : ""));
        messages.messages.clear();
        CAdvancedDialog d;
        d.Open();
        d.SetCheck(IDC_ALWAYS, c.keep ? 1 : 0);
        d.TypeText(IDC_ADV_PARAMS, std::string(c.length, 'p'));
        d.Command(1);
        EXPECT_EQ(d.IsEnded(), c.taken);
        EXPECT_EQ(g_strExtraParams.size() == c.length, c.taken);
        EXPECT_EQ(messages.messages.empty(), c.taken);
        d.Close();
    }
    // A stored text above 253 is not taken.
    g_strExtraParams = "run";
    g_pRegistry->SetString("Commands", std::string(254, 'q').c_str());
    messages.messages.clear();
    LoadExtraParams();
    EXPECT_EQ(g_strExtraParams, "run");
    EXPECT_EQ(messages.messages.size(), 1u);
}

// Each row of a help list shows a text of its own that begins with the
// row's label.
void ExpectEveryRowHasItsOwnText(CDialogModel& d)
{
    std::set<std::string> texts;
    for (int row = 0; row < d.RowCount(IDC_HELP_LIST); ++row) {
        d.SelectRow(IDC_HELP_LIST, row);
        const std::string text = d.GetText(IDC_HELP_TEXT);
        std::string label = d.RowText(IDC_HELP_LIST, row);
        while (!label.empty() && label.back() == ' ')
            label.pop_back();
        EXPECT_EQ(text.rfind(label + "\r\n\r\n", 0), 0u) << row << ": " << text;
        EXPECT_GT(text.size(), label.size() + 4) << row;
        EXPECT_TRUE(texts.insert(text).second) << row << ": " << text;
    }
}

TEST_F(CustomizeDialogsTest, HelpLists)
{
    runner.steps["ADV_HELP"].push_back([](CDialogModel& d) {
        EXPECT_EQ(d.RowCount(IDC_HELP_LIST), 17);
        EXPECT_EQ(d.RowText(IDC_HELP_LIST, 2), "Disable movies ");
        intptr_t string = 0;
        ASSERT_TRUE(d.RowData(IDC_HELP_LIST, 14, string));
        EXPECT_EQ(string, 71);
        EXPECT_EQ(d.GetSelection(IDC_HELP_LIST), 3);
        // Every line feed after a carriage return.
        const std::string text = d.GetText(IDC_HELP_TEXT);
        EXPECT_EQ(text.rfind("Disable light mapping\r\n\r\n", 0), 0u) << text;
        ExpectEveryRowHasItsOwnText(d);
        d.SelectRow(IDC_HELP_LIST, 16);
        d.Command(1);
    });
    runner.steps["ADV_3D"].push_back([](CDialogModel& d) {
        EXPECT_EQ(d.RowCount(IDC_HELP_LIST), 16);
        EXPECT_EQ(d.RowText(IDC_HELP_LIST, 10), "ATI Rage 128");
        EXPECT_EQ(d.GetSelection(IDC_HELP_LIST), 0);
        EXPECT_EQ(d.GetText(IDC_HELP_TEXT).rfind("3DFX Voodoo1\r\n\r\n", 0), 0u);
        ExpectEveryRowHasItsOwnText(d);
        d.SelectRow(IDC_HELP_LIST, 5);
        d.Command(2);
    });
    g_pRegistry->SetDword("AdvOptSel", 3);
    g_pRegistry->SetDword("AdvWarning", 1);
    runner.steps["ADVANCED"].push_back([](CDialogModel& d) {
        d.Command(IDC_ADV_HELP);
        d.Command(IDC_ADV_3D_CARDS);
        d.Command(IDC_ADV_3D_SOUND);
    });
    ShowAdvancedDialog(nullptr);
    EXPECT_THAT(runner.shown, ElementsAre("ADVANCED", "ADV_HELP", "ADV_3D"));
    EXPECT_EQ(g_pRegistry->GetDword("AdvOptSel", 0), 16u);
    EXPECT_EQ(g_pRegistry->GetDword("3DCardSel", 9), 9u);
    // The query's warning, then no sound provider: string 65.
    EXPECT_THAT(MessageTexts(), ElementsAre(LoadLauncherString(IDS_SOUND_QUERY_WARNING),
                                            LoadLauncherString(IDS_NO_SOUND_PROVIDERS)));
    // A help text is cut at 1,999 characters.
    const std::string longText(2500, 'h');
    LauncherStrings().Set(34, longText.c_str());
    g_pRegistry->SetDword("AdvOptSel", 0);
    CHelpListDialog help(CHelpListDialog::Kind::AdvancedOptions);
    help.Open();
    EXPECT_EQ(help.GetText(IDC_HELP_TEXT).size(), kHelpTextMax);
}

}  // namespace
