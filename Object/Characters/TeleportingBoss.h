#pragma once
// What the bosses that teleport between marked places and summon creatures
// share (the bone priest, the Krebspawn, Priscilla): the brain's watched
// task, the teleport's animation, vanish effect and arrival, the creatures
// summoned near a point, counts drawn between two attributes, the shield
// effect and the class lists of their attribute sections.
#include "Characters/BossFrame.h"

#include "AI/AIUtilities.h"

#include <mfc/CString.h>

#include <cstdint>

// The client effect a boss vanishes in, and its flags.
inline constexpr uint32_t kTeleportOutFxFlags = 2;

class CAITeleportingBossBrain : public CAIBossBrain {
public:
    // The task the brain waits for, and the creatures it summoned.
    CAITaskRef m_Task;
    CAISummonList m_Summoned;

protected:
    // Starts the task (not forced) and watches it -> 0 when refused.
    int WatchNewTask(int32_t nTaskId, const void* pParams);
    // The "TeleportAnim" animation ("Cast_6") watched, then the state -> 0
    // when refused.
    int StartTeleportAnim(int32_t nState);
    // The "TeleportOutFX" effect on the boss, the state timer at
    // "TeleportFXTime" (1.0) from now, then the state -> 1.
    int StartTeleportOut(int32_t nState);
    // The arrival task watched, then the state -> 0 when refused.
    int StartArrival(int32_t nState);
    // Face and keep facing the target, walk, the attack timer from now.
    void FaceAndWalk();
    // The brain's update with the watched task checked before and after and
    // the player kept as target; between them the first update's set-up
    // (while m_bFirstUpdate is set, which the set-up clears) and the
    // pending creatures.
    template <class Brain>
    void UpdateFight(Brain& brain, void (Brain::*pSetUp)(), void (Brain::*pCreate)())
    {
        m_Task.Validate();
        CAIBrain::Update();
        if (!m_pAI)
            return;
        KeepPlayerTarget();
        if (brain.m_bFirstUpdate)
            (brain.*pSetUp)();
        (brain.*pCreate)();
        m_Task.Validate();
    }
    // The fight's opening: talents looked for and reacted to, then the
    // watched task checked -> whether the brain has nothing more to do now
    // (a reaction was taken or the brain left its character).
    bool ReactedFirst();
    // The summon talent cast at the target (none without one) and watched ->
    // whether it started.
    bool CastSummon();
    // A talent attack: the talent mode, a talent chosen and the attack begun
    // -> whether it began.
    bool StartTalentAttack();
    // Both invulnerable flags (the character's and its damage aggregate's).
    void SetInvulnerable(bool bOn);

    // What a summon attempt did.
    enum SummonResult { kNothingCreated, kSummoned, kListFull };
    // Creates the class near the point, facing the target; a creature the
    // list takes is told "script;BeSummoned", else it is deleted again.
    SummonResult SummonNear(const char* sClass, const Vector& vPos);
    // A uniform entry of the list; null for an empty list.
    static const CString* DrawEntry(const CStringVector& list);
    // A count drawn uniformly between the two attributes (inclusive); the
    // minimum when the maximum lies below it.
    int DrawCount(const char* sMinKey, int nMinDefault, const char* sMaxKey, int nMaxDefault);
    // The class names of a list attribute.
    CStringVector ReadClassList(const char* sKey, const char* sDefault);

    // The state timer's stored form kept by CAIBrain; a string list as a
    // count byte and its strings (at most 255, read into 256 characters).
    static void SaveList(MessageHandle hWrite, const CStringVector& list);
    static void LoadList(MessageHandle hRead, CStringVector& list);
};

// The shield effect a boss stands behind: made on first use from the
// "ShieldEffect" attribute ("ZapSmoking"), shown with OBJFLAG_BIT24, hidden
// with no flags.
void SetBossShield(CAIBase& ai, ObjHandle& hShieldFX, bool bOn);
// Deletes the shield effect object, when there is one.
void DeleteBossShield(ObjHandle& hShieldFX);

// A level text of exactly two words: a target name and its text. Any other
// form leaves both unchanged -> whether it was taken.
bool ReadWordPair(const char* sProperty, CString* pTarget, CString* pMessage);

// Ends the next task and starts the death task with the "DeathFX" effect
// (none when empty) -> whether it started.
int StartBossDeathTask(CAIBase& ai);
// The end of a boss's death: the DEATH response when asked for, else the
// death task, else CAIBase's death -> the kill's answer.
uint32_t EndBossLife(CAIBase& ai, bool bRespond, ObjHandle hSender, uint32_t msgId,
                     MessageHandle hRead);
