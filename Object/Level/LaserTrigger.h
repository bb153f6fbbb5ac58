#pragma once
// CLaserTrigger: a beam brush that sends a trigger message when a character
// crosses it and re-arms after ResetDelay seconds (switched on again even
// when "OFF" came in between). "ON" and "OFF" switch it.
#include "Framework/QelBase.h"

class CLaserTrigger : public CQelBase {
public:
    CLaserTrigger();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    void Update() override;

    void SetOn(bool bOn);

    int32_t m_bActivateImmediately;
    int32_t m_bOn;
    int32_t m_bTriggered;
    int32_t m_bResetOnActivate;  // read, saved and loaded only
    float m_fResetDelay;
    char m_szTriggerObject[64];
    char m_szTriggerMessage[64];

private:
    void OnTouch(ObjHandle hToucher);
    void SaveFields(MessageHandle hWrite);
    void LoadFields(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CLaserTrigger);
