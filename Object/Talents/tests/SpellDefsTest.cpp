// The talent table and its queries.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Talents/SpellDefs.h"
#include "tests/SpellTextHelpers.h"

namespace {

// Keys of this test start with "Tbl" so that definitions other tests may
// have added to the module-wide table do not count.
std::set<std::string> TableKeys(zSList& list)
{
    std::set<std::string> keys;
    zSListIter it(list);
    for (; !it.AtEnd(); it.Next()) {
        const std::string key = static_cast<CSpellDef*>(it.Current())->m_sKey;
        if (key.rfind("Tbl", 0) == 0)
            keys.insert(key);
    }
    return keys;
}

using spelltest::MakeDef;

class SpellDefTable : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool s_bFilled = false;
        if (s_bFilled)
            return;
        s_bFilled = true;
        ASSERT_TRUE(InsertSpellDef(MakeDef("TblFire", TOTEM_FIRE, SPELLBIT_TARGET_HEALTH)));
        ASSERT_TRUE(InsertSpellDef(
            MakeDef("TblAll", TOTEM_ALL_TOTEMS, SPELLBIT_SHIELD | SPELLBIT_REFLECT)));
        ASSERT_TRUE(InsertSpellDef(MakeDef("TblNone1", TOTEM_NO_TOTEM, 0)));
        ASSERT_TRUE(InsertSpellDef(MakeDef("TblNone2", TOTEM_NO_TOTEM, SPELLBIT_CUSTOM2)));
        ASSERT_TRUE(InsertSpellDef(MakeDef("tblfire", TOTEM_ICE, 0)));  // keys are case-sensitive
    }
};

}  // namespace

TEST_F(SpellDefTable, FirstDefinitionOfAKeyWins)
{
    CSpellDef* pSecond = MakeDef("TblFire", TOTEM_STORM, 0);
    EXPECT_FALSE(InsertSpellDef(pSecond));
    delete pSecond;  // the caller destroys a refused definition
    CSpellDef* pFound = FindSpellDef("TblFire");
    ASSERT_NE(pFound, nullptr);
    EXPECT_EQ(pFound->m_nTotem, TOTEM_FIRE);
    EXPECT_EQ(FindSpellDef("tblfire")->m_nTotem, TOTEM_ICE);
    EXPECT_EQ(FindSpellDef("TblMissing"), nullptr);
}

TEST_F(SpellDefTable, Queries)
{
    struct Case {
        const char* name;
        bool bByTotem;
        uint32_t dwArg;
        std::set<std::string> keys;
    };
    const Case cases[] = {
        {"NO_TOTEM: the definitions of no totem", true, TOTEM_NO_TOTEM, {"TblNone1", "TblNone2"}},
        {"ALL_TOTEMS: only those marked so", true, TOTEM_ALL_TOTEMS, {"TblAll"}},
        {"FIRE", true, TOTEM_FIRE, {"TblFire"}},
        {"DEATH: none", true, TOTEM_DEATH, {}},
        {"mask 0: nothing", false, 0, {}},
        {"any bit of the mask",
         false,
         SPELLBIT_TARGET_HEALTH | SPELLBIT_REFLECT,
         {"TblFire", "TblAll"}},
        {"bit 31", false, SPELLBIT_CUSTOM2, {"TblNone2"}},
    };
    for (const Case& c : cases) {
        zSList list;
        if (c.bByTotem)
            GetSpellDefsByTotem(static_cast<int32_t>(c.dwArg), list);
        else
            GetSpellDefsBySpellBits(c.dwArg, list);
        EXPECT_EQ(TableKeys(list), c.keys) << c.name;
    }
}

TEST_F(SpellDefTable, ForEachVisitsEveryDefinitionOnce)
{
    std::multiset<std::string> seen;
    ForEachSpellDef(
        [](const char* key, CSpellDef* pDef, void* pUser) {
            EXPECT_EQ(pDef->m_sKey, key);
            if (std::string(key).rfind("Tbl", 0) == 0 || std::string(key) == "tblfire")
                static_cast<std::multiset<std::string>*>(pUser)->insert(key);
        },
        &seen);
    EXPECT_EQ(seen,
              (std::multiset<std::string>{"TblAll", "TblFire", "TblNone1", "TblNone2", "tblfire"}));
}
