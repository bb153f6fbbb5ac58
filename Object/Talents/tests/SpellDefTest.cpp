// Talent definitions: the canonical text writer (golden file), the size
// estimate and the integrity check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Shell/DeploySettings.h"
#include "tests/SpellTextHelpers.h"

using namespace spelltest;

namespace {

const std::string kDataDir = OBJECT_TEST_DATA;

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    size_t pos = text.find(from);
    if (pos != std::string::npos)
        text.replace(pos, from.size(), to);
    return text;
}

}  // namespace

TEST(SpellDefWriter, CanonicalTextMatchesGoldenFile)
{
    const std::string golden = ReadFile(kDataDir + "/SpellDefFull.golden");
    ASSERT_FALSE(golden.empty());
    // A hand-written text: keys in the fixed order, effects before FX blocks,
    // unread parameters dropped, integrity words 0.
    std::unique_ptr<CBaseSpellDef> def = ParseOne(ReadFile(kDataDir + "/SpellDefFull.txt"));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->GetCanonicalText(), golden);
    // The canonical text reads back to a definition that writes it again.
    std::unique_ptr<CBaseSpellDef> again = ParseOne(golden);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetCanonicalText(), golden);
}

// Reals at the edges of the writer's form read back: six digits and a bare
// point ("500000."), a real beyond the float range (the largest float of
// its sign), and every value around a power of ten. The canonical text of
// what was read writes the same text again.
TEST(SpellDefWriter, CanonicalRealsReadBack)
{
    struct Case {
        const char* source;
        const char* written;
    } cases[] = {
        {"500000.0", "500000."},   {"999999.5", "1.00000e+006"}, {"-999999.6", "-1.00000e+006"},
        {"9.999996", "10.0000"},   {"1e39", "3.40282e+038"},     {"-1e39", "-3.40282e+038"},
        {"1e400", "3.40282e+038"}, {"1e-50", "0.00000"},         {"0.000099999996", "0.000100000"},
        {"123456.4", "123456."},
    };
    for (const Case& c : cases) {
        const std::string text =
            InPhase(std::string("BEGIN_FX \"F\"\nRl=") + c.source + "\nVc=<" + c.source + ", 1, " +
                    c.source + ">\nPr=" + c.source + ", 0x1ffffffff\nEND_FX\n");
        std::string source =
            Replace(text, "\"T\"\n",
                    std::string("\"T\"\nLIFESPAN=") + c.source + "\nSPEED=" + c.source + "\n");
        std::unique_ptr<CBaseSpellDef> def = ParseOne(source);
        ASSERT_TRUE(def) << source << ParseText(source).sError;
        const std::string canonical = def->GetCanonicalText();
        const std::string w = c.written;
        for (const std::string& line :
             {"\tLIFESPAN=" + w + "\n", "\tSPEED=" + w + "\n", "\t\t\tRl=" + w + "\n",
              "\t\t\tVc=<" + w + ", 1.00000, " + w + ">\n", "\t\t\tPr=" + w + ", 0xffffffff\n"})
            EXPECT_NE(canonical.find(line), std::string::npos) << c.source << ": " << line;
        std::unique_ptr<CBaseSpellDef> again = ParseOne(canonical);
        ASSERT_TRUE(again) << canonical;
        EXPECT_EQ(again->GetCanonicalText(), canonical);
    }

    // Around every power of ten from 1e-5 to 1e7.
    for (int k = -5; k <= 7; ++k) {
        for (double m : {0.9999994, 0.9999995, 0.9999996, 1.0, 1.0000004, 1.0000006}) {
            CSpellDef def;
            def.m_sKey = "Edge";
            def.m_fLifespan = static_cast<float>(m * std::pow(10.0, k));
            def.m_fSpeed = -def.m_fLifespan;
            const std::string canonical = def.GetCanonicalText();
            std::unique_ptr<CBaseSpellDef> again = ParseOne(canonical);
            ASSERT_TRUE(again) << canonical;
            EXPECT_EQ(again->GetCanonicalText(), canonical);
        }
    }
}

TEST(SpellDefWriter, DefaultDefinitionWithoutPhases)
{
    CSpellDef def;
    def.m_sKey = "Plain";
    const std::string text = def.GetCanonicalText();
    for (const char* line :
         {"\tMODEL_SCALE=1.00000\n", "\tLOOP_COUNT=1\n", "\tSPEED=0.00000\n", "\tHEALTH=0\n",
          "\tSPELL_BITS=0x0\n", "\tTOTEM_TYPE=FIRE,0\n", "\tSUBTYPE=PROJECTILE\n", "\tNAME=\"\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.substr(0, 21), "BEGIN_SPELL \"Plain\"\n\n");
    // Key lines, one empty line, "END_SPELL".
    EXPECT_EQ(text.substr(text.size() - 28), "\tGRAVITY=0.00000\n\nEND_SPELL\n");
    EXPECT_EQ(def.m_nPhases, 0);
}

TEST(SpellDefWriter, IntegrityWordsOnlyWhenAsked)
{
    CSpellDef def;
    def.m_dwAIPhase = 0xbc;
    def.m_dwResolutionId = 7;
    std::ostringstream os;
    def.WriteText(os, true);
    EXPECT_NE(os.str().find("\tAIPHASE=0xbc\n"), std::string::npos);
    EXPECT_NE(os.str().find("\tRESOLUTION_ID=0x7\n"), std::string::npos);
    EXPECT_NE(def.GetCanonicalText().find("\tAIPHASE=0x0\n"), std::string::npos);
}

TEST(SpellDefWriter, SpawnSpellYLockLeftOutForTwoTalents)
{
    const std::string body = "BEGIN_EFFECT SPAWN_SPELL\nYLock=1\nEND_EFFECT\n";
    for (const char* key : {"MeteorShower", "GrenadeVolley", "Meteorshower", "Other"}) {
        std::unique_ptr<CBaseSpellDef> def = ParseOne(InPhase(body, key));
        ASSERT_TRUE(def);
        const bool bOmitted =
            std::string(key) == "MeteorShower" || std::string(key) == "GrenadeVolley";
        const std::string text = def->GetCanonicalText();
        EXPECT_EQ(text.find("YLock=") == std::string::npos, bOmitted) << key;
        if (!bOmitted) {
            EXPECT_NE(text.find("\t\t\tYLock=1\n"), std::string::npos) << key;
        }
    }
}

TEST(SpellDefWriter, TextSizeEstimate)
{
    CSpellDef def;
    EXPECT_EQ(def.GetTextSize(), 180);
    std::unique_ptr<CBaseSpellDef> p =
        ParseOne("BEGIN_SPELL \"K\"\nNAME=\"NN\"\nBEGIN_PHASE CAST\n"
                 "BEGIN_FX \"NotCounted\"\nSnd=\"abcd\"\nNum=1\nEND_FX\n"
                 "BEGIN_EFFECT BLOCK\nEND_EFFECT\nEND_PHASE\nEND_SPELL\n");
    ASSERT_TRUE(p);
    // 180 + "K" + "NN" + phase 56 + FX 36 + (24 + 3 + 4) + (24 + 3) + effect 512
    EXPECT_EQ(p->GetTextSize(), 180 + 1 + 2 + 56 + 36 + 31 + 27 + 512);
}

class SpellDefIntegrity : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(LoadDeploySettings((kDataDir + "/ServerKeys.txt").c_str(), &error)) << error;
    }
};

TEST_F(SpellDefIntegrity, CodeOfKnownTexts)
{
    // Reference values computed outside the program from the golden text and
    // the test keys.
    std::unique_ptr<CBaseSpellDef> def = ParseOne(ReadFile(kDataDir + "/SpellDefFull.golden"));
    ASSERT_TRUE(def);
    uint32_t code[8];
    ASSERT_TRUE(def->ComputeIntegrity(1 << 20, code));
    EXPECT_EQ(std::vector<uint32_t>(code, code + 8),
              (std::vector<uint32_t>{188, 72, 134, 157, 197, 194, 230, 197}));
    // A listed key uses the second set of transforms.
    CSpellDef listed;
    listed.m_sKey = "TestListed";
    ASSERT_TRUE(listed.ComputeIntegrity(1 << 20, code));
    EXPECT_EQ(std::vector<uint32_t>(code, code + 8),
              (std::vector<uint32_t>{119, 173, 124, 31, 245, 119, 58, 241}));
}

TEST_F(SpellDefIntegrity, StampedPassesAlteredFails)
{
    std::unique_ptr<CBaseSpellDef> def = ParseOne(ReadFile(kDataDir + "/SpellDefFull.golden"));
    ASSERT_TRUE(def);
    const int nSize = static_cast<int>(def->GetCanonicalText().size());
    EXPECT_FALSE(def->Validate(nSize));  // all words 0: no code
    ASSERT_TRUE(def->Stamp());
    EXPECT_TRUE(def->Validate(nSize));
    EXPECT_TRUE(def->Validate(nSize * 2));
    EXPECT_FALSE(def->Validate(nSize - 1));  // a buffer smaller than the text
    EXPECT_FALSE(def->Validate(0));

    // The stamped text, read back, passes with the size of that text.
    std::ostringstream os;
    def->WriteText(os, true);
    std::unique_ptr<CBaseSpellDef> stamped = ParseOne(os.str());
    ASSERT_TRUE(stamped);
    EXPECT_TRUE(stamped->Validate(static_cast<int>(os.str().size())));

    // Any change of the content fails.
    stamped->m_nHealth += 1;
    EXPECT_FALSE(stamped->Validate(static_cast<int>(os.str().size())));
    stamped->m_nHealth -= 1;
    stamped->m_dwCastId += 256;  // the whole word is compared
    EXPECT_FALSE(stamped->Validate(static_cast<int>(os.str().size())));
}

TEST_F(SpellDefIntegrity, ReorderedUploadPassesShortenedFails)
{
    std::unique_ptr<CBaseSpellDef> def = ParseOne(ReadFile(kDataDir + "/SpellDefFull.golden"));
    ASSERT_TRUE(def);
    ASSERT_TRUE(def->Stamp());
    std::ostringstream os;
    def->WriteText(os, true);
    const std::string text = os.str();

    // Key lines moved, blanks and a comment added: the canonical text is
    // rebuilt from the definition and still fits the uploaded size.
    std::string reordered = Replace(text, "\tNAME=\"Fire Bolt\"\n", "");
    reordered = Replace(reordered, "\tGRAVITY=-9.50000\n",
                        "\tGRAVITY = -9.50000\n  // moved here\n\tNAME  =  \"Fire Bolt\"\n");
    std::unique_ptr<CBaseSpellDef> upload = ParseOne(reordered);
    ASSERT_TRUE(upload);
    EXPECT_TRUE(upload->Validate(static_cast<int>(reordered.size())));

    // Without its tabs the upload is shorter than the canonical text, which
    // is then cut off.
    std::string squeezed = text;
    squeezed.erase(std::remove(squeezed.begin(), squeezed.end(), '\t'), squeezed.end());
    upload = ParseOne(squeezed);
    ASSERT_TRUE(upload);
    EXPECT_FALSE(upload->Validate(static_cast<int>(squeezed.size())));
}
