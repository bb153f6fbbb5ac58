#pragma once
// CSpellInst: the live instance of a cast talent. It binds itself to a
// definition of the talent table, a caster, an owner and a target, runs the
// definition's phases (the first is the cast phase, the last the resolution
// phase, those between the active phases), starts and ticks their effects,
// moves as a projectile, shield, glyph or plain effect, tells the clients
// about each stage and keeps its state across a saved game.
//
// SpellInst.cpp holds the life (set-up, phases, the state updates, removal
// and clean-up); SpellInstMessages.cpp the special-effect messages, the
// engine and object messages and the glyphs; SpellInstMotion.cpp motion,
// touches, the push, shield absorption and save/load; SpellInstQueries.cpp
// the module-wide services that make and remove instances.
#include "Actors/Damage.h"
#include "Actors/Motion.h"
#include "Framework/AITimer.h"
#include "Framework/ILink.h"
#include "Framework/LinkList.h"
#include "Framework/MovedPass.h"
#include "Framework/PtrList.h"
#include "Framework/QelBase.h"
#include "Talents/BaseEffect.h"
#include "Talents/SpellDef.h"

#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

#include "zSList.h"

#include <cstdint>

class CActor;
class CSpellInst;

// Every live talent instance in construction order, until its clean-up.
using CSpellInstList = PtrList<CSpellInst*>;
extern CSpellInstList s_SpellInstList;
// The serial number the next set-up takes (saved with every instance).
extern int32_t s_nNextSpellSerial;

// Instances allowed at once: a set-up beyond this is refused (a talent that
// spawns itself would otherwise double the instances every frame).
constexpr int kMaxSpellInstances = 1024;

// The states of an instance.
constexpr int32_t SPELLSTATE_IDLE = 1;
constexpr int32_t SPELLSTATE_CAST = 2;
constexpr int32_t SPELLSTATE_PHASE = 3;
constexpr int32_t SPELLSTATE_RESOLUTION = 4;
constexpr int32_t SPELLSTATE_NEW = 5;  // constructed, not started

// Touch handling (m_nTouchMode).
constexpr int32_t SPELLTOUCH_NONE = 0;
constexpr int32_t SPELLTOUCH_BLOCKING = 1;
constexpr int32_t SPELLTOUCH_GLYPH = 2;
constexpr int32_t SPELLTOUCH_PROJECTILE = 3;

// Push modes (m_nPushMode).
constexpr int32_t SPELLPUSH_NONE = 0;
constexpr int32_t SPELLPUSH_ENVEFFECT = 1;
constexpr int32_t SPELLPUSH_VOLUME = 2;

// Special effects of the stages (first byte).
constexpr uint8_t SFX_SPELL_CAST = 11;
constexpr uint8_t SFX_SPELL_PHASE = 12;
constexpr uint8_t SFX_SPELL_RESOLUTION = 14;

// The fastest a talent push leaves an object (units per second).
constexpr float kMaxPushSpeed = 500.0f;
// Object flags a launched projectile gets (touch notify and world solid
// among them).
constexpr uint32_t kProjectileFlags = 0x4014008;
// Create flags every instance gets at precreate.
constexpr uint32_t kSpellInstCreateFlags = 0x9000000;

// One started effect that still ticks: its timer and the effect (which
// belongs to the definition).
struct RunningEffect {
    CAITimer m_Timer;
    CBaseEffect* m_pEffect = nullptr;
};

class CSpellInst : public CQelBase {
    DECLARE_STATE_MAP(CSpellInst, CQelBase)

public:
    CSpellInst();
    ~CSpellInst() override;

    // The instance of a handle, or null when the object is none or not a
    // talent instance.
    static CSpellInst* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // Undoes what the talent did before the object goes. It may run more
    // than once; a second run finds nothing left to do.
    virtual void Cleanup();

    // CBaseState hooks (UpdateState and ExitState go through the state map).
    void Update() override;
    void PostUpdate() override;

    // ---- Life -------------------------------------------------------------
    // Binds a fresh instance; false leaves a half-bound object that the
    // caller removes.
    bool Setup(const char* sKey, ObjHandle hCaster, ObjHandle hOwner, ObjHandle hTarget,
               const Vector* pPos, bool bExplicitTarget);
    void StartCast();
    // 0 enters the first active phase (or stays), n moves n phases on.
    void NextPhase(uint8_t nStep);
    // Enters the resolution phase.
    void Finish();
    bool IsRunning() const;
    void SendFx();
    // Called by the actor, player and AI code just before they remove an
    // instance. Nothing here.
    void OnRemove() {}
    CActor* GetTargetActor() const;
    // Removes the object (the engine destroys it after the current message)
    // and marks it: a removed instance starts, ticks, moves and sends
    // nothing more.
    void Remove();
    bool IsRemoved() const { return m_bRemoved != 0; }

    // ---- Glyphs -------------------------------------------------------------
    void TriggerGlyph(ObjHandle hToucher);

    // ---- Effects (executed by the effect code) ---------------------------------
    void StartDueEffects();
    void TickEffects();
    // After a load: starts again the current phase's effects that were running.
    void RestartEffects();
    // The effect's target: the target when linked, else the hit object.
    ObjHandle ResolvedTarget() const;
    // Seconds since the current phase (or cast, or resolution) began.
    float PhaseTime() const;

    // ---- Reflection -------------------------------------------------------------
    // Sends the talent back from hReflector: its point becomes the
    // reflector's position; when it works for some object O it now works for
    // the reflector, falls back on O as its hit object (and with
    // bClearTotem loses its totem) and forgets the objects it met; its
    // motion turns round at the given speed.
    void TurnBack(ObjHandle hReflector, bool bClearTotem, float fSpeed);

    // ---- Queries of the definition ------------------------------------------------
    CSpellDef* GetDef() const { return m_pSpellDef; }
    int32_t GetSubType() const { return m_pSpellDef ? m_pSpellDef->m_nSubType : -1; }
    int32_t GetSpellType() const { return m_pSpellDef ? m_pSpellDef->m_nSpellType : -1; }
    uint32_t GetSpellBits() const { return m_pSpellDef ? m_pSpellDef->m_dwSpellBits : 0; }
    // The modifier this instance runs with (set-up may make a push talent
    // non-binding for itself without touching the shared definition).
    bool IsBinding() const { return m_nModifier == MODIFIER_BINDING; }
    bool IsSelf() const { return GetSpellType() == SPELLTYPE_SELF; }
    bool IsLobbed() const { return m_pSpellDef && m_pSpellDef->m_fYVelocity != 0.0f; }
    // The definition's phase at the current phase position (null without one).
    CBaseSpellDef::Phase* GetCurrentPhase() const;
    CDamage& GetDamage() { return m_Damage; }
    CMotion& GetMotion() { return m_Motion; }

    // ---- Fields, in the instance's order ----------------------------------------------
    int32_t m_nPushMode;
    float m_fPushRadius;
    float m_fPushStrength;
    int32_t m_bSkipRemoveHook;
    CILink m_hTarget;
    CILink m_hHitObject;
    CILink m_hCaster;
    CILink m_hOwner;
    CMotion m_Motion;
    CAITimer m_PhaseTimer;
    CAITimer m_LifeTimer;
    CAITimer m_SpanTimer;
    uint8_t m_bPhasesEntered;
    CDamage m_Damage;
    Vector m_vPoint;
    CSpellDef* m_pSpellDef;
    int32_t m_nSerial;
    char m_sSpawnKey[256];
    int32_t m_nPhaseIndex;
    int32_t m_nMiddlePhases;
    CILink m_hDamageObject;
    CAITimer m_ActivateTimer;
    float m_fStateTime;
    int32_t m_bVelocityPending;
    Vector m_vPendingVelocity;
    Vector m_vStartPos;
    int32_t m_nDefTotem;
    int32_t m_bShieldImpact;
    char m_sShieldImpactFx[256];
    int32_t m_nTouchMode;
    zSList m_RunningEffects;        // RunningEffect*, owned
    zSListIter* m_pPendingEffects;  // next effect of the phase to start; owned; null when none
    CILink m_hEnvEffect;
    int32_t m_bResendFx;
    int32_t m_nPhasePos;  // position in the definition's phase list (circular)
    CSpellInstList::Node* m_posInstanceList;
    Vector m_vTouchPos;
    int32_t m_bLevitating;
    int32_t m_nTotem;
    CILinkList m_DamagedList;  // pooled links to objects already hurt once
    int32_t m_bRevealed;
    CILinkList m_HitBy;  // pooled links to instances that hit this one
    // The modifier the instance runs with (saved as one byte).
    int32_t m_nModifier;
    // The owner's handle kept beside the link: the engine clears a link
    // before it tells the holder, so the owner's going is recognised by it.
    ObjHandle m_hOwnerHandle;
    int32_t m_bRemoved;
    CMovedPassEntry m_MovedPass{this, MOVEDPASS_TALENTS};  // the shell's moved pass
    // Raised whenever the running list is emptied: an action that changed
    // the phase under the effect loop ends that loop.
    uint32_t m_nEffectsEpoch;

protected:
    // State updates (the state map's entries).
    void UpdateCast();
    void UpdatePhase();
    void UpdateResolution();
    void ExitPhase();

private:
    // Phase positions.
    int32_t PhaseCount() const;
    CBaseSpellDef::Phase* PhaseAt(int32_t nPos) const;
    void StepPhase(int32_t nStep);
    // Starts the effect list of the current phase (running effects dropped).
    void BeginPhaseEffects();
    void ClearRunningEffects();
    void FreePendingEffects();
    void Release();
    void UpdateShield();
    void StartUnstarted();
    void LinkOwner(ObjHandle hOwner);
    void JoinHiddenList();
    void LeaveHiddenList();
    // Visibility restore of an invisibility talent (on the caster).
    void RestoreVisibility();
    void FreeLinkList(CILinkList& list);

    // Effect actions (SpellEffects.cpp).
    // The prelude before a start: true when it removed the instance.
    bool StartPrelude();
    // The start, tick or end action of an effect; RunEffectAction calls one
    // with the engine and the effect's target (nothing without either the
    // engine or the effect).
    using EffectAction = void (CSpellInst::*)(EngineServer* e, const CBaseEffect* pEffect,
                                              ObjHandle hTarget);
    void RunEffectAction(EffectAction pfnAction, const CBaseEffect* pEffect);
    void StartEffect(EngineServer* e, const CBaseEffect* pEffect, ObjHandle hTarget);
    void TickEffect(EngineServer* e, const CBaseEffect* pEffect, ObjHandle hTarget);
    void EndEffect(EngineServer* e, const CBaseEffect* pEffect, ObjHandle hTarget);
    // Starts the effect and, unless the start removed the instance or
    // changed its phase, appends its running record -> false when the
    // effect loop must stop.
    bool StartAndRun(const CBaseEffect* pEffect);
    void AlterAttributes(const CAlterAttributes& e);
    void ApplyAttribute(const CAlterAttributes& e, ObjHandle hObject);
    void ApplyInvisibility(const CAlterAttributes& e, ObjHandle hObject);
    Vector AccelerationPush(const CAlterAttributes& e) const;
    void AttachDamageObject(const CAttachDamageObject& e);
    void Summon(const CSummon& e);
    void SpawnSpell(const CSpawnSpell& e);
    void BreakShields();
    void MakeEnvEffect(const CEnviroEffect& e);
    void Suppress(const CSupress& e);

    // Messages.
    void OnFirstUpdate();
    void OnOwnerGone();
    void OnKilled(MessageHandle hRead);

    // Motion, touches, push, absorption, save (SpellInstMotion.cpp).
    void Launch();
    void Home();
    void OnTouchNotify(ObjHandle hToucher);
    void OnProjectileTouch(ObjHandle hToucher);
    void Bounce();
    void Push(CContainerContact* pContact);
    void Absorb(ObjHandle hSender, MessageHandle hRead);
    void Save(MessageHandle hWrite);
    bool Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CSpellInst);

// ---------------------------------------------------------------------------
// Module-wide services around instances.
// ---------------------------------------------------------------------------
// The talent behind a source object: the source itself when it is a talent
// instance, or (with bThroughEnvEffect) the talent instance of an
// environmental area. Null when there is none.
CSpellInst* SpellInstBehind(ObjHandle hSource, bool bThroughEnvEffect);
// The object's position; the origin for no object.
Vector ObjectPositionOf(ObjHandle hObject);
// Removes an object a talent made: an environmental tile takes its area
// with it, an area goes, and a talent instance goes only while it holds an
// area of its own.
void RemoveSpellObject(ObjHandle hObject);
// The alpha an INVISIBILITY effect gives at fNow: fAmount until the last
// tenth of its duration, then fading; always within 1.0 to 255.0.
float InvisibilityAlpha(float fAmount, float fPhaseStart, float fEffectStart, float fDuration,
                        float fNow);
// Removes every AI character that a player summoned.
void RemovePlayerSummons();
