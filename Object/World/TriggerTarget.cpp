#include "World/TriggerTarget.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/TriggerMsgs.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"

BEGIN_PROPERTIES(CTriggerTarget)
PropBool("DamagedByGun", true), PropBool("DamagedBySpell", true), PropBool("DamagedByMelee", true),
    PropLongInt("HitsToTrigger", 1), PropString("TargetObject"), PropString("TargetMessage"),
    END_PROPERTIES REGISTER_CLASS(CTriggerTarget, CQelBase, 0, nullptr, nullptr)

        namespace
{

    const char kHitSound[] = "Sounds\\Events\\HitTarget.wav";

    // A text of the level or a save, cut to what the target keeps.
    CString Cut(const char* sText)
    {
        CString s(sText);
        return s.GetLength() > kTriggerTargetTextMax ? s.Left(kTriggerTargetTextMax) : s;
    }

    bool SenderDerivesFrom(ClassHandle hSenderClass, const char* sClass)
    {
        return g_pEngine->ClassDerivesFrom(hSenderClass, g_pEngine->FindClass(sClass));
    }

}  // namespace

CTriggerTarget::CTriggerTarget()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_bDamagedByGun(1),
      m_bDamagedBySpell(1),
      m_bDamagedByMelee(1),
      m_nHitsToTrigger(1),
      m_nHits(0)
{
}

uint32_t CTriggerTarget::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData == 1.0f || fData == 2.0f) {
            CPropValue value;
            if (ReadLevelProp("DamagedByGun", &value))
                m_bDamagedByGun = value.m_bBool;
            if (ReadLevelProp("DamagedBySpell", &value))
                m_bDamagedBySpell = value.m_bBool;
            if (ReadLevelProp("DamagedByMelee", &value))
                m_bDamagedByMelee = value.m_bBool;
            if (ReadLevelProp("HitsToTrigger", &value))
                m_nHitsToTrigger = value.m_nLong;
            if (ReadLevelProp("TargetObject", &value))
                m_sTargetObject = Cut(value.m_sString);
            if (ReadLevelProp("TargetMessage", &value))
                m_sTargetMessage = Cut(value.m_sString);
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
            pRecord->m_sSkinName[0] = '\0';
            pRecord->m_dwFlags = OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID;
        }
        return nResult;
    }
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_bDamagedByGun));
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_bDamagedBySpell));
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_bDamagedByMelee));
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_nHitsToTrigger));
            g_pEngine->WriteString(h, m_sTargetObject.GetString());
            g_pEngine->WriteString(h, m_sTargetMessage.GetString());
            g_pEngine->WriteDWord(h, static_cast<uint32_t>(m_nHits));
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            m_bDamagedByGun = static_cast<int32_t>(g_pEngine->ReadDWord(h));
            m_bDamagedBySpell = static_cast<int32_t>(g_pEngine->ReadDWord(h));
            m_bDamagedByMelee = static_cast<int32_t>(g_pEngine->ReadDWord(h));
            m_nHitsToTrigger = static_cast<int32_t>(g_pEngine->ReadDWord(h));
            char sText[kTriggerTargetTextMax + 1];
            g_pEngine->ReadString(h, sText, sizeof sText);
            m_sTargetObject = sText;
            g_pEngine->ReadString(h, sText, sizeof sText);
            m_sTargetMessage = sText;
            m_nHits = static_cast<int32_t>(g_pEngine->ReadDWord(h));
        }
        return nResult;
    }
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CTriggerTarget::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_ALTERHEALTH && hRead && g_pEngine)
        OnHit(hSender, g_pEngine->ReadFloat(hRead));
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CTriggerTarget::OnHit(ObjHandle hSender, float fAmount)
{
    if (!(fAmount < 0.0f))
        return;
    const ClassHandle hClass = g_pEngine->GetClassOf(hSender);
    if (!m_bDamagedByGun && SenderDerivesFrom(hClass, "CWeapon"))
        return;
    if (!m_bDamagedBySpell && SenderDerivesFrom(hClass, "CSpellInst"))
        return;
    if (!m_bDamagedByMelee && SenderDerivesFrom(hClass, "CActor"))
        return;
    ++m_nHits;
    if (m_bDamagedByGun)
        PlaySoundFromObject(m_hObject, kHitSound, 2500.0f, 0);
    if (m_nHits == m_nHitsToTrigger) {
        SendTriggerTextByName(this, m_sTargetObject.GetString(), m_sTargetMessage.GetString());
        m_nHits = 0;
    }
}
