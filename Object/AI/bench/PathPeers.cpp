#include "AI/bench/PathPeers.h"

#include "AI/PathMgr.h"

#include <boost/function_output_iterator.hpp>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>

#include <cmath>
#include <limits>
#include <utility>

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct FoundGoal {};

// Ends the search when the goal comes off the queue.
class GoalVisitor : public boost::default_astar_visitor {
public:
    explicit GoalVisitor(Vertex goal)
        : m_Goal(goal)
    {
    }
    void examine_vertex(Vertex u, const Graph&)
    {
        if (u == m_Goal)
            throw FoundGoal{};
    }

private:
    Vertex m_Goal;
};

// The straight-line distance to the goal, in float as the manager reckons.
class StraightLine : public boost::astar_heuristic<Graph, float> {
public:
    StraightLine(const std::vector<Vector>& positions, Vertex goal)
        : m_pPositions(&positions),
          m_Goal(positions[goal])
    {
    }
    float operator()(Vertex u) const
    {
        const Vector& p = (*m_pPositions)[u];
        const float dx = p.x - m_Goal.x, dy = p.y - m_Goal.y, dz = p.z - m_Goal.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

private:
    const std::vector<Vector>* m_pPositions;
    Vector m_Goal;
};

}  // namespace

struct BoostAStarPeer::Impl {
    Graph graph;
    std::vector<Vector> positions;
    std::vector<Vertex> predecessors;
    std::vector<float> distances;
    std::vector<float> ranks;
    std::vector<boost::default_color_type> colors;
};

BoostAStarPeer::BoostAStarPeer(const CPathMgr& mgr)
    : m(std::make_unique<Impl>())
{
    const int n = mgr.GetNodeCount();
    m->graph = Graph(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const CPathNode* pNode = mgr.GetNode(static_cast<uint16_t>(i));
        m->positions.push_back(pNode->m_vPos);
        for (const CPathEdge* p = pNode->m_pEdges; p != nullptr; p = p->m_pNext)
            boost::add_edge(static_cast<Vertex>(i), p->m_nTo, p->m_fCost, m->graph);
    }
    m->predecessors.resize(static_cast<size_t>(n));
    m->distances.resize(static_cast<size_t>(n));
    m->ranks.resize(static_cast<size_t>(n));
    m->colors.resize(static_cast<size_t>(n));
}

BoostAStarPeer::~BoostAStarPeer() = default;

double BoostAStarPeer::FindPath(uint16_t nStart, uint16_t nGoal, std::vector<uint16_t>* pRoute)
{
    pRoute->clear();
    const auto index = boost::get(boost::vertex_index, m->graph);
    bool bFound = false;
    try {
        boost::astar_search(
            m->graph, nStart, StraightLine(m->positions, nGoal),
            boost::visitor(GoalVisitor(nGoal))
                .predecessor_map(boost::make_iterator_property_map(m->predecessors.begin(), index))
                .distance_map(boost::make_iterator_property_map(m->distances.begin(), index))
                .rank_map(boost::make_iterator_property_map(m->ranks.begin(), index))
                .color_map(boost::make_iterator_property_map(m->colors.begin(), index))
                .distance_inf(std::numeric_limits<float>::max()));
    } catch (const FoundGoal&) {
        bFound = true;
    }
    if (!bFound && nStart != nGoal)
        return -1.0;
    for (Vertex v = nGoal;; v = m->predecessors[v]) {
        pRoute->push_back(static_cast<uint16_t>(v));
        if (v == nStart || m->predecessors[v] == v)
            break;
    }
    return m->distances[nGoal];
}

// ---------------------------------------------------------------------------

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using Point2 = bg::model::point<float, 2, bg::cs::cartesian>;
using Box2 = bg::model::box<Point2>;
using Entry = std::pair<Box2, uint16_t>;

}  // namespace

struct BoostRTreePeer::Impl {
    bgi::rtree<Entry, bgi::rstar<16>> tree;
    std::vector<Vector> positions;  // by node index
    std::vector<CPathNode*> nodes;  // by node index
};

BoostRTreePeer::BoostRTreePeer(CPathMgr& mgr)
    : m(std::make_unique<Impl>())
{
    std::vector<Entry> entries;
    for (int i = 0; i < mgr.GetNodeCount(); ++i) {
        CPathNode* pNode = mgr.GetNode(static_cast<uint16_t>(i));
        m->positions.push_back(pNode->m_vPos);
        m->nodes.push_back(pNode);
        if (pNode->m_QuadRef.m_pHolder == nullptr)
            continue;  // outside the level's bounds: never found
        const float* r = pNode->m_QuadRef.m_rRect;
        entries.emplace_back(Box2(Point2(r[QR_MINX], r[QR_MINZ]), Point2(r[QR_MAXX], r[QR_MAXZ])),
                             static_cast<uint16_t>(i));
    }
    // The range constructor packs the tree (bulk loading).
    m->tree = bgi::rtree<Entry, bgi::rstar<16>>(entries.begin(), entries.end());
}

BoostRTreePeer::~BoostRTreePeer() = default;

namespace {

Box2 SquareAround(const Vector& vPoint, float fRadius)
{
    return Box2(Point2(vPoint.x - fRadius, vPoint.z - fRadius),
                Point2(vPoint.x + fRadius, vPoint.z + fRadius));
}

}  // namespace

void BoostRTreePeer::Query(const Vector& vPoint, float fRadius, CPathNodeList* pOut)
{
    pOut->RemoveAll();
    const Vector* const positions = m->positions.data();
    CPathNode* const* const nodes = m->nodes.data();
    const Vector vAt = vPoint;
    m->tree.query(bgi::intersects(SquareAround(vPoint, fRadius)),
                  boost::make_function_output_iterator([&](const Entry& e) {
                      const Vector& p = positions[e.second];
                      const float dx = p.x - vAt.x, dy = p.y - vAt.y, dz = p.z - vAt.z;
                      nodes[e.second]->m_fF = std::sqrt(dx * dx + dy * dy + dz * dz);
                      pOut->AddTail(e.second);
                  }));
}

void BoostRTreePeer::List(const Vector& vPoint, float fRadius, std::vector<uint16_t>* pOut)
{
    pOut->clear();
    m->tree.query(bgi::intersects(SquareAround(vPoint, fRadius)),
                  boost::make_function_output_iterator(
                      [pOut](const Entry& e) { pOut->push_back(e.second); }));
}
