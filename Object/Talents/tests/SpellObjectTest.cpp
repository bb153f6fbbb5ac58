// Talent cards: teaching, a talent the player knows (single player and
// multiplayer), the set-up by totem, random cards' candidate sets and draws,
// the multiplayer deck rule and the saved candidates.
#include "Player/tests/PickupFixture.h"

#include "Framework/ObjectMsgs.h"
#include "Shell/GameClient.h"
#include "Talents/SpellDefs.h"
#include "tests/SpellTextHelpers.h"

#include <filesystem>

namespace pickup_test {
namespace {

using spelltest::MakeDef;

constexpr uint32_t kProjectileBit = 1u << 18;

class SpellObjectTest : public PickupFixture {
protected:
    static void SetUpTestSuite()
    {
        static bool s_bFilled = false;
        if (s_bFilled)
            return;
        s_bFilled = true;
        for (int n = 0; n <= 8; ++n) {
            const std::string sKey = "CardT" + std::to_string(n);
            InsertSpellDef(MakeDef(sKey.c_str(), n, 0));
        }
        InsertSpellDef(MakeDef("CardT11", TOTEM_NO_TOTEM, 0));
        // Storm talents: two built-in ones without the projectile bit, a
        // built-in one with it, and one of a talent pack.
        InsertSpellDef(MakeDef("FistsOfLightning", TOTEM_STORM, 0));
        InsertSpellDef(MakeDef("LightningStrike", TOTEM_STORM, 0));
        InsertSpellDef(MakeDef("LightningBolt", TOTEM_STORM, kProjectileBit));
        InsertSpellDef(MakeDef("PackStorm", TOTEM_STORM, 0));
        InsertSpellDef(MakeDef("SummonStormDjinns", TOTEM_NO_TOTEM, 0));
    }
    void SetUp() override
    {
        PickupFixture::SetUp();
        // The icon of one talent exists.
        const std::filesystem::path icons = DeployDir() / "run" / "Skins" / "Powerups" / "Icons";
        std::filesystem::create_directories(icons);
        shell_test::WriteText(icons / "CardT1.dtx", "icon");
    }
    CSpellObject* Card(const char* sProps, const char* sClass = "CSpellObject")
    {
        auto* p = MakeAs<CSpellObject>(sClass, "Card", sProps);
        const ObjHandle h = p ? p->m_hObject : 0;  // the card may remove itself
        RunFor(0.1f);
        return h != 0 && Exists(h) ? p : nullptr;
    }
    bool Knows(CPlayer* pPlayer, const char* sKey)
    {
        return PlayerTableHas(pPlayer->m_pClient->m_GivenTalents, sKey);
    }
};

TEST_F(SpellObjectTest, ACardTeachesItsTalentAndIsUsedUp)
{
    Start();
    CPlayer* pPlayer = EnterPlayer();
    CSpellObject* p = Card("Guid CardT6");
    ASSERT_NE(p, nullptr);
    const ObjHandle h = p->m_hObject;
    EXPECT_EQ(p->m_sFxName, CString("TO_Storm"));
    Touch(p, pPlayer->m_hObject);
    const auto got = MessagesTo(pPlayer->m_hObject, OBJMSG_PICKUP);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().payload[0], ITEM_TALENT);
    EXPECT_EQ(shell_test::ShellWorld::StringOf(got.back().payload, 1), "CardT6");
    EXPECT_TRUE(Knows(pPlayer, "CardT6"));
    EXPECT_FALSE(Exists(h));
}

TEST_F(SpellObjectTest, AKnownTalentInSinglePlayerUsesTheCardUpWithOneCommand)
{
    Start();
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(Receiver("R1"), 0u);
    pPlayer->AddTalent("CardT6");
    const size_t nPickups = MessagesTo(pPlayer->m_hObject, OBJMSG_PICKUP).size();
    CSpellObject* p = Card("Guid CardT6;Command \"MSG R1 known\"");
    const ObjHandle h = p->m_hObject;
    Touch(p, pPlayer->m_hObject);
    EXPECT_EQ(Texts(), std::vector<std::string>{"R1:known"});
    EXPECT_EQ(MessagesTo(pPlayer->m_hObject, OBJMSG_PICKUP).size(), nPickups);
    EXPECT_FALSE(Exists(h));
}

TEST_F(SpellObjectTest, AKnownTalentInMultiplayerLeavesTheCardAndRunsTheCommandEachTouch)
{
    Start(1);
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(Receiver("R1"), 0u);
    pPlayer->AddTalent("CardT6");
    CSpellObject* p = Card("Guid CardT6;Command \"MSG R1 known\"");
    EXPECT_EQ(p->m_sPickupFxName, CString("MPTalentPickUpStorm"));
    Touch(p, pPlayer->m_hObject);
    Touch(p, pPlayer->m_hObject);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"R1:known", "R1:known"}));
    EXPECT_TRUE(Exists(p->m_hObject));
    EXPECT_NE(Flags(p->m_hObject) & OBJFLAG_TOUCHNOTIFY, 0u);
}

TEST_F(SpellObjectTest, SetUpByTotem)
{
    struct Case {
        const char* sKey;
        int32_t nGame;
        bool bKept;
        const char* sFx;
        const char* sPickupFx;
        const char* sSkin;
    } cases[] = {
        {"CardT0", 0, true, "TO_Fire", "TalentPickUpFire", ""},
        {"CardT1", 0, true, "TO_Sun", "TalentPickUpSun", "Skins\\Powerups\\Icons\\CardT1.dtx"},
        {"CardT2", 0, true, "TO_Illusion", "TalentPickUpIllusion", ""},
        {"CardT3", 0, true, "TO_Science", "TalentPickUpScience", ""},
        {"CardT4", 0, true, "TO_Demonology", "TalentPickUpDemonology", ""},
        {"CardT5", 0, true, "TO_Death", "TalentPickUpDeath", ""},
        {"CardT6", 0, true, "TO_Storm", "TalentPickUpStorm", ""},
        {"CardT7", 0, true, "TO_Truth", "TalentPickUpTruth", ""},
        {"CardT8", 0, true, "TalentObject", "", ""},
        {"CardT8", 1, true, "TalentObject", "MP", ""},
        {"CardT11", 0, false, "", "", ""},
        {"NoSuchTalent", 0, false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sKey) + (c.nGame ? " multiplayer" : ""));
        Start(c.nGame);
        const std::string sProps = std::string("Guid ") + c.sKey;
        CSpellObject* p = Card(sProps.c_str());
        EXPECT_EQ(p != nullptr, c.bKept);
        if (p) {
            EXPECT_EQ(p->m_sFxName, CString(c.sFx));
            EXPECT_EQ(p->m_sPickupFxName, CString(c.sPickupFx));
            EXPECT_EQ(p->m_sSkin, CString(c.sSkin));
            EXPECT_EQ(p->m_vDims.x, 34.0f);
            EXPECT_EQ(p->m_vDims.y, 20.0f);
        }
        if (std::string(c.sKey) == "NoSuchTalent") {
            bool bLine = false;
            for (const std::string& s : m_Engine.ConsoleLines())
                bLine |= s.find("Talent Error in Object: (Card) - Could not find talent: "
                                "(NoSuchTalent)") != std::string::npos;
            EXPECT_TRUE(bLine);
        }
        m_Engine.EndWorld();
        DeleteShell();
    }
}

TEST_F(SpellObjectTest, RandomCardCandidates)
{
    Start();
    auto* p =
        MakeAs<CRandomSpellObject>("CRandomSpellObject", "Random",
                                   "Storm 1;\"Remove PROJECTILE\" 1;AddTalents \"CardT1 Nobody\"");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_Candidates, (std::set<std::string>{"FistsOfLightning", "LightningStrike"}));
    // Totem 11 only: the card is removed at its first respawn.
    auto* q =
        MakeAs<CRandomSpellObject>("CRandomSpellObject", "Djinn", "AddTalents SummonStormDjinns");
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->m_Candidates.empty());
    const ObjHandle hq = q->m_hObject;
    RunFor(0.1f);
    EXPECT_FALSE(Exists(hq));
    // Candidates survive a save and load.
    const std::vector<uint8_t> bytes = SaveBlockOf(p->m_hObject);
    auto* r = MakeAs<CRandomSpellObject>("CRandomSpellObject", "Copy", "Storm 1");
    ASSERT_EQ(LoadBlockInto(r->m_hObject, bytes), 0u);
    EXPECT_EQ(r->m_Candidates, p->m_Candidates);
    EXPECT_EQ(r->m_sTalentKey, p->m_sTalentKey);
}

TEST_F(SpellObjectTest, TwoCandidatesAlternate)
{
    Start(0);
    CPlayer* pPlayer = EnterPlayer();
    auto* p = MakeAs<CRandomSpellObject>("CRandomSpellObject", "Random",
                                         "Storm 1;\"Remove PROJECTILE\" 1;RespawnTime 1");
    RunFor(0.1f);
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        shown.push_back(p->m_sTalentKey.GetString());
        pPlayer->m_pClient->m_GivenTalents.RemoveAll();
        Touch(p, pPlayer->m_hObject);
        RunFor(1.1f);
    }
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_NE(shown[i], shown[i - 1]);
}

TEST_F(SpellObjectTest, DeckTypeDecidesWhetherCardsExistInMultiplayer)
{
    struct Case {
        const char* sDeck;
        int32_t nType;
        bool bCards;
    } cases[] = {
        {"Unlimited", DECKTYPE_UNLIMITED, false},
        {"limited", DECKTYPE_LIMITED, false},
        {"Empty", DECKTYPE_EMPTY, true},
        {"Other", DECKTYPE_EMPTY, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sDeck);
        WriteSettings(std::string("[Server]\nDMWorlds = \"shelltest\"\nDeckType = \"") + c.sDeck +
                      "\"\n");
        Start(1);
        ASSERT_NE(g_pMultiplayerShell, nullptr);
        EXPECT_EQ(g_pMultiplayerShell->m_nDeckType, c.nType);
        CSpellObject* p = Card("Guid CardT6");
        EXPECT_EQ(p != nullptr, c.bCards);
        m_Engine.EndWorld();
        DeleteShell();
    }
}

TEST_F(SpellObjectTest, AMultiplayerShellWithoutReadableSettingsDoesNotStart)
{
    std::filesystem::remove(DeployDir() / "MultiPlaySettings.txt");
    int32_t nGameType = 1;
    m_Engine.SetStartParams(&nGameType, sizeof nGameType);
    EXPECT_EQ(CreateGameServerShell(&m_Engine), nullptr);
    WriteSettings("[Server\nDeckType = ");
    EXPECT_EQ(CreateGameServerShell(&m_Engine), nullptr);
    EXPECT_EQ(DeckTypeOf("UNLIMITED"), DECKTYPE_UNLIMITED);
}

}  // namespace
}  // namespace pickup_test
