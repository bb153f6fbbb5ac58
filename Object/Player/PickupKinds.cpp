#include "Player/PickupKinds.h"

#include "Actors/Actor.h"
#include "Actors/Damage.h"
#include "Framework/CommandMgr.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Framework/SavedText.h"

#include <ButeMgr.h>

#include <cstdio>

// The kinds re-declare the inherited properties they fix, hidden.
#define HIDDEN_LOOK_PROPS                                                                          \
    PropString("Model", nullptr, PROPFLAG_HIDDEN | PROPFLAG_FILENAME),                             \
        PropString("Skin", nullptr, PROPFLAG_HIDDEN | PROPFLAG_FILENAME),                          \
        PropString("FxName", nullptr, PROPFLAG_HIDDEN),                                            \
        PropString("PickupFxName", nullptr, PROPFLAG_HIDDEN)

BEGIN_PROPERTIES(CPhoneObject)
HIDDEN_LOOK_PROPS,
    END_PROPERTIES REGISTER_CLASS(CPhoneObject, CPickupObject, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CGunObject) HIDDEN_LOOK_PROPS,
    END_PROPERTIES REGISTER_CLASS(CGunObject, CPickupObject, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CBadgeObject) HIDDEN_LOOK_PROPS,
    END_PROPERTIES REGISTER_CLASS(CBadgeObject, CPickupObject, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CClueObject) PropString("ItemName"),
    PropString("TouchCommand"), PropString("FxName", nullptr, PROPFLAG_HIDDEN),
    PropString("PickupFxName", nullptr, PROPFLAG_HIDDEN),
    END_PROPERTIES REGISTER_CLASS(CClueObject, CPickupObject, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CHealthObject) PropLongInt("Level", 1),
    HIDDEN_LOOK_PROPS, PropString("RespawnFxName", nullptr, PROPFLAG_HIDDEN),
    END_PROPERTIES REGISTER_CLASS(CHealthObject, CPickupObject, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CKesmirObject) PropLongInt("Level", 1),
    HIDDEN_LOOK_PROPS, PropString("RespawnFxName", nullptr, PROPFLAG_HIDDEN),
    END_PROPERTIES REGISTER_CLASS(CKesmirObject, CPickupObject, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CHealthContainer) HIDDEN_LOOK_PROPS,
    PropString("RespawnFxName", nullptr, PROPFLAG_HIDDEN),
    END_PROPERTIES REGISTER_CLASS(CHealthContainer, CPickupObject, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CKesmirContainer) HIDDEN_LOOK_PROPS,
    PropString("RespawnFxName", nullptr, PROPFLAG_HIDDEN),
    END_PROPERTIES REGISTER_CLASS(CKesmirContainer, CPickupObject, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CPowerupContainer) HIDDEN_LOOK_PROPS,
    END_PROPERTIES REGISTER_CLASS(CPowerupContainer, CPickupObject, 0, nullptr, nullptr)

        namespace
{

    bool IsFromWorld(float fData)
    {
        return fData == 1.0f || fData == 2.0f;
    }

    CObjectCreateRecord* RecordOf(void* pData)
    {
        return static_cast<CObjectCreateRecord*>(pData);
    }

    // Sends an object message with a float amount and a refill byte.
    void SendAmount(BaseClass * pFrom, ObjHandle hTo, uint32_t nId, float fAmount, bool bRefill)
    {
        if (const MessageHandle h = g_pEngine->BeginObjectMessage(pFrom->m_hObject, hTo, nId)) {
            g_pEngine->WriteFloat(h, fAmount);
            if (nId == OBJMSG_ADDMAXHEALTH || nId == OBJMSG_ADDMAXKESMIR)
                g_pEngine->WriteByte(h, bRefill ? 1 : 0);
            g_pEngine->FinishMessage(h);
        }
    }

    // A multiplayer respawn override of section "Server" of the settings.
    void ApplyRespawnOverride(float* pRespawnTime, const char* sOverride, const char* sTime,
                              float fDefault)
    {
        if (g_MultiPlaySettings.GetInt("Server", sOverride, 0) != 0)
            *pRespawnTime = g_MultiPlaySettings.GetFloat("Server", sTime, fDefault);
    }

}  // namespace

// ---------------------------------------------------------------------------
// Phone, gun, badge

CPersonalItem::CPersonalItem(uint8_t nKind, const char* sSound, const char* sModel,
                             const char* sSkin, float fScale)
    : m_nKind(nKind),
      m_sFixedModel(sModel),
      m_sFixedSkin(sSkin),
      m_fScale(fScale)
{
    m_sSound = sSound;
}

uint32_t CPersonalItem::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (msgId != ENGMSG_PRECREATE)
        return CPickupObject::OnEngineMessage(msgId, pData, fData);
    if (CPickupObject::OnEngineMessage(msgId, pData, fData) != 0)
        return 1;
    if (IsFromWorld(fData))
        m_sFxName = "ClueObject";
    if (CObjectCreateRecord* pRecord = RecordOf(pData)) {
        pRecord->m_nObjectType = OBJTYPE_MODEL;
        CopyRecordText(pRecord->m_sFilename, m_sFixedModel);
        CopyRecordText(pRecord->m_sSkinName, m_sFixedSkin);
        if (m_fScale > 0.0f)
            pRecord->m_vScale = Vector{m_fScale, m_fScale, m_fScale};
    }
    return 0;
}

int CPersonalItem::GiveTo(ObjHandle hToucher)
{
    if (!g_pEngine)
        return 0;
    if (const MessageHandle h = g_pEngine->BeginObjectMessage(m_hObject, hToucher, OBJMSG_PICKUP)) {
        g_pEngine->WriteByte(h, m_nKind);
        g_pEngine->FinishMessage(h);
    }
    return 1;
}

CPhoneObject::CPhoneObject()
    : CPersonalItem(ITEM_PHONE, "sounds\\items\\phonepickup.wav", "models\\items\\cellphone.abc",
                    "skins\\items\\cellphone.dtx", 2.5f)
{
}

CGunObject::CGunObject()
    : CPersonalItem(ITEM_GUN, "sounds\\items\\gunpickup.wav", "models\\items\\gun.abc",
                    "skins\\items\\gun.dtx", 0.0f)
{
}

CBadgeObject::CBadgeObject()
    : CPersonalItem(ITEM_BADGE, "sounds\\items\\badgepickup.wav", "models\\items\\badge.abc",
                    "skins\\items\\badge.dtx", 2.0f)
{
}

// ---------------------------------------------------------------------------
// Clue item

CClueObject::CClueObject()
{
    m_sSound = "sounds\\items\\cluepickup.wav";
}

bool CClueObject::TakesClientMessage(uint8_t nId) const
{
    return nId == OBJMSG_USECLUE || CPickupObject::TakesClientMessage(nId);
}

uint32_t CClueObject::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (CPickupObject::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        if (!IsFromWorld(fData))
            return 0;
        CPropValue value;
        if (!ReadLevelProp("ItemName", &value) || value.m_sString[0] == '\0')
            return 0;
        m_sItemName = value.m_sString;
        char sFile[300];
        if (m_sModel.IsEmpty()) {
            std::snprintf(sFile, sizeof sFile, "models\\clueitems\\%s.abc",
                          m_sItemName.GetString());
            m_sModel = sFile;
        }
        if (m_sSkin.IsEmpty()) {
            std::snprintf(sFile, sizeof sFile, "skins\\clueitems\\%s.dtx", m_sItemName.GetString());
            m_sSkin = sFile;
        }
        if (ReadLevelProp("Model", &value) && value.m_sString[0] != '\0')
            m_sModel = value.m_sString;
        if (ReadLevelProp("Skin", &value) && value.m_sString[0] != '\0')
            m_sSkin = value.m_sString;
        if (ReadLevelProp("TouchCommand", &value) && value.m_sString[0] != '\0')
            m_sTouchCommand = value.m_sString;
        m_sFxName = "ClueObject";
        CopyLookInto(RecordOf(pData));
        return 0;
    }
    case ENGMSG_SAVE: {
        const uint32_t nResult = CPickupObject::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            g_pEngine->WriteString(h, m_sItemName.GetString());
            g_pEngine->WriteString(h, m_sTouchCommand.GetString());
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CPickupObject::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            m_sItemName = ReadSavedCString(h);
            m_sTouchCommand = ReadSavedCString(h);
        }
        return nResult;
    }
    default: return CPickupObject::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CClueObject::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (msgId != OBJMSG_USECLUE)
        return CPickupObject::OnObjectMessage(hSender, msgId, hRead);
    // Only the player who holds this clue may use it.
    const CPlayer* pPlayer = CPlayer::FromHandle(hSender);
    if (!pPlayer || m_sItemName.IsEmpty() || pPlayer->m_sClueItem.Compare(m_sItemName) != 0)
        return 0;
    CPickupObject::RunTouchCommand();
    CPickupObject::OnPickedUp();
    return 0;
}

int CClueObject::GiveTo(ObjHandle hToucher)
{
    if (!g_pEngine)
        return 0;
    if (const CPlayer* pPlayer = CPlayer::FromHandle(hToucher);
        pPlayer && !pPlayer->m_sClueItem.IsEmpty())
        return 0;
    RunCommand(m_sTouchCommand);
    if (const MessageHandle h = g_pEngine->BeginObjectMessage(m_hObject, hToucher, OBJMSG_PICKUP)) {
        g_pEngine->WriteByte(h, ITEM_CLUE);
        g_pEngine->WriteString(h, m_sItemName.GetString());
        g_pEngine->WriteString(h, m_sModel.GetString());
        g_pEngine->WriteString(h, m_sSkin.GetString());
        g_pEngine->WriteObject(h, m_hObject);
        g_pEngine->FinishMessage(h);
    }
    return 1;
}

void CClueObject::OnPickedUp()
{
    // Hidden, not removed: the holder uses it later; its effect object stays.
    if (g_pEngine)
        g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) &
                                              ~(OBJFLAG_VISIBLE | OBJFLAG_TOUCHNOTIFY));
}

// ---------------------------------------------------------------------------
// Health and Kesmir items

CLevelItem::CLevelItem(bool bKesmir)
    : m_nAmount(0),
      m_bKesmir(bKesmir)
{
}

uint32_t CLevelItem::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const char* sStat = m_bKesmir ? "Kesmir" : "Health";
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (CPickupObject::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        CObjectCreateRecord* pRecord = RecordOf(pData);
        if (IsFromWorld(fData)) {
            CPropValue value;
            const int32_t nLevel = ReadLevelProp("Level", &value) ? value.m_nLong : 1;
            char sSection[48];
            std::snprintf(sSection, sizeof sSection, "%s%d", sStat, nLevel);
            m_nAmount = g_ServerButes.GetInt(sSection, sStat, 0);
            m_sSound = g_ServerButes.GetString(sSection, "Sound", CString(""));
            m_sFxName = sSection;
            m_sRespawnFxName = m_bKesmir ? "RespawnKesmir" : "RespawnHealth";
            char sFile[64];
            std::snprintf(sFile, sizeof sFile, "models\\powerups\\kesmir%d.abc", nLevel);
            m_sModel = sFile;
            m_sSkin = m_bKesmir ? "skins\\powerups\\kesmir1.dtx" : "skins\\powerups\\health1.dtx";
            CopyLookInto(pRecord);
        }
        if (pRecord) {
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_dwFlags |= OBJFLAG_BIT9 | OBJFLAG_BIT24;
        }
        if (IsMultiplayer())
            ApplyRespawnOverride(&m_fRespawnTime,
                                 m_bKesmir ? "KesmirRespawnOverride" : "HealthRespawnOverride",
                                 m_bKesmir ? "KesmirRespawnTime" : "HealthRespawnTime", 10.0f);
        return 0;
    }
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f && g_pEngine)
            g_pEngine->SetColor(m_hObject, 1.0f, 1.0f, 1.0f, 0.9f);
        return CPickupObject::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CPickupObject::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine)
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_nAmount));
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CPickupObject::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine)
            m_nAmount = static_cast<int32_t>(g_pEngine->ReadDWord(h));
        return nResult;
    }
    default: return CPickupObject::OnEngineMessage(msgId, pData, fData);
    }
}

int CLevelItem::GiveTo(ObjHandle hToucher)
{
    CActor* pActor = CActor::FromHandle(hToucher);
    if (!g_pEngine || !pActor)
        return 0;
    const CDamage& damage = pActor->GetDamage();
    const bool bFull = m_bKesmir ? !(damage.GetKesmir() < damage.GetMaxKesmir())
                                 : !(damage.GetHealth() < damage.GetMaxHealth());
    if (bFull)
        return 0;
    SendAmount(this, hToucher, m_bKesmir ? OBJMSG_ALTERKESMIR : OBJMSG_ALTERHEALTH,
               static_cast<float>(m_nAmount), false);
    return 1;
}

// ---------------------------------------------------------------------------
// Containers

CPickupContainer::CPickupContainer(Kind nKind)
    : m_nContainerKind(nKind)
{
}

uint32_t CPickupContainer::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (CPickupObject::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        CObjectCreateRecord* pRecord = RecordOf(pData);
        if (IsFromWorld(fData)) {
            switch (m_nContainerKind) {
            case HEALTH:
                m_sSound = "sounds\\items\\healthcontainer.wav";
                m_sFxName = "HealthContainer";
                m_sRespawnFxName = "RespawnHealth";
                m_sModel = "models\\powerups\\container.abc";
                m_sSkin = "skins\\powerups\\healthconnew.dtx";
                break;
            case KESMIR:
                m_sSound = "sounds\\items\\kesmircontainer.wav";
                m_sFxName = "KesmirContainer";
                m_sRespawnFxName = "RespawnKesmir";
                m_sModel = "models\\powerups\\container.abc";
                m_sSkin = "skins\\powerups\\kesmirconnew.dtx";
                break;
            case POWERUP:
                m_sSound = "sounds\\items\\pupowerup.wav";
                m_sFxName = "PowerupContainer";
                m_sModel = "models\\powerups\\PowerupContainer.abc";
                m_sSkin = "skins\\powerups\\PowerupContainer.dtx";
                break;
            }
            CopyLookInto(pRecord);
            if (pRecord && m_nContainerKind != POWERUP)
                pRecord->m_dwFlags |= OBJFLAG_BIT9;
        }
        if (pRecord && m_nContainerKind == POWERUP)
            pRecord->m_nObjectType = OBJTYPE_MODEL;
        if (IsMultiplayer() && m_nContainerKind != POWERUP) {
            // The containers' own respawn time replaces "MPRespawnTime".
            m_fRespawnTime = 60.0f;
            ApplyRespawnOverride(&m_fRespawnTime, "ContainerRespawnOverride",
                                 "ContainerRespawnTime", 60.0f);
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f && g_pEngine && m_nContainerKind != POWERUP)
            g_pEngine->SetColor(m_hObject, 1.0f, 1.0f, 1.0f, 0.9f);
        return CPickupObject::OnEngineMessage(msgId, pData, fData);
    default: return CPickupObject::OnEngineMessage(msgId, pData, fData);
    }
}

int CPickupContainer::GiveTo(ObjHandle hToucher)
{
    if (!g_pEngine)
        return 0;
    switch (m_nContainerKind) {
    case HEALTH:
        SendAmount(this, hToucher, OBJMSG_ADDMAXHEALTH,
                   g_ServerButes.GetFloat("HealthContainer", "Health", 100.0f), true);
        break;
    case KESMIR:
        SendAmount(this, hToucher, OBJMSG_ADDMAXKESMIR,
                   g_ServerButes.GetFloat("KesmirContainer", "Kesmir", 100.0f), true);
        break;
    case POWERUP:
        // No amount is named for this kind: the receiver reads an amount and
        // a refill byte, so it gets 0.0 and 0 and the taker's stats stay.
        SendAmount(this, hToucher, OBJMSG_ADDMAXKESMIR, 0.0f, false);
        break;
    }
    return 1;
}
