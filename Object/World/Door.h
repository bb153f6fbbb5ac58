#pragma once
// CDoor: the sliding door. A world model that travels in a straight line
// between a closed and an open position, MoveDist units apart along
// MoveDir. Trigger texts open and close it, usually from the trigger it
// spawns around itself (its self trigger); it can be locked, wait before it
// moves, close by itself or only when told, play up to seven sounds, and it
// opens and closes a named portal of the level with its leaf.
//
// CRotatingDoor: a door that turns about a hinge point instead of sliding.
// Only the opening and closing steps differ; everything else is the door's.
#include "Actors/Damage.h"
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>

#include <cstdint>

// Door states (m_nState); 0 until the first update.
constexpr int32_t DOORSTATE_CLOSED = 1;
constexpr int32_t DOORSTATE_CLOSING = 2;
constexpr int32_t DOORSTATE_OPEN = 3;
constexpr int32_t DOORSTATE_OPENING = 4;

// Door state flags (m_dwStateFlags).
constexpr uint32_t DOORFLAG_SELFTRIGGER = 0x1;
constexpr uint32_t DOORFLAG_STARTOPEN = 0x2;
constexpr uint32_t DOORFLAG_TRIGGERCLOSE = 0x4;
constexpr uint32_t DOORFLAG_REMAINSOPEN = 0x8;
constexpr uint32_t DOORFLAG_FORCECLOSE = 0x10;

// The portal flag a door sets while it is not fully closed.
constexpr uint32_t kPortalOpen = 0x1;

// The door's travel speed at the covered fraction fDone of its way, shaped
// by the waveform; any other waveform gives fSpeed itself.
float DoorSpeed(float fSpeed, float fDone, int32_t nWave);

class CDoor : public CQelBase {
public:
    CDoor();
    ~CDoor() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // The four state slots the dispatcher calls.
    virtual void StartClosing();   // DOORSTATE_OPEN: the wait is over
    virtual void UpdateOpening();  // DOORSTATE_OPENING
    virtual void UpdateClosed() {}
    virtual void UpdateClosing();  // DOORSTATE_CLOSING

    void HandleTriggerMsg(ObjHandle hSender, const char* sText);
    // The door's "use": the empty text, "TRIGGER" and the self trigger.
    void TriggerDoor(ObjHandle hSender);
    void TriggerClose();
    void StartOpening();
    void SetOpen(bool bPlaySound);
    void SetClosed(bool bPlaySound);
    // The dispatcher of ENGMSG_UPDATE.
    void UpdateDoor();

    ObjHandle m_hSelfTrigger;
    Vector m_vMoveDir;
    Vector m_vSoundPos;     // (0, 0, 0): the sounds play at the door
    Vector m_vTriggerDims;  // (0, 0, 0): the door's extents + 1
    Vector m_vOpenPos;
    Vector m_vClosedPos;
    float m_fSpeed;
    float m_fMoveDist;
    float m_fOpenWaitTime;
    float m_fCloseWaitTime;
    float m_fClosingSpeed;
    float m_fMoveStartTime;  // game time the current movement started
    float m_fMoveDelay;
    float m_fStateTime;  // game time the door last became open or closed
    float m_fSoundRadius;
    uint8_t m_bBoxPhysics;
    uint8_t m_bAITriggerable;
    uint8_t m_bBusySoundOn;
    uint8_t m_bLocked;
    uint32_t m_dwStateFlags;
    int32_t m_nState;
    int32_t m_nWaveform;
    TextHandle m_hstrOpenStartSound;
    TextHandle m_hstrCloseStartSound;
    TextHandle m_hstrOpenBusySound;
    TextHandle m_hstrOpenStopSound;
    TextHandle m_hstrCloseBusySound;
    TextHandle m_hstrCloseStopSound;
    TextHandle m_hstrPortalName;
    TextHandle m_hstrLockedSound;
    CDamage m_Damage;
    float m_fHitPoints;
    SoundHandle m_hLoopSound;
    float m_fMass;

protected:
    bool ReadProps(CObjectCreateRecord* pRecord);
    bool SetupCreateRecord(CObjectCreateRecord* pRecord);
    bool InitialUpdate(int nFlag);
    void CreateSelfTrigger();
    void PlayDoorSound(TextHandle hstrSound, bool bLoop);
    void ArmSelfTrigger(bool bArm);
    void PreloadSounds();
    bool Save(MessageHandle hWrite, int nFlags);
    bool Load(MessageHandle hRead, int nFlags);
    // Opens (bit set) or closes the door's portal, when it names one.
    void SetPortalOpen(bool bOpen);
    // One step of a sliding movement toward vTarget; true on arrival.
    bool SlideToward(const Vector& vTarget, float fSpeed);
    // Puts OBJFLAG_BOXPHYSICS on the object exactly when m_bBoxPhysics.
    void ApplyBoxPhysicsFlag();
};

class CRotatingDoor : public CDoor {
public:
    CRotatingDoor();
    ~CRotatingDoor() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    void UpdateOpening() override;
    void UpdateClosing() override;

    // Moves *pAngle toward fTo by up to two steps; true when it was set to
    // fTo in this call (an axis with nDir 0 is done at once).
    bool StepAngle(float* pAngle, float fFrom, float fTo, int nDir, float fSpeed);
    // Turns the door to m_vAngles and moves it about the hinge.
    void ApplyRotation();

    Vector m_vRotationAngles;  // degrees, closed -> open
    Vector m_vRotationPoint;   // the hinge in the world
    Vector m_vOpenAngles;      // radians
    Vector m_vClosedAngles;    // radians
    Vector m_vStartPos;
    int16_t m_nDirX;
    int16_t m_nDirY;
    int16_t m_nDirZ;
    Vector m_vAngles;  // current angles, radians

protected:
    bool ReadRotatingProps();
    bool InitialRotatingUpdate(int nFlag);
    bool SaveRotating(MessageHandle hWrite);
    bool LoadRotating(MessageHandle hRead);
    void PlayStopSoundHere(TextHandle hstrSound);
};

DECLARE_CLASS_RECORD(CDoor);
DECLARE_CLASS_RECORD(CRotatingDoor);
