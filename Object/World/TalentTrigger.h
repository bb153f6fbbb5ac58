#pragma once
// CTalentTrigger runs its command once when an instance of one named talent
// reaches it: by touching its box, or by sending it damage, Kesmir or a
// push. Trigger texts "ON" and "OFF" arm and disarm it. It carries a damage
// aggregate so that talents treat it as something they can hit.
// CTalentTriggerBrush is the same trigger made from a brush (a container
// that keeps the brush's box).
#include "Actors/Damage.h"
#include "Framework/QelBase.h"

#include <mfc/CString.h>

class CTalentTrigger : public CQelBase {
public:
    CTalentTrigger();
    ~CTalentTrigger() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Runs the command when armed and hObject is an instance of the talent
    // (exact key); disarms the trigger whether or not the command ran.
    void TryFire(ObjHandle hObject);

    Vector m_vDims;
    CString m_sTalent;
    CString m_sCommand;
    int32_t m_bOn;
    CDamage m_Damage;
};

class CTalentTriggerBrush : public CTalentTrigger {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};

DECLARE_CLASS_RECORD(CTalentTrigger);
DECLARE_CLASS_RECORD(CTalentTriggerBrush);
