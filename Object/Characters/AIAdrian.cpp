#include "Characters/AIAdrian.h"

#include "Characters/AIAdrianBrain.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"

#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CAIAdrian)
PropGroup("Properties", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    PropString("ModelName", kAdrianModel,
               PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN),
    PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN),
    END_PROPERTIES REGISTER_CLASS(CAIAdrian, CAIBase, 0, nullptr, nullptr)

        CAIAdrian::CAIAdrian()
    : CAIBoss(kAdrianCharacterId, "Adrian")
{
}

uint32_t CAIAdrian::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_PRECREATE) {
        ApplyBoss(kAdrianCharacterId, "Adrian");
        return 0;
    }
    if (msgId == ENGMSG_FIRSTUPDATE && fData != 3.0f) {
        SetObjectVisible(m_hObject, false);
        SetAlignment(ALIGNMENT_EVIL);
    }
    return nResult;
}

CAIAdrianBrain* CAIAdrian::AdrianBrain() const
{
    return dynamic_cast<CAIAdrianBrain*>(m_pBrain);
}

int CAIAdrian::CreateBrain()
{
    const int nResult = CreateCharacterBrain<CAIAdrianBrain>(*this, AIMOOD_IDLE);
    m_bPushable = 0;
    return nResult;
}

uint32_t CAIAdrian::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (msgId == OBJMSG_KILLED && hSender && ObjectDerivesFrom(hSender, "CDeathWorldModel"))
        return 0;
    return CAIBoss::OnObjectMessage(hSender, msgId, hRead);
}

uint32_t CAIAdrian::OnKilled(ObjHandle /*hSender*/, uint32_t /*msgId*/, MessageHandle /*hRead*/)
{
    const CString sName = GetAttributeString("DeathCinematicTrigger", "DeathCinematicTrigger");
    const ObjHandle hCinematic = FindObjectByName(sName);
    if (!hCinematic)
        return 0;
    SendTriggerText(this, hCinematic, "ON");
    return 1;
}

void CAIAdrian::OnTriggerString(const char* sText, ObjHandle hSender)
{
    const CString sOut = GetAttributeString("TriggerOutOfChamber", "OutOfChamber");
    if (sText && crt::CompareNoCase(sText, sOut) == 0) {
        if (CAIAdrianBrain* pBrain = AdrianBrain())
            pBrain->LeaveChamber();
        SetMood(AIMOOD_AGGRESSIVE);
        return;
    }
    CAIBase::OnTriggerString(sText, hSender);
}
