#pragma once
// The devils' brains. Every devil reacts in its mood, then with pain to a
// fresh hit, waits while a task runs and otherwise enters its mood again. A
// fights in three bands: beyond "GlyphRange" a glyph under its feet now and
// then and an advance, within it circling, and within its fists a blow and a
// step back by turns. B advances from afar, casts its talent in the middle
// band and punches up close, stepping back after a blow.
#include "Characters/CharacterFrame.h"

enum DevilBrainState : int32_t {
    DEVILSTATE_FIGHT = 29,
};

class CAIDevilBrain : public CAIBrain {
public:
    int React() override;

protected:
    // The aggressive mood of A and B: run, in the fight state -> 0 when the
    // mood is refused.
    int BeginFightMood();
    // The advance toward the target and the fight again at once, else the
    // chase, else the fight again.
    void AdvanceAndFightOn();
};
static_assert(sizeof(CAIDevilBrain) <= kBrainSizeClass, "CAIDevilBrain outgrows its pool");

class CAIDevilABrain : public CAIDevilBrain {
    DECLARE_STATE_MAP(CAIDevilABrain, CAIDevilBrain)

public:
    static constexpr int32_t kStateAfterOwn = DEVILSTATE_FIGHT + 1;

    CAIDevilABrain();

    int BeginMoodAggressive() override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    // Lays a "DemonstrikeGlyph" at the devil's feet -> 1 when it was cast
    // (the glyph timer restarts).
    int LayGlyph();

    void Fight();

    int32_t m_bJustAttacked = 0;
    CAITimer m_GlyphTimer;
};
CHECK_CHARACTER_BRAIN(CAIDevilABrain, kBrainSizeClass);

class CAIDevilBBrain : public CAIDevilBrain {
    DECLARE_STATE_MAP(CAIDevilBBrain, CAIDevilBrain)

public:
    static constexpr int32_t kStateAfterOwn = DEVILSTATE_FIGHT + 1;

    CAIDevilBBrain();

    int BeginMoodAggressive() override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    void Fight();

    int32_t m_bJustAttacked = 0;
};
CHECK_CHARACTER_BRAIN(CAIDevilBBrain, kBrainSizeClass);
