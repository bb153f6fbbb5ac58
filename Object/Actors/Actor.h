#pragma once
// CActor: the base of every character in the world (the player, the AI
// characters, clones and idle figures). It adds to CQelBase what all
// characters share: a CDamage aggregate with health and Kesmir, movement
// speeds and the motion effects that change them, links to the talents that
// act on it or that it casts, accessories attached to nodes of its model,
// spoken dialogue, the alignment group, the levitation limit, the players
// that watch its health, and save/load of all of it.
//
// Actor.cpp holds the core (construction, engine messages, the update,
// trigger words, accessories, stat watchers, save/load); ActorMovement.cpp
// speeds, motion effects, levitation and floating ground; ActorSight.cpp
// sight and alignment; ActorDialogue.cpp spoken dialogue.
#include "Framework/AITimer.h"
#include "Protocol/MessageIds.h"
#include "Actors/Damage.h"
#include "Framework/ILink.h"
#include "Framework/LinkList.h"
#include "Framework/MovedPass.h"
#include "Framework/ObjectQueries.h"
#include "Framework/PtrList.h"
#include "Framework/QelBase.h"

#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>

class CActor;
class CinematicTrigger;

// Every live actor, in construction order.
using CActorList = PtrList<CActor*>;
extern CActorList s_Actors;

// Actor trigger words (upper case) -> command number.
extern CHashTable s_ActorCommands;
enum ActorCommand : int {
    ACTORCMD_TALENTDEATH = 0,      // TALENTDEATH talent
    ACTORCMD_ADDACCESSORY = 1,     // ADDACCESSORY name model skin node
    ACTORCMD_REMOVEACCESSORY = 2,  // REMOVEACCESSORY name
};

// Alignment groups (who is hostile to whom is the AI's decision).
constexpr int32_t ALIGNMENT_GOOD = 0;
constexpr int32_t ALIGNMENT_NEUTRAL = 1;
constexpr int32_t ALIGNMENT_EVIL = 2;
// The group's code in bits 8-15 of the render flags: 5 good, 7 neutral, 6
// evil, 0 for any other value.
uint32_t AlignmentRenderCode(int32_t nGroup);

// The actor lists of the alignment groups (g_ActorGroups): joining appends
// the actor to the list of its group (groups 0-2 only), leaving removes it
// from there when it is listed.
void AddToActorGroup(CActor* pActor);
void RemoveFromActorGroup(CActor* pActor);

// The game object of the handle when its class is the named one or derives
// from it, else null.
CQelBase* QelObjectOfClass(ObjHandle hObject, const char* sClass);

// Masks of SMSG_ACTOR_HEALTH (the ids are in ClientMsgs.h).
constexpr uint8_t ACTORHEALTH_HEALTH = 0x1;
constexpr uint8_t ACTORHEALTH_MAXHEALTH = 0x4;
// Object special effect of an actor's first update (one byte, no data).
constexpr uint8_t SFX_ACTOR_FIRSTUPDATE = 19;

// The object flags every actor gets at precreate: visible, shadow,
// rotateable sprite, bit 7, 0x800, object and world solid, touch notify,
// gravity, stair step, 0x80000.
constexpr uint32_t kActorObjectFlags = 0xF688B;
// Totem number meaning "none".
constexpr int32_t kActorNoTotem = 11;

// OBJMSG_MOTIONEFFECT payload: the MOTION effect's values themselves (int32
// Amount in percent, int32 Affectee, float radius), so that a message never
// carries a pointer into the sender's memory.
void WriteMotionEffect(MessageHandle hWrite, int32_t nAmountPercent, int32_t nAffectee,
                       float fRadius);

// What a spoken line that wants the dialogue window asks of the player and
// of cinematic scenes. Those classes fill these when they exist; an empty
// entry answers "none" / "no".
struct ActorDialogueHooks {
    // The first player's object, 0 when there is none.
    ObjHandle (*m_pfnFirstPlayer)() = nullptr;
    // The cinematic the first player is in, null when none.
    CinematicTrigger* (*m_pfnPlayerCinematic)() = nullptr;
    // CinematicTrigger::Stop.
    void (*m_pfnStopCinematic)(CinematicTrigger* pCinematic) = nullptr;
    // CPlayer::HangUpPhone (bForce) on the first player: true when a call
    // was hung up.
    bool (*m_pfnHangUpPhone)(bool bForce) = nullptr;
    // CinematicTrigger::HasPriorityOver (pThis, pOther).
    int (*m_pfnHasPriorityOver)(CinematicTrigger* pThis, CinematicTrigger* pOther) = nullptr;
    // The cinematic trigger object of a handle (the window's owner), null
    // when the object is none.
    CinematicTrigger* (*m_pfnCinematicOf)(ObjHandle hObject) = nullptr;
    // Its object handle (to open the window for it).
    ObjHandle (*m_pfnHandleOfCinematic)(CinematicTrigger* pCinematic) = nullptr;
    // True while the first player (m_pfnFirstPlayer) plays its second
    // character (kept last: tables are filled in this order).
    bool (*m_pfnFirstPlayerIsAlternate)() = nullptr;
};
extern ActorDialogueHooks g_ActorDialogueHooks;

class CActor : public CQelBase {
public:
    // A motion effect acting on the actor (OBJMSG_MOTIONEFFECT).
    struct MotionInfo {
        CILink* m_pLink;  // to the talent instance that caused it
        float m_fFactor;  // the effect's Amount x 0.01
        float m_fRadius;  // its Float parameter (zones)
        int32_t m_nKind;  // its Affectee: 0 caster and 1 target apply everywhere, others are zones
    };

    CActor();
    ~CActor() override;

    // The actor of a handle, or null when the object is none or not an actor.
    static CActor* FromHandle(ObjHandle hObject);

    // ---- CQelBase operations ------------------------------------------------
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // A watching player's client ends its watch (OBJMSG_UNWATCHSTATS).
    bool TakesClientMessage(uint8_t nId) const override;
    bool IsAttackable() override { return true; }
    void HandleTriggerCommand(const CWordList* pWords, ObjHandle hSender) override;
    // The per-update work (the CBaseState Update of every ENGMSG_UPDATE).
    void Update() override;

    // ---- The actor's own operations ---------------------------------------
    virtual int SetIdle() { return 0; }
    // Ends the actor's line; the value is the one its window was opened
    // with (the player's version reads it, the actor's ignores it).
    virtual void StopDialogue(int32_t nValue = 0);
    virtual void SetAlignment(int32_t nGroup);
    virtual float GetRunSpeed();
    virtual float GetWalkSpeed();
    virtual bool CanSeeObject(ObjHandle hObject);
    virtual bool CanSeePoint(const Vector* pPoint);
    virtual float GetMoveSpeed() { return 0.0f; }
    virtual int TryReflectSpell(ObjHandle hTouching);
    virtual const char* GetIdleAnim() { return "Idle"; }
    virtual const char* GetWalkAnim() { return "Walk"; }
    virtual void OnDeath();
    virtual void OnTouch(ObjHandle hToucher) { TryReflectSpell(hToucher); }

    // ---- Talent bookkeeping (ActorTalents.cpp) ----------------------------------
    // Removing a talent: its OnRemove hook, the object deleted, the link broken.
    void SetCastSpell(ObjHandle hSpellInst);
    void RemoveCastSpell();
    void AddAffectingSpell(ObjHandle hSpellInst);
    ObjHandle FindAffectingSpell(const char* sTalentKey);
    void RemoveAffectingSpells();
    void AddGlyph(ObjHandle hGlyph);
    void SetBlockingSpell(ObjHandle hSpellInst);
    void RemoveBlockingSpell();
    // Who killed the actor (m_Killer, m_nKillKind) from the damager.
    void SetKiller(ObjHandle hDamager);
    void PlayDeathFX(const char* sName);
    // 1 when the talent behind hSource must not harm the actor hActor.
    static int IsSpellFriendly(ObjHandle hActor, ObjHandle hSource);
    ObjHandle CreateReflectObject(float fSize, float fSpeedMultiplier, float fSpeedUpDuration,
                                  ObjHandle hOther);
    void RemoveReflectObject();
    void StartSuppression(int32_t nTotem, float fDuration);
    void EndSuppression();
    void CreateClones(float fDistance, int32_t nAttempts, float fLifetime);
    void RemoveClone(ObjHandle hClone);
    void RemoveClones();

    // ---- Accessories ----------------------------------------------------------
    // Spawns a model named sName and attaches it at the model node sNode ->
    // its handle, or 0 when an argument is null or it cannot be attached.
    ObjHandle AddAccessory(const char* sName, const char* sModel, const char* sSkin,
                           const char* sNode);
    // The first accessory named sName (case ignored) -> its handle (and its
    // link in *ppLink), or 0.
    ObjHandle FindAccessory(const char* sName, CILink** ppLink = nullptr);
    // Removes every accessory named sName.
    void RemoveAccessory(const char* sName);
    // Removes every accessory (the player clears its hands before a swap).
    void RemoveAllAccessories();

    // ---- Motion effects ---------------------------------------------------------
    // Deletes the talents behind the motion entries and frees every entry.
    void RemoveMotionInfos();
    // The multiplier of the motion effects, recomputed (gone talents dropped).
    void UpdateSpeedMultiplier();

    // ---- Dialogue -----------------------------------------------------------
    int PlayDialogueSound(const char* sFile, bool bLocal, bool bAnnounce, bool bFlag1000);
    int PlayDialogue(int32_t nId, bool bAnnounce, float fAdvance);
    int PlayDialogueLine(int32_t nId, const char* sAnim, bool bAnnounce, bool bViaMessage,
                         float fAdvance);
    int PlayDialogueById(int32_t nId, CinematicTrigger* pCinematic, bool bWindow,
                         uint8_t nWindowByte, const char* sSpeaker, const char* sText,
                         const char* sAnim, int32_t nValue, float fAdvance);
    int OpenDialogueWindow(int32_t nId, CinematicTrigger* pCinematic, uint8_t nWindowByte,
                           const char* sSpeaker, const char* sText, int32_t nValue);
    int PlayDialogueString(const char* sText, CinematicTrigger* pCinematic, bool bWindow,
                           uint8_t nWindowByte, const char* sSpeaker, const char* sDialogueText,
                           const char* sAnim, int32_t nValue, float fAdvance);
    void KillDialogueSound();
    // The dialogue id a line id stands for (the id bands of the dialogue
    // folders); ids below 50000 stay as they are.
    static int32_t ConvertDialogueId(int32_t nId);
    // The actor the clients were told is speaking (single player), or null.
    static CActor* GetCurrentSpeaker();

    // ---- Stat watchers ----------------------------------------------------------
    // Player objects that receive this actor's health. They are kept as
    // handles: a player that has gone resolves to no object and is dropped,
    // so the list never holds a dangling pointer.
    // Appends a watcher (not twice) -> false when it could not be added.
    bool AddStatWatcher(ObjHandle hPlayer);
    // Drops the first entry of that player.
    void RemoveStatWatcher(ObjHandle hPlayer);
    // Drops the player from every actor's list (a player going away).
    static void RemoveStatWatcherFromAll(ObjHandle hPlayer);
    // Sends SMSG_ACTOR_HEALTH to the watcher's client.
    void SendHealthTo(ObjHandle hPlayer, uint8_t nStart, uint8_t nMask);
    // Every actor the player watches sends its client both values again (a
    // restored player whose client joins the loaded game).
    static void RenewStatWatchesOf(ObjHandle hPlayer);
    int GetStatWatcherCount() const { return m_StatWatchers.GetCount(); }

    CDamage& GetDamage() { return m_Damage; }

    // ---- Fields, in the actor's order -------------------------------------------
    uint8_t m_bInDialogueWindow;   // the current line opened the dialogue window
    uint8_t m_bDialoguePlaying;    // a sound of PlayDialogue is running
    int32_t m_bDialogueAnnounced;  // the line went to the actor as OBJMSG_PLAYDIALOGUE
    uint8_t m_nSpareByte0;         // saved and restored only
    float m_fSoundRadius;          // radius of the actor's own sounds
    uint32_t m_nSoundPriority;     // priority of the actor's own sounds (byte value)
    SoundHandle m_hDialogueSound;
    CILink m_CastingSpell;    // the talent the cast state is casting now
    CString m_sSubclassText;  // kept for derived classes; saved and restored
    CDamage m_Damage;
    float m_fSpeedMultiplier;  // from the motion effects, every update
    uint32_t m_dwSpare1;       // saved and restored only
    CILink m_ReflectObject;
    uint8_t m_bSuppressed;
    CAITimer m_SuppressTimer;
    int32_t m_nSuppressTotem;
    ObjHandle m_hSuppressFX;
    float m_fWalkSpeed;
    float m_fRunSpeed;
    CILink m_Killer;
    int32_t m_nKillKind;         // 0 actor, 1 talent caster, 2 weapon owner, 3 none
    CILink m_SummonedCreature1;  // creatures the actor's talents summoned; removed at death
    CILink m_SummonedCreature2;
    float m_fReflectChance;
    float m_fReflectPower;
    CILinkList m_Accessories;  // pooled links to the attached accessory objects
    uint8_t m_bPushable;       // talent pushes act on the actor while set (1 at construction)
    float m_fAdvanceTime;      // when the dialogue advances after the sound
    CAITimer m_DialogueTimer;
    uint8_t m_bLevitating;
    CILink m_Levitation;  // the levitating talent
    Vector m_vLevitateStart;
    float m_fLevitateRange;
    PtrList<ObjHandle> m_StatWatchers;  // player objects watching the health
    int32_t m_nSentHealth;
    int32_t m_nSpareSent1;
    int32_t m_nSentMaxHealth;
    int32_t m_nSpareSent2;
    CILinkList m_AffectingSpells;       // talents acting on the actor (pooled links)
    CILink m_CastSpell;                 // the talent the actor is casting
    CILink m_BlockingSpell;             // the actor's blocking talent
    float m_fZoneSpeedFactor;           // the factor inside a motion zone's radius
    float m_fSpareFloat;                // saved and restored only
    uint32_t m_dwSpare2;                // saved and restored only
    CILink m_SpareLink;                 // saved and restored only
    int32_t m_nAlignment;               // ALIGNMENT_*
    CActorList::Node* m_pActorNode;     // the actor's entry in s_Actors
    PtrList<CILink*> m_Clones;          // heap links to the actor's clones
    uint32_t m_dwSpare3;                // saved and restored only
    uint8_t m_bSpareByte2;              // saved and restored only
    int32_t m_nSerial;                  // from a counter that rises by one per actor
    PtrList<int32_t> m_FriendlyTotems;  // totems whose talents do not harm the actor
    CILinkList m_Glyphs;                // the actor's glyph talents (pooled links)
    PtrList<MotionInfo*> m_MotionInfos;
    int32_t m_bInvisible;         // an invisibility talent works on the actor (not saved)
    CMovedPassEntry m_MovedPass;  // the actor's place in the shell's moved pass

protected:
    // The actor's save block (after CQelBase's) and its reading; Load -> false
    // when the record is damaged (a count or a string that does not fit
    // what the record holds); the actor then keeps what it read so far.
    void Save(MessageHandle hWrite);
    bool Load(MessageHandle hRead);

private:
    void OnFirstUpdate();
    void OnAnimKey(const char* sKey);
    void DetachAccessoryOf(ObjHandle hGone);
    void TalentDeath(const char* sTalent);
    void FreeLinkList(CILinkList& list);
    void FreeClones(bool bDeleteObjects);
    void UpdateLevitation();
    void UpdateDialogue();
    void UpdateStatWatchers();
    void UpdateFloatingGround();
    void OnMotionEffect(ObjHandle hSender, MessageHandle hRead);
    // The talent messages; true when the message went to the blocking talent.
    bool OnTalentMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead);
    void RemoveTalentObject(ObjHandle hSpellInst);
    bool LoadLinkList(MessageHandle hRead, CILinkList& list, uint32_t nCount, bool bSkipEmpty);
};

DECLARE_CLASS_RECORD(CActor);
