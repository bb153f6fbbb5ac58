#include "LauncherFixture.h"

namespace {

TEST_F(LauncherTest, MessageService)
{
    const std::string longText(300, 'w');
    LauncherStrings().Set(200, longText.c_str());
    LauncherStrings().Set(IDS_LAUNCH_FAILED, nullptr);  // removed
    g_strCaption = "Caption";
    struct Case {
        int id;
        std::string text;
    } cases[] = {
        {IDS_ALREADY_RUNNING, "Kesmir is already running."},
        {IDS_SETUP_FAILED, "ERROR - Unable to launch the setup program.  Please make sure that "
                           "your Kesmir CD is in the CD-ROM drive and try again."},
        {IDS_LAUNCH_FAILED, "Error."},
        {999, "Error."},
        {200, std::string(kMessageMax, 'w')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        dialogs.messages.clear();
        EXPECT_EQ(ShowLauncherMessage(nullptr, c.id, kMbOk | kMbIconWarning), kIdOk);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, c.text);
        EXPECT_EQ(dialogs.messages[0].caption, "Caption");
        EXPECT_EQ(dialogs.messages[0].style, kMbOk | kMbIconWarning);
    }
    // The shipped texts of the strings start-up loads.
    LauncherStrings().Reset();
    struct Shipped {
        int id;
        const char* text;
    } shipped[] = {
        {IDS_LAUNCH_FAILED, "ERROR - Could not launch CLIENT.DLL.  Please make sure that Kesmir "
                            "is installed properly."},
        {IDS_CAPTION, "Kesmir"},
        {IDS_COMPANY, "Quarrion Rovuvuruvez"},
        {IDS_VERSION, "1.0"},
        {IDS_WINDOW_TITLE, "Kesmir"},
        {IDS_PRODUCT, "Kesmir"},
        {IDS_SETUP_PROGRAM, "SETUP.EXE"},
        {IDS_REZ_BASE, "..\\kesmir"},
        {IDS_NUM_VARIANTS, "3"},
    };
    for (const Shipped& s : shipped)
        EXPECT_EQ(LoadLauncherString(s.id), s.text) << s.id;
}

}  // namespace
