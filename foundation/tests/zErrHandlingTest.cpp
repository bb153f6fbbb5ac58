#include "zErrHandling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ErrorRecorder.h"
#include "zBitSet.h"
#include "zDArray.h"
#include "zDList.h"
#include "zHashTable.h"
#include "zPriorityQueue.h"

// Under the default handler every reported error ends the process with
// status 1, whichever container reports it.
TEST(zErrHandling, DefaultHandlerEndsProcessWithStatus1)
{
    EXPECT_EXIT(DefaultErrorHandler("x", 22), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(zDArray<int>(5, 4), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(zBitSet("3,,4", 0), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(zPQbase(nullptr, nullptr, 0, 4), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(zHashTable(nullptr, &zHashTable::CompareRecordKeys, 0, &zHashTable::HashRecordKey),
                ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            zDList list;
            int a = 0;
            list.Insert(&a, 7);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(zErrHandling, ReportCarriesPrefixCodeAndAtMost79MessageChars)
{
    ErrorRecorder rec(g_zDArrayErrors);
    zDArray<int> bad(5, 4);
    ASSERT_EQ(ErrorRecorder::Reports().size(), 1u);
    EXPECT_EQ(ErrorRecorder::Reports()[0].text, "Dynamic Array: Inconsistent bounds");
    EXPECT_EQ(ErrorRecorder::Reports()[0].code, 22);
    EXPECT_EQ(bad.Count(), 0);
    // An access to the array without data ends on its default element.
    EXPECT_EQ(bad[4], 0);
    ASSERT_EQ(ErrorRecorder::Reports().size(), 3u);
    EXPECT_EQ(ErrorRecorder::Reports()[2].text, "Dynamic Array: Out of memory");
    ErrorRecorder::Reports().resize(1);

    std::string longMessage(200, 'm');
    g_zDArrayErrors.Report(nullptr, longMessage.c_str(), 12);
    EXPECT_EQ(ErrorRecorder::Reports()[1].text, "Dynamic Array: " + std::string(79, 'm'));
}

TEST(zErrHandling, ErrorLineFormat)
{
    char line[128];
    zFormatErrorLine(line, sizeof(line), "zDList: Out of memory", 12);
    EXPECT_EQ(std::strncmp(line, "zDList: Out of memory - error #12 Caller IP = ", 46), 0) << line;
    EXPECT_EQ(std::strlen(line), 46u + 4 + 1);  // four hex digits and a line feed
    EXPECT_EQ(line[50], '\n');
}
