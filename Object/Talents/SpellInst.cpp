#include "Talents/SpellInst.h"

#include "Actors/Actor.h"
#include "AI/AIBase.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/RealToInt.h"
#include "Framework/VectorOps.h"
#include "Level/Camera.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellShellServices.h"

#include <cstring>

constinit CSpellInstList s_SpellInstList;
constinit int32_t s_nNextSpellSerial = 0;

NO_PROPERTIES(CSpellInst)
REGISTER_CLASS(CSpellInst, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

namespace {

float Now()
{
    return g_pEngine ? g_pEngine->GetGameTime() : 0.0f;
}

// Refusals beyond the instance cap are reported once a frame at most.
float s_fLastCapReport = -1.0f;

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

CSpellInst::CSpellInst()
    : CQelBase(OBJTYPE_MODEL),
      m_nPushMode(SPELLPUSH_NONE),
      m_fPushRadius(0.0f),
      m_fPushStrength(0.0f),
      m_bSkipRemoveHook(0),
      m_bPhasesEntered(0),
      m_vPoint{0.0f, 0.0f, 0.0f},
      m_pSpellDef(nullptr),
      m_nSerial(0),
      m_sSpawnKey{},
      m_nPhaseIndex(0),
      m_nMiddlePhases(0),
      m_fStateTime(Now()),
      m_bVelocityPending(0),
      m_vPendingVelocity{0.0f, 0.0f, 0.0f},
      m_vStartPos{0.0f, 0.0f, 0.0f},
      m_nDefTotem(TOTEM_NO_TOTEM),
      m_bShieldImpact(0),
      m_sShieldImpactFx{},
      m_nTouchMode(SPELLTOUCH_NONE),
      m_RunningEffects(&zDestroyAs<RunningEffect>),
      m_pPendingEffects(nullptr),
      m_bResendFx(0),
      m_nPhasePos(0),
      m_posInstanceList(nullptr),
      m_vTouchPos{0.0f, 0.0f, 0.0f},
      m_bLevitating(0),
      m_nTotem(TOTEM_NO_TOTEM),
      m_bRevealed(0),
      m_nModifier(MODIFIER_BINDING),
      m_hOwnerHandle(0),
      m_bRemoved(0),
      m_nEffectsEpoch(0)
{
    m_nState = SPELLSTATE_NEW;
    AddAggregate(&m_Motion);
    AddAggregate(&m_Damage);
    if (s_SpellInstList.AddTail(this))
        m_posInstanceList = s_SpellInstList.Last();
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(SPELLSTATE_IDLE, nullptr, nullptr);
        s_StateMap.Set(SPELLSTATE_CAST, &CSpellInst::UpdateCast, nullptr);
        s_StateMap.Set(SPELLSTATE_PHASE, &CSpellInst::UpdatePhase, &CSpellInst::ExitPhase);
        s_StateMap.Set(SPELLSTATE_RESOLUTION, &CSpellInst::UpdateResolution, nullptr);
        s_StateMap.DeclareStates(SPELLSTATE_NEW + 1);
    }
}

CSpellInst::~CSpellInst()
{
    Cleanup();
}

CSpellInst* CSpellInst::FromHandle(ObjHandle hObject)
{
    if (!g_pEngine || !hObject)
        return nullptr;
    const ClassHandle hClass = g_pEngine->FindClass("CSpellInst");
    if (!hClass || !g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hObject), hClass))
        return nullptr;
    return static_cast<CSpellInst*>(static_cast<CQelBase*>(g_pEngine->ObjectOf(hObject)));
}

void CSpellInst::Remove()
{
    if (m_bRemoved)
        return;
    m_bRemoved = 1;
    if (g_pEngine)
        g_pEngine->DeleteObject(m_hObject);
}

void CSpellInst::FreeLinkList(CILinkList& list)
{
    for (CILinkList::Position pos = list.GetHeadPosition(); pos;)
        FreeLink(list.GetNext(pos));
    list.RemoveAll();
}

void CSpellInst::JoinHiddenList()
{
    if (!m_pHiddenNode && s_HiddenObjects.AddTail(this))
        m_pHiddenNode = s_HiddenObjects.Last();
}

void CSpellInst::LeaveHiddenList()
{
    if (m_pHiddenNode)
        s_HiddenObjects.Remove(m_pHiddenNode);
    m_pHiddenNode = nullptr;
}

void CSpellInst::LinkOwner(ObjHandle hOwner)
{
    m_hOwner.Link(m_hObject, hOwner);
    m_hOwnerHandle = m_hOwner.m_hTarget;
}

void CSpellInst::Cleanup()
{
    if (m_nState != SPELLSTATE_RESOLUTION && !m_bSkipRemoveHook)
        OnRemove();
    FreePendingEffects();
    if (g_pEngine && m_hEnvEffect.m_hTarget)
        g_pEngine->DeleteObject(m_hEnvEffect.m_hTarget);
    m_hEnvEffect.Unlink();
    // The damage object of ATTACH_DAMAGE_OBJECT goes with the instance.
    if (g_pEngine && m_hDamageObject.m_hTarget)
        g_pEngine->DeleteObject(m_hDamageObject.m_hTarget);
    m_hDamageObject.Unlink();
    if (m_posInstanceList)
        s_SpellInstList.Remove(m_posInstanceList);
    m_posInstanceList = nullptr;
    LeaveHiddenList();
    if (m_bLevitating) {
        if (g_pEngine && m_hTarget.m_hTarget) {
            if (const MessageHandle hMsg = g_pEngine->BeginObjectMessage(
                    m_hObject, m_hTarget.m_hTarget, OBJMSG_ENDLEVITATE))
                g_pEngine->FinishMessage(hMsg);
        }
        m_bLevitating = 0;
    }
    if (CActor* pTarget = CActor::FromHandle(m_hTarget.m_hTarget);
        pTarget && pTarget->m_bInvisible) {
        RestoreVisibility();
        pTarget->m_bInvisible = 0;
    }
    FreeLinkList(m_DamagedList);
    ClearRunningEffects();
    for (CILinkList::Position pos = m_HitBy.GetHeadPosition(); pos;) {
        CILink* pLink = m_HitBy.GetNext(pos);
        if (g_pEngine && pLink && pLink->m_hTarget) {
            if (CSpellInst* pHit = FromHandle(pLink->m_hTarget))
                pHit->Remove();
            else
                g_pEngine->DeleteObject(pLink->m_hTarget);
        }
        FreeLink(pLink);
    }
    m_HitBy.RemoveAll();
}

void CSpellInst::RestoreVisibility()
{
    CActor* pCaster = CActor::FromHandle(m_hCaster.m_hTarget);
    if (!pCaster || !pCaster->m_bInvisible || !g_pEngine)
        return;
    LeaveHiddenList();
    const ObjHandle h = pCaster->m_hObject;
    g_pEngine->SetObjFlags(h, g_pEngine->GetObjFlags(h) | OBJFLAG_SHADOW);
    float r = 0, g = 0, b = 0, a = 0;
    g_pEngine->GetColor(h, &r, &g, &b, &a);
    g_pEngine->SetColor(h, r, g, b, 1.0f);
    g_pEngine->SetRenderFlags(h, g_pEngine->GetRenderFlags(h) | RENDERFLAG_BIT0);
    pCaster->m_bInvisible = 0;
}

CActor* CSpellInst::GetTargetActor() const
{
    if (CActor* p = CActor::FromHandle(m_hTarget.m_hTarget))
        return p;
    return CActor::FromHandle(m_hHitObject.m_hTarget);
}

bool CSpellInst::IsRunning() const
{
    if (GetSubType() == SUBTYPE_BLOCKING)
        return !m_SpanTimer.IsDone() && RealToInt<int32_t>(m_Damage.GetHealth()) > 0;
    return m_nState == SPELLSTATE_PHASE;
}

// ---------------------------------------------------------------------------
// Phase positions

int32_t CSpellInst::PhaseCount() const
{
    return m_pSpellDef ? m_pSpellDef->m_nPhases : 0;
}

CBaseSpellDef::Phase* CSpellInst::PhaseAt(int32_t nPos) const
{
    const int32_t nCount = PhaseCount();
    if (nCount <= 0 || nPos < 0 || nPos >= nCount)
        return nullptr;
    zGDListIter<CBaseSpellDef::Phase> it(m_pSpellDef->m_Phases, 0);
    CBaseSpellDef::Phase* p = it.Step(0);
    for (int32_t i = 0; i < nPos && p; ++i)
        p = it.Step(1);
    return p;
}

CBaseSpellDef::Phase* CSpellInst::GetCurrentPhase() const
{
    return PhaseAt(m_nPhasePos);
}

void CSpellInst::StepPhase(int32_t nStep)
{
    const int32_t nCount = PhaseCount();
    if (nCount <= 0)
        return;
    // The list is circular: past the last phase it goes on at the first.
    const int64_t nPos = (static_cast<int64_t>(m_nPhasePos) + nStep) % nCount;
    m_nPhasePos = static_cast<int32_t>(nPos < 0 ? nPos + nCount : nPos);
}

void CSpellInst::FreePendingEffects()
{
    ++m_nEffectsEpoch;
    delete m_pPendingEffects;
    m_pPendingEffects = nullptr;
}

void CSpellInst::ClearRunningEffects()
{
    ++m_nEffectsEpoch;
    m_RunningEffects.Clear(true);
}

void CSpellInst::BeginPhaseEffects()
{
    FreePendingEffects();
    ClearRunningEffects();
    CBaseSpellDef::Phase* pPhase = GetCurrentPhase();
    if (pPhase && !pPhase->m_Effects.IsEmpty())
        m_pPendingEffects = new zSListIter(pPhase->m_Effects);
}

// ---------------------------------------------------------------------------
// Set-up

bool CSpellInst::Setup(const char* sKey, ObjHandle hCaster, ObjHandle hOwner, ObjHandle hTarget,
                       const Vector* pPos, bool bExplicitTarget)
{
    if (!g_pEngine || m_bRemoved)
        return false;
    // 1. The definition; one without phases cannot run.
    CSpellDef* pDef = FindSpellDef(sKey);
    if (!pDef || pDef->m_nPhases <= 0)
        return false;
    if (s_SpellInstList.GetCount() > kMaxSpellInstances) {
        const float fNow = Now();
        if (fNow != s_fLastCapReport) {
            s_fLastCapReport = fNow;
            g_pEngine->ConsolePrintf("Too many talent instances (%d): '%s' not cast.",
                                     s_SpellInstList.GetCount(), sKey);
        }
        return false;
    }
    m_pSpellDef = pDef;
    m_nModifier = pDef->m_nModifier;

    // 2. The effective totem.
    CSpellInst* pCasterInst = FromHandle(hCaster);
    m_nTotem = pCasterInst ? pCasterInst->m_nTotem : pDef->m_nTotem;

    // 3. The target. A self push or pull aimed explicitly does not bind.
    ObjHandle hChosen = hTarget;
    if (pDef->m_nSpellType == SPELLTYPE_SELF) {
        if (!bExplicitTarget)
            hChosen = hOwner;
        else if (pDef->m_dwSpellBits & (SPELLBIT_PUSH | SPELLBIT_PULL))
            m_nModifier = MODIFIER_NONE;
    }

    // 4. Links and the point.
    m_hTarget.Link(m_hObject, hChosen);
    if (pPos)
        m_vPoint = *pPos;
    m_hCaster.Link(m_hObject, hCaster);
    if (!m_hCaster.m_hTarget)
        return false;
    LinkOwner(hOwner);

    // 5. A glyph lies on the ground under its target.
    if (pDef->m_nSubType == SUBTYPE_GLYPH) {
        if (m_hTarget.m_hTarget && CActor::FromHandle(m_hTarget.m_hTarget)) {
            Vector vExtents{};
            g_pEngine->GetExtents(m_hTarget.m_hTarget, &vExtents);
            m_vPoint.y -= vExtents.y;
        }
        m_vPoint.y += 2.0f;
        if (CActor* pCaster = CActor::FromHandle(hCaster))
            pCaster->AddGlyph(m_hObject);
    }

    // 6. Aim.
    if (pDef->m_nSpellType != SPELLTYPE_SELF && m_hTarget.m_hTarget &&
        m_hTarget.m_hTarget == m_hCaster.m_hTarget)
        return false;
    if (pDef->m_nSpellType == SPELLTYPE_TARGETING && !m_hTarget.m_hTarget)
        return false;

    // 7. A summoning talent: an AI keeps its creature, others lose theirs.
    if (pDef->m_dwSpellBits & SPELLBIT_SUMMON) {
        if (!m_hCaster.m_hTarget)
            return false;
        if (CActor* pCaster = CActor::FromHandle(hCaster);
            pCaster && pCaster->m_SummonedCreature1.m_hTarget) {
            if (CAIBase::FromHandle(hCaster))
                return false;
            for (CILink* pLink : {&pCaster->m_SummonedCreature1, &pCaster->m_SummonedCreature2}) {
                if (CActor* pCreature = CActor::FromHandle(pLink->m_hTarget))
                    pCreature->GetDamage().SetHealth(0.0f, 0, true);
            }
        }
    }

    // 8. The serial number.
    m_nSerial = s_nNextSpellSerial++;

    // 9. The talent object's own hit points.
    m_Damage.SetNotify(false);
    if (pDef->m_nHealth > 0) {
        m_Damage.SetMaxHealth(static_cast<float>(pDef->m_nHealth));
        m_Damage.SetHealth(static_cast<float>(pDef->m_nHealth), 0, false);
    } else {
        // No hit points: the object is not killed by setting them.
        m_Damage.m_fHealth = static_cast<float>(pDef->m_nHealth);
    }

    // 10. The life of a projectile.
    if (pDef->m_nSubType == SUBTYPE_PROJECTILE)
        m_LifeTimer.Start(
            pDef->m_fYVelocity != 0.0f && pDef->m_fLifespan != 0.0f ? pDef->m_fLifespan : 10.0f);
    else
        m_LifeTimer.Start(1000000.0f);

    // 11. The phase position on the cast phase.
    m_nPhasePos = 0;
    m_nMiddlePhases = pDef->m_nPhases - 2;

    // 12. Orientation, totem, start position.
    Rotation rCaster{};
    if (g_pEngine->GetOrientation(hCaster, &rCaster) == 0)
        g_pEngine->SetOrientation(m_hObject, rCaster);
    m_nDefTotem = pDef->m_nTotem;
    m_bLevitating = 0;
    g_pEngine->GetPosition(m_hObject, &m_vStartPos);

    // 13. A glyph's flat box.
    if (pDef->m_nSubType == SUBTYPE_GLYPH)
        g_pEngine->SetExtents(m_hObject, Vector{24.0f, 0.1f, 24.0f});
    return true;
}

// ---------------------------------------------------------------------------
// Cast

void CSpellInst::StartCast()
{
    if (!m_pSpellDef || m_bRemoved || !g_pEngine)
        return;
    m_fStateTime = Now();
    SetState(SPELLSTATE_CAST);
    CBaseSpellDef::Phase* pCast = PhaseAt(0);
    m_nPhasePos = 0;
    if (!pCast || pCast->m_fLength == 0.0f) {
        NextPhase(0);
        return;
    }

    // A binding self talent replaces the caster's previous one.
    if (IsBinding() && IsSelf() && GetSubType() != SUBTYPE_BLOCKING &&
        !(GetSpellBits() & SPELLBIT_REFLECT)) {
        if (CActor* pCaster = CActor::FromHandle(m_hCaster.m_hTarget)) {
            if (CSpellInst* pOld = FromHandle(pCaster->m_CastSpell.m_hTarget);
                pOld && pOld != this) {
                pOld->Cleanup();
                pOld->Remove();
            }
        }
    }

    m_PhaseTimer.Start(pCast->m_fLength);
    SendFx();
    m_ActivateTimer.Start(m_pSpellDef->m_fActOffset);

    if (m_hTarget.m_hTarget)
        VecAddTo(m_vPoint, ObjectPositionOf(m_hTarget.m_hTarget));
    if (GetSpellType() == SPELLTYPE_POINT)
        m_hTarget.Unlink();
    if (GetSpellType() == SPELLTYPE_POINT && GetSubType() != SUBTYPE_PROJECTILE)
        MoveTo(m_vPoint);
    else
        MoveTo(ObjectPositionOf(m_hCaster.m_hTarget));
    BeginPhaseEffects();
}

void CSpellInst::UpdateCast()
{
    StartDueEffects();
    TickEffects();
    if (m_bRemoved || !m_ActivateTimer.IsDone())
        return;
    Release();
}

void CSpellInst::Release()
{
    CSpellDef* pDef = m_pSpellDef;
    m_SpanTimer.Start(pDef->m_fLifespan);
    if (const MessageHandle hMsg =
            g_pEngine->BeginObjectMessage(m_hObject, m_hCaster.m_hTarget, OBJMSG_SPELLACTIVATED))
        g_pEngine->FinishMessage(hMsg);
    if (m_bRemoved)
        return;

    const int32_t nSubType = pDef->m_nSubType;
    if (nSubType == SUBTYPE_BLOCKING || nSubType == SUBTYPE_GLYPH) {
        g_pEngine->SetModelFiles(m_hObject, pDef->m_sModelName.c_str(), pDef->m_sSkinName.c_str());
        uint32_t dwFlags = g_pEngine->GetObjFlags(m_hObject) | OBJFLAG_TOUCHNOTIFY;
        if (pDef->m_bModelVisible)
            dwFlags |= OBJFLAG_VISIBLE;
        g_pEngine->SetObjFlags(m_hObject, dwFlags);
        SetAnimation("static_model", false, pDef->m_fModelScale);
        if (nSubType == SUBTYPE_BLOCKING) {
            m_nTouchMode = SPELLTOUCH_BLOCKING;
        } else {
            m_nTouchMode = SPELLTOUCH_GLYPH;
            m_hCaster.Unlink();
            JoinHiddenList();
        }
    }

    if (IsBinding() && IsSelf()) {
        if (nSubType == SUBTYPE_BLOCKING) {
            if (CActor* pOwner = CActor::FromHandle(m_hOwner.m_hTarget))
                pOwner->SetBlockingSpell(m_hObject);
        } else {
            if (CActor* pCaster = CActor::FromHandle(m_hCaster.m_hTarget))
                pCaster->SetCastSpell(m_hObject);
            if (const MessageHandle hMsg = g_pEngine->BeginObjectMessage(
                    m_hObject, m_hTarget.m_hTarget, OBJMSG_SPELLNOTICE)) {
                g_pEngine->WriteFloat(hMsg, 1.0f);
                g_pEngine->FinishMessage(hMsg);
            }
        }
    }
    NextPhase(0);
}

// ---------------------------------------------------------------------------
// Phases

void CSpellInst::NextPhase(uint8_t nStep)
{
    if (!m_pSpellDef || m_bRemoved || !g_pEngine)
        return;
    // Every pass either enters a phase, finishes or skips one phase more,
    // so the loop ends within the phase count.
    for (int32_t nPass = 0; nPass <= PhaseCount() + 1; ++nPass) {
        m_fStateTime = Now();
        if (!m_bPhasesEntered) {
            m_bPhasesEntered = 1;
            StepPhase(1);
        }
        m_nPhaseIndex += nStep;
        StepPhase(nStep);
        CBaseSpellDef::Phase* pPhase = GetCurrentPhase();
        if (!pPhase)
            break;
        if (pPhase->m_fLength == 0.0f) {
            if (m_nPhaseIndex >= m_nMiddlePhases - 1) {
                Finish();
                return;
            }
            nStep = 1;
            continue;
        }

        m_PhaseTimer.Start(pPhase->m_fLength);
        SetState(SPELLSTATE_PHASE);
        SendFx();
        const int32_t nSubType = GetSubType();
        if (nSubType == SUBTYPE_PROJECTILE) {
            Launch();
            if (m_bRemoved)
                return;
        } else if (nSubType == SUBTYPE_BLOCKING) {
            g_pEngine->SetObjFlags(m_hObject,
                                   g_pEngine->GetObjFlags(m_hObject) & ~OBJFLAG_WORLDSOLID);
        } else {
            g_pEngine->SetObjFlags(m_hObject,
                                   g_pEngine->GetObjFlags(m_hObject) | OBJFLAG_WORLDSOLID);
        }
        BeginPhaseEffects();
        return;
    }
    Finish();
}

void CSpellInst::Finish()
{
    if (!m_pSpellDef || m_bRemoved || m_nState == SPELLSTATE_RESOLUTION || !g_pEngine)
        return;
    SetState(SPELLSTATE_RESOLUTION);
    m_fStateTime = Now();
    m_nPhasePos = PhaseCount() - 1;
    CBaseSpellDef::Phase* pLast = GetCurrentPhase();
    if (!pLast || pLast->m_fLength == 0.0f) {
        Remove();
        return;
    }
    m_PhaseTimer.Start(pLast->m_fLength);
    SendFx();
    m_Motion.SetSpeed(0.0f);
    BeginPhaseEffects();
}

void CSpellInst::ExitPhase()
{
    // Leaving the phase state through ExitState runs before the state
    // changes, so this acts only when called from outside the phase state.
    if (m_nState == SPELLSTATE_PHASE || !g_pEngine)
        return;
    const int32_t nSubType = GetSubType();
    if (nSubType == SUBTYPE_PROJECTILE || nSubType == SUBTYPE_BLOCKING) {
        g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) & ~OBJFLAG_TOUCHNOTIFY);
        m_nTouchMode = SPELLTOUCH_NONE;
    }
}

void CSpellInst::UpdatePhase()
{
    if (!m_pSpellDef || m_bRemoved)
        return;
    switch (GetSubType()) {
    case SUBTYPE_PROJECTILE:
        if (GetSpellType() == SPELLTYPE_TARGETING && m_hTarget.m_hTarget)
            Home();
        break;
    case SUBTYPE_BLOCKING: UpdateShield(); break;
    case SUBTYPE_GLYPH:
        if (m_PhaseTimer.IsDone() && m_nPhaseIndex == 1)
            m_nPhaseIndex = 0;
        break;
    case SUBTYPE_NONE:
        if (GetSpellType() == SPELLTYPE_POINT)
            MoveTo(m_vPoint);
        else if ((GetSpellType() == SPELLTYPE_TARGETING || IsSelf()) && m_hTarget.m_hTarget)
            MoveTo(ObjectPositionOf(m_hTarget.m_hTarget));
        if (m_PhaseTimer.IsDone()) {
            Finish();
            return;
        }
        break;
    default: break;
    }
    if (m_bRemoved || m_nState != SPELLSTATE_PHASE)
        return;
    StartDueEffects();
    TickEffects();
}

void CSpellInst::UpdateShield()
{
    // Three rows of three phases: 0-2 while it holds (intact, damaged,
    // nearly broken), 3-5 while its life span runs out, 6-8 breaking.
    const int32_t i = m_nPhaseIndex;
    const bool bHolding = i >= 0 && i <= 2;
    const bool bFading = i >= 3 && i <= 5;
    const bool bBreaking = i >= 6 && i <= 8;
    if (!m_hCaster.m_hTarget) {
        if (bBreaking) {
            if (m_PhaseTimer.IsDone())
                Remove();
        } else {
            NextPhase(6);
        }
        return;
    }
    MoveTo(ObjectPositionOf(m_hCaster.m_hTarget));
    const int32_t h = RealToInt<int32_t>(m_Damage.GetHealth());
    const int32_t t = m_pSpellDef->m_nHealth / 3;
    if (bHolding && m_SpanTimer.IsDone())
        NextPhase(3);
    else if (i == 0 && t < h && h < 2 * t)
        NextPhase(1);
    else if (i == 1 && h < t)
        NextPhase(1);
    else if (bHolding && h <= 0)
        NextPhase(6);
    else if (bFading && h <= 0)
        NextPhase(3);
    else if ((bFading || bBreaking) && m_PhaseTimer.IsDone())
        Remove();
}

void CSpellInst::UpdateResolution()
{
    if (!m_pSpellDef || m_bRemoved)
        return;
    m_Motion.SetSpeed(0.0f);
    StartDueEffects();
    TickEffects();
    if (m_bRemoved)
        return;
    if (IsBinding() && GetSubType() == SUBTYPE_PROJECTILE && m_hHitObject.m_hTarget)
        MoveTo(ObjectPositionOf(m_hHitObject.m_hTarget));
    else if (IsBinding() && IsSelf() && GetSubType() == SUBTYPE_NONE && m_hOwner.m_hTarget)
        MoveTo(ObjectPositionOf(m_hOwner.m_hTarget));
    if (!m_pPendingEffects && m_RunningEffects.IsEmpty() && Now() - m_fStateTime > 1.0f)
        Remove();
}

// ---------------------------------------------------------------------------
// The update

void CSpellInst::Update()
{
    if (m_bRemoved)
        return;
    StartUnstarted();
    if (m_bResendFx && !m_bRemoved) {
        m_bResendFx = 0;
        SendFx();
    }
}

void CSpellInst::StartUnstarted()
{
    // A glyph's talent left waiting during a single-player cinematic starts
    // once no camera is active, as the glyph would have started it.
    if (m_nState != SPELLSTATE_NEW || !m_pSpellDef)
        return;
    if (!IsMultiplayer() && g_nActiveCameras != 0)
        return;
    if (GetSubType() == SUBTYPE_PROJECTILE) {
        m_hHitObject.Link(m_hObject, m_hTarget.m_hTarget);
        NextPhase(0);
        UpdatePhase();
        Finish();
        ExitPhase();
    } else {
        NextPhase(0);
    }
}
