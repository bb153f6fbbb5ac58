// CActor: speeds and the motion effects that change them, levitation, and
// the floating world models the actor disturbs by moving on them.
#include "Actors/Actor.h"

#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "ObjectBank.h"
#include "World/FloatingWorldModel.h"
#include "Talents/SpellInst.h"

#include <cmath>
#include <new>

namespace {

float MoveSpeedFactor()
{
    return GameServices().GetMoveSpeedFactor();
}

void SendToSelf(ObjHandle hObject, uint32_t nMsgId)
{
    if (const MessageHandle hMsg = g_pEngine->BeginObjectMessage(hObject, hObject, nMsgId))
        g_pEngine->FinishMessage(hMsg);
}
}  // namespace

// ---------------------------------------------------------------------------
// Speeds and motion effects

float CActor::GetRunSpeed()
{
    return MoveSpeedFactor() * m_fRunSpeed * m_fSpeedMultiplier;
}

float CActor::GetWalkSpeed()
{
    return MoveSpeedFactor() * m_fWalkSpeed * m_fSpeedMultiplier;
}

void WriteMotionEffect(MessageHandle hWrite, int32_t nAmountPercent, int32_t nAffectee,
                       float fRadius)
{
    if (!g_pEngine || !hWrite)
        return;
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(nAmountPercent));
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(nAffectee));
    g_pEngine->WriteFloat(hWrite, fRadius);
}

void CActor::OnMotionEffect(ObjHandle hSender, MessageHandle hRead)
{
    // Only talent instances send motion effects: the entry's link keeps the
    // talent, which the actor deletes with its motion entries.
    if (!g_pEngine || !hSender || hSender == m_hObject || !CSpellInst::FromHandle(hSender))
        return;
    for (PtrList<MotionInfo*>::Node* p = m_MotionInfos.First(); p; p = p->m_pNext)
        if (p->m_Value->m_pLink && p->m_Value->m_pLink->m_hTarget == hSender)
            return;  // this talent already acts on the actor
    const int32_t nAmount = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    const int32_t nAffectee = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    const float fRadius = g_pEngine->ReadFloat(hRead);

    void* pMemory = PoolAlloc(sizeof(MotionInfo));
    if (!pMemory)
        return;
    CILink* pLink = NewLink();
    if (!pLink) {
        PoolFree(pMemory, sizeof(MotionInfo));
        return;
    }
    pLink->Link(m_hObject, hSender);
    auto* pInfo =
        new (pMemory) MotionInfo{pLink, static_cast<float>(nAmount) * 0.01f, fRadius, nAffectee};
    if (!m_MotionInfos.AddTail(pInfo)) {
        FreeLink(pLink);
        PoolFree(pMemory, sizeof(MotionInfo));
    }
}

void CActor::RemoveMotionInfos()
{
    for (PtrList<MotionInfo*>::Node* p = m_MotionInfos.First(); p; p = p->m_pNext) {
        MotionInfo* pInfo = p->m_Value;
        if (g_pEngine && pInfo->m_pLink && pInfo->m_pLink->m_hTarget)
            g_pEngine->DeleteObject(pInfo->m_pLink->m_hTarget);
        FreeLink(pInfo->m_pLink);
        PoolFree(pInfo, sizeof(MotionInfo));
    }
    m_MotionInfos.Clear();
}

void CActor::UpdateSpeedMultiplier()
{
    m_fSpeedMultiplier = 1.0f;
    Vector vPos{};
    if (g_pEngine)
        g_pEngine->GetPosition(m_hObject, &vPos);
    for (PtrList<MotionInfo*>::Node* p = m_MotionInfos.First(); p;) {
        MotionInfo* pInfo = p->m_Value;
        const ObjHandle hTalent = pInfo->m_pLink ? pInfo->m_pLink->m_hTarget : 0;
        if (!hTalent) {
            // The talent has gone: its effect ends.
            FreeLink(pInfo->m_pLink);
            PoolFree(pInfo, sizeof(MotionInfo));
            p = m_MotionInfos.Remove(p);
            continue;
        }
        if (pInfo->m_nKind == 0 || pInfo->m_nKind == 1) {
            m_fSpeedMultiplier *= pInfo->m_fFactor;
        } else {
            Vector vTalent{};
            g_pEngine->GetPosition(hTalent, &vTalent);
            if (VecDistSqr(vTalent, vPos) <= pInfo->m_fRadius * pInfo->m_fRadius)
                m_fSpeedMultiplier *= m_fZoneSpeedFactor;
        }
        p = p->m_pNext;
    }
}

// ---------------------------------------------------------------------------
// Per-update steps

void CActor::UpdateLevitation()
{
    if (!m_bLevitating || !g_pEngine)
        return;
    Vector vPos{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    const float dx = vPos.x - m_vLevitateStart.x;
    const float dz = vPos.z - m_vLevitateStart.z;
    if (std::sqrt(dx * dx + dz * dz) > m_fLevitateRange &&
        ObjectDerivesFrom(m_Levitation.m_hTarget, "CSpellInst"))
        SendToSelf(m_hObject, OBJMSG_ENDLEVITATE);
}

void CActor::UpdateFloatingGround()
{
    if (!g_pEngine)
        return;
    CGroundContact ground{};
    if (!g_pEngine->QueryGround(m_hObject, &ground) || !ground.m_hStandingOn)
        return;
    if (!ObjectDerivesFrom(ground.m_hStandingOn, "CFloatingWorldModel"))
        return;
    Vector vVelocity{};
    g_pEngine->GetVelocity(m_hObject, &vVelocity);
    if (VecMagSqr(vVelocity) <= 100.0f)
        return;
    if (BaseClass* pModel = g_pEngine->ObjectOf(ground.m_hStandingOn))
        static_cast<CFloatingWorldModel*>(static_cast<CQelBase*>(pModel))->Disturb();
}
