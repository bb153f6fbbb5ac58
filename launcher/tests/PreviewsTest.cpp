#include "DialogFixture.h"
#include "Previews.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class PreviewsTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        g_szDiscRoot = Disc().string();
    }
    fs::path Disc() const { return root / "disc"; }
    fs::path Movies() const { return Disc() / "Previews" / "Movies"; }
    fs::path Demos() const { return Disc() / "Previews" / "Demos"; }
};

TEST_F(PreviewsTest, NoDiscNoLists)
{
    g_szDiscRoot.clear();
    EXPECT_EQ(ShowPreviews(nullptr), 0);
    g_szDiscRoot = Disc().string();
    // Neither file, then both without sections: string 11.
    EXPECT_EQ(ShowPreviews(nullptr), 0);
    Write(Movies() / "Movies.ini", "; nothing here\nName=stray\n");
    Write(Demos() / "Demos.ini", "");
    EXPECT_EQ(ShowPreviews(nullptr), 0);
    ASSERT_EQ(messages.messages.size(), 3u);
    EXPECT_EQ(messages.messages[0].text, LoadLauncherString(IDS_NO_PREVIEW_DISC));
    EXPECT_EQ(messages.messages[0].style, kMbOk | kMbIconWarning);
    EXPECT_EQ(messages.messages[1].text, "There are no games to preview on this CD.");
    EXPECT_EQ(messages.messages[1].style, kMbOk | kMbIconInformation);
    EXPECT_EQ(messages.messages[2].text, messages.messages[1].text);
    EXPECT_THAT(runner.shown, IsEmpty());
}

TEST_F(PreviewsTest, TemplatesByTheListsThatExist)
{
    Write(Demos() / "Demos.ini", "[d]\nName=Demo\nFile=demo.sh\n");
    EXPECT_EQ(ShowPreviews(nullptr), 1);
    Write(Movies() / "Movies.ini", "[m]\nName=Movie\nFile=movie.avi\n");
    EXPECT_EQ(ShowPreviews(nullptr), 1);
    fs::remove(Demos() / "Demos.ini");
    EXPECT_EQ(ShowPreviews(nullptr), 1);
    EXPECT_THAT(runner.shown, ElementsAre("DEMOS", "PREVIEWS", "MOVIES"));
    EXPECT_THAT(MessageTexts(), IsEmpty());
}

TEST_F(PreviewsTest, RowsAndLaunches)
{
    Write(Movies() / "Movies.ini", "[zeta]\nName=Zeta Trailer\nFile=zeta.avi\n"
                                   "[alpha]\r\nname = Alpha Trailer \r\nFILE=\"Alpha.AVI\"\r\n"
                                   "[nameless]\nFile=none.avi\n"
                                   "[fileless]\nName=Folder\n");
    Write(Movies() / "alpha.avi", "movie");
    Write(Demos() / "Demos.ini", "[d]\nName=Demo\nFile=demo.sh\n");
    runner.steps["PREVIEWS"].push_back([this](CDialogModel& d) {
        EXPECT_THAT(d.RowTexts(IDC_PREVIEW_MOVIES),
                    ElementsAre("", "Alpha Trailer", "Folder", "Zeta Trailer"));
        // Nothing selected: nothing opens.
        d.Command(IDC_PREVIEW_MOVIE);
        EXPECT_THAT(opener.opened, IsEmpty());
        d.DoubleClick(IDC_PREVIEW_MOVIES, 1);
        d.SelectRow(IDC_PREVIEW_MOVIES, 2);
        d.Command(IDC_PREVIEW_MOVIE);
        d.DoubleClick(IDC_PREVIEW_DEMOS, 0);
        // A failure is not reported, and the dialog stays open.
        opener.succeed = false;
        d.Command(IDC_PREVIEW_DEMO);
        EXPECT_FALSE(d.IsEnded());
        d.Command(1);
        EXPECT_EQ(d.Result(), 0);
    });
    EXPECT_EQ(ShowPreviews(nullptr), 1);
    // The file found without regard to case; the folder for an empty file.
    EXPECT_THAT(opener.opened,
                ElementsAre((Movies() / "alpha.avi").string(), Movies().string(),
                            (Demos() / "demo.sh").string(), (Demos() / "demo.sh").string()));
    EXPECT_THAT(MessageTexts(), IsEmpty());
}

TEST_F(PreviewsTest, LimitsOfTheProfile)
{
    const std::string name59(59, 'n');
    const std::string name60(60, 'n');
    CPreviewList list;
    Write(Movies() / "Movies.ini", "[long]\nName=" + name60 + "\nFile=a\n[file]\nName=b\nFile=" +
                                       name60 + "\n[fits]\nName=" + name59 + "\nFile=c\n");
    ASSERT_TRUE(list.ReadIni("Movies.ini", Movies().string()));
    ASSERT_EQ(list.m_Entries.size(), 1u);
    EXPECT_EQ(list.m_Entries[0].m_strName, name59);
    EXPECT_THAT(MessageTexts(), ElementsAre(LoadLauncherString(IDS_PREVIEW_ENTRY_TOO_LONG)));
    // Section names past 1,020 characters (each with its terminating zero).
    messages.messages.clear();
    std::string text;
    for (int i = 0; i < 11; ++i)
        text += "[" + std::string(99, static_cast<char>('a' + i)) + "]\nName=" + std::to_string(i) +
                "\n";
    Write(Movies() / "Movies.ini", text);
    ASSERT_TRUE(list.ReadIni("Movies.ini", Movies().string()));
    EXPECT_EQ(list.m_Entries.size(), 10u);
    EXPECT_THAT(MessageTexts(), ElementsAre(LoadLauncherString(IDS_PREVIEW_SECTIONS_TOO_LONG)));
    // A repeated section is one entry; the first value of a key wins.
    const auto sections = ParseProfile("[A]\nName=1\nname=2\n[a]\nFile=f\n[B]\n");
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].Value("NAME"), "1");
    EXPECT_EQ(sections[0].Value("file"), "f");
    EXPECT_EQ(sections[1].Value("Name"), "");
}

}  // namespace
