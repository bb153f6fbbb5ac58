#include "AI/AIBrain.h"

#include "AI/AIAttackTasks.h"
#include "AI/AIBase.h"
#include "AI/AIBaseTasks.h"
#include "AI/AIMoveTasks.h"
#include "AI/AIUtilities.h"
#include "AI/PathMgr.h"
#include "Actors/Actor.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Shell/ServerShell.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"

#include <runtime/CrtRandom.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr float kPi = 3.14159265358979f;

// lo + r x (hi - lo) with r drawn from the module's generator.
float DrawBetween(float fLow, float fHigh)
{
    return fLow + BrainDraw() * (fHigh - fLow);
}

float HorizontalRadius(ObjHandle hObject)
{
    Vector e{};
    if (g_pEngine && hObject)
        g_pEngine->GetExtents(hObject, &e);
    return std::sqrt(e.x * e.x + e.z * e.z);
}

// A sound from the character: radius, priority 0, no loop, the handle kept
// or not, full volume.
void PlayFromCharacter(CAIBase* pAI, const CString& sSound, float fRadius, bool bKeepHandle)
{
    PlaySoundFromObject(pAI->m_hObject, sSound, fRadius, 0, false, bKeepHandle, false, 100);
}

}  // namespace

float BrainDraw()
{
    return static_cast<float>(crt::Rand()) / 32767.0f;
}

float TimerSecondsLeft(const CAITimer& timer)
{
    return timer.IsDone() ? 0.0f : timer.m_fDuration - timer.GetElapsed();
}

float EdgeDistance(ObjHandle hA, ObjHandle hB)
{
    const Vector a = ObjectPositionOf(hA);
    const Vector b = ObjectPositionOf(hB);
    return VecMag(VecSub(a, b)) - HorizontalRadius(hA) - HorizontalRadius(hB);
}

CAIBrain::CAIBrain()
    : m_nMood(AIMOOD_NONE),
      m_bCircleSide(0),
      m_nAttackCount(0),
      m_fReserved(0.0f),
      m_nCoverNode(kNoPathNode),
      m_bIdleFlag(0),
      m_bWanderPause(0),
      m_bMoodFlag(0),
      m_fMinWanderRange(0.0f),
      m_fMaxWanderRange(0.0f),
      m_fMaxWanderArc(0.0f),
      m_fWanderTime(0.0f),
      m_nPatrolNode(kNoPathNode),
      m_nTargetCheckFrame(0),
      m_nHint(-1),
      m_bHintFired(0),
      m_bFallBackWindow(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(BRAINSTATE_AGGRESSIVE, &CAIBrain::UpdateAggressive, nullptr);
        s_StateMap.Set(BRAINSTATE_TACTICAL, &CAIBrain::UpdateTactical, nullptr);
        s_StateMap.Set(BRAINSTATE_HOLD, &CAIBrain::UpdateHold, nullptr);
        s_StateMap.Set(BRAINSTATE_PANIC, &CAIBrain::UpdatePanic, nullptr);
        s_StateMap.Set(BRAINSTATE_AGGRESSIVE_WALK, &CAIBrain::UpdateAggressive, nullptr);
        s_StateMap.Set(BRAINSTATE_IDLE, &CAIBrain::UpdateIdle, &CAIBrain::ExitIdle);
        s_StateMap.Set(BRAINSTATE_NONE, &CAIBrain::UpdateNone, nullptr);
        s_StateMap.Set(BRAINSTATE_WANDER, &CAIBrain::UpdateWander, nullptr);
        s_StateMap.Set(BRAINSTATE_FOLLOW, &CAIBrain::UpdateFollow, nullptr);
        s_StateMap.Set(BRAINSTATE_PATROL, &CAIBrain::UpdatePatrol, nullptr);
        s_StateMap.Set(BRAINSTATE_WARNING, &CAIBrain::UpdateWarning, nullptr);
        s_StateMap.Set(BRAINSTATE_ADVANCE, &CAIBrain::UpdateAdvance, nullptr);
        s_StateMap.Set(BRAINSTATE_ATTACK, &CAIBrain::UpdateAttack, &CAIBrain::ResetAttackTimer);
        s_StateMap.Set(BRAINSTATE_FIRE, &CAIBrain::UpdateFire, &CAIBrain::ResetAttackTimer);
        s_StateMap.Set(BRAINSTATE_DODGE, &CAIBrain::UpdateDodge, nullptr);
        s_StateMap.Set(BRAINSTATE_FALLBACK, &CAIBrain::UpdateFallBack,
                       &CAIBrain::ResetAdvanceTimer);
        s_StateMap.Set(BRAINSTATE_CIRCLE, &CAIBrain::UpdateCircle, &CAIBrain::ResetCircleTimer);
        s_StateMap.Set(BRAINSTATE_CHASE, &CAIBrain::UpdateChase, nullptr);
        s_StateMap.Set(BRAINSTATE_CLOSEIN, &CAIBrain::UpdateCloseIn, nullptr);
        s_StateMap.Set(BRAINSTATE_FEINT, &CAIBrain::UpdateFeint, nullptr);
        s_StateMap.Set(BRAINSTATE_FLEE, &CAIBrain::UpdateFlee, nullptr);
        s_StateMap.Set(BRAINSTATE_TAKECOVER, &CAIBrain::UpdateTakeCover,
                       &CAIBrain::ResetAdvanceTimer);
        s_StateMap.Set(BRAINSTATE_TAUNT, &CAIBrain::ReenterMood, nullptr);
        s_StateMap.Set(BRAINSTATE_PAIN, &CAIBrain::UpdatePain, nullptr);
        // The knock-back's friction only fades its slide: leaving the state
        // by any way takes it back.
        s_StateMap.Set(BRAINSTATE_KNOCKBACK, &CAIBrain::UpdateKnockBack, &CAIBrain::ExitKnockBack);
        s_StateMap.Set(BRAINSTATE_WATCH, &CAIBrain::UpdateWatch, nullptr);
        s_StateMap.Set(BRAINSTATE_HOSTAGE, &CAIBrain::UpdateHostage, nullptr);
        s_StateMap.DeclareStates(BRAINSTATE_INITIAL + 1);
    }
    m_nState = BRAINSTATE_INITIAL;
}

CAIBrain::~CAIBrain()
{
    ReleaseCoverNode();
    m_CounterTalent.Unlink();
    m_pAI = nullptr;
}

int CAIBrain::Start(CAIBase* pAI, const void* pParams)
{
    CAIState::Start(pAI, pParams);
    if (BeginMoodIdle())
        return 1;
    return BeginMoodNone();
}

// ---- Moods -------------------------------------------------------------------

int CAIBrain::SetMood(int32_t nMood)
{
    if (nMood != m_nMood)
        ResetTargetCheck();
    m_nMood = nMood;
    switch (nMood) {
    case AIMOOD_AGGRESSIVE: return BeginMoodAggressive();
    case AIMOOD_TACTICAL: return BeginMoodTactical();
    case AIMOOD_HOLD: return BeginMoodHold();
    case AIMOOD_PANIC: return BeginMoodPanic();
    case AIMOOD_AGGRESSIVE_WALK: return BeginMoodAggressiveWalk();
    case AIMOOD_IDLE: return BeginMoodIdle();
    case AIMOOD_NONE: return BeginMoodNone();
    case AIMOOD_WANDER: return BeginMoodWander();
    case AIMOOD_FOLLOW: return BeginMoodFollow();
    case AIMOOD_PATROL: return BeginMoodPatrol();
    default: return 0;
    }
}

int CAIBrain::ReactInMood()
{
    switch (m_nMood) {
    case AIMOOD_AGGRESSIVE: return ReactMoodAggressive();
    case AIMOOD_TACTICAL: return ReactMoodTactical();
    case AIMOOD_HOLD: return ReactMoodHold();
    case AIMOOD_PANIC: return ReactMoodPanic();
    case AIMOOD_AGGRESSIVE_WALK: return ReactMoodAggressiveWalk();
    case AIMOOD_IDLE: return ReactMoodIdle();
    case AIMOOD_NONE: return ReactMoodNone();
    case AIMOOD_WANDER: return ReactMoodWander();
    case AIMOOD_FOLLOW: return ReactMoodFollow();
    case AIMOOD_PATROL: return ReactMoodPatrol();
    default: return 0;
    }
}

bool CAIBrain::MoodLocked(int32_t nMood) const
{
    return m_pAI && m_pAI->m_bMoodLock && m_nMood != nMood;
}

int CAIBrain::EnterMood(int32_t nMood, int32_t nState)
{
    ExitState();
    m_nState = nState;
    m_nMood = nMood;
    return 1;
}

int CAIBrain::EnterState(int32_t nState)
{
    ExitState();
    m_nState = nState;
    return 1;
}

int CAIBrain::BeginPlainMood(int32_t nMood, int32_t nState, int32_t nRun)
{
    if (!m_pAI || MoodLocked(nMood))
        return 0;
    if (nRun >= 0)
        m_pAI->m_bRun = nRun;
    return EnterMood(nMood, nState);
}

int CAIBrain::BeginMoodAggressive()
{
    return BeginPlainMood(AIMOOD_AGGRESSIVE, BRAINSTATE_AGGRESSIVE, 1);
}

int CAIBrain::BeginMoodTactical()
{
    return BeginPlainMood(AIMOOD_TACTICAL, BRAINSTATE_TACTICAL, 1);
}

int CAIBrain::BeginMoodHold()
{
    return BeginPlainMood(AIMOOD_HOLD, BRAINSTATE_HOLD, -1);
}

int CAIBrain::BeginMoodPanic()
{
    return BeginPlainMood(AIMOOD_PANIC, BRAINSTATE_PANIC, -1);
}

int CAIBrain::BeginMoodAggressiveWalk()
{
    return BeginPlainMood(AIMOOD_AGGRESSIVE_WALK, BRAINSTATE_AGGRESSIVE_WALK, -1);
}

int CAIBrain::BeginMoodIdle()
{
    if (!m_pAI || MoodLocked(AIMOOD_IDLE))
        return 0;
    CAIBase* pAI = m_pAI;
    pAI->m_Movement.Stop();
    m_nMood = AIMOOD_IDLE;
    pAI->m_bRun = 0;
    if (pAI->CurrentTaskType() != AITASK_IDLE)
        pAI->StartTask(AITASK_IDLE, nullptr, 0);
    m_bIdleFlag = 0;
    m_bMoodFlag = 0;
    return EnterMood(AIMOOD_IDLE, BRAINSTATE_IDLE);
}

int CAIBrain::BeginMoodNone()
{
    return BeginPlainMood(AIMOOD_NONE, BRAINSTATE_NONE, -1);
}

int CAIBrain::BeginMoodWander()
{
    if (!m_pAI || MoodLocked(AIMOOD_WANDER))
        return 0;
    CAIBase* pAI = m_pAI;
    pAI->m_bRun = 0;
    m_fWanderTime = pAI->GetAttributeFloat("WanderTime", 2.0f);
    m_fMinWanderRange = pAI->GetAttributeFloat("MinWanderRange", 250.0f);
    m_fMaxWanderRange = pAI->GetAttributeFloat("MaxWanderRange", 1000.0f);
    m_fMaxWanderArc = pAI->GetAttributeFloat("MaxWanderArc", 45.0f) * kPi / 180.0f;
    m_rWanderHeading = Rotation{};
    m_WanderTimer.Start(m_fWanderTime);
    m_bWanderPause = 1;
    return EnterMood(AIMOOD_WANDER, BRAINSTATE_WANDER);
}

int CAIBrain::BeginMoodFollow()
{
    return BeginPlainMood(AIMOOD_FOLLOW, BRAINSTATE_FOLLOW, 1);
}

int CAIBrain::BeginMoodPatrol()
{
    if (!m_pAI || MoodLocked(AIMOOD_PATROL))
        return 0;
    m_pAI->m_bNoRetreat = 1;
    m_pAI->m_bRun = 1;
    return EnterMood(AIMOOD_PATROL, BRAINSTATE_PATROL);
}

// ---- Frame -----------------------------------------------------------------------

void CAIBrain::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return;
    ObjHandle hAttacker = pAI->m_Killer.m_hTarget;
    ObjHandle hTarget = pAI->m_hTarget.m_hTarget;

    // Revenge on the last attacker; friendly fire of an unsummoned
    // character of the group is forgiven.
    if (hAttacker && hAttacker != hTarget) {
        if (CActor* pAttacker = CActor::FromHandle(hAttacker)) {
            const CAIBase* pOther = CAIBase::FromHandle(hAttacker);
            if (pAttacker->m_nAlignment == pAI->m_nAlignment && pOther && !pOther->m_bSummoned) {
                pAI->m_Killer.Unlink();
            } else if (!pAttacker->GetDamage().IsDead() && pAI->IsEnemy(pAttacker)) {
                pAI->SetTarget(hAttacker, 0);
                hTarget = hAttacker;
                pAI->m_nTargetVisibility = TARGETVIS_FULL;
                pAI->m_vTargetPos = ObjectPositionOf(hAttacker);
            }
        }
    }

    if (hTarget) {
        if (CActor* pTarget = CActor::FromHandle(hTarget)) {
            bool bGone = false;
            if (pTarget->m_nLastMoveFrame > m_nTargetCheckFrame) {
                if (pTarget->GetDamage().IsDead()) {
                    bGone = true;
                } else {
                    if (pAI->m_nTargetVisibility != TARGETVIS_NONE)
                        pAI->m_nPrevTargetVisibility = pAI->m_nTargetVisibility;
                    if (hTarget != pAI->m_Killer.m_hTarget) {
                        pAI->m_nTargetVisibility = pAI->GetVisibility(hTarget);
                        if (pAI->m_nTargetVisibility != TARGETVIS_NONE)
                            pAI->m_vTargetPos = ObjectPositionOf(hTarget);
                    }
                }
            }
            m_nTargetCheckFrame = g_pServerShell ? g_pServerShell->GetFrame() : 0;
            if (bGone)
                pAI->SetTarget(0, 0);
        }
    }

    if (m_nHint != -1 && m_HintTimer.IsDone()) {
        FireHint();
        m_nHint = -1;
        m_bHintFired = 1;
    }
}

void CAIBrain::PostUpdate()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    pAI->m_bWasHit = 0;
    if (pAI->IsTaskDone() && !pAI->m_pNextTask)
        pAI->StartTask(AITASK_IDLE, nullptr, 0);
}

int CAIBrain::React()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    if (ReactInMood())
        return 1;
    if (!m_pAI)
        return 1;
    if (pAI->m_bWasHit && pAI->m_HitTimer.GetElapsed() < 0.5f && pAI->m_bCanFeelPain && BeginPain())
        return 1;
    if (pAI->m_pCurTask && pAI->m_pCurTask->IsAttached())
        return 0;
    SetMood(m_nMood);
    return 1;
}

int CAIBrain::Perceive()
{
    if (!m_pAI)
        return 0;
    m_pAI->LookForTalents();
    if (ReactToTalents())
        return 1;
    if (m_pAI)
        m_pAI->LookForTargets();
    return 0;
}

CActor* CAIBrain::TargetActor() const
{
    return m_pAI ? CActor::FromHandle(m_pAI->m_hTarget.m_hTarget) : nullptr;
}

CActor* CAIBrain::VisibleTarget() const
{
    CActor* pTarget = TargetActor();
    return pTarget && m_pAI->m_nTargetVisibility != TARGETVIS_NONE ? pTarget : nullptr;
}

int CAIBrain::TrySelfHeal()
{
    CAIBase* pAI = m_pAI;
    CSpellDef* pHeal = nullptr;
    if (pAI->FindTalentUses(SPELLBIT_SELF | SPELLBIT_CASTER_HEALTH, &pHeal, 1) < 1 || !pHeal)
        return 0;
    if (!(BrainDraw() < 1.0f / (TimerSecondsLeft(m_HealTimer) + 1.0f)))
        return 0;
    m_HealTimer.Start(pAI->m_fHealTime);
    AITaskCastParams params{pHeal->m_sKey.c_str(), pAI->m_hObject, Vector{}, 0};
    return pAI->StartTask(AITASK_CAST, &params, 0) ? 1 : 0;
}

int CAIBrain::ReactMoodAggressive()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    Perceive();
    if (!m_pAI)
        return 0;
    CActor* pTarget = TargetActor();
    if (!pTarget)
        return 0;
    if (pAI->m_nTargetVisibility == TARGETVIS_NONE) {
        if (pAI->m_nPrevTargetVisibility != TARGETVIS_NONE && m_nState != BRAINSTATE_CHASE)
            return BeginChase();
        return 0;
    }
    pAI->m_Movement.SetFaceTarget(1, 0);

    // A shield when hit and no blocking talent holds.
    CSpellDef* pShield = nullptr;
    if (pAI->m_bWasHit && pAI->FindTalentUses(SPELLBIT_SHIELD, &pShield, 1) > 0 && pShield &&
        !(pShield->m_dwSpellBits & SPELLBIT_REFLECT)) {
        const CSpellInst* pBlocking = CSpellInst::FromHandle(pAI->m_BlockingSpell.m_hTarget);
        if (!pBlocking || !pBlocking->GetDef()) {
            if (BrainDraw() < 1.0f / (TimerSecondsLeft(m_ShieldTimer) + 1.0f)) {
                m_ShieldTimer.Start(pAI->m_fShieldTime);
                AITaskCastParams params{pShield->m_sKey.c_str(), pAI->m_hObject, Vector{}, 0};
                if (pAI->StartTask(AITASK_CAST, &params, 0))
                    return 1;
            }
        }
    }

    CDamage& damage = pAI->GetDamage();
    if (damage.GetMaxHealth() > 0.0f && damage.GetHealth() / damage.GetMaxHealth() >= 0.5f)
        return 0;
    if (BrainDraw() >= 0.5f)
        return 0;
    if (TrySelfHeal())
        return 1;
    if (pAI->m_bNoRetreat)
        return 0;
    if (pAI->GetAttributeFloat("FleeDamageChance", 0.5f) > BrainDraw())
        return BeginMoodTactical();
    return 0;
}

int CAIBrain::ReactMoodTactical()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    Perceive();
    if (!m_pAI)
        return 0;
    CDamage& damage = pAI->GetDamage();
    const float h =
        damage.GetMaxHealth() > 0.0f ? damage.GetHealth() / damage.GetMaxHealth() : 0.0f;
    if (h > 0.5f) {
        if (pAI->GetAttributeFloat("FaceDamageChance", 0.5f) > BrainDraw())
            return BeginMoodAggressive();
    } else if (TrySelfHeal()) {
        return 1;
    }
    if (!TargetActor())
        return 0;
    if (h < 0.25f && pAI->GetAttributeFloat("FleeDamageChance", 0.5f) > BrainDraw())
        return BeginFallBack();
    if (!pAI->m_bWasHit)
        return 0;
    return BrainDraw() > 0.5f ? BeginFallBack() : BeginAttack();
}

int CAIBrain::ReactMoodIdle()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    if (pAI->m_bWasHit && BeginMoodAggressive())
        return 1;
    Perceive();
    if (m_pAI && TargetActor() && pAI->m_nTargetVisibility == TARGETVIS_NONE)
        pAI->SetTarget(0, 0);
    return 0;
}

// ---- Mood updates ------------------------------------------------------------------

void CAIBrain::TauntSound(bool bRestartWithoutSound)
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !m_AggressiveTauntTimer.IsDone() ||
        !(pAI->GetAttributeFloat("TauntChance", 0.5f) < BrainDraw()))
        return;
    const CString sSound = pAI->GetRandomSound("taunt", 1);
    if (sSound.IsEmpty() && !bRestartWithoutSound)
        return;
    if (!sSound.IsEmpty())
        PlaySoundFromObject(pAI->m_hObject, sSound, 2500.0f, 0, false, true, false, 100);
    m_AggressiveTauntTimer.Start(pAI->GetAttributeFloat("NextTauntTime", 10.0f));
}

void CAIBrain::UpdateAggressive()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    TauntSound();
    CActor* pTarget = VisibleTarget();
    if (!pTarget)
        return;
    ChooseAttackModeForTarget();
    const float d = EdgeDistance(pAI->m_hObject, pTarget->m_hObject);
    auto chaseOrAdvance = [&]() {
        // A started chase goes on to the attack draw.
        return !BeginChase() && BeginAdvance();
    };
    if (d > pAI->m_fMaxAttackRange && chaseOrAdvance())
        return;
    if (pAI->m_fMinAttackRange > 0.0f && d < pAI->m_fMinAttackRange) {
        if (m_FallBackTimer.IsDone() &&
            BrainDraw() < pAI->GetAttributeFloat("FallBackChance", 0.2f) && BeginFallBack())
            return;
        pAI->SelectAttackMode(pAI->m_hWeapon.m_hTarget ? ATTACKMODE_MELEE : ATTACKMODE_FIST);
        if (d > pAI->m_fMaxAttackRange && chaseOrAdvance())
            return;
    }
    if (m_AttackTimer.IsDone() && BrainDraw() < pAI->GetAttributeFloat("AttackChance", 0.5f) &&
        BeginAttack())
        return;
    if (m_AdvanceTimer.IsDone() && BrainDraw() < pAI->GetAttributeFloat("AdvanceChance", 0.5f))
        BeginAdvance();
}

void CAIBrain::UpdateTactical()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    CActor* pTarget = TargetActor();
    if (!pAI || !pTarget)
        return;
    ChooseAttackModeForTarget();
    const float d = EdgeDistance(pAI->m_hObject, pTarget->m_hObject);
    if (pAI->m_nTargetVisibility != TARGETVIS_FULL) {
        if (!BeginCloseIn()) {
            pAI->SetTarget(0, 0);
            SetMood(AIMOOD_AGGRESSIVE);
        }
        return;
    }
    if (d > pAI->m_fMaxAttackRange && m_AdvanceTimer.IsDone() && BeginAdvance())
        return;
    if (pAI->m_fMinAttackRange > 0.0f && d < pAI->m_fMinAttackRange) {
        if (!BeginTakeCover(1) && BeginFallBack())
            return;
    }
    if (m_AttackTimer.IsDone()) {
        if (pAI->GetAttributeFloat("AttackChance", 0.5f) > BrainDraw())
            BeginAttack();
    } else if (m_CircleTimer.IsDone()) {
        BeginCircle();
    }
}

void CAIBrain::CloseRangeMode()
{
    CAIBase* pAI = m_pAI;
    CActor* pTarget = TargetActor();
    pAI->m_fMinAttackRange = pAI->GetAttributeFloat("FistMaxRange", 10.0f);
    if (pTarget && pAI->m_fMinAttackRange > 0.0f &&
        EdgeDistance(pAI->m_hObject, pTarget->m_hObject) < pAI->m_fMinAttackRange)
        pAI->SelectAttackMode(pAI->m_hWeapon.m_hTarget ? ATTACKMODE_MELEE : ATTACKMODE_FIST);
}

void CAIBrain::UpdateHold()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || !VisibleTarget())
        return;
    ChooseAttackModeForTarget();
    CloseRangeMode();
    if (m_AttackTimer.IsDone() && pAI->GetAttributeFloat("AttackChance", 0.5f) > BrainDraw())
        BeginAttack();
}

void CAIBrain::UpdatePanic()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    pAI->LookForTalents();
    if (ReactToTalents() || !m_pAI)
        return;
    pAI->LookForTargets();
    CActor* pTarget = TargetActor();
    if (!pTarget)
        return;
    if (pAI->IsEnemy(pTarget) && pAI->m_nTargetVisibility != TARGETVIS_NONE &&
        BrainDraw() < pAI->GetAttributeFloat("AttackInPanicChance", 0.5f)) {
        if (pAI->SelectAttackMode(ATTACKMODE_MELEE) == 0.0f)
            pAI->SelectAttackMode(ATTACKMODE_FIST);
        if (EdgeDistance(pAI->m_hObject, pTarget->m_hObject) < pAI->m_fMaxAttackRange &&
            pAI->Attack())
            return;
    }
    if (m_MercyTimer.IsDone()) {
        m_MercyTimer.Start(5.0f * (1.0f + BrainDraw()));
        if (!pAI->m_hDialogueSound || g_pEngine->SoundFinished(pAI->m_hDialogueSound)) {
            const CString sSound = pAI->GetMercySound();
            if (!sSound.IsEmpty())
                pAI->PlayDialogueSound(sSound, false, true, false);
        }
    }
    if (pAI->CurrentTaskType() != AITASK_FLEE)
        BeginFlee();
}

void CAIBrain::PlayIdleSound(bool bKeepHandle)
{
    CAIBase* pAI = m_pAI;
    if (!m_IdleSoundTimer.IsDone() ||
        !(pAI->GetAttributeFloat("IdleSoundChance", 0.5f) < BrainDraw()))
        return;
    const CString sSound = pAI->GetRandomSound("idle", 1);
    if (sSound.IsEmpty())
        return;
    PlayFromCharacter(pAI, sSound, 2500.0f, bKeepHandle);
    m_IdleSoundTimer.Start(pAI->GetAttributeFloat("IdleSoundTimeMin", 10.0f));
}

void CAIBrain::UpdateIdle()
{
    if (React() || !m_pAI)
        return;
    PlayIdleSound(true);
}

void CAIBrain::UpdateWander()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    if (pAI->m_hTarget.m_hTarget)
        SetMood(AIMOOD_AGGRESSIVE);
    pAI->m_bRun = 0;
    PlayIdleSound(false);
    if (!pAI->m_Movement.HasArrived() || !m_WanderTimer.IsDone())
        return;
    if (m_bWanderPause) {
        m_WanderTimer.Start(m_fWanderTime);
        m_bWanderPause = 0;
        return;
    }
    const float a = DrawBetween(-m_fMaxWanderArc, m_fMaxWanderArc);
    g_pEngine->YawRotation(&m_rWanderHeading, a);
    Vector vUp{}, vRight{}, vForward{};
    g_pEngine->RotationAxes(m_rWanderHeading, &vUp, &vRight, &vForward);
    const float fLen = VecMag(vForward);
    if (fLen > 0.0f)
        vForward = VecScale(vForward, 1.0f / fLen);
    const float L = DrawBetween(m_fMinWanderRange, m_fMaxWanderRange);
    const Vector vPos = ObjectPositionOf(pAI->m_hObject);
    const Vector vDest = VecAdd(vPos, VecScale(vForward, L));
    Vector vHit = vDest;
    if (pAI->IsLineClear(vPos, vDest, &vHit, nullptr))
        pAI->m_Movement.MoveToPoint(vDest);
    else
        pAI->m_Movement.MoveToPoint(vHit);
    m_bWanderPause = 1;
}

void CAIBrain::UpdateFollow()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    const ObjHandle hFollow = pAI->m_hFollowObject.m_hTarget;
    if (hFollow) {
        const float d = EdgeDistance(pAI->m_hObject, hFollow);
        if (d > pAI->m_fFollowDistance) {
            pAI->m_Movement.MoveToObject(hFollow, 0, nullptr, pAI->m_fFollowDistance, d);
            return;
        }
    }
    if (!VisibleTarget())
        return;
    ChooseAttackModeForTarget();
    if (m_AttackTimer.IsDone() && pAI->GetAttributeFloat("AttackChance", 0.5f) > BrainDraw())
        BeginAttack();
}

void CAIBrain::UpdatePatrol()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    if (VisibleTarget()) {
        ChooseAttackModeForTarget();
        CloseRangeMode();
        if (m_AttackTimer.IsDone() && pAI->GetAttributeFloat("AttackChance", 0.5f) > BrainDraw() &&
            BeginAttack())
            return;
    }
    FollowPatrolRoute();
}

void CAIBrain::FollowPatrolRoute()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    CAITask* pTask = pAI->m_pCurTask;
    if (!pTask || pTask->GetType() != AITASK_FOLLOWPATH) {
        StartPatrolPath();
    } else if (pTask->IsDone()) {
        AITaskFollowPathParams params{&pAI->m_Path, 0};
        pAI->StartTask(AITASK_FOLLOWPATH, &params, 1);
    } else if (!static_cast<CAITaskFollowPath*>(pTask)->m_Nodes.IsEmpty()) {
        m_nPatrolNode = static_cast<CAITaskFollowPath*>(pTask)->m_Nodes.GetHead();
    } else {
        BeginMoodPatrol();
    }
}

void CAIBrain::StartPatrolPath()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    CPathNodeList route = pAI->m_Path;
    bool bFound = false;
    if (m_nPatrolNode != kNoPathNode) {
        while (!route.IsEmpty() && route.GetHead() != m_nPatrolNode)
            route.RemoveHead();
        bFound = !route.IsEmpty();
    }
    if (!bFound) {
        // The route runs twice without a last reached node (kept as it
        // always was: patrols rely on the length).
        for (uint16_t nNode : pAI->m_Path)
            route.AddTail(nNode);
    }
    AITaskFollowPathParams params{&route, 0};
    pAI->StartTask(AITASK_FOLLOWPATH, &params, 1);
}

// ---- Hints, targets, timers ----------------------------------------------------------

void CAIBrain::FireHint()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    char sKey[32];
    std::snprintf(sKey, sizeof sKey, "HintTrigger%d", static_cast<int>(m_nHint));
    const CString sName = pAI->GetAttributeString(sKey, "");
    if (sName.IsEmpty())
        return;
    const ObjHandle hObject = FindObjectByName(sName);
    if (!hObject)
        return;
    std::snprintf(sKey, sizeof sKey, "HintMessage%d", static_cast<int>(m_nHint));
    const CString sText = pAI->GetAttributeString(sKey, "");
    SendTriggerText(pAI, hObject, sText);
}

void CAIBrain::StartHint(int32_t n)
{
    if (!m_pAI)
        return;
    char sKey[32];
    std::snprintf(sKey, sizeof sKey, "HintDelay%d", static_cast<int>(n));
    m_HintTimer.Start(m_pAI->GetAttributeFloat(sKey, 30.0f));
    m_nHint = n;
}

void CAIBrain::KillHint()
{
    m_HintTimer.Start(0.0f);
    m_nHint = -1;
}

int CAIBrain::SpotTarget(const CILink& link, int nVisibility)
{
    if (!m_pAI)
        return 0;
    m_pAI->SetTarget(link.m_hTarget, 0);
    m_pAI->m_nTargetVisibility = nVisibility;
    return BeginWarning();
}

void CAIBrain::ResetTauntTimer()
{
    if (m_pAI)
        m_TauntTimer.Start(m_pAI->GetAttributeFloat("NextTauntTime", 5.0f));
}

// ---- Stored form -------------------------------------------------------------------------

bool CAIBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!g_pEngine || !hWrite)
        return false;
    WriteSaveGuard(hWrite);
    if (!CAIState::Save(hWrite, dwFlags))
        return false;
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_nMood));
    m_MercyTimer.Save(hWrite);
    m_StateTimer.Save(hWrite);
    m_AttackTimer.Save(hWrite);
    m_TauntTimer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bCircleSide));
    m_CircleTimer.Save(hWrite);
    m_AdvanceTimer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_nAttackCount));
    g_pEngine->WriteFloat(hWrite, m_fReserved);
    g_pEngine->WriteWord(hWrite, m_nCoverNode);
    g_pEngine->WriteByte(hWrite, m_bIdleFlag);
    m_WanderTimer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, m_bWanderPause);
    m_IdleSoundTimer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, m_bMoodFlag);
    if (m_nMood == AIMOOD_WANDER) {
        g_pEngine->WriteRotation(hWrite, m_rWanderHeading);
        g_pEngine->WriteFloat(hWrite, m_fMinWanderRange);
        g_pEngine->WriteFloat(hWrite, m_fMaxWanderRange);
        g_pEngine->WriteFloat(hWrite, m_fMaxWanderArc);
        g_pEngine->WriteFloat(hWrite, m_fWanderTime);
    }
    m_ShieldTimer.Save(hWrite);
    m_HintTimer.Save(hWrite);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nHint));
    g_pEngine->WriteByte(hWrite, m_bHintFired);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!g_pEngine || !hRead)
        return false;
    ReadSaveGuard(hRead, "AIBrain", 1993);
    if (!CAIState::Load(hRead, dwFlags))
        return false;
    m_nMood = g_pEngine->ReadByte(hRead);
    m_MercyTimer.Load(hRead);
    m_StateTimer.Load(hRead);
    m_AttackTimer.Load(hRead);
    m_TauntTimer.Load(hRead);
    m_bCircleSide = g_pEngine->ReadByte(hRead);
    m_CircleTimer.Load(hRead);
    m_AdvanceTimer.Load(hRead);
    m_nAttackCount = g_pEngine->ReadByte(hRead);
    m_fReserved = g_pEngine->ReadFloat(hRead);
    m_nCoverNode = g_pEngine->ReadWord(hRead);
    // The held cover node is taken again.
    if (m_nCoverNode != kNoPathNode) {
        if (CPathNode* pNode = g_PathMgr.GetNode(m_nCoverNode))
            pNode->m_nFlags |= PATHFLAG_LOCKED;
    }
    m_bIdleFlag = g_pEngine->ReadByte(hRead);
    m_WanderTimer.Load(hRead);
    m_bWanderPause = g_pEngine->ReadByte(hRead);
    m_IdleSoundTimer.Load(hRead);
    m_bMoodFlag = g_pEngine->ReadByte(hRead);
    if (m_nMood == AIMOOD_WANDER) {
        g_pEngine->ReadRotation(hRead, &m_rWanderHeading);
        m_fMinWanderRange = g_pEngine->ReadFloat(hRead);
        m_fMaxWanderRange = g_pEngine->ReadFloat(hRead);
        m_fMaxWanderArc = g_pEngine->ReadFloat(hRead);
        m_fWanderTime = g_pEngine->ReadFloat(hRead);
    }
    m_ShieldTimer.Load(hRead);
    m_HintTimer.Load(hRead);
    m_nHint = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_bHintFired = g_pEngine->ReadByte(hRead);
    ReadSaveGuard(hRead, "AIBrain", 2040);
    return true;
}
