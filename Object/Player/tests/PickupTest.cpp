// The pickup base and its kinds: activation distances, the two updates
// before a touch counts, removal and respawn, trigger words, who may take a
// pickup, the saved record, a client's activation, and what each kind gives
// or refuses.
#include "Player/tests/PickupFixture.h"

#include "Framework/ObjectMsgs.h"
#include "Protocol/MessageIds.h"

namespace pickup_test {
namespace {

using shell_test::ReceivedMsg;

class PickupTest : public PickupFixture {
protected:
    // A gun (never refused) that is touchable once its two updates ran.
    CPickupObject* Gun(const char* sProps = "", Vector vPos = {-500.0f, 200.0f, -500.0f})
    {
        auto* p = MakeAs<CPickupObject>("CGunObject", "Gun", sProps, vPos);
        RunFor(0.1f);
        return p;
    }
    size_t PickupsOf(CPlayer* pPlayer)
    {
        return MessagesTo(pPlayer->m_hObject, OBJMSG_PICKUP).size();
    }
};

// ---- Base -----------------------------------------------------------------------

struct ActivationCase {
    int32_t nProp;
    uint32_t nDistance;
    uint32_t nTopByte;
};
class ActivationDistance : public PickupFixture,
                           public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(ActivationDistance, IsRoundedAndToldInTheTopByte)
{
    Start();
    const ActivationCase c = GetParam();
    const std::string sProps = "Clickable 1;DistanceToActivate " + std::to_string(c.nProp);
    auto* p = MakeAs<CPickupObject>("CGunObject", "Gun", sProps.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nDistanceToActivate, c.nDistance);
    const uint32_t dwRender = m_Engine.GetRenderFlags(p->m_hObject);
    EXPECT_EQ(dwRender >> 24, c.nTopByte);
    EXPECT_EQ(dwRender & 0xFFFFFF, RENDERFLAG_CLICKABLE | RENDERFLAG_BIT11);
}

INSTANTIATE_TEST_SUITE_P(Table, ActivationDistance,
                         ::testing::Values(ActivationCase{5, 10, 1}, ActivationCase{15, 20, 2},
                                           ActivationCase{11, 12, 1},
                                           ActivationCase{3000, 2550, 255}));

TEST_F(PickupTest, ATouchCountsOnlyAfterTheTwoUpdatesAndATakenPickupGoesWithItsEffectInSinglePlayer)
{
    Start();
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(pPlayer, nullptr);
    const size_t nBefore = PickupsOf(pPlayer);
    auto* p = MakeAs<CPickupObject>("CGunObject", "Gun", "Command \"MSG R1 taken\"");
    ASSERT_NE(Receiver("R1"), 0u);
    EXPECT_EQ(p->m_fRespawnTime, 0.0f);
    Touch(p, pPlayer->m_hObject);  // same frame as its creation
    EXPECT_EQ(PickupsOf(pPlayer), nBefore);
    m_Engine.RunFrame();
    Touch(p, pPlayer->m_hObject);  // one update
    EXPECT_EQ(PickupsOf(pPlayer), nBefore);
    RunFor(0.05f);
    EXPECT_EQ(p->m_nUpdateCount, 2);
    const ObjHandle h = p->m_hObject;
    const ObjHandle hFx = p->m_FxLink.m_hTarget;
    ASSERT_TRUE(Exists(hFx));
    Touch(p, pPlayer->m_hObject);
    EXPECT_EQ(PickupsOf(pPlayer), nBefore + 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"R1:taken"});
    bool bSound = false;
    for (const engine::SoundRecord& s : m_Engine.Sounds())
        bSound |= std::string(s.m_Request.m_sFile) == "sounds\\items\\gunpickup.wav";
    EXPECT_TRUE(bSound);
    EXPECT_FALSE(Exists(h));  // respawn time 0: removed
    m_Engine.RunFrame();
    EXPECT_FALSE(Exists(hFx)) << "its effect object goes with it";
}

TEST_F(PickupTest, MultiplayerPickupReappearsAfterItsRespawnTime)
{
    Start(1);
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(pPlayer, nullptr);
    CPickupObject* p = Gun();
    EXPECT_EQ(p->m_fRespawnTime, 10.0f);
    EXPECT_FALSE(p->m_FxLink.m_hTarget) << "no effect objects in multiplayer";
    Touch(p, pPlayer->m_hObject);
    const ObjHandle h = p->m_hObject;
    ASSERT_TRUE(Exists(h));
    EXPECT_EQ(Flags(h) & (OBJFLAG_VISIBLE | OBJFLAG_TOUCHNOTIFY), 0u);
    RunFor(9.9f);
    EXPECT_EQ(Flags(h) & OBJFLAG_VISIBLE, 0u);
    RunFor(0.2f);
    EXPECT_NE(Flags(h) & OBJFLAG_VISIBLE, 0u);
    EXPECT_EQ(p->m_nUpdateCount, 2);
}

TEST_F(PickupTest, TriggerWords)
{
    Start();
    struct Case {
        const char* sText;
        uint32_t dwFlagsSet;
        uint32_t dwFlagsClear;
        bool bClickable;
        Vector vScale;
    };
    const Vector kOne{1.0f, 1.0f, 1.0f};
    const Case cases[] = {
        {"Trigger", OBJFLAG_VISIBLE | OBJFLAG_TOUCHNOTIFY, 0, true, kOne},
        {"hide", 0, OBJFLAG_VISIBLE | OBJFLAG_TOUCHNOTIFY | OBJFLAG_BIT24, true, kOne},
        {"hide;UNHIDE", OBJFLAG_VISIBLE | OBJFLAG_TOUCHNOTIFY | OBJFLAG_BIT24, 0, true, kOne},
        {"LOCK", OBJFLAG_VISIBLE, OBJFLAG_TOUCHNOTIFY, true, kOne},
        {"LOCKTRIGGER", OBJFLAG_TOUCHNOTIFY, 0, false, kOne},
        {"LOCK;UNLOCK", OBJFLAG_TOUCHNOTIFY, 0, true, kOne},
        {"SCALE 2", OBJFLAG_TOUCHNOTIFY, 0, true, kOne},
        {"SCALE 2 2 2", OBJFLAG_TOUCHNOTIFY, 0, true, Vector{2.0f, 2.0f, 2.0f}},
        {"TELEPORT", OBJFLAG_VISIBLE | OBJFLAG_BIT24, 0, true, kOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sText);
        CPickupObject* p = Gun("Clickable 1");
        Text(p->m_hObject, c.sText);
        const uint32_t dwFlags = Flags(p->m_hObject);
        EXPECT_EQ(dwFlags & c.dwFlagsSet, c.dwFlagsSet);
        EXPECT_EQ(dwFlags & c.dwFlagsClear, 0u);
        EXPECT_EQ((m_Engine.GetRenderFlags(p->m_hObject) & RENDERFLAG_CLICKABLE) != 0,
                  c.bClickable);
        Vector vScale{};
        m_Engine.GetScale(p->m_hObject, &vScale);
        EXPECT_EQ(vScale.x, c.vScale.x);
        EXPECT_EQ(vScale.z, c.vScale.z);
        if (std::string(c.sText) == "TELEPORT") {
            EXPECT_EQ(p->m_nUpdateCount, 0);
        }
        m_Engine.DeleteObject(p->m_hObject);
    }
}

TEST_F(PickupTest, AWaitingPickupIsNotTakenBeforeTriggerThoughVisible)
{
    Start();
    CPlayer* pPlayer = EnterPlayer();
    const size_t nBefore = PickupsOf(pPlayer);
    CPickupObject* p = Gun("WaitForTrigger 1");
    EXPECT_NE(Flags(p->m_hObject) & OBJFLAG_VISIBLE, 0u);
    Touch(p, pPlayer->m_hObject);
    EXPECT_EQ(PickupsOf(pPlayer), nBefore);
    Text(p->m_hObject, "trigger");
    EXPECT_EQ(p->m_bWaitForTrigger, 0);
    Touch(p, pPlayer->m_hObject);
    EXPECT_EQ(PickupsOf(pPlayer), nBefore + 1);
}

TEST_F(PickupTest, OnlyActorsTakePickupsAndOnlyPlayersWithPlayerOnly)
{
    Start();
    CPlayer* pPlayer = EnterPlayer();
    BaseClass* pActor = Make("TestActor", "Actor", "", {400.0f, 200.0f, 400.0f});
    BaseClass* pOther = Make("TestReceiver", "Thing", "", {-400.0f, 200.0f, 400.0f});
    ASSERT_NE(pActor, nullptr);
    struct Case {
        const char* sWhat;
        const char* sProps;
        ObjHandle hToucher;
        bool bTaken;
    } cases[] = {
        {"a non-actor", "PlayerOnly 0", pOther->m_hObject, false},
        {"an actor with PlayerOnly", "", pActor->m_hObject, false},
        {"an actor without PlayerOnly", "PlayerOnly 0", pActor->m_hObject, true},
        {"a player", "", pPlayer->m_hObject, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CPickupObject* p = Gun(c.sProps);
        const ObjHandle h = p->m_hObject;
        Touch(p, c.hToucher);
        EXPECT_EQ(!Exists(h), c.bTaken);
        if (Exists(h))
            m_Engine.DeleteObject(h);
    }
}

TEST_F(PickupTest, SavedRecordRoundTrip)
{
    Start();
    CPickupObject* p =
        Gun("Command \"MSG R1 a\";ClickCommand \"MSG R1 b\";Clickable 1;DistanceToActivate 15;"
            "RespawnTime 4;WaitForTrigger 1;Sound s.wav;RespawnFxName rfx");
    const std::vector<uint8_t> bytes = SaveBlockOf(p->m_hObject);
    auto* q = MakeAs<CPickupObject>("CGunObject", "Copy");
    ASSERT_EQ(LoadBlockInto(q->m_hObject, bytes), 0u);
    EXPECT_EQ(q->m_sCommand, p->m_sCommand);
    EXPECT_EQ(q->m_sClickCommand, p->m_sClickCommand);
    EXPECT_EQ(q->m_sSound, CString("s.wav"));
    EXPECT_EQ(q->m_sRespawnFxName, CString("rfx"));
    EXPECT_EQ(q->m_nDistanceToActivate, 20u);
    EXPECT_EQ(q->m_fRespawnTime, 4.0f);
    EXPECT_EQ(q->m_bWaitForTrigger, 1);
    EXPECT_EQ(q->m_bClickable, 1);
    EXPECT_EQ(q->m_nUpdateCount, p->m_nUpdateCount);
    EXPECT_EQ(q->m_FxLink.m_hTarget, p->m_FxLink.m_hTarget);
    EXPECT_EQ(SaveBlockOf(q->m_hObject), bytes);
    // A cut record loads without harm.
    auto* r = MakeAs<CPickupObject>("CGunObject", "Cut");
    LoadBlockInto(r->m_hObject, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40));
}

TEST_F(PickupTest, AClientActivatesOnlyAClickablePickupFromWithinItsDistance)
{
    Start();
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(Receiver("R1"), 0u);
    struct Case {
        const char* sWhat;
        const char* sProps;
        const char* sText;  // sent to the pickup first
        float fFrom;        // the player's x; the pickup (half-size 24) stands at x = 200
        bool bRuns;
    } cases[] = {
        {"not clickable", "", "", 190.0f, false},
        {"LOCKTRIGGERed", "Clickable 1;DistanceToActivate 50", "LOCKTRIGGER", 190.0f, false},
        {"too far", "Clickable 1;DistanceToActivate 50", "", 100.0f, false},
        {"within", "Clickable 1;DistanceToActivate 50", "", 140.0f, true},
        {"distance 0 from far away", "Clickable 1", "", -900.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        trigger_test::Log().clear();
        const std::string sProps = std::string(c.sProps) + ";ClickCommand \"MSG R1 used\"";
        auto* p =
            MakeAs<CPickupObject>("CGunObject", "Gun", sProps.c_str(), {200.0f, 100.0f, 0.0f});
        m_Engine.SetExtents(p->m_hObject, {24.0f, 24.0f, 24.0f});
        if (c.sText[0])
            Text(p->m_hObject, c.sText);
        m_Engine.PlaceObject(pPlayer->m_hObject, {c.fFrom, 100.0f, 0.0f});
        ClientMessage(p->m_hObject, OBJMSG_ACTIVATE);
        EXPECT_EQ(Texts().size(), c.bRuns ? 1u : 0u);
        // Other senders are not held to the rules.
        BaseClass* pOther = Make("TestReceiver", "Other", "", {-900.0f, 100.0f, 0.0f});
        Message(pOther->m_hObject, p->m_hObject, OBJMSG_ACTIVATE);
        EXPECT_EQ(Texts().size(), c.bRuns ? 2u : 1u);
        m_Engine.DeleteObject(pOther->m_hObject);
        m_Engine.DeleteObject(p->m_hObject);
    }
    EXPECT_TRUE(CGunObject().TakesClientMessage(OBJMSG_ACTIVATE));
    EXPECT_FALSE(CGunObject().TakesClientMessage(OBJMSG_USECLUE));
}

// ---- Kinds ---------------------------------------------------------------------

TEST_F(PickupTest, EachKindSendsItsMessage)
{
    Start();
    CPlayer* pPlayer = EnterPlayer();
    struct Case {
        const char* sClass;
        const char* sProps;
        uint32_t nId;
        std::vector<uint8_t> head;  // first bytes of the payload
        float fAmount;              // at offset 0 for stat messages
        size_t nSize;
    } cases[] = {
        {"CPhoneObject", "", OBJMSG_PICKUP, {ITEM_PHONE}, 0.0f, 1},
        {"CGunObject", "", OBJMSG_PICKUP, {ITEM_GUN}, 0.0f, 1},
        {"CBadgeObject", "", OBJMSG_PICKUP, {ITEM_BADGE}, 0.0f, 1},
        {"CHealthObject", "Level 3", OBJMSG_ALTERHEALTH, {}, 25.0f, 4},
        {"CKesmirObject", "", OBJMSG_ALTERKESMIR, {}, 10.0f, 4},
        {"CHealthContainer", "", OBJMSG_ADDMAXHEALTH, {}, 40.0f, 5},
        {"CKesmirContainer", "", OBJMSG_ADDMAXKESMIR, {}, 30.0f, 5},
        {"CPowerupContainer", "", OBJMSG_ADDMAXKESMIR, {}, 0.0f, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sClass);
        shell_test::Received().clear();
        auto* p = MakeAs<CPickupObject>(c.sClass, "Item", c.sProps);
        RunFor(0.1f);
        Touch(p, pPlayer->m_hObject);
        const auto got = MessagesTo(pPlayer->m_hObject, c.nId);
        ASSERT_FALSE(got.empty());
        const std::vector<uint8_t>& d = got[0].payload;
        EXPECT_EQ(d.size(), c.nSize);
        if (!c.head.empty())
            EXPECT_EQ(d[0], c.head[0]);
        else
            EXPECT_EQ(FloatAt(d, 0), c.fAmount);
        if (c.nSize == 5) {
            EXPECT_EQ(d[4], std::string(c.sClass) == "CPowerupContainer" ? 0 : 1) << "refill";
        }
    }
}

TEST_F(PickupTest, StatItemsAreRefusedAtTheMaximumAndTakenAfterALoss)
{
    Start();
    CPlayer* pPlayer = EnterPlayer();
    CDamage& damage = pPlayer->GetDamage();
    damage.SetMaxHealth(300.0f);
    damage.SetMaxKesmir(250.0f);
    for (const char* sClass : {"CHealthObject", "CKesmirObject"}) {
        SCOPED_TRACE(sClass);
        const bool bKesmir = std::string(sClass) == "CKesmirObject";
        if (bKesmir)
            damage.SetKesmir(damage.GetMaxKesmir(), 0, false);
        else
            damage.SetHealth(damage.GetMaxHealth(), 0, false);
        const size_t nSounds = m_Engine.Sounds().size();
        auto* p = MakeAs<CPickupObject>(sClass, "Item", "Level 1");
        RunFor(0.1f);
        const ObjHandle h = p->m_hObject;
        Touch(p, pPlayer->m_hObject);
        EXPECT_TRUE(Exists(h));
        EXPECT_EQ(m_Engine.Sounds().size(), nSounds);
        if (bKesmir)
            damage.SetKesmir(damage.GetMaxKesmir() - 20.0f, 0, false);
        else
            damage.SetHealth(damage.GetMaxHealth() - 20.0f, 0, false);
        Touch(p, pPlayer->m_hObject);
        EXPECT_FALSE(Exists(h));
    }
}

TEST_F(PickupTest, LevelItemsTakeTheirLookFromTheirLevel)
{
    Start();
    auto* p = MakeAs<CLevelItem>("CHealthObject", "H3", "Level 3");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nAmount, 25);
    EXPECT_EQ(p->m_sSound, CString("health3.wav"));
    EXPECT_EQ(p->m_sFxName, CString("Health3"));
    EXPECT_EQ(p->m_sRespawnFxName, CString("RespawnHealth"));
    EXPECT_EQ(p->m_sModel, CString("models\\powerups\\kesmir3.abc"));
    EXPECT_EQ(p->m_sSkin, CString("skins\\powerups\\health1.dtx"));
    EXPECT_NE(Flags(p->m_hObject) & OBJFLAG_BIT9, 0u);
    float r, g, b, a;
    m_Engine.GetColor(p->m_hObject, &r, &g, &b, &a);
    EXPECT_FLOAT_EQ(a, 0.9f);
    // The amount survives a save and load.
    const std::vector<uint8_t> bytes = SaveBlockOf(p->m_hObject);
    auto* q = MakeAs<CLevelItem>("CHealthObject", "Copy");
    ASSERT_EQ(LoadBlockInto(q->m_hObject, bytes), 0u);
    EXPECT_EQ(q->m_nAmount, 25);
}

TEST_F(PickupTest, ClueItemOneAtATimeAndUsedOnlyByItsHolder)
{
    Start();
    CPlayer* pPlayer = EnterPlayer();
    ASSERT_NE(Receiver("R1"), 0u);
    auto* pKey =
        MakeAs<CClueObject>("CClueObject", "Key",
                            "ItemName Key;TouchCommand \"MSG R1 touched\";Command \"MSG R1 used\"");
    auto* pMap = MakeAs<CClueObject>("CClueObject", "Map", "ItemName Map");
    RunFor(0.1f);
    EXPECT_EQ(pKey->m_sModel, CString("models\\clueitems\\Key.abc"));
    EXPECT_EQ(pKey->m_sFxName, CString("ClueObject"));
    Touch(pKey, pPlayer->m_hObject);
    EXPECT_EQ(pPlayer->m_sClueItem, CString("Key"));
    EXPECT_EQ(Texts(), std::vector<std::string>{"R1:touched"});
    // Hidden, not removed.
    ASSERT_TRUE(Exists(pKey->m_hObject));
    EXPECT_EQ(Flags(pKey->m_hObject) & (OBJFLAG_VISIBLE | OBJFLAG_TOUCHNOTIFY), 0u);
    const auto pickups = MessagesTo(pPlayer->m_hObject, OBJMSG_PICKUP);
    ASSERT_FALSE(pickups.empty());
    EXPECT_EQ(pickups.back().payload[0], ITEM_CLUE);

    // A second clue is refused while one is held.
    Touch(pMap, pPlayer->m_hObject);
    EXPECT_EQ(pPlayer->m_sClueItem, CString("Key"));
    EXPECT_TRUE(Exists(pMap->m_hObject));

    // Message 33: the holder of another clue and another player do nothing.
    ClientMessage(pMap->m_hObject, OBJMSG_USECLUE);
    BaseClass* pOtherPlayer = m_Engine.ClientEnterWorld(m_Engine.AddClient());
    ASSERT_NE(pOtherPlayer, nullptr);
    Message(pOtherPlayer->m_hObject, pKey->m_hObject, OBJMSG_USECLUE);
    EXPECT_EQ(Texts().size(), 1u);
    const ObjHandle hKey = pKey->m_hObject;  // the used clue object goes
    ClientMessage(hKey, OBJMSG_USECLUE);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"R1:touched", "R1:used"}));
    EXPECT_FALSE(Exists(hKey));

    // Once the player's clue is gone, the next touch takes the other one.
    pPlayer->RemoveClueItem("Key");
    Touch(pMap, pPlayer->m_hObject);
    EXPECT_EQ(pPlayer->m_sClueItem, CString("Map"));
    EXPECT_TRUE(CClueObject().TakesClientMessage(OBJMSG_USECLUE));

    // Without an item name the properties' look stays and no "ClueObject".
    auto* pPlain = MakeAs<CClueObject>("CClueObject", "Plain", "Model m.abc;FxName fx");
    EXPECT_EQ(pPlain->m_sModel, CString("m.abc"));
    EXPECT_EQ(pPlain->m_sFxName, CString("fx"));
    const std::vector<uint8_t> bytes = SaveBlockOf(pMap->m_hObject);
    auto* q = MakeAs<CClueObject>("CClueObject", "Copy");
    ASSERT_EQ(LoadBlockInto(q->m_hObject, bytes), 0u);
    EXPECT_EQ(q->m_sItemName, CString("Map"));
}

TEST_F(PickupTest, MultiplayerRespawnOverrides)
{
    struct Case {
        const char* sWhat;
        const char* sSettings;
        const char* sClass;
        const char* sProps;
        float fRespawn;
    } cases[] = {
        {"container without override", "", "CHealthContainer", "MPRespawnTime 5", 60.0f},
        {"container override", "ContainerRespawnOverride = 1\nContainerRespawnTime = 7.0f\n",
         "CKesmirContainer", "MPRespawnTime 5", 7.0f},
        {"health without override", "", "CHealthObject", "MPRespawnTime 5", 5.0f},
        {"health override", "HealthRespawnOverride = 1\nHealthRespawnTime = 3.0f\n",
         "CHealthObject", "MPRespawnTime 5", 3.0f},
        {"kesmir override default", "KesmirRespawnOverride = 1\n", "CKesmirObject",
         "MPRespawnTime 5", 10.0f},
        {"card override", "TalentRespawnOverride = 1\nTalentRespawnTime = 12.0f\n", "CSpellObject",
         "MPRespawnTime 5", 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        WriteSettings(std::string("[Server]\nDMWorlds = \"shelltest\"\n") + c.sSettings);
        Start(1);
        auto* p = MakeAs<CPickupObject>(c.sClass, "Item", c.sProps);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_fRespawnTime, c.fRespawn);
        m_Engine.EndWorld();
        DeleteShell();
    }
}

}  // namespace
}  // namespace pickup_test
