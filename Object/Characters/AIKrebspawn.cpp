#include "Characters/AIKrebspawn.h"

#include "Characters/AIKrebspawnBrain.h"
#include "Characters/CharacterFrame.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/TriggerMsgs.h"
#include "Module/EngineInterface.h"

#include <cstdio>
#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CAIKrebspawn)
PropGroup("Properties", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    PropString("ModelName", kKrebspawnModel,
               PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN),
    PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN),
    END_PROPERTIES REGISTER_CLASS(CAIKrebspawn, CAIBase, 0, nullptr, nullptr)

        CAIKrebspawn::CAIKrebspawn()
    : CAIBoss(kKrebspawnCharacterId, "Krebspawn")
{
}

uint32_t CAIKrebspawn::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: ApplyBoss(kKrebspawnCharacterId, "Krebspawn"); return 0;
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f) {
            SetObjectVisible(m_hObject, false);
            SetAlignment(ALIGNMENT_EVIL);
        }
        break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD: return 0;
    default: break;
    }
    return nResult;
}

uint32_t CAIKrebspawn::OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (auto* pBrain = dynamic_cast<CAIKrebspawnBrain*>(m_pBrain)) {
        pBrain->m_Summoned.KillAll();
        const int32_t k = pBrain->m_nTeleport;
        if (k >= 0 && k < kKrebspawnDeathPoints) {
            char sKey[32], sDefault[16];
            std::snprintf(sKey, sizeof sKey, "DeathCinematicTrigger%d", k);
            std::snprintf(sDefault, sizeof sDefault, "Death%d", k);
            if (const ObjHandle hCinematic = FindObjectByName(GetAttributeString(sKey, sDefault)))
                SendTriggerText(this, hCinematic,
                                GetAttributeString("DeathCinematicMsg", "trigger"));
        }
    }
    return EndBossLife(*this, true, hSender, msgId, hRead);
}

void CAIKrebspawn::OnTriggerString(const char* sText, ObjHandle hSender)
{
    const CString sStart = GetAttributeString("TriggerStartTileDrop", "StartTileDrop");
    if (sText && crt::CompareNoCase(sText, sStart) == 0) {
        if (auto* pBrain = dynamic_cast<CAIKrebspawnBrain*>(m_pBrain))
            pBrain->BeginMoodAggressive();
        return;
    }
    CAIBase::OnTriggerString(sText, hSender);
}

int CAIKrebspawn::CreateBrain()
{
    return CreateCharacterBrain<CAIKrebspawnBrain>(*this, AIMOOD_IDLE);
}
