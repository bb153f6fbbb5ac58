#include "DialogFixture.h"
#include "MainDialog.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

using MainDialogTest = DialogTest;

TEST_F(MainDialogTest, Commands)
{
    struct Case {
        int command;
        bool ended;
        int result;
    } cases[] = {
        {1, true, kGameLaunch},
        {1000, true, kGameLaunch},
        {8, true, kGameMultiplayer},
        {2, true, kGameQuit},
        {3, true, kGameSetup},
        {1005, true, kGameSetup},
        {1007, false, 0},
        {4, false, 0},
        {9, false, 0},
        {6, false, 0},
        {10, false, 0},
        {5, false, 0},
        {4711, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CMainDialog dialog;
        dialog.Open();
        dialog.Command(c.command);
        EXPECT_EQ(dialog.IsEnded(), c.ended);
        if (c.ended) {
            EXPECT_EQ(dialog.Result(), c.result);
        }
    }
    // Escape and the close box quit.
    CMainDialog dialog;
    dialog.Open();
    dialog.Close();
    EXPECT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.Result(), kGameQuit);
}

// The commands that open something and come back.
TEST_F(MainDialogTest, CommandsThatComeBack)
{
    CMainDialog dialog;
    dialog.Open();
    // Display: the warning once, then no render library.
    dialog.Command(9);
    dialog.Command(9);
    EXPECT_THAT(MessageTexts(), ElementsAre(String(IDS_DISPLAY_WARNING), String(IDS_NO_RENDERERS),
                                            String(IDS_NO_RENDERERS)));
    EXPECT_EQ(g_bDisplayWarned, 1u);
    EXPECT_EQ(dialog.Repaints(), 2);
    messages.messages.clear();
    // Customize without a "Custom" folder; Advanced past its warning.
    dialog.Command(4);
    dialog.Command(1007);
    EXPECT_EQ(dialog.Repaints(), 3);
    EXPECT_THAT(MessageTexts(),
                ElementsAre(String(IDS_NO_CUSTOM_REZ), String(IDS_ADVANCED_WARNING)));
    EXPECT_THAT(runner.shown, ElementsAre("CUSTOMIZE", "ADVANCED"));
    // The product's web page and the help file of the engine folder.
    dialog.Command(6);
    dialog.Command(10);
    EXPECT_THAT(opener.opened,
                ElementsAre(String(IDS_WEB_PRODUCT), (Engine() / "Kesmir.hlp").string()));
    EXPECT_FALSE(dialog.IsEnded());
}

TEST_F(MainDialogTest, FailedOpenings)
{
    opener.succeed = false;
    CMainDialog dialog;
    dialog.Open();
    dialog.Command(10);
    dialog.Command(6);
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].text, String(IDS_HELP_FAILED));
    EXPECT_EQ(messages.messages[1].text, String(IDS_WEB_FAILED));
    EXPECT_EQ(messages.messages[1].style, kMbOk | kMbIconWarning);
    // A string that does not exist opens nothing and says nothing.
    LauncherStrings().Set(IDS_HELP_FILE, nullptr);
    EXPECT_EQ(OpenStringTarget(&dialog, IDS_HELP_FILE, IDS_HELP_FAILED), 0);
    EXPECT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(opener.opened.size(), 2u);
}

TEST_F(MainDialogTest, Links)
{
    CMainDialog dialog;
    dialog.Open();
    const PixelRect l2 = dialog.LinkRect(2);
    const PixelRect l4 = dialog.LinkRect(4);
    // Pressed over link 2, released beside the links: nothing opens.
    std::vector<LauncherCursor> cursors;
    dialog.MouseMove(l2.left + 1, l2.top + 1, false);
    cursors.push_back(dialog.Cursor());
    dialog.LeftDown(l2.left + 1, l2.top + 1);
    cursors.push_back(dialog.Cursor());
    dialog.MouseMove(2, 2, true);
    cursors.push_back(dialog.Cursor());
    dialog.LeftUp(2, 2);
    cursors.push_back(dialog.Cursor());
    EXPECT_THAT(cursors, ElementsAre(LauncherCursor::Hand, LauncherCursor::Click,
                                     LauncherCursor::Arrow, LauncherCursor::Arrow));
    EXPECT_TRUE(opener.opened.empty());
    // Released over link 4: string 78.
    dialog.LeftDown(l4.right, l4.bottom);
    dialog.LeftUp(l4.right, l4.bottom);
    EXPECT_THAT(opener.opened, ElementsAre(String(IDS_WEB_LINK4)));
    EXPECT_TRUE(messages.messages.empty());
    // An opener that fails: string 52.
    opener.succeed = false;
    dialog.LeftUp(l4.left, l4.top);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, String(IDS_WEB_FAILED));
    // A right click anywhere: the version.
    dialog.RightUp(1, 1);
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[1].text, "Kesmir Launcher version 1.0");
    EXPECT_EQ(messages.messages[1].style, kMbOk | kMbIconInformation);
    EXPECT_FALSE(dialog.IsEnded());
}

TEST_F(MainDialogTest, LinkEdges)
{
    CMainDialog dialog;
    dialog.Open();
    for (int link = 1; link <= 4; ++link) {
        SCOPED_TRACE(link);
        const PixelRect r = dialog.LinkRect(link);
        const int midX = (r.left + r.right) / 2;
        const int midY = (r.top + r.bottom) / 2;
        EXPECT_EQ(dialog.HitTestLinks(false, r.left, midY), link);
        EXPECT_EQ(dialog.HitTestLinks(false, r.right, midY), link);
        EXPECT_EQ(dialog.HitTestLinks(false, midX, r.top), link);
        EXPECT_EQ(dialog.HitTestLinks(false, midX, r.bottom), link);
        EXPECT_EQ(dialog.HitTestLinks(false, r.left - 1, midY), 0);
        EXPECT_EQ(dialog.Cursor(), LauncherCursor::Arrow);
    }
    // The links lie in the template's places: 83, 137 and 80 x 8 units.
    const PixelRect l1 = dialog.LinkRect(1);
    EXPECT_EQ(l1.left, (83 * 6 + 2) / 4);  // rounded to the nearest
    EXPECT_EQ(l1.right - l1.left, 80 * 6 / 4);
    EXPECT_EQ(l1.top, (137 * 13 + 4) / 8);
}

TEST_F(MainDialogTest, MissingLinkControl)
{
    CMainDialog dialog;
    dialog.RemoveControl(IDC_GAME_LINK2);
    dialog.Open();
    EXPECT_EQ(dialog.LinkRect(2).left, kNoLink);
    EXPECT_EQ(dialog.HitTestLinks(false, 0, 0), 0);
    EXPECT_EQ(dialog.HitTestLinks(false, kNoLink, kNoLink), 0);
    const PixelRect l3 = dialog.LinkRect(3);
    EXPECT_EQ(dialog.HitTestLinks(false, l3.left, l3.top), 3);
}

// Images that hold only the names given, noting every name asked for.
class FakeImages : public CTitleImages {
public:
    explicit FakeImages(std::vector<std::string>* asked)
        : m_pAsked(asked)
    {
    }
    bool LoadPalette(const std::string& name, unsigned flags) override
    {
        m_pAsked->push_back("palette " + name + " " + std::to_string(flags));
        return name == "GAME";
    }
    bool LoadPicture(const std::string& name, unsigned flags) override
    {
        m_pAsked->push_back("picture " + name + " " + std::to_string(flags));
        return name == "GAME";
    }
    bool Pixels(int&, int&, std::vector<uint32_t>&) const override { return false; }

private:
    std::vector<std::string>* m_pAsked;
};

TEST_F(MainDialogTest, VariantsFallBackToGame)
{
    for (const char* variant : {"GAME1", "GAME2", "GAME3"}) {
        SCOPED_TRACE(variant);
        std::vector<std::string> asked;
        SetTitleImagesFactory([&asked] { return std::make_unique<FakeImages>(&asked); });
        g_szGameVariant = variant;
        CMainDialog dialog;
        dialog.Open();
        const std::string v = variant;
        EXPECT_THAT(asked, ElementsAre("palette " + v + " 1", "palette GAME 1",
                                       "picture " + v + " 0", "picture GAME 0"));
        EXPECT_NE(dialog.Images(), nullptr);
    }
    // Each showing makes its own manager.
    int made = 0;
    SetTitleImagesFactory([&made] {
        ++made;
        return std::make_unique<CNoTitleImages>();
    });
    CMainDialog first;
    first.Open();
    CMainDialog second;
    second.Open();
    EXPECT_EQ(made, 2);
    SetTitleImagesFactory(nullptr);
}

TEST_F(MainDialogTest, PreviewsNeedADisc)
{
    {
        CMainDialog dialog;
        dialog.Open();
        EXPECT_FALSE(dialog.IsVisible(5));
        dialog.Command(5);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, String(IDS_NO_PREVIEW_DISC));
        EXPECT_EQ(messages.messages[0].style, kMbOk | kMbIconWarning);
    }
    messages.messages.clear();
    g_szDiscRoot = (root / "disc").string();
    Write(root / "disc" / "Previews" / "Demos" / "Demos.ini", "[a]\nName=A demo\nFile=a.sh\n");
    CMainDialog dialog;
    dialog.Open();
    EXPECT_TRUE(dialog.IsVisible(5));
    dialog.Command(5);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_THAT(runner.shown, ElementsAre("DEMOS"));
}

// The main loop shows the models: "&Multiplayer", "&Join Specific TCP/IP
// Address" and an address launch the client with it.
TEST_F(MainDialogTest, TheMainLoopRunsTheDialogs)
{
    delete g_pRegistry;
    g_pRegistry = nullptr;
    fs::create_directories(root / "kesmir");
    Write(Engine() / "autoexec.cfg", "\"NumRuns\" \"1\"\n");
    Write(StoreFile(), "dword Num Launcher Runs=1\n");
    runner.steps["GAME"].push_back([](CDialogModel& d) { d.Command(8); });
    runner.steps["MULTI"].push_back([](CDialogModel& d) { d.Command(1082); });
    runner.steps["TCPIP"].push_back([](CDialogModel& d) {
        d.TypeText(1081, "127.0.0.1:27888");
        d.Enter();
    });
    int status = -1;
    const std::string output =
        CaptureClient([&] { status = LauncherMain(setup, {"-NOPROCESSCHECK"}); });
    EXPECT_EQ(status, 0);
    EXPECT_THAT(runner.shown, ElementsAre("GAME", "MULTI", "TCPIP"));
    EXPECT_NE(output.find("arg +connect\narg 127.0.0.1:27888\n"), std::string::npos) << output;
}

}  // namespace
