#pragma once
// CSecurityCamera: a camera that sweeps back and forth through a horizontal
// cone and sends a trigger text (and plays a detection sound) when it sees a
// character. With ShowCamera it is a visible model that sees along its
// viewing direction (a line test of Range units); otherwise it is invisible
// and projects a light spot (CSecurityCameraLight) onto the surface it
// points at, and sees a player standing within LightRadius of the spot with
// a clear line from the camera (a coloured spot also finds invisible
// players). FixedCamera holds still; UseTarget keeps the spot on a named
// object. "ON" and "OFF" enable and disable detection.
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

// Sweep states.
constexpr int32_t SECURITYCAMERA_SWEEPBACK = 1;
constexpr int32_t SECURITYCAMERA_SWEEPOUT = 2;
constexpr int32_t SECURITYCAMERA_PAUSEBACK = 3;  // resting at the start of the cone
constexpr int32_t SECURITYCAMERA_PAUSEOUT = 4;   // resting at the far end
constexpr int32_t SECURITYCAMERA_DETECTED = 5;

class CSecurityCamera : public CQelBase {
public:
    CSecurityCamera();
    ~CSecurityCamera() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    void Update() override;

    void SetOn(bool bOn);
    // The spot step of an update.
    void UpdateLight();
    // Sends the detection message and sound and holds the sweep.
    void Detect();
    bool IsSweeping() const { return !m_bUseTarget && !m_bFixedCamera; }

    int32_t m_bTargetFound;
    int32_t m_nCameraState;
    int32_t m_bShowCamera;
    int32_t m_bUseTarget;
    float m_fConeAngle;  // radians
    float m_fScanTime;
    float m_fScanEndTime;
    float m_fStateStart;
    char m_sScanSound[64];
    char m_sDetectionSound[64];
    char m_sTarget[32];
    CILink m_Target;
    char m_sTriggerObject[32];
    char m_sTriggerMessage[32];
    float m_fResetDelay;
    Vector m_vRight;
    Vector m_vUp;
    Vector m_vBaseForward;
    Vector m_vForward;
    int32_t m_nReserved;
    float m_fSweepSpeed;  // radians per second
    float m_fPhaseTime;
    float m_fRange;
    float m_fLightRadius;
    ObjHandle m_hLight;
    int32_t m_nSavedState;
    float m_fSavedElapsed;
    int32_t m_bOn;
    int32_t m_bFixedCamera;
    Vector m_vColor;  // 0..255 per component

private:
    void ReadProps();
    void FirstUpdate();
    void MakeSpot();
    void Sweep();
    float SweepAngle(float fElapsed) const;
    bool SeesPlayer(const Vector& vCamera, const Vector& vSpot, ObjHandle hPlayer,
                    bool bInvisible) const;
    void SaveFields(MessageHandle hWrite);
    void LoadFields(MessageHandle hRead);
};

// The light spot of a camera without a visible model.
class CSecurityCameraLight : public CQelBase {
public:
    CSecurityCameraLight();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};

DECLARE_CLASS_RECORD(CSecurityCamera);
DECLARE_CLASS_RECORD(CSecurityCameraLight);
