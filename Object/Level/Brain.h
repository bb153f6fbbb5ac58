#pragma once
// CBrain: a destructible brain on a stick that belongs to a named owner (the
// boss). Every hit costs it exactly one point; only the player's talents
// report the hit to the owner (OBJMSG_BRAINHIT), and after such a report the
// brain ignores hits for 5 seconds.
#include "Framework/AITimer.h"
#include "World/DestructibleModel.h"

#include <mfc/CString.h>

#include <cstdint>

// Seconds a reported hit keeps the brain from taking further hits.
constexpr float kBrainImmunity = 5.0f;

class CBrain : public CDestructibleModel {
public:
    CBrain();

    static CBrain* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    int32_t m_nNumberOfHits;
    CString m_sOwner;
    CAITimer m_HitTimer;

private:
    uint32_t OnHit(ObjHandle hSender, uint32_t msgId, MessageHandle hRead);
    void SaveBrain(MessageHandle hWrite);
    void LoadBrain(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CBrain);
