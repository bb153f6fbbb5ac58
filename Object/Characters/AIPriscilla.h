#pragma once
// CAIPriscilla: the boss of four platforms. She starts behind a shield the
// level lowers and raises ("LowerShield", "RaiseShield"); the first hit
// that gets through runs the level's command and freezes her; then each
// "DamagePerPlatform" taken moves her to the next platform, which fires its
// switch and raises her shield (CAIPriscillaBrain). After "NOWDIE" the next
// full portion kills her.
#include "Characters/TeleportingBoss.h"

#include <mfc/CString.h>

inline constexpr char kPriscillaModel[] = "models\\characters\\hotline_1.abc";
constexpr int32_t kPriscillaCharacterId = 37;
constexpr int32_t kPriscillaPlatforms = 4;

class CAIPriscilla : public CAIBoss {
public:
    CAIPriscilla();
    ~CAIPriscilla() override;
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    const char* GetWalkAnim() override { return "Walk"; }
    // The damage gate: friendly talents, the first hit, the shield, the
    // brain's count per platform.
    uint32_t OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The DEATH response, else the death task.
    uint32_t OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    void OnTriggerString(const char* sText, ObjHandle hSender) override;
    int CreateBrain() override;
    // A drop of health drops a pending hint (before the final phase) and
    // shows the hit; the reaction delay ends on its timer.
    void Update() override;

    void SetShield(bool bUp);
    // The path node of platform n (1 to 4).
    CString GetPlatformName(int32_t n) const;

    CString m_sPlatform[kPriscillaPlatforms];
    CString m_sSwitchTarget[kPriscillaPlatforms];
    CString m_sSwitchMessage[kPriscillaPlatforms];
    CString m_sNearDeathTarget;
    CString m_sNearDeathMessage;
    int32_t m_bShieldUp;
    int32_t m_bFirstHitPending;
    CString m_sFirstHitCommand;
    ObjHandle m_hShieldFX;

private:
    void ReadProperties();
    // Whether the sender is a talent she cast herself.
    bool IsOwnTalent(ObjHandle hSender) const;
    uint32_t PassZeroed(ObjHandle hSender, uint32_t msgId, MessageHandle hRead);
};
DECLARE_CLASS_RECORD(CAIPriscilla);
