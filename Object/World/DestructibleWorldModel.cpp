#include "World/DestructibleWorldModel.h"

#include "Framework/SaveGuard.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/DamageGroupProps.h"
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
            if (fData == 1.0f || fData == 2.0f) {
                CopyRecordText(pRecord->m_sFilename, pRecord->m_sName);
                pRecord->m_sSkinName[0] = '\0';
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
        if (fData != 3.0f && g_pEngine) {
            m_Damage.SetOwner(m_hObject);
            m_Damage.SetHealth(m_fHitPoints, 0, false);
            m_Damage.SetNotify(false);
            g_pEngine->ObjectOp20C(m_hObject, 255.0f);
            g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
            g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
            PreloadDebrisGroups();
        }
        return nResult;
    }
    case ENGMSG_SAVE:
        CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine)
            Save(h);
        return 0;
    case ENGMSG_LOAD:
        CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine)
            Load(h);
        return 0;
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
