#pragma once
// CAIMeatMonsterBrain: the meat monster's fight, written by the level
// designer as a level script in the monster's attribute section: "Level1",
// "Level2", ... each a list of statements "<side> <delay>" separated by ';'
// (side "Left", "Right" or "Double" for a left pound, a right pound or the
// double pound, any other word for a pause of that many seconds) and an
// optional "Random" (the steps are then drawn instead of played in order).
//
// The brain waits down (MMS_DOWN) until the level starts the fight with the
// trigger text "level<n>" or the brain piece is destroyed; each of those
// starts a level: pain, sink, the move to the next side of the chamber, the
// rise, then the level's steps, each waited for in the up state. After a
// long stretch up the monster sinks and rises again. After the last level
// it plays a staged death, hides and dies.
#include "AI/AIUtilities.h"
#include "Characters/BossFrame.h"
#include "Characters/CharacterFrame.h"

#include <cstdint>
#include <vector>

class CAIMeatMonster;

enum MeatMonsterBrainState : int32_t {
    MMS_DOWN = 29,
    MMS_UP = 30,
    MMS_PAINSTART = 31,
    MMS_PAINPAUSE = 32,
    MMS_PAINEND = 33,
    MMS_RISE = 34,
    MMS_SINK = 35,
    MMS_STAYDOWN = 36,
    MMS_POUNDSTART = 37,
    MMS_POUNDPAUSE = 38,
    MMS_POUNDEND = 39,
    MMS_DOUBLESTART = 40,
    MMS_DOUBLEPAUSE = 41,
    MMS_DOUBLEEND = 42,
    MMS_DEATH1 = 43,
    MMS_DEATH2 = 44,
    MMS_DEATH3 = 45,
};

// The kinds of a level's steps.
enum MeatStepKind : int32_t {
    MEATSTEP_PAUSE = 0,
    MEATSTEP_LEFT = 1,
    MEATSTEP_RIGHT = 2,
    MEATSTEP_DOUBLE = 3,
};

class CAIMeatMonsterBrain : public CAIBossBrain {
    DECLARE_STATE_MAP(CAIMeatMonsterBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = MMS_DEATH3 + 1;

    CAIMeatMonsterBrain();

    void Update() override;
    // Attaches in the idle mood (down), then reads the level script.
    int Start(CAIBase* pAI, const void* pParams) override;
    int BeginMoodAggressive() override;
    int BeginMoodIdle() override;
    int ReactMoodAggressive() override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;

    // Reads "Level1", "Level2", ... up to the first empty value.
    void ReadLevelScript();
    // The level text "level<n>": n = 0 starts the first level; a negative
    // n is ignored, one at or beyond the number of levels starts the death.
    void SetLevel(int32_t n);
    // The monster's brain piece was destroyed: the next level.
    void OnBrainLost();
    // The next level's pain, or the death after the last level -> 1 when
    // either started.
    int NextLevel();
    // The current step's attack (a pause waits for the next step).
    void NextAttack();

    int BeginPausePain();
    int BeginEndPain();
    int BeginSink();
    int BeginStayDown();
    int BeginRise();
    int BeginPound();
    int BeginPausePound();
    int BeginEndPound();
    int BeginDoublePound();
    int BeginPauseDoublePound();
    int BeginEndDoublePound();
    int BeginDeath1();
    int BeginDeath2();
    int BeginDeath3();

    // Steps of the level: a level without step statements (and a level
    // outside the script) plays as one pause without delay.
    int32_t StepCount(int32_t nLevel) const;
    int32_t StepKind(int32_t nLevel, int32_t nStep) const;
    float StepDelay(int32_t nLevel, int32_t nStep) const;

    void UpdateUp();
    void UpdatePainStart();
    void UpdatePainPause();
    void UpdatePainEnd();
    void UpdateRise();
    void UpdateSink();
    void UpdateStayDown();
    void UpdatePoundStart();
    void UpdatePoundPause();
    void UpdatePoundEnd();
    void UpdateDoubleStart();
    void UpdateDoublePause();
    void UpdateDoubleEnd();
    void UpdateDeath1();
    void UpdateDeath2();
    void UpdateDeath3();

    CAIMeatMonster* Monster() const;

    uint8_t m_bFirstUpdate;
    CAITimer m_SinkTimer;
    int32_t m_bLeftSide;
    int32_t m_bDown;
    int32_t m_nLevels;
    int32_t m_nLevel;
    int32_t m_nStep;
    std::vector<std::vector<int32_t>> m_LevelKinds;
    std::vector<std::vector<float>> m_LevelDelays;
    std::vector<int32_t> m_LevelRandom;
    CAITaskRef m_Task;
    // Whether the death notice went out in this death (not stored: a
    // restored brain takes it from the character's cinematic flag, which
    // the notice sets).
    enum DeathNotice : int8_t { kNoticePending, kNoticeSent, kNoticeUnknown };
    int8_t m_nDeathNotice;

private:
    // The animation of the attribute key (its default when unset), looped
    // or not, as the brain's watched task when bWatch -> 0 when refused.
    int PlayAnimation(const char* sKey, const char* sDefault, int32_t bLoop, bool bWatch);
    // Enters the state when the animation started -> 0 when refused.
    int PlayAndEnter(const char* sKey, const char* sDefault, int32_t bLoop, int32_t nState);
    // The animation of a death stage, watched when bWatch; a model without it
    // leaves nothing to wait for, and the stage goes on.
    void PlayDeathStage(const char* sAnim, int32_t bLoop, bool bWatch);
    // A random "death" sound as dialogue.
    void PlayDeathSound();
    // The up state's check: the idle sound, the sink after its time, the
    // step's attack once its delay has run out.
    void CheckUp();
    void SendDeathNotice();
    void FinalDeath();
};
CHECK_CHARACTER_BRAIN(CAIMeatMonsterBrain, kBossBrainSizeClass);
