// Suites of every outcome, for the check that ctest reports each GoogleTest
// suite as it ended (cmake/tests/suite_outcomes.sh). Never run as a test of
// its own: two of its suites fail on purpose.
#include <gtest/gtest.h>

TEST(AllSkipped, First)
{
    GTEST_SKIP() << "needs what this machine lacks";
}
TEST(AllSkipped, Second)
{
    GTEST_SKIP() << "needs what this machine lacks";
}

TEST(SkippedBesideDisabled, Skipped)
{
    GTEST_SKIP() << "needs what this machine lacks";
}
TEST(SkippedBesideDisabled, DISABLED_NotRun) {}

TEST(SkippedBesidePassed, Skipped)
{
    GTEST_SKIP() << "needs what this machine lacks";
}
TEST(SkippedBesidePassed, Passes) {}

TEST(SkippedBesideFailed, Fails)
{
    ADD_FAILURE() << "a failure on purpose";
}
TEST(SkippedBesideFailed, Skipped)
{
    GTEST_SKIP() << "needs what this machine lacks";
}

TEST(FailedBeforeItsSkip, FailsThenSkips)
{
    ADD_FAILURE() << "a failure on purpose";
    GTEST_SKIP() << "skipped after its failure";
}

TEST(Passed, Passes) {}
