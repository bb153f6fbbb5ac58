#pragma once
// The path benchmark's peers from Boost, on the same graph as a CPathMgr:
// Boost.Graph's astar_search over the manager's nodes and edges, and
// Boost.Geometry's R-tree over the nodes' boxes in x/z. Only the benchmark
// uses Boost; the module neither includes nor links it.
#include <engine/EngineTypes.h>

#include <cstdint>
#include <memory>
#include <vector>

class CPathMgr;
class CPathNodeList;

// A* of Boost.Graph on a copy of the graph: the same positions, the same
// edges in the same order, the straight-line distance to the goal as the
// heuristic; the search ends when the goal is examined. Its maps are made
// once, so that a query allocates only what Boost allocates itself.
class BoostAStarPeer {
public:
    explicit BoostAStarPeer(const CPathMgr& mgr);
    ~BoostAStarPeer();
    BoostAStarPeer(const BoostAStarPeer&) = delete;
    BoostAStarPeer& operator=(const BoostAStarPeer&) = delete;

    // The route from nStart to nGoal, both included, into *pRoute -> its
    // cost; a negative value when there is none.
    double FindPath(uint16_t nStart, uint16_t nGoal, std::vector<uint16_t>* pRoute);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Boost.Geometry's R-tree (bulk loaded, R* nodes of 16) over the boxes of
// the nodes that the manager's quadtree indexes.
class BoostRTreePeer {
public:
    explicit BoostRTreePeer(CPathMgr& mgr);
    ~BoostRTreePeer();
    BoostRTreePeer(const BoostRTreePeer&) = delete;
    BoostRTreePeer& operator=(const BoostRTreePeer&) = delete;

    // The manager's radius query done through the R-tree: the nodes whose box
    // meets the x/z square vPoint +- fRadius (touching counts) into *pOut
    // (emptied first), each found node's 3-D distance to the point left in
    // its m_fF, as the manager's query leaves them (in the R-tree's order).
    void Query(const Vector& vPoint, float fRadius, CPathNodeList* pOut);
    // Only the indices of those nodes into *pOut (emptied first).
    void List(const Vector& vPoint, float fRadius, std::vector<uint16_t>* pOut);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
