// The launcher's case-blind words and file names under the locale of an
// operator's desktop: under tr_TR the C library keeps 'i' and 'I' apart.
#include "LauncherPaths.h"

#include "../../platform/runtime/tests/OperatorLocale.h"

#include <gtest/gtest.h>

namespace {

TEST(LauncherPaths, CaseBlindWordsMatchUnderEveryLocale)
{
    const std::string sWhy = crt_testing::UnderEveryOperatorLocale([&] {
        // The command line's options and the image files' extensions.
        EXPECT_EQ(launcher::ToUpper("kesmir -gomulti -nOprocesscheck"),
                  "KESMIR -GOMULTI -NOPROCESSCHECK");
        EXPECT_EQ(launcher::ToUpper("title.rid"), "TITLE.RID");
        EXPECT_EQ(launcher::ToUpper("\xc3\xa4"), "\xc3\xa4");
        EXPECT_TRUE(launcher::EqualNoCase("Kesmir.pid", "KESMIR.PID"));
        EXPECT_TRUE(launcher::EqualNoCase("install directory", "INSTALL DIRECTORY"));
        EXPECT_FALSE(launcher::EqualNoCase("\xc3\xa4", "\xc3\x84"));
    });
    if (!sWhy.empty())
        GTEST_SKIP() << sWhy;
}

}  // namespace
