// Effect execution of a talent instance: the scheduler that starts, ticks
// and ends the effects of the current phase, and what each of the nineteen
// effect types does at those moments. Every object message sent here names
// the instance as its sender: receivers judge friendliness and record a
// killer from it.
#include "Talents/SpellInst.h"

#include "Actors/Actor.h"
#include "AI/AIBase.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Talents/EnvEffect.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellShellServices.h"
#include "World/DamageObject.h"

#include <ButeMgr.h>
#include <runtime/CrtRandom.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

float Now()
{
    return g_pEngine ? g_pEngine->GetGameTime() : 0.0f;
}

// An object message without payload from the instance.
void SendPlain(ObjHandle hFrom, ObjHandle hTo, uint32_t nMsg)
{
    if (!g_pEngine || !hTo)
        return;
    if (const MessageHandle h = g_pEngine->BeginObjectMessage(hFrom, hTo, nMsg))
        g_pEngine->FinishMessage(h);
}

void SendFloat(ObjHandle hFrom, ObjHandle hTo, uint32_t nMsg, float f)
{
    if (!g_pEngine || !hTo)
        return;
    if (const MessageHandle h = g_pEngine->BeginObjectMessage(hFrom, hTo, nMsg)) {
        g_pEngine->WriteFloat(h, f);
        g_pEngine->FinishMessage(h);
    }
}

void CopyText(char* sDest, size_t nSize, const std::string& sText)
{
    const size_t n = std::min(sText.size(), nSize - 1);
    std::memcpy(sDest, sText.data(), n);
    sDest[n] = 0;
}

// Handles of the objects of a list (the list may change while they are
// handled: messages kill and create objects).
template <class List>
std::vector<ObjHandle> HandlesOf(const List& list)
{
    std::vector<ObjHandle> out;
    for (auto* p = list.First(); p; p = p->m_pNext)
        if (p->m_Value)
            out.push_back(p->m_Value->m_hObject);
    return out;
}

Vector Normalised(Vector v)
{
    if (VecMag(v) != 0.0f)
        VecScaleToLength(v, 1.0f);
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Scheduling

ObjHandle CSpellInst::ResolvedTarget() const
{
    return m_hTarget.m_hTarget ? m_hTarget.m_hTarget : m_hHitObject.m_hTarget;
}

float CSpellInst::PhaseTime() const
{
    return m_PhaseTimer.GetElapsed();
}

bool CSpellInst::StartPrelude()
{
    const ObjHandle hTarget = ResolvedTarget();
    if (!hTarget || !IsBinding() || IsSelf() || !CActor::IsSpellFriendly(hTarget, m_hObject))
        return false;
    Remove();
    return true;
}

bool CSpellInst::StartAndRun(const CBaseEffect* pEffect)
{
    const uint32_t nEpoch = m_nEffectsEpoch;
    // A friendly target removes the instance; the start action still runs,
    // but the removed instance keeps no running record, so nothing ticks.
    const bool bRemovedByPrelude = StartPrelude();
    RunEffectAction(&CSpellInst::StartEffect, pEffect);
    if (bRemovedByPrelude || m_bRemoved || nEpoch != m_nEffectsEpoch)
        return false;
    auto* pRun = new RunningEffect;
    pRun->m_pEffect = const_cast<CBaseEffect*>(pEffect);
    pRun->m_Timer.Start(0.0f);  // due at once: the first tick comes in this update
    if (!m_RunningEffects.Append(pRun))
        delete pRun;
    return true;
}

void CSpellInst::StartDueEffects()
{
    while (m_pPendingEffects && !m_bRemoved) {
        const auto* pEffect = static_cast<const CBaseEffect*>(m_pPendingEffects->Current());
        if (!pEffect) {
            FreePendingEffects();
            return;
        }
        if (!(PhaseTime() > pEffect->m_fStart))
            return;
        if (!StartAndRun(pEffect))
            return;
        if (!m_pPendingEffects->Next())
            FreePendingEffects();
    }
}

void CSpellInst::TickEffects()
{
    if (m_bRemoved)
        return;
    const uint32_t nEpoch = m_nEffectsEpoch;
    zSListIter it(m_RunningEffects);
    while (!it.AtEnd()) {
        auto* pRun = static_cast<RunningEffect*>(it.Current());
        if (!pRun || !pRun->m_Timer.IsDone()) {
            it.Next();
            continue;
        }
        const CBaseEffect* pEffect = pRun->m_pEffect;
        RunEffectAction(&CSpellInst::TickEffect, pEffect);
        if (m_bRemoved || nEpoch != m_nEffectsEpoch)
            return;
        const bool bEnd =
            pEffect->m_fRate == 0.0f || (pEffect->m_fDuration != 0.0f &&
                                         PhaseTime() > pEffect->m_fStart + pEffect->m_fDuration);
        if (!bEnd) {
            pRun->m_Timer.Start(pEffect->m_fRate);
            it.Next();
            continue;
        }
        RunEffectAction(&CSpellInst::EndEffect, pEffect);
        if (nEpoch != m_nEffectsEpoch)
            return;
        delete static_cast<RunningEffect*>(it.Remove());
        if (m_bRemoved)
            return;
    }
}

void CSpellInst::RestartEffects()
{
    FreePendingEffects();
    ClearRunningEffects();
    CBaseSpellDef::Phase* pPhase = GetCurrentPhase();
    if (!pPhase || pPhase->m_Effects.IsEmpty())
        return;
    m_pPendingEffects = new zSListIter(pPhase->m_Effects);
    const uint32_t nEpoch = m_nEffectsEpoch;
    const float fTime = PhaseTime();
    const int nCount = pPhase->m_Effects.Count();
    for (int i = 0; i < nCount; ++i) {
        const auto* pEffect = static_cast<const CBaseEffect*>(m_pPendingEffects->Current());
        if (pEffect && pEffect->m_fStart < fTime &&
            fTime < pEffect->m_fStart + pEffect->m_fDuration)
            if (!StartAndRun(pEffect))
                return;
        if (m_bRemoved || nEpoch != m_nEffectsEpoch)
            return;
        // The pending position stays on the last effect, which starts when
        // its start time has passed.
        if (i + 1 < nCount)
            m_pPendingEffects->Next();
    }
    // A last effect whose start time had passed ran before the save (a
    // running one was started again above): it does not start once more,
    // or a one-shot push or blow would land twice.
    const auto* pLast = static_cast<const CBaseEffect*>(m_pPendingEffects->Current());
    if (pLast && pLast->m_fStart < fTime)
        FreePendingEffects();
}

// ---------------------------------------------------------------------------
// The actions by type

void CSpellInst::RunEffectAction(EffectAction pfnAction, const CBaseEffect* pEffect)
{
    if (g_pEngine && pEffect)
        (this->*pfnAction)(g_pEngine, pEffect, ResolvedTarget());
}

void CSpellInst::StartEffect(EngineServer* e, const CBaseEffect* pEffect, ObjHandle hTarget)
{
    switch (pEffect->m_nEffectType) {
    case EFFECT_BLOCK:
        if (m_pSpellDef)
            e->SetModelFiles(m_hObject, m_pSpellDef->m_sModelName.c_str(),
                             m_pSpellDef->m_sSkinName.c_str());
        e->SetObjFlags(m_hObject, e->GetObjFlags(m_hObject) | OBJFLAG_TOUCHNOTIFY);
        SetAnimation("static_model", false, 1.0f);
        m_nTouchMode = SPELLTOUCH_BLOCKING;
        break;
    case EFFECT_INVULNERABILITY:
        if (hTarget) {
            const auto& inv = static_cast<const CInvulnerability&>(*pEffect);
            if (const MessageHandle h =
                    e->BeginObjectMessage(m_hObject, hTarget, OBJMSG_INVULNERABILITY)) {
                e->WriteDWord(h, inv.m_nTotem);
                e->WriteFloat(h, inv.m_fDuration);
                e->FinishMessage(h);
            }
        }
        break;
    case EFFECT_SUPRESS: Suppress(static_cast<const CSupress&>(*pEffect)); break;
    case EFFECT_REPULSE: {
        const auto& rep = static_cast<const CRepulse&>(*pEffect);
        e->SetObjFlags(m_hObject,
                       (e->GetObjFlags(m_hObject) & ~OBJFLAG_WORLDSOLID) | OBJFLAG_CONTAINER);
        e->SetCollisionExtents(m_hObject, Vector{rep.m_fRadius, rep.m_fRadius, rep.m_fRadius}, 1);
        m_fPushRadius = rep.m_fRadius;
        m_fPushStrength = rep.m_fAccel;
        m_nPushMode = SPELLPUSH_VOLUME;
        break;
    }
    case EFFECT_TELEKINESIS: SendPlain(m_hObject, hTarget, OBJMSG_TELEKINESIS); break;
    case EFFECT_COUNTERACTALL:
        if (CActor::FromHandle(hTarget))
            SendPlain(m_hObject, hTarget, OBJMSG_COUNTERACTALL);
        break;
    case EFFECT_CLONE:
        if (CActor* pActor = CActor::FromHandle(hTarget)) {
            const auto& clone = static_cast<const CClone&>(*pEffect);
            pActor->CreateClones(clone.m_fRadius, clone.m_nNumClones, clone.m_fLifespan);
        }
        break;
    case EFFECT_SHIELDIMPACT:
        m_bShieldImpact = 1;
        CopyText(m_sShieldImpactFx, sizeof m_sShieldImpactFx,
                 static_cast<const CShieldImpact&>(*pEffect).m_sFx);
        break;
    default: break;
    }
}

void CSpellInst::TickEffect(EngineServer* e, const CBaseEffect* pEffect, ObjHandle hTarget)
{
    switch (pEffect->m_nEffectType) {
    case EFFECT_ALTER_ATTRIBUTES:
        AlterAttributes(static_cast<const CAlterAttributes&>(*pEffect));
        break;
    case EFFECT_ATTACH_DAMAGE_OBJECT:
        AttachDamageObject(static_cast<const CAttachDamageObject&>(*pEffect));
        break;
    case EFFECT_SUMMON: Summon(static_cast<const CSummon&>(*pEffect)); break;
    case EFFECT_BLOCK:
        if (GetSubType() == SUBTYPE_BLOCKING && m_hCaster.m_hTarget)
            MoveTo(ObjectPositionOf(m_hCaster.m_hTarget));
        break;
    case EFFECT_SPAWN_SPELL: SpawnSpell(static_cast<const CSpawnSpell&>(*pEffect)); break;
    case EFFECT_SHIELD_BREAK: BreakShields(); break;
    case EFFECT_SET_STRING:
        CopyText(m_sSpawnKey, sizeof m_sSpawnKey,
                 static_cast<const CSetString&>(*pEffect).m_sString);
        break;
    case EFFECT_SEND_MESSAGE:
        if (m_hTarget.m_hTarget) {
            const bool bMindsEye =
                static_cast<const CSendMessage&>(*pEffect).m_sMessage == "MindsEye";
            if (const MessageHandle h = e->BeginObjectMessage(m_hObject, m_hTarget.m_hTarget,
                                                              bMindsEye ? OBJMSG_MINDSEYE : 0)) {
                e->WriteObject(h, m_hCaster.m_hTarget);
                e->FinishMessage(h);
            }
        }
        break;
    case EFFECT_ENV_EFFECT: MakeEnvEffect(static_cast<const CEnviroEffect&>(*pEffect)); break;
    case EFFECT_SHAPESHIFT:
        if (hTarget && m_hCaster.m_hTarget) {
            char sModel[128] = {}, sSkin[128] = {};
            e->GetModelFiles(hTarget, sModel, sizeof sModel, sSkin, sizeof sSkin);
            e->SetModelFiles(m_hCaster.m_hTarget, sModel, sSkin);
        }
        break;
    case EFFECT_REFLECT:
        if (CActor* pActor = CActor::FromHandle(hTarget)) {
            const auto& ref = static_cast<const CReflect&>(*pEffect);
            if (pActor->m_BlockingSpell.m_hTarget && pActor->m_BlockingSpell.m_hTarget != m_hObject)
                pActor->RemoveBlockingSpell();
            if (pActor->m_fReflectChance < 1.0f)
                pActor->CreateReflectObject(ref.m_fRadius, ref.m_fSpeedMultiplier,
                                            ref.m_fSpeedUpDuration, m_hObject);
        }
        break;
    case EFFECT_REPULSE:
        if (m_hCaster.m_hTarget && m_hOwner.m_hTarget)
            e->MoveObjectTo(m_hObject, ObjectPositionOf(m_hOwner.m_hTarget));
        break;
    default: break;
    }
}

void CSpellInst::EndEffect(EngineServer* e, const CBaseEffect* pEffect, ObjHandle hTarget)
{
    switch (pEffect->m_nEffectType) {
    case EFFECT_ALTER_ATTRIBUTES: {
        const auto& alter = static_cast<const CAlterAttributes&>(*pEffect);
        if (alter.m_nAttribute == ATTRIBUTE_INVISIBILITY && !m_bRevealed) {
            RestoreVisibility();
        } else if (alter.m_nAttribute == ATTRIBUTE_LEVITATE) {
            if (hTarget) {
                SendPlain(m_hObject, hTarget, OBJMSG_ENDLEVITATE);
                m_bLevitating = 0;
            }
        }
        break;
    }
    case EFFECT_BLOCK:
        e->SetObjFlags(m_hObject, e->GetObjFlags(m_hObject) & ~OBJFLAG_TOUCHNOTIFY);
        m_nTouchMode = SPELLTOUCH_NONE;
        break;
    case EFFECT_REPULSE:
        e->SetObjFlags(m_hObject, e->GetObjFlags(m_hObject) & ~OBJFLAG_CONTAINER);
        e->SetExtents(m_hObject, Vector{20.0f, 20.0f, 20.0f});
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// ALTER_ATTRIBUTES

void CSpellInst::AlterAttributes(const CAlterAttributes& a)
{
    EngineServer* e = g_pEngine;
    std::vector<ObjHandle> objects;
    switch (a.m_nAffectee) {
    case AFFECTEE_CASTER:
        if (m_hCaster.m_hTarget)
            objects.push_back(m_hCaster.m_hTarget);
        break;
    case AFFECTEE_TARGET:
        if (const ObjHandle h = ResolvedTarget())
            objects.push_back(h);
        break;
    case AFFECTEE_SPHERE:
    case AFFECTEE_CYLINDER:
    case AFFECTEE_SQUARE:
    case AFFECTEE_CONE: {
        ObjectList hidden;
        const ObjectList* pCandidates = &s_DamageableObjects;
        if (a.m_nAttribute == ATTRIBUTE_HIDDEN) {
            for (auto* p = s_HiddenObjects.First(); p; p = p->m_pNext)
                if (p->m_Value)
                    hidden.AddTail(p->m_Value);
            pCandidates = &hidden;
        }
        Vector vCentre = m_vPoint;
        if (m_hTarget.m_hTarget) {
            vCentre = ObjectPositionOf(m_hTarget.m_hTarget);
            Vector vExtents{};
            e->GetExtents(m_hTarget.m_hTarget, &vExtents);
            vCentre.y -= vExtents.y;
        }
        ObjectList found;
        if (a.m_nAffectee == AFFECTEE_SPHERE) {
            FindObjectsInSphere(vCentre, a.m_fFloat, *pCandidates, true, &found);
        } else if (a.m_nAffectee == AFFECTEE_CYLINDER) {
            FindObjectsInCylinder(vCentre, a.m_fFloat, a.m_fFloat1, *pCandidates, &found, true);
        } else if (a.m_nAffectee == AFFECTEE_SQUARE) {
            const Vector vHalf{a.m_fFloat, a.m_fFloat1, a.m_fFloat};
            FindObjectsInBox(VecSub(vCentre, vHalf), VecAdd(vCentre, vHalf), *pCandidates, &found,
                             true);
        } else if (BaseClass* pOwner = e->ObjectOf(m_hOwner.m_hTarget)) {
            FindObjectsAhead(pOwner, vCentre, a.m_fFloat, a.m_fFloat1, *pCandidates, &found, true);
        }
        for (const ObjHandle h : HandlesOf(found)) {
            if (a.m_nAttribute != ATTRIBUTE_DISPEL) {
                // Only a SELF talent spares its caster; a talent instance
                // never hits itself or the instance that cast it.
                if (h == m_hObject)
                    continue;
                if (h == m_hCaster.m_hTarget && (IsSelf() || FromHandle(h)))
                    continue;
                if (CSpellInst* pOther = FromHandle(h);
                    pOther && pOther->m_hCaster.m_hTarget == m_hObject)
                    continue;
            }
            objects.push_back(h);
        }
        break;
    }
    default: break;
    }
    for (const ObjHandle h : objects) {
        ApplyAttribute(a, h);
        if (m_bRemoved)
            return;
    }
}

void CSpellInst::ApplyAttribute(const CAlterAttributes& a, ObjHandle hObject)
{
    EngineServer* e = g_pEngine;
    if (!e || !hObject)
        return;
    if (IsBinding() && !IsSelf()) {
        if (CActor* pTarget = CActor::FromHandle(ResolvedTarget()))
            pTarget->AddAffectingSpell(m_hObject);
        SendFloat(m_hObject, hObject, OBJMSG_SPELLNOTICE, -1.0f);
    }
    const float fAmount = static_cast<float>(a.m_nAmount);
    switch (a.m_nAttribute) {
    case ATTRIBUTE_KESMIR: SendFloat(m_hObject, hObject, OBJMSG_ALTERKESMIR, fAmount); break;
    case ATTRIBUTE_HEALTH: {
        bool bListed = false;
        for (CILinkList::Position pos = m_DamagedList.GetHeadPosition(); pos && !bListed;) {
            const CILink* pLink = m_DamagedList.GetNext(pos);
            bListed = pLink && pLink->m_hTarget == hObject;
        }
        // A one-shot damage hurts each object once per instance.
        if (a.m_nAmount < 0 && a.m_fRate == 0.0f && bListed)
            break;
        // A character in its damage grace drops the change unhandled: it is
        // not listed as hurt, so a later application still counts.
        const bool bDropped = CAIBase::InDamageGrace(hObject);
        SendFloat(m_hObject, hObject, OBJMSG_ALTERHEALTH, fAmount);
        if (!bListed && !bDropped) {
            if (CILink* pLink = NewLink()) {
                pLink->Link(m_hObject, hObject);
                if (!m_DamagedList.AddTail(pLink))
                    FreeLink(pLink);
            }
        }
        break;
    }
    case ATTRIBUTE_MOTION:
        if (const MessageHandle h =
                e->BeginObjectMessage(m_hObject, hObject, OBJMSG_MOTIONEFFECT)) {
            WriteMotionEffect(h, a.m_nAmount, a.m_nAffectee, a.m_fFloat);
            e->FinishMessage(h);
        }
        break;
    case ATTRIBUTE_HIDDEN: SendPlain(m_hObject, hObject, OBJMSG_UNHIDE); break;
    case ATTRIBUTE_DISPEL: SendPlain(m_hObject, hObject, OBJMSG_DISPEL); break;
    case ATTRIBUTE_ACCELERATE: {
        if (FromHandle(hObject))
            break;
        if (CActor* pActor = CActor::FromHandle(hObject);
            pActor && (!pActor->m_bPushable || CActor::IsSpellFriendly(hObject, m_hObject)))
            break;
        const Vector vPush = AccelerationPush(a);
        if (const MessageHandle h = e->BeginObjectMessage(m_hObject, hObject, OBJMSG_ACCELERATE)) {
            e->WriteVector(h, vPush);
            e->FinishMessage(h);
        }
        break;
    }
    case ATTRIBUTE_INVISIBILITY: ApplyInvisibility(a, hObject); break;
    case ATTRIBUTE_LEVITATE:
        SendFloat(m_hObject, hObject, OBJMSG_LEVITATE, a.m_fFloat);
        m_bLevitating = 1;
        break;
    default: break;
    }
}

Vector CSpellInst::AccelerationPush(const CAlterAttributes& a) const
{
    Vector d{0.0f, 0.0f, 0.0f};
    if (GetSubType() == SUBTYPE_PROJECTILE) {
        Vector vFrom = ObjectPositionOf(m_hObject);
        if (VecEqual(vFrom, m_vStartPos) && m_hTarget.m_hTarget)
            vFrom = ObjectPositionOf(m_hTarget.m_hTarget);
        d = VecSub(vFrom, m_vStartPos);
    } else if (g_pEngine && m_hCaster.m_hTarget) {
        Rotation r{};
        g_pEngine->GetOrientation(m_hCaster.m_hTarget, &r);
        Vector vUp{}, vRight{};
        g_pEngine->RotationAxes(r, &vUp, &vRight, &d);
    }
    Vector p{d.x, 0.0f, d.z};
    if (VecMag(p) != 0.0f)
        VecScaleToLength(p, static_cast<float>(a.m_nAmount));
    return p;
}

// The alpha of a fading invisibility at a moment: Amount until the last
// tenth of the duration, then falling linearly; never below 1 nor above 255.
float InvisibilityAlpha(float fAmount, float fPhaseStart, float fEffectStart, float fDuration,
                        float fNow)
{
    const float fFadeStart = fPhaseStart + fEffectStart + fDuration - 0.1f * fDuration;
    float fAlpha = fAmount;
    if (fNow > fFadeStart)
        fAlpha = fAmount - (fAmount / (0.1f * fDuration)) * (fNow - fFadeStart);
    return std::clamp(fAlpha, 1.0f, 255.0f);
}

void CSpellInst::ApplyInvisibility(const CAlterAttributes& a, ObjHandle hObject)
{
    EngineServer* e = g_pEngine;
    if (a.m_fDuration == 0.0f)
        return;
    if (m_bRevealed) {
        RestoreVisibility();
        return;
    }
    JoinHiddenList();
    const float fAlpha = InvisibilityAlpha(static_cast<float>(a.m_nAmount), m_fStateTime,
                                           a.m_fStart, a.m_fDuration, Now());
    e->SetObjFlags(hObject, e->GetObjFlags(hObject) & ~OBJFLAG_SHADOW);
    float r = 0, g = 0, b = 0, alpha = 0;
    e->GetColor(hObject, &r, &g, &b, &alpha);
    e->SetColor(hObject, r, g, b, std::trunc(fAlpha));
    e->SetRenderFlags(hObject, e->GetRenderFlags(hObject) & ~RENDERFLAG_BIT0);
    if (CActor* pActor = CActor::FromHandle(hObject))
        pActor->m_bInvisible = 1;
}

// ---------------------------------------------------------------------------
// Objects the effects make

void CSpellInst::AttachDamageObject(const CAttachDamageObject& a)
{
    EngineServer* e = g_pEngine;
    const ClassHandle hClass = e->FindClass("CDamageObject");
    if (!hClass)
        return;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_nObjectType = OBJTYPE_MODEL;
    rec.m_dwFlags = a.m_bVisible ? OBJFLAG_VISIBLE : 0;
    rec.m_vScale = Vector{a.m_fScale, a.m_fScale, a.m_fScale};
    CopyRecordText(rec.m_sFilename, a.m_sModelName.c_str());
    CopyRecordText(rec.m_sSkinName, a.m_sSkinName.c_str());
    BaseClass* pObject = e->SpawnObject(hClass, &rec);
    if (!pObject)
        return;
    // The previous damage object goes with its link: one per instance.
    if (m_hDamageObject.m_hTarget)
        e->DeleteObject(m_hDamageObject.m_hTarget);
    m_hDamageObject.Link(m_hObject, pObject->m_hObject);
    auto* pDamage = static_cast<CDamageObject*>(static_cast<CQelBase*>(pObject));
    CQelBase* pCaster = nullptr;
    if (ObjectDerivesFrom(m_hCaster.m_hTarget, "CQelBase"))
        pCaster = static_cast<CQelBase*>(e->ObjectOf(m_hCaster.m_hTarget));
    pDamage->Setup(pCaster, static_cast<float>(a.m_nDamage));
}

void CSpellInst::Summon(const CSummon& s)
{
    EngineServer* e = g_pEngine;
    if (s.m_sObjectName.empty())
        return;
    CWordList words;
    WordListBegin(&words, s.m_sObjectName.c_str());
    if (e->SplitScriptStatement(&words) != SPLIT_OK || words.m_nWords <= 0)
        return;  // blanks only: no creature to choose
    const char* sClass = words.m_Words[crt::Rand() % words.m_nWords];
    const ClassHandle hClass = e->FindClass(sClass);
    if (!hClass)
        return;
    const bool bDjinn = std::strcmp(sClass, "CAIDjinn") == 0;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = m_vPoint;
    BaseClass* pObject = e->SpawnObject(hClass, &rec);
    if (!pObject)
        return;
    const ObjHandle hCreature = pObject->m_hObject;
    if (CActor* pCaster = CActor::FromHandle(m_hCaster.m_hTarget)) {
        if (!pCaster->m_SummonedCreature1.m_hTarget)
            pCaster->m_SummonedCreature1.Link(pCaster->m_hObject, hCreature);
        else if (!pCaster->m_SummonedCreature2.m_hTarget)
            pCaster->m_SummonedCreature2.Link(pCaster->m_hObject, hCreature);
    }
    Vector vPlace = m_vPoint;
    if (bDjinn) {
        vPlace = ObjectPositionOf(m_hOwner.m_hTarget);
        vPlace.y += 1.0f;
        vPlace.z += g_AIButes.GetFloat("AIDjinn", "Radius", 100.0f);
    } else {
        Vector vExtents{};
        e->GetExtents(hCreature, &vExtents);
        vPlace.y += vExtents.y + 1.0f;
    }
    e->PlaceObject(hCreature, vPlace);
    if (const MessageHandle h = e->BeginObjectMessage(m_hObject, hCreature, OBJMSG_SUMMONED)) {
        e->WriteObject(h, m_hCaster.m_hTarget);
        e->WriteObject(h, m_hOwner.m_hTarget);
        e->WriteByte(h, IsBinding() && IsSelf() ? 1 : 0);
        e->FinishMessage(h);
    }
    if (const ObjHandle hTarget = ResolvedTarget()) {
        if (const MessageHandle h =
                e->BeginObjectMessage(m_hObject, hCreature, OBJMSG_SUMMONTARGET)) {
            e->WriteObject(h, hTarget);
            e->FinishMessage(h);
        }
    }
}

void CSpellInst::SpawnSpell(const CSpawnSpell& s)
{
    EngineServer* e = g_pEngine;
    const ClassHandle hClass = e->FindClass("CSpellInst");
    if (!hClass)
        return;
    const Vector vPos = ObjectPositionOf(m_hObject);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_vPos = vPos;
    BaseClass* pObject = e->SpawnObject(hClass, &rec);
    CSpellInst* pChild = pObject ? FromHandle(pObject->m_hObject) : nullptr;
    if (!pChild)
        return;
    const Vector vZero{0.0f, 0.0f, 0.0f};
    if (!pChild->Setup(s.m_sName.c_str(), m_hObject, m_hOwner.m_hTarget, 0, &vZero, false)) {
        pChild->Remove();
        return;
    }
    pChild->m_nDefTotem = m_nDefTotem;
    pChild->NextPhase(0);
    if (pChild->IsRemoved())
        return;

    // The frame the offsets and the direction are given in.
    Rotation rFrame{};
    bool bBuilt = false;
    Vector vForward{};
    const ObjHandle hCaster = m_hCaster.m_hTarget;
    if (hCaster && GetSpellType() == SPELLTYPE_POINT && GetSubType() == SUBTYPE_PROJECTILE) {
        vForward = VecSub(m_vPoint, ObjectPositionOf(hCaster));
        if (s.m_nYLock != 0)
            vForward.y = 0.0f;
        bBuilt = true;
    } else if (hCaster && GetSpellType() == SPELLTYPE_TARGETING) {
        vForward = VecSub(ObjectPositionOf(ResolvedTarget()), ObjectPositionOf(hCaster));
        bBuilt = true;
    }
    if (bBuilt) {
        vForward = Normalised(vForward);
        const Vector vRight = Normalised(Vector{vForward.z, 0.0f, -vForward.x});
        const Vector vUp = Normalised(Vector{vRight.y * vForward.z - vRight.z * vForward.y,
                                             vRight.z * vForward.x - vRight.x * vForward.z,
                                             vRight.x * vForward.y - vRight.y * vForward.x});
        e->RotationFromDirection(&rFrame, vForward, &vUp);
    } else {
        e->GetOrientation(m_hObject, &rFrame);
    }
    Vector vUp{}, vRight{}, vFwd{};
    e->RotationAxes(rFrame, &vUp, &vRight, &vFwd);
    auto along = [&](const float(&v)[3]) {
        return VecAdd(VecAdd(VecScale(vRight, v[0]), VecScale(vUp, v[1])), VecScale(vFwd, v[2]));
    };
    pChild->MoveTo(VecAdd(vPos, along(s.m_vOffset)));
    const Vector vDirection = along(s.m_vDirection);
    pChild->m_Motion.SetDirection(&vDirection);
    if (pChild->GetDef())
        pChild->m_Motion.SetSpeed(pChild->GetDef()->m_fSpeed);
    pChild->m_nTotem = m_nTotem;
    pChild->SendFx();
}

void CSpellInst::BreakShields()
{
    const ObjHandle hTarget = ResolvedTarget();
    if (CSpellInst* pShield = FromHandle(hTarget)) {
        if (pShield->GetSubType() == SUBTYPE_BLOCKING) {
            pShield->m_Damage.SetHealth(0.0f, m_hObject, true);
            SendFloat(m_hObject, pShield->m_hOwner.m_hTarget, OBJMSG_SHIELDBREAK, 0.0f);
        }
    } else if (CActor* pActor = CActor::FromHandle(hTarget)) {
        if (CSpellInst* pBlock = FromHandle(pActor->m_BlockingSpell.m_hTarget);
            pBlock && pBlock->GetSubType() == SUBTYPE_BLOCKING)
            pBlock->m_Damage.SetHealth(0.0f, m_hObject, true);
        SendFloat(m_hObject, hTarget, OBJMSG_SHIELDBREAK, 0.0f);
    }
}

void CSpellInst::MakeEnvEffect(const CEnviroEffect& env)
{
    EngineServer* e = g_pEngine;
    if (m_hEnvEffect.m_hTarget)
        e->DeleteObject(m_hEnvEffect.m_hTarget);
    m_hEnvEffect.Unlink();
    const Vector vPos = ObjectPositionOf(m_hObject);
    BaseClass* pObject = SpawnTalentObject("CEnvEffect", vPos, "SpellInst", 2031);
    CEnvEffect* pArea = pObject ? CEnvEffect::FromHandle(pObject->m_hObject) : nullptr;
    if (!pArea)
        return;
    m_hEnvEffect.Link(m_hObject, pArea->m_hObject);
    pArea->m_vCasterOffset = VecSub(vPos, ObjectPositionOf(m_hCaster.m_hTarget));
    pArea->Setup(m_hObject, &env);
    e->SetObjFlags(m_hObject, e->GetObjFlags(m_hObject) & ~OBJFLAG_WORLDSOLID);
    e->SetExtents(m_hObject, Vector{256.0f, 50.0f, 256.0f});
    m_nPushMode = SPELLPUSH_ENVEFFECT;
}

void CSpellInst::Suppress(const CSupress& s)
{
    auto suppress = [&](CActor* pActor) {
        pActor->StartSuppression(s.m_nTotem, s.m_fDuration);
        SendFloat(m_hObject, pActor->m_hObject, OBJMSG_SPELLNOTICE, -1.0f);
    };
    if (s.m_fRadius == 0.0f) {
        if (CActor* pActor = GetTargetActor())
            suppress(pActor);
        return;
    }
    const Vector vPos = ObjectPositionOf(m_hObject);
    const int32_t nAgainst = s.m_nTotem == TOTEM_ALL_TOTEMS ? m_nTotem : s.m_nTotem;
    for (const ObjHandle h : HandlesOf(s_DamageableObjects)) {
        CActor* pActor = CActor::FromHandle(h);
        if (!pActor || VecDistSqr(ObjectPositionOf(h), vPos) > s.m_fRadius * s.m_fRadius)
            continue;
        const int32_t nProtect = pActor->GetDamage().GetProtectTotem();
        if (nProtect != kActorNoTotem && nProtect == nAgainst)
            continue;
        suppress(pActor);
        if (m_bRemoved)
            return;
    }
}
