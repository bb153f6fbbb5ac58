// The dialog under the locale of an operator's desktop: under tr_TR the C
// library keeps 'i' and 'I' apart, and the worlds' folder still matches in
// any case; a typed line and a console line are cut at a whole character of
// the locale's codeset.
#include "FrontEndFixture.h"

#include "../../platform/runtime/tests/OperatorLocale.h"

namespace {

class KesmirServUnderOperatorLocale : public FrontEndTest {};

TEST_F(KesmirServUnderOperatorLocale, TheLevelListDropsTheWorldsFolderInAnyCase)
{
    WriteSettings("[General]\nSkipPraxil = 1\n[Server]\n"
                  "DMWorlds = \"WORLDS\\MULTI\\Inferno;Worlds\\Multi\\arena2;arena3\"\n");
    const std::string sWhy = crt_testing::UnderEveryOperatorLocale([&] {
        CGameServDlg& dlg = Running();
        std::vector<std::string> shown;
        for (const ListEntry& e : dlg.Controls().m_Levels.m_Entries)
            shown.push_back(e.m_Columns.at(0));
        EXPECT_EQ(shown, (std::vector<std::string>{"Inferno", "arena2", "arena3"}));
        dlg.OnCancel();
        m_pDlg.reset();
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

// "say " and 58 letters of two bytes in UTF-8 are 120 bytes: the line sent
// keeps 57 of them, never a lone first byte of the 58th. Under a codeset of
// 8 bits each byte is a letter, and 119 of them are sent.
TEST_F(KesmirServUnderOperatorLocale, ALongLineIsCutAtAWholeCharacter)
{
    struct Case {
        const char* sLocale;
        std::string sLetter;  // in the locale's codeset
        std::size_t nTyped;   // letters typed after "say "
        std::size_t nSent;    // letters sent
        std::size_t nLine;    // letters shown of a console line of "x" and 600
    };
    const Case cases[] = {
        {"uk_UA.UTF-8", "\xd0\xb6", 58, 57, 244},
        {"uk_UA.KOI8-U", "\xd6", 120, 115, 489},
        {"tr_TR.ISO-8859-9", "\xfd", 120, 115, 489},
    };
    const auto letters = [](const std::string& sLetter, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += sLetter;
        return s;
    };
    const std::string sWhy = crt_testing::UnderEachItemsLocale(cases, [&](const Case& c) {
        CGameServDlg& dlg = Running();
        dlg.SetConsoleInput("say " + letters(c.sLetter, c.nTyped));
        dlg.OnSend();
        const std::string sSent = "say " + letters(c.sLetter, c.nSent);
        EXPECT_EQ(m_Lib.Current()->m_ConsoleStrings, std::vector<std::string>{sSent});
        EXPECT_EQ(dlg.Controls().m_ConsoleLines.back(), sSent);
        // A console line is cut at 490 bytes the same way.
        dlg.AppendConsoleText("x" + letters(c.sLetter, 600));
        EXPECT_EQ(dlg.Controls().m_ConsoleLines.back(), "x" + letters(c.sLetter, c.nLine));
        dlg.OnCancel();
        m_pDlg.reset();
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

}  // namespace
