#pragma once
// CDamage: the aggregate that gives an object health, the Kesmir stat, their
// maxima, invulnerability, protection against one talent totem, per-frame
// continuous damage and drain, and designer-set destruction (radius damage,
// a trigger message and a debris effect).
//
// SetHealth and SetKesmir are the only paths that change the two stats: every
// object message and every piece of game code that alters them goes through
// these two, which clamp, tell the clients and detect death.
//
// Some rules depend on classes that live elsewhere (the player, the talent
// instance, the actor's friendliness rules, pain sounds). The aggregate asks
// them through g_DamageHooks, which those classes fill; a hook left empty
// answers "no" (no player has died, no talent, not friendly, no sound).
#include "Framework/AITimer.h"
#include "Framework/BaseClass.h"
#include "Protocol/MessageIds.h"
#include "Framework/HashTable.h"
#include "Framework/ILink.h"
#include "Framework/PtrList.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>

class CBaseSpellDef;

// ---------------------------------------------------------------------------
// Server messages written by the aggregate.
// ---------------------------------------------------------------------------
// SMSG_STAT_UPDATE to one client and SMSG_DAMAGE_EVENT to all (ids and
// layouts in ClientMsgs.h).

// The damage events' kinds (DAMAGEEVENT_*) are in Protocol/MessageIds.h.

constexpr uint8_t STATMASK_HEALTH = 0x1;
constexpr uint8_t STATMASK_KESMIR = 0x2;
constexpr uint8_t STATMASK_MAXHEALTH = 0x4;
constexpr uint8_t STATMASK_MAXKESMIR = 0x8;

// Special effect at a point: the debris of a destroyed object (uint8 type,
// uint32 client-effect id, uint32 debris bits, object owner, and with
// DEBRIS_CUSTOM the custom effect name).
constexpr uint8_t SFX_DEBRIS = 10;

// Debris kinds (the boolean level properties of the same names).
constexpr uint32_t DEBRIS_STONE = 0x1;
constexpr uint32_t DEBRIS_METAL = 0x2;
constexpr uint32_t DEBRIS_WOOD = 0x4;
constexpr uint32_t DEBRIS_ENERGY = 0x8;
constexpr uint32_t DEBRIS_GLASS = 0x10;
constexpr uint32_t DEBRIS_TERRAIN = 0x20;
constexpr uint32_t DEBRIS_PLASTIC = 0x40;
constexpr uint32_t DEBRIS_FLESH = 0x80;
constexpr uint32_t DEBRIS_LIQUID = 0x100;
constexpr uint32_t DEBRIS_EXPLODING = 0x200;
constexpr uint32_t DEBRIS_CUSTOM = 0x400;

// The maximum of a new aggregate: 2^31, so it is effectively unbounded until
// its owner sets one.
constexpr float kDamageUnbounded = 2147483648.0f;
// Totem number meaning "no totem" (no protection, no killing talent).
constexpr int32_t kDamageNoTotem = 11;
// The talent state in which a talent instance is being cast.
constexpr int32_t kTalentCastState = 2;

// ---------------------------------------------------------------------------
// Trigger words (upper case) handled by the aggregate.
// ---------------------------------------------------------------------------
enum DamageCommand : int {
    DAMAGECMD_DESTROY = 0,       // DESTROY: the owner is killed (when damageable)
    DAMAGECMD_DESTRUCTIBLE = 1,  // DESTRUCTIBLE n
    DAMAGECMD_INVULNERABLE = 2,  // INVULNERABLE n
};
extern CHashTable s_DamageCommands;

// Owner objects of every aggregate that has an owner (talent and environment
// code searches it for objects in a radius).
using DamageableList = PtrList<BaseClass*>;
extern DamageableList s_DamageableObjects;

// ---------------------------------------------------------------------------
// Hooks to the classes the damage rules ask about.
// ---------------------------------------------------------------------------
// What the rules need of a talent instance.
struct DamageTalentInfo {
    const CBaseSpellDef* m_pDef = nullptr;  // its definition (may be null)
    int32_t m_nOwnTotem = kDamageNoTotem;   // the instance's own totem
    ObjHandle m_hWorksFor = 0;              // the object it works for (its owner link), 0 = none
    int32_t m_nState = 0;                   // its current state (kTalentCastState while cast)
};

struct DamageHooks {
    // True when hObject is a talent instance ("CSpellInst"), or, with
    // bThroughEnvEffect, an environment effect ("CEnvEffect") whose talent
    // instance still exists; fills pOut with that instance's values.
    bool (*m_pfnGetTalent)(ObjHandle hObject, bool bThroughEnvEffect,
                           DamageTalentInfo* pOut) = nullptr;
    // 1 when the talent behind hSource must not harm hActor (the actor's
    // totem rules).
    int (*m_pfnIsSpellFriendly)(ObjHandle hActor, ObjHandle hSource) = nullptr;
    // True when the first player of the player list is dead (its own damage
    // aggregate's dead flag or its dead status bit). Asked only in single
    // player.
    bool (*m_pfnIsFirstPlayerDead)() = nullptr;
    // Plays the owner's pain sound after a unit of continuous damage (a
    // player picks one of its character's "painsounds" with
    // PickPainSound, an AI character plays its own).
    void (*m_pfnPlayPainSound)(BaseClass* pOwner) = nullptr;
};
// Empty until the player, the talent instance and the actor code fill it.
extern DamageHooks g_DamageHooks;

// One word of a blank-separated list, picked with the runtime's 15-bit
// generator (crt::Rand modulo the word count) -> false (and an empty result)
// when the list holds no word.
bool PickPainSound(const char* sList, CString* pOut);

// The friendliness rule as the hooks give it: 0 without a hook.
int DamageIsSpellFriendly(ObjHandle hActor, ObjHandle hSource);

class CDamage : public Aggregate {
public:
    CDamage();
    ~CDamage() override;
    CDamage(const CDamage&) = delete;
    CDamage& operator=(const CDamage&) = delete;

    // Stores the owner and (re)enters its object in s_DamageableObjects.
    void SetOwner(ObjHandle hOwner);
    // Leaves s_DamageableObjects (objects that stop being targets).
    void RemoveFromList();

    // The only paths that change the two stats (see the rules in the source).
    void SetHealth(float fNew, ObjHandle hDamager, bool bNotify);
    void SetKesmir(float fNew, ObjHandle hSource, bool bNotify);

    // Sends SMSG_STAT_UPDATE with the stats that differ from the last values
    // sent and records them; nothing when none differs.
    void SendStatsToClient(ClientHandle hClient);

    uint32_t OnEngineMessage(BaseClass* pOwner, uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(BaseClass* pOwner, ObjHandle hSender, uint32_t msgId,
                             MessageHandle hRead) override;

    // ---- Accessors -------------------------------------------------------
    ObjHandle GetOwner() const { return m_hOwner; }
    float GetHealth() const { return m_fHealth; }
    float GetKesmir() const { return m_fKesmir; }
    float GetMaxHealth() const { return m_fMaxHealth; }
    float GetMaxKesmir() const { return m_fMaxKesmir; }
    void SetMaxHealth(float f) { m_fMaxHealth = f; }
    void SetMaxKesmir(float f) { m_fMaxKesmir = f; }
    bool IsInvulnerable() const { return m_bInvulnerable != 0; }
    void SetInvulnerable(bool b) { m_bInvulnerable = b ? 1 : 0; }
    bool IsDamageable() const { return m_bDamageable != 0; }
    void SetDamageable(bool b) { m_bDamageable = b ? 1 : 0; }
    bool IsDead() const { return m_bDead != 0; }
    void SetDead(bool b) { m_bDead = b ? 1 : 0; }
    bool IsNotify() const { return m_bNotify != 0; }
    void SetNotify(bool b) { m_bNotify = b ? 1 : 0; }
    bool IsDestructible() const { return m_bDestructible != 0; }
    void SetDestructible(bool b) { m_bDestructible = b ? 1 : 0; }
    int32_t GetProtectTotem() const { return m_nProtectTotem; }
    int32_t GetKillerTotem() const { return m_nKillerTotem; }
    void SetKillerTotem(int32_t n) { m_nKillerTotem = n; }
    uint32_t GetDebris() const { return m_dwDebris; }
    float GetPendingDamage() const { return m_fPendingDamage; }
    float GetPendingKesmir() const { return m_fPendingKesmir; }
    ObjHandle GetDamager() const { return m_Damager.m_hTarget; }
    bool IsCastCost() const { return m_bCastCost != 0; }

    // ---- Fields, in the aggregate's order ------------------------------------
    ObjHandle m_hOwner;
    float m_fHealth;
    float m_fKesmir;
    float m_fMaxHealth;
    float m_fMaxKesmir;
    float m_fSentHealth;  // last values sent to the owner's client
    float m_fSentKesmir;
    float m_fSentMaxHealth;
    float m_fSentMaxKesmir;
    uint8_t m_bInvulnerable;  // damage from messages is ignored; OBJMSG_KILLED too
    uint8_t m_bDamageable;    // clear: no health of 0 or less, no kill, no DESTROY
    int32_t m_nProtectTotem;  // talents of this totem do not harm the owner (11 none)
    CAITimer m_ProtectTimer;  // the protection ends after its duration
    uint8_t m_bDead;          // every stat message is ignored while set
    uint8_t m_bNotify;        // health and Kesmir changes are announced
    uint8_t m_bSavedNotify;   // m_bNotify across a death
    CAITimer m_KesmirTimer;   // paces continuous Kesmir change
    CAITimer m_DamageTimer;   // paces continuous damage
    float m_fPendingDamage;
    float m_fPendingKesmir;
    CILink m_Damager;                   // last sender of continuous damage
    uint8_t m_bDestructible;            // "Destructible"
    uint32_t m_dwDebris;                // DEBRIS_* bits
    float m_fDamageRadius;              // "DamageRadius"
    int32_t m_nDamageAmount;            // "DamageAmount"
    CString m_sCustomFxName;            // "CustomFxName"
    CString m_sDestructTrigger;         // "DestructTrigger"
    CString m_sDestructMessage;         // "DestructMessage"
    DamageableList::Node* m_pListNode;  // the owner's entry in s_DamageableObjects
    uint8_t m_bFirstHealth;             // the first SetHealth sets the start value silently
    uint8_t m_bFirstKesmir;
    int32_t m_nKillerTotem;  // totem of the talent that killed the owner
    uint8_t m_bCastCost;     // the Kesmir drain being handled is the owner's own cast

private:
    void ReadProperties();
    void Save(MessageHandle hWrite) const;
    void Load(MessageHandle hRead);
    void Update();
    void OnKilled(BaseClass* pOwner);
    void OnTrigger(BaseClass* pOwner, ObjHandle hSender, MessageHandle hRead);
    void OnAlterKesmir(ObjHandle hSender, float fAmount);
    void OnAlterHealth(ObjHandle hSender, float fAmount);
    void OnAddMaximum(bool bHealth, float fAmount, bool bFill);
    void SendDamageEvent(uint8_t nKind, float fAmount) const;
    void SendDebrisEffect() const;
    bool IsFriendly(ObjHandle hSource) const;
};
