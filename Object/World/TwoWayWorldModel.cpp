#include "World/TwoWayWorldModel.h"

#include "Module/EngineInterface.h"
#include "Framework/VectorOps.h"

NO_PROPERTIES(CTwoWayWorldModel)
REGISTER_CLASS(CTwoWayWorldModel, CQelBase, 0, nullptr, nullptr)

CTwoWayWorldModel::CTwoWayWorldModel()
    : CQelBase(OBJTYPE_PLAIN),
      m_vDir{0.0f, 0.0f, 0.0f},
      m_fDist(100.0f),
      m_fInitialDelay(0.0f),
      m_fStartDelay(2.0f),
      m_fEndDelay(2.0f),
      m_fTravelTime(2.0f),
      m_fCycleStart(0.0f),
      m_fStartTime(0.0f),
      m_bCycling(0),
      m_fDamage(-20.0f),
      m_bNeedPositions(1),
      m_nPhase(0),
      m_vStartPos{0.0f, 0.0f, 0.0f},
      m_vEndPos{0.0f, 0.0f, 0.0f},
      m_bHalted(0),
      m_hSound(0)
{
}

CTwoWayWorldModel::~CTwoWayWorldModel()
{
    StopSound();
}

void CTwoWayWorldModel::StopSound()
{
    if (m_hSound && g_pEngine)
        g_pEngine->StopSound(m_hSound);
    m_hSound = 0;
}

void CTwoWayWorldModel::TakePositions()
{
    g_pEngine->GetPosition(m_hObject, &m_vStartPos);
    m_vEndPos = VecAdd(m_vStartPos, VecScale(m_vDir, m_fDist));
    m_fStartTime = g_pEngine->GetGameTime();
    m_bNeedPositions = 0;
}

void CTwoWayWorldModel::Start()
{
    if (!g_pEngine)
        return;
    // A model halted before it ever ran stays where it is.
    if (m_bNeedPositions)
        TakePositions();
    m_bHalted = 1;
    g_pEngine->PlaceObject(m_hObject, m_vStartPos);
    m_fDamage = 0.0f;
    g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) & ~OBJFLAG_TOUCHNOTIFY);
    StopSound();
}
