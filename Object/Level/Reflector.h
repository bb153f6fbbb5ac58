#pragma once
// The reflectors of the light-beam puzzle: photocell models (CReflector)
// that the player switches on ("ON", through the "OffOn" animation) and then
// lights with a talent of the Sun totem. A lit reflector shows a light beam
// (CReflectorLightBeam, an object whose effect message the clients draw)
// from its light origin to the puzzle's light target for the manager's
// LightTime. The manager is CReflectorMgr (ReflectorMgr.h). A touch volume
// (CReflectorTrigger) reports the characters that enter it to a named
// object with "TEST".
#include "Actors/Damage.h"
#include "Framework/QelBase.h"

#include <string>

class CReflectorMgr;

// Switch states of a reflector.
constexpr int32_t REFLECTOR_OFF = 0;
constexpr int32_t REFLECTOR_TURNINGON = 1;
constexpr int32_t REFLECTOR_ON = 2;
constexpr int32_t REFLECTOR_TURNINGOFF = 3;

// Special-effect type of a light beam.
constexpr uint8_t SFX_LIGHTBEAM = 22;

// The light beam's effect message, carried by the beam object: byte 22,
// vector start, vector end, vector (0, 1, 0), float 100.0, byte 10.
void SendLightBeamFX(ObjHandle hBeam, const Vector& vStart, const Vector& vEnd);

class CReflector : public CQelBase {
public:
    CReflector();

    static CReflector* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    void Update() override;

    void SetOn(bool bOn);
    // Puts the beam out (and tells the manager).
    void LightOff();
    // Plays the animation, fits the box to it and calls ObjectOp108 (0).
    void PlayAnimation(const char* sName);
    // Whether the reflector's beam still exists.
    bool HasBeam() const;
    CReflectorMgr* Manager() const;

    ObjHandle m_hManager;
    std::string m_sLightOrigin;
    ObjHandle m_hLightOrigin;
    int32_t m_nReflectorState;
    int32_t m_bReplayOffOn;
    int32_t m_nReserved1;
    int32_t m_bLightPending;
    float m_fReservedTime;
    ObjHandle m_hReserved1;
    ObjHandle m_hReserved2;
    int32_t m_bLit;
    ObjHandle m_hBeam;
    CDamage m_Damage;

private:
    // Makes the beam from the light origin to the manager's light target
    // -> false when there is no manager.
    bool MakeBeam();
    void RemoveBeam();
    void OnAnimationKey();
    void SaveFields(MessageHandle hWrite);
    void LoadFields(MessageHandle hRead);
};

class CReflectorLightBeam : public CQelBase {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};

class CReflectorTrigger : public CQelBase {
public:
    CReflectorTrigger();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    std::string m_sManager;
    Vector m_vDims;
};

DECLARE_CLASS_RECORD(CReflector);
DECLARE_CLASS_RECORD(CReflectorLightBeam);
DECLARE_CLASS_RECORD(CReflectorTrigger);
