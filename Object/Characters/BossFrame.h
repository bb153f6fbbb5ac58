#pragma once
// What every boss character shares (Abel's three meetings and the bosses
// after him). A boss class derives from CAIBoss and its brain from
// CAIBossBrain; together they give it:
//
// - the "BossHit" event: every frame in which the health fell below the
//   whole number last reported (CActor::m_nSentHealth), SMSG_OBJECT_EVENT
//   with the boss's object and "BossHit" goes to all clients, before
//   CAIBase's update, once the update reports the new health (not while
//   the boss is held, nor in its first update after a start or a load);
// - continuous damage straight to OnAlterHealth, even within the damage
//   grace of a new character's first two updates;
// - the brain's say over every blow: CAIBossBrain::FilterDamage non-zero
//   absorbs it (the message's amount is overwritten with 0.0, so every
//   later reader of the message sees no damage, and OnDamageAbsorbed runs);
//   a blow let through plays a random "pain" sound;
// - the brain's say over a kill: CAIBossBrain::HandleKilled 1 ends it there
//   (no death), 0 lets the ordinary death follow;
// - the bosses' React (the mood reaction; else wait while the current task
//   runs; else the mood again) and their Start (the idle mood, else none;
//   the attack and taunt timers reset), with a few helpers their fights use
//   (the gap to the target, a player as target, triggers by name, the
//   talent attack, the chase);
// - at construction its character id and section, at precreate ApplyBoss,
//   and the guarded stored form of its level texts (SaveOrLoadTexts).
//
// A boss brain declares its map with DECLARE_STATE_MAP(Brain, CAIBrain),
// creates with CreateCharacterBrain and checks its size against
// kBossBrainSizeClass (CharacterFrame.h). A boss that cannot derive from
// CAIBoss calls SendBossHitEvent and the message helpers of
// Framework/ObjectMsgs.h (ReadMessageAmount, OverwriteMessageAmount) from
// its own overrides.
#include "AI/AIBase.h"
#include "AI/AIBrain.h"
#include "AI/AIUtilities.h"

#include <engine/EngineTypes.h>

#include <cstdint>
#include <initializer_list>

// The event text the clients show a boss's hit by.
inline constexpr char kBossHitEvent[] = "BossHit";

// Sends the "BossHit" event when the boss's health fell below the last
// whole number reported and this update reports the new one -> whether it
// was sent.
bool SendBossHitEvent(CAIBase& ai);

// Attribute reads on which the end of a boss's fight depends, held to ranges
// in which the fight ends (Framework/SettingReads.h): the seconds of a pause,
// delay or phase the fight waits out (SecondsOr), and the hit points of what
// the fight must destroy (HealthOr). A value out of its range gives the
// default.
float BossSeconds(CAIBase& ai, const char* sKey, float fDefault);
float BossHealth(CAIBase& ai, const char* sKey, float fDefault);

class CAIBossBrain : public CAIBrain {
public:
    // Attaches, then the idle mood, else mood None; the attack and taunt
    // timers reset -> the mood's result.
    int Start(CAIBase* pAI, const void* pParams) override;
    // The mood's reaction -> 1; else 0 while the current task is attached;
    // else the mood again -> 1.
    int React() override;

    // Whether the blow must be absorbed (non-zero) or count (0).
    virtual int FilterDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead);
    // 1 when the kill is handled (no death), 0 for the ordinary death.
    virtual int HandleKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead);

protected:
    // The gap between the boss and its target (centre distance less both
    // boxes' horizontal half-diagonals); 0 without a target.
    float TargetGap() const;
    // Whether the boss's target is a player.
    bool TargetIsPlayer() const;
    // Without a player as target, looks for a visible one and takes it
    // (unchecked visibility) -> whether the target is a player now.
    bool KeepPlayerTarget();
    // The players' look -> the player the boss sees (the one kept from an
    // earlier look while it has not moved since), or 0.
    ObjHandle LookForVisiblePlayer();
    // Sends the text from the boss to the first object of the name -> 1
    // when the object exists.
    int TriggerNamed(const char* sName, const char* sText);
    // As TriggerNamed; without such an object the boss sends it to itself.
    void TriggerNamedOrSelf(const char* sName, const char* sText);
    // The talent attack of the bosses' fights: once the attack timer has run
    // out and the target is fully seen, the timer restarts; a draw below
    // "AttackChance" (0.5) picks a talent (an attack talent when a second
    // draw is below "DefensiveSpellChance" (0.3)) -> 1 when the attack began.
    int TalentAttack();
    // A chase at the target unless the boss chases already.
    void KeepChasing();
    // The talent of the key becomes the chosen talent (null when unknown).
    void ChooseTalentByKey(const char* sKey);
};

class CAIBoss : public CAIBase {
public:
    // Rewinds; continuous damage straight to OnAlterHealth (not passed on);
    // every other id to CAIBase.
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The brain's filter, the pain sound, then CAIBase's handling -> 1 when
    // that handled or refused the change.
    uint32_t OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The brain's HandleKilled, else the ordinary death.
    uint32_t OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // The "BossHit" event, then CAIBase's update.
    void Update() override;

    CAIBossBrain* BossBrain() const;

protected:
    // The boss's character id (its model and skin) and attribute section.
    CAIBoss(int32_t nCharacterId, const char* sAttributeSet);
    // ENGMSG_SAVE or ENGMSG_LOAD of the boss's level texts after CAIBase's
    // part (nResult its answer; a refused load reads nothing): the texts in
    // order between two guard words, each read back whole; a wrong guard is
    // reported with the source file and the line given.
    void SaveOrLoadTexts(uint32_t msgId, void* pData, uint32_t nResult,
                         std::initializer_list<CString*> texts, const char* sSource, int nFirstLine,
                         int nLastLine);
    // The boss's part of precreate, after CAIBase's: its character id and
    // attribute section (whatever the level said), no weapon kind from the
    // level, no pain reactions.
    void ApplyBoss(int32_t nCharacterId, const char* sAttributeSet);
    // After a blow was absorbed (the message already zeroed).
    virtual void OnDamageAbsorbed(ObjHandle /*hSender*/) {}
};
