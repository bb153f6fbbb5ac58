#pragma once
// CCloneObject: a short-lived copy of an actor made by the actor's clone
// talent effect. It copies its source's model, skin and animation, turns and
// moves like its source with a fixed yaw offset, dies at one hit and
// vanishes when its lifetime ends.
#include "Actors/Actor.h"
#include "Framework/ILink.h"

class CCloneObject : public CActor {
public:
    CCloneObject();
    ~CCloneObject() override;

    static CCloneObject* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    void Update() override;

    // Links the source, copies its looks, places the clone at vPos and
    // starts its life -> 1.
    int Setup(ObjHandle hSource, const Vector& vPos, float fYawOffset, float fLifetime);

    CILink m_Source;     // the copied actor
    float m_fYawOffset;  // radians about y relative to the source
    float m_fLifetime;   // seconds the clone lives
    float m_fStartTime;  // game time of Setup

private:
    void MirrorSource();
    void PlaySourceAnimation();
};

DECLARE_CLASS_RECORD(CCloneObject);
