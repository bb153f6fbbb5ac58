// Fuzz target: a world file started with the module. The engine loads the
// text (a bad file is refused with a reason), creates its objects through
// the module's classes, and the shell's world start builds the path graph
// from the path points. A few route, radius and name queries then run on
// the graph, whose answers must hold what the manager promises: a route
// starts at its start, ends at its goal and steps along edges; a radius
// query gives nodes of the graph.
#include "AI/PathMgr.h"
#include "Module/fuzz/FuzzWorld.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool HasEdge(const CPathNode* pFrom, uint16_t nTo)
{
    for (const CPathEdge* p = pFrom->m_pEdges; p; p = p->m_pNext) {
        if (p->m_nTo == nTo)
            return true;
    }
    return false;
}

void CheckRoute(uint16_t nStart, uint16_t nGoal, CPathNodeList& route)
{
    if (!g_PathMgr.FindPath(nStart, nGoal, &route)) {
        if (!route.IsEmpty())
            std::abort();  // no route leaves an empty list
        return;
    }
    if (route.GetHead() != nStart || route.GetTail() != nGoal)
        std::abort();
    uint16_t nPrev = route.RemoveHead();
    while (!route.IsEmpty()) {
        const uint16_t nNext = route.RemoveHead();
        const CPathNode* pPrev = g_PathMgr.GetNode(nPrev);
        if (!pPrev || !HasEdge(pPrev, nNext))
            std::abort();
        nPrev = nNext;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    engine::Engine& e = fuzz_world::TheEngine();
    const std::string sText(reinterpret_cast<const char*>(pData), nSize);
    if (e.LoadWorldText("fuzzworld", sText.c_str()) == 0 && e.StartLevel() == 0) {
        e.RunFrames(2);
        const int nNodes = g_PathMgr.GetNodeCount();
        if (nNodes > static_cast<int>(g_PathMgr.GetMaxNodes()) ||
            g_PathMgr.GetEdgeCount() > g_PathMgr.GetMaxEdges())
            std::abort();
        CPathNodeList list;
        const int nStep = nNodes > 8 ? nNodes / 8 : 1;
        for (int i = 0; i < nNodes; i += nStep) {
            const uint16_t n = static_cast<uint16_t>(i);
            CheckRoute(0, n, list);
            CheckRoute(n, static_cast<uint16_t>(nNodes - 1), list);
            const CPathNode* pNode = g_PathMgr.GetNode(n);
            g_PathMgr.FindNodesInRadius(pNode->m_vPos, 500.0f, &list,
                                        PATHRADIUS_SORT | PATHRADIUS_CLEAR);
            while (!list.IsEmpty()) {
                if (!g_PathMgr.GetNode(list.RemoveHead()))
                    std::abort();
            }
            g_PathMgr.FindNodesByName(pNode->m_sName, &list);
            if (list.IsEmpty())
                std::abort();  // the node itself has that name
            list.RemoveAll();
        }
        g_PathMgr.GetAIKeyRoute("P", &list);
        g_PathMgr.SortNodesByDistance(Vector{0.0f, 0.0f, 0.0f}, &list);
    }
    e.EndWorld();
    fuzz_world::ForgetCaptures(e);
    return 0;
}
