// The player's rows of the fight table: the player is saved and loaded in
// each of its action states (a cast ending with two shots sent while it
// ran among them), and the restored player must fight on: a cast starts
// its talent, a shot from the pistol (drawn again when its hands came back
// empty) hurts the figure, and the player walks.
#include "Player/StateCast.h"
#include "Player/tests/ArmedFighter.h"
#include "Player/tests/HandItemsWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace shell_test {
namespace {

// The armed player's model with the hand items' other animations, and a
// talent the player picks up besides the bolt.
const std::string kFighterModel = std::string(armed_fighter::kModel) +
                                  "anim TalentPickUp 1.0 0 16 40 16\n"
                                  "anim Give 1.0 0 16 40 16\n"
                                  "key 0.2 ATTACH\nkey 0.4 ACTIVATE\nkey 0.6 DETACH\n"
                                  "anim PhonePull 0.5 0 16 40 16\nkey 0.2 ATTACH\n"
                                  "anim PhoneTalk 1.0 1 16 40 16\n"
                                  "anim PhoneAway 0.5 0 16 40 16\nkey 0.2 DETACH\n";
const std::string kFighterTalents = std::string(armed_fighter::kBolt) +
                                    "BEGIN_SPELL \"Spare\"\nSPELL_TYPE=SELF\nSUBTYPE=NONE\n"
                                    "BEGIN_PHASE CAST\nPHASE_LENGTH 0.1\nEND_PHASE\nEND_SPELL\n";

// What a cast and a draw sent in one frame, then a shot, come to.
struct CastDrawShot {
    bool bGun = false;   // the gun in the hand once the actions are over
    bool bHurt = false;  // the shot hurt the figure
};

class PlayerFightTable;

// One row: the player driven into an action state from idle with the gun drawn.
struct PlayerRow {
    const char* sName;
    std::function<bool(PlayerFightTable&)> drive;
};
std::ostream& operator<<(std::ostream& os, const PlayerRow& r)
{
    return os << r.sName;
}

class PlayerFightTable : public HandItemsTest, public ::testing::WithParamInterface<PlayerRow> {
public:
    static const std::vector<PlayerRow>& Rows();

protected:
    void SetUp() override
    {
        HandItemsTest::SetUp();
        const auto run = DeployDir() / "run";
        WriteText(run / "models" / "test" / "hero.abc", kFighterModel);
        // The saved game names the world: the engine loads it from its file.
        WriteText(run / "handworld.dat", kHandWorld);
        WriteFile(run / "Talents" / "TALENTDEFS.ENC", Encipher(kFighterTalents, kTestKey));
    }

    // The player at READY holding the bolt, the gun drawn, idle.
    CPlayer* ReadyArmed()
    {
        CPlayer* p = Ready({"Bolt"});
        if (!p)
            return nullptr;
        p->m_CastDelay.m_fDuration = 0.0f;
        Send(CMSG_HAND_ITEM, {ITEM_GUN});
        return RunUntil([&] { return Idle() && HeldWeapon(); }, 100) ? p : nullptr;
    }

public:
    // The gun put away -> whether the player is idle with empty hands.
    bool Holstered()
    {
        Send(CMSG_HAND_ITEM, {ITEM_GUN});
        return RunUntil([&] { return Idle() && !HeldWeapon(); }, 100);
    }
    // CMSG_PLAYER_ACTION at the figure: 2 cast (the bolt), 4 fire, 5 badge.
    void ActAtFigure(uint8_t nAction)
    {
        Send(CMSG_PLAYER_ACTION, armed_fighter::ActionAt(nAction, Figure()->m_hObject));
    }
    // Runs until the current state is of the type -> whether it came.
    bool RunUntilState(int nType) { return RunUntil([&] { return CurrentType() == nType; }, 60); }
    bool Idle() { return CurrentType() == PLAYERSTATE_IDLE; }
    bool PlayerAnimationOver()
    {
        return (m_Engine.AnimationStatus(Player()->m_hObject) & 1u) != 0;
    }

protected:
    // The bolt cast at the figure and the gun drawn in the same frame; once
    // both are over (or refused), a shot at the figure.
    CastDrawShot CastDrawAndFire()
    {
        CastDrawShot out;
        CPlayer* p = Player();
        if (!p)
            return out;
        p->m_CastDelay.m_fDuration = 0.0f;
        ActAtFigure(2);
        Send(CMSG_HAND_ITEM, {ITEM_GUN});
        const int nSecond = static_cast<int>(1.0f / m_Engine.GetFrameSeconds()) + 1;
        Run(4 * nSecond);
        out.bGun = HeldWeapon() != nullptr && p->m_nSelectedItem == ITEM_GUN;
        const float fBefore = Figure()->m_Damage.GetHealth();
        ActAtFigure(4);
        Run(nSecond);
        out.bHurt = Figure()->m_Damage.GetHealth() < fBefore;
        return out;
    }

    // The restored player's fight: a cast that starts, a shot that hurts, a walk.
    void FightOn()
    {
        CPlayer* p = Player();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Count(SMSG_LOAD_ERROR), 0u);
        ASSERT_TRUE(RunUntil([&] { return Idle(); }, 100)) << "the restored player never idles";
        p->m_CastDelay.m_fDuration = 0.0f;
        ActAtFigure(2);
        Run(1);
        EXPECT_EQ(CurrentType(), PLAYERSTATE_CAST) << "the cast does not start";
        ASSERT_TRUE(RunUntil([&] { return Idle(); }, 100));

        // A player whose hands came back empty draws again.
        if (!HeldWeapon()) {
            if (p->m_nSelectedItem == ITEM_GUN) {
                Send(CMSG_HAND_ITEM, {ITEM_GUN});
                RunUntil([&] { return Idle() && p->m_nSelectedItem == ITEM_NONE; }, 100);
            }
            Send(CMSG_HAND_ITEM, {ITEM_GUN});
            ASSERT_TRUE(RunUntil([&] { return Idle() && HeldWeapon(); }, 100))
                << "the gun is not drawn again";
        }
        // The figure steps aside: the shot must turn the player toward it.
        const Vector vPlayer = PositionOf(p->m_hObject);
        m_Engine.PlaceObject(Figure()->m_hObject,
                             Vector{vPlayer.x + 200.0f, PositionOf(Figure()->m_hObject).y,
                                    vPlayer.z + 300.0f});
        const float fBefore = Figure()->m_Damage.GetHealth();
        ActAtFigure(4);
        EXPECT_TRUE(RunUntil([&] { return Figure()->m_Damage.GetHealth() < fBefore; }, 60))
            << "the shot does not hurt";
        ASSERT_TRUE(RunUntil([&] { return Idle(); }, 100));

        const float fZ = PositionOf(p->m_hObject).z;
        Walk(10);
        EXPECT_GT(PositionOf(p->m_hObject).z, fZ + 10.0f) << "the player does not walk";
    }
};

const std::vector<PlayerRow>& PlayerFightTable::Rows()
{
    using W = PlayerFightTable;
    static const std::vector<PlayerRow> rows{
        {"Idle", [](W& w) { return w.Idle(); }},
        {"Moving",
         [](W& w) {
             w.Walk(3);
             return w.CurrentType() == PLAYERSTATE_MOVE;
         }},
        {"Drawing",
         [](W& w) {
             if (!w.Holstered())
                 return false;
             w.Send(CMSG_HAND_ITEM, {ITEM_GUN});
             w.Run(2);
             return w.CurrentType() == PLAYERSTATE_GUNPULL;
         }},
        {"Holstering",
         [](W& w) {
             w.Send(CMSG_HAND_ITEM, {ITEM_GUN});
             w.Run(2);
             return w.CurrentType() == PLAYERSTATE_GUNHOLSTER;
         }},
        {"Firing",
         [](W& w) {
             w.ActAtFigure(4);
             w.Run(2);
             return w.CurrentType() == PLAYERSTATE_GUNFIRE;
         }},
        {"Casting",
         [](W& w) {
             w.ActAtFigure(2);
             w.Run(4);
             return w.CurrentType() == PLAYERSTATE_CAST;
         }},
        {"Recoiling",
         [](W& w) {
             const MessageHandle h = w.m_Engine.BeginObjectMessage(
                 w.Figure()->m_hObject, w.Player()->m_hObject, OBJMSG_ALTERHEALTH);
             w.m_Engine.WriteFloat(h, -1.0f);
             w.m_Engine.FinishMessage(h);
             w.Run(1);
             return w.CurrentType() == PLAYERSTATE_RECOIL;
         }},
        {"Pushed",
         [](W& w) {
             const MessageHandle h = w.m_Engine.BeginObjectMessage(
                 w.Figure()->m_hObject, w.Player()->m_hObject, OBJMSG_ACCELERATE);
             w.m_Engine.WriteVector(h, Vector{0.0f, 0.0f, -200.0f});
             w.m_Engine.FinishMessage(h);
             w.Run(1);
             return w.CurrentType() == PLAYERSTATE_PUSHED;
         }},
        {"PickingUpATalent",
         [](W& w) {
             const MessageHandle h = w.m_Engine.BeginObjectMessage(
                 w.Player()->m_hObject, w.Player()->m_hObject, OBJMSG_PICKUP);
             w.m_Engine.WriteByte(h, ITEM_TALENT);
             w.m_Engine.WriteString(h, "Spare");
             w.m_Engine.WriteDWord(h, 1);
             w.m_Engine.FinishMessage(h);
             w.Run(2);
             return w.CurrentType() == PLAYERSTATE_PICKUPTALENT;
         }},
        {"ShowingTheBadge",
         [](W& w) {
             if (!w.Holstered())
                 return false;
             w.ActAtFigure(5);
             w.Run(3);
             return w.CurrentType() == PLAYERSTATE_BADGESHOW;
         }},
        {"OnThePhone",
         [](W& w) {
             if (!w.Holstered())
                 return false;
             w.Send(CMSG_HAND_ITEM, {ITEM_PHONE});
             w.Run(3);
             return w.CurrentType() == PLAYERSTATE_PHONEPULL;
         }},
        // The level calls: the gun goes away and the phone rings in the hand.
        {"CalledByTheLevel",
         [](W& w) {
             const MessageHandle h = w.m_Engine.BeginObjectMessage(
                 w.Figure()->m_hObject, w.Player()->m_hObject, OBJMSG_TRIGGER);
             w.m_Engine.WriteString(h, "CELLPHONE");
             w.m_Engine.FinishMessage(h);
             return w.RunUntilState(PLAYERSTATE_PHONEPULL);
         }},
        // Two shots sent while the cast runs get no answer; the save falls
        // in the frame the cast's animation ends, before its state ends.
        {"CastEndingWithShotsQueued",
         [](W& w) {
             w.ActAtFigure(2);
             if (!w.RunUntilState(PLAYERSTATE_CAST))
                 return false;
             w.ActAtFigure(4);
             w.Run(2);
             w.ActAtFigure(4);
             return w.RunUntil([&] {
                 return w.CurrentType() == PLAYERSTATE_CAST && w.PlayerAnimationOver();
             }, 60);
         }},
    };
    return rows;
}

TEST_P(PlayerFightTable, FightsOnAfterASaveAndLoad)
{
    ASSERT_NE(ReadyArmed(), nullptr);
    ASSERT_TRUE(GetParam().drive(*this)) << "driven into the state";
    SaveAs("fight");
    Run(1);
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    LoadFrom("fight");
    FightOn();
}

// Saved in each action state, the player casts and draws in one frame and
// then fires. The restored player ends with the gun in its hand or not, and
// its shot hurts or not, as the same player in the world that was saved and
// never loaded; and the client's record of its items and hand is the
// server's, each item once.
TEST_P(PlayerFightTable, CastsAndDrawsInOneFrameAsTheUnsavedPlayerDoes)
{
    ASSERT_NE(ReadyArmed(), nullptr);
    Figure()->m_Damage.SetMaxHealth(100000.0f);
    Figure()->m_Damage.SetHealth(100000.0f, 0, false);
    ASSERT_TRUE(GetParam().drive(*this)) << "driven into the state";
    SaveAs("fight");
    Run(1);
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    const CastDrawShot unsaved = CastDrawAndFire();
    LoadFrom("fight");
    ASSERT_EQ(Count(SMSG_LOAD_ERROR), 0u);
    CPlayer* p = Player();
    ASSERT_NE(p, nullptr);

    // The hand items as the server holds them; the talents are the join's,
    // which starts again after the load.
    std::vector<std::string> serverItems;
    for (const auto& [nBit, sName] : {std::pair{PLAYERSTATUS_HASPHONE, "Phone"},
                                      std::pair{PLAYERSTATUS_HASGUN, "Gun"},
                                      std::pair{PLAYERSTATUS_HASBADGE, "Badge"}})
        if (p->HasStatus(nBit))
            serverItems.push_back(sName);
    std::vector<std::string> clientItems = m_pClient->m_Items, clientHandItems;
    std::sort(clientItems.begin(), clientItems.end());
    EXPECT_EQ(std::adjacent_find(clientItems.begin(), clientItems.end()), clientItems.end())
        << "an item came twice";
    for (const std::string& s : clientItems)
        if (s == "Phone" || s == "Gun" || s == "Badge")
            clientHandItems.push_back(s);
    std::sort(serverItems.begin(), serverItems.end());
    EXPECT_EQ(clientHandItems, serverItems);
    ASSERT_FALSE(m_pClient->m_HandStates.empty());
    EXPECT_EQ(m_pClient->m_HandStates.back(), p->m_nSelectedItem);

    const CastDrawShot restored = CastDrawAndFire();
    EXPECT_EQ(restored.bGun, unsaved.bGun);
    EXPECT_EQ(restored.bHurt, unsaved.bHurt);
}

// A cast with two shots sent while it runs, saved and loaded at each frame
// from the cast's start to past its end (the shots get no answer): the
// restored player fights on after every one of these saves.
class PlayerSaveAcrossACast : public PlayerFightTable {};

TEST_F(PlayerSaveAcrossACast, FightsOnAfterEverySaveTime)
{
    ASSERT_NE(ReadyArmed(), nullptr);
    // The figure outlasts every shot of the sweep.
    Figure()->m_Damage.SetMaxHealth(100000.0f);
    Figure()->m_Damage.SetHealth(100000.0f, 0, false);
    const int nFrames = static_cast<int>(1.2f / m_Engine.GetFrameSeconds()) + 1;
    for (int nSaveAt = 0; nSaveAt < nFrames; ++nSaveAt) {
        SCOPED_TRACE("saved " + std::to_string(nSaveAt) + " frames into the cast");
        CPlayer* p = Player();
        ASSERT_NE(p, nullptr);
        // The last walk stops.
        Send(CMSG_PLAYER_UPDATE, Input(16136, INPUT_STOP | INPUT_FRAME, 128, {},
                                       static_cast<uint32_t>(m_pShell->GetFrame())));
        ASSERT_TRUE(RunUntil([&] { return Idle() && HeldWeapon(); }, 100));
        p->m_CastDelay.m_fDuration = 0.0f;
        p->m_Damage.SetKesmir(p->m_Damage.GetMaxKesmir(), 0, true);
        // The earlier bolts end before the next cast.
        Run(static_cast<int>(6.0f / m_Engine.GetFrameSeconds()));
        ActAtFigure(2);
        ASSERT_TRUE(RunUntilState(PLAYERSTATE_CAST));
        ActAtFigure(4);
        Run(1);
        ActAtFigure(4);
        Run(nSaveAt);
        const size_t nSaved = Count(SMSG_GAME_SAVED);
        SaveAs("sweep");
        Run(1);
        ASSERT_EQ(Count(SMSG_GAME_SAVED), nSaved + 1);
        LoadFrom("sweep");
        FightOn();
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryActionState, PlayerFightTable,
                         ::testing::ValuesIn(PlayerFightTable::Rows()),
                         [](const ::testing::TestParamInfo<PlayerRow>& info) {
                             return std::string(info.param.sName);
                         });

}  // namespace
}  // namespace shell_test
