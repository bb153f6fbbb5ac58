#include "Level/ReflectObject.h"

#include "Actors/Actor.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellInst.h"

NO_PROPERTIES(CReflectObject)
REGISTER_CLASS(CReflectObject, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

CReflectObject::CReflectObject()
    : CQelBase(OBJTYPE_PLAIN),
      m_bReflected(0),
      m_fSpeedMultiplier(0.0f),
      m_fSpeedUpDuration(0.0f),
      m_fLifespan(0.0f)
{
}

CReflectObject::~CReflectObject()
{
    // The REFLECT talent goes with its object.
    if (g_pEngine && m_ReflectSpell.m_hTarget) {
        if (CSpellInst* pInst = CSpellInst::FromHandle(m_ReflectSpell.m_hTarget))
            pInst->Remove();
    }
    m_ReflectSpell.Unlink();
}

CReflectObject* CReflectObject::FromHandle(ObjHandle hObject)
{
    return static_cast<CReflectObject*>(QelObjectOfClass(hObject, "CReflectObject"));
}

uint32_t CReflectObject::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    EngineServer* e = g_pEngine;
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData))
            return nResult;
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = OBJFLAG_CONTAINER | OBJFLAG_TOUCHNOTIFY;
            pRecord->m_vScale = Vector{1.0f, 1.0f, 1.0f};
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        m_Timer.Start(0.0f);
        if (e)
            e->ScheduleUpdate(m_hObject, 0.001f);
        return nResult;
    }
    case ENGMSG_UPDATE: {
        if (e) {
            if (m_Owner.m_hTarget && m_Owner.m_hTarget != m_hObject) {
                Vector vOwner{};
                e->GetPosition(m_Owner.m_hTarget, &vOwner);
                e->PlaceObject(m_hObject, vOwner);
            }
            if (m_Timer.GetElapsed() > m_fLifespan)
                e->DeleteObject(m_hObject);
            e->ScheduleUpdate(m_hObject, 0.001f);
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    case ENGMSG_TOUCHNOTIFY:
        OnContact(EngineDataToHandle(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_CONTAINEREFFECT:
        if (const auto* pContact = static_cast<const CContainerContact*>(pData))
            OnContact(pContact->m_hObject);
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hWrite = EngineDataToHandle(pData); hWrite && e) {
            e->WriteObject(hWrite, m_Owner.m_hTarget);
            e->WriteDWord(hWrite, m_bReflected ? 1u : 0u);
            m_Timer.Save(hWrite);
            e->WriteFloat(hWrite, m_fSpeedMultiplier);
            e->WriteFloat(hWrite, m_fSpeedUpDuration);
            // The lifespan and the REFLECT talent, so that a restored
            // object still ends on time and still takes its talent along.
            e->WriteFloat(hWrite, m_fLifespan);
            e->WriteObject(hWrite, m_ReflectSpell.m_hTarget);
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hRead = EngineDataToHandle(pData); hRead && e) {
            m_Owner.Link(m_hObject, e->ReadObject(hRead));
            m_bReflected = (e->ReadDWord(hRead) & 0xFF) ? 1 : 0;
            m_Timer.Load(hRead);
            m_fSpeedMultiplier = e->ReadFloat(hRead);
            m_fSpeedUpDuration = e->ReadFloat(hRead);
            m_fLifespan = e->ReadFloat(hRead);
            m_ReflectSpell.Link(m_hObject, e->ReadObject(hRead));
        }
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CReflectObject::Setup(ObjHandle hOwner, float fSpeedMultiplier, float fSpeedUpDuration,
                           ObjHandle hSpellInst)
{
    m_Owner.Link(m_hObject, hOwner);
    m_ReflectSpell.Link(m_hObject, hSpellInst);
    m_fSpeedMultiplier = fSpeedMultiplier;
    m_fSpeedUpDuration = fSpeedUpDuration;
    if (CSpellInst* pInst = CSpellInst::FromHandle(hSpellInst); pInst && pInst->GetDef())
        m_fLifespan = pInst->GetDef()->m_fLifespan;
}

void CReflectObject::OnContact(ObjHandle hObject)
{
    if (!hObject)
        return;
    if (CSpellInst* pInst = CSpellInst::FromHandle(hObject))
        TryReflect(pInst);
}

void CReflectObject::TryReflect(CSpellInst* pInst)
{
    if (!pInst || m_bReflected || pInst->IsRemoved())
        return;
    const float e = m_Timer.GetElapsed();
    const float p = (e >= m_fSpeedUpDuration || m_fSpeedUpDuration <= 0.0f)
                        ? 1.0f
                        : m_fSpeedMultiplier + e * (1.0f - m_fSpeedMultiplier) / m_fSpeedUpDuration;
    m_bReflected = ReflectSpell(pInst, m_Owner.m_hTarget, p) ? 1 : 0;
    if (!m_bReflected)
        return;
    if (CSpellInst* pReflect = CSpellInst::FromHandle(m_ReflectSpell.m_hTarget))
        pReflect->Remove();
    else if (g_pEngine && m_ReflectSpell.m_hTarget)
        g_pEngine->DeleteObject(m_ReflectSpell.m_hTarget);
    if (CActor* pOwner = CActor::FromHandle(m_Owner.m_hTarget))
        pOwner->RemoveReflectObject();
}

bool CReflectObject::ReflectSpell(CSpellInst* pInst, ObjHandle hReflector, float fPower)
{
    if (!pInst || !hReflector || !pInst->GetDef() || pInst->m_hOwner.m_hTarget == hReflector ||
        pInst->GetSubType() != SUBTYPE_PROJECTILE)
        return false;
    pInst->TurnBack(hReflector, true, fPower * pInst->GetDef()->m_fSpeed);
    return true;
}
