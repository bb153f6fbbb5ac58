#pragma once
// CTriggerTarget: a brush that counts the hits it takes (damage only) from
// the kinds of sources it is set to count, and sends a trigger text each
// time the count reaches HitsToTrigger.
#include "Framework/QelBase.h"

#include <mfc/CString.h>

// Longest target name and message a trigger target keeps.
constexpr int kTriggerTargetTextMax = 127;

class CTriggerTarget : public CQelBase {
public:
    CTriggerTarget();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    int32_t m_bDamagedByGun;    // hits from weapons count; every counted hit plays the hit sound
    int32_t m_bDamagedBySpell;  // hits from talents count
    int32_t m_bDamagedByMelee;  // hits from characters count
    int32_t m_nHitsToTrigger;   // counted hits per firing (0 never fires)
    int32_t m_nHits;
    CString m_sTargetObject;
    CString m_sTargetMessage;

private:
    void OnHit(ObjHandle hSender, float fAmount);
};

DECLARE_CLASS_RECORD(CTriggerTarget);
