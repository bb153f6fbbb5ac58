#pragma once
// CWeapon and its five kinds: a weapon is a small model object attached to
// a node of its owner's model ("RightHand") and fired by the owner. The
// player's gun states and the AI's fire tasks make one with CreateWeapon,
// aim and fire it with FireAt, and remove it with the engine's object
// removal.
//
// A burst: FireAt stores the aim point and starts "FireShot"; every FIRE
// key of that animation fires one shot (Fire) and uses one of the shots
// left; the animation restarts while shots remain, then the weapon goes back
// to "static_model". A shot is one ray from the model's "Barrel" point: the
// object it hits (the world excepted) gets the section's "DamagePerShot",
// and every client sees the shot as special effect 9.
//
// All tuning comes from the kind's section of the server attributes, read
// with the inherited lookup (a section may name "Weapon" as its "Parent").
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// Weapon types (sent to clients in special effect 7, so fixed).
constexpr int32_t WEAPON_PISTOL = 1;
constexpr int32_t WEAPON_SHOTGUN = 2;
constexpr int32_t WEAPON_ASSAULTRIFLE = 3;
constexpr int32_t WEAPON_BASEBALLBAT = 4;
constexpr int32_t WEAPON_GRENADELAUNCHER = 5;

// Special effects a weapon sends.
constexpr uint8_t SFX_WEAPON_IN_HAND = 7;  // object effect: byte type, object owner
constexpr uint8_t SFX_WEAPON_SHOT = 9;     // point effect at the barrel: object weapon,
                                           // byte hit kind, vector end point
// Hit kinds of a shot.
constexpr uint8_t SHOTHIT_NONE = 0;   // nothing, or an object that is not an actor
constexpr uint8_t SHOTHIT_WORLD = 1;  // the world
constexpr uint8_t SHOTHIT_ACTOR = 2;  // an actor

// The line-test flags of a shot.
constexpr uint32_t kShotSegmentFlags = 7;
// The talent the grenade launcher casts at each FIRE key.
constexpr const char* kGrenadeTalent = "PsiSuppressant";

class CWeapon : public CQelBase {
public:
    CWeapon();
    ~CWeapon() override;

    // The weapon object of a handle, or null when the object is none or not a weapon.
    static CWeapon* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    // The attribute section of the kind.
    virtual const char* GetSectionName() const { return "Weapon"; }
    // One shot -> 1 when a shot went off, 0 otherwise.
    virtual int Fire();

    // Stores the aim point and starts a burst of nShots.
    void FireAt(float x, float y, float z, int nShots);
    // Plays "FireShot" with the shots of the burst -> 1.
    int StartFire(int nShots);
    // Back to "static_model" (only while firing).
    void StopFire();
    // One ray from the start along the unit direction, its damage and its
    // effect -> 1.
    int FireShot(const Vector& vStart, const Vector& vDir);
    // Casts the talent from the barrel toward the aim point (or straight
    // ahead) with this weapon as caster -> 1, 0 when not attached.
    int FireSpell(const char* sTalent);
    // Special effect 9 at the start point.
    void SendShotEffect(const Vector& vStart, uint8_t nHitKind, const Vector& vEnd);

    // Tuning from the kind's section (inherited lookup).
    int GetInt(const char* sKey, int nDefault) const;
    float GetFloat(const char* sKey, float fDefault) const;

    CILink m_Owner;
    int32_t m_nWeaponType;
    int32_t m_bFiring;
    int32_t m_nShotsLeft;
    float m_fTimeStamp;
    Vector m_vAimPoint;
    int32_t m_bAimSet;
    int32_t m_bFirstUpdate;
    int32_t m_nAmmo;
    int32_t m_bFirstShot;
    // Set while an AI character's fire task aims this weapon, cleared at the
    // shot (not saved, as the aim).
    uint8_t m_bAIFire;

protected:
    // The barrel point of the weapon's attachment to its owner -> false
    // when the weapon is not attached.
    bool GetBarrel(Vector* pPos, Rotation* pRot) const;

private:
    void OnFirstUpdate(const CObjectCreateRecord* pRecord, float fData);
    void OnUpdate();
    void OnAnimKey(const char* sKey);
    // The saved record after the CQelBase part: owner, type, firing, shots
    // left, seconds since the time stamp.
    void Save(MessageHandle hWrite) const;
    void Load(MessageHandle hRead);
};

class CPistol : public CWeapon {
public:
    CPistol();
    const char* GetSectionName() const override { return "Pistol"; }
};

class CShotgun : public CWeapon {
public:
    CShotgun();
    const char* GetSectionName() const override { return "ShotGun"; }
};

class CAssaultRifle : public CWeapon {
public:
    CAssaultRifle();
    const char* GetSectionName() const override { return "AssaultRifle"; }
};

class CBaseBallBat : public CWeapon {
public:
    CBaseBallBat();
    const char* GetSectionName() const override { return "BaseBallBat"; }
};

// Each FIRE key casts "PsiSuppressant" from the barrel instead of a ray.
class CGrenadeLauncher : public CWeapon {
public:
    CGrenadeLauncher();
    const char* GetSectionName() const override { return "GrenadeLauncher"; }
    int Fire() override;
};

// Makes a weapon of the type (1-5) attached to the owner at the node -> the
// weapon, or null (another type, no owner, the class missing, a failed
// spawn, or an attachment the engine refused: the object is then removed).
BaseClass* CreateWeapon(int nType, ObjHandle hOwner, const char* sNode);
// The class name of a weapon type, null outside 1-5.
const char* WeaponClassName(int nType);

// Draws the uniform value in [-fRange, +fRange] the weapon's spread uses:
// the module's 15-bit generator over 32767.
float WeaponSpreadRandom(float fRange);

DECLARE_CLASS_RECORD(CWeapon);
DECLARE_CLASS_RECORD(CPistol);
DECLARE_CLASS_RECORD(CShotgun);
DECLARE_CLASS_RECORD(CAssaultRifle);
DECLARE_CLASS_RECORD(CBaseBallBat);
DECLARE_CLASS_RECORD(CGrenadeLauncher);
