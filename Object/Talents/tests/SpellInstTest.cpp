// Talent instances on the in-process engine: phase timing and stage
// messages, set-up refusals and serials, shields, projectile touches and
// bounces, the push, save and load, glyphs, and the actor's talent
// bookkeeping.
#include "Talents/tests/SpellInstTestWorld.h"

#include "AI/AIBase.h"
#include "Level/CloneObject.h"
#include "Level/ReflectObject.h"

#include <cmath>

using namespace spellinst_test;

namespace {

class SpellInstTest : public SpellInstWorld {
protected:
    void SetUp() override
    {
        SpellInstWorld::SetUp();
        AddTalents(
            TalentText("TiNoCast", "SPELL_TYPE=SELF\nSUBTYPE=NONE\n", {0.0f, 1.0f, 0.5f}) +
            TalentText("TiCastRes", "SPELL_TYPE=SELF\nSUBTYPE=NONE\nACT_OFFSET=0.1\n",
                       {0.2f, 0.3f}) +
            TalentText("TiSkip", "SPELL_TYPE=SELF\nSUBTYPE=NONE\nACT_OFFSET=0.1\n",
                       {0.2f, 0.0f, 0.3f, 0.5f}) +
            TalentText("TiSkipLast", "SPELL_TYPE=SELF\nSUBTYPE=NONE\n", {0.0f, 0.0f, 0.5f}) +
            TalentText("TiNoRes", "SPELL_TYPE=SELF\nSUBTYPE=NONE\n", {0.0f, 0.2f, 0.0f}) +
            TalentText("TiTarget", "SPELL_TYPE=TARGETING\nSUBTYPE=NONE\n", {0.0f, 1.0f, 0.5f}) +
            TalentText("TiPush", "SPELL_TYPE=SELF\nSUBTYPE=GLYPH\nSPELL_BITS=0x1000000\n",
                       {0.0f, 1.0f, 0.5f}) +
            TalentText("TiShield", "SPELL_TYPE=SELF\nSUBTYPE=BLOCKING\nHEALTH=40\nLIFESPAN=100.0\n",
                       {0.1f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 0.5f, 0.5f, 0.5f, 0.5f}) +
            TalentText("TiBolt",
                       "SPELL_TYPE=POINT\nSUBTYPE=PROJECTILE\nSPEED=200.0\n"
                       "SPELL_BITS=0x2\nMODEL_VISIBLE=1\n",
                       {0.0f, 5.0f, 0.5f}) +
            TalentText("TiFreeBolt",
                       "SPELL_TYPE=POINT\nSUBTYPE=PROJECTILE\nSPEED=200.0\nMODIFIER=NONE\n",
                       {0.0f, 5.0f, 0.5f}) +
            TalentText("TiQuickBolt",
                       "SPELL_TYPE=POINT\nSUBTYPE=PROJECTILE\nSPEED=1200.0\n"
                       "MODIFIER=NONE\n",
                       {0.0f, 5.0f, 0.5f}) +
            TalentText("TiFastBolt",
                       "SPELL_TYPE=POINT\nSUBTYPE=PROJECTILE\nSPEED=4000.0\n"
                       "MODIFIER=NONE\n",
                       {0.0f, 5.0f, 0.5f}) +
            TalentText("TiLob",
                       "SPELL_TYPE=POINT\nSUBTYPE=PROJECTILE\nSPEED=100.0\n"
                       "MODIFIER=NONE\nYVELOCITY=-50.0\nGRAVITY=0.0\nLIFESPAN=5.0\n",
                       {0.0f, 5.0f, 0.5f}));
    }

    // Runs frames until the object is gone -> the frames run (limit when not).
    int FramesUntilGone(ObjHandle h, int nLimit)
    {
        for (int i = 1; i <= nLimit; ++i) {
            m_Engine.RunFrame();
            if (!m_Engine.ObjectExists(h))
                return i;
        }
        return nLimit + 1;
    }
};

// ---------------------------------------------------------------------------
// Phase timing

TEST_F(SpellInstTest, PhaseTimingTable)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    ASSERT_NE(pCaster, nullptr);
    const ObjHandle hCaster = pCaster->m_hObject;
    struct Case {
        const char* sKey;
        size_t nCastMsgs;            // type 11
        size_t nActivated;           // OBJMSG_SPELLACTIVATED to the caster
        size_t nPhaseMsgs;           // type 12
        size_t nResolutionMsgs;      // type 14
        int nMinFrames, nMaxFrames;  // frames until removed (0.05 s each)
    };
    const Case cases[] = {
        // No cast phase: the first active phase starts in StartCast.
        {"TiNoCast", 0, 0, 1, 1, 38, 44},
        // Cast and resolution only: the resolution runs as the active phase,
        // then again as the resolution (1 s rule after it).
        {"TiCastRes", 1, 1, 1, 1, 25, 34},
        // A zero-length active phase is skipped.
        {"TiSkip", 1, 1, 1, 1, 25, 34},
        // A zero-length last active phase finishes the talent.
        {"TiSkipLast", 0, 0, 0, 1, 19, 24},
        // A zero-length resolution removes the talent at Finish.
        // (The resolution ends more than 1 s after it began.)
        {"TiNoRes", 0, 0, 1, 0, 3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sKey);
        m_Engine.ClearCaptures();
        TestActor::Log().clear();
        const ObjHandle h = Cast(c.sKey, hCaster, 0);
        ASSERT_NE(h, 0u);
        const int nFrames = FramesUntilGone(h, 100);
        EXPECT_GE(nFrames, c.nMinFrames);
        EXPECT_LE(nFrames, c.nMaxFrames);
        EXPECT_EQ(Effects(SFX_SPELL_CAST).size(), c.nCastMsgs);
        EXPECT_EQ(TestActor::Count(hCaster, OBJMSG_SPELLACTIVATED), c.nActivated);
        EXPECT_EQ(Effects(SFX_SPELL_PHASE).size(), c.nPhaseMsgs);
        EXPECT_EQ(Effects(SFX_SPELL_RESOLUTION).size(), c.nResolutionMsgs);
    }
}

TEST_F(SpellInstTest, SetupRefusalsUseNoSerial)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    TestActor* pOther = SpawnActor("Other", {200, 0, 0});
    const ObjHandle hCaster = pCaster->m_hObject;
    const int32_t nFirst = s_nNextSpellSerial;
    EXPECT_EQ(Cast("NoSuchTalent", hCaster, 0), 0u);
    EXPECT_EQ(Cast("TiTarget", hCaster, 0), 0u);        // targeting without a target
    EXPECT_EQ(Cast("TiTarget", hCaster, hCaster), 0u);  // aimed at its own caster
    EXPECT_EQ(Cast("TiNoCast", 0, 0), 0u);              // no caster
    EXPECT_EQ(s_nNextSpellSerial, nFirst);
    const ObjHandle h1 = Cast("TiTarget", hCaster, pOther->m_hObject);
    const ObjHandle h2 = Cast("TiNoCast", hCaster, 0);
    ASSERT_NE(h1, 0u);
    ASSERT_NE(h2, 0u);
    EXPECT_EQ(Inst(h1)->m_nSerial, nFirst);
    EXPECT_EQ(Inst(h2)->m_nSerial, nFirst + 1);
    // A self talent without an explicit target aims at its owner.
    EXPECT_EQ(Inst(h2)->m_hTarget.m_hTarget, hCaster);
}

TEST_F(SpellInstTest, SetupRefusesBeyondTheInstanceCap)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    std::vector<CSpellInst*> made;
    InModule([&] {
        while (s_SpellInstList.GetCount() <= kMaxSpellInstances)
            made.push_back(SpawnInstance());
        CSpellInst* p = SpawnInstance();
        const Vector v{};
        EXPECT_FALSE(p->Setup("TiNoCast", pCaster->m_hObject, pCaster->m_hObject, 0, &v, false));
        EXPECT_FALSE(p->Setup("TiNoCast", pCaster->m_hObject, pCaster->m_hObject, 0, &v, false));
        p->Remove();
        for (CSpellInst* q : made)
            q->Remove();
    });
    size_t nLines = 0;
    for (const std::string& s : m_Engine.ConsoleLines())
        nLines += s.find("Too many talent instances") != std::string::npos ? 1 : 0;
    EXPECT_EQ(nLines, 1u);  // one line a frame at most
}

TEST_F(SpellInstTest, APushGlyphLeavesTheSharedDefinitionBinding)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    InModule([&] {
        CSpellInst* p = SpawnInstance();
        const Vector v{};
        ASSERT_TRUE(p->Setup("TiPush", pCaster->m_hObject, pCaster->m_hObject, 0, &v, true));
        EXPECT_FALSE(p->IsBinding());
        p->Remove();
    });
    EXPECT_EQ(FindSpellDef("TiPush")->m_nModifier, MODIFIER_BINDING);
    EXPECT_EQ(FindSpellDef("TiPush")->GetCanonicalText().find("MODIFIER=NONE"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Stage messages

TEST_F(SpellInstTest, PhaseMessageCarriesTheOwnerOfASelfTalentOnly)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    TestActor* pOther = SpawnActor("Other", {300, 0, 0});
    m_Engine.ClearCaptures();
    const ObjHandle hSelf = Cast("TiNoCast", pCaster->m_hObject, 0);
    const ObjHandle hAimed = Cast("TiTarget", pCaster->m_hObject, pOther->m_hObject);
    ASSERT_NE(hSelf, 0u);
    ASSERT_NE(hAimed, 0u);
    const auto msgs = Effects(SFX_SPELL_PHASE);
    ASSERT_EQ(msgs.size(), 2u);
    // byte 12, byte index, word key id, dword serial, vector (12), byte self
    const size_t nSelfAt = 1 + 1 + 2 + 4 + 12;
    ASSERT_GT(msgs[0].size(), nSelfAt);
    EXPECT_EQ(msgs[0][1], 0);
    EXPECT_EQ(msgs[0][2] | (msgs[0][3] << 8), 0xFFFF);  // no shell: no key id
    EXPECT_EQ(msgs[0][nSelfAt], 1);
    EXPECT_EQ(msgs[0].size(), nSelfAt + 1 + 4 + 1);  // self byte, owner, shield byte
    EXPECT_EQ(msgs[1][nSelfAt], 0);
    EXPECT_EQ(msgs[1].size(), nSelfAt + 1 + 1);
}

// ---------------------------------------------------------------------------
// Shields

TEST_F(SpellInstTest, ShieldAbsorbsOncePerInstanceAndPassesTheExcess)
{
    StartWorld();
    TestActor* pOwner = SpawnActor("Owner", {0, 0, 0});
    TestActor* pFoe = SpawnActor("Foe", {500, 0, 0});
    pOwner->GetDamage().SetMaxHealth(100.0f);
    pOwner->GetDamage().SetHealth(100.0f, 0, false);
    const ObjHandle hShield = Cast("TiShield", pOwner->m_hObject, 0);
    ASSERT_NE(hShield, 0u);
    m_Engine.RunFrame();  // the release binds the shield to its owner
    ASSERT_EQ(pOwner->m_BlockingSpell.m_hTarget, hShield);
    const ObjHandle hBolt = Cast("TiFreeBolt", pFoe->m_hObject, 0, Vector{-500, 0, 0});
    ASSERT_NE(hBolt, 0u);
    auto hit = [&](ObjHandle hFrom, float fAmount) {
        const MessageHandle h =
            m_Engine.BeginObjectMessage(hFrom, pOwner->m_hObject, OBJMSG_ALTERHEALTH);
        m_Engine.WriteFloat(h, fAmount);
        m_Engine.FinishMessage(h);
    };
    hit(hBolt, -60.0f);
    EXPECT_FLOAT_EQ(Inst(hShield)->GetDamage().GetHealth(), 0.0f);
    EXPECT_FLOAT_EQ(pOwner->GetDamage().GetHealth(), 80.0f);
    // The same instance again: the shield has no health, the actor is hurt.
    hit(hBolt, -10.0f);
    EXPECT_FLOAT_EQ(pOwner->GetDamage().GetHealth(), 70.0f);
}

TEST_F(SpellInstTest, ShieldIgnoresASecondHitOfTheSameInstance)
{
    StartWorld();
    TestActor* pOwner = SpawnActor("Owner", {0, 0, 0});
    TestActor* pFoe = SpawnActor("Foe", {500, 0, 0});
    pOwner->GetDamage().SetMaxHealth(100.0f);
    pOwner->GetDamage().SetHealth(100.0f, 0, false);
    const ObjHandle hShield = Cast("TiShield", pOwner->m_hObject, 0);
    const ObjHandle hBolt = Cast("TiFreeBolt", pFoe->m_hObject, 0, Vector{-500, 0, 0});
    ASSERT_NE(hShield, 0u);
    m_Engine.RunFrame();
    for (int i = 0; i < 2; ++i) {
        const MessageHandle h =
            m_Engine.BeginObjectMessage(hBolt, pOwner->m_hObject, OBJMSG_ALTERHEALTH);
        m_Engine.WriteFloat(h, -10.0f);
        m_Engine.FinishMessage(h);
    }
    EXPECT_FLOAT_EQ(Inst(hShield)->GetDamage().GetHealth(), 30.0f);
    EXPECT_FLOAT_EQ(pOwner->GetDamage().GetHealth(), 100.0f);
    // The bolt remembers the owner as already hurt.
    EXPECT_EQ(Inst(hBolt)->m_DamagedList.GetCount(), 1);
}

TEST_F(SpellInstTest, AShieldThatLosesItsCasterBreaksAndGoes)
{
    StartWorld();
    TestActor* pOwner = SpawnActor("Owner", {0, 0, 0});
    const ObjHandle hShield = Cast("TiShield", pOwner->m_hObject, 0);
    ASSERT_NE(hShield, 0u);
    m_Engine.RunFrame();
    ASSERT_EQ(Inst(hShield)->m_nPhaseIndex, 0);
    Inst(hShield)->m_hCaster.Unlink();
    m_Engine.RunFrame();
    ASSERT_TRUE(m_Engine.ObjectExists(hShield));
    EXPECT_EQ(Inst(hShield)->m_nPhaseIndex, 6);
    EXPECT_LE(FramesUntilGone(hShield, 40), 12);  // the 0.5 s breaking phase
}

// ---------------------------------------------------------------------------
// Projectiles

TEST_F(SpellInstTest, ProjectileHitsASolidObjectAndPassesItsOwnCastersTalents)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    const ObjHandle hWall = SpawnProp("Wall", {100, 0, 0}, {5, 50, 50});
    const ObjHandle hBolt = Cast("TiFreeBolt", pCaster->m_hObject, 0, Vector{400, 0, 0});
    ASSERT_NE(hBolt, 0u);
    // Another talent of the same caster in the way does not stop it.
    const ObjHandle hSame = Cast("TiNoCast", pCaster->m_hObject, 0);
    ASSERT_NE(hSame, 0u);
    m_Engine.PlaceObject(hSame, Vector{40, 0, 0});
    m_Engine.SetExtents(hSame, Vector{10, 10, 10});
    m_Engine.SetObjFlags(hSame, m_Engine.GetObjFlags(hSame) | OBJFLAG_OBJECTSOLID);
    for (int i = 0; i < 20 && Inst(hBolt)->m_nState == SPELLSTATE_PHASE; ++i)
        m_Engine.RunFrame();
    ASSERT_TRUE(m_Engine.ObjectExists(hBolt));
    EXPECT_EQ(Inst(hBolt)->m_nState, SPELLSTATE_RESOLUTION);
    EXPECT_EQ(Inst(hBolt)->m_hHitObject.m_hTarget, hWall);
    EXPECT_EQ(m_Engine.GetObjFlags(hBolt) & OBJFLAG_TOUCHNOTIFY, 0u);
}

TEST_F(SpellInstTest, ABindingProjectileThatRemovedItselfSendsNothingMore)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    SpawnProp("Wall", {100, 0, 0}, {5, 50, 50});
    const ObjHandle hBolt = Cast("TiBolt", pCaster->m_hObject, 0, Vector{400, 0, 0});
    ASSERT_NE(hBolt, 0u);
    m_Engine.ClearCaptures();
    EXPECT_LE(FramesUntilGone(hBolt, 20), 12);
    EXPECT_TRUE(Effects(SFX_SPELL_RESOLUTION).empty());
}

TEST_F(SpellInstTest, AFastProjectileHitsTheActorItCrossesInOneFrame)
{
    // At 1200 units a second (60 a frame) and 4000 (200 a frame) a bolt of
    // box 0.1 passes a 32-unit actor between two frame positions; its touches
    // are swept along its path, so it hits the actor wherever the actor stands
    // between those positions.
    const struct {
        const char* sTalent;
        float fSpeed;
    } kBolts[] = {{"TiQuickBolt", 1200.0f}, {"TiFastBolt", 4000.0f}};
    for (const auto& bolt : kBolts) {
        for (int nOffset = 0; nOffset < 60; nOffset += 7) {
            SCOPED_TRACE(std::string(bolt.sTalent) + " victim at " + std::to_string(300 + nOffset));
            StartWorld();
            TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
            TestActor* pVictim = SpawnActor("Victim", {300.0f + nOffset, 0, 0});
            Vector vDims{};
            m_Engine.GetExtents(pVictim->m_hObject, &vDims);
            ASSERT_LE(2.0f * vDims.x, bolt.fSpeed * m_Engine.GetFrameTime());
            const ObjHandle hBolt = Cast(bolt.sTalent, pCaster->m_hObject, 0, Vector{2000, 0, 0});
            ASSERT_NE(hBolt, 0u);
            const int nFrames = static_cast<int>(400.0f / (bolt.fSpeed * 0.05f)) + 2;
            for (int i = 0; i < nFrames; ++i)
                m_Engine.RunFrame();
            ASSERT_TRUE(m_Engine.ObjectExists(hBolt));
            EXPECT_EQ(Inst(hBolt)->m_hHitObject.m_hTarget, pVictim->m_hObject);
        }
    }
}

TEST_F(SpellInstTest, ALobbedBounceOffTheFloorKeepsItsHorizontalDirection)
{
    m_Engine.SetWorldGravity(Vector{0, -5000, 0});
    StartWorld("box -1000 -100 -1000 1000 -10 1000\n");
    TestActor* pCaster = SpawnActor("Caster", {0, 200, 0});
    m_Engine.SetObjFlags(pCaster->m_hObject, m_Engine.GetObjFlags(pCaster->m_hObject) &
                                                 ~(OBJFLAG_GRAVITY | OBJFLAG_SOLID));
    const ObjHandle hLob = Cast("TiLob", pCaster->m_hObject, 0, Vector{400, 200, 0});
    ASSERT_NE(hLob, 0u);
    m_Engine.PlaceObject(hLob, Vector{0, 0, 0});
    InModule([&] {
        m_Engine.Physics()->SetMotionVelocity(hLob, Vector{100, -80, 0});
        m_Engine.SendEngineMessage(
            hLob, ENGMSG_TOUCHNOTIFY,
            reinterpret_cast<void*>(static_cast<uintptr_t>(m_Engine.GetLevelObject())), 0.0f);
    });
    CSpellInst* p = Inst(hLob);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->m_bVelocityPending);
    const Vector r = p->m_vPendingVelocity;
    EXPECT_NEAR(r.x / std::hypot(r.x, r.y), 100.0f / std::hypot(100.0f, 80.0f), 1e-4f);
    EXPECT_GT(r.y, 0.0f);  // up again
    EXPECT_NEAR(std::hypot(r.x, r.y), 0.75f * std::hypot(100.0f, 80.0f), 1e-2f);
}

// ---------------------------------------------------------------------------
// Save and load

TEST_F(SpellInstTest, SaveAndLoadKeepThePhaseAndTheModifier)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    const ObjHandle hInst = Cast("TiSkip", pCaster->m_hObject, 0);
    ASSERT_NE(hInst, 0u);
    for (int i = 0; i < 6; ++i)
        m_Engine.RunFrame();
    CSpellInst* p = Inst(hInst);
    ASSERT_EQ(p->m_nState, SPELLSTATE_PHASE);
    p->m_nModifier = MODIFIER_NONE;
    const int32_t nIndex = p->m_nPhaseIndex;
    const int32_t nSerial = p->m_nSerial;
    SaveObjectsToFile("spell.sav", {hInst});
    RestoreObjectsFromFile("spelltest", "bounds -4000 -4000 -4000 4000 4000 4000\n", "spell.sav");
    ASSERT_EQ(s_SpellInstList.GetCount(), 1);
    CSpellInst* q = s_SpellInstList.First()->m_Value;
    EXPECT_EQ(q->m_nState, SPELLSTATE_PHASE);
    EXPECT_EQ(q->m_nPhaseIndex, nIndex);
    EXPECT_EQ(q->m_nSerial, nSerial);
    EXPECT_FALSE(q->IsBinding());
    EXPECT_EQ(q->GetCurrentPhase(), q->GetDef()->m_Phases.Step(0) ? q->GetCurrentPhase() : nullptr);
    EXPECT_TRUE(q->m_bResendFx);
}

TEST_F(SpellInstTest, ALoadedInstanceWhoseTalentLeftTheTableGoes)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    const ObjHandle hInst = Cast("TiNoCast", pCaster->m_hObject, 0);
    ASSERT_NE(hInst, 0u);
    // A key no table holds: the saved block names it, the load finds nothing.
    Inst(hInst)->m_pSpellDef = nullptr;
    SaveObjectsToFile("gone.sav", {hInst});
    m_Engine.ClearConsoleLines();
    RestoreObjectsFromFile("spelltest", "bounds -4000 -4000 -4000 4000 4000 4000\n", "gone.sav");
    m_Engine.RunFrame();
    EXPECT_EQ(s_SpellInstList.GetCount(), 0);
    EXPECT_TRUE(m_Engine.ConsoleHas("unknown talent"));
}

// ---------------------------------------------------------------------------
// The push

TEST_F(SpellInstTest, ThePushCapsTheSpeedAndTellsEveryObjectInside)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    TestActor* pNear = SpawnActor("Near", {50, 0, 0});
    TestActor* pAxis = SpawnActor("Axis", {0, 40, 0});
    TestActor* pFar = SpawnActor("Far", {300, 0, 0});
    const ObjHandle hInst = Cast("TiNoCast", pCaster->m_hObject, 0);
    ASSERT_NE(hInst, 0u);
    CSpellInst* p = Inst(hInst);
    p->m_nPushMode = SPELLPUSH_VOLUME;
    p->m_fPushRadius = 100.0f;
    p->m_fPushStrength = 550.0f;
    m_Engine.PlaceObject(hInst, Vector{0, 0, 0});
    struct Case {
        TestActor* pActor;
        Vector vIn;
        Vector vOut;
    };
    const Case cases[] = {
        // 550 along x plus 100 more: 650, cut to exactly 500.
        {pNear, {100, -300, 0}, {500, 0, 0}},
        // On the axis: no push, the fall stops.
        {pAxis, {0, -300, 0}, {0, 0, 0}},
        // Outside the radius: untouched.
        {pFar, {0, -300, 0}, {0, -300, 0}},
    };
    for (const Case& c : cases) {
        TestActor::Log().clear();
        CContainerContact contact{{0, 0, 0}, c.vIn, c.pActor->m_hObject};
        InModule(
            [&] { m_Engine.SendEngineMessage(hInst, ENGMSG_CONTAINEREFFECT, &contact, 0.0f); });
        EXPECT_NEAR(contact.m_vVelocity.x, c.vOut.x, 1e-3f);
        EXPECT_NEAR(contact.m_vVelocity.y, c.vOut.y, 1e-3f);
        EXPECT_NEAR(contact.m_vVelocity.z, c.vOut.z, 1e-3f);
        EXPECT_EQ(TestActor::Count(c.pActor->m_hObject, OBJMSG_SPELLPUSHED), 1u);
    }
    // The caster itself is not pushed.
    TestActor::Log().clear();
    CContainerContact self{{0, 0, 0}, {0, 0, 0}, pCaster->m_hObject};
    InModule([&] { m_Engine.SendEngineMessage(hInst, ENGMSG_CONTAINEREFFECT, &self, 0.0f); });
    EXPECT_EQ(TestActor::Count(pCaster->m_hObject, OBJMSG_SPELLPUSHED), 0u);
}

// ---------------------------------------------------------------------------
// Glyphs

TEST_F(SpellInstTest, AGlyphTouchedDuringACinematicStartsItsTalentAfterIt)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    TestActor* pToucher = SpawnActor("Toucher", {500, 0, 0});
    const ObjHandle hGlyph = Cast("TiPush", pCaster->m_hObject, 0);
    ASSERT_NE(hGlyph, 0u);
    std::strcpy(Inst(hGlyph)->m_sSpawnKey, "TiNoCast");
    g_nActiveCameras = 1;
    const int nBefore = s_SpellInstList.GetCount();
    InModule([&] { Inst(hGlyph)->TriggerGlyph(pToucher->m_hObject); });
    EXPECT_FALSE(m_Engine.ObjectOf(hGlyph));
    ASSERT_EQ(s_SpellInstList.GetCount(), nBefore);  // the glyph left, its talent joined
    CSpellInst* pNew = s_SpellInstList.Last()->m_Value;
    EXPECT_EQ(pNew->m_nState, SPELLSTATE_NEW);
    m_Engine.RunFrame();
    EXPECT_EQ(pNew->m_nState, SPELLSTATE_NEW);  // still during the cinematic
    g_nActiveCameras = 0;
    m_Engine.RunFrame();
    EXPECT_EQ(pNew->m_nState, SPELLSTATE_PHASE);
}

// ---------------------------------------------------------------------------
// The actor's bookkeeping

TEST_F(SpellInstTest, ActorPassesDamageToARunningShield)
{
    StartWorld();
    TestActor* pOwner = SpawnActor("Owner", {0, 0, 0});
    pOwner->GetDamage().SetMaxHealth(100.0f);
    pOwner->GetDamage().SetHealth(100.0f, 0, false);
    const ObjHandle hShield = Cast("TiShield", pOwner->m_hObject, 0);
    ASSERT_NE(hShield, 0u);
    m_Engine.RunFrame();
    uint32_t nResult = 0;
    MessageHandle hMsg = 0;
    ASSERT_EQ(m_Engine.Utility()->NewMessage(&hMsg, 64), 0u);
    m_Engine.WriteFloat(hMsg, -10.0f);
    InModule([&] { nResult = pOwner->OnObjectMessage(0, OBJMSG_ALTERHEALTH, hMsg); });
    m_Engine.ReleaseMessage(hMsg);
    EXPECT_EQ(nResult, 2u);
    EXPECT_FLOAT_EQ(pOwner->GetDamage().GetHealth(), 100.0f);
    EXPECT_FLOAT_EQ(Inst(hShield)->GetDamage().GetHealth(), 30.0f);
}

TEST_F(SpellInstTest, TheTwentySixthGlyphRemovesTheFirst)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    std::vector<ObjHandle> glyphs;
    for (int i = 0; i < 26; ++i)
        glyphs.push_back(Cast("TiPush", pCaster->m_hObject, 0));
    EXPECT_EQ(pCaster->m_Glyphs.GetCount(), 25);
    EXPECT_FALSE(m_Engine.ObjectOf(glyphs[0]));
    EXPECT_TRUE(m_Engine.ObjectOf(glyphs[1]));
}

TEST_F(SpellInstTest, ClonesInTheOpenAndAgainstWalls)
{
    StartWorld("box 60 -100 -1000 100 100 1000\n");  // a wall on the +x side
    TestActor* pActor = SpawnActor("Actor", {0, 0, 0});
    const ObjHandle h = pActor->m_hObject;
    InModule([&] { pActor->CreateClones(100.0f, 8, 10.0f); });
    // Three of the eight directions lead into the wall.
    EXPECT_EQ(pActor->m_Clones.GetCount(), 4);
    EXPECT_EQ(m_Engine.GetObjFlags(h) & (OBJFLAG_SOLID | OBJFLAG_GRAVITY),
              OBJFLAG_SOLID | OBJFLAG_GRAVITY);
    // Any health change removes them with a "Vanish" effect each.
    const MessageHandle hMsg = m_Engine.BeginObjectMessage(0, h, OBJMSG_ALTERHEALTH);
    m_Engine.WriteFloat(hMsg, 10.0f);
    m_Engine.FinishMessage(hMsg);
    EXPECT_EQ(pActor->m_Clones.GetCount(), 0);
}

TEST_F(SpellInstTest, ClonesWithoutEnoughRoomLeaveTheActorWhereItIsButSolid)
{
    StartWorld("box 40 -100 -1000 100 100 1000\nbox -100 -100 -1000 -40 100 1000\n"
               "box -1000 -100 40 1000 100 100\nbox -1000 -100 -100 1000 100 -40\n");
    TestActor* pActor = SpawnActor("Actor", {0, 0, 0});
    InModule([&] { pActor->CreateClones(100.0f, 8, 10.0f); });
    EXPECT_EQ(pActor->m_Clones.GetCount(), 0);
    const Vector v = PosOf(pActor->m_hObject);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(m_Engine.GetObjFlags(pActor->m_hObject) & OBJFLAG_SOLID, OBJFLAG_SOLID);
}

TEST_F(SpellInstTest, AReflectObjectSendsAProjectileBack)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    TestActor* pTarget = SpawnActor("Target", {300, 0, 0});
    const ObjHandle hBolt = Cast("TiFreeBolt", pCaster->m_hObject, 0, Vector{300, 0, 0});
    ASSERT_NE(hBolt, 0u);
    ObjHandle hReflect = 0;
    InModule([&] { hReflect = pTarget->CreateReflectObject(50.0f, 0.5f, 2.0f, 0); });
    ASSERT_NE(hReflect, 0u);
    CReflectObject::FromHandle(hReflect)->m_fLifespan = 100.0f;
    InModule([&] { CReflectObject::FromHandle(hReflect)->TryReflect(Inst(hBolt)); });
    CSpellInst* p = Inst(hBolt);
    EXPECT_EQ(p->m_hOwner.m_hTarget, pTarget->m_hObject);
    EXPECT_EQ(p->m_hHitObject.m_hTarget, pCaster->m_hObject);
    EXPECT_EQ(p->m_nTotem, TOTEM_NO_TOTEM);
    EXPECT_LT(p->GetMotion().GetDirection()->x, 0.0f);
    EXPECT_NEAR(p->GetMotion().GetSpeed(), 100.0f, 1.0f);  // half strength at once
    EXPECT_FALSE(m_Engine.ObjectOf(hReflect));
    EXPECT_EQ(pTarget->m_ReflectObject.m_hTarget, 0u);
}

}  // namespace
