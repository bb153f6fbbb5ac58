#pragma once
// CAISwatBrain: the squad fight of the SWAT members. They share a target an
// ally sees, keep within the band of their attack ranges, move between
// cover nodes, advance and take cover by chance, and turn tactical when
// badly hurt. Riflemen (CAISwatGuyBrain) attack with bursts of fire;
// grenadiers (CAISwatGrenadierBrain) with the common attack.
#include "Characters/CharacterFrame.h"

enum SwatBrainState : int32_t {
    SWATSTATE_FIGHT = 29,
    // The tactical mood's decisions (nothing of these brains enters it).
    SWATSTATE_TACTICAL = 30,
};

class CAISwatBrain : public CAIBrain {
    DECLARE_STATE_MAP(CAISwatBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = SWATSTATE_TACTICAL + 1;

    CAISwatBrain();

    int BeginMoodAggressive() override;
    int ReactMoodAggressive() override;

    void Fight();

private:
    // The first ally's target, when that ally sees it -> 1 when a Begin
    // started for it.
    int SupportAlly();
    // The member's box overlaps the node's box on all three axes.
    bool IsAtNode(uint16_t nNode) const;
    // In range with the target visible: take cover or advance from beyond
    // the minimum range, then perhaps attack.
    void FightVisibleInRange(float fGap);
    // A chance of the attribute set (draw below it).
    bool Chance(const char* sKey) const;
};
CHECK_CHARACTER_BRAIN(CAISwatBrain, kBrainSizeClass);

class CAISwatGuyBrain : public CAISwatBrain {
public:
    // A burst of the fire task.
    int BeginAttack() override { return BeginFireWeapon(); }
};
CHECK_CHARACTER_BRAIN(CAISwatGuyBrain, kBrainSizeClass);

class CAISwatGrenadierBrain : public CAISwatBrain {};
CHECK_CHARACTER_BRAIN(CAISwatGrenadierBrain, kBrainSizeClass);
