#include "World/FloatingWorldModel.h"

#include "Framework/ObjectMsgs.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"

#include <cmath>

BEGIN_PROPERTIES(CFloatingWorldModel)
PropReal("YVariance", 40.0f), PropReal("TimeToRest", 1.5f),
    END_PROPERTIES REGISTER_CLASS(CFloatingWorldModel, CQelBase, 0, nullptr, nullptr)

        namespace
{
    // The create flags of a floating model: visible and solid to objects.
    constexpr uint32_t kFloatingFlags = 0x2001;
    constexpr float kStep = 0.001f;
}  // namespace

CFloatingWorldModel::CFloatingWorldModel()
    : CQelBase(OBJTYPE_PLAIN),
      m_fDisturbTime(0.0f),
      m_fRestY(0.0f),
      m_fAmplitude(20.0f),
      m_fTimeToRest(1.5f),
      m_bMoving(0)
{
}

CFloatingWorldModel::~CFloatingWorldModel() = default;

void CFloatingWorldModel::Disturb()
{
    if (m_bMoving || !g_pEngine)
        return;
    m_bMoving = 1;
    m_fDisturbTime = g_pEngine->GetGameTime();
    g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
}

uint32_t CFloatingWorldModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (!pRecord)
            return nResult;
        if (IsCreatedFromLevel(fData)) {
            CPropValue value;
            if (ReadLevelProp("YVariance", &value))
                m_fAmplitude = value.m_fReal * 0.5f;
            if (ReadLevelProp("TimeToRest", &value))
                m_fTimeToRest = value.m_fReal;
        }
        pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
        pRecord->m_dwFlags = kFloatingFlags;
        SetWorldModelFile(pRecord);
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && g_pEngine) {
            Vector vPos{};
            g_pEngine->GetPosition(m_hObject, &vPos);
            m_fRestY = vPos.y;
            g_pEngine->ObjectOp20C(m_hObject, 255.0f);
            g_pEngine->ObjectOp108(m_hObject, 0);
        }
        return nResult;
    }
    case ENGMSG_UPDATE: UpdateDip(); return CQelBase::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadAfterBase<CQelBase>(
            this, msgId, pData, fData,
            [this](MessageHandle h, bool bSave) { return bSave ? Save(h) : Load(h); });
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CFloatingWorldModel::OnObjectMessage(ObjHandle hSender, uint32_t msgId,
                                              MessageHandle hRead)
{
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CFloatingWorldModel::UpdateDip()
{
    if (!g_pEngine || !m_bMoving)
        return;
    Vector vPos{};
    g_pEngine->GetPosition(m_hObject, &vPos);
    const float d = g_pEngine->GetGameTime() - m_fDisturbTime;
    // A dip without length (TimeToRest not above 0) is over at once.
    if (!(m_fTimeToRest > 0.0f) || d > m_fTimeToRest) {
        vPos.y = m_fRestY;
        if (IsFiniteVector(vPos))
            g_pEngine->PlaceObject(m_hObject, vPos);
        m_bMoving = 0;
        return;
    }
    vPos.y = m_fRestY - std::sin(d * 3.1415925f / m_fTimeToRest) * m_fAmplitude;
    if (IsFiniteVector(vPos))
        g_pEngine->PlaceObject(m_hObject, vPos);
    g_pEngine->ScheduleUpdate(m_hObject, kStep);
}

bool CFloatingWorldModel::Save(MessageHandle hWrite)
{
    if (!hWrite || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    e->WriteFloat(hWrite, e->GetGameTime() - m_fDisturbTime);
    e->WriteFloat(hWrite, m_fRestY);
    e->WriteFloat(hWrite, m_fAmplitude);
    e->WriteFloat(hWrite, m_fTimeToRest);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_bMoving));
    return true;
}

bool CFloatingWorldModel::Load(MessageHandle hRead)
{
    if (!hRead || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    m_fDisturbTime = e->GetGameTime() - e->ReadFloat(hRead);
    m_fRestY = e->ReadFloat(hRead);
    m_fAmplitude = e->ReadFloat(hRead);
    m_fTimeToRest = e->ReadFloat(hRead);
    m_bMoving = e->ReadDWord(hRead) ? 1 : 0;
    if (m_bMoving)
        e->ScheduleUpdate(m_hObject, kStep);
    return true;
}
