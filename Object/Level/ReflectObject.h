#pragma once
// CReflectObject: the invisible companion volume a REFLECT talent gives a
// character. It follows the character and turns the first projectile talent
// that enters it back toward the one it was sent for; the strength of the
// reflection rises from a starting multiplier to full over a speed-up time.
// It lives as long as its talent's LIFESPAN, or until it has reflected once.
#include "Framework/AITimer.h"
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <cstdint>

class CSpellInst;

class CReflectObject : public CQelBase {
public:
    CReflectObject();
    ~CReflectObject() override;

    static CReflectObject* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    void Setup(ObjHandle hOwner, float fSpeedMultiplier, float fSpeedUpDuration,
               ObjHandle hSpellInst);
    void TryReflect(CSpellInst* pInst);
    // Sends the talent back for hReflector at fPower times its speed -> true
    // when it was turned (a projectile not already working for the reflector).
    static bool ReflectSpell(CSpellInst* pInst, ObjHandle hReflector, float fPower);

    CILink m_Owner;
    int32_t m_bReflected;
    CAITimer m_Timer;
    float m_fSpeedMultiplier;
    float m_fSpeedUpDuration;
    CILink m_ReflectSpell;
    float m_fLifespan;

private:
    void OnContact(ObjHandle hObject);
};

DECLARE_CLASS_RECORD(CReflectObject);
