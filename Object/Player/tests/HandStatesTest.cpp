// The gun, item and phone states on the in-process engine with the real
// shell, player and join client, and the cinematic trigger's first lines.
#include "Framework/ObjectMsgs.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Player/tests/HandItemsWorld.h"

#include <cstring>
#include <functional>

namespace shell_test {
namespace {

constexpr const char* kRing = "sounds\\items\\cellring.wav";

class HandStatesTest : public HandItemsTest {
protected:
    // A pistol in the player's hand, as a draw leaves it.
    CWeapon* GivePistol(CPlayer* p)
    {
        BaseClass* pWeapon = CreateWeapon(WEAPON_PISTOL, p->m_hObject, "RightHand");
        if (!pWeapon)
            return nullptr;
        p->m_Weapon.Link(p->m_hObject, pWeapon->m_hObject);
        return CWeapon::FromHandle(pWeapon->m_hObject);
    }
    size_t Interacts(ObjHandle hTo) const
    {
        size_t n = 0;
        for (const auto& r : Received())
            n += r.hTarget == hTo && r.nId == OBJMSG_PLAYERINTERACT;
        return n;
    }
    size_t RingsStarted() const
    {
        size_t n = 0;
        for (const auto& s : m_Engine.Sounds())
            n += std::strcmp(s.m_Request.m_sFile, kRing) == 0;
        return n;
    }
    bool RingStopped(SoundHandle h) const
    {
        for (const auto& s : m_Engine.Sounds())
            if (s.m_hSound == h)
                return s.m_bStopped;
        return false;
    }
    BaseClass* Scene(const char* sName, const char* sProps = "")
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        CopyRecordText(rec.m_sName, sName);
        return SpawnFrom("CinematicTrigger", &rec, sProps);
    }
    bool Idle() { return CurrentType() == PLAYERSTATE_IDLE || CurrentType() == 0; }
};

// ---------------------------------------------------------------------------
// Gun

TEST_F(HandStatesTest, DrawFireAndHolsterFromTheClient)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->HasStatus(PLAYERSTATUS_HASGUN));
    const ObjHandle hFigure = Figure()->m_hObject;
    m_Engine.ClearCaptures();
    Send(CMSG_HAND_ITEM, {ITEM_GUN});
    Run(1);
    EXPECT_EQ(CurrentType(), PLAYERSTATE_GUNPULL);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    ASSERT_NE(HeldWeapon(), nullptr);
    EXPECT_EQ(Live("CPistol"), 1u);
    EXPECT_EQ(p->m_GunPointTarget.m_hTarget, hFigure);
    EXPECT_EQ(p->m_nLockCount, 0);

    std::vector<uint8_t> fire = {4, 0, 0};
    fire.resize(3 + 4 + 12, 0);
    std::memcpy(&fire[3], &hFigure, 4);
    Send(CMSG_PLAYER_ACTION, fire);
    ASSERT_TRUE(RunUntil([&] { return !Shots().empty(); }));
    EXPECT_EQ(Shots()[0].nKind, SHOTHIT_ACTOR);
    EXPECT_FLOAT_EQ(Figure()->m_Damage.GetHealth(), 50.0f);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));

    Send(CMSG_HAND_ITEM, {ITEM_GUN});
    Run(1);
    EXPECT_EQ(CurrentType(), PLAYERSTATE_GUNHOLSTER);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_EQ(HeldWeapon(), nullptr);
    Run(1);
    EXPECT_EQ(Live("CPistol"), 0u);
    EXPECT_EQ(ToClient(SMSG_GUN_HOLSTERED), 1u);
    EXPECT_EQ(p->m_nSelectedItem, ITEM_NONE);
    EXPECT_EQ(p->m_nLockCount, 0);
}

TEST_F(HandStatesTest, FireTurnsAndAimsByTheKindOfTarget)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    BaseClass* pWall = SpawnWorldModel(Vector{100.0f, 0.0f, 200.0f});
    ASSERT_NE(pWall, nullptr);
    const ObjHandle hFigure = Figure()->m_hObject;
    const Vector vFigure = PositionOf(hFigure);
    const Vector vUp{0.0f, 30.0f, 0.0f};
    const struct {
        const char* sWhat;
        ObjHandle hTarget;
        Vector vPoint, vTurn, vShot;
    } cases[] = {
        {"character", hFigure, vUp, vFigure, {vFigure.x, vFigure.y + 30.0f, vFigure.z}},
        {"world model", pWall->m_hObject, vUp, {100.0f, 30.0f, 200.0f}, {100.0f, 30.0f, 200.0f}},
        {"none", 0, {-40.0f, 10.0f, 300.0f}, {-40.0f, 10.0f, 300.0f}, {-40.0f, 10.0f, 300.0f}},
    };
    CWeapon* pPistol = GivePistol(p);
    ASSERT_NE(pPistol, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        pPistol->m_bAimSet = 0;
        GunFireParams params{c.hTarget, c.vPoint};
        ASSERT_EQ(Queue(PLAYERSTATE_GUNFIRE, &params)->m_nState, ACTION_RUNNING);
        const Vector* pTurn = p->m_Motion.GetDestination();
        EXPECT_FLOAT_EQ(pTurn->x, c.vTurn.x);
        EXPECT_FLOAT_EQ(pTurn->y, c.vTurn.y);
        EXPECT_FLOAT_EQ(pTurn->z, c.vTurn.z);
        ASSERT_TRUE(RunUntil([&] { return pPistol->m_bAimSet != 0; }));
        EXPECT_FLOAT_EQ(pPistol->m_vAimPoint.x, c.vShot.x);
        EXPECT_FLOAT_EQ(pPistol->m_vAimPoint.y, c.vShot.y);
        EXPECT_FLOAT_EQ(pPistol->m_vAimPoint.z, c.vShot.z);
        ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    }
}

// A save catches a fire action at each step of its shot; the restored game
// goes on as the unsaved one: a shot that had not left (the player's
// animation before its FIRE key, the pistol's burst after it) hits the
// figure once after the load, one that had left does not come again.
TEST_F(HandStatesTest, AShotTheSaveCaughtBeforeItLeftGoesOffOnceAfterTheLoad)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    Send(CMSG_HAND_ITEM, {ITEM_GUN});
    ASSERT_TRUE(RunUntil([&] { return HeldWeapon() != nullptr && Idle(); }));
    auto fireState = [&]() -> const CStateGunFire* {
        const CPlayer* q = Player();
        return q ? dynamic_cast<const CStateGunFire*>(q->GetCurrentState()) : nullptr;
    };
    auto bursting = [&] {
        const CWeapon* w = HeldWeapon();
        return w && w->m_bFiring && w->m_nShotsLeft > 0;
    };
    // The shots the figure (the restored one after a load) has taken.
    auto hits = [&] {
        const ObjHandle hFigure = Figure()->m_hObject;
        size_t n = 0;
        for (const auto& r : Received())
            n += r.hTarget == hFigure && r.nId == OBJMSG_ALTERHEALTH;
        return n;
    };
    const struct {
        const char* sWhat;
        std::function<bool()> saveNow;
        size_t nHitsAfterSave;
    } cases[] = {
        {"before the fire key", [&] { return fireState() && !fireState()->m_bFired; }, 1},
        {"in the pistol's burst",
         [&] { return fireState() && fireState()->m_bFired && bursting(); }, 1},
        {"after the shot", [&] { return !Shots().empty(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sWhat);
        m_Engine.ClearCaptures();
        Received().clear();
        const ObjHandle hFigure = Figure()->m_hObject;
        std::vector<uint8_t> fire = {4, 0, 0};
        fire.resize(3 + 4 + 12, 0);
        std::memcpy(&fire[3], &hFigure, 4);
        Send(CMSG_PLAYER_ACTION, fire);
        ASSERT_TRUE(RunUntil(c.saveNow));
        const size_t nAtSave = hits();
        SaveAs("shot");
        ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
        ASSERT_TRUE(RunUntil([&] { return Idle() && !bursting() && !Shots().empty(); }));
        ASSERT_EQ(hits() - nAtSave, c.nHitsAfterSave) << "the unsaved game";

        LoadFrom("shot");
        ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
        ASSERT_TRUE(RunUntil([&] { return Player() && Player()->HasClientInGame(); }, 40));
        ASSERT_TRUE(RunUntil([&] { return Idle() && !bursting(); }));
        Run(10);
        EXPECT_EQ(hits(), c.nHitsAfterSave) << "the restored game";
        EXPECT_NE(HeldWeapon(), nullptr);
    }
}

TEST_F(HandStatesTest, AHolsterQueuedWhileDrawingEndsWithOnePistolGoneAndOneMessage)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    m_Engine.ClearCaptures();
    Queue(PLAYERSTATE_GUNPULL);
    Run(1);  // before ATTACH
    ASSERT_EQ(p->m_Weapon.m_hTarget, 0u);
    Queue(PLAYERSTATE_GUNHOLSTER);
    // The draw's destructor put the pistol in the hand.
    EXPECT_NE(p->m_Weapon.m_hTarget, 0u);
    EXPECT_EQ(Live("CPistol"), 1u);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    Run(1);
    EXPECT_EQ(Live("CPistol"), 0u);
    EXPECT_EQ(ToClient(SMSG_GUN_HOLSTERED), 1u);
    EXPECT_EQ(p->m_nLockCount, 0);
}

TEST_F(HandStatesTest, ADrawDeletedAfterAttachMakesNoSecondPistolAndNotifiesOnce)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    const ObjHandle hFigure = Figure()->m_hObject;
    Queue(PLAYERSTATE_GUNPULL);
    ASSERT_TRUE(RunUntil([&] { return p->m_Weapon.m_hTarget != 0; }));
    ASSERT_EQ(CurrentType(), PLAYERSTATE_GUNPULL);
    const ObjHandle hPistol = p->m_Weapon.m_hTarget;
    Received().clear();
    p->ClearStates();
    EXPECT_EQ(p->m_Weapon.m_hTarget, hPistol);
    EXPECT_EQ(Live("CPistol"), 1u);
    EXPECT_EQ(Interacts(hFigure), 1u);

    // A second ATTACH while a pistol is held makes none either.
    auto* pPull = static_cast<CStateGunPull*>(Queue(PLAYERSTATE_GUNPULL));
    p->m_ModelKeys.GrowAndSet(MODELKEY_ATTACH);
    pPull->UpdateRunning();
    EXPECT_EQ(p->m_Weapon.m_hTarget, hPistol);
    EXPECT_EQ(Live("CPistol"), 1u);
}

// ---------------------------------------------------------------------------
// Item states

TEST_F(HandStatesTest, PutAwayRunsTheHolsterWithItsOwnLock)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(GivePistol(p), nullptr);
    p->m_nHeldItem = ITEM_GUN;
    p->m_nSelectedItem = ITEM_GUN;
    const int32_t nLocks = p->m_nLockCount;
    m_Engine.ClearCaptures();
    auto* pItem = static_cast<CStateItem*>(Queue(PLAYERSTATE_ITEMPUTAWAY));
    ASSERT_NE(pItem->m_pSubState, nullptr);
    EXPECT_EQ(pItem->m_pSubState->GetType(), PLAYERSTATE_GUNHOLSTER);
    EXPECT_EQ(p->m_nLockCount, nLocks + 2);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_EQ(p->m_nLockCount, nLocks);
    EXPECT_EQ(p->m_Weapon.m_hTarget, 0u);
    EXPECT_EQ(ToClient(SMSG_GUN_HOLSTERED), 1u);
}

TEST_F(HandStatesTest, SelectWithThePhoneRingsAndStartWithNoItemEndsAtOnce)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->m_nSelectedItem = ITEM_PHONE;
    m_Engine.ClearCaptures();
    auto* pItem = static_cast<CStateItem*>(Queue(PLAYERSTATE_ITEMSELECT));
    ASSERT_NE(pItem->m_pSubState, nullptr);
    ASSERT_EQ(pItem->m_pSubState->GetType(), PLAYERSTATE_PHONEPULL);
    EXPECT_EQ(static_cast<CStatePhonePull*>(pItem->m_pSubState)->m_bRing, 1);
    EXPECT_EQ(ToClient(SMSG_PHONE_RINGING), 1u);
    EXPECT_TRUE(p->HasStatus(PLAYERSTATUS_PHONECALL));
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_NE(p->m_PhoneModel.m_hTarget, 0u);
    EXPECT_EQ(p->m_nLockCount, 0);

    // Neither phone nor gun: done at once, no lock kept.
    p->m_nSelectedItem = ITEM_BADGE;
    pItem = static_cast<CStateItem*>(Queue(PLAYERSTATE_ITEMSELECT));
    EXPECT_EQ(pItem->m_pSubState, nullptr);
    EXPECT_TRUE(pItem->m_bDone);
    Run(1);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(p->m_nLockCount, 0);
}

TEST_F(HandStatesTest, AnItemStateSavesAndLoadsItsRunningSubState)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->m_nSelectedItem = ITEM_GUN;
    auto* pItem = static_cast<CStateItem*>(Queue(PLAYERSTATE_ITEMSELECT));
    ASSERT_NE(pItem->m_pSubState, nullptr);
    const MessageHandle h = NewMessage(1024);
    pItem->Save(h);
    m_Engine.ResetReadPos(h);
    auto* pLoaded = static_cast<CStateItem*>(CreatePlayerState(PLAYERSTATE_ITEMSELECT));
    pLoaded->Init(p, nullptr);
    EXPECT_TRUE(pLoaded->LoadItem(h));
    EXPECT_EQ(m_Engine.GetMessageBytesLeft(h), 0u);
    ASSERT_NE(pLoaded->m_pSubState, nullptr);
    EXPECT_EQ(pLoaded->m_pSubState->GetType(), PLAYERSTATE_GUNPULL);
    EXPECT_EQ(pLoaded->m_pSubState->m_nState, ACTION_RUNNING);
    EXPECT_EQ(pLoaded->m_nState, ACTION_RUNNING);
    m_Engine.ReleaseMessage(h);
    delete pLoaded;
}

TEST_F(HandStatesTest, AnItemStateRefusesSubStatesItNeverChooses)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    const struct {
        int nState;
        std::vector<int> refused;
    } cases[] = {
        {PLAYERSTATE_ITEMPUTAWAY, {1, 2, 3, 4, 6, 7, 9, 10, 26, 255}},
        {PLAYERSTATE_ITEMSELECT, {1, 2, 4, 5, 6, 8, 9, 12, 26, 255}},
    };
    for (const auto& c : cases) {
        for (int nId : c.refused) {
            SCOPED_TRACE(nId);
            // The state's own part, then the sub-state id and bytes after it.
            auto* pFresh = static_cast<CStateItem*>(CreatePlayerState(c.nState));
            pFresh->Init(p, nullptr);
            const MessageHandle h = NewMessage(256);
            static_cast<CPlayerState*>(pFresh)->CPlayerState::Save(h);
            m_Engine.WriteByte(h, static_cast<uint8_t>(nId));
            m_Engine.WriteDWord(h, 0xDEADBEEF);
            m_Engine.ResetReadPos(h);
            m_Engine.ClearConsoleLines();
            EXPECT_FALSE(pFresh->LoadItem(h));
            EXPECT_EQ(pFresh->m_pSubState, nullptr);
            EXPECT_EQ(m_Engine.GetMessageBytesLeft(h), 4u);
            EXPECT_TRUE(m_Engine.ConsoleHas("refused"));
            m_Engine.ReleaseMessage(h);
            delete pFresh;
        }
    }
}

// ---------------------------------------------------------------------------
// Phone

TEST_F(HandStatesTest, TwoCallsPlayTheCinematicThenTheReminder)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->HasStatus(PLAYERSTATUS_HASPHONE));
    ASSERT_NE(Scene("Call1"), nullptr);
    ASSERT_NE(Scene("Call2"), nullptr);
    Run(1);
    m_Engine.ClearCaptures();
    SendTriggerText(nullptr, p->m_hObject, "CELLPHONE Call1 Call2");
    EXPECT_TRUE(p->HasStatus(PLAYERSTATUS_PHONECALL));
    ASSERT_TRUE(RunUntil([&] { return Idle() && !p->HasStatus(PLAYERSTATUS_PHONECALL); }));
    // The one-time scene ran and removed itself; the reminder is next.
    EXPECT_EQ(FirstNamed("Call1"), 0u);
    EXPECT_NE(FirstNamed("Call2"), 0u);
    EXPECT_EQ(p->m_sPhoneCinematic, CString("Call2"));
    EXPECT_EQ(ToClient(SMSG_PHONE_AWAY), 1u);
    EXPECT_EQ(p->m_PhoneModel.m_hTarget, 0u);
    EXPECT_EQ(p->m_hRingSound, 0u);

    SendTriggerText(nullptr, p->m_hObject, "CELLPHONE");
    ASSERT_TRUE(RunUntil([&] { return Idle() && !p->HasStatus(PLAYERSTATUS_PHONECALL); }));
    EXPECT_EQ(FirstNamed("Call2"), 0u);
    EXPECT_EQ(p->m_nLockCount, 0);
}

TEST_F(HandStatesTest, ACallUnderTheStateLockRingsOnceTheLockClears)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->HasStatus(PLAYERSTATUS_HASPHONE));
    ASSERT_NE(Scene("Call1"), nullptr);
    Run(1);
    const uint8_t nSelected = p->m_nSelectedItem;
    p->m_bStateLock = 1;
    m_Engine.ClearCaptures();
    SendTriggerText(nullptr, p->m_hObject, "CELLPHONE Call1 Call2");
    // The names are taken, but no pull can be queued under the lock: no
    // ring, no phone in hand yet, for as long as the lock holds.
    EXPECT_EQ(p->m_sPhoneCinematic, CString("Call1"));
    EXPECT_EQ(p->m_sPhoneReminder, CString("Call2"));
    Run(3);
    EXPECT_EQ(p->m_nSelectedItem, nSelected);
    EXPECT_EQ(p->m_hRingSound, 0u);
    EXPECT_EQ(ToClient(SMSG_HAND_STATE), 0u);
    // Once the lock clears the call rings by itself, once.
    p->m_bStateLock = 0;
    Run(1);
    EXPECT_EQ(CurrentType(), PLAYERSTATE_PHONEPULL);
    EXPECT_EQ(p->m_nSelectedItem, ITEM_PHONE);
    EXPECT_NE(p->m_hRingSound, 0u);
    EXPECT_EQ(ToClient(SMSG_HAND_STATE), 1u);
    EXPECT_EQ(p->m_bPhonePending, 0);
    ASSERT_TRUE(RunUntil([&] { return Idle() && !p->HasStatus(PLAYERSTATUS_PHONECALL); }));
    EXPECT_EQ(ToClient(SMSG_HAND_STATE), 1u);
}

TEST_F(HandStatesTest, ACallWithoutANamePlaysTheOperator)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->m_sPhoneCinematic = "";
    Queue(PLAYERSTATE_PHONETALKING);
    ASSERT_NE(g_pDialogueWindow, nullptr);
    EXPECT_EQ(g_pDialogueWindow->m_nOpenId, static_cast<int32_t>(kOperatorDialogue));
    Run(5);
    // The operator's call waits for a hang-up.
    EXPECT_EQ(CurrentType(), PLAYERSTATE_PHONETALKING);
    EXPECT_TRUE(p->HangUpPhone(false));
    Run(1);
    EXPECT_NE(CurrentType(), PLAYERSTATE_PHONETALKING);
}

TEST_F(HandStatesTest, ARingDoesNotDoubleASoundAndThePullStopsIt)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->m_hRingSound = PlaySoundFromObject(p->m_hObject, kRing, 1000.0f, 6, true, true);
    const SoundHandle hRing = p->m_hRingSound;
    ASSERT_NE(hRing, 0u);
    Queue(PLAYERSTATE_PHONERING);
    EXPECT_EQ(RingsStarted(), 1u);
    EXPECT_EQ(p->m_hRingSound, hRing);
    // A pull run to its end stops it.
    p->m_bStateLock = 0;
    p->AddState(PLAYERSTATE_PHONEPULL, nullptr, false);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }));
    EXPECT_EQ(p->m_hRingSound, 0u);
    EXPECT_TRUE(RingStopped(hRing));

    // A ring state of its own stops its looping sound after three seconds.
    Queue(PLAYERSTATE_PHONERING);
    const SoundHandle hOwn = p->m_hRingSound;
    ASSERT_NE(hOwn, 0u);
    ASSERT_TRUE(RunUntil([&] { return Idle(); }, 100));
    EXPECT_TRUE(RingStopped(hOwn));
    EXPECT_EQ(p->m_hRingSound, 0u);
}

TEST_F(HandStatesTest, RingsAndPullsCutShortLeaveNoRingHandle)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    for (int nId : {PLAYERSTATE_PHONERING, PLAYERSTATE_PHONEPULL}) {
        SCOPED_TRACE(nId);
        p->m_hRingSound = PlaySoundFromObject(p->m_hObject, kRing, 1000.0f, 6, true, true);
        const SoundHandle hRing = p->m_hRingSound;
        Queue(nId);
        Run(1);
        p->ClearStates();
        EXPECT_EQ(p->m_hRingSound, 0u);
        EXPECT_TRUE(RingStopped(hRing));
    }
}

TEST_F(HandStatesTest, AnAwayCutShortStillEndsTheCall)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    p->SetStatus(PLAYERSTATUS_PHONECALL);
    p->m_nSelectedItem = ITEM_PHONE;
    p->m_sPhoneReminder = "Later";
    m_Engine.ClearCaptures();
    Queue(PLAYERSTATE_PHONEAWAY);
    Run(1);
    p->ClearStates();
    EXPECT_EQ(ToClient(SMSG_PHONE_AWAY), 1u);
    EXPECT_FALSE(p->HasStatus(PLAYERSTATUS_PHONECALL));
    EXPECT_EQ(p->m_nSelectedItem, ITEM_NONE);
    EXPECT_EQ(p->m_sPhoneCinematic, CString("Later"));
}

TEST_F(HandStatesTest, TalkingEndsAtOnceWithADialogueOpen)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(g_pDialogueWindow, nullptr);
    ASSERT_NE(Scene("Call1"), nullptr);
    p->m_sPhoneCinematic = "Call1";
    g_pDialogueWindow->m_nOpenId = 42;
    CPlayerState* pTalk = Queue(PLAYERSTATE_PHONETALKING);
    EXPECT_TRUE(pTalk->m_bDone);
    EXPECT_EQ(p->m_PhoneCinematic.m_hTarget, 0u);
    // The scene was not started.
    EXPECT_EQ(CinematicTrigger::FromHandle(FirstNamed("Call1"))->m_bRunning, 0);
    g_pDialogueWindow->m_nOpenId = 0;
}

TEST_F(HandStatesTest, AGoneSceneOrAnotherClassEndsTheCallAtTheNextUpdate)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    CopyRecordText(rec.m_sName, "NotAScene");
    ASSERT_NE(SpawnFrom("ShellTestTarget", &rec), nullptr);
    ASSERT_NE(Scene("Once"), nullptr);
    Run(1);
    const struct {
        const char* sName;
        size_t nBoxes;
    } cases[] = {{"Once", 0}, {"NotAScene", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        m_Engine.ClearCaptures();
        m_Engine.ClearConsoleLines();
        Received().clear();
        p->m_sPhoneCinematic = c.sName;
        CPlayerState* pTalk = Queue(PLAYERSTATE_PHONETALKING);
        EXPECT_FALSE(pTalk->m_bDone);
        EXPECT_TRUE(p->m_sPhoneCinematic.IsEmpty());
        EXPECT_EQ(ToClient(SMSG_MESSAGE_BOX), c.nBoxes);
        EXPECT_EQ(m_Engine.ConsoleHas("is not a CinematicTrigger object"), c.nBoxes == 1);
        ASSERT_TRUE(RunUntil([&] { return CurrentType() != PLAYERSTATE_PHONETALKING; }, 5));
        EXPECT_EQ(p->m_PhoneCinematic.m_hTarget, 0u);
    }
    // The other object still got "ON".
    bool bOn = false;
    for (const auto& r : Received())
        bOn = bOn || (r.nId == OBJMSG_TRIGGER && r.hTarget == FirstNamed("NotAScene"));
    EXPECT_TRUE(bOn);
    // A name no object has: the box, the console line, then the operator.
    m_Engine.ClearCaptures();
    p->m_sPhoneCinematic = "Nobody";
    Queue(PLAYERSTATE_PHONETALKING);
    EXPECT_EQ(ToClient(SMSG_MESSAGE_BOX), 1u);
    EXPECT_TRUE(m_Engine.ConsoleHas("could not find a cinematic named: 'Nobody'"));
    EXPECT_EQ(g_pDialogueWindow->m_nOpenId, static_cast<int32_t>(kOperatorDialogue));
}

// ---------------------------------------------------------------------------
// The cinematic trigger

TEST_F(HandStatesTest, ACinematicStartsOnceStopsWhenDoneAndAnswersThePriorityRule)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    auto* pKept = static_cast<CinematicTrigger*>(Scene("Kept", "OneTimeOnly 0;CanSkip 0"));
    auto* pSkip = static_cast<CinematicTrigger*>(Scene("Skip", "OneTimeOnly 0"));
    ASSERT_TRUE(pKept && pSkip);
    Run(1);
    EXPECT_EQ(pKept->m_bOneTimeOnly, 0);
    EXPECT_EQ(pKept->m_bCanSkip, 0);
    SendTriggerText(nullptr, pKept->m_hObject, "ON");
    EXPECT_EQ(pKept->m_bRunning, 1);
    EXPECT_EQ(pKept->m_bDialogueDone, 0);
    // "OFF" does nothing to a scene that may not be skipped.
    SendTriggerText(nullptr, pKept->m_hObject, "off");
    EXPECT_EQ(pKept->m_bRunning, 1);
    Run(2);
    EXPECT_EQ(pKept->m_bRunning, 0);
    EXPECT_EQ(pKept->m_bDialogueDone, 1);
    EXPECT_NE(FirstNamed("Kept"), 0u);
    // Started again, the done flag is cleared; "OFF" stops a skippable one.
    SendTriggerText(nullptr, pSkip->m_hObject, "ON;OFF");
    EXPECT_EQ(pSkip->m_bRunning, 0);
    EXPECT_EQ(pSkip->m_bDialogueDone, 0);
    // A dead first player starts nothing.
    p->SetStatus(PLAYERSTATUS_DEAD);
    SendTriggerText(nullptr, pKept->m_hObject, "ON");
    EXPECT_EQ(pKept->m_bRunning, 0);
    p->ClearStatus(PLAYERSTATUS_DEAD);

    EXPECT_EQ(pKept->HasPriorityOver(nullptr), 1);
    EXPECT_EQ(pKept->HasPriorityOver(pSkip), 0);
    const ActorDialogueHooks& hooks = g_ActorDialogueHooks;
    ASSERT_NE(hooks.m_pfnCinematicOf, nullptr);
    EXPECT_EQ(hooks.m_pfnCinematicOf(pKept->m_hObject), pKept);
    EXPECT_EQ(hooks.m_pfnCinematicOf(p->m_hObject), nullptr);
    EXPECT_EQ(hooks.m_pfnHandleOfCinematic(pKept), pKept->m_hObject);
    EXPECT_EQ(hooks.m_pfnHasPriorityOver(pKept, nullptr), 1);
    SendTriggerText(nullptr, pKept->m_hObject, "ON");
    hooks.m_pfnStopCinematic(pKept);
    EXPECT_EQ(pKept->m_bRunning, 0);
}

}  // namespace
}  // namespace shell_test
