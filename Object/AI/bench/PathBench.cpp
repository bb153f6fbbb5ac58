// The path graph on the in-process engine with the module.
//
// Levels: n path points at the crossings of a turned grid over a level of
// 8,000 x 8,000 units, with holes where crossings are left out; each point
// auto-links to its axial neighbours and walls cut some links, so a node has
// about four links, as in a level of rooms and corridors. Sizes: 100, 1,000 and 2,000 points (the module's cap), and
// 10,000 points on a manager made with larger caps.
//
//   FindPath      routes between random node pairs: queries per second and
//                 heap allocations per query (a counting allocator);
//   Radius        FindNodesInRadius at radii 100, 500 and 2,000, without and
//                 with sorting, against Scan, a test of every node's box;
//   BuildGraph    the graph built at world start from n auto-link points.
//
// After the runs the program prints the growth exponent of FindPath from
// size to size (log(t2 / t1) / log(n2 / n1): 1 = linear) and the ratio of
// the scan's time to the radius query's at each size.
//
// "--once" runs each benchmark once at its smallest size, untimed (the test
// command does that so the program stays working).
#include "AI/PathMgr.h"
#include "AI/PathPoint.h"
#include "AI/bench/BenchEngine.h"
#include "Module/EngineInterface.h"
#include "Module/ModuleExports.h"
#include "tests/AllocationCounter.h"

#include <engine/Engine.h>
#include <engine/ModuleLoader.h>

#include <engine/BenchMain.h>
#include <benchmark/benchmark.h>

#include <algorithm>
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

// The world text of a level of n auto-link points.
std::string LevelText(int n)
{
    std::string s;
    char sLine[256];
    std::snprintf(sLine, sizeof(sLine), "bounds %g -100 %g %g 1000 %g\nbox %g -20 %g %g 0 %g\n",
                  -kLevelHalf, -kLevelHalf, kLevelHalf, kLevelHalf, -kLevelHalf, -kLevelHalf,
                  kLevelHalf, kLevelHalf);
    s += sLine;

    // Crossings of a grid turned by 30 degrees: a point's auto-link box
    // (one step around it) holds its four axial neighbours and none of the
    // diagonal ones. About one crossing in ten is left out, as holes.
    const float fCos = std::cos(0.5235988f), fSin = std::sin(0.5235988f);
    const float fMargin = 32.0f;
    float fStep = 2.0f * kLevelHalf / std::sqrt(static_cast<float>(n) * 1.1f);
    std::vector<std::pair<float, float>> crossings;
    for (;; fStep *= 0.98f) {
        crossings.clear();
        const int nReach = static_cast<int>(2.0f * kLevelHalf / fStep) + 2;
        for (int i = -nReach; i <= nReach; ++i) {
            for (int j = -nReach; j <= nReach; ++j) {
                const float u = static_cast<float>(i) * fStep, v = static_cast<float>(j) * fStep;
                const float x = u * fCos - v * fSin, z = u * fSin + v * fCos;
                if (std::fabs(x) < kLevelHalf - fMargin && std::fabs(z) < kLevelHalf - fMargin)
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
    std::uniform_real_distribution<float> where(-kLevelHalf, kLevelHalf);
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

    int k = 0;
    for (const auto& [x, z] : crossings) {
        std::snprintf(sLine, sizeof(sLine),
                      "object CPathPoint\nName P%d\nPos %g 40 %g\nAutoLink 1\n"
                      "AutoLinkDims %g 64 %g\nend\n",
                      k++, x, z, fStep, fStep);
        s += sLine;
    }
    return s;
}

// Loads the level of n points (its path points made, the graph not built).
void LoadLevel(int n)
{
    static std::map<int, std::string> s_Texts;
    std::string& sText = s_Texts[n];
    if (sText.empty())
        sText = LevelText(n);
    if (TheEngine().LoadWorldText("pathbench", sText.c_str()) != 0) {
        std::fprintf(stderr, "cannot load the level of %d points\n", n);
        std::exit(1);
    }
}

CPathMgr* MakeManager(int n)
{
    if (n <= static_cast<int>(CPathMgr::kDefaultMaxNodes))
        return new CPathMgr();
    return new CPathMgr(static_cast<uint32_t>(n), static_cast<uint32_t>(n) * 5);
}

// A built graph of n nodes, kept for the whole run.
CPathMgr& BuiltGraph(int n)
{
    static std::map<int, std::unique_ptr<CPathMgr>> s_Graphs;
    std::unique_ptr<CPathMgr>& pMgr = s_Graphs[n];
    if (!pMgr) {
        LoadLevel(n);
        pMgr.reset(MakeManager(n));
        Vector vMin, vMax;
        TheEngine().GetLevelBounds(&vMin, &vMax);
        pMgr->BuildGraph(vMin, vMax);
        if (pMgr->GetNodeCount() != n) {
            std::fprintf(stderr, "graph of %d points has %d nodes\n", n, pMgr->GetNodeCount());
            std::exit(1);
        }
    }
    return *pMgr;
}

std::map<int, double> g_PathMicros;                    // n -> us per query
std::map<std::pair<int, int>, double> g_RadiusMicros;  // (n, radius) -> us, unsorted
std::map<std::pair<int, int>, double> g_ScanMicros;    // (n, radius) -> us

void BM_FindPath(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CPathMgr& mgr = BuiltGraph(n);
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::vector<std::pair<uint16_t, uint16_t>> pairs(4096);
    for (auto& p : pairs)
        p = {static_cast<uint16_t>(pick(rng)), static_cast<uint16_t>(pick(rng))};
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

// Query points spread over the level.
std::vector<Vector> QueryPoints()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-kLevelHalf, kLevelHalf);
    std::vector<Vector> points(1024);
    for (Vector& v : points)
        v = Vector{pos(rng), 40.0f, pos(rng)};
    return points;
}

// What a radius benchmark works on: the graph of its size, its radius, the
// query points and a result list with room for every node.
struct RadiusRun {
    explicit RadiusRun(const benchmark::State& state)
        : n(static_cast<int>(state.range(0))),
          r(static_cast<float>(state.range(1))),
          mgr(BuiltGraph(n)),
          points(QueryPoints())
    {
        near.Reserve(static_cast<size_t>(n));
    }
    int n;
    float r;
    CPathMgr& mgr;
    std::vector<Vector> points;
    CPathNodeList near;
};

void BM_Radius(benchmark::State& state)
{
    RadiusRun run(state);
    const int nFlags = static_cast<int>(state.range(2));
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

// The same set found by testing every node's box against the square.
void BM_RadiusScan(benchmark::State& state)
{
    RadiusRun run(state);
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
    CPathMgr mgr;
    Vector vMin, vMax;
    for (auto _ : state) {
        state.PauseTiming();
        LoadLevel(n);
        TheEngine().GetLevelBounds(&vMin, &vMax);
        state.ResumeTiming();
        mgr.BuildGraph(vMin, vMax);
    }
    state.counters["edges"] = static_cast<double>(mgr.GetEdgeCount());
}

const int kPathSizes[] = {100, 1000, 2000, 10000};
const int kRadiusSizes[] = {100, 1000, 2000};
const int kRadii[] = {100, 500, 2000};
const int kBuildSizes[] = {100, 1000, 2000};

void Register()
{
    auto* pPath = benchmark::RegisterBenchmark("FindPath", BM_FindPath);
    auto* pRadius = benchmark::RegisterBenchmark("Radius", BM_Radius);
    auto* pScan = benchmark::RegisterBenchmark("Scan", BM_RadiusScan);
    auto* pBuild = benchmark::RegisterBenchmark("BuildGraph", BM_BuildGraph);
    pPath->ArgName("n")->Unit(benchmark::kMicrosecond);
    pRadius->ArgNames({"n", "r", "flags"})->Unit(benchmark::kMicrosecond);
    pScan->ArgNames({"n", "r"})->Unit(benchmark::kMicrosecond);
    pBuild->ArgName("n")->Unit(benchmark::kMillisecond);
    if (g_bOnce) {
        pPath->Arg(kPathSizes[0])->Iterations(1);
        pRadius->Args({kRadiusSizes[0], kRadii[0], 0})->Iterations(1);
        pRadius->Args({kRadiusSizes[0], kRadii[0], 1})->Iterations(1);
        pScan->Args({kRadiusSizes[0], kRadii[0]})->Iterations(1);
        pBuild->Arg(kBuildSizes[0])->Iterations(1);
        return;
    }
    for (int n : kPathSizes)
        pPath->Arg(n);
    for (int n : kRadiusSizes) {
        for (int r : kRadii) {
            pRadius->Args({n, r, 0})->Args({n, r, 1});
            pScan->Args({n, r});
        }
    }
    for (int n : kBuildSizes)
        pBuild->Arg(n);
    pBuild->Iterations(5);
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
            const double us = run.GetAdjustedRealTime();  // in the run's unit (us)
            int n = 0, r = 0, flags = 0;
            if (std::sscanf(sName.c_str(), "FindPath/n:%d", &n) == 1)
                g_PathMicros[n] = us;
            else if (std::sscanf(sName.c_str(), "Radius/n:%d/r:%d/flags:%d", &n, &r, &flags) == 3 &&
                     flags == 0)
                g_RadiusMicros[{n, r}] = us;
            else if (std::sscanf(sName.c_str(), "Scan/n:%d/r:%d", &n, &r) == 2)
                g_ScanMicros[{n, r}] = us;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void PrintSummary()
{
    std::printf("\nFindPath  %8s %14s %14s %8s\n", "n", "us/query", "queries/s", "growth");
    double prevT = 0.0;
    int prevN = 0;
    for (const auto& [n, us] : g_PathMicros) {
        char sGrowth[32] = "";
        if (prevT > 0.0 && us > 0.0)
            std::snprintf(sGrowth, sizeof(sGrowth), "%.2f",
                          std::log(us / prevT) / std::log(static_cast<double>(n) / prevN));
        std::printf("          %8d %14.2f %14.0f %8s\n", n, us, us > 0 ? 1e6 / us : 0.0, sGrowth);
        prevT = us;
        prevN = n;
    }
    std::printf("\nRadius    %8s %8s %12s %12s %8s\n", "n", "radius", "query us", "scan us",
                "ratio");
    for (const auto& [key, us] : g_RadiusMicros) {
        const auto it = g_ScanMicros.find(key);
        if (it == g_ScanMicros.end() || us <= 0.0)
            continue;
        std::printf("          %8d %8d %12.3f %12.3f %8.1f\n", key.first, key.second, us,
                    it->second, it->second / us);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    g_bOnce = engine::InitBenchmarks(argc, argv);
    Register();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!g_bOnce)
        PrintSummary();
    return 0;
}
