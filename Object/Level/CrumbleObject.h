#pragma once
// CCrumbleObject: a brush that crumbles some seconds after an actor first
// touches it: the clients see an effect, the brush turns invisible but stays
// solid, and a moment later it stops colliding. The object itself stays.
#include "Framework/QelBase.h"

// Longest effect-set name a crumble object keeps.
constexpr int kCrumbleFxMax = 63;

class CCrumbleObject : public CQelBase {
public:
    CCrumbleObject();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    char m_szCrumbleFX[kCrumbleFxMax + 1];  // effect set sent to the clients
    float m_fTimeTillCrumble;               // seconds from the first touch to the effect
    float m_fTimeTillGone;                  // seconds from the effect to no collision
    int32_t m_bTouched;
    int32_t m_bCrumbled;
    float m_fTouchTime;  // game time of the first touch

private:
    void OnTouch(ObjHandle hToucher);
    void OnUpdate();
    void CacheEffect();
};

DECLARE_CLASS_RECORD(CCrumbleObject);
