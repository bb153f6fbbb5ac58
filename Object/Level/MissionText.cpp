#include "Level/MissionText.h"

#include "Framework/ObjectMsgs.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Protocol/MessageIds.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

// clang-format off
BEGIN_PROPERTIES(MissionText)
    PropLongInt("ID", 0),
    PropString("Text", ""),
END_PROPERTIES
REGISTER_CLASS(MissionText, CQelBase, 0, nullptr, nullptr)
    // clang-format on

    MissionText::MissionText()
    : CQelBase(OBJTYPE_PLAIN),
      m_nId(0)
{
}

MissionText::~MissionText() = default;

void MissionText::ReadProps(CObjectCreateRecord* /*pRecord*/)
{
    CPropValue value;
    if (ReadLevelProp("ID", &value))
        m_nId = value.m_nLong;
    if (ReadLevelProp("Text", &value))
        m_sText = value.m_sString;
}

void MissionText::Send()
{
    if (!g_pEngine)
        return;
    if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_MISSION_TEXT)) {
        g_pEngine->WriteDWord(hMsg, static_cast<uint32_t>(m_nId));
        g_pEngine->WriteString(hMsg, m_sText.c_str());
        g_pEngine->FinishMessage(hMsg);
    }
}

uint32_t MissionText::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
    if (nResult != 0)
        return nResult;
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (IsCreatedFromLevel(fData))
            ReadProps(static_cast<CObjectCreateRecord*>(pData));
        break;
    case ENGMSG_FIRSTUPDATE:
        if (g_pEngine)
            g_pEngine->SetActivity(m_hObject, ACTIVITY_ASLEEP);
        break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        SaveOrLoadOwnPart(
            nResult, msgId, pData, [this](MessageHandle h) { Save(h); },
            [this](MessageHandle h) { Load(h); });
        break;
    default: break;
    }
    return nResult;
}

uint32_t MissionText::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (msgId == OBJMSG_TRIGGER)
        Send();
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void MissionText::Save(MessageHandle hWrite)
{
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nId));
    g_pEngine->WriteString(hWrite, m_sText.c_str());
}

void MissionText::Load(MessageHandle hRead)
{
    m_nId = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_sText = ReadSavedString(hRead);
}
