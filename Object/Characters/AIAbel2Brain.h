#pragma once
// CAIAbel2Brain: Abel's second fight. He fights with fists up close and
// talents at range and chases between attacks; knocked back before the
// second stage he taunts and charges (the level's two warning objects off),
// then pauses for "PauseDelay" (the warning objects on again). The first
// blow fires the first-blood target once; every kill message fires the
// second-stage target and keeps him fighting, with "LightningBolt" from then.
#include "AI/AIUtilities.h"
#include "Characters/BossFrame.h"
#include "Characters/CharacterFrame.h"

enum Abel2BrainState : int32_t {
    ABEL2STATE_FIGHT = 29,
    ABEL2STATE_TAUNT = 30,
    ABEL2STATE_CHARGE = 31,
    ABEL2STATE_PAUSE = 33,
};

class CAIAbel2Brain : public CAIBossBrain {
    DECLARE_STATE_MAP(CAIAbel2Brain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = ABEL2STATE_PAUSE + 1;

    CAIAbel2Brain();

    void Update() override;
    // Faces the target and walks in the fight state (not the base's mood).
    int BeginMoodAggressive() override;
    int BeginTaunt() override;
    // Marks the taunt before the second stage, then the base's -> 0.
    int BeginKnockBack(Vector* pVelocity) override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;
    int ReactMoodAggressive() override { return 0; }

    virtual int BeginCharge();
    virtual int BeginPause();
    // Friendly talents absorbed; the first other blow fires first blood.
    int FilterDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The second stage: its target fired, back to the fight -> 1.
    int HandleKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    void Fight();
    void UpdateTaunt();
    void UpdateCharge();
    void UpdatePause();

    uint8_t m_bFirstUpdate;
    CAITimer m_ReservedTimer;
    CAITimer m_PauseTimer;
    uint8_t m_bKnockTaunt;
    uint8_t m_bSecondStage;
    uint8_t m_bFirstBloodDone;
    CAITaskRef m_Task;

private:
    // Switches the level's two warning objects, only when both exist.
    void SwitchWarnings(bool bOn);
    // The character's stage strings, or null when it is not a CAIAbel2.
    class CAIAbel2* Abel() const;
};
CHECK_CHARACTER_BRAIN(CAIAbel2Brain, kBossBrainSizeClass);
