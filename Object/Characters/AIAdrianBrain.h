#pragma once
// CAIAdrianBrain: Adrian the showman. In his chamber nothing hurts him: he
// performs for an unseen crowd (bows and waves with applause, invisibility
// with a gasp, summoning hot chicks at the summon point nearest the player)
// as the reaction of his aggressive mood. Out of the chamber he fights with
// talents; only flying talents (not Illusion) and ordinary blows count, each
// makes him stumble, a blow during a stumble brings his revenge talent, and
// the blow that reaches "MaxTimesDazed" starts one of the level's two death
// triggers, chosen by the way he faces.
#include "AI/AIUtilities.h"
#include "Characters/BossFrame.h"
#include "Characters/CharacterFrame.h"
#include "Framework/AITimer.h"

enum AdrianBrainState : int32_t {
    ADRIANSTATE_STUMBLE = 31,
    ADRIANSTATE_REVENGE = 32,
};

// The summon points are "SummonPoint0" to "SummonPoint3".
constexpr int kAdrianSummonPoints = 4;
// The most counting hits kept (the count is saved as a byte).
constexpr uint8_t kMaxTimesHit = 255;

class CAIAdrianBrain : public CAIBossBrain {
    DECLARE_STATE_MAP(CAIAdrianBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = ADRIANSTATE_REVENGE + 1;

    CAIAdrianBrain();

    void Update() override;
    // The idle mood (else none), the lists of creatures and sounds, the
    // summoned list with Adrian as owner.
    int Start(CAIBase* pAI, const void* pParams) override;
    int BeginMoodAggressive() override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;
    // His own talents and talents faster than "SpellPenetrationVel" are not
    // reacted to.
    int ReactToTalent(CSpellInst* pInstance) override;
    // The performance in the chamber, the talent attack out of it -> 1.
    int ReactMoodAggressive() override;

    virtual int BeginChamberIdle();
    virtual int BeginFight();
    virtual int OnCountingHit();
    virtual int BeginRevengeSpell();
    // Everything in the chamber; out of it every talent but a flying one
    // that is not Illusion, and every talent area.
    int FilterDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // The chamber phase ends: every summoned creature is killed.
    void LeaveChamber();
    void Perform();
    void Attack();
    // Whether the object lies ahead of the way he turns to.
    bool IsAhead(ObjHandle hObject) const;
    void UpdateStumble();
    void UpdateRevenge();

    int32_t m_bFirstUpdate;
    int32_t m_bApplausePending;
    int32_t m_bInvisible;
    int32_t m_bInChamber;
    CAITimer m_SummonTimer;
    CAITimer m_IdleActionTimer;
    CAITimer m_InvisibleTimer;
    CAITimer m_ReservedTimer;
    uint8_t m_nPendingSummons;
    uint8_t m_nTimesHit;
    CAITaskRef m_Task;
    CAISummonList m_Summoned;
    CStringVector m_SummonClasses;
    CStringVector m_ApplauseSounds;
    CStringVector m_GaspSounds;

private:
    // The task the character was just given becomes the one waited for.
    void WatchNextTask();
    // One creature of a pending summon (whatever happens, one is used up).
    void SummonOne();
    // Where the creatures appear: the summon point nearest the first player.
    Vector SummonPlace() const;
};
CHECK_CHARACTER_BRAIN(CAIAdrianBrain, kBossBrainSizeClass);
