#pragma once
// CLaserDevice: a damaging beam brush that blinks on and off at its
// ActivationRate once started ("ON", or ActivateImmediately); "OFF" stops it
// in the off state. It hurts what is inside it as the damage volume brush
// does, but only while the beam is on.
#include "World/VolumeBrush.h"

class CLaserDevice : public CDamageVolumeBrush {
public:
    CLaserDevice();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // On: visible and updated after the rate; off: no flags, no updates.
    void SetOn(bool bOn);

    int32_t m_bOn;
    float m_fActivationRate;
};

DECLARE_CLASS_RECORD(CLaserDevice);
