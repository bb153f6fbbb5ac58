#include "Player/ClueTrigger.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Framework/TriggerMsgs.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Framework/SavedText.h"

#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CClueTrigger)
PropVector("Dims", 64.0f, 64.0f, 64.0f, PROPFLAG_DIMS), PropString("ClueItem"),
    PropString("ItemFound"), PropString("ItemNotFound"), PropBool("AutoRemoveFromPlayer", true),
    PropBool("Locked", false),
    END_PROPERTIES REGISTER_CLASS(CClueTrigger, CQelBase, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CClueTriggerBrush) PropVector("Dims", 0.0f, 0.0f, 0.0f, PROPFLAG_HIDDEN),
    PropBool("BoxPhysics", false),
    END_PROPERTIES REGISTER_CLASS(CClueTriggerBrush, CClueTrigger, 0, nullptr, nullptr)

        namespace
{

    // Word 1 of the text becomes the target, word 2 (when present) the
    // message; further words are ignored.
    void SplitReaction(const char* sText, CString* pTarget, CString* pMessage)
    {
        CWordList words;
        WordListBegin(&words, sText);
        if (g_pEngine->Utility()->SplitWords(&words) != SPLIT_OK)
            return;
        if (words.m_nWords >= 1)
            *pTarget = words.m_Words[0];
        if (words.m_nWords >= 2)
            *pMessage = words.m_Words[1];
    }

}  // namespace

CClueTrigger::CClueTrigger()
    : CQelBase(OBJTYPE_PLAIN),
      m_bLocked(0),
      m_vDims{64.0f, 64.0f, 64.0f},
      m_bHasMarker(false),
      m_bAutoRemove(1)
{
}

CClueTrigger::~CClueTrigger()
{
    ClearVisitors();
}

void CClueTrigger::ClearVisitors()
{
    for (CILink* pLink : m_Visitors)
        FreeLink(pLink);
    m_Visitors.clear();
    m_bHasMarker = false;
}

bool CClueTrigger::IsVisitor(ObjHandle hObject) const
{
    for (const CILink* pLink : m_Visitors)
        if (pLink && pLink->m_hTarget == hObject)
            return true;
    return false;
}

size_t CClueTrigger::VisitorCount() const
{
    size_t n = 0;
    for (const CILink* pLink : m_Visitors)
        n += pLink ? 1 : 0;
    return n;
}

uint32_t CClueTrigger::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (CQelBase::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        if (fData == 1.0f || fData == 2.0f)
            ReadProps();
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags |= OBJFLAG_CONTAINER | OBJFLAG_TOUCHNOTIFY;
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f)
            FirstUpdate();
        return nResult;
    }
    case ENGMSG_UPDATE: DropUnseen(); return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_TOUCHNOTIFY:
        OnTouch(EngineDataToHandle(pData));
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_CONTAINEREFFECT:
        if (const auto* pContact = static_cast<const CContainerContact*>(pData))
            OnPresence(pContact->m_hObject);
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine)
            Save(h);
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine)
            Load(h);
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CClueTrigger::ReadProps()
{
    CPropValue value;
    if (ReadLevelProp("Dims", &value))
        m_vDims = value.m_vVector;
    if (ReadLevelProp("ClueItem", &value))
        m_sClueItem = value.m_sString;
    if (ReadLevelProp("ItemFound", &value))
        SplitReaction(value.m_sString, &m_sFoundTarget, &m_sFoundMessage);
    if (ReadLevelProp("ItemNotFound", &value))
        SplitReaction(value.m_sString, &m_sNotFoundTarget, &m_sNotFoundMessage);
    if (ReadLevelProp("AutoRemoveFromPlayer", &value))
        m_bAutoRemove = value.m_bBool ? 1 : 0;
    if (ReadLevelProp("Locked", &value))
        m_bLocked = value.m_bBool ? 1 : 0;
}

void CClueTrigger::FirstUpdate()
{
    if (!g_pEngine)
        return;
    if (m_sClueItem.IsEmpty()) {
        g_pEngine->DeleteObject(m_hObject);
        return;
    }
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
    g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
    g_pEngine->SetExtents(m_hObject, m_vDims);
}

uint32_t CClueTrigger::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_TRIGGER && hRead && g_pEngine) {
        char sText[kTriggerTextSize];
        g_pEngine->ReadString(hRead, sText, sizeof sText);
        HandleTriggerMsg(hSender, sText);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CClueTrigger::HandleTriggerMsg(ObjHandle /*hSender*/, const char* sText)
{
    if (!g_pEngine || !sText)
        return;
    if (crt::CompareNoCase(sText, "LOCK") == 0)
        m_bLocked = 1;
    else if (crt::CompareNoCase(sText, "UNLOCK") == 0)
        m_bLocked = 0;
    else
        return;
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
}

void CClueTrigger::SendClueMessage(CPlayer* pPlayer, const CString& sTarget,
                                   const CString& sMessage)
{
    if (!sMessage.IsEmpty()) {
        SendTriggerTextByName(this, sTarget.GetString(), sMessage.GetString());
        return;
    }
    if (pPlayer && !sTarget.IsEmpty())
        pPlayer->PlayDialogueString(sTarget.GetString(), nullptr, false, 0, "", "", "", 0, 0.0f);
}

void CClueTrigger::OnTouch(ObjHandle hToucher)
{
    if (!g_pEngine || m_bLocked)
        return;
    CPlayer* pPlayer = CPlayer::FromHandle(hToucher);
    if (!pPlayer || IsVisitor(hToucher))
        return;
    if (pPlayer->m_sClueItem.Compare(m_sClueItem) == 0) {
        SendClueMessage(pPlayer, m_sFoundTarget, m_sFoundMessage);
        if (m_bAutoRemove)
            pPlayer->RemoveClueItem(m_sClueItem.GetString());
        g_pEngine->DeleteObject(m_hObject);
        return;
    }
    SendClueMessage(pPlayer, m_sNotFoundTarget, m_sNotFoundMessage);
    CILink* pLink = NewLink();
    if (!pLink)
        return;
    pLink->Link(m_hObject, hToucher);
    m_Visitors.push_front(pLink);
    g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
    g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
}

void CClueTrigger::OnPresence(ObjHandle hObject)
{
    for (auto it = m_Visitors.begin(); it != m_Visitors.end(); ++it) {
        if (*it && (*it)->m_hTarget == hObject) {
            m_Visitors.splice(m_Visitors.begin(), m_Visitors, it);
            return;
        }
    }
}

void CClueTrigger::DropUnseen()
{
    if (!g_pEngine)
        return;
    if (m_bHasMarker) {
        auto it = m_Visitors.begin();
        while (it != m_Visitors.end() && *it != nullptr)
            ++it;
        // The marker and everything behind it: not seen since the last update.
        while (it != m_Visitors.end()) {
            FreeLink(*it);
            it = m_Visitors.erase(it);
        }
        m_bHasMarker = false;
    }
    if (!m_Visitors.empty()) {
        m_Visitors.push_front(nullptr);
        m_bHasMarker = true;
        g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
        return;
    }
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
}

void CClueTrigger::Save(MessageHandle hWrite)
{
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    for (const CString* s :
         {&m_sClueItem, &m_sFoundTarget, &m_sFoundMessage, &m_sNotFoundTarget, &m_sNotFoundMessage})
        e->WriteString(hWrite, s->GetString());
    e->WriteByte(hWrite, m_bLocked ? 1 : 0);
    const size_t nCount = std::min(m_Visitors.size(), kMaxSavedClueVisitors);
    e->WriteByte(hWrite, static_cast<uint8_t>(nCount));
    size_t n = 0;
    for (auto it = m_Visitors.begin(); n < nCount; ++it, ++n)
        e->WriteObject(hWrite, *it ? (*it)->m_hTarget : 0);
    WriteSaveGuard(hWrite);
}

void CClueTrigger::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    ReadSaveGuard(hRead, "ClueTrigger", 425);
    for (CString* s :
         {&m_sClueItem, &m_sFoundTarget, &m_sFoundMessage, &m_sNotFoundTarget, &m_sNotFoundMessage})
        *s = ReadSavedCString(hRead);
    m_bLocked = e->ReadByte(hRead);
    ClearVisitors();
    const uint8_t nCount = e->ReadByte(hRead);
    // No more entries than the record holds.
    for (uint8_t i = 0; i < nCount && e->GetMessageBytesLeft(hRead) > 0; ++i) {
        const ObjHandle hObject = e->ReadObject(hRead);
        if (!hObject)
            continue;
        if (CILink* pLink = NewLink()) {
            pLink->Link(m_hObject, hObject);
            m_Visitors.push_front(pLink);
        }
    }
    ReadSaveGuard(hRead, "ClueTrigger", 455);
}

// ---------------------------------------------------------------------------
// Brush form

uint32_t CClueTriggerBrush::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (msgId == ENGMSG_PRECREATE) {
        // Its dimensions come from the brush: the inherited default is zero.
        if (fData == 1.0f || fData == 2.0f)
            m_vDims = Vector{0.0f, 0.0f, 0.0f};
        const uint32_t nResult = CClueTrigger::OnEngineMessage(msgId, pData, fData);
        if (nResult != 0)
            return nResult;
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            CPropValue value;
            if ((fData == 1.0f || fData == 2.0f) && ReadLevelProp("BoxPhysics", &value) &&
                value.m_bBool)
                pRecord->m_dwFlags |= OBJFLAG_BOXPHYSICS;
            pRecord->m_nObjectType = OBJTYPE_CONTAINER;
            CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
        }
        return 0;
    }
    return CClueTrigger::OnEngineMessage(msgId, pData, fData);
}
