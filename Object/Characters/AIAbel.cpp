#include "Characters/AIAbel.h"

#include "Characters/AIAbelBrain.h"
#include "Module/EngineInterface.h"

BEGIN_PROPERTIES(CAIAbel)
PropGroup("Properties", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    PropString("ModelName", kAbelModel,
               PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN),
    PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), PropBool("OnRoof", false, 0),
    END_PROPERTIES REGISTER_CLASS(CAIAbel, CAIBase, 0, nullptr, nullptr)

        CAIAbel::CAIAbel()
    : CAIBoss(kAbelCharacterId, "Abel"),
      m_bOnRoof(0)
{
}

uint32_t CAIAbel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    if (!g_pEngine)
        return nResult;
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (fData == 1.0f || fData == 2.0f) {
            CPropValue value;
            if (g_pEngine->ReadPropAny("OnRoof", &value) == 0)
                m_bOnRoof = value.m_bBool ? 1 : 0;
        }
        ApplyBoss(kAbelCharacterId, "Abel");
        return 0;
    case ENGMSG_FIRSTUPDATE:
        m_sDazedAnim = GetAttributeString("DazedAnimation", "Dazed");
        if (fData != 3.0f)
            SetAlignment(ALIGNMENT_EVIL);
        break;
    case ENGMSG_SAVE:
        if (const MessageHandle hWrite = EngineDataToHandle(pData))
            g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bOnRoof));
        break;
    case ENGMSG_LOAD:
        if (const MessageHandle hRead = EngineDataToHandle(pData); hRead && nResult == 0)
            m_bOnRoof = g_pEngine->ReadByte(hRead);
        break;
    default: break;
    }
    return nResult;
}

int CAIAbel::CreateBrain()
{
    SetObjectVisible(m_hObject, false);
    return CreateCharacterBrain<CAIAbelBrain>(*this, AIMOOD_AGGRESSIVE, m_bOnRoof);
}

void CAIAbel::OnDamageAbsorbed(ObjHandle /*hSender*/)
{
    m_Damage.m_fPendingDamage = 0.0f;
}
