#include "Level/Brain.h"

#include "AI/AIUtilities.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Talents/SpellInst.h"
#include "World/WorldModelRecord.h"
#include "Framework/SavedText.h"

BEGIN_PROPERTIES(CBrain)
PropString("InitFilename", "Models\\WorldObjects\\OrvekFac\\BrainOnStick.abc",
           PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_LOCALDIMS),
    PropString("InitSkin", "Skins\\WorldObjects\\OrvekFac\\BrainOnStick.dtx", PROPFLAG_FILENAME),
    PropString("DamageFilename", "Models\\WorldObjects\\OrvekFac\\BrainOnStick.abc",
               PROPFLAG_FILENAME),
    PropString("DamageSkin", "Skins\\WorldObjects\\OrvekFac\\BrainOnStick.dtx", PROPFLAG_FILENAME),
    PropReal("HitPoints", 100.0f, PROPFLAG_HIDDEN), PropLongInt("NumberOfHits", 4),
    PropString("Owner", ""),
    END_PROPERTIES REGISTER_CLASS(CBrain, CDestructibleModel, 0, nullptr, nullptr)

        namespace
{
    constexpr char kSource[] = "Brain";
    constexpr uint32_t kBrainFlashFlags = 2;
}  // namespace

CBrain::CBrain()
    : m_nNumberOfHits(4)
{
    m_HitTimer.m_fDuration = 0.0f;
}

CBrain* CBrain::FromHandle(ObjHandle hObject)
{
    return static_cast<CBrain*>(QelObjectOfClass(hObject, "CBrain"));
}

uint32_t CBrain::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CDestructibleModel::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CDestructibleModel::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData))
            pRecord->m_nObjectType = OBJTYPE_MODEL;
        if (IsCreatedFromLevel(fData)) {
            CPropValue value;
            if (ReadLevelProp("NumberOfHits", &value))
                m_nNumberOfHits = value.m_nLong;
            if (ReadLevelProp("Owner", &value))
                m_sOwner = value.m_sString;
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        // A restored brain keeps the health its load put back.
        const uint32_t nResult = CDestructibleModel::OnEngineMessage(msgId, pData, fData);
        if (!IsRestoredFromSave(fData))
            m_Damage.SetHealth(static_cast<float>(m_nNumberOfHits), 0, false);
        return nResult;
    }
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CDestructibleModel>(this, msgId, pData, fData,
                                                            &CBrain::SaveBrain, &CBrain::LoadBrain);
    default: break;
    }
    return CDestructibleModel::OnEngineMessage(msgId, pData, fData);
}

uint32_t CBrain::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (msgId == OBJMSG_ALTERHEALTH && g_pEngine && hRead)
        return OnHit(hSender, msgId, hRead);
    return CDestructibleModel::OnObjectMessage(hSender, msgId, hRead);
}

uint32_t CBrain::OnHit(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    const float fAmount = g_pEngine->ReadFloat(hRead);
    RewindMessage(msgId, hRead);
    if (fAmount >= 0.0f || m_bUntouchable)
        return 0;
    // Whatever the damage, a hit costs one point.
    OverwriteMessageAmount(msgId, hRead, -1.0f);
    if (!m_HitTimer.IsDone()) {
        OverwriteMessageAmount(msgId, hRead, 0.0f);
        return CDestructibleModel::OnObjectMessage(hSender, msgId, hRead);
    }
    const ObjHandle hOwner = FindObjectByName(m_sOwner.GetString());
    const CSpellInst* pInst = CSpellInst::FromHandle(hSender);
    const CPlayer* pFirst = GetFirstPlayer();
    const bool bReported =
        hOwner && pInst && pFirst && pInst->m_hOwner.m_hTarget == pFirst->m_hObject;
    const uint32_t nResult = CDestructibleModel::OnObjectMessage(hSender, msgId, hRead);
    if (!bReported)
        return nResult;
    if (const MessageHandle h = g_pEngine->BeginObjectMessage(m_hObject, hOwner, OBJMSG_BRAINHIT)) {
        g_pEngine->WriteFloat(h, m_Damage.GetHealth() - 1.0f);
        g_pEngine->FinishMessage(h);
    }
    m_HitTimer.Start(kBrainImmunity);
    CreateClientFXOnObject(m_hObject, "BrainFlash", kBrainFlashFlags);
    return nResult;
}

void CBrain::SaveBrain(MessageHandle hWrite)
{
    WriteSaveGuard(hWrite);
    g_pEngine->WriteWord(hWrite, static_cast<uint16_t>(m_nNumberOfHits));
    g_pEngine->WriteString(hWrite, m_sOwner.GetString());
    m_HitTimer.Save(hWrite);
    WriteSaveGuard(hWrite);
}

void CBrain::LoadBrain(MessageHandle hRead)
{
    ReadSaveGuard(hRead, kSource, __LINE__);
    m_nNumberOfHits = static_cast<int16_t>(g_pEngine->ReadWord(hRead));
    m_sOwner = ReadSavedCString(hRead);
    m_HitTimer.Load(hRead);
    ReadSaveGuard(hRead, kSource, __LINE__);
}
