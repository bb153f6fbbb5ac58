#pragma once
// CKey: one marker of a key-framed path. An invisible plain object with a
// position, an orientation, a time stamp (seconds after the previous key),
// optional Bezier handles that bend the path, an optional message sent when
// the path passes it, and a sound name. A key framer copies each key into a
// KeyData record at its first update and removes the key objects.
#include "Framework/BaseClass.h"

#include <engine/EngineTypes.h>

class CKey : public BaseClass {
public:
    CKey();
    ~CKey() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    bool ReadProps(CObjectCreateRecord* pRecord);
    bool Save(MessageHandle hWrite);
    bool Load(MessageHandle hRead);

    float m_fTimeStamp;
    float m_fSoundRadius;
    TextHandle m_hstrSoundName;
    TextHandle m_hstrMessageTarget;
    TextHandle m_hstrMessageName;
    Vector m_vAngles;  // pitch, yaw, roll in radians
    Vector m_vBezierPrev;
    Vector m_vBezierNext;
};

// The three angles (pitch, yaw, roll, radians) of the Rotation property of
// the object being created -> true when the property was given.
bool ReadRotationAngles(Vector* pAngles);

DECLARE_CLASS_RECORD(CKey);
