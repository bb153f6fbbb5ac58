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
    explicit BoostRTreePeer(const CPathMgr& mgr);
    ~BoostRTreePeer();
    BoostRTreePeer(const BoostRTreePeer&) = delete;
    BoostRTreePeer& operator=(const BoostRTreePeer&) = delete;

    // The nodes whose box meets the x/z square vPoint +- fRadius (touching
    // counts) into *pOut (emptied first); with bDistances each found node's
    // 3-D distance to the point is also stored in a slot of that node, as
    // the manager's radius query leaves it in the node's m_fF.
    void Query(const Vector& vPoint, float fRadius, std::vector<uint16_t>* pOut, bool bDistances);
    // The distance the last query with distances left for the node.
    float DistanceOf(uint16_t nIndex) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
