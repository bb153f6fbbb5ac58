#pragma once
// CAIAbel3Brain: Abel's last fight, with talents, fists and a close-range
// "WaveOfForce", always against a player or a summoned creature. A blow that
// would take him below "LowHitPoints" fires the invulnerable target and
// switches his talents to "InvulnerableSpellDeck"; every later blow is
// absorbed. Dazed, he stands for "DazedTime" and then fires the end-dazed
// target.
#include "Characters/BossFrame.h"
#include "Characters/CharacterFrame.h"

enum Abel3BrainState : int32_t {
    ABEL3STATE_FIGHT = 29,
    ABEL3STATE_DAZED = 30,
    ABEL3STATE_KNOCKBACK = 31,
};

class CAIAbel3Brain : public CAIBossBrain {
    DECLARE_STATE_MAP(CAIAbel3Brain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = ABEL3STATE_KNOCKBACK + 1;

    CAIAbel3Brain();

    void Update() override;
    int BeginMoodAggressive() override;
    // The base's push, then the knock-back state, which re-enters the mood.
    int BeginKnockBack(Vector* pVelocity) override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;
    // Only looks for targets (incoming talents are not looked at) -> 0.
    int Perceive() override;

    // Stops and stands dazed for "DazedTime" (again from now when dazed).
    virtual int BeginDazed();
    // Absorbs once low; the blow that crosses the threshold still counts.
    int FilterDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    void Fight();
    void UpdateDazed();
    void UpdateKnockBack() { BackToMood(); }

    CAITimer m_DazedTimer;
    CAITimer m_WaveTimer;
    uint8_t m_bLowHealth;
    uint8_t m_bFirstUpdate;
    ObjHandle m_hLastTarget;

private:
    class CAIAbel3* Abel() const;
};
CHECK_CHARACTER_BRAIN(CAIAbel3Brain, kBossBrainSizeClass);
