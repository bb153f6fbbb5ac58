// Effect execution on the in-process engine: the scheduler's tick and end
// moments, the start prelude, the messages of the effect types, the area
// affectees against a brute-force check, one-shot damage, invisibility's
// fade, damage objects, summons and a talent that spawns itself.
#include "Talents/tests/EffectTestWorld.h"

#include "Framework/ObjectQueries.h"

#include <cmath>
#include <set>

using namespace effect_test;

namespace {

class SpellEffectsTest : public EffectWorld {
protected:
    // A target-affecting talent with one active phase holding the effects.
    static std::string Targeting(const std::string& sKey, float fLength,
                                 const std::string& sEffects,
                                 const std::string& sKeys = "MODIFIER=NONE\n")
    {
        return Talent(sKey, "SPELL_TYPE=TARGETING\nSUBTYPE=NONE\n" + sKeys,
                      {{0.0f, ""}, {fLength, sEffects}, {0.25f, ""}});
    }
    static std::string Alter(const std::string& sParams)
    {
        return Effect("ALTER_ATTRIBUTES", sParams);
    }

    int CountOfClass(const char* sClass)
    {
        int n = 0;
        for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
            n += ObjectDerivesFrom(h, sClass) ? 1 : 0;
        return n;
    }
};

// ---------------------------------------------------------------------------
// Scheduling

TEST_F(SpellEffectsTest, TicksAndEndsByUpdate)
{
    struct Case {
        const char* sName;
        std::string sEffect;
        float fPhase;
        std::vector<int> ticks;  // frames (0.25 s each) with a tick
        std::vector<int> ends;   // frames with the end action
    } kCases[] = {
        // Start time 0 is not passed in the update the phase starts in.
        {"rate 0: one tick, then the end", "tmStart=0.0\nRate=0.0\n", 10.0f, {1}, {1}},
        {"rate 0, duration 5: one tick", "tmStart=0.0\nDuration=5.0\nRate=0.0\n", 10.0f, {1}, {1}},
        // 0.5 is not greater than 0.5: the start waits for 0.75.
        {"start time reached exactly", "tmStart=0.5\n", 10.0f, {3}, {3}},
        // The last tick is the first due tick after start + duration.
        {"duration 1, rate 0.5", "tmStart=0.0\nDuration=1.0\nRate=0.5\n", 10.0f, {1, 3, 5}, {5}},
        // No duration: ticks until the phase ends, and no end action.
        {"rate 1 until the phase ends", "tmStart=0.0\nRate=1.0\n", 2.5f, {1, 5, 9}, {}},
    };
    StartWorld();
    const ObjHandle hCaster = SpawnRec("Caster", {0, 0, 0})->m_hObject;
    const ObjHandle hTarget = SpawnRec("Target", {300, 0, 0})->m_hObject;
    int nKey = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sName);
        const std::string sKey = "TiSched" + std::to_string(nKey++);
        AddTalents(Targeting(
            sKey, c.fPhase, Alter("Affectee=TARGET\nAttribute=LEVITATE\nFloat=2.0\n" + c.sEffect)));
        Inbox().clear();
        ASSERT_NE(Cast(sKey.c_str(), hCaster, hTarget), 0u);
        std::vector<int> ticks, ends;
        // The resolution outlives 1 s after its start; stop before the
        // instance's clean-up ends a levitation that is still on.
        for (int nFrame = 1; nFrame <= 12; ++nFrame) {
            const size_t nTicks = Got(hTarget, OBJMSG_LEVITATE).size();
            const size_t nEnds = Got(hTarget, OBJMSG_ENDLEVITATE).size();
            m_Engine.RunFrame();
            for (size_t i = nTicks; i < Got(hTarget, OBJMSG_LEVITATE).size(); ++i)
                ticks.push_back(nFrame);
            for (size_t i = nEnds; i < Got(hTarget, OBJMSG_ENDLEVITATE).size(); ++i)
                ends.push_back(nFrame);
        }
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(ends, c.ends);
        m_Engine.RunFrames(8);
    }
}

TEST_F(SpellEffectsTest, RestartAfterLoadStartsRunningEffectsAndALastOneStillToCome)
{
    // The last effect, a one-shot, started before the restart (0.25) or
    // still to come (2.0): the first must not land again, the second lands
    // once when its time comes.
    struct Case {
        const char* sKey;
        const char* sLastStart;
        size_t nAtRestart;  // ALTERKESMIR messages up to the restart
        size_t nAfter;      // and in all, well after its start time
    };
    const Case cases[] = {{"TiRestartRan", "0.25", 1, 1}, {"TiRestartToCome", "2.0", 0, 1}};
    StartWorld();
    const ObjHandle hCaster = SpawnRec("Caster", {0, 0, 0})->m_hObject;
    std::string sTalents;
    for (const Case& c : cases)
        sTalents += Targeting(
            c.sKey, 10.0f,
            Alter("Affectee=TARGET\nAttribute=LEVITATE\ntmStart=0.0\nDuration=3.0\nRate=1.0\n") +
                Alter(std::string("Affectee=TARGET\nAttribute=KESMIR\nAmount=1\ntmStart=") +
                      c.sLastStart + "\n"));
    AddTalents(sTalents);
    float fX = 300.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sKey);
        const ObjHandle hTarget = SpawnRec(c.sKey, {fX, 0, 0})->m_hObject;
        fX += 300.0f;
        const ObjHandle h = Cast(c.sKey, hCaster, hTarget);
        m_Engine.RunFrames(4);  // phase time 1.0
        EXPECT_EQ(Got(hTarget, OBJMSG_LEVITATE).size(), 1u);
        EXPECT_EQ(Got(hTarget, OBJMSG_ALTERKESMIR).size(), c.nAtRestart);
        InModule([&] { Inst(h)->RestartEffects(); });
        m_Engine.RunFrame();
        // The levitation (0 < 1.0 < 3.0) runs again and ticks at once.
        EXPECT_EQ(Got(hTarget, OBJMSG_LEVITATE).size(), 2u);
        EXPECT_EQ(Got(hTarget, OBJMSG_ALTERKESMIR).size(), c.nAtRestart) << "started again";
        m_Engine.RunFrames(8);  // phase time past 2.0
        EXPECT_EQ(Got(hTarget, OBJMSG_ALTERKESMIR).size(), c.nAfter);
    }
}

TEST_F(SpellEffectsTest, TheStartPreludeOnAFriendlyTargetStopsEverythingButTheStart)
{
    StartWorld();
    const ObjHandle hCaster = SpawnRec("Caster", {0, 0, 0})->m_hObject;
    RecActor* pFriend = SpawnRec("Friend", {300, 0, 0});
    pFriend->GetDamage().m_nProtectTotem = TOTEM_FIRE;  // the talent's totem
    AddTalents(Targeting("TiBinding", 10.0f,
                         Effect("INVULNERABILITY", "Duration=2.0\n") +
                             Alter("Affectee=TARGET\nAttribute=HEALTH\nAmount=-10\nRate=0.25\n"),
                         ""));
    const ObjHandle h = Cast("TiBinding", hCaster, pFriend->m_hObject);
    m_Engine.RunFrames(4);
    EXPECT_EQ(Got(pFriend->m_hObject, OBJMSG_INVULNERABILITY).size(), 1u);  // the start ran
    EXPECT_TRUE(Got(pFriend->m_hObject, OBJMSG_ALTERHEALTH).empty());
    EXPECT_EQ(m_Engine.ObjectOf(h), nullptr);
}

// ---------------------------------------------------------------------------
// Messages of the types

TEST_F(SpellEffectsTest, EachTypeSendsItsMessageFromTheInstance)
{
    struct Case {
        const char* sEffect;
        uint32_t nId;  // the message the target gets
        float fValue;  // its float payload where it has one
    } kCases[] = {
        {"ALTER_ATTRIBUTES\nAttribute=KESMIR\nAmount=-7\n", OBJMSG_ALTERKESMIR, -7.0f},
        {"ALTER_ATTRIBUTES\nAttribute=HEALTH\nAmount=3\n", OBJMSG_ALTERHEALTH, 3.0f},
        {"ALTER_ATTRIBUTES\nAttribute=HIDDEN\n", OBJMSG_UNHIDE, 0.0f},
        {"ALTER_ATTRIBUTES\nAttribute=DISPEL\n", OBJMSG_DISPEL, 0.0f},
        {"ALTER_ATTRIBUTES\nAttribute=LEVITATE\nFloat=12.5\n", OBJMSG_LEVITATE, 12.5f},
        {"ALTER_ATTRIBUTES\nAttribute=MOTION\nAmount=50\n", OBJMSG_MOTIONEFFECT, 0.0f},
        {"SEND_MESSAGE\nMessage=\"MindsEye\"\n", OBJMSG_MINDSEYE, 0.0f},
        {"SEND_MESSAGE\nMessage=\"mindseye\"\n", 0, 0.0f},
        {"INVULNERABILITY\nDuration=2.0\n", OBJMSG_INVULNERABILITY, 0.0f},
        {"TELEKINESIS\n", OBJMSG_TELEKINESIS, 0.0f},
        {"COUNTERACTALL\n", OBJMSG_COUNTERACTALL, 0.0f},
        {"SHIELD_BREAK\n", OBJMSG_SHIELDBREAK, 0.0f},
    };
    StartWorld();
    const ObjHandle hCaster = SpawnRec("Caster", {0, 0, 0})->m_hObject;
    int nKey = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sEffect);
        RecActor* pTarget = SpawnRec("Target", {300, 0, 0});
        const ObjHandle hTarget = pTarget->m_hObject;
        const std::string sKey = "TiType" + std::to_string(nKey++);
        AddTalents(
            Targeting(sKey, 10.0f, "BEGIN_EFFECT " + std::string(c.sEffect) + "END_EFFECT\n"));
        const ObjHandle h = Cast(sKey.c_str(), hCaster, hTarget);
        m_Engine.RunFrames(2);
        const std::vector<Received> got = Got(hTarget, c.nId);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].hFrom, h);
        EXPECT_FLOAT_EQ(got[0].fValue, c.fValue);
        if (c.nId == OBJMSG_MOTIONEFFECT) {
            ASSERT_EQ(pTarget->m_MotionInfos.GetCount(), 1);
            EXPECT_FLOAT_EQ(pTarget->m_MotionInfos.First()->m_Value->m_fFactor, 0.5f);
        }
        m_Engine.DeleteObject(hTarget);
        m_Engine.RunFrame();
    }
}

TEST_F(SpellEffectsTest, AreaAffecteesMatchABruteForceCheck)
{
    StartWorld();
    const ObjHandle hCaster = SpawnRec("Caster", {-2000, 0, 0})->m_hObject;
    std::vector<ObjHandle> actors;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
            actors.push_back(
                SpawnRec("A", {-150.0f + 50.0f * i, 25.0f * (j % 3), -150.0f + 50.0f * j})
                    ->m_hObject);
    const Vector vPoint{10.0f, 0.0f, -20.0f};
    struct Case {
        const char* sShape;
        float f, f1;
        std::function<bool(const Vector& p, const Vector& d)> expected;  // position, half sizes
    } kCases[] = {
        {"SPHERE", 90.0f, 0.0f,
         [&](const Vector& p, const Vector& d) {
             float s = 0;
             for (int a = 0; a < 3; ++a) {
                 const float c = (&vPoint.x)[a], lo = (&p.x)[a] - (&d.x)[a],
                             hi = (&p.x)[a] + (&d.x)[a];
                 const float q = std::clamp(c, lo, hi) - c;
                 s += q * q;
             }
             return s < 90.0f * 90.0f;
         }},
        {"CYLINDER", 70.0f, 10.0f,
         [&](const Vector& p, const Vector& d) {
             const float dx = p.x - vPoint.x, dz = p.z - vPoint.z;
             return vPoint.y - 10.0f <= p.y + d.y && vPoint.y + 10.0f >= p.y - d.y &&
                    std::sqrt(dx * dx + dz * dz) <= 70.0f + std::sqrt(d.x * d.x + d.z * d.z);
         }},
        {"SQUARE", 60.0f, 5.0f,
         [&](const Vector& p, const Vector& d) {
             return std::fabs(p.x - vPoint.x) < 60.0f + d.x &&
                    std::fabs(p.y - vPoint.y) < 5.0f + d.y &&
                    std::fabs(p.z - vPoint.z) < 60.0f + d.z;
         }},
    };
    int nKey = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sShape);
        const std::string sKey = "TiShape" + std::to_string(nKey++);
        AddTalents(Talent(sKey, "SPELL_TYPE=POINT\nSUBTYPE=NONE\nMODIFIER=NONE\n",
                          {{0.0f, ""},
                           {10.0f, Alter("Attribute=HEALTH\nAmount=1\nAffectee=" +
                                         std::string(c.sShape) + "\nFloat=" + std::to_string(c.f) +
                                         "\nFloat1=" + std::to_string(c.f1) + "\n")},
                           {0.25f, ""}}));
        Inbox().clear();
        ASSERT_NE(Cast(sKey.c_str(), hCaster, 0, vPoint), 0u);
        m_Engine.RunFrames(2);
        int nReached = 0;
        for (const ObjHandle h : actors) {
            Vector d{};
            m_Engine.GetExtents(h, &d);
            const bool bExpected = c.expected(PosOf(h), d);
            EXPECT_EQ(Got(h, OBJMSG_ALTERHEALTH).size(), bExpected ? 1u : 0u)
                << PosOf(h).x << " " << PosOf(h).z;
            nReached += bExpected ? 1 : 0;
        }
        EXPECT_GT(nReached, 0);
        EXPECT_LT(nReached, static_cast<int>(actors.size()));
        m_Engine.RunFrames(8);
    }
}

TEST_F(SpellEffectsTest, ASelfAreaSparesItsCasterAndOneShotDamageHitsOnce)
{
    StartWorld();
    RecActor* pCaster = SpawnRec("Caster", {0, 0, 0});
    RecActor* pNear = SpawnRec("Near", {60, 0, 0});
    RecActor* pShielded = SpawnRec("Shielded", {-60, 0, 0});
    const std::string sHurt = Alter("Attribute=HEALTH\nAmount=-5\nAffectee=SPHERE\nFloat=150.0\n");
    AddTalents(Talent("TiNova", "SPELL_TYPE=SELF\nSUBTYPE=NONE\nMODIFIER=NONE\n",
                      {{0.0f, ""}, {10.0f, sHurt + sHurt}, {0.25f, ""}}));
    const ObjHandle h = Cast("TiNova", pCaster->m_hObject, 0, {}, false);
    // A shield of the shielded actor took this instance's hit already.
    InModule([&] {
        CILink* pLink = NewLink();
        pLink->Link(h, pShielded->m_hObject);
        Inst(h)->m_DamagedList.AddTail(pLink);
        Inst(h)->StartCast();
    });
    m_Engine.RunFrames(3);
    EXPECT_TRUE(Got(pCaster->m_hObject, OBJMSG_ALTERHEALTH).empty());
    EXPECT_EQ(Got(pNear->m_hObject, OBJMSG_ALTERHEALTH).size(), 1u);  // two effects, one hit
    EXPECT_TRUE(Got(pShielded->m_hObject, OBJMSG_ALTERHEALTH).empty());
}

TEST_F(SpellEffectsTest, AnAreaOfATalentThatIsNotSelfCanHitItsCaster)
{
    StartWorld();
    RecActor* pCaster = SpawnRec("Caster", {0, 0, 0});
    RecActor* pNear = SpawnRec("Near", {60, 0, 0});
    const std::string sHurt = Alter("Attribute=HEALTH\nAmount=-5\nAffectee=SPHERE\nFloat=150.0\n");
    AddTalents(Talent("TiBlast", "SPELL_TYPE=POINT\nSUBTYPE=NONE\nMODIFIER=NONE\n",
                      {{0.0f, ""}, {10.0f, sHurt}, {0.25f, ""}}));
    ASSERT_NE(Cast("TiBlast", pCaster->m_hObject, 0, Vector{30, 0, 0}), 0u);
    m_Engine.RunFrames(3);
    EXPECT_EQ(Got(pCaster->m_hObject, OBJMSG_ALTERHEALTH).size(), 1u);
    EXPECT_EQ(Got(pNear->m_hObject, OBJMSG_ALTERHEALTH).size(), 1u);
}

TEST(SpellEffects, InvisibilityFadesOverTheLastTenth)
{
    struct Case {
        float fAmount, fNow, fAlpha;
    } kCases[] = {
        // Phase start 10, effect start 1, duration 10: the fade starts at 20.
        {200.0f, 15.0f, 200.0f}, {200.0f, 20.0f, 200.0f}, {200.0f, 20.5f, 100.0f},
        {200.0f, 21.0f, 1.0f},   {200.0f, 30.0f, 1.0f},   {300.0f, 12.0f, 255.0f},
        {0.0f, 12.0f, 1.0f},
    };
    for (const Case& c : kCases)
        EXPECT_FLOAT_EQ(InvisibilityAlpha(c.fAmount, 10.0f, 1.0f, 10.0f, c.fNow), c.fAlpha)
            << c.fAmount << " at " << c.fNow;
}

// ---------------------------------------------------------------------------
// Objects effects make

TEST_F(SpellEffectsTest, OneDamageObjectPerInstanceAndNoneAfterIt)
{
    StartWorld();
    const ObjHandle hCaster = SpawnRec("Caster", {0, 0, 0})->m_hObject;
    const ObjHandle hTarget = SpawnRec("Target", {300, 0, 0})->m_hObject;
    // Three ticks at 0.25, 0.5 and 0.75: each newer object replaces the older.
    std::string sAttach;
    for (const char* sStart : {"0.0", "0.25", "0.5"})
        sAttach += Effect("ATTACH_DAMAGE_OBJECT", std::string("tmStart=") + sStart +
                                                      "\nModelName=\"models/spell.abc\"\n"
                                                      "Damage=-2\nScale=1.0\nVisible=TRUE\n");
    AddTalents(Targeting("TiFists", 2.0f, sAttach));
    const ObjHandle h = Cast("TiFists", hCaster, hTarget);
    m_Engine.RunFrame();
    EXPECT_EQ(CountOfClass("CDamageObject"), 1);
    m_Engine.RunFrames(4);
    EXPECT_EQ(CountOfClass("CDamageObject"), 1);
    for (int i = 0; i < 40 && m_Engine.ObjectOf(h); ++i)
        m_Engine.RunFrame();
    ASSERT_EQ(m_Engine.ObjectOf(h), nullptr);
    m_Engine.RunFrame();
    EXPECT_EQ(CountOfClass("CDamageObject"), 0);
}

TEST_F(SpellEffectsTest, SummonPlacesAndTellsTheCreature)
{
    StartWorld();
    RecActor* pCaster = SpawnRec("Caster", {0, 0, 0});
    const ObjHandle hTarget = SpawnRec("Target", {300, 0, 0})->m_hObject;
    AddTalents(Targeting("TiSummon", 10.0f, Effect("SUMMON", "ObjectName=\"RecActor\"\n")) +
               Targeting("TiSummonBlank", 10.0f, Effect("SUMMON", "ObjectName=\"   \"\n")) +
               Targeting("TiSummonNone", 10.0f, Effect("SUMMON", "ObjectName=\"NoSuchClass\"\n")));
    const int nBefore = CountOfClass("RecActor");
    for (const char* sKey : {"TiSummonBlank", "TiSummonNone"}) {
        Cast(sKey, pCaster->m_hObject, hTarget);
        m_Engine.RunFrames(2);
    }
    EXPECT_EQ(CountOfClass("RecActor"), nBefore);
    const ObjHandle h = Cast("TiSummon", pCaster->m_hObject, hTarget, Vector{50, 0, 50});
    m_Engine.RunFrames(2);
    ASSERT_EQ(CountOfClass("RecActor"), nBefore + 1);
    const ObjHandle hCreature = pCaster->m_SummonedCreature1.m_hTarget;
    ASSERT_NE(hCreature, 0u);
    const std::vector<Received> summoned = Got(hCreature, OBJMSG_SUMMONED);
    ASSERT_EQ(summoned.size(), 1u);
    EXPECT_EQ(summoned[0].hFrom, h);
    EXPECT_EQ(Got(hCreature, OBJMSG_SUMMONTARGET).size(), 1u);
    Vector d{};
    m_Engine.GetExtents(hCreature, &d);
    const Vector vPoint = Inst(h)->m_vPoint;
    EXPECT_FLOAT_EQ(PosOf(hCreature).y, vPoint.y + d.y + 1.0f);
}

TEST_F(SpellEffectsTest, ATalentThatSpawnsItselfStopsAtTheInstanceCap)
{
    StartWorld();
    const ObjHandle hCaster = SpawnRec("Caster", {0, 0, 0})->m_hObject;
    AddTalents(
        Talent("TiBreed", "SPELL_TYPE=SELF\nSUBTYPE=NONE\nMODIFIER=NONE\n",
               {{0.0f, ""},
                {5.0f, Effect("SPAWN_SPELL", "Name=\"TiBreed\"\nOffset=<1.0, 0.0, 0.0>\n") +
                           Effect("SPAWN_SPELL", "Name=\"TiBreed\"\nOffset=<0.0, 0.0, 1.0>\n")},
                {0.25f, ""}}));
    ASSERT_NE(Cast("TiBreed", hCaster, 0), 0u);
    m_Engine.RunFrames(10);
    EXPECT_LE(s_SpellInstList.GetCount(), kMaxSpellInstances + 2);
    EXPECT_GE(s_SpellInstList.GetCount(), kMaxSpellInstances / 2);
    bool bReported = false;
    for (const std::string& s : m_Engine.ConsoleLines())
        bReported = bReported || s.find("Too many talent instances") != std::string::npos;
    EXPECT_TRUE(bReported);
}

}  // namespace
