// The damage aggregate on the in-process engine: the stat rules as tables
// (caps, invulnerability, friendly talents, death once), continuous damage,
// trigger words, destruction, the client messages and the saved form. The
// talent instance, the friendliness rules and the player are stood in for
// through the aggregate's hooks.
#include "Actors/Damage.h"
#include "World/DamageObject.h"
#include "tests/EngineTestWorld.h"
#include "Multiplayer/MultiplayerShell.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/QelBase.h"
#include "Shell/ServerShell.h"
#include "Framework/SoundsAndEffects.h"
#include "Talents/SpellDef.h"

#include <runtime/CrtRandom.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Test classes

struct ObjMsg {
    ObjHandle hTarget;
    ObjHandle hSender;
    uint32_t nId;
    std::vector<uint8_t> payload;
};
std::vector<ObjMsg>& Received()
{
    static std::vector<ObjMsg> s_Log;
    return s_Log;
}

void LogMessage(ObjHandle hTarget, ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    ObjMsg m{hTarget, hSender, msgId, {}};
    if (hRead) {
        m.payload.resize(g_pEngine->GetMessageLength(hRead));
        g_pEngine->ResetReadPos(hRead);
        g_pEngine->ReadData(hRead, m.payload.data(), static_cast<uint32_t>(m.payload.size()));
        g_pEngine->ResetReadPos(hRead);
    }
    Received().push_back(std::move(m));
}

// A game object with health: the aggregate is its member, owned from the
// first update; it asks for an update every frame.
class TestDamaged : public CQelBase {
public:
    TestDamaged()
        : CQelBase(OBJTYPE_MODEL)
    {
        AddAggregate(&m_Damage);
    }
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override
    {
        if (msgId == ENGMSG_FIRSTUPDATE)
            m_Damage.SetOwner(m_hObject);
        if (msgId == ENGMSG_FIRSTUPDATE || msgId == ENGMSG_UPDATE)
            g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        LogMessage(m_hObject, hSender, msgId, hRead);
        return CQelBase::OnObjectMessage(hSender, msgId, hRead);
    }
    CDamage m_Damage;
};

// A plain object that logs what it receives (senders, talents, trigger targets).
class TestPlain : public CQelBase {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        LogMessage(m_hObject, hSender, msgId, hRead);
        return CQelBase::OnObjectMessage(hSender, msgId, hRead);
    }
};

// The properties the aggregate reads (a destructible model declares them).
const PropertyDef kDamagedProps[] = {
    PropPlaceholder(),
    PropBool("Destructible"),
    PropString("DestructTrigger"),
    PropString("DestructMessage"),
    PropBool("Stone"),
    PropBool("Metal"),
    PropBool("Wood"),
    PropBool("Energy"),
    PropBool("Glass"),
    PropBool("Terrain"),
    PropBool("Plastic"),
    PropBool("Flesh"),
    PropBool("Liquid"),
    PropBool("Exploding"),
    PropBool("Custom"),
    PropString("CustomFxName"),
    PropReal("DamageRadius"),
    PropLongInt("DamageAmount"),
};

struct TestClasses {
    PropertyEntry m_DamagedProps[std::size(kDamagedProps)];
    PropertyEntry m_PlainProps[1], m_ActorProps[1];
    ClassRecord m_Damaged{}, m_Plain{}, m_Actor{};

    TestClasses()
    {
        FillPropertyTable(m_DamagedProps, kDamagedProps, std::size(kDamagedProps));
        engine_test::FillNoProperties(m_PlainProps);
        engine_test::FillNoProperties(m_ActorProps);
        engine_test::FillTestClass<TestDamaged>(&m_Damaged, "TestDamaged", &CLASS_RECORD(CQelBase),
                                                m_DamagedProps, std::size(m_DamagedProps));
        engine_test::FillTestClass<TestPlain>(&m_Plain, "TestPlain", &CLASS_RECORD(CQelBase),
                                              m_PlainProps, 1);
        // Stands in for the character base: damage objects hit only actors.
        engine_test::FillTestClass<TestDamaged>(&m_Actor, "CActor", &CLASS_RECORD(CQelBase),
                                                m_ActorProps, 1);
    }
};

// ---------------------------------------------------------------------------
// Hook stand-ins

struct HookState {
    std::set<ObjHandle> friendly;                   // senders friendly to everyone
    std::map<ObjHandle, DamageTalentInfo> talents;  // objects that act as talent instances
    bool bFirstPlayerDead = false;
    int nPainSounds = 0;
};
HookState& Hooks()
{
    static HookState s_State;
    return s_State;
}

bool TestGetTalent(ObjHandle hObject, bool /*bThroughEnvEffect*/, DamageTalentInfo* pOut)
{
    auto it = Hooks().talents.find(hObject);
    if (it == Hooks().talents.end())
        return false;
    *pOut = it->second;
    return true;
}
int TestIsFriendly(ObjHandle /*hActor*/, ObjHandle hSource)
{
    return Hooks().friendly.count(hSource) ? 1 : 0;
}
bool TestFirstPlayerDead()
{
    return Hooks().bFirstPlayerDead;
}
void TestPainSound(BaseClass*)
{
    ++Hooks().nPainSounds;
}

// ---------------------------------------------------------------------------
// Reading captured messages

struct Reader {
    const std::vector<uint8_t>& d;
    size_t at = 0;
    uint32_t U(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n && at < d.size(); ++i)
            v |= static_cast<uint32_t>(d[at++]) << (8 * i);
        return v;
    }
    float F()
    {
        const uint32_t u = U(4);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    std::string S()
    {
        const uint32_t n = U(2);
        std::string s(d.begin() + static_cast<long>(at),
                      d.begin() + static_cast<long>(std::min(d.size(), at + n)));
        at += n;
        return s;
    }
};

struct DamageEvent {
    ObjHandle hOwner;
    uint32_t nKind;
    uint32_t nAmount;
    bool operator==(const DamageEvent& o) const
    {
        return hOwner == o.hOwner && nKind == o.nKind && nAmount == o.nAmount;
    }
};
std::ostream& operator<<(std::ostream& os, const DamageEvent& e)
{
    return os << "{" << e.hOwner << ", kind " << e.nKind << ", " << e.nAmount << "}";
}

class DamageWorld : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        EngineWorld::SetUp();
        m_OldHooks = g_DamageHooks;
        g_DamageHooks.m_pfnGetTalent = &TestGetTalent;
        g_DamageHooks.m_pfnIsSpellFriendly = &TestIsFriendly;
        g_DamageHooks.m_pfnIsFirstPlayerDead = &TestFirstPlayerDead;
        g_DamageHooks.m_pfnPlayPainSound = &TestPainSound;
        Hooks() = HookState{};
        Received().clear();
        RegisterTestClasses({&CLASS_RECORD(BaseClass), &CLASS_RECORD(CQelBase),
                             &m_Classes.m_Damaged, &m_Classes.m_Plain, &m_Classes.m_Actor,
                             &CLASS_RECORD(CDamageObject)});
        StartWorldText("damagetest", "bounds -1000 -1000 -1000 1000 1000 1000\n");
    }

    void TearDown() override
    {
        EngineWorld::TearDown();
        g_DamageHooks = m_OldHooks;
    }

    ObjHandle Spawn(const char* sClass, const char* sName, Vector vPos = {},
                    const char* sProps = nullptr)
    {
        CObjectCreateRecord rec = VisibleRecord(sName, vPos);
        BaseClass* p = SpawnFrom(sClass, &rec, sProps);
        return p ? p->m_hObject : 0;
    }
    TestDamaged* Damaged(ObjHandle h) { return static_cast<TestDamaged*>(m_Engine.ObjectOf(h)); }
    CDamage& DamageOf(ObjHandle h) { return Damaged(h)->m_Damage; }

    // An object with health, started (silently) at fHealth.
    ObjHandle NewDamaged(float fHealth, const char* sName = "D")
    {
        const ObjHandle h = Spawn("TestDamaged", sName);
        DamageOf(h).SetHealth(fHealth, 0, true);
        return h;
    }

    void SendFloat(ObjHandle hSender, ObjHandle hTarget, uint32_t nId, float f)
    {
        const MessageHandle hMsg = m_Engine.BeginObjectMessage(hSender, hTarget, nId);
        ASSERT_NE(hMsg, 0u);
        m_Engine.WriteFloat(hMsg, f);
        m_Engine.FinishMessage(hMsg);
    }
    void SendFloatByte(ObjHandle hSender, ObjHandle hTarget, uint32_t nId, float f, uint8_t b)
    {
        const MessageHandle hMsg = m_Engine.BeginObjectMessage(hSender, hTarget, nId);
        m_Engine.WriteFloat(hMsg, f);
        m_Engine.WriteByte(hMsg, b);
        m_Engine.FinishMessage(hMsg);
    }
    void SendText(ObjHandle hSender, ObjHandle hTarget, const char* sText)
    {
        const MessageHandle hMsg = m_Engine.BeginObjectMessage(hSender, hTarget, OBJMSG_TRIGGER);
        m_Engine.WriteString(hMsg, sText);
        m_Engine.FinishMessage(hMsg);
    }

    std::vector<DamageEvent> DamageEvents() const
    {
        std::vector<DamageEvent> out;
        for (const engine::CapturedMessage& c : m_Engine.ClientMessages()) {
            if (c.m_nId != SMSG_DAMAGE_EVENT)
                continue;
            Reader r{c.m_Data};
            const ObjHandle h = r.U(4);
            const uint32_t nKind = r.U(1);
            out.push_back({h, nKind, r.U(4)});
        }
        return out;
    }
    int CountReceived(ObjHandle hTarget, uint32_t nId) const
    {
        int n = 0;
        for (const ObjMsg& m : Received())
            n += (m.hTarget == hTarget && m.nId == nId) ? 1 : 0;
        return n;
    }

    TestClasses m_Classes;
    DamageHooks m_OldHooks;
};

// ---------------------------------------------------------------------------
// Construction and the first value

TEST_F(DamageWorld, NewAggregateIsUnboundedAndItsFirstHealthIsSilent)
{
    const ObjHandle h = Spawn("TestDamaged", "D");
    CDamage& d = DamageOf(h);
    EXPECT_EQ(d.GetMaxHealth(), 2147483648.0f);
    EXPECT_EQ(d.GetMaxKesmir(), 2147483648.0f);
    EXPECT_EQ(d.GetProtectTotem(), 11);
    EXPECT_TRUE(d.IsDamageable());
    EXPECT_FALSE(d.IsInvulnerable());

    d.SetHealth(1000000.0f, 0, true);
    EXPECT_EQ(d.GetHealth(), 1000000.0f);
    EXPECT_TRUE(DamageEvents().empty());
    d.SetHealth(999990.0f, 0, true);
    EXPECT_EQ(DamageEvents(), (std::vector<DamageEvent>{{h, DAMAGEEVENT_HEALTHLOSS, 10}}));

    // Owned aggregates are listed; a removed owner leaves the list.
    EXPECT_NE(s_DamageableObjects.Find(m_Engine.ObjectOf(h)), nullptr);
    BaseClass* pObject = m_Engine.ObjectOf(h);
    m_Engine.DeleteObject(h);
    m_Engine.RunFrame();
    EXPECT_EQ(s_DamageableObjects.Find(pObject), nullptr);
}

// ---------------------------------------------------------------------------
// Health rules

enum class Sender { Plain, Friendly };

struct HealthCase {
    const char* sName;
    float fStart;
    bool bInvulnerable;
    bool bDamageable;
    float fMax;  // 0 = leave unbounded
    Sender sender;
    uint32_t nMsg;
    float fAmount;
    float fExpectHealth;
    uint32_t nExpectKind;  // 0 = no notice
    uint32_t nExpectAmount;
    bool bExpectDead;
};

const HealthCase kHealthCases[] = {
    {"damage applies", 100, false, true, 0, Sender::Plain, OBJMSG_ALTERHEALTH, -30, 70,
     DAMAGEEVENT_HEALTHLOSS, 30, false},
    {"invulnerable ignores damage", 100, true, true, 0, Sender::Plain, OBJMSG_ALTERHEALTH, -50, 100,
     0, 0, false},
    {"invulnerable takes healing", 100, true, true, 0, Sender::Plain, OBJMSG_ALTERHEALTH, 50, 150,
     DAMAGEEVENT_HEALTHGAIN, 50, false},
    {"healing capped at the maximum", 100, false, true, 120, Sender::Plain, OBJMSG_ALTERHEALTH, 50,
     120, DAMAGEEVENT_HEALTHGAIN, 20, false},
    {"friendly damage is void but announced", 100, false, true, 0, Sender::Friendly,
     OBJMSG_ALTERHEALTH, -30, 100, DAMAGEEVENT_HEALTHLOSS, 0, false},
    {"friendly healing applies", 100, false, true, 0, Sender::Friendly, OBJMSG_ALTERHEALTH, 10, 110,
     DAMAGEEVENT_HEALTHGAIN, 10, false},
    {"silent damage is not announced", 100, false, true, 0, Sender::Plain, OBJMSG_ALTERHEALTHSILENT,
     -30, 70, 0, 0, false},
    {"silent damage ignores invulnerability", 100, true, true, 0, Sender::Plain,
     OBJMSG_ALTERHEALTHSILENT, -30, 70, 0, 0, false},
    {"lethal damage kills", 10, false, true, 0, Sender::Plain, OBJMSG_ALTERHEALTH, -15, -5,
     DAMAGEEVENT_HEALTHLOSS, 15, true},
    {"undamageable refuses a lethal value", 100, false, false, 0, Sender::Plain, OBJMSG_ALTERHEALTH,
     -100, 100, 0, 0, false},
    {"undamageable takes non-lethal damage", 100, false, false, 0, Sender::Plain,
     OBJMSG_ALTERHEALTH, -50, 50, DAMAGEEVENT_HEALTHLOSS, 50, false},
};

TEST_F(DamageWorld, HealthRulesTable)
{
    const ObjHandle hPlain = Spawn("TestPlain", "Plain");
    const ObjHandle hFriend = Spawn("TestPlain", "Friend");
    Hooks().friendly.insert(hFriend);
    for (const HealthCase& c : kHealthCases) {
        SCOPED_TRACE(c.sName);
        const ObjHandle h = NewDamaged(c.fStart);
        CDamage& d = DamageOf(h);
        d.SetInvulnerable(c.bInvulnerable);
        d.SetDamageable(c.bDamageable);
        if (c.fMax > 0)
            d.SetMaxHealth(c.fMax);
        m_Engine.ClearCaptures();
        Received().clear();

        SendFloat(c.sender == Sender::Friendly ? hFriend : hPlain, h, c.nMsg, c.fAmount);

        EXPECT_EQ(d.GetHealth(), c.fExpectHealth);
        EXPECT_EQ(d.IsDead(), c.bExpectDead);
        EXPECT_EQ(CountReceived(h, OBJMSG_KILLED), c.bExpectDead ? 1 : 0);
        std::vector<DamageEvent> expect;
        if (c.nExpectKind)
            expect.push_back({h, c.nExpectKind, c.nExpectAmount});
        EXPECT_EQ(DamageEvents(), expect);
    }
}

TEST_F(DamageWorld, DeathHappensOnceAndAPositiveValueRevives)
{
    const ObjHandle hKiller = Spawn("TestPlain", "Killer");
    const ObjHandle h = NewDamaged(10);
    CDamage& d = DamageOf(h);
    m_Engine.ClearCaptures();

    d.SetHealth(-5, hKiller, true);
    EXPECT_EQ(DamageEvents(), (std::vector<DamageEvent>{{h, DAMAGEEVENT_HEALTHLOSS, 15}}));
    ASSERT_EQ(CountReceived(h, OBJMSG_KILLED), 1);
    for (const ObjMsg& m : Received())
        if (m.nId == OBJMSG_KILLED) {
            EXPECT_EQ(m.hSender, h);
            EXPECT_EQ(Reader{m.payload}.U(4), hKiller);
        }
    EXPECT_TRUE(d.IsDead());
    EXPECT_FALSE(d.IsNotify());

    // Dead: messages are ignored, a further drop neither kills again nor announces.
    m_Engine.ClearCaptures();
    SendFloat(hKiller, h, OBJMSG_ALTERHEALTH, -10);
    SendFloat(hKiller, h, OBJMSG_ALTERHEALTH, 50);
    EXPECT_EQ(d.GetHealth(), -5);
    d.SetHealth(-20, hKiller, true);
    EXPECT_EQ(CountReceived(h, OBJMSG_KILLED), 1);
    EXPECT_TRUE(DamageEvents().empty());

    d.SetHealth(20, 0, true);
    EXPECT_FALSE(d.IsDead());
    EXPECT_TRUE(d.IsNotify());
    EXPECT_EQ(d.GetHealth(), 20);
}

TEST_F(DamageWorld, AKillingTalentLeavesItsTotem)
{
    CBaseSpellDef fireDef, noTotemDef;
    fireDef.m_nTotem = TOTEM_FIRE;
    noTotemDef.m_nTotem = TOTEM_NO_TOTEM;
    const ObjHandle hFire = Spawn("TestPlain", "FireTalent");
    const ObjHandle hOwn = Spawn("TestPlain", "OwnTotemTalent");
    Hooks().talents[hFire] = DamageTalentInfo{&fireDef, TOTEM_ICE, 0, 0};
    Hooks().talents[hOwn] = DamageTalentInfo{&noTotemDef, TOTEM_STORM, 0, 0};

    const ObjHandle a = NewDamaged(10, "A");
    DamageOf(a).SetHealth(0, hFire, true);
    EXPECT_EQ(DamageOf(a).GetKillerTotem(), TOTEM_FIRE);
    const ObjHandle b = NewDamaged(10, "B");
    DamageOf(b).SetHealth(0, hOwn, true);
    EXPECT_EQ(DamageOf(b).GetKillerTotem(), TOTEM_STORM);
}

TEST_F(DamageWorld, OnceTheSinglePlayerDiedNoHealthChanges)
{
    const ObjHandle h = NewDamaged(100);
    Hooks().bFirstPlayerDead = true;
    DamageOf(h).SetHealth(50, 0, true);
    EXPECT_EQ(DamageOf(h).GetHealth(), 100);

    // The rule is single player only.
    {
        CMultiplayerShell shell(&m_Engine);
        DamageOf(h).SetHealth(50, 0, true);
        EXPECT_EQ(DamageOf(h).GetHealth(), 50);
    }
    Hooks().bFirstPlayerDead = false;
    DamageOf(h).SetHealth(40, 0, true);
    EXPECT_EQ(DamageOf(h).GetHealth(), 40);
}

TEST_F(DamageWorld, ABlockingTalentDoesNotSoakItsCastersSelfTalents)
{
    CBaseSpellDef blocking, selfTalent, targeting;
    blocking.m_nSubType = SUBTYPE_BLOCKING;
    blocking.m_dwSpellBits = SPELLBIT_SHIELD;
    selfTalent.m_nSpellType = SPELLTYPE_SELF;
    targeting.m_nSpellType = SPELLTYPE_TARGETING;
    const ObjHandle hCaster = Spawn("TestPlain", "Caster");
    const ObjHandle hSelf = Spawn("TestPlain", "SelfTalent");
    const ObjHandle hOther = Spawn("TestPlain", "OtherTalent");
    const ObjHandle hShield = NewDamaged(50, "Shield");
    Hooks().talents[hShield] = DamageTalentInfo{&blocking, TOTEM_FIRE, hCaster, 3};
    Hooks().talents[hSelf] = DamageTalentInfo{&selfTalent, TOTEM_FIRE, hCaster, 3};
    Hooks().talents[hOther] = DamageTalentInfo{&targeting, TOTEM_FIRE, hCaster, 3};
    m_Engine.ClearCaptures();

    SendFloat(hSelf, hShield, OBJMSG_ALTERHEALTH, -10);
    EXPECT_EQ(DamageOf(hShield).GetHealth(), 50);
    EXPECT_TRUE(m_Engine.EffectMessages().empty());

    // Any other hit goes to the shield, which shows it.
    SendFloat(hOther, hShield, OBJMSG_ALTERHEALTH, -10);
    EXPECT_EQ(DamageOf(hShield).GetHealth(), 40);
    ASSERT_EQ(m_Engine.EffectMessages().size(), 1u);
    Reader r{m_Engine.EffectMessages()[0].m_Data};
    EXPECT_EQ(r.U(1), SFX_CLIENTFX_BYNAME);
    r.U(4);
    EXPECT_EQ(r.S(), "ShieldHit");
}

// ---------------------------------------------------------------------------
// Kesmir rules

enum class KSender { Plain, Friendly, OwnCastTalent, IdleHostileTalent };

struct KesmirCase {
    const char* sName;
    float fStart;
    bool bInvulnerable;
    KSender sender;
    float fAmount;
    float fExpect;
    uint32_t nExpectKind;  // 0 = no notice
    uint32_t nExpectAmount;
};

const KesmirCase kKesmirCases[] = {
    {"gain is announced", 50, false, KSender::Plain, 20, 70, DAMAGEEVENT_KESMIRGAIN, 20},
    {"drain is announced", 50, false, KSender::Plain, -10, 40, DAMAGEEVENT_KESMIRLOSS, 10},
    {"invulnerable ignores a drain", 50, true, KSender::Plain, -10, 50, 0, 0},
    {"a friendly drain is void", 50, false, KSender::Friendly, -10, 50, DAMAGEEVENT_KESMIRLOSS, 0},
    {"the own cast cost applies silently", 50, false, KSender::OwnCastTalent, -10, 40, 0, 0},
    {"the own cast cost needs Kesmir", 0, false, KSender::OwnCastTalent, -10, 0, 0, 0},
    {"a hostile talent drains", 50, false, KSender::IdleHostileTalent, -10, 40,
     DAMAGEEVENT_KESMIRLOSS, 10},
    {"a hostile talent cannot drain below empty", 0, false, KSender::IdleHostileTalent, -10, 0, 0,
     0},
    {"a gain from the own cast is not announced", 50, false, KSender::OwnCastTalent, 10, 60, 0, 0},
};

TEST_F(DamageWorld, KesmirRulesTable)
{
    CBaseSpellDef def;
    const ObjHandle hPlain = Spawn("TestPlain", "Plain");
    const ObjHandle hFriend = Spawn("TestPlain", "Friend");
    const ObjHandle hHostile = Spawn("TestPlain", "Hostile");
    Hooks().friendly.insert(hFriend);
    Hooks().talents[hHostile] = DamageTalentInfo{&def, TOTEM_FIRE, hPlain, 3};
    for (const KesmirCase& c : kKesmirCases) {
        SCOPED_TRACE(c.sName);
        const ObjHandle h = NewDamaged(100);
        CDamage& d = DamageOf(h);
        d.SetKesmir(c.fStart, 0, false);
        d.SetInvulnerable(c.bInvulnerable);
        ObjHandle hSender = hPlain;
        if (c.sender == KSender::Friendly)
            hSender = hFriend;
        if (c.sender == KSender::IdleHostileTalent)
            hSender = hHostile;
        if (c.sender == KSender::OwnCastTalent) {
            hSender = Spawn("TestPlain", "OwnCast");
            Hooks().talents[hSender] = DamageTalentInfo{&def, TOTEM_FIRE, h, kTalentCastState};
            Hooks().friendly.insert(hSender);
        }
        m_Engine.ClearCaptures();

        SendFloat(hSender, h, OBJMSG_ALTERKESMIR, c.fAmount);

        EXPECT_EQ(d.GetKesmir(), c.fExpect);
        std::vector<DamageEvent> expect;
        if (c.nExpectKind)
            expect.push_back({h, c.nExpectKind, c.nExpectAmount});
        EXPECT_EQ(DamageEvents(), expect);
    }
}

TEST_F(DamageWorld, MaximaGrowUpToTheShellsCaps)
{
    const ObjHandle h = NewDamaged(100);
    CDamage& d = DamageOf(h);
    d.SetMaxHealth(200);
    d.SetMaxKesmir(50);
    {
        CServerShell shell(&m_Engine);
        SendFloatByte(h, h, OBJMSG_ADDMAXHEALTH, 20000, 0);
        EXPECT_EQ(d.GetMaxHealth(), 9999.0f);
        EXPECT_EQ(d.GetHealth(), 100);
        SendFloatByte(h, h, OBJMSG_ADDMAXKESMIR, 25, 1);
        EXPECT_EQ(d.GetMaxKesmir(), 75.0f);
        EXPECT_EQ(d.GetKesmir(), 75.0f);
        // A maximum never drops to 0 or below.
        SendFloatByte(h, h, OBJMSG_ADDMAXKESMIR, -100, 1);
        EXPECT_EQ(d.GetMaxKesmir(), 75.0f);
    }
}

// ---------------------------------------------------------------------------
// Continuous damage, protection

TEST_F(DamageWorld, ContinuousDamageAppliesWholeUnitsAtMostOncePerSecond)
{
    const ObjHandle hSource = Spawn("TestPlain", "Lava");
    const ObjHandle h = NewDamaged(100);
    CDamage& d = DamageOf(h);

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.GetHealth(), 100) << "frame " << i;
        SendFloat(hSource, h, OBJMSG_CONTINUOUSDAMAGE, -0.4f);
        m_Engine.RunFrame();
    }
    // -1.2 gathered: one unit applied, the rest kept.
    EXPECT_EQ(d.GetHealth(), 99);
    EXPECT_NEAR(d.GetPendingDamage(), -0.2f, 1e-5f);
    EXPECT_EQ(d.GetDamager(), hSource);
    EXPECT_EQ(Hooks().nPainSounds, 1);

    for (int i = 0; i < 18; ++i) {
        SendFloat(hSource, h, OBJMSG_CONTINUOUSDAMAGE, -0.4f);
        m_Engine.RunFrame();
    }
    EXPECT_EQ(d.GetHealth(), 99) << "not again within the second";
    for (int i = 0; i < 3; ++i) {
        SendFloat(hSource, h, OBJMSG_CONTINUOUSDAMAGE, -0.4f);
        m_Engine.RunFrame();
    }
    EXPECT_LT(d.GetHealth(), 99);
    EXPECT_EQ(d.GetHealth(), std::trunc(d.GetHealth()));
    EXPECT_GT(d.GetPendingDamage(), -1.0f);
    EXPECT_EQ(Hooks().nPainSounds, 2);

    // The killing message clears the accumulator.
    SendFloat(hSource, h, OBJMSG_CONTINUOUSDAMAGE, -0.5f);
    const MessageHandle hMsg = m_Engine.BeginObjectMessage(hSource, h, OBJMSG_KILLED);
    m_Engine.WriteObject(hMsg, hSource);
    m_Engine.FinishMessage(hMsg);
    EXPECT_EQ(d.GetPendingDamage(), 0.0f);
}

TEST_F(DamageWorld, ContinuousDamageFromAFriendOrOnTheInvulnerableIsDropped)
{
    const ObjHandle hFriend = Spawn("TestPlain", "Friend");
    const ObjHandle hPlain = Spawn("TestPlain", "Plain");
    Hooks().friendly.insert(hFriend);
    const ObjHandle h = NewDamaged(100);
    CDamage& d = DamageOf(h);
    SendFloat(hFriend, h, OBJMSG_CONTINUOUSDAMAGE, -5.0f);
    EXPECT_EQ(d.GetPendingDamage(), 0.0f);
    d.SetInvulnerable(true);
    SendFloat(hPlain, h, OBJMSG_CONTINUOUSDAMAGE, -5.0f);
    EXPECT_EQ(d.GetPendingDamage(), 0.0f);
    SendFloat(hPlain, h, OBJMSG_CONTINUOUSDAMAGE, 5.0f);  // healing always gathers
    EXPECT_EQ(d.GetPendingDamage(), 5.0f);
    EXPECT_EQ(d.GetDamager(), hPlain);
    // Kesmir drain needs Kesmir left.
    d.SetInvulnerable(false);
    SendFloat(hPlain, h, OBJMSG_CONTINUOUSKESMIR, -3.0f);
    EXPECT_EQ(d.GetPendingKesmir(), 0.0f);
    d.SetKesmir(10, 0, false);
    SendFloat(hPlain, h, OBJMSG_CONTINUOUSKESMIR, -3.0f);
    EXPECT_EQ(d.GetPendingKesmir(), -3.0f);
}

TEST_F(DamageWorld, TotemProtectionRunsOutAndDispelEndsIt)
{
    const ObjHandle h = NewDamaged(100);
    CDamage& d = DamageOf(h);
    auto protect = [&](uint32_t nTotem, float fDuration) {
        const MessageHandle hMsg = m_Engine.BeginObjectMessage(h, h, OBJMSG_INVULNERABILITY);
        m_Engine.WriteDWord(hMsg, nTotem);
        m_Engine.WriteFloat(hMsg, fDuration);
        m_Engine.FinishMessage(hMsg);
    };
    protect(TOTEM_ICE, 0.5f);
    EXPECT_EQ(d.GetProtectTotem(), TOTEM_ICE);
    m_Engine.RunFrames(5);
    EXPECT_EQ(d.GetProtectTotem(), TOTEM_ICE);
    m_Engine.RunFrames(7);
    EXPECT_EQ(d.GetProtectTotem(), 11);

    protect(TOTEM_FIRE, 100.0f);
    const MessageHandle hMsg = m_Engine.BeginObjectMessage(h, h, OBJMSG_DISPEL);
    m_Engine.FinishMessage(hMsg);
    EXPECT_EQ(d.GetProtectTotem(), 11);
}

// ---------------------------------------------------------------------------
// Trigger words and destruction

TEST_F(DamageWorld, TriggerWords)
{
    const ObjHandle hSender = Spawn("TestPlain", "Switch");
    const ObjHandle h = NewDamaged(100);
    CDamage& d = DamageOf(h);

    SendText(hSender, h, "destructible");  // one word only: nothing
    EXPECT_FALSE(d.IsDestructible());
    SendText(hSender, h, "Destructible 1");
    EXPECT_TRUE(d.IsDestructible());
    SendText(hSender, h, "INVULNERABLE 7");
    EXPECT_TRUE(d.IsInvulnerable());
    SendText(hSender, h, "invulnerable 0");
    EXPECT_FALSE(d.IsInvulnerable());

    d.SetDamageable(false);
    SendText(hSender, h, "DESTROY");
    EXPECT_FALSE(d.IsDead());
    EXPECT_EQ(CountReceived(h, OBJMSG_KILLED), 0);

    d.SetDamageable(true);
    d.SetDestructible(false);
    SendText(hSender, h, "destroy");
    EXPECT_TRUE(d.IsDead());
    ASSERT_EQ(CountReceived(h, OBJMSG_KILLED), 1);
    for (const ObjMsg& m : Received()) {
        if (m.nId == OBJMSG_KILLED) {
            EXPECT_EQ(Reader{m.payload}.U(4), hSender);
        }
    }
}

TEST_F(DamageWorld, DestructionDamagesAroundTriggersAndLeavesDebris)
{
    const ObjHandle hNear = Spawn("TestDamaged", "Near", Vector{50, 0, 0});
    const ObjHandle hFar = Spawn("TestDamaged", "Far", Vector{500, 0, 0});
    const ObjHandle hDoor = Spawn("TestPlain", "Door1", Vector{900, 0, 0});
    DamageOf(hNear).SetHealth(100, 0, true);
    DamageOf(hFar).SetHealth(100, 0, true);
    const ObjHandle h =
        Spawn("TestDamaged", "Crate", Vector{0, 0, 0},
              "Destructible 1;DestructTrigger Door1;DestructMessage OPEN;Stone 1;Wood 0;Custom 1;"
              "CustomFxName Boom;DamageRadius 100;DamageAmount -25");
    CDamage& d = DamageOf(h);
    ASSERT_TRUE(d.IsDestructible());
    EXPECT_EQ(d.GetDebris(), DEBRIS_STONE | DEBRIS_CUSTOM);
    d.SetHealth(30, 0, true);
    m_Engine.ClearCaptures();
    Received().clear();

    SendFloat(hNear, h, OBJMSG_ALTERHEALTH, -40);

    EXPECT_TRUE(d.IsDead());
    EXPECT_EQ(DamageOf(hNear).GetHealth(), 75);
    EXPECT_EQ(DamageOf(hFar).GetHealth(), 100);
    EXPECT_EQ(CountReceived(hNear, OBJMSG_ALTERHEALTH), 1);
    ASSERT_EQ(CountReceived(hDoor, OBJMSG_TRIGGER), 1);
    for (const ObjMsg& m : Received()) {
        if (m.hTarget == hDoor) {
            EXPECT_EQ(Reader{m.payload}.S(), "OPEN");
        }
    }
    EXPECT_EQ(m_Engine.GetObjFlags(h), 0u);

    ASSERT_EQ(m_Engine.EffectMessages().size(), 1u);
    const engine::CapturedMessage& fx = m_Engine.EffectMessages()[0];
    EXPECT_EQ(fx.m_Kind, engine::CapturedMessage::Kind::PointEffect);
    Reader r{fx.m_Data};
    EXPECT_EQ(r.U(1), SFX_DEBRIS);
    r.U(4);  // client-effect id
    EXPECT_EQ(r.U(4), DEBRIS_STONE | DEBRIS_CUSTOM);
    EXPECT_EQ(r.U(4), h);
    EXPECT_EQ(r.S(), "Boom");

    // A second kill or DESTROY on the destroyed object destroys nothing again.
    m_Engine.ClearCaptures();
    Received().clear();
    const MessageHandle hKill = m_Engine.BeginObjectMessage(h, h, OBJMSG_KILLED);
    m_Engine.WriteObject(hKill, 0);
    m_Engine.FinishMessage(hKill);
    SendText(hNear, h, "DESTROY");
    EXPECT_TRUE(d.IsDead());
    EXPECT_EQ(DamageOf(hNear).GetHealth(), 75);
    EXPECT_EQ(CountReceived(hNear, OBJMSG_ALTERHEALTH), 0);
    EXPECT_EQ(CountReceived(hDoor, OBJMSG_TRIGGER), 0);
    EXPECT_TRUE(m_Engine.EffectMessages().empty());

    // Revived, it can be destroyed once more.
    d.SetHealth(10, 0, true);
    SendText(hNear, h, "DESTROY");
    EXPECT_TRUE(d.IsDead());
    EXPECT_EQ(CountReceived(hDoor, OBJMSG_TRIGGER), 1);
    EXPECT_EQ(m_Engine.EffectMessages().size(), 1u);
}

TEST_F(DamageWorld, InvulnerableOwnersAreNotKilled)
{
    const ObjHandle h = NewDamaged(100);
    CDamage& d = DamageOf(h);
    d.SetInvulnerable(true);
    const MessageHandle hMsg = m_Engine.BeginObjectMessage(h, h, OBJMSG_KILLED);
    m_Engine.WriteObject(hMsg, 0);
    m_Engine.FinishMessage(hMsg);
    EXPECT_FALSE(d.IsDead());
}

// ---------------------------------------------------------------------------
// Messages to the client and the saved form

TEST_F(DamageWorld, StatUpdateSendsOnlyWhatChanged)
{
    const ObjHandle h = NewDamaged(100);
    CDamage& d = DamageOf(h);
    d.SetKesmir(0, 0, false);  // equal to the last value sent
    m_Engine.ClearCaptures();

    d.SendStatsToClient(7);
    ASSERT_EQ(m_Engine.ClientMessages().size(), 1u);
    {
        const engine::CapturedMessage& c = m_Engine.ClientMessages()[0];
        EXPECT_EQ(c.m_nId, SMSG_STAT_UPDATE);
        EXPECT_EQ(c.m_hClient, 7u);
        Reader r{c.m_Data};
        // Health changed; the maxima equal the values sent at construction.
        EXPECT_EQ(r.U(1), STATMASK_HEALTH);
        EXPECT_EQ(r.U(2), 100u);
        EXPECT_EQ(r.at, c.m_Data.size());
    }
    d.SendStatsToClient(7);
    EXPECT_EQ(m_Engine.ClientMessages().size(), 1u) << "nothing differs";

    d.SetMaxHealth(250.7f);
    d.SetKesmir(12.9f, 0, false);
    d.SendStatsToClient(7);
    ASSERT_EQ(m_Engine.ClientMessages().size(), 2u);
    Reader r{m_Engine.ClientMessages()[1].m_Data};
    EXPECT_EQ(r.U(1), STATMASK_KESMIR | STATMASK_MAXHEALTH);
    EXPECT_EQ(r.U(2), 250u);  // max health first
    EXPECT_EQ(r.U(2), 12u);
}

TEST_F(DamageWorld, SaveAndLoadRoundTrip)
{
    const ObjHandle h = Spawn("TestDamaged", "Saved", Vector{},
                              "Destructible 1;Glass 1;DamageRadius 40;DamageAmount -7");
    CDamage& d = DamageOf(h);
    d.SetHealth(80, 0, true);
    d.SetKesmir(30, 0, false);
    d.SetMaxHealth(120);
    d.SetMaxKesmir(60);
    d.SetInvulnerable(true);
    d.m_fPendingDamage = -0.5f;
    d.m_sCustomFxName = std::string(300, 'x').c_str();
    d.m_sDestructMessage = "OPEN";
    d.m_nProtectTotem = TOTEM_SUN;
    d.m_ProtectTimer.Start(5.0f);
    m_Engine.RunFrames(2);

    MessageHandle hMsg = 0;
    ASSERT_EQ(m_Engine.Utility()->NewMessage(&hMsg, 4096), 0u);
    d.OnEngineMessage(m_Engine.ObjectOf(h), ENGMSG_SAVE, EngineHandleToData(hMsg), 0.0f);

    const ObjHandle h2 = Spawn("TestDamaged", "Loaded");
    CDamage& e = DamageOf(h2);
    m_Engine.ResetReadPos(hMsg);
    e.OnEngineMessage(m_Engine.ObjectOf(h2), ENGMSG_LOAD, EngineHandleToData(hMsg), 0.0f);
    m_Engine.ReleaseMessage(hMsg);

    EXPECT_EQ(e.GetOwner(), h);
    EXPECT_EQ(e.GetHealth(), 80);
    EXPECT_EQ(e.GetKesmir(), 30);
    EXPECT_EQ(e.GetMaxHealth(), 120);
    EXPECT_EQ(e.GetMaxKesmir(), 60);
    EXPECT_TRUE(e.IsInvulnerable());
    EXPECT_TRUE(e.IsDestructible());
    EXPECT_EQ(e.GetDebris(), DEBRIS_GLASS);
    EXPECT_EQ(e.m_fDamageRadius, 40.0f);
    EXPECT_EQ(e.m_nDamageAmount, -7);
    EXPECT_EQ(e.GetPendingDamage(), -0.5f);
    EXPECT_EQ(e.GetProtectTotem(), TOTEM_SUN);
    EXPECT_NEAR(e.m_ProtectTimer.m_fDuration - e.m_ProtectTimer.GetElapsed(), 4.9f, 1e-4f);
    EXPECT_EQ(e.m_sCustomFxName.GetLength(), 300) << "strings are read back whole";
    EXPECT_STREQ(e.m_sDestructMessage, "OPEN");
    EXPECT_FALSE(e.m_bFirstHealth);

    // The next stat update sends all four values.
    m_Engine.ClearCaptures();
    e.SendStatsToClient(3);
    ASSERT_EQ(m_Engine.ClientMessages().size(), 1u);
    EXPECT_EQ(Reader{m_Engine.ClientMessages()[0].m_Data}.U(1), 0xFu);
}

TEST_F(DamageWorld, LoadedUnboundedMaximaAreSentToo)
{
    const ObjHandle h = NewDamaged(100);
    MessageHandle hMsg = 0;
    ASSERT_EQ(m_Engine.Utility()->NewMessage(&hMsg, 4096), 0u);
    DamageOf(h).OnEngineMessage(m_Engine.ObjectOf(h), ENGMSG_SAVE, EngineHandleToData(hMsg), 0.0f);
    m_Engine.ResetReadPos(hMsg);
    CDamage& e = DamageOf(Spawn("TestDamaged", "Loaded"));
    e.OnEngineMessage(nullptr, ENGMSG_LOAD, EngineHandleToData(hMsg), 0.0f);
    m_Engine.ReleaseMessage(hMsg);
    m_Engine.ClearCaptures();
    e.SendStatsToClient(3);
    ASSERT_EQ(m_Engine.ClientMessages().size(), 1u);
    Reader r{m_Engine.ClientMessages()[0].m_Data};
    EXPECT_EQ(r.U(1), 0xFu);
    EXPECT_EQ(r.U(2), 65535u) << "an unbounded maximum goes out as the largest value";
}

TEST_F(DamageWorld, AShortSavedRecordLoadsAsZeros)
{
    const ObjHandle h = NewDamaged(100);
    MessageHandle hMsg = 0;
    ASSERT_EQ(m_Engine.Utility()->NewMessage(&hMsg, 16), 0u);
    m_Engine.WriteDWord(hMsg, h);
    m_Engine.WriteFloat(hMsg, 42.0f);
    m_Engine.ResetReadPos(hMsg);
    CDamage& e = DamageOf(h);
    e.OnEngineMessage(nullptr, ENGMSG_LOAD, EngineHandleToData(hMsg), 0.0f);
    m_Engine.ReleaseMessage(hMsg);
    EXPECT_EQ(e.GetHealth(), 42.0f);
    EXPECT_EQ(e.GetKesmir(), 0.0f);
    EXPECT_TRUE(e.m_sCustomFxName.IsEmpty());
}

TEST(PickPainSound, PicksOneWordOfTheList)
{
    CString s;
    EXPECT_FALSE(PickPainSound("", &s));
    EXPECT_FALSE(PickPainSound("   ", &s));
    EXPECT_FALSE(PickPainSound(nullptr, &s));
    ASSERT_TRUE(PickPainSound("  ouch  ", &s));
    EXPECT_STREQ(s, "ouch");
    crt::SeedRandom(123);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(PickPainSound("a.wav b.wav c.wav", &s));
        EXPECT_TRUE(std::string(s) == "a.wav" || std::string(s) == "b.wav" ||
                    std::string(s) == "c.wav");
    }
}

// ---------------------------------------------------------------------------
// The damage object of punches and talents

TEST_F(DamageWorld, DamageObjectHitsTheFirstActorOtherThanItsOwnerOnce)
{
    const ObjHandle hOwner = Spawn("CActor", "Owner");
    const ObjHandle hProp = Spawn("TestPlain", "Prop");
    const ObjHandle hA = Spawn("CActor", "A");
    const ObjHandle hB = Spawn("CActor", "B");
    DamageOf(hA).SetHealth(100, 0, true);
    DamageOf(hB).SetHealth(100, 0, true);

    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    auto* pFist = static_cast<CDamageObject*>(
        m_Engine.SpawnObject(m_Engine.FindClass("CDamageObject"), &rec));
    ASSERT_NE(pFist, nullptr);
    const ObjHandle hFist = pFist->m_hObject;
    EXPECT_TRUE(m_Engine.GetObjFlags(hFist) & OBJFLAG_TOUCHNOTIFY);
    pFist->Setup(static_cast<CQelBase*>(m_Engine.ObjectOf(hOwner)), -8.0f);

    for (ObjHandle hToucher : {hOwner, hProp, hA, hB})
        m_Engine.SendEngineMessage(hFist, ENGMSG_TOUCHNOTIFY, EngineHandleToData(hToucher), 0.0f);

    EXPECT_EQ(CountReceived(hOwner, OBJMSG_ALTERHEALTH), 0);
    EXPECT_EQ(CountReceived(hProp, OBJMSG_ALTERHEALTH), 0);
    EXPECT_EQ(DamageOf(hA).GetHealth(), 92.0f);
    EXPECT_EQ(DamageOf(hB).GetHealth(), 100.0f);
    EXPECT_FALSE(m_Engine.GetObjFlags(hFist) & OBJFLAG_TOUCHNOTIFY);

    // An owner removed before its damage object leaves nothing dangling.
    CObjectCreateRecord rec2;
    ClearCreateRecord(&rec2);
    rec2.m_vPos = {500.0f, 0.0f,
                   0.0f};  // away from the actors, whose boxes it would touch in the frame
    auto* pFist2 = static_cast<CDamageObject*>(
        m_Engine.SpawnObject(m_Engine.FindClass("CDamageObject"), &rec2));
    pFist2->Setup(static_cast<CQelBase*>(m_Engine.ObjectOf(hA)), -2.0f);
    m_Engine.DeleteObject(hA);
    m_Engine.RunFrame();
    m_Engine.SendEngineMessage(pFist2->m_hObject, ENGMSG_TOUCHNOTIFY, EngineHandleToData(hB), 0.0f);
    EXPECT_EQ(DamageOf(hB).GetHealth(), 98.0f);
}

// Through the engine's own touches: the owner, a prop and two actors all
// touch the fist in the same frame; only one actor is hit, once.
TEST_F(DamageWorld, DamageObjectThroughRealTouchesHitsOneActorOnce)
{
    const ObjHandle hOwner = Spawn("CActor", "Owner", Vector{-20, 0, 0});
    const ObjHandle hProp = Spawn("TestDamaged", "Prop", Vector{0, 20, 0});
    const ObjHandle hA = Spawn("CActor", "A", Vector{20, 0, 0});
    const ObjHandle hB = Spawn("CActor", "B", Vector{0, 0, 20});
    for (ObjHandle h : {hOwner, hProp, hA, hB})
        DamageOf(h).SetHealth(100, 0, true);

    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    auto* pFist = static_cast<CDamageObject*>(
        m_Engine.SpawnObject(m_Engine.FindClass("CDamageObject"), &rec));
    ASSERT_NE(pFist, nullptr);
    pFist->Setup(static_cast<CQelBase*>(m_Engine.ObjectOf(hOwner)), -8.0f);

    m_Engine.RunFrames(3);

    EXPECT_EQ(DamageOf(hOwner).GetHealth(), 100.0f);
    EXPECT_EQ(DamageOf(hProp).GetHealth(), 100.0f);
    EXPECT_EQ(DamageOf(hA).GetHealth() + DamageOf(hB).GetHealth(), 192.0f) << "one actor hit, once";
    EXPECT_EQ(CountReceived(hA, OBJMSG_ALTERHEALTH) + CountReceived(hB, OBJMSG_ALTERHEALTH), 1);
    EXPECT_FALSE(m_Engine.GetObjFlags(pFist->m_hObject) & OBJFLAG_TOUCHNOTIFY);
}

// A saved game keeps the damage object's owner and health change: restored,
// it still spares its owner and hits the other actor with the saved amount.
TEST_F(DamageWorld, DamageObjectSurvivesASavedGame)
{
    const ObjHandle hOwner = Spawn("CActor", "Owner", Vector{-20, 0, 0});
    const ObjHandle hA = Spawn("CActor", "A", Vector{300, 0, 0});
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    CopyRecordText(rec.m_sName, "Fist");
    auto* pFist = static_cast<CDamageObject*>(
        m_Engine.SpawnObject(m_Engine.FindClass("CDamageObject"), &rec));
    ASSERT_NE(pFist, nullptr);
    pFist->Setup(static_cast<CQelBase*>(m_Engine.ObjectOf(hOwner)), -6.5f);

    // Its own fields follow the common object part: owner object, float change.
    MessageHandle hMsg = 0;
    ASSERT_EQ(m_Engine.Utility()->NewMessage(&hMsg, 4096), 0u);
    pFist->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(hMsg), 0.0f);
    std::vector<uint8_t> bytes(m_Engine.GetMessageLength(hMsg));
    m_Engine.ResetReadPos(hMsg);
    m_Engine.ReadData(hMsg, bytes.data(), static_cast<uint32_t>(bytes.size()));
    m_Engine.ReleaseMessage(hMsg);
    ASSERT_GE(bytes.size(), 8u);
    Reader tail{bytes, bytes.size() - 8};
    EXPECT_EQ(tail.U(4), hOwner);
    EXPECT_EQ(tail.F(), -6.5f);

    m_Engine.RunFrame();
    ASSERT_NO_FATAL_FAILURE(
        SaveObjectsToFile("damage_object_test.sav", {hA, pFist->m_hObject, hOwner}));

    m_Engine.EndWorld();
    ASSERT_NO_FATAL_FAILURE(RestoreObjectsFromFile(
        "damagetest", "bounds -1000 -1000 -1000 1000 1000 1000\n", "damage_object_test.sav"));

    auto named = [&](const char* sName) { return FirstNamed(sName); };
    auto* pRestored = static_cast<CDamageObject*>(m_Engine.ObjectOf(named("Fist")));
    ASSERT_NE(pRestored, nullptr);
    const ObjHandle hNewOwner = named("Owner"), hNewA = named("A");
    EXPECT_EQ(pRestored->m_pOwner, m_Engine.ObjectOf(hNewOwner));
    EXPECT_EQ(pRestored->m_fDamage, -6.5f);

    // The fist meets its owner and then the actor.
    Received().clear();
    m_Engine.RunFrame();
    m_Engine.PlaceObject(hNewA, Vector{20, 0, 0});
    m_Engine.RunFrame();
    EXPECT_EQ(CountReceived(hNewOwner, OBJMSG_ALTERHEALTH), 0);
    ASSERT_EQ(CountReceived(hNewA, OBJMSG_ALTERHEALTH), 1);
    for (const ObjMsg& m : Received())
        if (m.hTarget == hNewA && m.nId == OBJMSG_ALTERHEALTH) {
            EXPECT_EQ(Reader{m.payload}.F(), -6.5f);
        }
}

}  // namespace
