#include "Characters/AIOrvek.h"

#include "Actors/Damage.h"
#include "Characters/AIOrvekBrain.h"
#include "Framework/ObjectMsgs.h"
#include "Module/EngineInterface.h"

#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CAIOrvek)
PropGroup("Properties", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    PropString("ModelName", kOrvekModel,
               PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN),
    PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN),
    END_PROPERTIES REGISTER_CLASS(CAIOrvek, CAIBase, 0, nullptr, nullptr)

        CAIOrvek::CAIOrvek()
    : CAIBoss(kOrvekCharacterId, "Orvek"),
      m_bUntouchable(0)
{
    m_bPushable = 0;
}

CAIOrvekBrain* CAIOrvek::OrvekBrain() const
{
    return dynamic_cast<CAIOrvekBrain*>(m_pBrain);
}

uint32_t CAIOrvek::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    if (!g_pEngine)
        return nResult;
    switch (msgId) {
    case ENGMSG_PRECREATE: ApplyBoss(kOrvekCharacterId, "Orvek"); return 0;
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f) {
            SetObjectVisible(m_hObject, false);
            SetAlignment(ALIGNMENT_EVIL);
        }
        return 0;
    case ENGMSG_SAVE:
        if (const MessageHandle hWrite = EngineDataToHandle(pData))
            g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bUntouchable));
        return 0;
    case ENGMSG_LOAD:
        if (const MessageHandle hRead = EngineDataToHandle(pData); hRead && nResult == 0)
            m_bUntouchable = g_pEngine->ReadByte(hRead);
        return 0;
    default: return nResult;
    }
}

int CAIOrvek::CreateBrain()
{
    return CreateCharacterBrain<CAIOrvekBrain>(*this, AIMOOD_IDLE);
}

uint32_t CAIOrvek::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    CAIOrvekBrain* pBrain = OrvekBrain();
    switch (msgId) {
    case OBJMSG_ALTERHEALTH:
        OnAlterHealth(hSender, msgId, hRead);
        if (m_bUntouchable)
            return 0;
        // Kept on purpose: once his first two updates are over, CAIBase
        // applies a hit the filter let through a second time (asking the
        // filter and the pain sound again); the fight's balance rests on it.
        RewindMessage(msgId, hRead);
        return CAIBase::OnObjectMessage(hSender, msgId, hRead);
    case OBJMSG_CONTINUOUSDAMAGE:
        if (!m_bUntouchable)
            OnAlterHealth(hSender, msgId, hRead);
        return 0;
    case OBJMSG_ACCELERATE:
        if ((pBrain && pBrain->m_bCylinderPhase) || m_bUntouchable)
            return 0;
        break;
    case OBJMSG_SETUNTOUCHABLE:
        if (g_pEngine && hRead) {
            m_bUntouchable = g_pEngine->ReadByte(hRead);
            // Render bit 0x1 shows him while his shield is on.
            SetObjectVisible(m_hObject, m_bUntouchable != 0);
        }
        break;
    case OBJMSG_BRAINHIT:
        if (g_pEngine && hRead) {
            const float fHitsLeft = g_pEngine->ReadFloat(hRead);
            if (pBrain)
                pBrain->OnBrainHit(fHitsLeft > 0.0f);
        }
        break;
    default: break;
    }
    RewindMessage(msgId, hRead);
    return CAIBase::OnObjectMessage(hSender, msgId, hRead);
}

uint32_t CAIOrvek::OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (CAIBoss::OnAlterHealth(hSender, msgId, hRead))
        return 1;
    if (GetDamage().IsDead())
        if (CAIOrvekBrain* pBrain = OrvekBrain())
            pBrain->EnterDown();
    return 0;
}

void CAIOrvek::OnTriggerString(const char* sText, ObjHandle hSender)
{
    if (!sText) {
        CAIBase::OnTriggerString(sText, hSender);
        return;
    }
    CAIOrvekBrain* pBrain = OrvekBrain();
    const CString sOut = GetAttributeString("OutOfCylinderTrigger", "OutOfCylinder");
    if (crt::CompareNoCase(sText, sOut) == 0) {
        CStringVector lost;
        ParseStringList(&lost, GetAttributeString("SpellDeck", ""));
        for (const CString& sKey : lost)
            RemoveTalentUse(sKey);
        ParseTalentList(GetAttributeString("ScienceSpellDeck", ""));
        if (pBrain)
            pBrain->EnterSecondPhase();
    } else if (crt::CompareNoCase(sText, "CreaturesKilled") == 0) {
        if (pBrain)
            pBrain->OnCreaturesKilled();
    } else if (crt::CompareNoCase(sText, "CONTINUE") == 0) {
        if (pBrain)
            pBrain->LowerBrainShield();
    } else if (crt::CompareNoCase(sText, "KILLANUBISGUARDS") == 0) {
        if (pBrain)
            pBrain->KillSummoned();
    } else {
        CAIBase::OnTriggerString(sText, hSender);
    }
}
