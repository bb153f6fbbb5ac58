#include "Level/InfoSprite.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Level/InfoWorldModel.h"
#include "Level/PuzzleHelpers.h"
#include "Module/ClassRegistry.h"
#include "Player/Player.h"
#include "Protocol/MessageIds.h"
#include "World/WorldModelRecord.h"

#include <cstring>

namespace {

// Visible, object and world solid, ray hit; 0x8 for a turned sprite.
constexpr uint32_t kInfoSpriteFlags =
    OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_RAYHIT;
// The record's first reserved word (a float) and its user data.
constexpr float kReservedValue = 0.1f;
constexpr uint32_t kInfoUserData = 0x204;

}  // namespace

CInfoSprite::CInfoSprite()
    : m_vDims{20.0f, 20.0f, 1.0f}
{
}

bool CInfoSprite::TakesClientMessage(uint8_t nId) const
{
    return nId == OBJMSG_ACTIVATE || CScaleSprite::TakesClientMessage(nId);
}

void CInfoSprite::FillInfoRecord(CObjectCreateRecord* pRecord) const
{
    pRecord->m_sSkinName[0] = '\0';
    std::memcpy(&pRecord->m_dwReserved2[0], &kReservedValue, sizeof kReservedValue);
    pRecord->m_dwUserData = kInfoUserData;
    pRecord->m_vScale = {m_fScaleX, m_fScaleY, m_fScaleZ};
    uint32_t dwFlags = kInfoSpriteFlags;
    if (m_bRotatable || m_bFlushWithWorld)
        dwFlags |= OBJFLAG_ROTATEABLESPRITE;
    if (m_bGlow)
        dwFlags |= 0x20;
    if (m_bZBufferBias)
        dwFlags |= 0x40;
    if (m_bNoZBuffer)
        dwFlags |= 0x80;
    pRecord->m_dwFlags = dwFlags;
}

uint32_t CInfoSprite::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        // The scale sprite reads its properties and fills the record; the
        // info sprite's own reads and record follow.
        if (CScaleSprite::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        if (IsCreatedFromLevel(fData)) {
            ReadPropVectorInto("Dims", &m_vDims);
            ReadPropInto("BitmapName", &m_sBitmapName);
            ReadPropInto("TriggerTarget", &m_sTriggerTarget);
            ReadPropInto("TriggerMessage", &m_sTriggerMessage);
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData))
            FillInfoRecord(pRecord);
        return 0;
    }
    case ENGMSG_FIRSTUPDATE: {
        if (CQelBase::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        if (fData != 3.0f && g_pEngine) {
            g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
            g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
            g_pEngine->SetExtents(m_hObject, m_vDims);
            g_pEngine->SetColor(m_hObject, m_fRed, m_fGreen, m_fBlue, m_fAlpha);
            if (InPreloadMode())
                m_Pictures.Preload();
        }
        return 0;
    }
    // The scale sprite's part (the base's and the two pictures), then the
    // three texts.
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadOwnPart(
            CScaleSprite::OnEngineMessage(msgId, pData, fData), msgId, pData,
            [this](MessageHandle h) {
                for (const std::string* s : {&m_sBitmapName, &m_sTriggerTarget, &m_sTriggerMessage})
                    g_pEngine->WriteString(h, s->c_str());
            },
            [this](MessageHandle h) {
                for (std::string* s : {&m_sBitmapName, &m_sTriggerTarget, &m_sTriggerMessage})
                    *s = ReadSavedString(h);
            });
    default: return CScaleSprite::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CInfoSprite::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    // A player's own use counts only from within the distance the clients
    // were told (none unless its render flags tell one); a telekinesis
    // reaches from afar.
    if (CPlayer* pPlayer = InfoUserOf(msgId, hSender))
        if (msgId != OBJMSG_ACTIVATE ||
            IsWithinUseDistance(hSender, m_hObject,
                                (g_pEngine->GetRenderFlags(m_hObject) >> 24) * 10))
            ShowInfo(pPlayer->GetClient());
    return CScaleSprite::OnObjectMessage(hSender, msgId, hRead);
}

void CInfoSprite::ShowInfo(ClientHandle hClient)
{
    SendClientStrings(hClient, SMSG_INFO_TEXT, m_sBitmapName.c_str());
    SendTriggerTextByName(this, m_sTriggerTarget.c_str(), m_sTriggerMessage.c_str());
}

// Level properties and class record: the scale sprite's, then its own.
// clang-format off
BEGIN_PROPERTIES(CInfoSprite)
    PropString("BitmapName", ""),
    PropString("TriggerTarget", ""),
    PropString("TriggerMessage", ""),
END_PROPERTIES
REGISTER_CLASS(CInfoSprite, CScaleSprite, 0, nullptr, nullptr)
    // clang-format on
