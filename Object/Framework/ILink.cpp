#include "Framework/ILink.h"

#include "Module/EngineInterface.h"

ObjectBank<CILink, NullCS> s_LinkPool(32, 0);

uint32_t CILink::Link(ObjHandle hOwner, ObjHandle hTarget)
{
    if (hOwner == 0) {
        // A link that the engine tracks for its old owner is broken first:
        // a record left registered would be written to after it is reused
        // or freed.
        Unlink();
        m_hOwner = 0;
        m_hTarget = 0;
        return 1;
    }
    m_hOwner = hOwner;
    if (hTarget == m_hTarget)
        return 0;
    if (m_hTarget != 0) {
        if (g_pEngine)
            g_pEngine->SetTrackedRef(this, 0);
        m_hTarget = 0;  // the engine clears it too; without one nothing else would
    }
    if (hTarget == hOwner)
        return 1;
    if (hTarget == 0)
        return 0;
    if (!g_pEngine)
        return 1;
    const uint32_t nResult = g_pEngine->SetTrackedRef(this, hTarget);
    if (nResult == 0)
        m_hTarget = hTarget;
    return nResult;
}

void CILink::Unlink()
{
    if (m_hOwner == 0) {
        m_hTarget = 0;
        return;
    }
    if (m_hTarget != 0) {
        if (g_pEngine)
            g_pEngine->SetTrackedRef(this, 0);
        m_hTarget = 0;
    }
}
