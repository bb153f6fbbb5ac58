// The deployment settings reader ("Keys" section of an attribute file).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Shell/DeploySettings.h"
#include "tests/EngineTestWorld.h"
#include "tests/SpellTextHelpers.h"

namespace {

const std::string kKeysFile = std::string(OBJECT_TEST_DATA) + "/ServerKeys.txt";

// The fixture text with one line replaced (or removed when `to` is empty).
std::string WriteVariant(const std::string& name, const std::string& from, const std::string& to)
{
    std::string text = spelltest::ReadFile(kKeysFile);
    size_t pos = text.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos)
        text.replace(pos, from.size(), to);
    const std::string path = (engine_test::ProcessTempDir("deploy_settings_test") / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

TEST(DeploySettings, ReadsEveryKey)
{
    CDeploySettings settings;
    ASSERT_TRUE(settings.Load(kKeysFile.c_str())) << settings.GetLastError();
    EXPECT_TRUE(settings.IsLoaded());
    EXPECT_EQ(settings.m_nChecksumFactor, 7919u);
    EXPECT_EQ(settings.m_Mul[0][0], 3);
    EXPECT_EQ(settings.m_Add[0][7], 71);
    EXPECT_EQ(settings.m_Mul[1][3], 101);
    EXPECT_EQ(settings.m_Add[1][7], 200);
    EXPECT_EQ(settings.m_ListedKeys[0], "TestListed");
    EXPECT_EQ(settings.m_ListedKeys[12], "Listed12");
    EXPECT_EQ(settings.m_FileKey[0], 0x12);
    EXPECT_EQ(settings.m_FileKey[3], 0x78);
    EXPECT_TRUE(settings.IsListedKey("MeteorShower"));
    EXPECT_FALSE(settings.IsListedKey("meteorshower"));  // exact match
    EXPECT_FALSE(settings.IsListedKey("FireBolt"));
}

TEST(DeploySettings, RefusesIncompleteOrUnfitFiles)
{
    struct Case {
        const char* name;
        std::string from, to;
        const char* error;
    };
    const Case cases[] = {
        {"missing.txt", "ListedKey12 = \"Listed12\"\n", "", "[Keys] ListedKey12 is missing"},
        {"range.txt", "TransformMul0 = 3\n", "TransformMul0 = 300\n",
         "[Keys] TransformMul0 is outside 0..255"},
        {"type.txt", "FileKey2 = 86\n", "FileKey2 = \"86\"\n", "[Keys] FileKey2 is not an integer"},
        {"empty.txt", "ListedKey3 = \"Listed3\"\n", "ListedKey3 = \"\"\n",
         "[Keys] ListedKey3 is empty"},
        {"section.txt", "[Keys]", "[Other]", "[Keys] ChecksumFactor is missing"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteVariant(c.name, c.from, c.to);
        CDeploySettings settings;
        EXPECT_FALSE(settings.Load(path.c_str())) << c.name;
        EXPECT_FALSE(settings.IsLoaded()) << c.name;
        EXPECT_EQ(settings.GetLastError(), path + ": " + c.error) << c.name;
    }
    CDeploySettings settings;
    EXPECT_FALSE(settings.Load((::testing::TempDir() + "no-such-file.txt").c_str()));
    EXPECT_FALSE(settings.GetLastError().empty());
}

TEST(DeploySettings, FailedReloadKeepsTheModuleSettings)
{
    ASSERT_TRUE(LoadDeploySettings(kKeysFile.c_str()));
    std::string error;
    EXPECT_FALSE(LoadDeploySettings((::testing::TempDir() + "no-such-file.txt").c_str(), &error));
    EXPECT_FALSE(error.empty());
    const CDeploySettings* pSettings = GetDeploySettings();
    ASSERT_NE(pSettings, nullptr);
    EXPECT_EQ(pSettings->m_nChecksumFactor, 7919u);
}

TEST(DeploySettings, TheGameSpyKeyIsOptionalAndAMalformedOneCountsAsAbsent)
{
    struct Case {
        const char* sName;
        std::string sLine;
        std::string sKey;
        bool bMalformed;
    };
    const Case cases[] = {
        {"gs_fixture", "GameSpyKey = \"Secret\"", "Secret", false},
        {"gs_missing", "", "", false},
        {"gs_short", "GameSpyKey = \"Secre\"", "", true},
        {"gs_long", "GameSpyKey = \"Secrets\"", "", true},
        {"gs_space", "GameSpyKey = \"Sec et\"", "", true},
        {"gs_number", "GameSpyKey = 123456", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        const std::string path = WriteVariant(c.sName, "GameSpyKey = \"Secret\"", c.sLine);
        CDeploySettings settings;
        ASSERT_TRUE(settings.Load(path.c_str())) << settings.GetLastError();
        EXPECT_EQ(settings.m_sGameSpyKey, c.sKey);
        EXPECT_EQ(settings.m_bGameSpyKeyMalformed, c.bMalformed);
    }
}
