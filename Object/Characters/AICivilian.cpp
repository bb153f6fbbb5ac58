#include "Characters/AICivilian.h"

#include "AI/AIBaseTasks.h"
#include "Characters/AICivilianBrain.h"
#include "Module/EngineInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

BEGIN_PROPERTIES(CAICivilian)
PropGroup("Properties", PROPFLAG_GROUP3), PropBool("GunStay", false, PROPFLAG_GROUP3),
    PropBool("GunHostage", false, PROPFLAG_GROUP3),
    END_PROPERTIES REGISTER_CLASS(CAICivilian, CAIBase, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CAICivilian_) PropGroup("Properties", PROPFLAG_GROUP3),
    PropString("SkinName", "", PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_HIDDEN),
    PropString("Attributes", "", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    PropLongInt("SkinVariant", 1, PROPFLAG_GROUP3),
    END_PROPERTIES
    REGISTER_CLASS(CAICivilian_, CAICivilian, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

        namespace
{
    constexpr uint8_t kMaxSkinVariant = 255;

    // "SkinVariant": above 1 used (at most 255), anything else 1.
    uint8_t SkinVariantOf(int32_t nValue)
    {
        if (nValue <= 1)
            return 1;
        return nValue > kMaxSkinVariant ? kMaxSkinVariant : static_cast<uint8_t>(nValue);
    }

}  // namespace

CAICivilian::CAICivilian()
    : m_bGunStay(0),
      m_bGunHostage(0),
      m_bHandsUp(0),
      m_nSkinVariant(0),
      m_sSkin{}
{
}

CAICivilian_::CAICivilian_()
{
    m_nSkinVariant = 1;
}

CAICivilian* CivilianOf(CAIBase* pAI)
{
    return dynamic_cast<CAICivilian*>(pAI);
}

bool FormatCivilianSkin(const char* sPattern, int nVariant, char* sOut, size_t nOutSize,
                        size_t nMaxChars)
{
    std::string sText = sPattern ? sPattern : "";
    const size_t nFirst = sText.find("%d");
    if (nFirst != std::string::npos && sText.find("%d", nFirst + 2) == std::string::npos)
        sText.replace(nFirst, 2, std::to_string(nVariant));
    if (sText.size() > nMaxChars || sText.size() >= nOutSize)
        return false;
    std::memcpy(sOut, sText.c_str(), sText.size() + 1);
    return true;
}

void CAICivilian::Precreate(CObjectCreateRecord* pRecord, float fData)
{
    if (g_pEngine && (fData == 1.0f || fData == 2.0f)) {
        CPropValue value;
        if (g_pEngine->ReadPropAny("GunStay", &value) == 0)
            m_bGunStay = value.m_bBool ? 1 : 0;
        if (g_pEngine->ReadPropAny("GunHostage", &value) == 0)
            m_bGunHostage = value.m_bBool ? 1 : 0;
        if (g_pEngine->ReadPropAny("SkinVariant", &value) == 0)
            m_nSkinVariant = SkinVariantOf(value.m_nLong);
    }
    if (!pRecord)
        return;
    // Without a variant the record's skin is kept as it is, so that a load
    // puts back the skin the civilian was made with.
    if (m_nSkinVariant == 0) {
        std::snprintf(m_sSkin, sizeof m_sSkin, "%s", pRecord->m_sSkinName);
        return;
    }
    // The skin text is a pattern of the table or the level's own name: only
    // its one "%d" is filled, nothing of it is ever formatted.
    if (FormatCivilianSkin(pRecord->m_sSkinName, m_nSkinVariant, m_sSkin, sizeof m_sSkin,
                           kAIModelNameChars))
        CopyRecordText(pRecord->m_sSkinName, m_sSkin);
    else
        std::snprintf(m_sSkin, sizeof m_sSkin, "%s", pRecord->m_sSkinName);
}

uint32_t CAICivilian::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE:
        CAIBase::OnEngineMessage(msgId, pData, fData);
        Precreate(static_cast<CObjectCreateRecord*>(pData), fData);
        return 0;
    case ENGMSG_FIRSTUPDATE: return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_GOOD);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hWrite = EngineDataToHandle(pData))
            SaveCivilian(hWrite);
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle hRead = EngineDataToHandle(pData); hRead && nResult == 0)
            LoadCivilian(hRead);
        return nResult;
    }
    default: return CAIBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CAICivilian::SaveCivilian(MessageHandle hWrite)
{
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bGunStay));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bGunHostage));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bHandsUp));
    g_pEngine->WriteByte(hWrite, m_nSkinVariant);
    g_pEngine->WriteString(hWrite, m_sSkin);
}

void CAICivilian::LoadCivilian(MessageHandle hRead)
{
    m_bGunStay = g_pEngine->ReadByte(hRead);
    m_bGunHostage = g_pEngine->ReadByte(hRead);
    m_bHandsUp = g_pEngine->ReadByte(hRead);
    m_nSkinVariant = g_pEngine->ReadByte(hRead);
    g_pEngine->ReadString(hRead, m_sSkin, sizeof m_sSkin);
    m_sSkin[sizeof m_sSkin - 1] = 0;
    // The skin it was saved with, whatever its "SkinVariant" says now (a
    // record without one leaves the skin the object has).
    if (!m_sSkin[0])
        return;
    char sModel[kCivilianSkinChars] = "";
    char sSkin[kCivilianSkinChars] = "";
    g_pEngine->GetModelFiles(m_hObject, sModel, sizeof sModel, sSkin, sizeof sSkin);
    g_pEngine->SetModelFiles(m_hObject, sModel, m_sSkin);
}

const char* CAICivilian::GetWalkAnim()
{
    if (m_bHandsUp)
        return m_bRun ? "RunHandsUp" : "WalkHandsUp";
    return CAIBase::GetWalkAnim();
}

const char* CAICivilian::GetIdleAnim()
{
    return m_bHandsUp ? "IdleHandsUp" : CAIBase::GetIdleAnim();
}

CAITask* CAICivilian::CreateTask(int32_t nId)
{
    if (nId == AITASK_FLEE)
        return new CAICivilianTaskFlee();
    return CAIBase::CreateTask(nId);
}

int CAICivilian::ExecuteScriptCommand(CAIScriptCmd* pCmd, CAITask* pParkedTask)
{
    if (pCmd && (pCmd->m_nCmd == AICMD_GUNSTAY || pCmd->m_nCmd == AICMD_GUNHOSTAGE)) {
        if (pCmd->m_nArgs >= 1) {
            const int32_t nValue = std::atoi(pCmd->m_sArgs[0]);
            (pCmd->m_nCmd == AICMD_GUNSTAY ? m_bGunStay : m_bGunHostage) = nValue;
        }
        return 0;
    }
    return CAIBase::ExecuteScriptCommand(pCmd, pParkedTask);
}

int CAICivilian::CreateBrain()
{
    return CreateCharacterBrain<CAICivilianBrain>(*this, AIMOOD_IDLE);
}

// ---- The placeable civilians ---------------------------------------------------

#define CIVILIAN_PROPERTIES(sModel)                                                                \
    PropGroup("Properties", PROPFLAG_GROUP3),                                                      \
        PropString("ModelName", sModel,                                                            \
                   PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN)

#define DEFINE_CIVILIAN(Class, nId, sModel)                                                        \
    BEGIN_PROPERTIES(Class)                                                                        \
    CIVILIAN_PROPERTIES(sModel), END_PROPERTIES DEFINE_AI_VARIANT_BODY(                            \
                                     Class, CAICivilian_, nId, kVariantKeepsWeapon, (void)0)

DEFINE_CIVILIAN(CAICivilianManA, 13, "models\\characters\\manfat_1.abc")
DEFINE_CIVILIAN(CAICivilianManB, 14, "models\\characters\\manshirt_1.abc")
DEFINE_CIVILIAN(CAICivilianManC, 15, "models\\characters\\mancoat_1.abc")
DEFINE_CIVILIAN(CAICivilianManD, 16, "models\\characters\\manmuscle_1.abc")
DEFINE_CIVILIAN(CAICivilianWomanA, 17, "models\\characters\\womanskirt_1.abc")
DEFINE_CIVILIAN(CAICivilianWomanC, 19, "models\\characters\\womancoat_1.abc")
DEFINE_CIVILIAN(CAICivilianBoyA, 20, "models\\characters\\boy_1.abc")
DEFINE_CIVILIAN(CAICivilianGirlA, 21, "models\\characters\\girl_1.abc")

BEGIN_PROPERTIES(CAICivilianWomanB)
CIVILIAN_PROPERTIES("models\\characters\\womanskirt_1.abc"),
    PropLongInt("SkinVariant", 2, PROPFLAG_GROUP3),
    END_PROPERTIES DEFINE_AI_VARIANT_BODY(CAICivilianWomanB, CAICivilian_, 18, kVariantKeepsWeapon,
                                          m_nSkinVariant = 2)
