#include "World/WindBrush.h"

#include "Framework/SaveGuard.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Framework/SavedText.h"

#include <cstring>

BEGIN_PROPERTIES(CWindBrush)
PropVector("Magnitude", 0.0f, 0.0f, 0.0f), PropString("OnlyAffect", ""), PropString("NoAffect", ""),
    END_PROPERTIES REGISTER_CLASS(CWindBrush, CQelBase, 0, nullptr, nullptr)

        namespace
{
    // The wind's special effect number in the object effect message.
    constexpr uint8_t kWindEffect = 21;
    // A restored name list ends at this many names even without its end mark.
    constexpr int kMaxSavedNames = 4096;

    // Enters each word of the text's first statement in the set.
    void AddWords(CHashTable * pSet, const char* sText)
    {
        if (!sText || !*sText || !g_pEngine)
            return;
        CWordList words;
        WordListBegin(&words, sText);
        if (g_pEngine->SplitScriptStatement(&words) != SPLIT_OK)
            return;
        for (int i = 0; i < words.m_nWords; ++i)
            if (words.m_Words[i] && *words.m_Words[i])
                pSet->SetAt(words.m_Words[i], nullptr);
    }

    void WriteNames(MessageHandle hWrite, const CHashTable& set)
    {
        CHashTable::Position pos = set.GetStartPosition();
        while (pos) {
            const char* sKey = nullptr;
            void* pValue = nullptr;
            set.GetNextAssoc(pos, sKey, pValue);
            if (sKey && *sKey)
                g_pEngine->WriteString(hWrite, sKey);
        }
        g_pEngine->WriteString(hWrite, "");
    }

    // Reads names until the empty one that ends the list, or until the
    // record has no bytes left.
    void ReadNames(MessageHandle hRead, CHashTable * pSet)
    {
        for (int n = 0; n < kMaxSavedNames && g_pEngine->GetMessageBytesLeft(hRead) > 0; ++n) {
            const std::string sName = ReadSavedString(hRead);
            if (sName.empty())
                return;
            pSet->SetAt(sName.c_str(), nullptr);
        }
    }
}  // namespace

// The magnitude starts at its table default so that a brush made by code
// (or a level without the property) pushes with nothing rather than with
// whatever the memory held.
CWindBrush::CWindBrush()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_vMagnitude{0.0f, 0.0f, 0.0f}
{
}

uint32_t CWindBrush::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData == 1.0f || fData == 2.0f) {
            ReadProperties();
            if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
                pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
                pRecord->m_dwFlags = OBJFLAG_CONTAINER;
                CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
            }
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f && g_pEngine) {
            g_pEngine->ObjectOp108(m_hObject, 0);
            if (const MessageHandle h = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
                g_pEngine->WriteByte(h, kWindEffect);
                g_pEngine->WriteVector1C(h, m_vMagnitude);
                g_pEngine->WriteByte(h, 0);
                g_pEngine->FinishMessage(h);
            }
        }
        break;
    case ENGMSG_CONTAINEREFFECT: OnContact(static_cast<CContainerContact*>(pData)); break;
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
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

uint32_t CWindBrush::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (hRead && g_pEngine)
        g_pEngine->ResetReadPos(hRead);
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

bool CWindBrush::Affects(const char* sName) const
{
    if (!sName || !*sName)
        return true;
    void* pValue = nullptr;
    if (!m_OnlyAffect.IsEmpty() && !m_OnlyAffect.Lookup(sName, pValue))
        return false;
    return !m_NoAffect.Lookup(sName, pValue);
}

void CWindBrush::ReadProperties()
{
    CPropValue value;
    if (ReadLevelProp("Magnitude", &value))
        m_vMagnitude = value.m_vVector;
    if (ReadLevelProp("OnlyAffect", &value))
        AddWords(&m_OnlyAffect, value.m_sString);
    if (ReadLevelProp("NoAffect", &value))
        AddWords(&m_NoAffect, value.m_sString);
}

void CWindBrush::OnContact(CContainerContact* pContact)
{
    if (!pContact || !g_pEngine)
        return;
    if (!Affects(g_pEngine->GetNameOf(pContact->m_hObject)))
        return;
    g_pEngine->ObjectOp10C(pContact->m_hObject, 0.0f);
    pContact->m_vAcceleration.x += m_vMagnitude.x;
    pContact->m_vAcceleration.y += m_vMagnitude.y;
    pContact->m_vAcceleration.z += m_vMagnitude.z;
}

// Magnitude and both name lists, each ended by an empty name, between guards.
void CWindBrush::Save(MessageHandle hWrite) const
{
    WriteSaveGuard(hWrite);
    g_pEngine->WriteVector(hWrite, m_vMagnitude);
    WriteNames(hWrite, m_OnlyAffect);
    WriteNames(hWrite, m_NoAffect);
    WriteSaveGuard(hWrite);
}

void CWindBrush::Load(MessageHandle hRead)
{
    ReadSaveGuard(hRead, "WindBrush", 262);
    g_pEngine->ReadVector(hRead, &m_vMagnitude);
    m_OnlyAffect.RemoveAll();
    m_NoAffect.RemoveAll();
    ReadNames(hRead, &m_OnlyAffect);
    ReadNames(hRead, &m_NoAffect);
    ReadSaveGuard(hRead, "WindBrush", 286);
}
