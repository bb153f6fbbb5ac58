#pragma once
// The world of the weapon, gun, item and phone tests: the single-player
// shell with the client's player at READY on a floor, the idle figure
// "Dummy1" in front of the player, the weapon classes, the cinematic
// trigger and the talent "PsiSuppressant"; the player's model has the gun
// and phone animations with their keys, the pistol a "FireShot" whose FIRE
// key ends it and a "Barrel" point.
#include "Level/CinematicTrigger.h"
#include "Level/DialogueWindow.h"
#include "Level/IdleObject.h"
#include "Player/Player.h"
#include "Player/StateGun.h"
#include "Player/StateItem.h"
#include "Player/StatePhone.h"
#include "Player/Weapon.h"
#include "Player/tests/PlayerUpdateWorld.h"
#include "Talents/SpellInst.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace shell_test {

inline const char kHandHeroModel[] = "anim Idle 2.0 1 16 40 16\n"
                                     "anim IdleGun 2.0 1 16 40 16\n"
                                     "anim UnHolster 0.5 0 16 40 16\nkey 0.2 ATTACH\n"
                                     "anim GunFire 0.5 0 16 40 16\nkey 0.2 FIRE\n"
                                     "anim Holster 0.5 0 16 40 16\nkey 0.2 DETACH\n"
                                     "anim PhonePull 0.5 0 16 40 16\nkey 0.2 ATTACH\n"
                                     "anim PhoneTalk 1.0 1 16 40 16\n"
                                     "anim PhoneAway 0.5 0 16 40 16\nkey 0.2 DETACH\n"
                                     "node RightHand 10 30 5\n";
inline const char kHandPistolModel[] = "anim static_model 0 1 2 2 2\n"
                                       "anim FireShot 0.2 0 2 2 2\nkey 0.2 FIRE\n"
                                       "point Barrel 0 0 10\n";
inline const char kHandFigureModel[] = "anim Idle 2.0 1 16 40 16\n";
// Weapon sections: the pistol fires one ray, the shotgun none, the rifle
// asks for eight, the bat spreads.
inline const char kWeaponButes[] = "[IdleObject]\nHealth = 60\n"
                                   "[Weapon]\nModel = \"models\\test\\pistol.abc\"\n"
                                   "Skin = \"skins\\test\\pistol.dtx\"\n"
                                   "[Pistol]\nParent = \"Weapon\"\nDamagePerShot = -10\n"
                                   "[ShotGun]\nParent = \"Weapon\"\nShotsPerFire = 0\n"
                                   "[AssaultRifle]\nParent = \"Weapon\"\nShotsPerFire = 8\n"
                                   "[BaseBallBat]\nParent = \"Weapon\"\nSpreadAngle = 0.3\n"
                                   "[GrenadeLauncher]\nParent = \"Weapon\"\n";
inline const char kHandWorld[] = "bounds -3000 -100 -3000 3000 2000 3000\n"
                                 "box -3000 -10 -3000 3000 0 3000\n"
                                 "object GameStartPoint\nName Start\nPos 0 40 0\nend\n"
                                 "object CIdleObject\nName Dummy1\nPos 0 40 300\n"
                                 "Model models\\test\\dummy.abc\nend\n";

class HandItemsTest : public PlayerUpdateTest {
protected:
    void SetUp() override
    {
        PlayerUpdateTest::SetUp();
        const auto run = DeployDir() / "run";
        WriteFile(DeployDir() / "ServerButes.enc",
                  Encipher(std::string(kServerButesText) + kWeaponButes, kTestKey));
        std::filesystem::create_directories(run / "models" / "test");
        WriteText(run / "models" / "test" / "hero.abc", kHandHeroModel);
        WriteText(run / "models" / "test" / "pistol.abc", kHandPistolModel);
        WriteText(run / "models" / "test" / "dummy.abc", kHandFigureModel);
        // The world as a file too, so that a saved game of it loads.
        WriteText(run / "handworld.dat", kHandWorld);
        WriteFile(run / "Talents" / "TALENTDEFS.ENC",
                  Encipher(spelltest::InPhase("PHASE_LENGTH 1.5\n", "PsiSuppressant"), kTestKey));
        RegisterTestClasses({LoggingFigureClass(), &CLASS_RECORD(CSpellInst),
                             &CLASS_RECORD(CWeapon), &CLASS_RECORD(CPistol),
                             &CLASS_RECORD(CShotgun), &CLASS_RECORD(CAssaultRifle),
                             &CLASS_RECORD(CBaseBallBat), &CLASS_RECORD(CGrenadeLauncher),
                             &CLASS_RECORD(CinematicTrigger)});
    }

    // The player at READY in the world, facing +z toward the figure; the
    // client joins holding the talents of `deck`, all of them in its deck.
    CPlayer* Ready(const std::vector<std::string>& deck = {})
    {
        if (!CreateShell(0))
            return nullptr;
        if (m_Engine.LoadWorldText("handworld", kHandWorld) != 0 || m_Engine.StartLevel() != 0)
            return nullptr;
        m_pShell->m_sWorldName = "handworld";
        m_hClient = m_Engine.ConnectClient();
        m_pClient = std::make_unique<TestClient>(m_Engine, m_hClient);
        m_pClient->m_Known = deck;
        m_pClient->m_Setup = deck;
        m_pClient->m_nDeckCount = static_cast<uint16_t>(deck.size());
        Run(10);
        CPlayer* p = Player();
        if (p) {
            p->m_ActionDelay.m_fDuration = 0.0f;
            m_Engine.SetOrientation(p->m_hObject, Rotation{0.0f, 0.0f, 0.0f, 1.0f});
        }
        return p;
    }

    // A shot's special effect (type 9).
    struct Shot {
        Vector vStart;
        ObjHandle hWeapon;
        uint8_t nKind;
        Vector vEnd;
    };
    std::vector<Shot> Shots() const
    {
        std::vector<Shot> out;
        for (const auto& c : m_Engine.EffectMessages()) {
            if (c.m_Kind != engine::CapturedMessage::Kind::PointEffect || c.m_Data.size() < 18 ||
                c.m_Data[0] != SFX_WEAPON_SHOT)
                continue;
            Shot s{};
            s.vStart = c.m_vPos;
            std::memcpy(&s.hWeapon, &c.m_Data[1], 4);
            s.nKind = c.m_Data[5];
            std::memcpy(&s.vEnd, &c.m_Data[6], 12);
            out.push_back(s);
        }
        return out;
    }
    // Object effects of the type on the object.
    size_t ObjectEffects(ObjHandle hObject, uint8_t nType) const
    {
        size_t n = 0;
        for (const auto& c : m_Engine.EffectMessages())
            n += c.m_Kind == engine::CapturedMessage::Kind::ObjectEffect &&
                 c.m_hObject == hObject && !c.m_Data.empty() && c.m_Data[0] == nType;
        return n;
    }
    size_t ToClient(uint8_t nId) const { return Count(nId); }
    // The weapon the player holds.
    CWeapon* HeldWeapon() const
    {
        const CPlayer* p = Player();
        return p ? CWeapon::FromHandle(p->m_Weapon.m_hTarget) : nullptr;
    }
    // Queues the state with a cleared queue; the player begins it at once.
    CPlayerState* Queue(int nId, const void* pParams = nullptr)
    {
        CPlayer* p = Player();
        p->m_bStateLock = 0;
        p->AddState(nId, pParams, true);
        return p->GetCurrentState();
    }

    static Vector Unit(const Vector& v)
    {
        const float f = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return f > 0.0f ? Vector{v.x / f, v.y / f, v.z / f} : v;
    }
};

}  // namespace shell_test
