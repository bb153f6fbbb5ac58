#include "World/FloatingWorldModel.h"

#include "Module/EngineInterface.h"

NO_PROPERTIES(CFloatingWorldModel)
REGISTER_CLASS(CFloatingWorldModel, CQelBase, 0, nullptr, nullptr)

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
