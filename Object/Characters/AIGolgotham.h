#pragma once
// CAIGolgotham: the boss the player cannot hurt. It stands behind a shield of
// its own and draws its strength from six totem stations; each station has a
// brain (a CBrain the player must destroy), a shield around that brain (a
// CShield) and a post (any object that takes trigger texts). The brain
// (CAIGolgothamBrain) runs the fight from totem to totem; this class keeps
// the links to the stations, switches their shields and posts and keeps the
// creatures summoned for the current totem.
#include "Characters/BossFrame.h"
#include "Characters/CharacterFrame.h"
#include "Framework/ILink.h"

#include <cstdint>

inline constexpr char kGolgothamModel[] = "models\\characters\\golgotham_1.abc";
constexpr int32_t kGolgothamCharacterId = 28;

// Totem indexes (the talent totems), and the two special values.
constexpr int32_t kTotemCount = 10;
constexpr int32_t kAllTotems = 10;
constexpr int32_t kNoTotem = 11;
// Creatures of one wave that are kept and counted.
constexpr int kGolgothamCreatureSlots = 6;

class CAIGolgothamBrain;

class CAIGolgotham : public CAIBoss {
public:
    CAIGolgotham();
    ~CAIGolgotham() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    uint32_t OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    void OnTriggerString(const char* sText, ObjHandle hSender) override;
    int CreateBrain() override;
    // Links the stations' objects at its first update, then CAIBase's update
    // (no "BossHit" event: the Golgotham's health is not shown).
    void Update() override;

    // "BrainShieldOnMsg" or "BrainShieldOffMsg" to its own shield.
    void SetGolgothamShield(bool bOn);
    // kNoTotem: nothing; kAllTotems: every present totem's shield; one
    // totem: its shield, forced off when its brain is gone.
    void SetTotemShield(int32_t nTotem, bool bOn);
    // "PostOffMsg" to the post of every present totem.
    void SwitchPostsOff();
    // Keeps the creature in the first empty slot (not kept when all are full).
    void AddCreature(ObjHandle hCreature);
    // Live actors among the kept creatures; other slots are emptied.
    int CountLiveCreatures();
    // Looks up the stations' objects by the names of the "Golgotham" section.
    void LinkObjects();

    CAIGolgothamBrain* GolgothamBrain() const;

    CILink m_Creatures[kGolgothamCreatureSlots];
    CILink m_TotemBrains[kTotemCount];
    CILink m_TotemShields[kTotemCount];
    CILink m_TotemPosts[kTotemCount];
    CILink m_GolgothamShield;
    int32_t m_bUntouchable;
    int32_t m_bLinkPending;

private:
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);
    // Every link in the saved order.
    template <class F>
    void ForEachLink(F&& fn);
};
DECLARE_CLASS_RECORD(CAIGolgotham);
