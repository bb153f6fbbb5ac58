// The playable characters' ids and names.
#include "Framework/CharacterIds.h"

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------------------
// Characters

TEST(CharacterTest, NamesAndIds)
{
    struct Case {
        const char* sName;
        int32_t nId;
    };
    const Case toId[] = {{"Cain", 0},      {"PRISCILLA", 1},  {"adrian", 2},     {"Orvek", 3},
                         {"Krebspawn", 4}, {"BONEPRIEST", 5}, {"BonePriest", 5}, {"Abel", 6},
                         {"Bobby", 7},     {"Golgotham", 8},  {"frost", 9},      {"Nobody", 0},
                         {"", 0},          {nullptr, 0}};
    for (const Case& c : toId)
        EXPECT_EQ(CharacterIdFromName(c.sName), c.nId) << (c.sName ? c.sName : "(null)");

    const Case toName[] = {{"Cain", 0},  {"Priscilla", 1}, {"Krebspawn", 4}, {"BonePriest", 5},
                           {"Frost", 9}, {"Cain", 10},     {"Cain", -1}};
    for (const Case& c : toName)
        EXPECT_STREQ(CharacterNameFromId(c.nId), c.sName) << c.nId;
}

}  // namespace
