// Talent instances on the in-process engine: phase timing and stage
// messages, set-up refusals and serials, shields, projectile touches and
// bounces, the push, save and load, glyphs, and the actor's talent
// bookkeeping.
#include "Talents/tests/SpellInstTestWorld.h"

#include "AI/AIBase.h"
#include "Framework/GameServices.h"
#include "Level/CloneObject.h"
#include "Level/ReflectObject.h"

#include <runtime/CrtRandom.h>

#include <cmath>
#include <limits>

using namespace spellinst_test;

namespace {

// The services of a running game, installed for the test's life: the kind
// of game and a unique-string table.
class TestServices final : public IGameServices {
public:
    TestServices(bool bMultiplayer, std::vector<std::string> strings)
        : m_bMultiplayer(bMultiplayer),
          m_Strings(std::move(strings))
    {
        SetGameServices(this);
    }
    ~TestServices() { ClearGameServices(this); }
    float GetMoveSpeedFactor() const override { return 1.0f; }
    float GetHealthCap() override { return std::numeric_limits<float>::infinity(); }
    float GetKesmirCap() override { return std::numeric_limits<float>::infinity(); }
    bool IsSinglePlayer() const override { return !m_bMultiplayer; }
    uint32_t TakeNextClientFxId() override { return 0; }
    void WriteTableString(MessageHandle h, const char* s) override { g_pEngine->WriteString(h, s); }
    int FindUniqueString(const char* s) const override
    {
        const auto it = std::find(m_Strings.begin(), m_Strings.end(), s ? s : "");
        return it == m_Strings.end() ? -1 : static_cast<int>(it - m_Strings.begin());
    }
    int AddUniqueString(const char*) override { return -1; }
    ClientHandle FindClientOfPlayer(ObjHandle) const override { return 0; }

private:
    bool m_bMultiplayer;
    std::vector<std::string> m_Strings;
};

// The bytes a message should hold, written little-endian field by field.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& U8(uint32_t n)
    {
        v.push_back(static_cast<uint8_t>(n));
        return *this;
    }
    Bytes& U16(uint32_t n) { return U8(n).U8(n >> 8); }
    Bytes& U32(uint32_t n) { return U16(n).U16(n >> 16); }
    Bytes& F32(float f)
    {
        uint32_t n = 0;
        std::memcpy(&n, &f, 4);
        return U32(n);
    }
    Bytes& Vec(const Vector& p) { return F32(p.x).F32(p.y).F32(p.z); }
};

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
                       {0.0f, 5.0f, 0.5f}) +
            TalentText("TiGlyph", "SPELL_TYPE=SELF\nSUBTYPE=GLYPH\n", {0.1f, 5.0f, 0.5f}) +
            TalentText("TiPoint", "SPELL_TYPE=POINT\nSUBTYPE=NONE\n", {0.0f, 5.0f, 0.5f}));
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

// A shield's health as large as a definition's integer can be (2^31 - 1,
// 2^31 as the float the damage holds) counts as the largest integer: the
// shield runs, takes a hit and stays.
TEST_F(SpellInstTest, ShieldOfTheLargestHealthRunsAndHolds)
{
    AddTalents(TalentText("TiWardMax",
                          "SPELL_TYPE=SELF\nSUBTYPE=BLOCKING\nHEALTH=2147483647\nLIFESPAN=100.0\n",
                          {0.1f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 0.5f, 0.5f, 0.5f, 0.5f}));
    StartWorld();
    TestActor* pOwner = SpawnActor("Owner", {0, 0, 0});
    const ObjHandle hShield = Cast("TiWardMax", pOwner->m_hObject, 0);
    ASSERT_NE(hShield, 0u);
    m_Engine.RunFrame();
    ASSERT_EQ(pOwner->m_BlockingSpell.m_hTarget, hShield);
    EXPECT_TRUE(Inst(hShield)->IsRunning());
    const MessageHandle h =
        m_Engine.BeginObjectMessage(pOwner->m_hObject, pOwner->m_hObject, OBJMSG_ALTERHEALTH);
    m_Engine.WriteFloat(h, -60.0f);
    m_Engine.FinishMessage(h);
    m_Engine.RunFrames(10);
    ASSERT_NE(m_Engine.ObjectOf(hShield), nullptr);
    EXPECT_TRUE(Inst(hShield)->IsRunning());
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

TEST_F(SpellInstTest, AReflectChanceIsTheShareOfProjectilesTurnedBack)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    TestActor* pTarget = SpawnActor("Target", {300, 0, 0});
    const ObjHandle hBolt = Cast("TiFreeBolt", pCaster->m_hObject, 0, Vector{300, 0, 0});
    ASSERT_NE(hBolt, 0u);
    pTarget->m_fReflectPower = 100.0f;
    for (const float fChance : {0.9f, 0.1f}) {
        pTarget->m_fReflectChance = fChance;
        crt::SeedRandom(123);
        int nReflected = 0;
        InModule([&] {
            for (int i = 0; i < 200; ++i) {
                // The bolt is the caster's again before each touch.
                Inst(hBolt)->m_hOwner.Link(hBolt, pCaster->m_hObject);
                nReflected += pTarget->TryReflectSpell(hBolt);
            }
        });
        EXPECT_NEAR(nReflected, 200.0f * fChance, 20.0f) << fChance;
    }
}

// ---------------------------------------------------------------------------
// Stage message bytes

TEST_F(SpellInstTest, TheCastMessageIsAPointEffectAtTheCaster)
{
    TestServices services(false, {"x", "TiCastRes"});
    StartWorld();
    const ObjHandle hCaster = SpawnActor("Caster", {10, 0, 20})->m_hObject;
    m_Engine.ClearCaptures();
    const ObjHandle h = Cast("TiCastRes", hCaster, 0);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(Inst(h)->m_nState, SPELLSTATE_CAST);
    const Vector vCaster = PosOf(hCaster);
    // byte 11, object caster, word key id (its index in the string table),
    // dword serial, vector caster position
    const Bytes expect = Bytes()
                             .U8(SFX_SPELL_CAST)
                             .U32(hCaster)
                             .U16(1)
                             .U32(static_cast<uint32_t>(Inst(h)->m_nSerial))
                             .Vec(vCaster);
    size_t nCast = 0;
    for (const engine::CapturedMessage& m : m_Engine.EffectMessages()) {
        if (m.m_Data.empty() || m.m_Data[0] != SFX_SPELL_CAST)
            continue;
        ++nCast;
        EXPECT_EQ(m.m_Kind, engine::CapturedMessage::Kind::PointEffect);
        EXPECT_EQ(Bytes().Vec(m.m_vPos).v, Bytes().Vec(vCaster).v);
        EXPECT_EQ(m.m_Data, expect.v);
    }
    EXPECT_EQ(nCast, 1u);
}

TEST_F(SpellInstTest, TheResolutionMessageNamesItsTargetOrItsPoint)
{
    TestServices services(false, {"x", "TiBolt", "TiTarget"});
    StartWorld();
    const ObjHandle hCaster = SpawnActor("Caster", {0, 0, 0})->m_hObject;
    const ObjHandle hVictim = SpawnActor("Victim", {300, 0, 0})->m_hObject;
    const ObjHandle hWorld = m_Engine.GetLevelObject();
    struct Case {
        const char* sKey;
        ObjHandle hTarget, hHit;
        ObjHandle hNamed;  // 0: the point is sent
        uint16_t nKeyId;
    };
    const Case cases[] = {
        // An aimed talent names its target.
        {"TiTarget", hVictim, 0, hVictim, 2},
        // A binding projectile names what it hit, but not the world.
        {"TiBolt", 0, hVictim, hVictim, 1},
        {"TiBolt", 0, hWorld, 0, 1},
        // A projectile that does not bind never names its hit object.
        {"TiFreeBolt", 0, hVictim, 0, 0xFFFF},
        // A point talent sends its point.
        {"TiPoint", 0, 0, 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sKey) + (c.hHit == hWorld ? " hitting the world" : ""));
        m_Engine.ClearCaptures();
        const ObjHandle h = Cast(c.sKey, hCaster, c.hTarget, Vector{300, 0, 40});
        ASSERT_NE(h, 0u);
        Bytes expect;
        InModule([&] {
            CSpellInst* p = Inst(h);
            if (c.hHit)
                p->m_hHitObject.Link(h, c.hHit);
            p->Finish();
            // byte 14, byte 1 + object target or byte 0 + vector point, word
            // key id, dword serial, vector instance position
            expect.U8(SFX_SPELL_RESOLUTION).U8(c.hNamed ? 1 : 0);
            if (c.hNamed)
                expect.U32(c.hNamed);
            else
                expect.Vec(p->m_vPoint);
            expect.U16(c.nKeyId).U32(static_cast<uint32_t>(p->m_nSerial)).Vec(PosOf(h));
        });
        const auto msgs = Effects(SFX_SPELL_RESOLUTION);
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0], expect.v);
        InModule([&] { Inst(h)->Remove(); });
        m_Engine.RunFrame();
    }
}

// ---------------------------------------------------------------------------
// Save and load in the other states; damaged records

TEST_F(SpellInstTest, SaveAndLoadInTheCastAndResolutionStates)
{
    struct Case {
        const char* sKey;
        int nFrames;
        int32_t nState;
        int32_t nPhasePos;
        uint8_t nResent;    // the stage message sent again after the load
        size_t nActivated;  // OBJMSG_SPELLACTIVATED to the caster after the load
    };
    const Case cases[] = {
        {"TiCastRes", 1, SPELLSTATE_CAST, 0, SFX_SPELL_CAST, 1},
        {"TiNoCast", 25, SPELLSTATE_RESOLUTION, 2, SFX_SPELL_RESOLUTION, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sKey);
        StartWorld();
        TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
        const ObjHandle hInst = Cast(c.sKey, pCaster->m_hObject, 0);
        ASSERT_NE(hInst, 0u);
        for (int i = 0; i < c.nFrames; ++i)
            m_Engine.RunFrame();
        ASSERT_EQ(Inst(hInst)->m_nState, c.nState);
        const int32_t nSerial = Inst(hInst)->m_nSerial;
        SaveObjectsToFile("state.sav", {pCaster->m_hObject, hInst});
        RestoreObjectsFromFile("spelltest", "bounds -4000 -4000 -4000 4000 4000 4000\n",
                               "state.sav");
        ASSERT_EQ(s_SpellInstList.GetCount(), 1);
        CSpellInst* q = s_SpellInstList.First()->m_Value;
        const ObjHandle hLoaded = q->m_hObject;
        const ObjHandle hCaster = FirstNamed("Caster");
        EXPECT_EQ(q->m_nState, c.nState);
        EXPECT_EQ(q->m_nPhasePos, c.nPhasePos);
        EXPECT_EQ(q->m_nSerial, nSerial);
        EXPECT_EQ(q->GetDef(), FindSpellDef(c.sKey));
        EXPECT_EQ(q->m_hCaster.m_hTarget, hCaster);
        // The stage message goes out again; the talent lives on to its end.
        m_Engine.ClearCaptures();
        TestActor::Log().clear();
        m_Engine.RunFrame();
        EXPECT_EQ(Effects(c.nResent).size(), 1u);
        EXPECT_LE(FramesUntilGone(hLoaded, 100), 60);
        EXPECT_EQ(TestActor::Count(hCaster, OBJMSG_SPELLACTIVATED), c.nActivated);
    }
}

TEST_F(SpellInstTest, ALoadRefusesADamagedListCountBeyondTheRecord)
{
    StartWorld();
    TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
    const ObjHandle h = Cast("TiNoCast", pCaster->m_hObject, 0);
    ASSERT_NE(h, 0u);
    CSpellInst* p = Inst(h);
    for (const char* sName : {"A", "B"}) {
        CILink* pLink = NewLink();
        pLink->Link(h, SpawnActor(sName, {100, 0, 0})->m_hObject);
        p->m_DamagedList.AddTail(pLink);
    }
    // The damaged-list count follows the start position.
    p->m_vStartPos = Vector{1234.5f, -987.25f, 42.125f};
    const std::vector<uint8_t> bytes = SaveBlockOf(h);
    const std::vector<uint8_t> mark = Bytes().Vec(p->m_vStartPos).v;
    const auto it = std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end());
    ASSERT_NE(it, bytes.end());
    const size_t nCountAt = static_cast<size_t>(it - bytes.begin()) + mark.size();
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin() + nCountAt, bytes.begin() + nCountAt + 4),
              Bytes().U32(2).v);
    const struct {
        uint32_t nCount;
        uint32_t nResult;
        int nEntries;
    } cases[] = {
        {2, 0, 2},
        {1000, 1, 0},
        {0xFFFFFFFF, 1, 0},
        {0x40000002, 1, 0},  // four bytes each: wraps to 8 in 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nCount);
        std::vector<uint8_t> record = bytes;
        const std::vector<uint8_t> count = Bytes().U32(c.nCount).v;
        std::copy(count.begin(), count.end(), record.begin() + nCountAt);
        m_Engine.ClearConsoleLines();
        CSpellInst* q = SpawnInstance();
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(LoadBlockInto(q->m_hObject, record), c.nResult);
        EXPECT_EQ(q->m_DamagedList.GetCount(), c.nEntries);
        EXPECT_EQ(m_Engine.ConsoleHas("damaged talent record"), c.nResult != 0);
        InModule([&] { q->Remove(); });
    }
}

// ---------------------------------------------------------------------------
// Glyphs by game kind and cinematic cameras

TEST_F(SpellInstTest, ATouchedGlyphStartsItsTalentByGameKindAndCameras)
{
    const struct {
        bool bMultiplayer;
        int nCameras;
        int32_t nState;
    } cases[] = {
        {false, 0, SPELLSTATE_PHASE},
        {false, 1, SPELLSTATE_NEW},   // waits for the cinematic's end
        {true, 1, SPELLSTATE_PHASE},  // a multiplayer game never waits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bMultiplayer ? "multiplayer" : "single player") + ", " +
                     std::to_string(c.nCameras) + " cameras");
        TestServices services(c.bMultiplayer, {});
        StartWorld();
        TestActor* pCaster = SpawnActor("Caster", {0, 0, 0});
        const ObjHandle hToucher = SpawnActor("Toucher", {500, 0, 0})->m_hObject;
        const ObjHandle hGlyph = Cast("TiGlyph", pCaster->m_hObject, 0);
        ASSERT_NE(hGlyph, 0u);
        // The caster steps off its glyph, which would go off under its feet.
        m_Engine.PlaceObject(pCaster->m_hObject, Vector{-1000, 0, 0});
        std::strcpy(Inst(hGlyph)->m_sSpawnKey, "TiNoCast");
        for (int i = 0; i < 4 && Inst(hGlyph)->m_nTouchMode != SPELLTOUCH_GLYPH; ++i)
            m_Engine.RunFrame();
        ASSERT_EQ(Inst(hGlyph)->m_nTouchMode, SPELLTOUCH_GLYPH);
        const Vector vGlyph = PosOf(hGlyph);
        g_nActiveCameras = c.nCameras;
        auto touch = [&](ObjHandle hToucherNow) {
            InModule([&] {
                m_Engine.SendEngineMessage(
                    hGlyph, ENGMSG_TOUCHNOTIFY,
                    reinterpret_cast<void*>(static_cast<uintptr_t>(hToucherNow)), 0.0f);
            });
        };
        // Only an actor sets it off.
        touch(m_Engine.GetLevelObject());
        ASSERT_TRUE(m_Engine.ObjectOf(hGlyph));
        EXPECT_FALSE(Inst(hGlyph)->IsRemoved());
        touch(hToucher);
        EXPECT_FALSE(m_Engine.ObjectOf(hGlyph));
        CSpellInst* pNew = s_SpellInstList.Last()->m_Value;
        EXPECT_EQ(pNew->GetDef(), FindSpellDef("TiNoCast"));
        EXPECT_EQ(pNew->m_nState, c.nState);
        EXPECT_EQ(pNew->m_hTarget.m_hTarget, hToucher);
        EXPECT_EQ(PosOf(pNew->m_hObject).x, vGlyph.x);
        EXPECT_EQ(PosOf(pNew->m_hObject).z, vGlyph.z);
        g_nActiveCameras = 0;
    }
}

// ---------------------------------------------------------------------------
// Clones and health changes; the clone class missing

TEST_F(SpellInstTest, AnyHealthChangeRemovesTheClonesWithAVanishEach)
{
    StartWorld();
    TestActor* pActor = SpawnActor("Actor", {0, 0, 0});
    const ObjHandle h = pActor->m_hObject;
    pActor->GetDamage().SetMaxHealth(1000.0f);
    pActor->GetDamage().SetHealth(1000.0f, 0, false);
    const struct {
        uint32_t nMsg;
        float fAmount;
    } cases[] = {
        {OBJMSG_ALTERHEALTH, 10.0f},      {OBJMSG_ALTERHEALTH, 0.0f},
        {OBJMSG_ALTERHEALTH, -10.0f},     {OBJMSG_CONTINUOUSDAMAGE, 5.0f},
        {OBJMSG_CONTINUOUSDAMAGE, -5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nMsg) + " " + std::to_string(c.fAmount));
        // Twenty attempts stop after the eighth direction: eight spots in the
        // open, the actor on one and a clone on each of the others.
        InModule([&] { pActor->CreateClones(100.0f, 20, 100.0f); });
        ASSERT_EQ(pActor->m_Clones.GetCount(), 7);
        std::vector<ObjHandle> clones;
        for (auto* p = pActor->m_Clones.First(); p; p = p->m_pNext)
            clones.push_back(p->m_Value->m_hTarget);
        m_Engine.ClearCaptures();
        const MessageHandle hMsg = m_Engine.BeginObjectMessage(0, h, c.nMsg);
        m_Engine.WriteFloat(hMsg, c.fAmount);
        m_Engine.FinishMessage(hMsg);
        EXPECT_EQ(pActor->m_Clones.GetCount(), 0);
        size_t nVanish = 0;
        for (const engine::CapturedMessage& m : m_Engine.EffectMessages())
            nVanish +=
                std::string(m.m_Data.begin(), m.m_Data.end()).find("Vanish") != std::string::npos;
        EXPECT_EQ(nVanish, clones.size());
        m_Engine.RunFrame();
        for (const ObjHandle hClone : clones)
            EXPECT_FALSE(m_Engine.ObjectExists(hClone));
    }
}

// An engine that does not know the clone class.
class SpellInstNoCloneClass : public SpellInstTest {
protected:
    void SetUp() override
    {
        m_Hidden = {"CCloneObject"};
        SpellInstTest::SetUp();
    }
};

TEST_F(SpellInstNoCloneClass, ClonesGiveTheActorItsFlagsBackAndLeaveItInPlace)
{
    StartWorld();
    ASSERT_EQ(m_Engine.FindClass("CCloneObject"), 0u);
    TestActor* pActor = SpawnActor("Actor", {0, 0, 0});
    const ObjHandle h = pActor->m_hObject;
    constexpr uint32_t kBody = OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_GRAVITY;
    InModule([&] { pActor->CreateClones(100.0f, 8, 10.0f); });
    EXPECT_EQ(pActor->m_Clones.GetCount(), 0);
    EXPECT_EQ(m_Engine.GetObjFlags(h) & kBody, kBody);
    EXPECT_EQ(PosOf(h).x, 0.0f);
    EXPECT_EQ(PosOf(h).z, 0.0f);
}

}  // namespace
