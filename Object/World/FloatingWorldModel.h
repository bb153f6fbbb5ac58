#pragma once
// CFloatingWorldModel: a floating platform of level geometry. When a
// character moving on it disturbs it, it dips down and comes back to rest.
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>

class CFloatingWorldModel : public CQelBase {
public:
    CFloatingWorldModel();
    ~CFloatingWorldModel() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // Starts a dip when none is running: marks the model moving, takes the
    // game time as the start of the dip and asks for an update at once. A
    // disturbance during a dip is ignored.
    void Disturb();

    bool IsMoving() const { return m_bMoving != 0; }

    float m_fDisturbTime;  // game time of the disturbance
    float m_fRestY;        // height at rest
    float m_fAmplitude;    // half of "YVariance"
    float m_fTimeToRest;   // "TimeToRest"
    int32_t m_bMoving;     // a dip is running

private:
    // One step of the dip.
    void UpdateDip();
    bool Save(MessageHandle hWrite);
    bool Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CFloatingWorldModel);
