#include "World/DestructibleWorldModel.h"

#include "Framework/SaveGuard.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"
#include "World/DamageGroupProps.h"
#include "World/DamageModel.h"
#include "World/DestructibleModel.h"

BEGIN_PROPERTIES(CDestructibleWorldModel)
PropBool("Visible", true), PropBool("Solid", true), PropBool("Gravity", true),
    PropBool("Shadow", true), PropReal("HitPoints", 100.0f),
    DAMAGE_GROUP_PROPERTIES(PROPFLAG_GROUP1),
    END_PROPERTIES REGISTER_CLASS(CDestructibleWorldModel, CQelBase, 0, nullptr, nullptr)

        static_assert(std::size(s_PropDefs_CDestructibleWorldModel) == 24,
                      "23 destructible world model properties");

// The hit points start at the table default, so a brush made by code (or
// a level without the property) has defined health.
CDestructibleWorldModel::CDestructibleWorldModel()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_fHitPoints(100.0f),
      m_bGone(0)
{
    AddAggregate(&m_Damage);
}

CDestructibleWorldModel::~CDestructibleWorldModel() = default;

uint32_t CDestructibleWorldModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            if (IsCreatedFromLevel(fData)) {
                SetWorldModelFile(pRecord);
                CPropValue v;
                if (ReadLevelProp("HitPoints", &v))
                    m_fHitPoints = v.m_fReal;
            }
            pRecord->m_dwFlags |= OBJFLAG_TOUCHNOTIFY;
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (!IsRestoredFromSave(fData) && g_pEngine) {
            SetUpModelHealth(&m_Damage, m_hObject, m_fHitPoints);
            g_pEngine->ObjectOp20C(m_hObject, 255.0f);
            g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
            g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
            PreloadDebrisGroups();
        }
        return nResult;
    }
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadAfterBase<CQelBase>(
            this, msgId, pData, fData,
            [this](MessageHandle h, bool bSave) { bSave ? Save(h) : Load(h); });
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

void CDestructibleWorldModel::Save(MessageHandle hWrite) const
{
    WriteSaveGuard(hWrite);
    g_pEngine->WriteFloat(hWrite, m_fHitPoints);
    g_pEngine->WriteDWord(hWrite, m_bGone);
    WriteSaveGuard(hWrite);
}

void CDestructibleWorldModel::Load(MessageHandle hRead)
{
    ReadSaveGuard(hRead, "DestructibleWorldModel", 262);
    m_fHitPoints = g_pEngine->ReadFloat(hRead);
    m_bGone = g_pEngine->ReadDWord(hRead);
    if (m_bGone)
        g_pEngine->SetObjFlags(m_hObject, 0);
    PreloadDebrisGroups();
    ReadSaveGuard(hRead, "DestructibleWorldModel", 275);
}
