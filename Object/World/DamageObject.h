#pragma once
// CDamageObject: an invisible model made at run time by the player's punch
// and by the talent effect that attaches a damage object. Its creator places
// it every update and removes it. The first actor other than the owner that
// touches it gets one fixed health change; after that the object no longer
// notices touches, so one object hits at most once.
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>

class CDamageObject : public CQelBase {
public:
    CDamageObject();
    ~CDamageObject() override;

    // Stores the owner (whose own touches are ignored) and the health change
    // given to the actor hit (negative = damage). Called by the creator right
    // after spawning the object.
    void Setup(CQelBase* pOwner, float fDamage);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    CQelBase* m_pOwner;  // the creator's object, null = none
    float m_fDamage;     // health change of the actor hit
    // The owner's handle, taken at Setup: touches are compared with it, so
    // an owner removed before its damage object is never dereferenced.
    ObjHandle m_hOwnerObject;

private:
    void OnTouch(ObjHandle hToucher);
    // Saved after the common object part, without guard words: the owner's
    // object (0 = none) and the health change.
    void Save(MessageHandle hWrite) const;
    void Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CDamageObject);
