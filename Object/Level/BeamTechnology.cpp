#include "Level/BeamTechnology.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/RealToInt.h"
#include "Level/ClientFX.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Framework/SavedText.h"

#include <runtime/PlainText.h>

namespace {

constexpr const char* kDefaultBeamTexture = "TEXTURES\\LIGHTNING.DTX";

}  // namespace

// clang-format off
BEGIN_PROPERTIES(CBeamTechnology)
    PropString("Target", ""),
    PropLongInt("NumBreaks", 10),
    PropReal("Width", 10.0f),
    PropLongInt("Randomness", 5),
    PropReal("UPan", 0.0f),
    PropReal("VPan", 0.0f),
    PropLongInt("Red", 255),
    PropLongInt("Green", 255),
    PropLongInt("Blue", 255),
    PropLongInt("Alpha", 255),
    PropLongInt("Pulse", 0),
    PropString("Texture", kDefaultBeamTexture, PROPFLAG_FILENAME),
    PropBool("AddAlpha", true),
END_PROPERTIES
REGISTER_CLASS(CBeamTechnology, CQelBase, 0, nullptr, nullptr)

PtrList<CBeamTechnology*> s_Beams;
// clang-format on

CBeamTechnology::CBeamTechnology()
    : CQelBase(OBJTYPE_PLAIN),
      m_szTarget{},
      m_nNumBreaks(10),
      m_fWidth(10.0f),
      m_nRandomness(5),
      m_fUPan(0.0f),
      m_fVPan(0.0f),
      m_bSendPending(0),
      m_nRed(255),
      m_nGreen(255),
      m_nBlue(255),
      m_nAlpha(255),
      m_nPulse(0),
      m_sTexture(kDefaultBeamTexture),
      m_bAddAlpha(1)
{
    s_Beams.AddTail(this);
}

CBeamTechnology::~CBeamTechnology()
{
    s_Beams.Remove(s_Beams.Find(this));
}

void CBeamTechnology::ReadProps(CObjectCreateRecord* /*pRecord*/)
{
    CPropValue value;
    ReadLevelPropText("Target", m_szTarget, sizeof m_szTarget);
    auto readLong = [&value](const char* sName, int32_t* pOut) {
        if (ReadLevelProp(sName, &value))
            *pOut = value.m_nLong;
    };
    auto readReal = [&value](const char* sName, float* pOut) {
        if (ReadLevelProp(sName, &value))
            *pOut = value.m_fReal;
    };
    readLong("NumBreaks", &m_nNumBreaks);
    readReal("Width", &m_fWidth);
    readLong("Randomness", &m_nRandomness);
    readReal("UPan", &m_fUPan);
    readReal("VPan", &m_fVPan);
    readLong("Red", &m_nRed);
    readLong("Green", &m_nGreen);
    readLong("Blue", &m_nBlue);
    readLong("Pulse", &m_nPulse);
    readLong("Alpha", &m_nAlpha);
    if (ReadLevelProp("Texture", &value))
        m_sTexture = value.m_sString;
    if (ReadLevelProp("AddAlpha", &value))
        m_bAddAlpha = value.m_bBool ? 1 : 0;
}

bool CBeamTechnology::SendBeamFX()
{
    if (!g_pEngine)
        return false;
    const ObjListHandle hList = g_pEngine->ListObjectsNamed(m_szTarget);
    if (!hList)
        return false;
    const ObjHandle hTarget =
        g_pEngine->GetObjectListCount(hList) > 0 ? g_pEngine->GetObjectListItem(hList, 0) : 0;
    g_pEngine->FreeObjectList(hList);
    if (!hTarget)
        return false;
    const int32_t nTargetId = CClientTargetObject::SerialOf(hTarget);
    m_bSendPending = 0;
    if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
        g_pEngine->WriteByte(hMsg, SFX_BEAM);
        g_pEngine->WriteWord(hMsg, static_cast<uint16_t>(nTargetId & 0xFFFF));
        g_pEngine->WriteDWord(hMsg, static_cast<uint32_t>(m_nNumBreaks));
        g_pEngine->WriteFloat(hMsg, m_fWidth);
        g_pEngine->WriteDWord(hMsg, static_cast<uint32_t>(m_nRandomness));
        g_pEngine->WriteFloat(hMsg, m_fUPan);
        g_pEngine->WriteFloat(hMsg, m_fVPan);
        for (int32_t n : {m_nRed, m_nGreen, m_nBlue, m_nAlpha, m_nPulse})
            g_pEngine->WriteDWord(hMsg, static_cast<uint32_t>(n));
        g_pEngine->WriteString(hMsg, m_sTexture);
        g_pEngine->WriteByte(hMsg, m_bAddAlpha ? 1 : 0);
        g_pEngine->FinishMessage(hMsg);
    }
    return true;
}

uint32_t CBeamTechnology::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        const int nKind = RealToInt<int>(fData);
        if (nKind == 1 || nKind == 2)
            ReadProps(pRecord);
        m_bSendPending = 1;
        if (pRecord) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = OBJFLAG_VISIBLE | OBJFLAG_BIT24;
            CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE:
        if (g_pEngine)
            g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        break;
    case ENGMSG_UPDATE:
        // Until its target exists the beam looks again at the next frame.
        if (m_bSendPending && !SendBeamFX() && g_pEngine)
            g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        break;
    default: break;
    }
    return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData, &CBeamTechnology::Save,
                                              &CBeamTechnology::Load);
}

uint32_t CBeamTechnology::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (char sText[kTriggerTextSize]; ReadTriggerText(msgId, hRead, sText)) {
        if (crt::CompareNoCase(sText, "ON") == 0)
            g_pEngine->SetObjFlags(m_hObject, OBJFLAG_BIT24);
        else if (crt::CompareNoCase(sText, "OFF") == 0)
            g_pEngine->SetObjFlags(m_hObject, 0);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CBeamTechnology::Save(MessageHandle hWrite)
{
    g_pEngine->WriteString(hWrite, m_szTarget);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nNumBreaks));
    g_pEngine->WriteFloat(hWrite, m_fWidth);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nRandomness));
    g_pEngine->WriteFloat(hWrite, m_fUPan);
    g_pEngine->WriteFloat(hWrite, m_fVPan);
    for (int32_t n : {m_nRed, m_nGreen, m_nBlue, m_nAlpha, m_nPulse})
        g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(n));
    g_pEngine->WriteString(hWrite, m_sTexture);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_bAddAlpha));
}

void CBeamTechnology::Load(MessageHandle hRead)
{
    g_pEngine->ReadString(hRead, m_szTarget, sizeof m_szTarget);
    m_szTarget[sizeof m_szTarget - 1] = '\0';
    m_nNumBreaks = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_fWidth = g_pEngine->ReadFloat(hRead);
    m_nRandomness = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_fUPan = g_pEngine->ReadFloat(hRead);
    m_fVPan = g_pEngine->ReadFloat(hRead);
    for (int32_t* p : {&m_nRed, &m_nGreen, &m_nBlue, &m_nAlpha, &m_nPulse})
        *p = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_sTexture = ReadSavedCString(hRead);
    m_bAddAlpha = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    // The clients drop the old beam now; the restored first update sends
    // the full message again.
    m_bSendPending = 1;
    if (const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(m_hObject))
        g_pEngine->FinishMessage(hMsg);
}
