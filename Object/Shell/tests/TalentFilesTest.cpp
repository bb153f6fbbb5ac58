// The talent files of the "Talents" folder, the effect groups of
// "..\clientfx.fxf" and what the shell caches from both.
#include "Protocol/HostMessages.h"
#include "tests/ShellTestWorld.h"
#include "Talents/SpellDefs.h"
#include "tests/SpellTextHelpers.h"
#include "Shell/TalentFiles.h"

#include <cstring>
#include <string>
#include <vector>

namespace shell_test {
namespace {

// ---------------------------------------------------------------------------
// An effect-group file built field by field.

class FxFile {
public:
    FxFile& U32(uint32_t n)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
        return *this;
    }
    FxFile& F32(float f)
    {
        uint32_t n = 0;
        std::memcpy(&n, &f, 4);
        return U32(n);
    }
    // A fixed field: the text, then zero bytes up to the size (no
    // terminator when the text fills it).
    FxFile& Field(const std::string& s, size_t nSize)
    {
        for (size_t i = 0; i < nSize; ++i)
            m_Bytes.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    FxFile& Group(uint32_t nItems, const std::string& sName)
    {
        return U32(nItems).Field(sName, 128);
    }
    FxFile& Item(float fEnd, uint32_t nParams)
    {
        Field("item", 128).U32(0).Field("", 40).U32(0).F32(fEnd);
        for (int i = 0; i < 4; ++i)
            U32(0);
        return U32(nParams);
    }
    FxFile& ParamName(const std::string& sName, uint32_t nType)
    {
        m_Bytes.push_back(static_cast<uint8_t>(sName.size()));
        m_Bytes.insert(m_Bytes.end(), sName.begin(), sName.end());
        return U32(nType);
    }
    FxFile& Resource(const std::string& sName, const std::string& sText)
    {
        return ParamName(sName, 7).Field(sText, 128);
    }
    FxFile& Plain(const std::string& sName, uint32_t nType, size_t nBytes)
    {
        ParamName(sName, nType);
        m_Bytes.insert(m_Bytes.end(), nBytes, 0xAB);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// Two groups: every value type, the resource kinds and the sound parameters.
std::vector<uint8_t> GoodFxFile()
{
    FxFile f;
    f.U32(2);
    f.Group(2, "Explosion");
    f.Item(1.5f, 9)
        .Plain("Count", 1, 4)
        .Plain("Mask", 2, 4)
        .Plain("Text", 3, 128)
        .Plain("Pos", 4, 12)
        .Plain("Color", 5, 16)
        .Plain("Pair", 6, 8)
        .Plain("Odd", 99, 0)
        .Resource("Sprite", "SPR|sprites\\boom.spr")
        .Resource("Model", "ABC|models\\rock.abc");
    f.Item(2.5f, 5)
        .Resource("Sound", "WAV|sounds\\single.wav")
        .Resource("MultiPlaySound", "WAV|sounds\\multi.wav")
        .Resource("ChunkSound", "WAV|sounds\\chunk.wav")
        .Resource("Empty", "SPR|")
        .Resource("Texture", "DTX|skins\\x.dtx");
    f.Group(1, "Sparks");
    f.Item(0.75f, 0);
    return f.Bytes();
}

TEST(ClientFxReaderTest, ReadsGroupsDurationsAndTheFilesToCache)
{
    const std::vector<uint8_t> file = GoodFxFile();
    for (const bool bMultiplayer : {false, true}) {
        SCOPED_TRACE(bMultiplayer ? "multiplayer" : "single player");
        std::vector<ClientFxGroup> groups;
        std::string sError;
        ASSERT_TRUE(ReadClientFxGroups(file.data(), file.size(), bMultiplayer, &groups, &sError))
            << sError;
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_STREQ(groups[0].m_sName, "Explosion");
        EXPECT_FLOAT_EQ(groups[0].m_fDuration, 2.5f);
        EXPECT_STREQ(groups[1].m_sName, "Sparks");
        EXPECT_FLOAT_EQ(groups[1].m_fDuration, 0.75f);
        EXPECT_TRUE(groups[1].m_Items.empty());

        std::vector<std::pair<int32_t, std::string>> items;
        for (const ClientFxCacheItem& it : groups[0].m_Items)
            items.emplace_back(it.m_nType, it.m_sFile);
        const std::vector<std::pair<int32_t, std::string>> expected = {
            {PRELOAD_SPRITE, "sprites\\boom.spr"},
            {PRELOAD_MODEL, "models\\rock.abc"},
            {PRELOAD_SOUND, bMultiplayer ? "sounds\\multi.wav" : "sounds\\single.wav"},
            {PRELOAD_SOUND, "sounds\\chunk.wav"},
        };
        EXPECT_EQ(items, expected);
    }
}

TEST(ClientFxReaderTest, ShortFileEndsTheReadCleanly)
{
    const std::vector<uint8_t> file = GoodFxFile();
    for (size_t n = 0; n < file.size(); ++n) {
        std::vector<ClientFxGroup> groups;
        std::string sError;
        EXPECT_FALSE(ReadClientFxGroups(file.data(), n, false, &groups, &sError)) << n;
        EXPECT_FALSE(sError.empty());
        // Only groups read in full are kept: the first one once its last
        // parameter is there.
        ASSERT_LE(groups.size(), 1u);
        if (!groups.empty()) {
            EXPECT_STREQ(groups[0].m_sName, "Explosion");
        }
    }
}

TEST(ClientFxReaderTest, OversizedCountsAndFieldsAreBounded)
{
    const struct {
        const char* sWhat;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"group count", FxFile().U32(0xFFFFFFFFu).Bytes()},
        {"item count", FxFile().U32(1).Group(kMaxClientFxItems + 1, "G").Bytes()},
        {"parameter count",
         FxFile().U32(1).Group(1, "G").Item(1.0f, kMaxClientFxParams + 1).Bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        std::vector<ClientFxGroup> groups;
        std::string sError;
        EXPECT_FALSE(ReadClientFxGroups(c.bytes.data(), c.bytes.size(), false, &groups, &sError));
        EXPECT_TRUE(groups.empty());
    }

    // A group name filling its whole field, and a resource text filling its
    // whole field, both without a terminator: cut and terminated.
    const std::string sLongName(128, 'N');
    const std::string sLongText = "SPR|" + std::string(124, 'f');
    FxFile f;
    f.U32(1).Group(1, sLongName).Item(1.0f, 1).Resource("Sprite", sLongText);
    std::vector<ClientFxGroup> groups;
    ASSERT_TRUE(ReadClientFxGroups(f.Bytes().data(), f.Bytes().size(), false, &groups, nullptr));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(std::string(groups[0].m_sName), std::string(63, 'N'));
    ASSERT_EQ(groups[0].m_Items.size(), 1u);
    EXPECT_EQ(std::string(groups[0].m_Items[0].m_sFile), std::string(124, 'f'));
}

TEST(RetailTalentKeysTest, FixedListInOrder)
{
    for (const char* s : s_RetailTalentKeys)
        ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s_RetailTalentKeys[0], "Fireball");
    EXPECT_STREQ(s_RetailTalentKeys[30], "GreaterShieldOfReflect");
    EXPECT_STREQ(s_RetailTalentKeys[81], "GreaterShieldOfReflect");
    EXPECT_STREQ(s_RetailTalentKeys[87], "Teleport");
    EXPECT_TRUE(IsRetailTalentKey("InvisibilityFX"));
    EXPECT_FALSE(IsRetailTalentKey("fireball"));
    EXPECT_FALSE(IsRetailTalentKey(nullptr));
}

// ---------------------------------------------------------------------------
// Through the shell.

std::string DefText(const std::string& sKey, const std::string& sBody = "PHASE_LENGTH 1.0\n")
{
    return spelltest::InPhase(sBody, sKey.c_str());
}

class TalentFilesTest : public ShellWorld {
protected:
    std::filesystem::path TalentDir() const { return DeployDir() / "run" / "Talents"; }
    void SetUp() override
    {
        ShellWorld::SetUp();
        std::filesystem::remove_all(TalentDir());
        std::filesystem::create_directories(TalentDir());
        std::filesystem::remove(DeployDir() / "clientfx.fxf");
    }
    void WriteTalentFile(const std::string& sName, const std::string& sText)
    {
        WriteFile(TalentDir() / sName, Encipher(sText, kTestKey));
    }
    std::vector<std::string> ConsoleTexts() const
    {
        std::vector<std::string> out;
        for (const auto& c : Sent(SMSG_CONSOLE_TEXT))
            out.push_back(StringOf(c.m_Data));
        return out;
    }
};

TEST_F(TalentFilesTest, MainFileAndExtraPacksFromTheTalentsFolder)
{
    WriteTalentFile("TALENTDEFS.ENC", DefText("TfMainA") + DefText("TfMainB"));
    WriteTalentFile("Bonus.enc", DefText("TfBonus"));
    WriteText(TalentDir() / "notes.txt", "not a talent file");
    ASSERT_NE(CreateShell(0), nullptr);

    EXPECT_NE(FindSpellDef("TfMainA"), nullptr);
    EXPECT_NE(FindSpellDef("TfMainB"), nullptr);
    EXPECT_NE(FindSpellDef("TfBonus"), nullptr);
    EXPECT_GE(m_pShell->FindUniqueString("TfBonus"), 0);
    EXPECT_TRUE(m_Engine.ConsoleHas("(Server) Found extra Talent Pack: Bonus"));
    ASSERT_EQ(m_Engine.HostMessages().size(), 1u);
    const auto& host = m_Engine.HostMessages()[0].m_Data;
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host[0], HOSTMSG_CONSOLE_TEXT);
    EXPECT_EQ(StringOf(host, 1), "(Server) Found extra Talent Pack: Bonus");
    // The host learns that the engine's console has the line too.
    HostMessage msg;
    ASSERT_TRUE(DecodeHostMessage(host.data(), host.size(), &msg));
    EXPECT_TRUE(msg.m_bAlsoOnEngineConsole);
    EXPECT_TRUE(ConsoleTexts().empty());

    // Loading again keeps the table's first definitions.
    CSpellDef* pBefore = FindSpellDef("TfMainA");
    EXPECT_TRUE(m_pShell->LoadTalentFiles());
    EXPECT_EQ(FindSpellDef("TfMainA"), pBefore);
}

TEST_F(TalentFilesTest, OnlyAnExtraPackLoadsItButReportsTheMissingMainFile)
{
    WriteTalentFile("Extra.ENC", DefText("TfOnlyExtra"));
    ASSERT_NE(CreateShell(0), nullptr);
    EXPECT_NE(FindSpellDef("TfOnlyExtra"), nullptr);
    m_Engine.ClearCaptures();
    EXPECT_FALSE(m_pShell->LoadTalentFiles());
    EXPECT_EQ(ConsoleTexts(),
              std::vector<std::string>{"Failed to read spell definitions:  servershell, 2473"});
}

// A file that does not parse is skipped with a console line (what it gave
// before its error stays); the other packs and the main file are still read.
TEST_F(TalentFilesTest, FileThatDoesNotParseIsSkipped)
{
    const std::string sBroken = "BEGIN_SPELL \"TfBroken\"\nNOT_A_KEY\n";
    WriteTalentFile("AaaBroken.enc", DefText("TfBeforeError") + sBroken);
    WriteTalentFile("TALENTDEFS.ENC", DefText("TfMainAfterBroken"));
    WriteTalentFile("Zzz.enc", DefText("TfPackAfterBroken"));
    ASSERT_NE(CreateShell(0), nullptr);
    EXPECT_NE(FindSpellDef("TfBeforeError"), nullptr);
    EXPECT_EQ(FindSpellDef("TfBroken"), nullptr);
    EXPECT_NE(FindSpellDef("TfMainAfterBroken"), nullptr);
    EXPECT_NE(FindSpellDef("TfPackAfterBroken"), nullptr);
    EXPECT_TRUE(m_Engine.ConsoleHas("AaaBroken.enc' skipped at line "))
        << ::testing::PrintToString(m_Engine.ConsoleLines());
    EXPECT_TRUE(m_Engine.ConsoleHas("(Server) Found extra Talent Pack: Zzz"));

    m_Engine.ClearCaptures();
    EXPECT_FALSE(m_pShell->LoadTalentFiles());
    // The main file was read: not the missing-file report.
    EXPECT_TRUE(ConsoleTexts().empty());

    // A main file that does not parse is reported as not read; the packs load.
    WriteTalentFile("TALENTDEFS.ENC", sBroken);
    WriteTalentFile("Zzz.enc", DefText("TfPackAfterBrokenMain"));
    m_Engine.ClearCaptures();
    EXPECT_FALSE(m_pShell->LoadTalentFiles());
    EXPECT_NE(FindSpellDef("TfPackAfterBrokenMain"), nullptr);
    EXPECT_EQ(ConsoleTexts(),
              std::vector<std::string>{"Failed to read spell definitions:  servershell, 2473"});
}

// A server that ends with no talent definition says so on its console.
TEST_F(TalentFilesTest, NoTalentsAtAllIsReported)
{
    const char* kNone = "(Server) No talent definitions were loaded: players have no talents.";
    g_SpellDefs.Clear();  // each test runs in its own process
    WriteTalentFile("TALENTDEFS.ENC", "BEGIN_SPELL \"TfBroken\"\nNOT_A_KEY\n");
    ASSERT_NE(CreateShell(0), nullptr);
    EXPECT_TRUE(m_Engine.ConsoleHas(kNone));

    WriteTalentFile("TALENTDEFS.ENC", DefText("TfOne"));
    m_Engine.ClearConsoleLines();
    EXPECT_TRUE(m_pShell->LoadTalentFiles());
    EXPECT_FALSE(m_Engine.ConsoleHas(kNone));
}

TEST_F(TalentFilesTest, EffectGroupsAreLoadedAndCached)
{
    WriteFile(DeployDir() / "clientfx.fxf", GoodFxFile());
    ASSERT_NE(CreateShell(0), nullptr);
    ASSERT_EQ(s_ClientFxGroups.size(), 2u);
    EXPECT_FLOAT_EQ(GetClientFxDuration("EXPLOSION"), 2.5f);
    EXPECT_FLOAT_EQ(GetClientFxDuration("Nothing"), 0.0f);

    // A second load keeps one copy of each group.
    m_pShell->LoadClientFxFile();
    EXPECT_EQ(s_ClientFxGroups.size(), 2u);

    EXPECT_EQ(m_pShell->CacheClientFx("explosion"), 1);
    std::vector<std::pair<uint32_t, std::string>> preloads;
    for (const auto& p : m_Engine.Preloads()) {
        EXPECT_EQ(p.m_nCache, 1u);
        preloads.emplace_back(p.m_nType, p.m_sFile);
    }
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {PRELOAD_SPRITE, "sprites\\boom.spr"},
        {PRELOAD_MODEL, "models\\rock.abc"},
        {PRELOAD_SOUND, "sounds\\single.wav"},
        {PRELOAD_SOUND, "sounds\\chunk.wav"},
    };
    EXPECT_EQ(preloads, expected);
    EXPECT_EQ(m_pShell->CacheClientFx(""), 1);
    EXPECT_EQ(m_pShell->CacheClientFx(nullptr), 1);
    EXPECT_EQ(m_Engine.Preloads().size(), expected.size());

    // Without the file there are no groups.
    std::filesystem::remove(DeployDir() / "clientfx.fxf");
    m_pShell->LoadClientFxFile();
    EXPECT_TRUE(s_ClientFxGroups.empty());
    EXPECT_FLOAT_EQ(GetClientFxDuration("Explosion"), 0.0f);

    // The file is found through the engine's file layer: its disk folder,
    // and names matched without regard to case.
    const std::filesystem::path other = DeployDir() / "other";
    std::filesystem::create_directories(other / "run");
    WriteFile(other / "CLIENTFX.FXF", GoodFxFile());
    m_Engine.SetDiskFolder((other / "run").string());
    m_pShell->LoadClientFxFile();
    EXPECT_EQ(s_ClientFxGroups.size(), 2u);
    std::filesystem::remove_all(other);
}

TEST_F(TalentFilesTest, CacheSpellDefPreloadsTheFilesItNames)
{
    ASSERT_NE(CreateShell(0), nullptr);
    const std::string sText = "BEGIN_SPELL \"TfCache\"\n"
                              "MODEL_NAME=\"models\\orb.abc\"\n"
                              "SKIN_NAME=\"skins\\orb.dtx\"\n"
                              "BEGIN_PHASE CAST\n"
                              "PHASE_LENGTH 1.0\n"
                              "BEGIN_FX \"Glow\"\n"
                              "Sprite=\"SPR|sprites\\glow.spr\"\n"
                              "Model=\"ABC|models\\ring.abc\"\n"
                              "Skin=\"DTX|skins\\ring.dtx\"\n"
                              "Sound=\"WAV|sounds\\cast.wav\"\n"
                              "MultiPlaySound=\"WAV|sounds\\cast_mp.wav\"\n"
                              "None=\"SPR|...\"\n"
                              "Short=\"SPR|\"\n"
                              "Count=3\n"
                              "END_FX\n"
                              "END_PHASE\n"
                              "END_SPELL\n";
    std::unique_ptr<CBaseSpellDef> pDef = spelltest::ParseOne(sText);
    ASSERT_NE(pDef, nullptr);
    m_pShell->CacheSpellDef(static_cast<CSpellDef*>(pDef.get()), 0);
    std::vector<std::pair<uint32_t, std::string>> preloads;
    for (const auto& p : m_Engine.Preloads()) {
        EXPECT_EQ(p.m_nCache, 0u);
        preloads.emplace_back(p.m_nType, p.m_sFile);
    }
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {PRELOAD_MODEL, "models\\orb.abc"},    {PRELOAD_TEXTURE, "skins\\orb.dtx"},
        {PRELOAD_SPRITE, "sprites\\glow.spr"}, {PRELOAD_MODEL, "models\\ring.abc"},
        {PRELOAD_TEXTURE, "skins\\ring.dtx"},  {PRELOAD_SOUND, "sounds\\cast.wav"},
    };
    EXPECT_EQ(preloads, expected);
}

}  // namespace
}  // namespace shell_test
