#pragma once
// Projectiles and turrets. A CProjectileTurret is a level object that, while
// switched on ("ON" / "OFF"), fires its shot class (a CFireBall) at a fixed
// rate in the direction it faces. A CProjectile flies with a constant
// velocity, hurts the first actor it touches, passes damage through a
// blocking talent to the object the talent protects, and removes itself with
// an impact effect when it hits something solid. A projectile that hits
// nothing ends after kProjectileLife seconds or once it leaves the level.
#include "Framework/QelBase.h"

#include <mfc/CString.h>

#include <cstdint>

// The longest a projectile flies (seconds) and how often it checks its life.
constexpr float kProjectileLife = 10.0f;
constexpr float kProjectileCheckInterval = 1.0f;
// The object flags a projectile flies with.
constexpr uint32_t kProjectileObjFlags = 0x1014000;
// Special effect of a projectile's client effect: dword id, name, dword 3.
constexpr uint8_t SFX_PROJECTILEFX = 1;

class CProjectile : public CQelBase {
public:
    CProjectile();
    ~CProjectile() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    // Arms the projectile: shooter, velocity, damage and an optional client
    // effect that follows it.
    void Setup(ObjHandle hShooter, const Vector& vVelocity, int32_t nDamage, const char* sClientFx);
    // The projectile of an object, or null when it is none.
    static CProjectile* FromHandle(ObjHandle hObject);

    ObjHandle m_hShooter;
    Vector m_vVelocity;
    int32_t m_nDamage;
    char m_sImpactFx[32];
    char m_sModel[64];
    char m_sSkin[64];

protected:
    void OnTouch(ObjHandle hToucher);
    // Removes the projectile once its life is over or it left the level.
    void CheckLife();

    float m_fBornTime;  // game time of its first update or its load
    bool m_bDone;       // it hit and goes
};

class CFireBall : public CProjectile {
public:
    CFireBall();
};

class CProjectileTurret : public CQelBase {
public:
    CProjectileTurret();
    ~CProjectileTurret() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    void SetFiring(int bOn);
    void Fire();
    // Looks the shot class up by name; only a projectile class is kept.
    void SetShotClass(const char* sName);

    int32_t m_bActivateImmediately;
    Vector m_vShotVelocity;
    float m_fSpare;
    ClassHandle m_hShotClass;
    CString m_sShotClass;
    CString m_sClientFx;
    CString m_sSpare;
    int32_t m_nDamage;
    float m_fSpeed;
    float m_fRateOfFire;
    int32_t m_bFiring;
    CString m_sFireFx;
};

DECLARE_CLASS_RECORD(CProjectile);
DECLARE_CLASS_RECORD(CFireBall);
DECLARE_CLASS_RECORD(CProjectileTurret);
