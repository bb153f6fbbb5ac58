#pragma once
// CPushableModel: a model that a push (OBJMSG_ACCELERATE) slides along one
// of the four horizontal axes until it stops against something. Steered
// onto its destination object it sends a trigger text, starts an effect and
// plays a sound; sliding, it crushes AI characters it runs into; falling
// onto an actor or another pushable it kills it. Killed itself, it spawns
// an object once, shows effects and either goes or returns to its start.
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <mfc/CString.h>

// The slide speed when the server attributes name none.
constexpr float kDefaultPushableSpeed = 500.0f;

class CPushableModel : public CQelBase {
public:
    CPushableModel();
    ~CPushableModel() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // RESET and PLAYANIMATION; the generic words do not apply.
    void HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender) override;

    static CPushableModel* FromHandle(ObjHandle hObject);

    // The velocity a push of that vector slides the model with (zero for a
    // zero vector): along +z, -z, +x or -x by the sector of atan2(x, z).
    static Vector SlideVelocityFor(const Vector& vPush, float fSpeed);

    int32_t m_bSliding;
    Vector m_vSlideVelocity;
    float m_fSpeed;
    int32_t m_bAtDestination;
    int32_t m_bFirstHit;
    Vector m_vStartPos;
    int32_t m_bDestructible;
    int32_t m_bRespawnObject;
    CString m_sRespawnClientFX;
    int32_t m_nDestructDamage;
    CString m_sDeathSpawnObject;
    CString m_sDeathClientFX;
    CString m_sDestClientFX;
    CString m_sDestObject;
    CString m_sDestTriggerObject;
    CString m_sDestTriggerMessage;
    CString m_sDestSound;
    CILink m_DestLink;
    int32_t m_bReset;
    int32_t m_bDeathSpawned;
    CString m_sFirstHitObject;
    CString m_sFirstHitMessage;
    CString m_sSlidingSound;
    CString m_sStopSound;
    SoundHandle m_hSlidingSound;
    int32_t m_bNeedSetup;
    Vector m_vCurPos;
    Vector m_vLastPos;

private:
    void ReadProperties(CObjectCreateRecord* pRecord);
    void Setup();
    void UpdateMotion();
    void Arrive();
    void OnTouch(ObjHandle hToucher);
    void OnPush(const Vector& vPush);
    void OnKilled();
    void StartSlidingSound();
    void StopSlidingSound();

public:
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CPushableModel);
