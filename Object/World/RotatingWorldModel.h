#pragma once
// CRotatingWorldModel: level geometry that turns continuously about its own
// axes (fans, wheels, rotating platforms). Each axis has its own revolution
// time, direction, spin-up and spin-down time. "ON" spins a stopped model up
// along a straight ramp, "OFF" spins a turning one down; it can loop a sound
// while it turns.
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

constexpr int32_t RWMSTATE_OFF = 0;
constexpr int32_t RWMSTATE_ON = 1;
constexpr int32_t RWMSTATE_SPINUP = 2;
constexpr int32_t RWMSTATE_SPINDOWN = 3;

class CRotatingWorldModel : public CQelBase {
public:
    CRotatingWorldModel();
    ~CRotatingWorldModel() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    void HandleTriggerMsg(ObjHandle hSender, const char* sText);

    Vector m_vSpeed;      // current angular speed per axis, radians per second
    Vector m_vFullSpeed;  // full angular speed per axis
    Vector m_vDirSign;    // +1 or -1 per axis
    Vector m_vSpinUpTime;
    Vector m_vSpinDownTime;
    Vector m_vSpinLeft;  // time left of the current spin-up or spin-down
    float m_fLastTime;   // game time of the last turning step
    float m_fSpinStartTime;
    Vector m_vAngles;  // accumulated angles, each kept within 0..2 pi
    int32_t m_nState;
    CString m_sSound;
    SoundHandle m_hSound;
    float m_fSoundRadius;
    uint8_t m_bBoxPhysics;

protected:
    void ReadProps();
    void InitialUpdate();
    void UpdateRotation();
    void Rotate();
    void UpdateSpinUp();
    void UpdateSpinDown();
    void SetOn();
    void SetOff();
    void StartSpinUp();
    void StartSpinDown();
    void StartSound();
    void StopLoop();
    void PreloadSound();
    bool Save(MessageHandle hWrite);
    bool Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CRotatingWorldModel);
