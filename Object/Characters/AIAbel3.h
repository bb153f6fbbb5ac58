#pragma once
// CAIAbel3: Abel's last meeting. Damage never kills him (his damage
// aggregate refuses a health of 0 or less); below a threshold he fires the
// level's "Invulnerable" target, changes his talents and absorbs every blow
// from then on (CAIAbel3Brain). The level dazes him with the trigger word
// DAZED, after which he fires the "EndDazed" target. Client effect objects
// never hurt him.
#include "Characters/AIAbel.h"

class CAIAbel3 : public CAIBoss {
public:
    CAIAbel3();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
    // The dazed animation while dazed, else CAIBase's.
    const char* GetIdleAnim() override;
    const char* GetWalkAnim() override;
    // "DAZED" (the whole text, any case) dazes him.
    void OnTriggerString(const char* sText, ObjHandle hSender) override;
    // A client effect object's message is dropped (-> 0); else the boss's.
    uint32_t OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    CString m_sDazedAnim;
    CString m_sInvulnerableTarget;
    CString m_sInvulnerableMessage;
    CString m_sEndDazedTarget;
    CString m_sEndDazedMessage;

private:
    bool IsDazed() const;
};
DECLARE_CLASS_RECORD(CAIAbel3);
