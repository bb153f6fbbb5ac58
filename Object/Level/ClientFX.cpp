#include "Level/ClientFX.h"

#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/RealToInt.h"
#include "Framework/SaveGuard.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Shell/ServerShell.h"
#include "Shell/TalentFiles.h"

#include <cstring>
#include <runtime/PlainText.h>

// clang-format off
BEGIN_PROPERTIES(CClientFX)
    PropVector("Dims", 32.0f, 32.0f, 32.0f, PROPFLAG_DIMS),
    PropString("FxName", ""),
    PropBool("Loop", true),
    PropBool("TriggerActivate", false),
    PropReal("Damage", 0.0f),
END_PROPERTIES
REGISTER_CLASS(CClientFX, CQelBase, 0, nullptr, nullptr)

NO_PROPERTIES(CMiniClientFX)
REGISTER_CLASS(CMiniClientFX, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

NO_PROPERTIES(CClientTargetObject)
REGISTER_CLASS(CClientTargetObject, CQelBase, 0, nullptr, nullptr)

NO_PROPERTIES(CClientSFX)
REGISTER_CLASS(CClientSFX, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

int32_t s_nNextClientTargetId = 0;
// clang-format on
PtrList<CClientTargetObject*> s_ClientTargets;

namespace {

bool IsRestored(float fData)
{
    return fData == 3.0f;
}

bool ReadsProps(float fData)
{
    const int nKind = RealToInt<int>(fData);
    return nKind == 1 || nKind == 2;
}

void CacheEffectGroup(const char* sName)
{
    if (InPreloadMode() && g_pServerShell)
        g_pServerShell->CacheClientFx(sName);
}

}  // namespace

// ---------------------------------------------------------------------------
// CClientFX
// ---------------------------------------------------------------------------

CClientFX::CClientFX()
    : CQelBase(OBJTYPE_PLAIN),
      m_nEffectId(0),
      m_bTriggerActivate(0),
      m_bOn(0),
      m_szFxName{},
      m_dwFxFlags(0),
      m_bLoop(0),
      m_fDamage(0.0f),
      m_vDims{},
      m_fDuration(0.0f),
      m_bDamageActive(1)
{
}

CClientFX::~CClientFX() = default;

void CClientFX::ReadProps(CObjectCreateRecord* pRecord)
{
    CPropValue value;
    if (ReadLevelProp("TriggerActivate", &value))
        m_bTriggerActivate = value.m_bBool ? 1 : 0;
    if (!m_bTriggerActivate) {
        if (pRecord)
            pRecord->m_dwFlags |= OBJFLAG_BIT24;
        m_bOn = 1;
    }
    ReadLevelPropText("FxName", m_szFxName, sizeof m_szFxName);
    m_fDuration = GetClientFxDuration(m_szFxName);
    if (ReadLevelProp("Loop", &value))
        m_bLoop = value.m_bBool ? 1 : 0;
    if (ReadLevelProp("Damage", &value))
        m_fDamage = value.m_fReal;
    if (ReadLevelProp("Dims", &value))
        m_vDims = value.m_vVector;
    if (m_fDamage != 0.0f && !m_bTriggerActivate && pRecord)
        pRecord->m_dwFlags |= OBJFLAG_CONTAINER | OBJFLAG_TOUCHNOTIFY;
    m_dwFxFlags =
        (m_bLoop ? CLIENTFX_LOOP : 0u) | (m_bTriggerActivate ? CLIENTFX_TRIGGERACTIVATE : 0u);
}

void CClientFX::ScheduleEnd()
{
    if (g_pEngine)
        g_pEngine->ScheduleUpdate(m_hObject, m_fDuration > 0.0f ? m_fDuration : kNextFrameUpdate);
}

void CClientFX::FirstUpdate()
{
    CacheEffectGroup(m_szFxName);
    m_nEffectId = static_cast<int32_t>(GameServices().TakeNextClientFxId());
    if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
        g_pEngine->WriteByte(hMsg, SFX_CLIENTFX);
        g_pEngine->WriteDWord(hMsg, static_cast<uint32_t>(m_nEffectId));
        GameServices().WriteTableString(hMsg, m_szFxName);
        g_pEngine->WriteDWord(hMsg, m_dwFxFlags);
        g_pEngine->FinishMessage(hMsg);
    }
    g_pEngine->ObjectOp108(m_hObject, 0);
    g_pEngine->SetExtents(m_hObject, m_vDims);
    if (m_fDamage != 0.0f && !m_bTriggerActivate)
        m_bDamageActive = 1;
    if (!m_bLoop)
        ScheduleEnd();
}

void CClientFX::OnContact(const CContainerContact* pContact)
{
    if (!pContact || !m_bOn || !m_bDamageActive || m_fDamage == 0.0f || !g_pEngine)
        return;
    const ObjHandle hObject = pContact->m_hObject;
    if (!m_DamageTimers.TakeDue(m_hObject, hObject))
        return;
    if (const MessageHandle hMsg =
            g_pEngine->BeginObjectMessage(m_hObject, hObject, OBJMSG_ALTERHEALTH)) {
        g_pEngine->WriteFloat(hMsg, m_fDamage);
        g_pEngine->FinishMessage(hMsg);
    }
}

void CClientFX::OnTriggerText(const char* sText)
{
    if (crt::CompareNoCase(sText, "ON") == 0) {
        g_pEngine->SetObjFlags(m_hObject, OBJFLAG_CONTAINER | OBJFLAG_BIT24);
        m_bOn = 1;
        m_bDamageActive = 1;
        if (!m_bLoop)
            ScheduleEnd();
    } else if (crt::CompareNoCase(sText, "OFF") == 0) {
        g_pEngine->SetObjFlags(m_hObject, 0);
        m_bOn = 0;
        m_bDamageActive = 0;
    }
}

uint32_t CClientFX::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (nResult != 0)
            return nResult;
        if (ReadsProps(fData))
            ReadProps(static_cast<CObjectCreateRecord*>(pData));
        return 0;
    }
    case ENGMSG_FIRSTUPDATE:
        // A new effect is set up here alone; a restored one has its state.
        if (IsRestored(fData) || !g_pEngine)
            return CQelBase::OnEngineMessage(msgId, pData, fData);
        FirstUpdate();
        return 0;
    case ENGMSG_UPDATE:
        // The non-looping effect has run its length.
        m_bDamageActive = 0;
        if (g_pEngine)
            g_pEngine->SetObjFlags(m_hObject, 0);
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_CONTAINEREFFECT:
        OnContact(static_cast<const CContainerContact*>(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: {
        const auto dwFlags = RealToInt<uint32_t>(fData);
        return SaveOrLoadOwnPart(
            CQelBase::OnEngineMessage(msgId, pData, fData), msgId, pData,
            [this, dwFlags](MessageHandle h) { Save(h, dwFlags); },
            [this, dwFlags](MessageHandle h) { Load(h, dwFlags); });
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CClientFX::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (char sText[kTriggerTextSize]; ReadTriggerText(msgId, hRead, sText))
        OnTriggerText(sText);
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CClientFX::Save(MessageHandle hWrite, uint32_t /*dwFlags*/)
{
    WriteSaveGuard(hWrite);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_bTriggerActivate));
    g_pEngine->WriteString(hWrite, m_szFxName);
    g_pEngine->WriteDWord(hWrite, m_dwFxFlags);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_bOn));
    g_pEngine->WriteFloat(hWrite, m_fDamage);
    g_pEngine->WriteVector(hWrite, m_vDims);
    g_pEngine->WriteByte(hWrite, m_bLoop ? 1 : 0);
    g_pEngine->WriteByte(hWrite, m_bDamageActive ? 1 : 0);
    WriteSaveGuard(hWrite);
}

void CClientFX::Load(MessageHandle hRead, uint32_t /*dwFlags*/)
{
    ReadSaveGuard(hRead, __FILE__, __LINE__);
    m_bTriggerActivate = g_pEngine->ReadDWord(hRead) ? 1 : 0;
    g_pEngine->ReadString(hRead, m_szFxName, sizeof m_szFxName);
    m_szFxName[sizeof m_szFxName - 1] = '\0';
    m_dwFxFlags = g_pEngine->ReadDWord(hRead);
    m_bOn = g_pEngine->ReadDWord(hRead) ? 1 : 0;
    m_fDamage = g_pEngine->ReadFloat(hRead);
    g_pEngine->ReadVector(hRead, &m_vDims);
    m_bLoop = g_pEngine->ReadByte(hRead) ? 1 : 0;
    m_bDamageActive = g_pEngine->ReadByte(hRead) ? 1 : 0;
    ReadSaveGuard(hRead, __FILE__, __LINE__);

    m_fDuration = GetClientFxDuration(m_szFxName);
    if (!m_bLoop) {
        // A non-looping effect has played: it stays off for good.
        g_pEngine->SetObjFlags(m_hObject, 0);
        g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
        m_bDamageActive = 0;
        m_bOn = 0;
    }
    CacheEffectGroup(m_szFxName);
}

// ---------------------------------------------------------------------------
// CMiniClientFX
// ---------------------------------------------------------------------------

CMiniClientFX::CMiniClientFX()
    : CQelBase(OBJTYPE_PLAIN)
{
}

CMiniClientFX::~CMiniClientFX() = default;

uint32_t CMiniClientFX::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
            pRecord && ReadsProps(fData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = OBJFLAG_BIT24;
            pRecord->m_vScale = Vector{0.0f, 0.0f, 0.0f};
            pRecord->m_sFilename[0] = '\0';
            pRecord->m_sSkinName[0] = '\0';
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (!IsRestored(fData) && g_pEngine)
            g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        return nResult;
    }
    case ENGMSG_UPDATE: {
        if (g_pEngine && m_Follow.m_hTarget) {
            Vector vMine{}, vFollowed{};
            // A failed read (the object went this frame) leaves the effect
            // where it is rather than at the origin.
            if (g_pEngine->GetPosition(m_hObject, &vMine) == 0 &&
                g_pEngine->GetPosition(m_Follow.m_hTarget, &vFollowed) == 0 &&
                (vMine.x != vFollowed.x || vMine.y != vFollowed.y || vMine.z != vFollowed.z))
                g_pEngine->PlaceObject(m_hObject, vFollowed);
        }
        if (g_pEngine)
            g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    case ENGMSG_WATCHEDGONE:
        if (g_pEngine) {
            g_pEngine->SetObjFlags(m_hObject, 0);
            // The effect has nothing left to follow: it goes too, rather
            // than update every frame for the rest of the level.
            if (!m_Follow.m_hTarget)
                g_pEngine->DeleteObject(m_hObject);
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hWrite = EngineDataToHandle(pData); hWrite && g_pEngine)
            g_pEngine->WriteObject(hWrite, m_Follow.m_hTarget);
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hRead = EngineDataToHandle(pData); hRead && g_pEngine)
            m_Follow.Link(m_hObject, g_pEngine->ReadObject(hRead));
        // Its effect message was sent before the save; the engine keeps it.
        m_bStarted = true;
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CMiniClientFX::Start(ObjHandle hObject, const char* sFxName, int nFlag)
{
    if (!g_pEngine || m_bStarted || m_Follow.m_hTarget)
        return;
    m_bStarted = true;
    if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
        g_pEngine->WriteByte(hMsg, SFX_MINICLIENTFX);
        g_pEngine->WriteString(hMsg, sFxName ? sFxName : "");
        g_pEngine->WriteDWord(hMsg, nFlag ? 3u : 2u);
        g_pEngine->WriteObject(hMsg, hObject);
        g_pEngine->FinishMessage(hMsg);
    }
    if (hObject && hObject != m_hObject)
        m_Follow.Link(m_hObject, hObject);
}

ObjHandle CreateMiniClientFX(ObjHandle hObject, const char* sFxName, int nFlag)
{
    if (!g_pEngine)
        return 0;
    const ClassHandle hClass = g_pEngine->FindClass("CMiniClientFX");
    if (!hClass)
        return 0;
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_nObjectType = OBJTYPE_PLAIN;
    rec.m_dwFlags = 0;
    g_pEngine->GetPosition(hObject, &rec.m_vPos);
    BaseClass* pObject = g_pEngine->SpawnObjectWithProps(hClass, &rec, "");
    if (!pObject)
        return 0;
    const ClassHandle hMine = g_pEngine->GetClassOf(pObject->m_hObject);
    if (!g_pEngine->ClassDerivesFrom(hMine, hClass))
        return 0;
    auto* pFx = static_cast<CMiniClientFX*>(pObject);
    pFx->Start(hObject, sFxName, nFlag);
    return pFx->m_hObject;
}

// ---------------------------------------------------------------------------
// CClientTargetObject
// ---------------------------------------------------------------------------

CClientTargetObject::CClientTargetObject()
    : CQelBase(OBJTYPE_PLAIN),
      m_nTargetId(s_nNextClientTargetId++)
{
    s_ClientTargets.AddTail(this);
}

CClientTargetObject::~CClientTargetObject()
{
    s_ClientTargets.Remove(s_ClientTargets.Find(this));
}

int32_t CClientTargetObject::SerialOf(ObjHandle hObject)
{
    if (!g_pEngine || !hObject)
        return 0;
    const ClassHandle hMarker = g_pEngine->FindClass("CClientTargetObject");
    if (!hMarker || !g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hObject), hMarker))
        return 0;
    BaseClass* pObject = g_pEngine->ObjectOf(hObject);
    return pObject ? static_cast<CClientTargetObject*>(pObject)->m_nTargetId : 0;
}

uint32_t CClientTargetObject::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = OBJFLAG_BIT24;
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        // New or restored, the clients learn the marker's serial.
        if (g_pEngine) {
            if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
                g_pEngine->WriteByte(hMsg, SFX_CLIENTTARGET);
                g_pEngine->WriteWord(hMsg, static_cast<uint16_t>(m_nTargetId & 0xFFFF));
                g_pEngine->FinishMessage(hMsg);
            }
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hWrite = EngineDataToHandle(pData); hWrite && g_pEngine)
            g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nTargetId));
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hRead = EngineDataToHandle(pData); hRead && g_pEngine)
            m_nTargetId = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}
