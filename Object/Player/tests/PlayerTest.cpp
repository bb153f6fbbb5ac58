// The player on the in-process engine with the shell: the join handshake to
// the ready state with the player placed, the default items, placement in
// multiplayer, the state queue and control lock, stats, the cast delay,
// animation names, the character switch, the swap with the AI proxy, the
// push, the engine messages, the shell's player steps and the hooks.
#include "Characters/AIPlayer.h"
#include "Framework/ObjectMsgs.h"
#include "Level/GameStartPoint.h"
#include "Multiplayer/MultiplayerShell.h"
#include "Player/Player.h"
#include "Shell/Connection.h"
#include "Shell/GameClient.h"
#include "Talents/SpellDefs.h"
#include <TestClient.h>
#include "tests/ShellTestWorld.h"
#include "tests/SpellTextHelpers.h"

#include <runtime/CrtRandom.h>
#include <runtime/CrtTime.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using testclient::TestClient;

// Three named start points above a floor.
const char kThreeStarts[] = "bounds -1000 -100 -1000 1000 500 1000\n"
                            "box -1000 -10 -1000 1000 0 1000\n"
                            "object GameStartPoint\nName A\nPos -300 40 0\nend\n"
                            "object GameStartPoint\nName B\nPos 0 40 300\nend\n"
                            "object GameStartPoint\nName C\nPos 300 40 0\nend\n";
const char kNoStarts[] = "bounds -1000 -100 -1000 1000 500 1000\n"
                         "box -1000 -10 -1000 1000 0 1000\n";

class PlayerTest : public ShellWorld {
protected:
    void SetUp() override
    {
        ShellWorld::SetUp();
        // Two talents of the server: one of the second character's set and
        // one of the main character's.
        std::filesystem::create_directories(DeployDir() / "run" / "Talents");
        WriteFile(DeployDir() / "run" / "Talents" / "TALENTDEFS.ENC",
                  Encipher(spelltest::InPhase("PHASE_LENGTH 1.5\n", "Dispel") +
                               spelltest::InPhase("PHASE_LENGTH 1.5\n", "MainBolt"),
                           kTestKey));
    }

    void StartWorld(const char* sText)
    {
        ASSERT_EQ(m_Engine.LoadWorldText("playertest", sText), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
    }
    // A client that entered the world (its player attached and given items).
    CPlayer* Enter(ClientHandle* phClient)
    {
        *phClient = m_Engine.AddClient();
        BaseClass* p = m_Engine.ClientEnterWorld(*phClient);
        return p ? CPlayer::FromHandle(p->m_hObject) : nullptr;
    }
    // A single-player shell, the world of three start points and a client
    // in it.
    CPlayer* EnterSinglePlayer(ClientHandle* phClient)
    {
        if (CreateShell(0) == nullptr)
            return nullptr;
        StartWorld(kThreeStarts);
        return Enter(phClient);
    }
    // Frames with the clients answering between them; the server takes the
    // answers at once, until nothing more comes.
    void Run(std::vector<TestClient*> clients, int nFrames)
    {
        auto exchange = [&] {
            do {
                for (TestClient* p : clients)
                    p->Pump();
            } while (m_Engine.ReceiveClientMessages() > 0);
        };
        for (int i = 0; i < nFrames; ++i) {
            exchange();
            m_Engine.RunFrame();
        }
        exchange();
    }
    Vector PositionOf(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }
    // The messages of an id to one client.
    std::vector<std::vector<uint8_t>> To(ClientHandle h, uint32_t nId) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& c : m_Engine.ClientMessages())
            if (c.m_nId == nId && (c.m_hClient == h || c.m_hClient == 0))
                out.push_back(c.m_Data);
        return out;
    }
    static float FloatAt(const std::vector<uint8_t>& d, size_t n)
    {
        float f = 0.0f;
        if (n + 4 <= d.size())
            std::memcpy(&f, d.data() + n, 4);
        return f;
    }
};

// ---- The handshake and the placement --------------------------------------

TEST_F(PlayerTest, HandshakeReachesReadyWithThePlayerAtTheNamedStart)
{
    ASSERT_NE(CreateShell(0), nullptr);
    StartWorld(kThreeStarts);
    m_pShell->m_sStartPoint = "B";
    ClientHandle h = 0;
    CPlayer* pPlayer = Enter(&h);
    ASSERT_NE(pPlayer, nullptr);
    TestClient client(m_Engine, h);
    Run({&client}, 5);
    EXPECT_TRUE(client.m_bReady);
    EXPECT_TRUE(client.m_Failures.empty());
    const Vector v = PositionOf(pPlayer->m_hObject);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 300.0f);
    EXPECT_LT(v.y, 40.0f);  // dropped to the floor below the start point
    EXPECT_GT(v.y, 0.0f);
    EXPECT_TRUE(m_Engine.GetObjFlags(pPlayer->m_hObject) & OBJFLAG_VISIBLE);
}

TEST_F(PlayerTest, WithoutANameTheStartIsChosenByTheRandomGenerator)
{
    ASSERT_NE(CreateShell(0), nullptr);
    StartWorld(kThreeStarts);
    const float kX[] = {-300.0f, 0.0f, 300.0f};
    for (uint32_t nSeed : {1u, 2u, 7u}) {
        crt::SeedRandom(nSeed);
        const int nExpected = crt::Rand() % 3;
        crt::SeedRandom(nSeed);
        ClientHandle h = 0;
        CPlayer* pPlayer = Enter(&h);
        ASSERT_NE(pPlayer, nullptr);
        ASSERT_EQ(pPlayer->PlaceAtStart(), 1);
        EXPECT_FLOAT_EQ(PositionOf(pPlayer->m_hObject).x, kX[nExpected]) << "seed " << nSeed;
        m_Engine.RemoveClient(h);
    }
}

TEST_F(PlayerTest, ALevelWithoutStartPointsRefusesTheClient)
{
    ASSERT_NE(CreateShell(0), nullptr);
    StartWorld(kNoStarts);
    ClientHandle h = 0;
    CPlayer* pPlayer = Enter(&h);
    ASSERT_NE(pPlayer, nullptr);
    TestClient client(m_Engine, h);
    Run({&client}, 5);
    EXPECT_FALSE(client.m_bReady);
    ASSERT_FALSE(client.m_Failures.empty());
    EXPECT_EQ(client.m_Failures[0], JOINFAIL_PLAYER_SETUP);
    EXPECT_FALSE(m_Engine.GetObjFlags(pPlayer->m_hObject) & OBJFLAG_VISIBLE);
}

TEST_F(PlayerTest, DefaultItemsInOrderWithTheirStatusBits)
{
    ClientHandle h = 0;
    CPlayer* pPlayer = EnterSinglePlayer(&h);
    ASSERT_NE(pPlayer, nullptr);
    const auto items = To(h, SMSG_ADD_ITEM);
    ASSERT_EQ(items.size(), 3u);
    const struct {
        uint8_t nItem;
        const char* sName;
        uint32_t nBit;
    } kExpected[] = {{ITEM_PHONE, "Phone", PLAYERSTATUS_HASPHONE},
                     {ITEM_BADGE, "Badge", PLAYERSTATUS_HASBADGE},
                     {ITEM_GUN, "Gun", PLAYERSTATUS_HASGUN}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i][0], kExpected[i].nItem);
        EXPECT_EQ(StringOf(items[i], 1), kExpected[i].sName);
        EXPECT_TRUE(pPlayer->HasStatus(kExpected[i].nBit));
    }

    // A restored player gets nothing.
    m_Engine.ClearCaptures();
    pPlayer->ClearStatus(PLAYERSTATUS_HASGUN);
    pPlayer->m_bRestored = 1;
    EXPECT_EQ(pPlayer->GiveDefaultItems(), 1);
    EXPECT_TRUE(To(h, SMSG_ADD_ITEM).empty());
    EXPECT_FALSE(pPlayer->HasStatus(PLAYERSTATUS_HASGUN));
}

TEST_F(PlayerTest, MultiplayerGivesNoItemsAndAPlacedPlayerKillsTheOneStandingThere)
{
    ASSERT_NE(CreateShell(1), nullptr);
    StartWorld(kThreeStarts);
    ClientHandle h1 = 0, h2 = 0;
    CPlayer* pFirst = Enter(&h1);
    CPlayer* pSecond = Enter(&h2);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_TRUE(To(h1, SMSG_ADD_ITEM).empty());
    EXPECT_FALSE(pFirst->HasStatus(PLAYERSTATUS_HASGUN));

    const Vector vSpot{100.0f, 40.0f, 100.0f};
    pFirst->PlaceAt(vSpot, Rotation{});
    Received().clear();
    pSecond->PlaceAt(vSpot, Rotation{});
    bool bKilled = false;
    for (const ReceivedMsg& m : Received()) {
        if (m.nId == OBJMSG_KILLED && m.hTarget == pFirst->m_hObject) {
            bKilled = true;
            uint32_t hKiller = 0;
            ASSERT_GE(m.payload.size(), 4u);
            std::memcpy(&hKiller, m.payload.data(), 4);
            EXPECT_EQ(hKiller, pSecond->m_hObject);
        }
        EXPECT_NE(m.hTarget, pSecond->m_hObject) << "the placed player is not killed";
    }
    EXPECT_TRUE(bKilled);
}

// ---- The state queue and the control lock ----------------------------------

TEST_F(PlayerTest, StateQueue)
{
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    p->m_bStateLock = 0;
    p->ClearStates();
    p->m_nLockCount = 0;

    // The head begins before it is appended; a state behind it does not.
    const Vector vPush{1.0f, 0.0f, 0.0f};
    EXPECT_EQ(p->AddState(PLAYERSTATE_PUSHED, &vPush, false), 1);
    EXPECT_EQ(p->m_nLockCount, 1);
    EXPECT_EQ(p->AddState(PLAYERSTATE_FALL, nullptr, false), 1);
    EXPECT_EQ(p->AddState(PLAYERSTATE_CLEAR, nullptr, false), 1);
    EXPECT_EQ(p->m_nLockCount, 1);
    EXPECT_EQ(p->GetStateCount(), 3);

    // Forcing land: the head ends, all three go, land begins, the lock holds.
    p->ForceState(PLAYERSTATE_LAND, nullptr);
    ASSERT_EQ(p->GetStateCount(), 1);
    EXPECT_EQ(p->GetCurrentState()->GetType(), PLAYERSTATE_LAND);
    EXPECT_EQ(p->m_nLockCount, 1);
    EXPECT_EQ(p->m_bStateLock, 1);
    p->AddState(PLAYERSTATE_MOVE, nullptr, false);
    EXPECT_EQ(p->GetStateCount(), 1);

    // Dead and locked: forcing adds nothing and the queue stays empty.
    p->SetStatus(PLAYERSTATUS_DEAD);
    p->ClearStates();
    p->ForceState(PLAYERSTATE_IDLE, nullptr);
    EXPECT_EQ(p->GetStateCount(), 0);
    EXPECT_FALSE(p->RunStates());
    EXPECT_FALSE(p->RunStates());

    // Alive again: an empty queue gets the idle state.
    p->ClearStatus(PLAYERSTATUS_DEAD);
    EXPECT_TRUE(p->RunStates());
    ASSERT_NE(p->GetCurrentState(), nullptr);
    EXPECT_EQ(p->GetCurrentState()->GetType(), PLAYERSTATE_IDLE);

    // A done state ends and the next begins; the last gives way to idle.
    p->m_bStateLock = 0;
    p->ClearStates();
    p->AddState(PLAYERSTATE_CLEAR, nullptr, false);  // done in its Begin
    p->AddState(PLAYERSTATE_MOVE, nullptr, false);
    EXPECT_TRUE(p->RunStates());
    ASSERT_NE(p->GetCurrentState(), nullptr);
    EXPECT_EQ(p->GetCurrentState()->GetType(), PLAYERSTATE_MOVE);
    EXPECT_EQ(p->GetCurrentState()->m_nState, ACTION_RUNNING);
}

TEST_F(PlayerTest, ControlLockAndTheStateFactory)
{
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    p->m_nLockCount = 0;
    p->m_nResumeFrame = 77;
    p->m_nDirty = 0;
    EXPECT_EQ(p->UnlockControls(), 0);
    EXPECT_EQ(p->m_nResumeFrame, 77u);
    EXPECT_EQ(p->m_nDirty, 0);

    p->LockControls();
    p->LockControls();
    EXPECT_EQ(p->m_bLockedSent, 1);
    EXPECT_EQ(p->m_nDirty, PLAYERDIRTY_POSITION | PLAYERDIRTY_LOCK | PLAYERDIRTY_LOCKFLAG);
    EXPECT_EQ(p->UnlockControls(), 1);
    EXPECT_EQ(p->m_bLockedSent, 1);
    EXPECT_EQ(p->UnlockControls(), 0);
    EXPECT_EQ(p->m_bLockedSent, 0);
    EXPECT_EQ(p->m_nResumeFrame, static_cast<uint32_t>(m_pShell->GetFrame()));

    const struct {
        int nId;
        bool bMade;
    } kCases[] = {{0, false}, {26, false}, {-1, false}, {1, true},  {4, true},
                  {9, true},  {12, true},  {14, true},  {15, true}, {17, true},
                  {21, true}, {22, true},  {23, true},  {24, true}, {25, true}};
    for (const auto& c : kCases) {
        CPlayerState* pState = CreatePlayerState(c.nId);
        EXPECT_EQ(pState != nullptr, c.bMade) << c.nId;
        if (pState) {
            EXPECT_EQ(pState->GetType(), c.nId);
            delete pState;
        }
    }
}

// ---- Stats, cast delay, animation names -------------------------------------

TEST_F(PlayerTest, ResetStatsTakesTheCharacterValuesOnlyWhileTheMaximaAreUnset)
{
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    const struct {
        float fMaxHealth, fMaxKesmir;
        float fWantMaxHealth, fWantMaxKesmir, fWantHealth, fWantKesmir;
    } kCases[] = {
        {200000.0f, 200000.0f, 300.0f, 250.0f, 150.0f, 120.0f},  // never set: the section
        {400.0f, 50.0f, 400.0f, 50.0f, 400.0f, 50.0f},           // set: filled up
    };
    for (const auto& c : kCases) {
        p->m_Damage.SetMaxHealth(c.fMaxHealth);
        p->m_Damage.SetMaxKesmir(c.fMaxKesmir);
        p->ResetStats();
        EXPECT_FLOAT_EQ(p->m_Damage.GetMaxHealth(), c.fWantMaxHealth);
        EXPECT_FLOAT_EQ(p->m_Damage.GetMaxKesmir(), c.fWantMaxKesmir);
        EXPECT_FLOAT_EQ(p->m_Damage.GetHealth(), c.fWantHealth);
        EXPECT_FLOAT_EQ(p->m_Damage.GetKesmir(), c.fWantKesmir);
        EXPECT_FALSE(p->m_Damage.IsDead());
        EXPECT_TRUE(p->m_Damage.IsNotify());
        EXPECT_FLOAT_EQ(p->m_fWalkSpeed, 95.0f);
        EXPECT_FLOAT_EQ(p->m_fRunSpeed, 190.0f);
    }
}

TEST_F(PlayerTest, CastDelayAddsUpToItsCapAndReportsItself)
{
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    const float fNow = m_Engine.GetGameTime();
    const struct {
        float fDuration, fElapsed, fAdd;
        bool bSent;
        float fWant;
    } kCases[] = {
        {25.0f, 5.0f, 3.0f, true, 10.0f},  // 20 s left + 3: capped at 10 x 1.0
        {1.0f, 4.0f, 1.0f, true, 1.0f},    // expired: the new value alone
        {2.0f, 0.5f, 0.5f, true, 2.0f},    // 1.5 left + 0.5
        {0.0f, 0.0f, 0.0f, false, 0.0f},   // nothing runs: no message
        {3.0f, 1.0f, 0.0f, true, 0.0f},    // stopped: 0 sent
    };
    for (const auto& c : kCases) {
        p->m_CastDelay.m_fDuration = c.fDuration;
        p->m_CastDelay.m_fStart = fNow - c.fElapsed;
        m_Engine.ClearCaptures();
        p->AddCastDelay(c.fAdd);
        const auto sent = To(h, SMSG_CAST_DELAY);
        ASSERT_EQ(sent.size(), c.bSent ? 1u : 0u);
        if (c.bSent) {
            EXPECT_NEAR(FloatAt(sent[0], 0), c.fWant, 1e-4);
        }
        EXPECT_NEAR(p->m_CastDelay.m_fDuration, c.fWant, 1e-4);
    }
}

TEST_F(PlayerTest, AnimationNamesAndSpeeds)
{
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    const struct {
        bool bInsane, bRunning;
        uint8_t nItem;
        const char* sIdle;
        const char* sWalk;
    } kCases[] = {
        {false, false, 0, "Idle", "Walk"},
        {false, true, 0, "Idle", "Run"},
        {false, false, ITEM_GUN, "IdleGun", "WalkGun"},
        {false, true, ITEM_GUN, "IdleGun", "RunGun"},
        {true, true, ITEM_GUN, "InsaneIdle", "InsaneWalk"},
    };
    for (const auto& c : kCases) {
        p->ClearStatus(PLAYERSTATUS_INSANE);
        p->ClearStatus(PLAYERSTATUS_RUNNING);
        if (c.bInsane)
            p->SetStatus(PLAYERSTATUS_INSANE);
        if (c.bRunning)
            p->SetStatus(PLAYERSTATUS_RUNNING);
        p->m_nSelectedItem = c.nItem;
        EXPECT_STREQ(p->GetIdleAnim(), c.sIdle);
        EXPECT_STREQ(p->GetWalkAnim(), c.sWalk);
    }
    // Walking while insane cleared the running bit.
    EXPECT_FALSE(p->HasStatus(PLAYERSTATUS_RUNNING));
    // Insane: the run speed is the walk speed; the boost multiplies by 8.
    p->m_fSpeedMultiplier = 1.0f;
    EXPECT_FLOAT_EQ(p->GetRunSpeed(), p->CActor::GetWalkSpeed());
    p->ClearStatus(PLAYERSTATUS_INSANE);
    p->m_bSpeedBoost = 1;
    EXPECT_FLOAT_EQ(p->GetRunSpeed(), 8.0f * p->CActor::GetRunSpeed());
    EXPECT_FLOAT_EQ(p->GetWalkSpeed(), 8.0f * p->CActor::GetWalkSpeed());
    p->SetStatus(PLAYERSTATUS_RUNNING);
    EXPECT_FLOAT_EQ(p->GetMoveSpeed(), p->GetRunSpeed());
}

// ---- The character switch ----------------------------------------------------

std::vector<uint8_t> SlotNames(const std::vector<std::string>& names)
{
    std::vector<uint8_t> out;
    for (const std::string& s : names) {
        out.push_back(static_cast<uint8_t>(s.size()));
        out.push_back(static_cast<uint8_t>(s.size() >> 8));
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

TEST_F(PlayerTest, SwitchToTheSecondCharacterAndBack)
{
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PlaceAtStart(), 1);
    p->AddTalent("MainBolt");
    CGameClient* pRecord = p->m_pClient;
    ASSERT_EQ(pRecord->m_Deck.size(), 1u);
    p->m_Damage.SetHealth(80.0f, 0, false);

    // Slot names of the longest kind are kept whole in the stash (a client
    // sends such a switch in large-message chunks; here it is handed over
    // as the shell hands it over).
    std::vector<std::string> slots;
    for (int i = 0; i < kDeckSlots; ++i)
        slots.push_back(std::string(kSwitchNameSize - 1, static_cast<char>('a' + i)));
    const std::vector<uint8_t> payload = SlotNames(slots);
    auto SendSwitch = [&]() {
        MessageHandle hMsg = NewMessage(static_cast<uint32_t>(payload.size()));
        m_Engine.WriteData(hMsg, payload.data(), static_cast<uint32_t>(payload.size()));
        m_Engine.ResetReadPos(hMsg);
        p->OnObjectMessage(p->m_hObject, CMSG_SWITCH_CHARACTER, hMsg);
        m_Engine.ReleaseMessage(hMsg);
    };
    const std::vector<uint8_t> shortSlots =
        SlotNames({"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10"});

    // Not asked: nothing changes.
    m_Engine.ClearCaptures();
    EXPECT_EQ(m_Engine.SendFromClient(h, CMSG_SWITCH_CHARACTER, shortSlots.data(),
                                      static_cast<uint32_t>(shortSlots.size())),
              0u);
    SendSwitch();
    EXPECT_EQ(p->m_bPlayingAsBobby, 0);
    EXPECT_TRUE(To(h, SMSG_CHARACTER).empty());

    // Asked through the state, answered by the client.
    p->m_bStateLock = 0;
    p->AddState(PLAYERSTATE_PLAYASBOBBY, nullptr, true);
    ASSERT_EQ(To(h, SMSG_PLAY_AS_BOBBY).size(), 1u);
    EXPECT_EQ(To(h, SMSG_PLAY_AS_BOBBY)[0][0], 1);
    SendSwitch();
    EXPECT_EQ(p->m_bPlayingAsBobby, 1);
    EXPECT_STREQ(p->m_sCharacter, "Bobby");
    ASSERT_NE(p->m_hCainStash, 0u);
    // The stash held every slot name whole.
    EXPECT_GE(m_Engine.GetMessageLength(p->m_hCainStash), payload.size());
    EXPECT_FLOAT_EQ(p->m_Damage.GetMaxHealth(), 500.0f);
    EXPECT_FLOAT_EQ(p->m_Damage.GetHealth(), 500.0f);
    const auto removed = To(h, SMSG_REMOVE_ITEM);
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_EQ(removed[0][0], ITEM_PHONE);
    EXPECT_EQ(removed[1][0], ITEM_BADGE);
    EXPECT_EQ(removed[2][0], ITEM_GUN);
    EXPECT_FALSE(p->HasStatus(PLAYERSTATUS_HASGUN));
    int n = 0;
    EXPECT_TRUE(pRecord->m_GivenTalents.Lookup("Dispel", n));  // of the fixed set
    EXPECT_FALSE(pRecord->m_GivenTalents.Lookup("MainBolt", n));
    ASSERT_EQ(To(h, SMSG_CHARACTER).size(), 1u);
    EXPECT_EQ(To(h, SMSG_CHARACTER)[0][0], 0);
    p->m_Damage.SetHealth(321.0f, 0, false);

    // A second answer without a new ask changes nothing.
    SendSwitch();
    EXPECT_EQ(p->m_bPlayingAsBobby, 1);

    // Back: talents, deck, items and stats from the stash; the slots restored.
    m_Engine.ClearCaptures();
    p->SendPlayAsBobby();
    SendSwitch();
    EXPECT_EQ(p->m_bPlayingAsBobby, 0);
    EXPECT_EQ(p->m_hCainStash, 0u);
    EXPECT_NE(p->m_hBobbyStash, 0u);
    EXPECT_FLOAT_EQ(p->m_Damage.GetHealth(), 80.0f);
    EXPECT_TRUE(pRecord->m_GivenTalents.Lookup("MainBolt", n));
    EXPECT_FALSE(pRecord->m_GivenTalents.Lookup("Dispel", n));
    ASSERT_GE(pRecord->m_Deck.size(), 1u);
    EXPECT_STREQ(pRecord->m_Deck[0], "MainBolt");
    EXPECT_TRUE(p->HasStatus(PLAYERSTATUS_HASPHONE));
    EXPECT_TRUE(p->HasStatus(PLAYERSTATUS_HASBADGE));
    EXPECT_TRUE(p->HasStatus(PLAYERSTATUS_HASGUN));
    // The restore carries the names in order (as many as one message holds).
    const auto restore = To(h, SMSG_DECK_RESTORE);
    ASSERT_EQ(restore.size(), 1u);
    EXPECT_EQ(StringOf(restore[0], 0), slots[0]);
    EXPECT_EQ(StringOf(restore[0], kSwitchNameSize + 1), slots[1]);
    ASSERT_EQ(To(h, SMSG_CHARACTER).size(), 1u);
    EXPECT_EQ(To(h, SMSG_CHARACTER)[0][0], 1);

    // The second character's stats carry over to its next turn.
    p->SendPlayAsBobby();
    SendSwitch();
    EXPECT_FLOAT_EQ(p->m_Damage.GetHealth(), 321.0f);
}

// A player can outlive its client record (the record goes when the client
// leaves, the player object at the engine's next removal; a record is also
// reset to bind another client): it must not reach the record afterwards.
TEST_F(PlayerTest, APlayerForgetsAClientRecordThatGoes)
{
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    const ObjHandle hPlayer = p->m_hObject;
    CGameClient* pRecord = p->m_pClient;
    ASSERT_NE(pRecord, nullptr);
    pRecord->Reset();
    EXPECT_EQ(p->m_pClient, nullptr);
    EXPECT_EQ(p->GetClient(), 0u);

    pRecord->SetPlayer(p);
    p->m_pClient = pRecord;
    m_Engine.RemoveClient(h);
    if (CPlayer* pLeft = CPlayer::FromHandle(hPlayer)) {
        EXPECT_EQ(pLeft->m_pClient, nullptr);
    }
    m_Engine.RunFrames(2);
}

TEST_F(PlayerTest, TalentOperations)
{
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    CGameClient* pRecord = p->m_pClient;
    p->AddTalent("MainBolt");
    p->AddTalent("MainBolt");  // already given: the deck is not touched
    p->AddTalent("Unknown");   // not a talent
    p->AddTalent(nullptr);
    EXPECT_EQ(pRecord->m_Deck.size(), 1u);
    EXPECT_EQ(pRecord->m_GivenTalents.GetCount(), 1);
    EXPECT_EQ(p->OnEngineMessage(ENGMSG_SAVESIZE, nullptr, 0.0f), 8192u + 8u);
    p->RemoveTalent("MainBolt");
    EXPECT_TRUE(pRecord->m_Deck.empty());
    EXPECT_EQ(pRecord->m_GivenTalents.GetCount(), 0);
    EXPECT_STREQ(CPlayer::GetTalentPickupFx("MainBolt"), "TalentPickUpFire");
    EXPECT_STREQ(CPlayer::GetTalentPickupFx("Unknown"), "TalentPickUp");
}

// ---- The swap with the AI proxy, the push ----------------------------------------

TEST_F(PlayerTest, SwapOutAndBack)
{
    RegisterTestClasses({&CLASS_RECORD(CAIBase), &CLASS_RECORD(CAIPlayer)});
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PlaceAtStart(), 1);
    p->m_nSelectedItem = 0;

    p->SwapOut();
    const ObjHandle hProxy = p->GetProxy();
    ASSERT_NE(hProxy, 0u);
    CAIPlayer* pProxy = CAIPlayer::FromHandle(hProxy);
    ASSERT_NE(pProxy, nullptr);
    EXPECT_EQ(pProxy->m_nHoldCount, 1);
    EXPECT_TRUE(pProxy->m_Damage.IsInvulnerable());
    EXPECT_EQ(p->m_bSwappedOut, 1);
    ASSERT_EQ(To(h, SMSG_SWAP_STATE).size(), 1u);
    EXPECT_EQ(To(h, SMSG_SWAP_STATE)[0][0], 1);
    EXPECT_EQ(p->GetCurrentState()->GetType(), PLAYERSTATE_CLEAR);
    EXPECT_EQ(p->GetStateCount(), 2);

    // The clear state runs out; the swap-out state shows the proxy and frees it.
    p->RunStates();
    ASSERT_NE(p->GetCurrentState(), nullptr);
    EXPECT_EQ(p->GetCurrentState()->GetType(), PLAYERSTATE_SWAPOUT);
    EXPECT_EQ(pProxy->m_nHoldCount, 0);
    EXPECT_TRUE(m_Engine.GetObjFlags(hProxy) & OBJFLAG_VISIBLE);
    EXPECT_FALSE(m_Engine.GetObjFlags(p->m_hObject) & OBJFLAG_VISIBLE);

    // A teleport aimed at the swapped-out player places the proxy, turned and
    // facing along the target's forward axis; the player stays.
    const Vector vPlayer = PositionOf(p->m_hObject);
    const float fHalf = std::sqrt(0.5f);
    p->m_vMoveTarget = Vector{300.0f, 16.1f, -100.0f};
    p->m_rMoveRotation = Rotation{0.0f, fHalf, 0.0f, fHalf};
    p->m_bPendingMove = 1;
    pProxy->m_Movement.m_vWantedFacing = Vector{0.0f, 0.0f, 0.0f};
    p->OnEngineMessage(ENGMSG_UPDATE, nullptr, 0.0f);
    EXPECT_EQ(p->m_bPendingMove, 0);
    EXPECT_FLOAT_EQ(PositionOf(hProxy).x, 300.0f);
    EXPECT_FLOAT_EQ(PositionOf(hProxy).z, -100.0f);
    EXPECT_FLOAT_EQ(PositionOf(p->m_hObject).x, vPlayer.x);
    EXPECT_FLOAT_EQ(PositionOf(p->m_hObject).z, vPlayer.z);
    Rotation rProxy{};
    m_Engine.GetOrientation(hProxy, &rProxy);
    EXPECT_FLOAT_EQ(rProxy.y, fHalf);
    Vector vUp, vRight, vForward;
    m_Engine.RotationAxes(p->m_rMoveRotation, &vUp, &vRight, &vForward);
    EXPECT_NEAR(pProxy->m_Movement.m_vWantedFacing.x, vForward.x, 1e-5f);
    EXPECT_NEAR(pProxy->m_Movement.m_vWantedFacing.z, vForward.z, 1e-5f);

    // Back: at the proxy's place with its model.
    m_Engine.PlaceObject(hProxy, Vector{200.0f, 16.1f, 200.0f});
    m_Engine.SetModelFiles(hProxy, "models\\test\\other.abc", "skins\\test\\other.dtx");
    p->SwapBack();
    EXPECT_EQ(p->m_bSwappedOut, 0);
    EXPECT_EQ(p->GetProxy(), 0u);
    const Vector v = PositionOf(p->m_hObject);
    EXPECT_FLOAT_EQ(v.x, 200.0f);
    EXPECT_FLOAT_EQ(v.z, 200.0f);
    char sModel[256] = "", sSkin[256] = "";
    m_Engine.GetModelFiles(p->m_hObject, sModel, sizeof sModel, sSkin, sizeof sSkin);
    EXPECT_STREQ(sModel, "models\\test\\other.abc");
    const uint32_t dwFlags = m_Engine.GetObjFlags(p->m_hObject);
    EXPECT_EQ(dwFlags & (OBJFLAG_VISIBLE | OBJFLAG_SOLID | OBJFLAG_GRAVITY),
              OBJFLAG_VISIBLE | OBJFLAG_SOLID | OBJFLAG_GRAVITY);
    EXPECT_EQ(To(h, SMSG_SWAP_STATE).back()[0], 0);
    EXPECT_EQ(p->GetCurrentState()->GetType(), PLAYERSTATE_IDLE);
}

TEST_F(PlayerTest, SwapOutWithoutTheProxyClassLeavesThePlayerAsItWas)
{
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PlaceAtStart(), 1);
    const uint32_t dwBefore = m_Engine.GetObjFlags(p->m_hObject);
    p->SwapOut();
    EXPECT_EQ(p->m_bSwappedOut, 0);
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject), dwBefore);
    EXPECT_TRUE(To(h, SMSG_SWAP_STATE).empty());
}

TEST_F(PlayerTest, PushFactors)
{
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    const struct {
        int32_t bBobby;
        float fWantX;
    } kCases[] = {{0, 4.0f}, {1, 20.0f}};
    for (const auto& c : kCases) {
        p->m_bPlayingAsBobby = c.bBobby;
        p->m_bStateLock = 0;
        const Vector vPush{400.0f, 0.0f, 0.0f};
        p->AddState(PLAYERSTATE_PUSHED, &vPush, true);
        p->GetCurrentState()->Update();
        Vector v{};
        m_Engine.GetVelocity(p->m_hObject, &v);
        EXPECT_FLOAT_EQ(v.x, c.fWantX);
        // Slow now: the next frame ends the push.
        m_Engine.SetVelocity(p->m_hObject, Vector{1.0f, 0.0f, 0.0f});
        p->GetCurrentState()->Update();
        EXPECT_EQ(p->GetCurrentState()->m_bDone, 1);
    }
}

// ---- Engine messages, the shell's steps, the hooks -----------------------------

TEST_F(PlayerTest, EngineMessagesOfCreationAndTheWatchedProxy)
{
    RegisterTestClasses({&CLASS_RECORD(CAIBase), &CLASS_RECORD(CAIPlayer)});
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(m_Engine.GetNameOf(p->m_hObject), "player");
    const uint32_t dwFlags = m_Engine.GetObjFlags(p->m_hObject);
    EXPECT_TRUE(dwFlags & OBJFLAG_BIT24);
    EXPECT_TRUE(dwFlags & OBJFLAG_BIT8);
    EXPECT_FALSE(dwFlags & (OBJFLAG_VISIBLE | OBJFLAG_SOLID | OBJFLAG_GRAVITY));
    char sModel[256] = "", sSkin[256] = "";
    m_Engine.GetModelFiles(p->m_hObject, sModel, sizeof sModel, sSkin, sizeof sSkin);
    EXPECT_STREQ(sModel, "models\\test\\hero.abc");
    EXPECT_STREQ(sSkin, "skins\\test\\hero.dtx");
    EXPECT_TRUE(m_Engine.GetRenderFlags(p->m_hObject) & RENDERFLAG_BIT1);
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_GOOD);

    // The proxy going away swaps the player back.
    ASSERT_EQ(p->PlaceAtStart(), 1);
    p->SwapOut();
    ASSERT_NE(p->GetProxy(), 0u);
    // The proxy took the player's look at its creation.
    m_Engine.GetModelFiles(p->GetProxy(), sModel, sizeof sModel, sSkin, sizeof sSkin);
    EXPECT_STREQ(sModel, "models\\test\\hero.abc");
    m_Engine.DeleteObject(p->GetProxy());
    m_Engine.RunFrame();
    EXPECT_EQ(p->m_bSwappedOut, 0);
    EXPECT_EQ(p->GetProxy(), 0u);
}

TEST_F(PlayerTest, TheShellsMaximaGoToTheClientsOwnPlayer)
{
    ASSERT_NE(CreateShell(0), nullptr);
    StartWorld(kThreeStarts);
    m_pShell->m_bHasMaxima = 1;
    m_pShell->m_fMaxKesmir = 0.0f;
    m_pShell->m_fMaxHealth = 444.0f;
    ClientHandle h = 0;
    CPlayer* p = Enter(&h);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->m_Damage.GetMaxHealth(), 444.0f);
    const float fMaxKesmir = p->m_Damage.GetMaxKesmir();

    // CMSG_SET_MAXIMA: a Kesmir of 0 keeps the maximum and sets the value 0.
    float values[2] = {0.0f, 333.0f};
    m_Engine.SendFromClient(h, CMSG_SET_MAXIMA, values, sizeof values);
    EXPECT_FLOAT_EQ(p->m_Damage.GetMaxKesmir(), fMaxKesmir);
    EXPECT_FLOAT_EQ(p->m_Damage.GetKesmir(), 0.0f);
    EXPECT_FLOAT_EQ(p->m_Damage.GetMaxHealth(), 333.0f);
    EXPECT_FLOAT_EQ(p->m_Damage.GetHealth(), 333.0f);
}

TEST_F(PlayerTest, NewDeckNamesDelayCasting)
{
    ClientHandle h = 0;
    CPlayer* p = EnterSinglePlayer(&h);
    ASSERT_NE(p, nullptr);
    m_Engine.ClearCaptures();
    p->m_pClient->SetDeck({CString("MainBolt"), CString("Dispel")});
    const auto sent = To(h, SMSG_CAST_DELAY);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FLOAT_EQ(FloatAt(sent[0], 0), 2.0f);  // "NewTalentDelay" 1.0 x 2 new names
    m_Engine.ClearCaptures();
    p->m_pClient->SetDeck({CString("MainBolt"), CString("Dispel")});
    EXPECT_TRUE(To(h, SMSG_CAST_DELAY).empty());
}

TEST_F(PlayerTest, TheHooksThePlayerFills)
{
    ASSERT_NE(CreateShell(0), nullptr);
    StartWorld(kThreeStarts);
    EXPECT_EQ(g_ActorDialogueHooks.m_pfnFirstPlayer(), 0u);
    EXPECT_FALSE(g_ActorDialogueHooks.m_pfnFirstPlayerIsAlternate());
    EXPECT_FALSE(g_DamageHooks.m_pfnIsFirstPlayerDead());
    ClientHandle h = 0;
    CPlayer* p = Enter(&h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_ActorDialogueHooks.m_pfnFirstPlayer(), p->m_hObject);
    // Whether the first player plays its second character.
    EXPECT_FALSE(g_ActorDialogueHooks.m_pfnFirstPlayerIsAlternate());
    p->m_bPlayingAsBobby = 1;
    EXPECT_TRUE(g_ActorDialogueHooks.m_pfnFirstPlayerIsAlternate());
    p->m_bPlayingAsBobby = 0;
    EXPECT_FALSE(g_DamageHooks.m_pfnIsFirstPlayerDead());
    p->SetStatus(PLAYERSTATUS_DEAD);
    EXPECT_TRUE(g_DamageHooks.m_pfnIsFirstPlayerDead());
    p->ClearStatus(PLAYERSTATUS_DEAD);
    // No call runs: nothing to hang up; no cinematic.
    EXPECT_FALSE(g_ActorDialogueHooks.m_pfnHangUpPhone(true));
    EXPECT_EQ(g_ActorDialogueHooks.m_pfnPlayerCinematic(), nullptr);
    // A pain sound is one word of "painsounds".
    const size_t nBefore = m_Engine.Sounds().size();
    g_DamageHooks.m_pfnPlayPainSound(p);
    ASSERT_EQ(m_Engine.Sounds().size(), nBefore + 1);
    const std::string sFile = m_Engine.Sounds().back().m_Request.m_sFile;
    EXPECT_TRUE(sFile == "pain1.wav" || sFile == "pain2.wav" || sFile == "pain3.wav") << sFile;
}

}  // namespace
}  // namespace shell_test
