// The path graph on the in-process engine with the module.
//
// Levels: n path points at the crossings of a turned grid over a level of
// 8,000 x 8,000 units, with holes where crossings are left out; each point
// auto-links to its axial neighbours and walls cut some links, so a node has
// about four links, as in a level of rooms and corridors. Sizes: 1,000 to
// 50,000 points, on managers whose caps hold them.
//
//   FindPath      routes between random node pairs: queries per second and
//                 heap allocations per query (a counting allocator);
//   BoostAStar    Boost.Graph's astar_search on the same graph and pairs,
//                 and the share of pairs whose routes have equal lengths;
//   Radius        FindNodesInRadius at radii 100, 500 and 2,000, without and
//                 with sorting;
//   RTree         Boost.Geometry's R-tree on the same boxes and squares,
//                 doing the manager's work (the distances into the nodes,
//                 the indices into a node list), and whether it finds the
//                 same nodes; RTreeList the same query listing indices only;
//   Scan          a test of every node's box;
//   BuildGraph    the graph built at world start from n auto-link points.
//
// After the runs the program prints each query's time beside its peer's
// with the ratio (above 1: the manager is faster), and the growth exponent
// from size to size (log(t2 / t1) / log(n2 / n1): 1 = linear).
//
// "--once" runs each benchmark once at its smallest size, untimed (the test
// command does that so the program stays working).
#include "AI/PathMgr.h"
#include "AI/PathPoint.h"
#include "AI/bench/BenchEngine.h"
#include "AI/bench/PathPeers.h"
#include "Module/EngineInterface.h"
#include "Module/ModuleExports.h"
#include "tests/AllocationCounter.h"

#include <engine/Engine.h>
#include <engine/ModuleLoader.h>

#include <engine/BenchMain.h>
#include <runtime/PlainText.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

bool g_bOnce = false;
constexpr float kLevelHalf = 4000.0f;

engine::Engine& TheEngine()
{
    static engine::Engine* s_pEngine = NewConnectedEngine();
    return *s_pEngine;
}

// The world text of a level of n auto-link points over the x/z square
// +- fHalf.
std::string LevelText(int n, float fHalf)
{
    std::string s;
    char sLine[256];
    std::snprintf(sLine, sizeof(sLine), "bounds %g -100 %g %g 1000 %g\nbox %g -20 %g %g 0 %g\n",
                  -fHalf, -fHalf, fHalf, fHalf, -fHalf, -fHalf, fHalf, fHalf);
    s += sLine;

    // Crossings of a grid turned by 30 degrees: a point's auto-link box
    // reaches the boxes (the default 16 units around a point) of its four
    // axial neighbours, 0.87 steps away in x or z, and none of the diagonal
    // ones, 1.37 steps away. About one crossing in ten is left out, as holes.
    const float fCos = std::cos(0.5235988f), fSin = std::sin(0.5235988f);
    const float fMargin = 32.0f;
    float fStep = 2.0f * fHalf / std::sqrt(static_cast<float>(n) * 1.1f);
    std::vector<std::pair<float, float>> crossings;
    for (;; fStep *= 0.98f) {
        crossings.clear();
        const int nReach = static_cast<int>(2.0f * fHalf / fStep) + 2;
        for (int i = -nReach; i <= nReach; ++i) {
            for (int j = -nReach; j <= nReach; ++j) {
                const float u = static_cast<float>(i) * fStep, v = static_cast<float>(j) * fStep;
                const float x = u * fCos - v * fSin, z = u * fSin + v * fCos;
                if (std::fabs(x) < fHalf - fMargin && std::fabs(z) < fHalf - fMargin)
                    crossings.emplace_back(x, z);
            }
        }
        if (crossings.size() >= static_cast<size_t>(n) + static_cast<size_t>(n) / 10)
            break;
    }
    std::mt19937 rng(1234);
    std::shuffle(crossings.begin(), crossings.end(), rng);
    crossings.resize(static_cast<size_t>(n));

    // Walls a few steps long cut further links.
    std::uniform_real_distribution<float> where(-fHalf, fHalf);
    std::uniform_real_distribution<float> length(2.0f * fStep, 5.0f * fStep);
    const int nWalls = std::max(1, n / 25);
    for (int w = 0; w < nWalls; ++w) {
        const float x = where(rng), z = where(rng), len = length(rng);
        if (w % 2 == 0)
            std::snprintf(sLine, sizeof(sLine), "box %g 0 %g %g 200 %g\n", x - 4, z, x + 4,
                          z + len);
        else
            std::snprintf(sLine, sizeof(sLine), "box %g 0 %g %g 200 %g\n", x, z - 4, x + len,
                          z + 4);
        s += sLine;
    }

    const float fReach = fStep - 16.0f;
    int k = 0;
    for (const auto& [x, z] : crossings) {
        std::snprintf(sLine, sizeof(sLine),
                      "object CPathPoint\nName P%d\nPos %g 40 %g\nAutoLink 1\n"
                      "AutoLinkDims %g 64 %g\nend\n",
                      k++, x, z, fReach, fReach);
        s += sLine;
    }
    return s;
}

// The half width of a level whose density of points stays that of 10,000
// points on the standard level: radius queries then find as many nodes at
// every size.
float FlatHalf(int n)
{
    return kLevelHalf * std::sqrt(static_cast<float>(n) / 10000.0f);
}

// Loads the level of n points over +- fHalf (its path points made, the graph
// not built).
void LoadLevel(int n, float fHalf = kLevelHalf)
{
    static std::map<std::pair<int, float>, std::string> s_Texts;
    std::string& sText = s_Texts[{n, fHalf}];
    if (sText.empty())
        sText = LevelText(n, fHalf);
    if (TheEngine().LoadWorldText("pathbench", sText.c_str()) != 0) {
        std::fprintf(stderr, "cannot load the level of %d points\n", n);
        std::exit(1);
    }
}

// A manager whose caps hold the whole level (the module's own caps hold
// 2,000 nodes and 8,000 edges).
CPathMgr* MakeManager(int n)
{
    return new CPathMgr(static_cast<uint32_t>(std::max(n, 2000)),
                        static_cast<uint32_t>(std::max(n * 6, 8000)));
}

// A built graph of n nodes over +- fHalf, kept for the whole run.
CPathMgr& BuiltGraph(int n, float fHalf = kLevelHalf)
{
    static std::map<std::pair<int, float>, std::unique_ptr<CPathMgr>> s_Graphs;
    std::unique_ptr<CPathMgr>& pMgr = s_Graphs[{n, fHalf}];
    if (!pMgr) {
        LoadLevel(n, fHalf);
        pMgr.reset(MakeManager(n));
        Vector vMin, vMax;
        TheEngine().GetLevelBounds(&vMin, &vMax);
        pMgr->BuildGraph(vMin, vMax);
        if (pMgr->GetNodeCount() != n || pMgr->GetBuildLosses().m_nEdgesDropped != 0) {
            std::fprintf(stderr, "graph of %d points has %d nodes and lost %u edges\n", n,
                         pMgr->GetNodeCount(), pMgr->GetBuildLosses().m_nEdgesDropped);
            std::exit(1);
        }
    }
    return *pMgr;
}

// The same graph for Boost's A* and R-tree, made once per size.
BoostAStarPeer& AStarPeer(int n)
{
    static std::map<int, std::unique_ptr<BoostAStarPeer>> s_Peers;
    std::unique_ptr<BoostAStarPeer>& p = s_Peers[n];
    if (!p)
        p = std::make_unique<BoostAStarPeer>(BuiltGraph(n));
    return *p;
}
BoostRTreePeer& RTreePeer(int n, float fHalf = kLevelHalf)
{
    static std::map<std::pair<int, float>, std::unique_ptr<BoostRTreePeer>> s_Peers;
    std::unique_ptr<BoostRTreePeer>& p = s_Peers[{n, fHalf}];
    if (!p)
        p = std::make_unique<BoostRTreePeer>(BuiltGraph(n, fHalf));
    return *p;
}

// Per case, in microseconds (build: milliseconds).
std::map<int, double> g_PathMicros, g_BoostPathMicros, g_BuildMillis;
std::map<int, double> g_SameLength;                          // n -> share of pairs
std::map<std::pair<int, int>, double> g_RadiusMicros;        // (n, radius), unsorted
std::map<std::pair<int, int>, double> g_SortedRadiusMicros;  // (n, radius), nearest first
std::map<std::pair<int, int>, double> g_RTreeMicros;         // (n, radius), the same work
std::map<std::pair<int, int>, double> g_RTreeListMicros;     // (n, radius), indices only
std::map<std::pair<int, int>, double> g_ScanMicros;          // (n, radius)
std::map<std::pair<int, int>, bool> g_SameSets;              // (n, radius)
// The same on levels of fixed density.
std::map<std::pair<int, int>, double> g_FlatMicros, g_FlatRTreeMicros, g_FlatFound;
std::map<std::pair<int, int>, bool> g_FlatSameSets;

// The node pairs of the route benchmarks.
std::vector<std::pair<uint16_t, uint16_t>> RoutePairs(int n)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::vector<std::pair<uint16_t, uint16_t>> pairs(4096);
    for (auto& p : pairs)
        p = {static_cast<uint16_t>(pick(rng)), static_cast<uint16_t>(pick(rng))};
    return pairs;
}

// The share of the pairs whose route has the length of Boost's (no cost
// factors are set, so both are shortest routes), and equally often none.
double SameLengthShare(int n)
{
    CPathMgr& mgr = BuiltGraph(n);
    BoostAStarPeer& peer = AStarPeer(n);
    CPathNodeList route;
    std::vector<uint16_t> other;
    int nSame = 0, nPairs = 0;
    for (const auto& [a, b] : RoutePairs(n)) {
        if (++nPairs > 512)
            break;
        const bool bFound = mgr.FindPath(a, b, &route);
        const double fOther = peer.FindPath(a, b, &other);
        double fCost = 0.0;
        for (int i = 0; i + 1 < route.GetCount(); ++i)
            fCost += mgr.Distance(route[i], route[i + 1]);
        if (bFound == (fOther >= 0.0) && std::fabs(fCost - std::max(fOther, 0.0)) <= 1e-4 * fCost)
            ++nSame;
    }
    return static_cast<double>(nSame) / static_cast<double>(std::min(nPairs, 512));
}

void BM_FindPath(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CPathMgr& mgr = BuiltGraph(n);
    const auto pairs = RoutePairs(n);
    CPathNodeList route;
    route.Reserve(static_cast<size_t>(n));
    size_t i = 0;
    int64_t nFound = 0;
    AllocationCount count;
    for (auto _ : state) {
        const auto& p = pairs[i++ & 4095];
        nFound += mgr.FindPath(p.first, p.second, &route);
        benchmark::DoNotOptimize(route.GetCount());
    }
    const double nQueries = static_cast<double>(state.iterations());
    state.counters["allocs_per_query"] = static_cast<double>(count.Allocations()) / nQueries;
    state.counters["found"] = static_cast<double>(nFound) / nQueries;
    state.counters["edges_per_node"] =
        static_cast<double>(mgr.GetEdgeCount()) / static_cast<double>(mgr.GetNodeCount());
    state.counters["queries_per_s"] = benchmark::Counter(nQueries, benchmark::Counter::kIsRate);
}

// Boost.Graph's astar_search on the same graph and pairs.
void BM_BoostAStar(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BoostAStarPeer& peer = AStarPeer(n);
    if (!g_SameLength.count(n))
        g_SameLength[n] = SameLengthShare(n);
    const auto pairs = RoutePairs(n);
    std::vector<uint16_t> route;
    route.reserve(static_cast<size_t>(n));
    size_t i = 0;
    int64_t nFound = 0;
    AllocationCount count;
    for (auto _ : state) {
        const auto& p = pairs[i++ & 4095];
        nFound += peer.FindPath(p.first, p.second, &route) >= 0.0;
        benchmark::DoNotOptimize(route.size());
    }
    const double nQueries = static_cast<double>(state.iterations());
    state.counters["allocs_per_query"] = static_cast<double>(count.Allocations()) / nQueries;
    state.counters["found"] = static_cast<double>(nFound) / nQueries;
    state.counters["same_length"] = g_SameLength[n];
}

// Query points spread over the level of +- fHalf.
std::vector<Vector> QueryPoints(float fHalf)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-fHalf, fHalf);
    std::vector<Vector> points(1024);
    for (Vector& v : points)
        v = Vector{pos(rng), 40.0f, pos(rng)};
    return points;
}

// What a radius benchmark works on: the graph of its size (on the standard
// level, or with bFlat on a level of fixed density), its radius, the query
// points and a result list with room for every node.
struct RadiusRun {
    RadiusRun(const benchmark::State& state, bool bFlat)
        : n(static_cast<int>(state.range(0))),
          r(static_cast<float>(state.range(1))),
          fHalf(bFlat ? FlatHalf(n) : kLevelHalf),
          mgr(BuiltGraph(n, fHalf)),
          points(QueryPoints(fHalf))
    {
        near.Reserve(static_cast<size_t>(n));
    }
    int n;
    float r;
    float fHalf;
    CPathMgr& mgr;
    std::vector<Vector> points;
    CPathNodeList near;
};

void BM_Radius(benchmark::State& state, bool bFlat)
{
    RadiusRun run(state, bFlat);
    const int nFlags = bFlat ? 0 : static_cast<int>(state.range(2));
    size_t i = 0, nFound = 0;
    AllocationCount count;
    for (auto _ : state) {
        run.mgr.FindNodesInRadius(run.points[i++ & 1023], run.r, &run.near, nFlags);
        nFound += static_cast<size_t>(run.near.GetCount());
    }
    const double nQueries = static_cast<double>(state.iterations());
    state.counters["found"] = static_cast<double>(nFound) / nQueries;
    state.counters["allocs_per_query"] = static_cast<double>(count.Allocations()) / nQueries;
}

// Whether the R-tree finds the same nodes as the manager at every point,
// with the same distances.
bool SameSets(RadiusRun& run, BoostRTreePeer& peer)
{
    CPathNodeList other;
    other.Reserve(static_cast<size_t>(run.n));
    std::vector<float> distances;
    for (const Vector& v : run.points) {
        peer.Query(v, run.r, &other);
        distances.clear();
        for (uint16_t nIndex : other)
            distances.push_back(run.mgr.GetNode(nIndex)->m_fF);
        run.mgr.FindNodesInRadius(v, run.r, &run.near, 0);
        for (int k = 0; k < other.GetCount(); ++k) {
            const float fMine = run.mgr.GetNode(other[k])->m_fF;
            if (std::fabs(distances[static_cast<size_t>(k)] - fMine) > 1e-3f * (1.0f + fMine))
                return false;
        }
        std::vector<uint16_t> mine(run.near.begin(), run.near.end());
        std::vector<uint16_t> theirs(other.begin(), other.end());
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        if (mine != theirs)
            return false;
    }
    return true;
}

// Boost.Geometry's R-tree on the same boxes and squares. With bSameWork it
// does the manager's work: each found node's 3-D distance to the point goes
// into the node's m_fF and its index into a node list, as the manager's
// query does; without, it only lists the indices.
void BM_RTree(benchmark::State& state, bool bFlat, bool bSameWork)
{
    RadiusRun run(state, bFlat);
    BoostRTreePeer& peer = RTreePeer(run.n, run.fHalf);
    auto& sameSets = bFlat ? g_FlatSameSets : g_SameSets;
    const std::pair<int, int> key{run.n, static_cast<int>(run.r)};
    if (!sameSets.count(key))
        sameSets[key] = SameSets(run, peer);
    std::vector<uint16_t> out;
    out.reserve(static_cast<size_t>(run.n));
    size_t i = 0, nFound = 0;
    AllocationCount count;
    for (auto _ : state) {
        if (bSameWork) {
            peer.Query(run.points[i++ & 1023], run.r, &run.near);
            nFound += static_cast<size_t>(run.near.GetCount());
        } else {
            peer.List(run.points[i++ & 1023], run.r, &out);
            nFound += out.size();
        }
    }
    const double nQueries = static_cast<double>(state.iterations());
    state.counters["found"] = static_cast<double>(nFound) / nQueries;
    state.counters["allocs_per_query"] = static_cast<double>(count.Allocations()) / nQueries;
    state.counters["same_set"] = sameSets[key] ? 1.0 : 0.0;
}

// The same set found by testing every node's box against the square.
void BM_RadiusScan(benchmark::State& state)
{
    RadiusRun run(state, false);
    const CPathMgr& mgr = run.mgr;
    const float r = run.r;
    CPathNodeList& near = run.near;
    size_t i = 0, nFound = 0;
    for (auto _ : state) {
        const Vector& v = run.points[i++ & 1023];
        near.RemoveAll();
        for (int k = 0; k < mgr.GetNodeCount(); ++k) {
            const CPathNode* p = mgr.GetNode(static_cast<uint16_t>(k));
            if (p->m_vPos.x - p->m_vDims.x <= v.x + r && p->m_vPos.x + p->m_vDims.x >= v.x - r &&
                p->m_vPos.z - p->m_vDims.z <= v.z + r && p->m_vPos.z + p->m_vDims.z >= v.z - r)
                near.AddTail(static_cast<uint16_t>(k));
        }
        nFound += static_cast<size_t>(near.GetCount());
    }
    state.counters["found"] = static_cast<double>(nFound) / static_cast<double>(state.iterations());
}

void BM_BuildGraph(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::unique_ptr<CPathMgr> pMgr(MakeManager(n));
    Vector vMin, vMax;
    for (auto _ : state) {
        state.PauseTiming();
        LoadLevel(n);
        TheEngine().GetLevelBounds(&vMin, &vMax);
        state.ResumeTiming();
        pMgr->BuildGraph(vMin, vMax);
    }
    state.counters["edges"] = static_cast<double>(pMgr->GetEdgeCount());
}

const int kSizes[] = {1000, 2000, 5000, 10000, 20000, 50000};
const int kRadii[] = {100, 500, 2000};
const int kFlatRadii[] = {100, 500};

void Register()
{
    const int nSizes = g_bOnce ? 1 : static_cast<int>(std::size(kSizes));
    for (int s = 0; s < nSizes; ++s) {
        const int n = kSizes[s];
        // The build of the largest sizes takes long enough to be timed once.
        auto* pBuild = benchmark::RegisterBenchmark("BuildGraph", BM_BuildGraph);
        pBuild->Arg(n)->ArgName("n")->Unit(benchmark::kMillisecond);
        pBuild->Iterations(g_bOnce ? 1 : (n <= 5000 ? 5 : 2));
    }
    // Each case beside its peer, so that both run under the same load.
    for (int s = 0; s < nSizes; ++s) {
        const int n = kSizes[s];
        std::vector<benchmark::internal::Benchmark*> cases;
        cases.push_back(
            benchmark::RegisterBenchmark("FindPath", BM_FindPath)->Arg(n)->ArgName("n"));
        cases.push_back(
            benchmark::RegisterBenchmark("BoostAStar", BM_BoostAStar)->Arg(n)->ArgName("n"));
        for (int r : kRadii) {
            cases.push_back(benchmark::RegisterBenchmark("Radius", BM_Radius, false)
                                ->Args({n, r, 0})
                                ->Args({n, r, 1})
                                ->ArgNames({"n", "r", "flags"}));
            cases.push_back(benchmark::RegisterBenchmark("RTree", BM_RTree, false, true)
                                ->Args({n, r})
                                ->ArgNames({"n", "r"}));
            cases.push_back(benchmark::RegisterBenchmark("RTreeList", BM_RTree, false, false)
                                ->Args({n, r})
                                ->ArgNames({"n", "r"}));
            cases.push_back(benchmark::RegisterBenchmark("Scan", BM_RadiusScan)
                                ->Args({n, r})
                                ->ArgNames({"n", "r"}));
            if (g_bOnce)
                break;
        }
        // Levels that grow with the graph at a fixed density: every size
        // finds about as many nodes.
        for (int r : kFlatRadii) {
            cases.push_back(benchmark::RegisterBenchmark("FlatRadius", BM_Radius, true)
                                ->Args({n, r})
                                ->ArgNames({"n", "r"}));
            cases.push_back(benchmark::RegisterBenchmark("FlatRTree", BM_RTree, true, true)
                                ->Args({n, r})
                                ->ArgNames({"n", "r"}));
            if (g_bOnce)
                break;
        }
        for (auto* p : cases) {
            p->Unit(benchmark::kMicrosecond);
            if (g_bOnce)
                p->Iterations(1);
        }
    }
}

// Collects the per-query times for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!StandsForTheCase(run))
                continue;
            const std::string sName = run.benchmark_name();
            // The processor time: the machine may be shared.
            const double t = run.GetAdjustedCPUTime();  // in the run's unit
            int n = 0, r = 0, flags = 0;
            if (crt::ScanText(sName.c_str(), "FindPath/n:%d", &n) == 1)
                g_PathMicros[n] = t;
            else if (crt::ScanText(sName.c_str(), "BoostAStar/n:%d", &n) == 1)
                g_BoostPathMicros[n] = t;
            else if (crt::ScanText(sName.c_str(), "BuildGraph/n:%d", &n) == 1)
                g_BuildMillis[n] = t;
            else if (crt::ScanText(sName.c_str(), "Radius/n:%d/r:%d/flags:%d", &n, &r, &flags) == 3)
                (flags == 0 ? g_RadiusMicros : g_SortedRadiusMicros)[{n, r}] = t;
            else if (crt::ScanText(sName.c_str(), "RTree/n:%d/r:%d", &n, &r) == 2)
                g_RTreeMicros[{n, r}] = t;
            else if (crt::ScanText(sName.c_str(), "RTreeList/n:%d/r:%d", &n, &r) == 2)
                g_RTreeListMicros[{n, r}] = t;
            else if (crt::ScanText(sName.c_str(), "FlatRadius/n:%d/r:%d", &n, &r) == 2) {
                g_FlatMicros[{n, r}] = t;
                const auto it = run.counters.find("found");
                g_FlatFound[{n, r}] = it == run.counters.end() ? 0.0 : it->second.value;
            } else if (crt::ScanText(sName.c_str(), "FlatRTree/n:%d/r:%d", &n, &r) == 2)
                g_FlatRTreeMicros[{n, r}] = t;
            else if (crt::ScanText(sName.c_str(), "Scan/n:%d/r:%d", &n, &r) == 2)
                g_ScanMicros[{n, r}] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// log(t2 / t1) / log(n2 / n1): 1 = linear, 2 = square.
double Growth(double t1, int n1, double t2, int n2)
{
    return std::log(t2 / t1) / std::log(static_cast<double>(n2) / n1);
}

double Lookup(const std::map<std::pair<int, int>, double>& m, std::pair<int, int> key)
{
    const auto it = m.find(key);
    return it == m.end() ? 0.0 : it->second;
}

void PrintSummary()
{
    std::printf("\nFindPath  %8s %12s %12s %10s %8s %12s\n", "n", "us/query", "Boost us",
                "Boost/ours", "growth", "same length");
    double prevT = 0.0;
    int prevN = 0;
    for (const auto& [n, us] : g_PathMicros) {
        char sGrowth[32] = "";
        if (prevT > 0.0 && us > 0.0)
            std::snprintf(sGrowth, sizeof(sGrowth), "%.2f", Growth(prevT, prevN, us, n));
        const double boost = g_BoostPathMicros.count(n) ? g_BoostPathMicros[n] : 0.0;
        std::printf("          %8d %12.2f %12.2f %10.2f %8s %11.1f%%\n", n, us, boost,
                    us > 0 ? boost / us : 0.0, sGrowth,
                    100.0 * (g_SameLength.count(n) ? g_SameLength[n] : 0.0));
        prevT = us;
        prevN = n;
    }
    // The R-tree's figure beside ours does the same work (the distances
    // written into the nodes, the indices into a node list); the list-only
    // figure follows for the record.
    std::printf("\nRadius    %8s %8s %10s %10s %10s %11s %10s %10s %9s\n", "n", "radius",
                "query us", "sorted us", "R-tree us", "R-tree/ours", "list-only", "scan us",
                "same set");
    for (const auto& [key, us] : g_RadiusMicros) {
        const double rtree = Lookup(g_RTreeMicros, key);
        std::printf("          %8d %8d %10.3f %10.3f %10.3f %11.2f %10.3f %10.3f %9s\n", key.first,
                    key.second, us, Lookup(g_SortedRadiusMicros, key), rtree,
                    us > 0 ? rtree / us : 0.0, Lookup(g_RTreeListMicros, key),
                    Lookup(g_ScanMicros, key),
                    g_SameSets.count(key) ? (g_SameSets[key] ? "yes" : "NO") : "");
    }
    std::printf("\nFixed density (the level grows with n)\n");
    std::printf("Radius    %8s %8s %8s %10s %10s %11s %8s %9s\n", "n", "radius", "found",
                "query us", "R-tree us", "R-tree/ours", "growth", "same set");
    std::map<int, std::pair<int, double>> prev;  // radius -> (n, us)
    for (const auto& [key, us] : g_FlatMicros) {
        const double rtree = Lookup(g_FlatRTreeMicros, key);
        char sGrowth[32] = "";
        const auto it = prev.find(key.second);
        if (it != prev.end() && it->second.second > 0.0 && us > 0.0)
            std::snprintf(sGrowth, sizeof(sGrowth), "%.2f",
                          Growth(it->second.second, it->second.first, us, key.first));
        prev[key.second] = {key.first, us};
        std::printf("          %8d %8d %8.1f %10.3f %10.3f %11.2f %8s %9s\n", key.first, key.second,
                    Lookup(g_FlatFound, key), us, rtree, us > 0 ? rtree / us : 0.0, sGrowth,
                    g_FlatSameSets.count(key) ? (g_FlatSameSets[key] ? "yes" : "NO") : "");
    }
    std::printf("\nBuild     %8s %12s %8s\n", "n", "ms", "growth");
    prevT = 0.0;
    prevN = 0;
    for (const auto& [n, ms] : g_BuildMillis) {
        char sGrowth[32] = "";
        if (prevT > 0.0 && ms > 0.0)
            std::snprintf(sGrowth, sizeof(sGrowth), "%.2f", Growth(prevT, prevN, ms, n));
        std::printf("          %8d %12.2f %8s\n", n, ms, sGrowth);
        prevT = ms;
        prevN = n;
    }
    if (g_BuildMillis.size() >= 2) {
        const auto first = *g_BuildMillis.begin();
        const auto last = *g_BuildMillis.rbegin();
        std::printf("          growth %d to %d: %.2f\n", first.first, last.first,
                    Growth(first.second, first.first, last.second, last.first));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    SummaryReporter reporter;
    return engine::RunBenchmarkMain(argc, argv, &g_bOnce, &Register, &PrintSummary, &reporter);
}
