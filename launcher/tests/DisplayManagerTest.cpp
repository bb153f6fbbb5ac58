#include "DialogFixture.h"
#include "DisplayManager.h"

#include <gmock/gmock.h>

#include "libfile/TrialOpen.h"

#include <chrono>

#include <sys/stat.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class DisplayManagerTest : public DialogTest {
protected:
    // The render libraries of the given names in the engine folder.
    void Libraries(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            fs::copy_file(fs::path(RENDER_LIBRARIES) / name, Engine() / name);
    }
    // The display dialog shown (its warning already given) and OK pressed ->
    // what the launcher said on standard error meanwhile.
    std::string DisplayChosenSaying()
    {
        g_bDisplayWarned = 1;
        runner.steps["DISPLAY"].push_back([](CDialogModel& d) { d.Command(1); });
        testing::internal::CaptureStderr();
        EXPECT_EQ(ShowDisplayDialog(nullptr), 1);
        return testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        for (const CRenderDll& dll : g_pDisplayManager->m_Dlls)
            files.push_back(dll.m_strFile);
        return files;
    }
};

TEST_F(DisplayManagerTest, Libraries)
{
    Libraries({"TWO.REN", "small.ren", "NOFREE.REN", "NONE.REN", "FULL.REN"});
    Write(Engine() / "BROKEN.REN", "not a library");
    g_bDisplayWarned = 1;
    runner.steps["DISPLAY"].push_back([](CDialogModel& d) { d.Command(1); });
    EXPECT_EQ(ShowDisplayDialog(nullptr), 1);
    EXPECT_THAT(Files(), ElementsAre("FULL.REN", "TWO.REN", "small.ren"));
    CRenderDll& full = g_pDisplayManager->m_Dlls.front();
    ASSERT_EQ(full.m_Renderers.size(), 2u);
    // The card name within its field only; no description.
    EXPECT_EQ(full.m_Renderers.front().m_strName, std::string(100, 'C'));
    EXPECT_EQ(full.m_Renderers.front().m_strDescription, std::string(103, 'D'));
    EXPECT_EQ(full.m_strDescription, "");
    EXPECT_EQ(full.ListText(), "FULL.REN");

    CRenderDll* two = g_pDisplayManager->FindRenderDll("TWO.REN");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->ListText(), "Test render library (TWO.REN)");
    CRenderer* voodoo = two->FindRenderer("Voodoo Card");
    CRenderer* software = two->FindRenderer("Software");
    ASSERT_NE(voodoo, nullptr);
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(two->FindRenderer("voodoo card"), nullptr);
    std::vector<std::string> modes;
    for (const CDisplayMode& m : voodoo->m_Modes)
        modes.push_back(m.m_strText);
    // Small modes dropped, equal modes kept.
    EXPECT_THAT(modes, ElementsAre("800 x 600 x 16", "640 x 480 x 16", "1024 x 768 x 16",
                                   "1024 x 768 x 16"));
    // Defaults: the hardware renderer the first of its listed, the software
    // renderer 640 x 480 x 16.
    EXPECT_EQ(voodoo->m_pCurMode->m_strText, "800 x 600 x 16");
    EXPECT_EQ(software->m_pCurMode->m_strText, "640 x 480 x 16");
    EXPECT_TRUE(voodoo->m_bHardware);
    EXPECT_FALSE(software->m_bHardware);
    CRenderDll* small = g_pDisplayManager->FindRenderDll("small.ren");
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(small->m_Renderers.front().m_Modes.empty());
}

TEST_F(DisplayManagerTest, DialogAndArguments)
{
    Libraries({"TWO.REN", "small.ren", "FULL.REN"});
    Write(Engine() / "autoexec.cfg",
          "\"RenderDll\" \"TWO.REN\"\n\"CardDesc\" \"Software\"\n\"ScreenDepth\" \"32\"\n");
    // The warning declined: asked again.
    messages.okCancelAnswer = kIdCancel;
    EXPECT_EQ(ShowDisplayDialog(nullptr), 0);
    EXPECT_EQ(g_pDisplayManager, nullptr);
    messages.okCancelAnswer = kIdOk;
    runner.steps["DISPLAY"].push_back([](CDialogModel& d) {
        // Preselected from "autoexec.cfg".
        EXPECT_EQ(d.GetSelection(IDC_DISPLAY_LIBRARIES), 1);
        EXPECT_THAT(d.RowTexts(IDC_DISPLAY_RENDERERS),
                    ElementsAre("Glide (Voodoo Card)", "Software renderer (Software)"));
        EXPECT_EQ(d.GetSelection(IDC_DISPLAY_RENDERERS), 1);
        EXPECT_EQ(d.RowText(IDC_DISPLAY_MODES, d.GetSelection(IDC_DISPLAY_MODES)),
                  "640 x 480 x 32");
        d.Command(1);
    });
    EXPECT_EQ(ShowDisplayDialog(nullptr), 1);
    EXPECT_EQ(g_bDisplayWarned, 1u);
    EXPECT_TRUE(g_bDisplayConfirmed);
    EXPECT_THAT(g_DisplayOptions,
                ElementsAre("++RenderDll", "TWO.REN", "++CardDesc", "Software", "++Renderer",
                            "Software renderer", "++screenwidth", "640", "++screenheight", "480",
                            "++screendepth", "32"));
    // Choosing the small-mode renderer, then Cancel: no display arguments.
    runner.steps["DISPLAY"].push_back([](CDialogModel& d) {
        d.SelectRow(IDC_DISPLAY_LIBRARIES, 2);
        EXPECT_THAT(d.RowTexts(IDC_DISPLAY_MODES), IsEmpty());
        d.Command(2);
    });
    EXPECT_EQ(ShowDisplayDialog(nullptr), 0);
    EXPECT_FALSE(g_bDisplayConfirmed);
    EXPECT_THAT(g_DisplayOptions, IsEmpty());
    // OK on the small-mode renderer: no screen size.
    runner.steps["DISPLAY"].push_back([](CDialogModel& d) {
        EXPECT_EQ(d.GetSelection(IDC_DISPLAY_LIBRARIES), 0);
        d.SelectRow(IDC_DISPLAY_LIBRARIES, 2);
        d.Command(1);
    });
    EXPECT_EQ(ShowDisplayDialog(nullptr), 1);
    EXPECT_THAT(g_DisplayOptions, ElementsAre("++RenderDll", "small.ren", "++CardDesc", "Tiny Card",
                                              "++Renderer", "Tiny"));
    // A renderer without a description: no arguments even after OK.
    runner.steps["DISPLAY"].push_back([](CDialogModel& d) {
        d.SelectRow(IDC_DISPLAY_LIBRARIES, 0);
        d.Command(1);
    });
    EXPECT_EQ(ShowDisplayDialog(nullptr), 1);
    EXPECT_EQ(g_DisplayOptions.size(), 0u);
    EXPECT_THAT(MessageTexts(),
                ElementsAre(String(IDS_DISPLAY_WARNING), String(IDS_DISPLAY_WARNING)));
}

TEST_F(DisplayManagerTest, AutoexecPreselection)
{
    Libraries({"TWO.REN"});
    struct Case {
        std::string text;
        bool library;
        std::string renderer;
        std::string mode;
    } cases[] = {
        // A library that is not there leaves none: the dialog shows the first.
        {"RenderDll d3d.ren\n", false, "", ""},
        // A card name in other case is not matched.
        {"RenderDll TWO.REN\nCardDesc voodoo card\n", true, "", ""},
        {"RenderDll TWO.REN\nCardDesc Voodoo Card\nScreenWidth 1024\nScreenHeight 768\n", true,
         "Voodoo Card", "1024 x 768 x 16"},
        {"RenderDll TWO.REN\nCardDesc Voodoo Card\nScreenWidth 999\n", true, "Voodoo Card",
         "800 x 600 x 16"},
        {"RenderDll TWO.REN\nCardDesc " + std::string(128, 'c') + "\n", true, "", ""},
        // The engine's form with CR LF line ends.
        {"\"RenderDll\" \"TWO.REN\"\r\n\"CardDesc\" \"Voodoo Card\"\r\n\"ScreenWidth\" "
         "\"1024\"\r\n\"ScreenHeight\" \"768\"\r\n",
         true, "Voodoo Card", "1024 x 768 x 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write(Engine() / "autoexec.cfg", c.text);
        CDisplayManager manager;
        manager.Enumerate("", (Engine() / "autoexec.cfg").string());
        EXPECT_EQ(manager.m_pCurDll != nullptr, c.library);
        if (manager.m_pCurDll == nullptr)
            continue;
        const CRenderer* renderer = manager.m_pCurDll->m_pCurRenderer;
        EXPECT_EQ(renderer != nullptr ? renderer->m_strName : "", c.renderer);
        if (renderer != nullptr) {
            EXPECT_EQ(renderer->m_pCurMode->m_strText, c.mode);
        }
    }
    EXPECT_THAT(MessageTexts(), ElementsAre(String(IDS_AUTOEXEC_DISPLAY_TOO_LONG)));
    std::vector<std::string> tooLong;
    const auto values = ReadAutoexecDisplayValues(
        "\"Renderer\" \"x\"\nScreenDepth " + std::string(64, '1') + "\n", &tooLong);
    EXPECT_EQ(values.at("Renderer"), "x");
    EXPECT_EQ(values.at("ScreenDepth"), "16");
    EXPECT_THAT(tooLong, ElementsAre("ScreenDepth"));
}

TEST_F(DisplayManagerTest, NoLibrary)
{
    g_bDisplayWarned = 1;
    EXPECT_EQ(ShowDisplayDialog(nullptr), 0);
    Libraries({"TWO.REN"});
    EXPECT_EQ(ShowDisplayDialog(nullptr), 0);
    EXPECT_THAT(MessageTexts(), ElementsAre(String(IDS_NO_RENDERERS), String(IDS_NO_RENDERERS)));
    EXPECT_THAT(runner.shown, IsEmpty());
}

TEST_F(DisplayManagerTest, DamagedLibrariesAreNamedAndLeftOut)
{
    // A render library cut short as an interrupted copy leaves it, and one
    // of another machine: refused before they are mapped (no SIGBUS); one
    // whose start-up kills its process by SIGSEGV: the probe that opens it
    // first dies, not the launcher. Each is named with its reason; the whole
    // library is still offered.
    Libraries({"TWO.REN"});
    fs::copy_file(CRASHING_LIBRARY, Engine() / "CRASH.REN");
    const std::string whole = Read(Engine() / "TWO.REN");
    ASSERT_GT(whole.size(), 8192u);
    Write(Engine() / "CUT.REN", whole.substr(0, whole.size() / 2));
    std::string arm = whole;
    arm[18] = static_cast<char>(183);
    arm[19] = 0;
    Write(Engine() / "ARM.REN", arm);
    const std::string said = DisplayChosenSaying();
    EXPECT_THAT(Files(), ElementsAre("TWO.REN"));
    const std::string head = String(IDS_RENDER_LIBRARY_DAMAGED) + "  ";
    ASSERT_EQ(MessageTexts().size(), 3u);
    EXPECT_EQ(MessageTexts()[0], head + (Engine() / "ARM.REN").string() +
                                     ": wrong machine: ELF machine 183, x86-64 (62) is needed");
    EXPECT_THAT(MessageTexts()[1],
                ::testing::StartsWith(head + (Engine() / "CRASH.REN").string() +
                                      ": opening it in a separate process ended that process by "
                                      "SIGSEGV (Segmentation fault)"));
    EXPECT_THAT(MessageTexts()[2],
                ::testing::StartsWith(head + (Engine() / "CUT.REN").string() + ": cut short: "));
    for (const std::string& text : MessageTexts())
        EXPECT_NE(said.find(text), std::string::npos) << said;
}

TEST_F(DisplayManagerTest, LibrariesThatHangAreProbedSideBySide)
{
    // Four render libraries whose start-up hangs: their probes run side by
    // side within one limit, so the dialog waits that limit once, not four
    // times; each is named as not used.
    Libraries({"TWO.REN"});
    for (const char* name : {"HANG1.REN", "HANG2.REN", "HANG3.REN", "HANG4.REN"})
        fs::copy_file(HANGING_LIBRARY, Engine() / name);
    libfile::SetTrialOpenLimitMs(1500);
    const auto start = std::chrono::steady_clock::now();
    const std::string said = DisplayChosenSaying();
    const auto took = std::chrono::steady_clock::now() - start;
    libfile::SetTrialOpenLimitMs(libfile::kTrialOpenTimeoutMs);
    EXPECT_LT(took, std::chrono::milliseconds(4500));
    EXPECT_THAT(Files(), ElementsAre("TWO.REN"));
    ASSERT_EQ(MessageTexts().size(), 4u);
    for (const std::string& text : MessageTexts())
        EXPECT_THAT(text, ::testing::HasSubstr("did not end within 1500 ms"));
}

TEST_F(DisplayManagerTest, LibrariesLeftOutAreNamedWithTheReason)
{
    // Each library that cannot be used is named with why: the loader's
    // text, the export it lacks, no modes, or what is in its place.
    Libraries({"TWO.REN", "NOFREE.REN", "NONE.REN", "UNBOUND.REN"});
    ASSERT_EQ(::mkfifo((Engine() / "PIPE.REN").c_str(), 0600), 0);
    fs::create_symlink("LOOP.REN", Engine() / "LOOP.REN");
    const std::string said = DisplayChosenSaying();
    EXPECT_THAT(Files(), ElementsAre("TWO.REN"));
    const std::string head = String(IDS_RENDER_LIBRARY_NOT_USED) + "  ";
    auto named = [&](const char* file) { return head + (Engine() / file).string() + ": "; };
    const std::vector<std::string> texts = MessageTexts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], named("LOOP.REN") + "a loop of symbolic links");
    EXPECT_EQ(texts[1], named("PIPE.REN") + "is a named pipe, not a regular file");
    EXPECT_EQ(texts[2], named("NOFREE.REN") + "it lacks the export \"FreeModeList\"");
    EXPECT_EQ(texts[3], named("NONE.REN") + "it lists no display modes");
    EXPECT_THAT(texts[4],
                ::testing::StartsWith(named("UNBOUND.REN") + "the system's loader refused it: "));
    EXPECT_THAT(texts[4], ::testing::HasSubstr("KesmirRenderFunctionNoLibraryDefines"));
    for (const std::string& text : texts)
        EXPECT_NE(said.find(text), std::string::npos) << said;
}

}  // namespace
