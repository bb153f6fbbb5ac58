#pragma once
// Scripted cameras and camera keys.
//
// - Camera: while it is on (RENDERFLAG_CAMERAACTIVE), every player's client
//   looks from the camera's position, the camera keeps its area awake and
//   g_nActiveCameras counts it. Its presentation values go to the clients in
//   one special-effect message of type 5. Trigger words "ON", "OFF",
//   "ONDELAY" (on at the next update), "ANIMATEAFTER f", "ANIMATEBEFORE f".
//   A cinematic trigger makes one of its own and hands it its properties.
// - CameraKey: a volume that hands the player standing in it a fixed view
//   point (OBJMSG_CAMERAKEY); the player's OBJMSG_CAMERAKEYRESET makes the
//   key wait "General"/"CameraKeyDelay" seconds before it fires again.
// - CameraKeyBrush: the same key drawn as a brush.
#include "Framework/AITimer.h"
#include "Framework/BaseClass.h"
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>

#include <cstdint>
#include <string>

// The number of cameras that are on (0..255; never wraps). While it is above
// 0 the player is invulnerable and a talent spawned by a glyph waits (single
// player). The player's save keeps it.
extern uint8_t g_nActiveCameras;

// Special-effect type of the camera's message.
constexpr uint8_t SFX_CAMERA = 5;

class Camera : public BaseClass {
public:
    Camera();
    // A camera still on lowers the count.
    ~Camera() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Reads the ten properties of the object being created (a missing one
    // leaves its member); with bSend then sends the effect message.
    bool ReadProps(bool bSend);
    // byte 5, byte movement, byte type, byte listener, four speeds.
    void SendCameraFX();
    void TurnOn();
    void TurnOff();
    void Update();
    void HandleTriggerMsg(ObjHandle hSender, const char* sText);
    bool IsOn() const;
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);

    uint8_t m_bIsListener;
    uint8_t m_bAllowPlayerMovement;
    uint8_t m_bOneTime;  // removes itself when switched off
    uint8_t m_nType;
    uint8_t m_bStartActive;
    float m_fActiveTime;  // seconds on; 0 or less: until "OFF"
    float m_fEndTime;     // game time at which ActiveTime runs out
    float m_fGrowTime;
    float m_fShrinkTime;
    float m_fAnimateBeforeSpeed;
    float m_fAnimateAfterSpeed;
    CAITimer m_KeepAwakeTimer;  // paces KeepAreaAwake to once a second
    int32_t m_bOnDelay;         // "ONDELAY": on at the next update
};

class CameraKey : public CQelBase {
public:
    CameraKey();
    ~CameraKey() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    void ReadProps(CObjectCreateRecord* pRecord);
    // A plain object that the engine tells of the objects inside its box.
    void SetupCreateRecord(CObjectCreateRecord* pRecord);
    // The look rotation towards the target (or the key) and the extents.
    void Setup(float fData);
    // One object inside the box (the contact rule).
    void OnContact(ObjHandle hObject);
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);

    Vector m_vDims;  // half-size of the volume
    Vector m_vCameraLocation;
    Rotation m_rCameraRotation;
    std::string m_sTargetObject;
    CAITimer m_DelayTimer;  // re-arm delay after OBJMSG_CAMERAKEYRESET
    int32_t m_bJustSetUp;   // contacts are ignored until the next update
};

class CameraKeyBrush : public CameraKey {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // BoxPhysics; a container made from the brush of its own name.
    void ReadBrushProps(CObjectCreateRecord* pRecord);
};

DECLARE_CLASS_RECORD(Camera);
DECLARE_CLASS_RECORD(CameraKey);
DECLARE_CLASS_RECORD(CameraKeyBrush);
