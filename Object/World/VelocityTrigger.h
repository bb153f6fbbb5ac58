#pragma once
// CVelocityTrigger: a container volume that runs a command once, the first
// time a character passes through it faster than its threshold; then it is
// inert for the rest of the level.
#include "Framework/QelBase.h"

#include <mfc/CString.h>

class CVelocityTrigger : public CQelBase {
public:
    CVelocityTrigger();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    float m_fVelocityToTrigger;  // speed threshold
    int32_t m_bActive;           // cleared when it fired
    CString m_sCommand;          // run once

private:
    void OnContact(const CContainerContact* pContact);
};

DECLARE_CLASS_RECORD(CVelocityTrigger);
