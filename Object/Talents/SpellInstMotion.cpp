// Talent instance motion (launch, homing, lobbing, bounce, life end),
// touches, the push of a pushing volume, shield absorption, reflection and
// the instance's block in a saved game.
#include "Talents/SpellInst.h"

#include "Actors/Actor.h"
#include "AI/AIBase.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Framework/ObjectQueries.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellDefs.h"
#include "World/TwoWayWorldModel.h"
#include "Framework/SavedText.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

bool DerivesFrom(ObjHandle hObject, const char* sClass)
{
    return ObjectDerivesFrom(hObject, sClass);
}

constexpr char kBounceSound[] = "sounds\\SpellEffects\\PsiSuppressantGrenade\\grenbounce.wav";
// Bytes an object handle takes in a saved block.
constexpr uint32_t kSavedObjectBytes = 4;

}  // namespace

// ---------------------------------------------------------------------------
// Motion

void CSpellInst::Launch()
{
    EngineServer* e = g_pEngine;
    CSpellDef* pDef = m_pSpellDef;
    e->SetModelFiles(m_hObject, pDef->m_sModelName.c_str(), pDef->m_sSkinName.c_str());
    uint32_t dwFlags = e->GetObjFlags(m_hObject) | kProjectileFlags;
    if (pDef->m_bModelVisible)
        dwFlags |= OBJFLAG_VISIBLE;
    e->SetObjFlags(m_hObject, dwFlags);
    SetAnimation("static_model", false, pDef->m_fModelScale);
    e->SetObjectParam(m_hObject, 0);

    Vector vDest = m_vPoint;
    if (GetSpellType() == SPELLTYPE_TARGETING && m_hTarget.m_hTarget)
        vDest = ObjectPositionOf(m_hTarget.m_hTarget);
    m_Motion.SetDestination(&vDest);
    const Vector* pDir = m_Motion.GetDirection();
    if (pDir->x == 0.0f && pDir->y == 0.0f && pDir->z == 0.0f) {
        // Nowhere to fly.
        Remove();
        return;
    }
    m_Motion.SetSpeed(pDef->m_fSpeed);
    if (pDef->m_fYVelocity != 0.0f) {
        Vector d = VecSub(*m_Motion.GetDestination(), ObjectPositionOf(m_hObject));
        const float fLength = VecMag(d);
        if (fLength != 0.0f)
            d = VecScale(d, 1.0f / fLength);
        e->Physics()->SetMotionVelocity(m_hObject, Vector{d.x * pDef->m_fSpeed,
                                                          d.y * pDef->m_fSpeed + pDef->m_fYVelocity,
                                                          d.z * pDef->m_fSpeed});
        e->Physics()->SetMotionAcceleration(m_hObject, Vector{0.0f, pDef->m_fGravity, 0.0f});
    }
    m_nTouchMode = SPELLTOUCH_PROJECTILE;
}

void CSpellInst::Home()
{
    const Vector vTarget = ObjectPositionOf(m_hTarget.m_hTarget);
    m_Motion.SetDestination(&vTarget);
    m_Motion.SetSpeed(m_pSpellDef->m_fSpeed);
    g_pEngine->Physics()->SetMotionAcceleration(m_hObject, Vector{0.0f, 0.0f, 0.0f});
}

void CSpellInst::PostUpdate()
{
    if (!g_pEngine || m_bRemoved)
        return;
    if (GetSubType() == SUBTYPE_PROJECTILE && IsLobbed())
        g_pEngine->Physics()->SetMotionAcceleration(m_hObject,
                                                    Vector{0.0f, m_pSpellDef->m_fGravity, 0.0f});
    if (m_bVelocityPending) {
        g_pEngine->Physics()->SetMotionVelocity(m_hObject, m_vPendingVelocity);
        m_bVelocityPending = 0;
    }
    g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
    if (GetSubType() == SUBTYPE_PROJECTILE && m_nState != SPELLSTATE_RESOLUTION &&
        m_nState != SPELLSTATE_NEW && m_LifeTimer.IsDone()) {
        g_pEngine->GetPosition(m_hObject, &m_vPoint);
        Finish();
    }
}

void CSpellInst::Bounce()
{
    // Reflect the velocity about the unit gravity direction.
    EngineServer* e = g_pEngine;
    Vector G{0.0f, 0.0f, 0.0f}, V{0.0f, 0.0f, 0.0f}, P{0.0f, 0.0f, 0.0f};
    e->GetWorldGravity(&G);
    e->Physics()->GetMotionVelocity(m_hObject, &V);
    e->GetPosition(m_hObject, &P);
    Vector R = V;
    const float fG = VecMag(G);
    if (fG != 0.0f) {
        const Vector n = VecScale(G, 1.0f / fG);
        R = VecSub(V, VecScale(n, 2.0f * VecDot(n, V)));
    }
    const float fR = VecMag(R);
    if (fR != 0.0f)
        R = VecScale(R, 1.0f / fR);
    R = VecScale(R, 0.75f * VecMag(V));
    Vector vNew = VecAdd(P, VecScale(R, 0.1f * e->GetFrameSeconds()));
    vNew.y += 5.0f;
    e->PlaceObject(m_hObject, vNew);
    m_vPendingVelocity = R;
    m_bVelocityPending = 1;
    if (m_nState != SPELLSTATE_RESOLUTION && VecMag(R) > 10.0f)
        PlaySoundFromObject(m_hObject, kBounceSound, 750.0f, 1, false, false, false, 100);
}

void CSpellInst::TurnBack(ObjHandle hReflector, bool bClearTotem, float fSpeed)
{
    m_vPoint = ObjectPositionOf(hReflector);
    if (const ObjHandle hPrevOwner = m_hOwner.m_hTarget) {
        LinkOwner(hReflector);
        m_hHitObject.Link(m_hObject, hPrevOwner);
        if (bClearTotem)
            m_nTotem = TOTEM_NO_TOTEM;
        FreeLinkList(m_DamagedList);
    }
    const Vector vBack = VecScale(*m_Motion.GetDirection(), -1.0f);
    m_Motion.SetDirection(&vBack);
    m_Motion.SetSpeed(fSpeed);
}

// ---------------------------------------------------------------------------
// Touches

void CSpellInst::OnTouchNotify(ObjHandle hToucher)
{
    if (m_bRemoved || !g_pEngine)
        return;
    switch (m_nTouchMode) {
    case SPELLTOUCH_BLOCKING: g_pEngine->GetPosition(m_hObject, &m_vTouchPos); break;
    case SPELLTOUCH_GLYPH: {
        g_pEngine->GetPosition(m_hObject, &m_vTouchPos);
        if (!m_sSpawnKey[0] || !CActor::FromHandle(hToucher))
            break;
        if (CAIBase::FromHandle(hToucher) && hToucher == m_hOwner.m_hTarget)
            break;
        TriggerGlyph(hToucher);
        break;
    }
    case SPELLTOUCH_PROJECTILE: OnProjectileTouch(hToucher); break;
    default: break;
    }
}

void CSpellInst::OnProjectileTouch(ObjHandle hToucher)
{
    EngineServer* e = g_pEngine;
    // 1. Tell the touched object.
    if (const MessageHandle hMsg = e->BeginObjectMessage(m_hObject, hToucher, OBJMSG_SPELLTOUCH)) {
        e->WriteObject(hMsg, m_hObject);
        e->FinishMessage(hMsg);
    }
    if (m_bRemoved)
        return;
    // 2. A shield object handles the touch itself.
    if (DerivesFrom(hToucher, "CShield"))
        return;
    // 3.
    e->GetPosition(m_hObject, &m_vTouchPos);
    const ObjHandle hWorld = e->GetLevelObject();
    const bool bIsActor = CActor::FromHandle(hToucher) != nullptr;
    const uint32_t dwFlags = e->GetObjFlags(hToucher);
    const bool bSolid = (dwFlags & OBJFLAG_OBJECTSOLID) != 0;
    const bool bWorld = hToucher == hWorld;
    const bool bWorldModel = e->Utility()->GetObjectType(hToucher) == OBJTYPE_WORLDMODEL;
    CSpellInst* pOther = FromHandle(hToucher);
    // 4. A binding projectile ends at what it cannot pass.
    if (IsBinding() && !bIsActor) {
        if (bSolid || bWorld || bWorldModel ||
            (pOther && pOther->GetSubType() == SUBTYPE_PROJECTILE))
            Remove();
        return;
    }
    // 5. A lobbed projectile bounces off the world.
    if (IsLobbed() && (bWorld || (bWorldModel && bSolid))) {
        Bounce();
        return;
    }
    // 6.-7.
    if (hToucher == m_hOwner.m_hTarget)
        return;
    if (DerivesFrom(hToucher, "CEnvTile") && !bSolid)
        return;
    // 8. An actor with a reflect object turns the talent back through it.
    if (CActor* pActor = CActor::FromHandle(hToucher);
        pActor && pActor->m_ReflectObject.m_hTarget) {
        if (const MessageHandle hMsg = e->BeginObjectMessage(
                m_hObject, pActor->m_ReflectObject.m_hTarget, OBJMSG_ACTIVATE))
            e->FinishMessage(hMsg);
        return;
    }
    // 9.-10.
    if (!pOther) {
        if (!bSolid && !bWorld)
            return;
    } else {
        const bool bOtherBlocking = pOther->GetSubType() == SUBTYPE_BLOCKING;
        if (pOther->m_hCaster.m_hTarget == m_hCaster.m_hTarget)
            return;
        if (bOtherBlocking && !(GetSpellBits() & (SPELLBIT_SHIELD_BREAK | SPELLBIT_TARGET_HEALTH)))
            return;
        if (pOther->m_hEnvEffect.m_hTarget)
            return;
        if (pOther->m_hOwner.m_hTarget == m_hOwner.m_hTarget)
            return;
        if (bOtherBlocking && !pOther->IsRunning())
            return;
        if (pOther->m_nPushMode == SPELLPUSH_VOLUME)
            return;
    }
    // 11. A hit.
    m_hTarget.Unlink();
    m_hHitObject.Link(m_hObject, hToucher);
    m_Motion.GetPosition(&m_vPoint);
    e->SetObjFlags(m_hObject, e->GetObjFlags(m_hObject) & ~OBJFLAG_TOUCHNOTIFY);
    Finish();
}

// ---------------------------------------------------------------------------
// The push of a pushing volume

void CSpellInst::Push(CContainerContact* pContact)
{
    if (!pContact || !g_pEngine || m_bRemoved)
        return;
    const ObjHandle hObject = pContact->m_hObject;
    if (DerivesFrom(hObject, "CTwoWayWorldModel")) {
        if (auto* pModel = static_cast<CTwoWayWorldModel*>(
                static_cast<CQelBase*>(g_pEngine->ObjectOf(hObject))))
            pModel->Start();
        return;
    }
    if (DerivesFrom(hObject, "CSpellInst"))
        return;
    CActor* pActor = CActor::FromHandle(hObject);
    const bool bEligible =
        !pActor || (pActor->m_bPushable && !CActor::IsSpellFriendly(hObject, m_hObject));
    if (!bEligible || !(pActor || DerivesFrom(hObject, "CDeathModel")) ||
        hObject == m_hCaster.m_hTarget)
        return;
    const Vector d = VecSub(ObjectPositionOf(hObject), ObjectPositionOf(m_hObject));
    if (d.x * d.x + d.z * d.z < m_fPushRadius * m_fPushRadius) {
        Vector vPush{d.x, 0.0f, d.z};
        if (VecMag(vPush) != 0.0f)
            VecScaleToLength(vPush, m_fPushStrength);
        Vector& v = pContact->m_vVelocity;
        v.y = 0.0f;
        VecAddTo(v, vPush);
        if (VecMag(v) > kMaxPushSpeed)
            VecScaleToLength(v, kMaxPushSpeed);
    }
    if (const MessageHandle hMsg =
            g_pEngine->BeginObjectMessage(m_hObject, hObject, OBJMSG_SPELLPUSHED))
        g_pEngine->FinishMessage(hMsg);
}

// ---------------------------------------------------------------------------
// Shield absorption

void CSpellInst::Absorb(ObjHandle hSender, MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return;
    const float fAmount = g_pEngine->ReadFloat(hRead);
    const float fShield = m_Damage.GetHealth();
    if (fShield <= 0.0f)
        return;
    if (CSpellInst* pSender = FromHandle(hSender)) {
        if (pSender->m_hOwner.m_hTarget == m_hOwner.m_hTarget && pSender->IsSelf())
            return;
        // Each instance hurts a shield once.
        for (CILinkList::Position pos = m_HitBy.GetHeadPosition(); pos;) {
            CILinkList::Position here = pos;
            CILink* pLink = m_HitBy.GetNext(pos);
            if (!pLink || !pLink->m_hTarget) {
                m_HitBy.RemoveAt(here);
                FreeLink(pLink);
            } else if (pLink->m_hTarget == hSender) {
                return;
            }
        }
        if (CILink* pHit = NewLink()) {
            pHit->Link(m_hObject, hSender);
            if (!m_HitBy.AddTail(pHit))
                FreeLink(pHit);
        }
        if (m_hOwner.m_hTarget) {
            if (CILink* pDamaged = NewLink()) {
                pDamaged->Link(pSender->m_hObject, m_hOwner.m_hTarget);
                if (!pSender->m_DamagedList.AddTail(pDamaged))
                    FreeLink(pDamaged);
            }
        }
    }
    if (-fAmount <= fShield) {
        m_Damage.SetHealth(fShield + fAmount, hSender, true);
        return;
    }
    m_Damage.SetHealth(0.0f, hSender, true);
    if (CActor* pOwner = CActor::FromHandle(m_hOwner.m_hTarget);
        pOwner && !pOwner->GetDamage().IsInvulnerable()) {
        CDamage& owner = pOwner->GetDamage();
        owner.SetHealth(owner.GetHealth() + fShield + fAmount, hSender, true);
    }
}

// ---------------------------------------------------------------------------
// Save and load

void CSpellInst::Save(MessageHandle hWrite)
{
    EngineServer* e = g_pEngine;
    if (!e)
        return;
    WriteSaveGuard(hWrite);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nPushMode));
    e->WriteFloat(hWrite, m_fPushRadius);
    e->WriteFloat(hWrite, m_fPushStrength);
    e->WriteByte(hWrite, m_bSkipRemoveHook ? 1 : 0);
    e->WriteObject(hWrite, m_hTarget.m_hTarget);
    e->WriteObject(hWrite, m_hHitObject.m_hTarget);
    e->WriteObject(hWrite, m_hCaster.m_hTarget);
    e->WriteObject(hWrite, m_hOwner.m_hTarget);
    e->WriteVector(hWrite, m_vPoint);
    e->WriteString(hWrite, m_pSpellDef ? m_pSpellDef->m_sKey.c_str() : "");
    m_PhaseTimer.Save(hWrite);
    m_LifeTimer.Save(hWrite);
    m_SpanTimer.Save(hWrite);
    e->WriteByte(hWrite, m_bPhasesEntered);
    e->WriteDWord(hWrite, static_cast<uint32_t>(s_nNextSpellSerial));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nSerial));
    e->WriteString(hWrite, m_sSpawnKey);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nPhaseIndex));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nMiddlePhases));
    e->WriteObject(hWrite, m_hDamageObject.m_hTarget);
    m_ActivateTimer.Save(hWrite);
    e->WriteFloat(hWrite, m_fStateTime);
    e->WriteByte(hWrite, m_bVelocityPending ? 1 : 0);
    e->WriteVector(hWrite, m_vPendingVelocity);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nDefTotem));
    e->WriteByte(hWrite, m_bShieldImpact ? 1 : 0);
    e->WriteString(hWrite, m_sShieldImpactFx);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nTouchMode));
    e->WriteObject(hWrite, m_hEnvEffect.m_hTarget);
    e->WriteByte(hWrite, m_bLevitating ? 1 : 0);
    e->WriteVector(hWrite, m_vStartPos);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_DamagedList.GetCount()));
    for (CILinkList::Position pos = m_DamagedList.GetHeadPosition(); pos;) {
        const CILink* pLink = m_DamagedList.GetNext(pos);
        e->WriteObject(hWrite, pLink ? pLink->m_hTarget : 0);
    }
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nModifier));
    WriteSaveGuard(hWrite);
}

bool CSpellInst::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    if (!e)
        return false;
    ReadSaveGuard(hRead, "SpellInst", 3468);
    m_nPushMode = static_cast<int32_t>(e->ReadDWord(hRead));
    m_fPushRadius = e->ReadFloat(hRead);
    m_fPushStrength = e->ReadFloat(hRead);
    m_bSkipRemoveHook = e->ReadByte(hRead);
    m_hTarget.Link(m_hObject, e->ReadObject(hRead));
    m_hHitObject.Link(m_hObject, e->ReadObject(hRead));
    m_hCaster.Link(m_hObject, e->ReadObject(hRead));
    LinkOwner(e->ReadObject(hRead));
    e->ReadVector(hRead, &m_vPoint);
    const std::string sKey = ReadSavedString(hRead);
    m_pSpellDef = FindSpellDef(sKey.c_str());
    m_PhaseTimer.Load(hRead);
    m_LifeTimer.Load(hRead);
    m_SpanTimer.Load(hRead);
    m_bPhasesEntered = e->ReadByte(hRead);
    s_nNextSpellSerial = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nSerial = static_cast<int32_t>(e->ReadDWord(hRead));
    e->ReadString(hRead, m_sSpawnKey, sizeof m_sSpawnKey);
    m_nPhaseIndex = static_cast<int32_t>(e->ReadDWord(hRead));
    m_nMiddlePhases = static_cast<int32_t>(e->ReadDWord(hRead));
    m_hDamageObject.Link(m_hObject, e->ReadObject(hRead));
    m_ActivateTimer.Load(hRead);
    m_fStateTime = e->ReadFloat(hRead);
    m_bVelocityPending = e->ReadByte(hRead);
    e->ReadVector(hRead, &m_vPendingVelocity);
    m_nDefTotem = static_cast<int32_t>(e->ReadDWord(hRead));
    m_bShieldImpact = e->ReadByte(hRead);
    e->ReadString(hRead, m_sShieldImpactFx, sizeof m_sShieldImpactFx);
    m_nTouchMode = static_cast<int32_t>(e->ReadDWord(hRead));
    ClearRunningEffects();
    FreePendingEffects();
    m_hEnvEffect.Link(m_hObject, e->ReadObject(hRead));
    m_bLevitating = e->ReadByte(hRead);
    e->ReadVector(hRead, &m_vStartPos);

    // The damaged list; a count its entries cannot fit is a damaged record.
    FreeLinkList(m_DamagedList);
    const uint32_t nDamaged = e->ReadDWord(hRead);
    if (static_cast<uint64_t>(nDamaged) * kSavedObjectBytes > e->GetMessageBytesLeft(hRead)) {
        e->ConsolePrintf("SaveGame load function error: damaged talent record. (%s::%d)",
                         "SpellInst", __LINE__);
        return false;
    }
    for (uint32_t i = 0; i < nDamaged; ++i) {
        const ObjHandle hObject = e->ReadObject(hRead);
        CILink* pLink = NewLink();
        if (!pLink)
            continue;
        pLink->Link(m_hObject, hObject);
        if (!m_DamagedList.AddTail(pLink))
            FreeLink(pLink);
    }
    // The modifier the instance ran with; another value takes the definition's.
    const uint8_t nModifier = e->ReadByte(hRead);
    m_nModifier = (nModifier == MODIFIER_BINDING || nModifier == MODIFIER_NONE)
                      ? nModifier
                      : (m_pSpellDef ? m_pSpellDef->m_nModifier : MODIFIER_BINDING);
    ReadSaveGuard(hRead, "SpellInst", 3566);

    if (!m_pSpellDef) {
        // The talent left the table: the instance cannot run.
        e->ConsolePrintf("Talent instance of unknown talent '%s' removed.", sKey.c_str());
        Remove();
        return true;
    }
    m_nTotem = m_pSpellDef->m_nTotem;
    switch (m_nState) {
    case SPELLSTATE_CAST:
        m_nPhasePos = 0;
        RestartEffects();
        break;
    case SPELLSTATE_RESOLUTION:
        m_nPhasePos = PhaseCount() - 1;
        RestartEffects();
        break;
    case SPELLSTATE_PHASE:
        m_nPhasePos = 0;
        StepPhase(1);
        StepPhase(m_nPhaseIndex);  // modulo the phase count
        RestartEffects();
        break;
    default: break;
    }
    if (const MessageHandle hMsg = e->BeginObjectEffectMessage(m_hObject))
        e->FinishMessage(hMsg);
    m_bResendFx = 1;
    if (GetSubType() == SUBTYPE_GLYPH)
        JoinHiddenList();
    return true;
}
