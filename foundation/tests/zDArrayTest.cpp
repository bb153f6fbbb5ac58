#include "zDArray.h"

#include <gtest/gtest.h>

#include "ErrorRecorder.h"

TEST(zDArray, ReadAboveUpperGrowsExactlyWithZeroSlots)
{
    zDArray<int> a(0, 0);
    a[0] = 7;
    EXPECT_EQ(a[5], 0);
    EXPECT_EQ(a.LowerBound(), 0);
    EXPECT_EQ(a.UpperBound(), 5);
    EXPECT_EQ(a.AddedCount(), 5);
    EXPECT_EQ(a.FirstAddedIndex(), 1);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(a[i], 0);
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(a.AddedCount(), 0);  // an access inside the bounds records no growth
    EXPECT_EQ(a.UpperBound(), 5);
}

TEST(zDArray, ReadBelowLowerKeepsIndices)
{
    zDArray<int> a(0, 4);
    for (int i = 0; i <= 4; ++i)
        a[i] = 10 + i;
    EXPECT_EQ(a[-3], 0);
    EXPECT_EQ(a.LowerBound(), -3);
    EXPECT_EQ(a.UpperBound(), 4);
    EXPECT_EQ(a.AddedCount(), 3);
    EXPECT_EQ(a.FirstAddedIndex(), -3);
    EXPECT_EQ(a[-2], 0);
    EXPECT_EQ(a[-1], 0);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(a[i], 10 + i);
    EXPECT_EQ(a.Count(), 8);
}

TEST(zDArray, ConstructionRecordsWholeArrayAsGrowth)
{
    struct Pair {
        int a;
        double b;
    };
    zDArray<Pair> a(-2, 2);
    EXPECT_EQ(a.AddedCount(), 5);
    EXPECT_EQ(a.FirstAddedIndex(), -2);
    EXPECT_EQ(a[-2].a, 0);
    EXPECT_EQ(a[2].b, 0.0);
}

TEST(zDArray, FailedGrowthReturnsDefaultElement)
{
    ErrorRecorder rec(g_zDArrayErrors);
    char fallback = 'd';
    zDArray<char> a(-10, 0, &fallback);
    // More than 2^31 - 1 elements cannot be held: the growth is refused
    // and the array stays as it was.
    char& r = a[2147483647];
    EXPECT_EQ(&r, &fallback);
    ASSERT_EQ(ErrorRecorder::Reports().size(), 2u);
    EXPECT_EQ(ErrorRecorder::Reports()[0].text, "Dynamic Array: out of memory");
    EXPECT_EQ(ErrorRecorder::Reports()[0].code, 34);
    EXPECT_EQ(ErrorRecorder::Reports()[1].text, "Dynamic Array: Out of memory");
    EXPECT_EQ(ErrorRecorder::Reports()[1].code, 12);
    EXPECT_EQ(a.LowerBound(), -10);
    EXPECT_EQ(a.UpperBound(), 0);
}
