// Bursts of console lines: the first is printed, the rest of each second
// summed in one line, and a quiet second ends the burst.
#include "LineBurst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LineBurst, TheFirstLineThenOneSumASecondUntilAQuietSecond)
{
    engine::LineBurst burst("connections given up");
    std::vector<std::string> printed;
    auto print = [&](const std::string& s) { printed.push_back(s); };
    // 500 lines in the first second, 300 in the next: the first line, then
    // one sum for each second.
    uint32_t nShown = 0;
    for (uint32_t i = 0; i < 500; ++i)
        nShown += burst.Admit(10000 + i * 2, print) ? 1 : 0;
    for (uint32_t i = 0; i < 300; ++i)
        nShown += burst.Admit(11000 + i * 3, print) ? 1 : 0;
    EXPECT_EQ(nShown, 1u);
    burst.Roll(12000, print);
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "net: ... and 499 more connections given up in the last second",
                           "net: ... and 300 more connections given up in the last second"}));
    // A second without any ends the burst: the next line is printed again.
    burst.Roll(13000, print);
    EXPECT_EQ(printed.size(), 2u);
    EXPECT_TRUE(burst.Admit(13500, print));
    EXPECT_FALSE(burst.Admit(13600, print));
    // Lines apart by more than a second are each printed, with no sum.
    engine::LineBurst sparse("connections");
    printed.clear();
    EXPECT_TRUE(sparse.Admit(0, print));
    EXPECT_TRUE(sparse.Admit(1000, print));
    EXPECT_TRUE(sparse.Admit(2500, print));
    EXPECT_TRUE(printed.empty());
}

}  // namespace
