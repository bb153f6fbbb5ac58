#pragma once
// CShield: an energy shield around a shielded object (usually a boss). While
// it is up the object is untouchable, the clients show the shield's effects
// and projectile talents of the player that touch it are turned back. It is
// switched by trigger words (with timed turn-on and turn-off phases) and by
// boss characters through SetActive. Effect names, phase lengths and size
// come from the "BrainShield" section of the server attribute file.
#include "Framework/AITimer.h"
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <mfc/CString.h>

#include <cstdint>

enum ShieldState : int32_t {
    SHIELD_TURNINGON = 0,
    SHIELD_ON = 1,
    SHIELD_TURNINGOFF = 2,
    SHIELD_OFF = 3,
};

// Touch notify and bit 24: the flags of a shield that is up.
constexpr uint32_t kShieldUpFlags = 0x1010000;

class CShield : public CQelBase {
public:
    CShield();

    static CShield* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    bool IsAttackable() override;

    // Up or down at once: no phase, no further updates (but the one that
    // looks up a shielded object not yet there).
    void SetActive(bool bOn);

    int32_t m_nShieldState;
    uint8_t m_bLinkPending;  // the shielded object is still to be looked up
    CString m_sOnFX;
    CString m_sTurnOnFX;
    CString m_sTurnOffFX;
    CString m_sHitFX;
    Vector m_vDims;
    float m_fTurnOnDuration;
    float m_fTurnOffDuration;
    CAITimer m_PhaseTimer;
    CString m_sShieldedObject;
    CILink m_Shielded;
    CAITimer m_HitFXTimer;  // at most one hit effect per 2 s

private:
    void ReadProps(CObjectCreateRecord* pRecord);
    void ReadAttributes();
    void FirstUpdate();
    void UpdateShield();
    void SetUpFlags(bool bUp);
    void TellShielded(bool bUntouchable);
    // Links the object named ShieldedObject and tells it the shield's state
    // (untouchable while on) -> whether the link holds an object.
    bool LinkShielded();
    void StartPhase(int32_t nState, float fDuration);
    // A trigger text -> true when the shield consumed it.
    bool OnTriggerText(const char* sText);
    void OnTouch(ObjHandle hToucher);
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CShield);
