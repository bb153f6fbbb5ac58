// The talent-definition reader: key lines, phases, FX blocks, effect blocks
// and the error paths.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/SpellTextHelpers.h"

using namespace spelltest;

namespace {

const CBaseEffect* FirstEffect(const CBaseSpellDef& def)
{
    const CBaseSpellDef::Phase* pPhase = def.m_Phases.First();
    return pPhase ? static_cast<const CBaseEffect*>(pPhase->m_Effects.First()) : nullptr;
}

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

}  // namespace

TEST(SpellParser, ErrorPathsRefuseTheDefinitionWhole)
{
    const std::string good = "BEGIN_SPELL \"A\"\nEND_SPELL\n";
    struct Case {
        const char* name;
        std::string text;
        size_t nTaken;
        const char* error;  // expected last error; "" for a failure without a message
    };
    const Case cases[] = {
        {"empty text", "", 0, ""},
        {"only comments", "// nothing\n/* here */\n", 0, ""},
        {"no BEGIN_SPELL", "NAME=\"x\"\n", 0, ""},
        {"third has a formatting error", good + good + "BEGIN_SPELL \"C\"\nSPEED=5\nEND_SPELL\n", 2,
         "Formatting error in the spelldef file was encountered: line(6), token expected(6), "
         "token found(4)"},
        {"modifier GLYPH", "BEGIN_SPELL \"A\"\nMODIFIER=GLYPH\nEND_SPELL\n", 0, ""},
        {"reserved keyword as key", "BEGIN_SPELL \"A\"\nTARGET_EFFECT=1\nEND_SPELL\n", 0, ""},
        {"FX value TRUE", InPhase("BEGIN_FX \"F\"\nOn=TRUE\nEND_FX\n"), 0, ""},
        {"phase word missing", "BEGIN_SPELL \"A\"\nBEGIN_PHASE\nEND_PHASE\nEND_SPELL\n", 0,
         "Formatting error in the spelldef file was encountered: line(3), token expected(66), "
         "token found(14)"},
        {"effect value of the wrong class", InPhase("BEGIN_EFFECT REPULSE\nRadius=5\nEND_EFFECT\n"),
         0,
         "Formatting error in the spelldef file was encountered: line(4), token expected(6), "
         "token found(4)"},
        // The end of the input where a key, a phase entry or an effect
        // parameter is due fails without a message; inside an FX block it
        // starts a parameter whose "=" is missing.
        {"no END_SPELL", "BEGIN_SPELL \"A\"\nNAME=\"x\"\n", 0, ""},
        {"last line without line feed", good + "BEGIN_SPELL \"B\"\nEND_SPELL", 1, ""},
        {"ends inside a phase", "BEGIN_SPELL \"A\"\nBEGIN_PHASE CAST\n", 0, ""},
        {"ends inside an effect",
         "BEGIN_SPELL \"A\"\nBEGIN_PHASE CAST\nBEGIN_EFFECT BLOCK\ntmStart=1.0\n", 0, ""},
        {"ends inside an FX block", "BEGIN_SPELL \"A\"\nBEGIN_PHASE CAST\nBEGIN_FX \"F\"\nAb=1\n",
         0,
         "Formatting error in the spelldef file was encountered: line(4), token expected(3), "
         "token found(1)"},
        {"ends before an FX value", "BEGIN_SPELL \"A\"\nBEGIN_PHASE CAST\nBEGIN_FX \"F\"\nAb=\n", 0,
         ""},
        {"line longer than the buffer",
         "BEGIN_SPELL \"A\"\nNAME=\"" + std::string(300, 'n') + "\"\nEND_SPELL\n", 0,
         "SpellParser (2):  Bad symbol encountered."},
        {"too many phases",
         "BEGIN_SPELL \"A\"\n" + Repeat("BEGIN_PHASE CAST\nEND_PHASE\n", 256) + "END_SPELL\n", 0,
         "SpellParser (512):  More than 255 phases in a definition."},
        {"too many effects", InPhase(Repeat("BEGIN_EFFECT BLOCK\nEND_EFFECT\n", 256)), 0,
         "SpellParser (513):  More than 255 effect blocks in a phase."},
        {"too many FX parameters", InPhase("BEGIN_FX \"F\"\n" + Repeat("Ab=1\n", 256) + "END_FX\n"),
         0, "SpellParser (259):  More than 255 parameters in an FX block."},
    };
    for (const Case& c : cases) {
        CCountedDef::s_nLive = 0;
        {
            ParseResult r = ParseText(c.text);
            EXPECT_FALSE(r.bOk) << c.name;
            EXPECT_EQ(r.defs.size(), c.nTaken) << c.name;
            EXPECT_EQ(r.sError, c.error) << c.name;
            // Only the definitions taken are alive: nothing half-read survives.
            EXPECT_EQ(CCountedDef::s_nLive, static_cast<int>(c.nTaken)) << c.name;
        }
        EXPECT_EQ(CCountedDef::s_nLive, 0) << c.name;
    }
}

TEST(SpellParser, LimitsAreInclusive)
{
    ParseResult r = ParseText("BEGIN_SPELL \"A\"\n" + Repeat("BEGIN_PHASE CAST\nEND_PHASE\n", 255) +
                              "END_SPELL\n");
    ASSERT_TRUE(r.bOk) << r.sError;
    EXPECT_EQ(r.defs[0]->m_nPhases, 255);
    EXPECT_EQ(r.defs[0]->m_Phases.GetCount(), 255);
}

TEST(SpellParser, DeclinedDefinitionsAreDestroyed)
{
    CCountedDef::s_nLive = 0;
    ParseResult r = ParseText("BEGIN_SPELL \"A\"\nEND_SPELL\nBEGIN_SPELL \"B\"\nEND_SPELL\n", true);
    EXPECT_TRUE(r.bOk);
    EXPECT_TRUE(r.defs.empty());
    EXPECT_EQ(CCountedDef::s_nLive, 0);
}

TEST(SpellParser, KeyLines)
{
    std::unique_ptr<CBaseSpellDef> def = ParseOne(
        "BEGIN_SPELL \"Key\"\n"
        "SUBTYPE=NONE\nMODIFIER=NONE\nKESMIR=40\nSPEED=5.0\nTOTEM_TYPE=ICE,3\n"
        "CASTER_KESMIR_COST=1\nCASTER_HEALTH_COST=2\nTARGET_KESMIR_COST=3\nTARGET_HEALTH_COST=-4\n"
        "SPELL_TYPE=TARGETACTIVATEABLE\nSPELL_BITS=0xFFFFFFFF\nLINK_ID=0x1ff\n"
        "NAME=\"first\"\nNAME=\"second\"\nLOOP_COUNT=-2\n"
        "END_SPELL\n");
    ASSERT_TRUE(def);
    EXPECT_EQ(def->m_sKey, "Key");
    EXPECT_EQ(def->m_nSubType, SUBTYPE_NONE);
    EXPECT_EQ(def->m_nModifier, MODIFIER_NONE);
    EXPECT_EQ(def->m_nHealth, 40);
    EXPECT_EQ(def->m_fSpeed, 5.0f);
    EXPECT_EQ(def->m_nTotem, TOTEM_ICE);
    EXPECT_EQ(def->m_nTotemLevel, 3);
    EXPECT_EQ(def->m_nCasterKesmirCost, 1);
    EXPECT_EQ(def->m_nCasterHealthCost, 2);
    EXPECT_EQ(def->m_nTargetKesmirCost, 3);
    EXPECT_EQ(def->m_nTargetHealthCost, -4);
    EXPECT_EQ(def->m_nSpellType, SPELLTYPE_TARGETACTIVATEABLE);
    EXPECT_EQ(def->m_dwSpellBits, 0xFFFFFFFFu);
    EXPECT_EQ(def->m_dwLinkId, 0x1FFu);
    EXPECT_EQ(def->m_sName, "second");  // a key given twice keeps its last value
    EXPECT_EQ(def->m_nLoopCount, -2);
    EXPECT_EQ(def->m_nPhases, 0);
}

TEST(SpellParser, FxParametersAndPooledNames)
{
    const std::string body = "BEGIN_FX \"Glow\"\nNAME=1\nMask=0xff\nSize=1.5\nSound=\"WAV|a.wav\"\n"
                             "Color=<1.0 , 2.0, 3.0>\nTint=<1, 2, 3, 4>\nPulse=0.5, 0x10\nEND_FX\n";
    std::unique_ptr<CBaseSpellDef> a = ParseOne(InPhase(body, "A"));
    std::unique_ptr<CBaseSpellDef> b = ParseOne(InPhase(body, "B"));
    ASSERT_TRUE(a && b);
    const CBaseSpellDef::Fx* pFx = a->m_Phases.First()->m_FxList.First();
    EXPECT_STREQ(pFx->m_pszName, "Glow");
    EXPECT_EQ(pFx->m_nParams, 7);

    zGDListIter<CBaseSpellDef::Id> it(pFx->m_Params);
    const CBaseSpellDef::Id* p = it.Step(0);
    EXPECT_STREQ(p->m_pszName, "NAME");  // a keyword as a parameter name
    EXPECT_EQ(p->m_nType, FXPARAM_INT);
    EXPECT_EQ(p->m_Value.n, 1);
    p = it.Step(1);
    EXPECT_EQ(p->m_nType, FXPARAM_HEX);
    EXPECT_EQ(p->m_Value.dw, 0xFFu);
    p = it.Step(1);
    EXPECT_EQ(p->m_nType, FXPARAM_REAL);
    EXPECT_EQ(p->m_Value.f[0], 1.5f);
    p = it.Step(1);
    EXPECT_EQ(p->m_nType, FXPARAM_STRING);
    EXPECT_STREQ(p->m_Value.psz, "WAV|a.wav");
    p = it.Step(1);
    EXPECT_EQ(p->m_nType, FXPARAM_VECTOR3);  // a blank before a comma stops the pattern
    EXPECT_EQ(p->m_Value.f[0], 1.0f);
    EXPECT_EQ(p->m_Value.f[1], 0.0f);
    EXPECT_EQ(p->m_Value.f[2], 0.0f);
    p = it.Step(1);
    EXPECT_EQ(p->m_nType, FXPARAM_VECTOR4);
    EXPECT_EQ(p->m_Value.f[3], 4.0f);
    p = it.Step(1);
    EXPECT_EQ(p->m_nType, FXPARAM_REAL_HEX);
    EXPECT_EQ(p->m_Value.pair.f, 0.5f);
    EXPECT_EQ(p->m_Value.pair.dw, 0x10u);

    // A definition read holds its own texts: the pool takes nothing from
    // one that is refused. Once taken (the table pools them), equal texts
    // in different definitions share one pooled copy.
    const CBaseSpellDef::Fx* pOther = b->m_Phases.First()->m_FxList.First();
    EXPECT_NE(pOther->m_pszName, pFx->m_pszName);
    const int nPooled = CountPooledSpellStrings();
    const std::unique_ptr<CBaseSpellDef> c = ParseOne(InPhase(
        "BEGIN_FX \"NeverPooledFx\"\nNeverPooledParam=\"NeverPooledValue\"\nEND_FX\n", "C"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(CountPooledSpellStrings(), nPooled);
    a->PoolTexts();
    b->PoolTexts();
    EXPECT_TRUE(a->m_HeldTexts.empty());
    EXPECT_EQ(pOther->m_pszName, pFx->m_pszName);
    EXPECT_STREQ(pFx->m_pszName, "Glow");
    EXPECT_EQ(pOther->m_Params.First()->m_pszName, pFx->m_Params.First()->m_pszName);
    EXPECT_EQ(pFx->m_Params.First()->m_pszName, PoolSpellString("NAME"));
}

// A quoted parameter name is written bare: one that would not read back
// that way is refused; one that does reads as the same name.
TEST(SpellParser, QuotedFxParameterNamesMustReadBack)
{
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"\"Size\"", true},    {"\"NAME\"", true}, {"\"a b\"", false},
        {"\"END_FX\"", false}, {"\"5x\"", false},  {"\"a\tb\"", false},
    };
    for (const auto& c : cases) {
        const std::string text =
            InPhase(std::string("BEGIN_FX \"Glow\"\n") + c.name + "=1\nEND_FX\n");
        ParseResult r = ParseText(text);
        EXPECT_EQ(r.bOk, c.ok) << c.name;
        if (c.ok) {
            ASSERT_EQ(r.defs.size(), 1u);
            std::unique_ptr<CBaseSpellDef> again = ParseOne(r.defs[0]->GetCanonicalText());
            ASSERT_TRUE(again) << c.name;
        } else {
            EXPECT_NE(r.sError.find("cannot be written back"), std::string::npos) << r.sError;
        }
    }
}

TEST(SpellParser, EffectTypeWordMissing)
{
    ParseResult r = ParseText(InPhase("BEGIN_EFFECT Unknown\nAmount=3\nEND_EFFECT\n"));
    ASSERT_TRUE(r.bOk);
    EXPECT_EQ(r.sError,
              "Formatting error in the spelldef file was encountered: line(3), token expected(15), "
              "token found(2)");
    const CBaseEffect* pEffect = FirstEffect(*r.defs[0]);
    ASSERT_NE(pEffect, nullptr);
    EXPECT_EQ(pEffect->m_nEffectType, EFFECT_ALTER_ATTRIBUTES);
    EXPECT_EQ(static_cast<const CAlterAttributes*>(pEffect)->m_nAmount, 3);

    r = ParseText(InPhase("BEGIN_EFFECT TARGET\nEND_EFFECT\n"));
    ASSERT_TRUE(r.bOk);
    EXPECT_NE(r.sError.find("token found(21)"), std::string::npos);
    EXPECT_EQ(FirstEffect(*r.defs[0])->m_nEffectType, EFFECT_ATTACH_DAMAGE_OBJECT);
}

// One round trip per effect kind: read, write, read again, write again.
TEST(SpellParser, EffectRoundTrips)
{
    struct Case {
        const char* keyword;
        const char* body;
        std::function<void(const CBaseEffect&)> check;
    };
    const Case cases[] = {
        {"ALTER_ATTRIBUTES",
         "tmStart=0.5\nDuration=2.0\nRate=0.25\nattribute=LEVITATE\nAMOUNT=-3\nFloat=1.5\nFloat1=2."
         "5\n"
         "Affectee=CONE\nMisspelt=7\n",
         [](const CBaseEffect& e) {
             auto& x = static_cast<const CAlterAttributes&>(e);
             EXPECT_EQ(x.m_nAttribute, ATTRIBUTE_LEVITATE);
             EXPECT_EQ(x.m_nAmount, -3);
             EXPECT_EQ(x.m_nAffectee, AFFECTEE_CONE);
             EXPECT_EQ(x.m_fRate, 0.25f);
             EXPECT_EQ(x.m_fFloat1, 2.5f);
         }},
        {"ALTER_ATTRIBUTES", "",
         [](const CBaseEffect& e) {
             auto& x = static_cast<const CAlterAttributes&>(e);
             EXPECT_EQ(x.m_nAttribute, ATTRIBUTE_HEALTH);
             EXPECT_EQ(x.m_nAffectee, AFFECTEE_TARGET);
             EXPECT_EQ(x.m_nAmount, 0);
             EXPECT_EQ(x.m_fDuration, 0.0f);
         }},
        {"ATTACH_DAMAGE_OBJECT",
         "Duration=2.0\nModelName=\"m.abc\"\nVisible=TRUE\nScale=0.5\nNodeName=\"n\"\nDamage=9\n"
         "SkinName=\"s.dtx\"\n",
         [](const CBaseEffect& e) {
             auto& x = static_cast<const CAttachDamageObject&>(e);
             EXPECT_EQ(x.m_fDuration, 0.0f);
             EXPECT_EQ(x.m_fDamageDuration, 2.0f);
             EXPECT_EQ(x.m_bVisible, 1);
             EXPECT_EQ(x.m_sSkinName, "s.dtx");
             EXPECT_EQ(x.m_nDamage, 9);
         }},
        {"SUMMON", "ObjectName=\"Wolf\"\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(static_cast<const CSummon&>(e).m_sObjectName, "Wolf");
         }},
        {"BLOCK", "tmStart=1.0\nDuration=4.0\nRate=0.5\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(e.m_fStart, 1.0f);
             EXPECT_EQ(e.m_fDuration, 4.0f);
             EXPECT_EQ(e.m_fRate, 0.5f);
         }},
        {"SPAWN_SPELL",
         "Name=\"Ember\"\nOffset=<1.0 , 2.0, 3.0>\nDirection=<0, 1, -1e1>\nYLock=1\n",
         [](const CBaseEffect& e) {
             auto& x = static_cast<const CSpawnSpell&>(e);
             EXPECT_EQ(x.m_sName, "Ember");
             EXPECT_EQ(x.m_vOffset[0], 1.0f);  // the blank before the comma stops the pattern
             EXPECT_EQ(x.m_vOffset[1], 0.0f);
             EXPECT_EQ(x.m_vDirection[2], -10.0f);
             EXPECT_EQ(x.m_nYLock, 1);
         }},
        {"SHIELD_BREAK", "tmStart=0.5\nDuration=3.0\nRate=1.0\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(e.m_fStart, 0.5f);
             EXPECT_EQ(e.m_fDuration, 0.0f);
             EXPECT_EQ(e.m_fRate, 0.0f);
         }},
        {"SET_STRING", "String=\"hello world\"\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(static_cast<const CSetString&>(e).m_sString, "hello world");
         }},
        {"SEND_MESSAGE", "Message=\"TRIGGER door\"\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(static_cast<const CSendMessage&>(e).m_sMessage, "TRIGGER door");
         }},
        {"ENV_EFFECT",
         "FxId=300\nShape=LINE\nAttribute=HIDDEN\nRadius=64\nGrowthDuration=1.0\nRateOfEffect=0."
         "25\n",
         [](const CBaseEffect& e) {
             auto& x = static_cast<const CEnviroEffect&>(e);
             EXPECT_EQ(x.m_nFxId, 44);
             EXPECT_EQ(x.m_nShape, SHAPE_LINE);
             EXPECT_EQ(x.m_nAttribute, ATTRIBUTE_HIDDEN);
             EXPECT_EQ(x.m_nRadius, 64);
         }},
        {"ENV_EFFECT", "Attribute=DISPEL\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(static_cast<const CEnviroEffect&>(e).m_nAttribute, ATTRIBUTE_DISPEL);
         }},
        {"SHAPESHIFT", "Duration=6.0\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(static_cast<const CShapeShift&>(e).m_fShiftDuration, 6.0f);
             EXPECT_EQ(e.m_fDuration, 0.0f);
         }},
        {"REFLECT", "Duration=3.0\nRadius=50.0\nSpeedMultiplier=2.0\nSpeedUpDuration=1.0\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(e.m_fDuration, 3.0f);
             EXPECT_EQ(e.m_fRate, 3.0f);
             EXPECT_EQ(static_cast<const CReflect&>(e).m_fSpeedMultiplier, 2.0f);
         }},
        {"INVULNERABILITY", "Duration=5.0\nTotem=STORM\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(static_cast<const CInvulnerability&>(e).m_nTotem, TOTEM_STORM);
             EXPECT_EQ(e.m_fDuration, 5.0f);
         }},
        {"SUPRESS", "Duration=4.0\nTotem=NO_TOTEM\nRadius=300.0\n",
         [](const CBaseEffect& e) {
             auto& x = static_cast<const CSupress&>(e);
             EXPECT_EQ(x.m_nTotem, TOTEM_NO_TOTEM);
             EXPECT_EQ(x.m_fRate, 4.0f);
             EXPECT_EQ(x.m_fRadius, 300.0f);
         }},
        {"REPULSE", "Duration=3.0\nRadius=200.0\nAccel=9.5\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(e.m_fDuration, 3.0f);
             EXPECT_EQ(e.m_fRate, 0.01f);
             EXPECT_EQ(static_cast<const CRepulse&>(e).m_fAccel, 9.5f);
         }},
        {"TELEKINESIS", "tmStart=0.75\n",
         [](const CBaseEffect& e) { EXPECT_EQ(e.m_fStart, 0.75f); }},
        {"COUNTERACTALL", "tmStart=0.75\nRate=1.0\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(e.m_fStart, 0.75f);
             EXPECT_EQ(e.m_fRate, 0.0f);
         }},
        {"CLONE", "NumClones=3\nRadius=40.0\nLifespan=10.0\n",
         [](const CBaseEffect& e) {
             auto& x = static_cast<const CClone&>(e);
             EXPECT_EQ(x.m_nNumClones, 3);
             EXPECT_EQ(x.m_fLifespan, 10.0f);
         }},
        {"SHIELDIMPACT", "Fx=\"ShieldHit\"\n",
         [](const CBaseEffect& e) {
             EXPECT_EQ(static_cast<const CShieldImpact&>(e).m_sFx, "ShieldHit");
         }},
        {"RESOLUTION_END", "tmStart=0.1\nDuration=0.2\nRate=0.3\n",
         [](const CBaseEffect& e) { EXPECT_EQ(e.m_fRate, 0.3f); }},
    };
    std::set<int> kinds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        std::unique_ptr<CBaseSpellDef> first = ParseOne(
            InPhase(std::string("BEGIN_EFFECT ") + c.keyword + "\n" + c.body + "END_EFFECT\n"));
        ASSERT_TRUE(first);
        const std::string text = first->GetCanonicalText();
        std::unique_ptr<CBaseSpellDef> second = ParseOne(text);
        ASSERT_TRUE(second) << text;
        EXPECT_EQ(second->GetCanonicalText(), text);
        const CBaseEffect* pEffect = FirstEffect(*second);
        ASSERT_NE(pEffect, nullptr);
        EXPECT_STREQ(GetEffectType(pEffect->m_nEffectType)->pszKeyword, c.keyword);
        EXPECT_EQ(second->m_Phases.First()->m_nEffects, 1);
        kinds.insert(pEffect->m_nEffectType);
        c.check(*FirstEffect(*first));
        c.check(*pEffect);
    }
    EXPECT_EQ(kinds.size(), static_cast<size_t>(NUM_EFFECT_TYPES));
}
