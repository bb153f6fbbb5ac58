// The dialog under the locale of an operator's desktop: under tr_TR the C
// library keeps 'i' and 'I' apart, and the worlds' folder still matches in
// any case.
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

}  // namespace
