#pragma once
// CAIOrvekBrain: Orvek's two-phase fight. In the cylinder he stands behind
// his own shield and defends a brain behind a second shield: waves of
// guards come out of the cylinder, and each time a wave is gone the brain's
// shield drops for a moment and he attacks once before the shields come up
// again. The level's word moves him out of the cylinder: then he fights in
// the open with talents, summoned robots, clones and wander steps, and he
// can be hurt.
#include "AI/AIUtilities.h"
#include "Characters/BossFrame.h"
#include "Characters/CharacterFrame.h"
#include "Framework/AITimer.h"
#include "Framework/ILink.h"

enum OrvekBrainState : int32_t {
    ORVEKSTATE_SHIELDED = 29,
    ORVEKSTATE_CYLINDER_SUMMON = 30,
    ORVEKSTATE_BRAIN_EXPOSED = 32,
    ORVEKSTATE_CYLINDER_ATTACK = 33,
    ORVEKSTATE_DECIDE = 35,
    ORVEKSTATE_CLONED = 38,
    ORVEKSTATE_PAIN = 39,
    ORVEKSTATE_DOWN = 40,
};

class CAIOrvekBrain : public CAIBossBrain {
    DECLARE_STATE_MAP(CAIOrvekBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = ORVEKSTATE_DOWN + 1;

    CAIOrvekBrain();

    void Update() override;
    // The idle mood (else none), the summoned list with Orvek as owner, the
    // first wave due at once.
    int Start(CAIBase* pAI, const void* pParams) override;
    int BeginMoodAggressive() override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;
    int ReactMoodAggressive() override;

    // The "StartPain" animation -> 1 when it started (state unchanged else).
    virtual int StartPain();
    // SCIENCE talents always, and every hit of the cylinder phase but the
    // one on an exposed brain's keeper (which swaps the shields) are absorbed.
    int FilterDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // Every summoned creature dies with him; "ON" to the first
    // "DeathCinematicTrigger" object -> 1 when delivered (no death of his
    // own), else 0 (the ordinary death).
    int HandleKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    int RaiseShields();
    int StartCylinderSummon();
    int LowerBrainShield();
    void StartTalentAttack();
    void OnHitWhileExposed();
    void EnterSecondPhase();
    void OnCreaturesKilled() {}
    void KillSummoned();
    // The brain object was hit: with hits left its shield comes back and a
    // wave starts; without, the shield goes off.
    void OnBrainHit(bool bHitsLeft);
    void EnterDown();
    int StartClone();
    // A move to a point ahead within the wander arc -> its task, or null.
    CAITask* StartWander();

    void UpdateShielded();
    void UpdateCylinderSummon();
    void UpdateBrainExposed();
    void UpdateCylinderAttack();
    void UpdateDecide();
    void UpdateCloned();
    void UpdatePain();
    void UpdateDown() {}

    uint8_t m_bLookupPending;
    uint8_t m_bCylinderPhase;
    CILink m_BrainShield;
    CILink m_SelfShield;
    CAITimer m_ShieldTimer;
    CAITimer m_SummonTimer;
    CAITimer m_CloneTimer;
    CAITimer m_ReserveTimer;
    uint8_t m_nToSummon;
    CStringVector m_CreatureClasses;
    CAISummonList m_Summoned;
    uint8_t m_nClonesSeen;
    CAITaskRef m_Task;
    int32_t m_bBrainDownPending;
    int32_t m_bFirstSummonPending;

private:
    void WatchNextTask();
    // The task becomes the one waited for (null: none, so nothing is waited
    // for; a wander step that did not start is not mistaken for another
    // task the character holds).
    void WatchTask(CAITask* pTask);
    // Stops and keeps facing the target.
    void HoldAndFace();
    // One creature of the wave near the last known target position: taken,
    // one fewer to summon; refused or not made, the count is kept (an empty
    // class list uses one up, as nothing can ever be made).
    void SummonOne();
    // The text to the shield's object when the link holds one.
    void TellShield(const CILink& shield, const char* sKey, const char* sDefault);
    // The shield's CShield switched (nothing for another class).
    void SwitchShield(const CILink& shield, bool bOn);
};
CHECK_CHARACTER_BRAIN(CAIOrvekBrain, kBossBrainSizeClass);
