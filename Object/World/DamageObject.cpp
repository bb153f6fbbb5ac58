#include "World/DamageObject.h"

#include "AI/AIBase.h"
#include "Module/EngineInterface.h"
#include "Framework/ObjectMsgs.h"

NO_PROPERTIES(CDamageObject)
REGISTER_CLASS(CDamageObject, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

CDamageObject::CDamageObject()
    : CQelBase(OBJTYPE_PLAIN),
      m_pOwner(nullptr),
      m_fDamage(0.0f),
      m_hOwnerObject(0)
{
}

CDamageObject::~CDamageObject() = default;

void CDamageObject::Setup(CQelBase* pOwner, float fDamage)
{
    m_pOwner = pOwner;
    m_fDamage = fDamage;
    m_hOwnerObject = pOwner ? pOwner->m_hObject : 0;
}

uint32_t CDamageObject::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_dwFlags |= OBJFLAG_TOUCHNOTIFY;
        }
        break;

    case ENGMSG_FIRSTUPDATE:
        if (g_pEngine) {
            g_pEngine->ObjectOp108(m_hObject, 0);
            // The box follows the scaled model.
            Vector vScale{1.0f, 1.0f, 1.0f};
            g_pEngine->GetScale(m_hObject, &vScale);
            SetAnimation("static_model", false, vScale.x);
        }
        break;

    case ENGMSG_TOUCHNOTIFY: OnTouch(EngineDataToHandle(pData)); break;

    case ENGMSG_SAVE:
        CQelBase::OnEngineMessage(msgId, pData, fData);
        if (pData)
            Save(EngineDataToHandle(pData));
        return 0;

    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (pData)
            Load(EngineDataToHandle(pData));
        return nResult;
    }

    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

void CDamageObject::Save(MessageHandle hWrite) const
{
    if (!g_pEngine)
        return;
    g_pEngine->WriteObject(hWrite, m_hOwnerObject);
    g_pEngine->WriteFloat(hWrite, m_fDamage);
}

void CDamageObject::Load(MessageHandle hRead)
{
    if (!g_pEngine)
        return;
    m_hOwnerObject = g_pEngine->ReadObject(hRead);
    // Every object that makes a damage object is a game object; anything
    // else (or an owner not restored) leaves no owner pointer.
    m_pOwner =
        m_hOwnerObject ? dynamic_cast<CQelBase*>(g_pEngine->ObjectOf(m_hOwnerObject)) : nullptr;
    m_fDamage = g_pEngine->ReadFloat(hRead);
}

void CDamageObject::OnTouch(ObjHandle hToucher)
{
    if (!g_pEngine || !hToucher || hToucher == m_hOwnerObject)
        return;
    // A touch after the hit (the engine may already have queued it) does nothing.
    if (!(g_pEngine->GetObjFlags(m_hObject) & OBJFLAG_TOUCHNOTIFY))
        return;
    const ClassHandle hActor = g_pEngine->FindClass("CActor");
    if (!hActor || !g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hToucher), hActor))
        return;

    // A character in its damage grace would drop the blow: the object stays
    // ready for the next toucher (the same character once its grace is over).
    if (CAIBase::InDamageGrace(hToucher))
        return;
    const MessageHandle hMsg =
        g_pEngine->BeginObjectMessage(m_hObject, hToucher, OBJMSG_ALTERHEALTH);
    if (hMsg) {
        g_pEngine->WriteFloat(hMsg, m_fDamage);
        g_pEngine->FinishMessage(hMsg);
    }
    // Only the first actor is hit.
    g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) & ~OBJFLAG_TOUCHNOTIFY);
}
