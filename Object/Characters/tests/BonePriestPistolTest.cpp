// The bone priest's fight fought with the pistol and a talent: the player
// casts at him every three seconds, fires twice while each cast runs (the
// shots the player cannot take before the cast ends) and once after it;
// the reflector breaks his shield before each cast. The game is saved and
// loaded at one moment of each half second of the fight (a cast ending
// with its two shots unanswered among them); after every one of these
// loads the pistol, drawn again, must still hurt him.
#include "Characters/tests/TeleportingBossTestWorld.h"
#include "Player/PlayerState.h"
#include "Player/tests/ArmedFighter.h"
#include "Player/Weapon.h"
#include "Shell/GameClient.h"

#include <gtest/gtest.h>

#include <string>

namespace chartest {
namespace {

// Six pistol shots make a wound: his teleports come within the fight.
const char kWoundingPriest[] = "[WoundingPriest]\nParent = \"BonePriest\"\nMaxDamage = -60.0f\n";

constexpr int kFrameOfCycle = 90;           // a cast every 3 s
constexpr int kShotFramesInCast[] = {5, 12};  // sent while the cast runs
constexpr int kShotFrameAfterCast = 75;
constexpr int kFramesPerSaveTime = 15;  // half a second
constexpr int kSaveTimes = 53;

class BonePriestPistol : public TeleportingBossWorld, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        TeleportingBossWorld::SetUp();
        WriteText(DeployDir() / "run" / "models" / "test" / "hero.abc", armed_fighter::kModel);
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes + kCharacterButes + kAbelButes +
                               kTeleportingBossButes + kWoundingPriest,
                           kTestKey));
    }

    // CMSG_PLAYER_ACTION at the priest: 2 cast (the bolt), 4 fire.
    void ActAtPriest(uint8_t nAction)
    {
        Send(CMSG_PLAYER_ACTION, armed_fighter::ActionAt(nAction, FirstNamed("Priest")));
    }
    CAIBonePriest* Priest() { return Named<CAIBonePriest>("Priest"); }
    CAIBonePriestBrain* Brain()
    {
        CAIBonePriest* p = Priest();
        return p ? dynamic_cast<CAIBonePriestBrain*>(p->m_pBrain) : nullptr;
    }
    // The reflector's blow (found by name: a load gives new handles).
    void BreakShield()
    {
        if (Priest() && Priest()->m_bShieldOn)
            Deliver(FirstNamed("Reflector"), Priest()->m_hObject, OBJMSG_ALTERHEALTH);
    }
    bool IdleArmed()
    {
        return CurrentType() == PLAYERSTATE_IDLE && Player() &&
               CWeapon::FromHandle(Player()->m_Weapon.m_hTarget);
    }
    // The priest's health or wounds changed since the values given.
    bool Hurt(float fHealth, int32_t nWounds)
    {
        return !Priest() || Priest()->GetDamage().GetHealth() != fHealth ||
               Brain()->m_nWounds != nWounds;
    }
};

TEST_P(BonePriestPistol, HurtsAfterALoadAtEachHalfSecondOfTheFight)
{
    CPlayer* p = ReadyAt(1);
    ASSERT_NE(p, nullptr);
    if (!FindSpellDef("Bolt")) {
        auto* pBolt = static_cast<CSpellDef*>(spelltest::ParseOne(armed_fighter::kBolt).release());
        ASSERT_TRUE(pBolt && InsertSpellDef(pBolt));
    }
    p->m_pClient->m_GivenTalents.SetAt("Bolt", 1);
    p->m_pClient->SetDeck({CString("Bolt")});
    p->SetStatus(PLAYERSTATUS_HASGUN);
    const Vector vPlayer = Pos(p->m_hObject);
    Place(kTargetClass, "frontpoint", VecAdd(vPlayer, {-200.0f, 30.0f, 400.0f}));
    Place(kTargetClass, "backpoint", VecAdd(vPlayer, {200.0f, 30.0f, 400.0f}));
    Place("CReflectorMgr", "Reflector");
    CAIBonePriest* pPriest =
        SpawnBoss<CAIBonePriest>("CAIBonePriest", "Priest", VecAdd(vPlayer, {200.0f, 30.0f, 400.0f}),
                                 100000.0f, "TeleportToFront \"Front arrive\";"
                                            "TeleportToBack \"Back arrive\"");
    ASSERT_NE(pPriest, nullptr);
    pPriest->m_sAttributeSet = "WoundingPriest";
    pPriest->SetTarget(p->m_hObject, 0);
    pPriest->m_nTargetVisibility = TARGETVIS_FULL;
    Brain()->BeginMoodAggressive();
    Send(CMSG_HAND_ITEM, {ITEM_GUN});
    ASSERT_TRUE(RunUntil([&] { return IdleArmed(); }, 100));

    const int nSaveFrame = GetParam() * kFramesPerSaveTime;
    for (int nFrame = 0; nFrame <= nSaveFrame && Priest(); ++nFrame) {
        const int nStep = nFrame % kFrameOfCycle;
        if (nStep == 0) {
            BreakShield();
            Player()->m_CastDelay.m_fDuration = 0.0f;
            Player()->m_Damage.SetKesmir(Player()->m_Damage.GetMaxKesmir(), 0, true);
            ActAtPriest(2);
        }
        for (int nShot : kShotFramesInCast)
            if (nStep == nShot)
                ActAtPriest(4);
        if (nStep == kShotFrameAfterCast)
            ActAtPriest(4);
        if (nFrame == nSaveFrame) {
            SaveAs("fight");
            LoadFrom("fight");
        }
        Run(1);
    }
    ASSERT_NE(Priest(), nullptr) << "the fight is over before the save";
    ASSERT_NE(Player(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return CurrentType() == PLAYERSTATE_IDLE; }, 200));
    // The player comes back with empty hands: the client draws again.
    if (!IdleArmed()) {
        Send(CMSG_HAND_ITEM, {ITEM_GUN});
        ASSERT_TRUE(RunUntil([&] { return IdleArmed(); }, 100)) << "the gun is not drawn again";
    }
    for (int nShot = 0; nShot < 3 && Priest() && Brain()->m_nState != BPS_DEATH; ++nShot) {
        ASSERT_TRUE(RunUntil([&] { return !Priest() || Brain()->m_nState == BPS_FIGHT; }, 600));
        if (!Priest())
            break;
        BreakShield();
        Run(1);
        const float fHealth = Priest()->GetDamage().GetHealth();
        const int32_t nWounds = Brain()->m_nWounds;
        ActAtPriest(4);
        EXPECT_TRUE(RunUntil([&] { return Hurt(fHealth, nWounds); }, 60))
            << "shot " << nShot << " after the load does not hurt";
        ASSERT_TRUE(RunUntil([&] { return CurrentType() == PLAYERSTATE_IDLE; }, 100));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryHalfSecond, BonePriestPistol, ::testing::Range(0, kSaveTimes),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "SavedAt" + std::to_string(info.param * kFramesPerSaveTime) +
                                    "Frames";
                         });

}  // namespace
}  // namespace chartest
