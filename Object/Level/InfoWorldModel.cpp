#include "Level/InfoWorldModel.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Level/PuzzleHelpers.h"
#include "Module/ClassRegistry.h"
#include "Player/Player.h"
#include "Protocol/MessageIds.h"
#include "Talents/SpellInst.h"
#include "World/WorldModelRecord.h"

#include <runtime/PlainText.h>

namespace {

// Visible, 0x100, object solid, 0x800000.
constexpr uint32_t kInfoModelFlags =
    OBJFLAG_VISIBLE | OBJFLAG_BIT8 | OBJFLAG_OBJECTSOLID | OBJFLAG_BIT23;
// Render flag that marks an info object for the clients.
constexpr uint32_t kInfoRenderFlag = 0x200;

}  // namespace

CPlayer* InfoUserOf(uint32_t msgId, ObjHandle hSender)
{
    if (msgId == OBJMSG_ACTIVATE)
        return CPlayer::FromHandle(hSender);
    if (msgId == OBJMSG_TELEKINESIS)
        if (CSpellInst* pInst = CSpellInst::FromHandle(hSender))
            return CPlayer::FromHandle(pInst->m_hCaster.m_hTarget);
    return nullptr;
}

CInfoWorldModel::CInfoWorldModel()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_bLocked(0),
      m_nDistanceToActivate(0)
{
}

bool CInfoWorldModel::TakesClientMessage(uint8_t nId) const
{
    return nId == OBJMSG_ACTIVATE || CQelBase::TakesClientMessage(nId);
}

uint32_t CInfoWorldModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (CQelBase::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        if (IsCreatedFromLevel(fData)) {
            ReadPropInto("BitmapName", &m_sBitmapName);
            ReadPropInto("SoundName", &m_sSoundName);
            ReadPropInto("TriggerTarget", &m_sTriggerTarget);
            ReadPropInto("TriggerMessage", &m_sTriggerMessage);
            int32_t bLocked = m_bLocked;
            if (ReadPropBoolInto("Locked", &bLocked))
                m_bLocked = static_cast<uint8_t>(bLocked);
            int32_t nDistance = 0;
            if (ReadPropInto("DistanceToActivate", &nDistance))
                m_nDistanceToActivate = static_cast<uint32_t>(std::max<int32_t>(nDistance, 0));
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            SetWorldModelFile(pRecord);
            pRecord->m_dwFlags = kInfoModelFlags;
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && g_pEngine) {
            m_nDistanceToActivate = NormaliseUseDistance(m_nDistanceToActivate);
            uint32_t dwRender = UseDistanceRenderBits(m_nDistanceToActivate) | kInfoRenderFlag;
            if (!m_bLocked)
                dwRender |= RENDERFLAG_BIT2;
            g_pEngine->SetRenderFlags(m_hObject, dwRender);
            g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
            g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
        }
        return nResult;
    }
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(
            this, msgId, pData, fData, &CInfoWorldModel::SaveFields, &CInfoWorldModel::LoadFields);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CInfoWorldModel::SaveFields(MessageHandle h)
{
    g_pEngine->WriteString(h, m_sBitmapName.c_str());
    g_pEngine->WriteString(h, m_sSoundName.c_str());
    g_pEngine->WriteString(h, m_sTriggerTarget.c_str());
    g_pEngine->WriteString(h, m_sTriggerMessage.c_str());
    g_pEngine->WriteByte(h, m_bLocked);
    g_pEngine->WriteDWord(h, m_nDistanceToActivate);
}

void CInfoWorldModel::LoadFields(MessageHandle h)
{
    m_sBitmapName = ReadSavedString(h);
    m_sSoundName = ReadSavedString(h);
    m_sTriggerTarget = ReadSavedString(h);
    m_sTriggerMessage = ReadSavedString(h);
    m_bLocked = g_pEngine->ReadByte(h);
    m_nDistanceToActivate = g_pEngine->ReadDWord(h);
}

uint32_t CInfoWorldModel::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText)) {
        OnTriggerText(sText);
    } else if (CPlayer* pPlayer = InfoUserOf(msgId, hSender)) {
        // A player's own use counts only from within the distance the
        // clients were told; a telekinesis reaches from afar.
        if (msgId != OBJMSG_ACTIVATE ||
            IsWithinUseDistance(hSender, m_hObject, m_nDistanceToActivate))
            ShowInfo(pPlayer->GetClient());
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CInfoWorldModel::OnTriggerText(const char* sText)
{
    if (!g_pEngine)
        return;
    if (crt::CompareNoCase(sText, "LOCK") == 0 || crt::CompareNoCase(sText, "UNLOCK") == 0) {
        const bool bLock = crt::CompareNoCase(sText, "LOCK") == 0;
        const uint32_t dwRender = g_pEngine->GetRenderFlags(m_hObject);
        g_pEngine->SetRenderFlags(m_hObject,
                                  bLock ? dwRender & ~RENDERFLAG_BIT2 : dwRender | RENDERFLAG_BIT2);
        m_bLocked = bLock ? 1 : 0;
        return;
    }
    if (m_bLocked)
        return;
    ForEachStatement(sText, [this](const CWordList& words) {
        if (words.m_nWords >= 2 && crt::CompareNoCase(words.m_Words[0], "swap") == 0)
            m_sBitmapName = words.m_Words[1];
    });
}

void CInfoWorldModel::ShowInfo(ClientHandle hClient)
{
    SendClientStrings(hClient, SMSG_INFO_TEXT, m_sBitmapName.c_str(), m_sSoundName.c_str());
    SendTriggerTextByName(this, m_sTriggerTarget.c_str(), m_sTriggerMessage.c_str());
}

// Level properties and class records.
// clang-format off
BEGIN_PROPERTIES(CInfoWorldModel)
    PropString("BitmapName", ""),
    PropString("SoundName", ""),
    PropString("TriggerTarget", ""),
    PropString("TriggerMessage", ""),
    PropBool("Locked", false),
    PropLongInt("DistanceToActivate", 0),
END_PROPERTIES
REGISTER_CLASS(CInfoWorldModel, CQelBase, 0, nullptr, nullptr)
    // clang-format on
