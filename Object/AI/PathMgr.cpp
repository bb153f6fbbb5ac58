#include "AI/PathMgr.h"

CPathMgr g_PathMgr;

void CPathMgr::Clear()
{
    m_vWorldMin = Vector{};
    m_vWorldMax = Vector{};
    m_bBuilt = 0;
}

int CPathMgr::BuildGraph(const Vector& vWorldMin, const Vector& vWorldMax)
{
    Clear();
    // The nodes, links and quadtree of the level's path points are made
    // here once path points exist; the bounds frame the quadtree.
    m_vWorldMin = vWorldMin;
    m_vWorldMax = vWorldMax;
    m_bBuilt = 1;
    return 1;
}
