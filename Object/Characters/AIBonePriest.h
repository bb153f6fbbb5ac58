#pragma once
// CAIBonePriest: the boss of two places, a front and a back side. He stands
// behind a shield only the reflector puzzle breaks, summons zombies and
// zombie masters at his side's summon points, teleports to the other side
// after each heavy wound and kills whatever he summoned. His third wound, or
// the loss of his last health, starts a staged death that plays the level's
// death cinematic; the next kill message ends him (CAIBonePriestBrain).
#include "Characters/TeleportingBoss.h"

#include <mfc/CString.h>

inline constexpr char kBonePriestModel[] = "models\\characters\\BPriest_1.abc";
constexpr int32_t kBonePriestCharacterId = 8;

class CAIBonePriest : public CAIBoss {
public:
    CAIBonePriest();
    ~CAIBonePriest() override;
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // OBJMSG_KILLED while his damage is not invulnerable is the staged
    // death; while it is, the real one.
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The brain's filter; the pain sound only while not invulnerable.
    uint32_t OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The real death: the summoned creatures killed, the "Death" response,
    // the death task.
    uint32_t OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // "KILL" (the whole text, any case) kills him.
    void OnTriggerString(const char* sText, ObjHandle hSender) override;
    int CreateBrain() override;

    void SetShieldEffect(bool bOn);

    // Side 0 the front, side 1 the back.
    CString m_sSideObject[2];
    CString m_sSideTarget[2];
    CString m_sSideMessage[2];
    CString m_sDeathTarget;
    CString m_sDeathMessage;
    ObjHandle m_hShieldFX;
    uint8_t m_bShieldOn;

private:
    void ReadProps();
    void BeginStagedDeath();
};
DECLARE_CLASS_RECORD(CAIBonePriest);
