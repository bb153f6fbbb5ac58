// CActor: sight (what the actor can see) and its alignment group.
#include "Actors/Actor.h"

#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"

// ---------------------------------------------------------------------------
// Sight

bool CActor::CanSeeObject(ObjHandle hObject)
{
    if (!g_pEngine || !hObject)
        return false;
    CSegmentTest test{};
    test.m_dwFlags = INTERSECT_OBJECTS | INTERSECT_SOLIDONLY | INTERSECT_DETAIL;
    g_pEngine->GetPosition(m_hObject, &test.m_vFrom);
    g_pEngine->GetPosition(hObject, &test.m_vTo);
    CHitResult hit{};
    return g_pEngine->TestSegment(test, &hit) && hit.m_hObject == hObject;
}

bool CActor::CanSeePoint(const Vector* pPoint)
{
    if (!g_pEngine || !pPoint)
        return false;
    CSegmentTest test{};
    test.m_dwFlags = INTERSECT_OBJECTS | INTERSECT_SOLIDONLY | INTERSECT_DETAIL;
    g_pEngine->GetPosition(m_hObject, &test.m_vFrom);
    test.m_vTo = *pPoint;
    CHitResult hit{};
    if (!g_pEngine->TestSegment(test, &hit))
        return true;
    return VecDistSqr(hit.m_vPoint, *pPoint) <= 1.0f;
}

// ---------------------------------------------------------------------------
// Alignment

void CActor::SetAlignment(int32_t nGroup)
{
    HasMoved(true);
    RemoveFromActorGroup(this);
    m_nAlignment = nGroup;
    AddToActorGroup(this);
    if (g_pEngine && m_hObject) {
        const uint32_t dwFlags = g_pEngine->GetRenderFlags(m_hObject) & ~RENDERFLAG_ALIGNMENT_MASK;
        g_pEngine->SetRenderFlags(m_hObject, dwFlags | (AlignmentRenderCode(nGroup) << 8));
    }
}
