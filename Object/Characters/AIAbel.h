#pragma once
// CAIAbel: Abel on the roof, the first of his three meetings. Only a death
// world model of the level hurts him (and only with "OnRoof"), and every such
// hit sends him running to the roof's centre (CAIAbelBrain). His first loss
// of all health starts the guard phase; the second plays the level's death
// cinematic.
#include "Characters/BossFrame.h"
#include "Characters/CharacterFrame.h"

#include <mfc/CString.h>

// Abel's model in each of his meetings.
inline constexpr char kAbelModel[] = "models\\characters\\Abel_1.abc";
// The character id of Abel's model and skin.
constexpr int32_t kAbelCharacterId = 1;

class CAIAbel : public CAIBoss {
public:
    CAIAbel();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // Hidden until the level shows him; the brain is built with "OnRoof".
    int CreateBrain() override;

    int32_t m_bOnRoof;
    CString m_sDazedAnim;

protected:
    // An absorbed blow also drops the continuous damage still pending.
    void OnDamageAbsorbed(ObjHandle hSender) override;
};
DECLARE_CLASS_RECORD(CAIAbel);
