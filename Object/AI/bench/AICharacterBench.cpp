// AI characters per frame on the in-process engine with the module.
//
// A level of about 500 static boxes, the first player, and N = 10, 50 and
// 200 characters of a benchmark class deriving from CAIBase with the sample
// character model; half stand in alignment group 0 and half in group 2. Their
// brain's update runs LookForTargets and LookForTalents, as the character
// brains do, once per think period.
//
//   Standing   nobody moves: the frame stamps spare the looks every AI
//              candidate that has not moved;
//   Moving     every character moves one unit a frame, so that every look
//              examines every candidate again;
//   Talents    standing, with 20 talent instances in flight among them (each
//              moved every frame), which every talent look examines;
//   Walking    the level also holds a graph of 1,000 path nodes; every
//              character walks to a random node and, once there, to another
//              (its route searches included);
//   Fleeing    every character flees from the player, who walks in a circle,
//              at the scripts' flee distance of 10,000 (each flee-node search
//              tests a line to every node in reach).
//   Thinking   the level holds a graph of 500 path nodes (every seventh a
//              cover node); every character has the real brain in the
//              aggressive mood and real tasks: the two groups look, pick
//              each other as targets, chase along routes, take cover and
//              fight.
//   Crowd      the thinking scene's level with the character families'
//              own classes mixed (bystanders, butcher bulls, cows, dogs),
//              each with its real brain and the sample deployment's models;
//              their share is the whole frame (they are the level's only
//              thinkers).
//
// Scenes 0 to 6 in that order. Each case reports microseconds per frame (the
// whole frame, and the characters' share: the time spent in their updates).
// After the runs the program prints, per scene, the characters' time apart
// from the engine's and the rest, and the growth from size to size
// (log(t2 / t1) / log(n2 / n1): 1 = linear).
//
// "--once" runs each case once at its smallest size, untimed (the test
// command does that so the program stays working).
#include "AI/AIBase.h"
#include "AI/AIBrain.h"
#include "AI/PathMgr.h"
#include "AI/bench/BenchEngine.h"
#include "Framework/QelBase.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Module/ModuleExports.h"
#include "Talents/SpellInst.h"

#include <engine/BenchMain.h>
#include <runtime/PlainText.h>
#include <engine/Engine.h>
#include <engine/ModuleLoader.h>

#include <ButeMgr.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

bool g_bOnce = false;
constexpr float kLevelHalf = 3000.0f;
int32_t g_nFrame = 1;            // the frame counter the looks stamp with
double g_fCharacterSeconds = 0;  // time spent in the characters' updates

enum SceneKind : int {
    SCENE_STANDING,
    SCENE_MOVING,
    SCENE_TALENTS,
    SCENE_WALKING,
    SCENE_FLEEING,
    SCENE_THINKING,
    SCENE_CROWD,
    SCENE_COUNT
};
const char* const kSceneNames[] = {"standing", "moving",  "talents",
                                   "walking",  "fleeing", "thinking", "crowd"};
// The crowd's classes, in turn.
const char* const kCrowdClasses[] = {"CAICivilianWomanB", "CAIButcherBullC", "CAICowA",
                                     "CAIDogA",           "CAIButcherBullA", "CAIButcherBullB"};
int g_nScene = SCENE_STANDING;
ObjHandle g_hThreat = 0;  // the player the fleeing scene flees from
constexpr float kScriptFleeDistance = 10000.0f;
std::mt19937 g_WalkRng(5);

// The brain of the benchmark's characters: the looks of every brain and, in
// the walking and fleeing scenes, a new walk or flight once the last one
// ended (inside the character's update, where the real brains start them).
class BenchBrain : public CAIBrain {
public:
    void Update() override
    {
        if (!m_pAI)
            return;
        m_pAI->LookForTargets();
        m_pAI->LookForTalents();
        CAIStateMovement& movement = m_pAI->m_Movement;
        if (movement.m_nState != MOVESTATE_STOPPED)
            return;
        if (g_nScene == SCENE_WALKING && g_PathMgr.GetNodeCount() > 0) {
            const auto nIndex = static_cast<uint16_t>(g_WalkRng() % g_PathMgr.GetNodeCount());
            if (const CPathNode* pNode = g_PathMgr.GetNode(nIndex))
                movement.MoveToPoint(pNode->m_vPos);
        } else if (g_nScene == SCENE_FLEEING && g_hThreat) {
            movement.FleeFromObject(g_hThreat, kScriptFleeDistance);
        }
    }
};

class BenchCharacter : public CAIBase {
public:
    int CreateBrain() override
    {
        if (g_nScene == SCENE_THINKING)
            return CAIBase::CreateBrain();
        delete m_pBrain;
        m_pBrain = new BenchBrain();
        if (!m_pBrain)
            return 0;
        m_pBrain->Start(this, nullptr);
        m_pBrain->SetMood(AIMOOD_AGGRESSIVE);
        return 1;
    }
    void Update() override
    {
        const auto t0 = std::chrono::steady_clock::now();
        CAIBase::Update();
        g_fCharacterSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

void CreateBench(void* pMemory)
{
    if (pMemory)
        ::new (pMemory) BenchCharacter();
}

ClassRecord g_BenchClass{};

engine::Engine& TheEngine()
{
    static engine::Engine* s_pEngine = [] {
        engine::Engine* pEngine = NewConnectedEngine();
        FillClassRecord(&g_BenchClass, "CBenchCharacter", &CLASS_RECORD(CAIBase), 0, &CreateBench,
                        &DestroyObjectInPlace, nullptr, nullptr,
                        CLASS_RECORD(CAIBase).m_pProperties - 1,
                        CLASS_RECORD(CAIBase).m_nProperties + 1, sizeof(BenchCharacter));
        ClassRecord* pRecord = &g_BenchClass;
        pEngine->RegisterClasses(&pRecord, 1);
        pEngine->AddResourceFolder(BENCH_DATA_DIR);
        g_pShellFrame = &g_nFrame;
        return pEngine;
    }();
    return *s_pEngine;
}

// A floor and about 500 boxes (pillars and low walls) at random; with
// bNodes also 1,000 auto-linked path points on a grid.
std::string LevelText(int nScene)
{
    std::string s;
    char sLine[256];
    std::snprintf(sLine, sizeof sLine, "bounds %g -100 %g %g 1000 %g\nbox %g -20 %g %g 0 %g\n",
                  -kLevelHalf, -kLevelHalf, kLevelHalf, kLevelHalf, -kLevelHalf, -kLevelHalf,
                  kLevelHalf, kLevelHalf);
    s += sLine;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-kLevelHalf + 100.0f, kLevelHalf - 100.0f);
    for (int i = 0; i < 500; ++i) {
        const float x = pos(rng), z = pos(rng);
        const float h = (i % 3 == 0) ? 40.0f : 200.0f;
        std::snprintf(sLine, sizeof sLine, "box %g 0 %g %g %g %g\n", x - 20.0f, z - 20.0f,
                      x + 20.0f, h, z + 20.0f);
        s += sLine;
    }
    if (nScene < SCENE_WALKING)
        return s;
    // 40 x 25 nodes, 140 units apart, across the middle of the level; the
    // thinking scene's 25 x 20, 190 apart, every seventh a cover node.
    const bool bThinking = nScene >= SCENE_THINKING;
    const int nNodes = bThinking ? 500 : 1000;
    const int nRow = bThinking ? 25 : 40;
    const float fStep = bThinking ? 190.0f : 140.0f;
    for (int i = 0; i < nNodes; ++i) {
        const float x = -2730.0f + fStep * static_cast<float>(i % nRow);
        const float z = -1680.0f + fStep * static_cast<float>(i / nRow);
        std::snprintf(sLine, sizeof sLine,
                      "object CPathPoint\nName N%d\nPos %g 40 %g\nAutoLink 1\n%send\n", i, x, z,
                      bThinking && i % 7 == 0 ? "Cover 1\n" : "");
        s += sLine;
    }
    return s;
}

// A level with the first player and n characters.
struct Scene {
    Scene(int n, int nScene)
        : m_nScene(nScene)
    {
        engine::Engine& eng = TheEngine();
        eng.EndWorld();
        g_nScene = nScene;
        const int nTalents = nScene == SCENE_TALENTS ? 20 : 0;
        const std::string sLevel = LevelText(nScene);
        g_PathMgr.Clear();
        eng.LoadWorldText("aibench", sLevel.c_str());
        if (nScene >= SCENE_WALKING && !g_PathMgr.IsBuilt()) {
            // As the server shell builds it at world start.
            Vector vMin, vMax;
            eng.GetLevelBounds(&vMin, &vMax);
            g_PathMgr.BuildGraph(vMin, vMax);
        }
        eng.StartLevel();
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = Vector{0.0f, 40.0f, 0.0f};
        BaseClass* pPlayer = eng.SpawnObject(eng.FindClass("CPlayer"), &rec);
        g_hThreat = pPlayer ? pPlayer->m_hObject : 0;
        std::mt19937 rng(static_cast<uint32_t>(n));
        std::uniform_real_distribution<float> pos(-1500.0f, 1500.0f);
        for (int i = 0; i < n && nScene == SCENE_CROWD; ++i) {
            ClearCreateRecord(&rec);
            rec.m_vPos = Vector{pos(rng), 40.0f, pos(rng)};
            const char* sClass = kCrowdClasses[i % std::size(kCrowdClasses)];
            if (BaseClass* p = eng.SpawnObject(eng.FindClass(sClass), &rec))
                characters.push_back(static_cast<CAIBase*>(static_cast<CQelBase*>(p)));
        }
        for (int i = 0; i < n && nScene != SCENE_CROWD; ++i) {
            ClearCreateRecord(&rec);
            rec.m_vPos = Vector{pos(rng), 40.0f, pos(rng)};
            BaseClass* p =
                eng.SpawnObjectWithProps(eng.FindClass("CBenchCharacter"), &rec,
                                         "ModelName models\\sample\\grunt.abc;Attributes Bench");
            if (!p)
                continue;
            auto* pAI = static_cast<CAIBase*>(static_cast<CQelBase*>(p));
            pAI->SetAlignment(i % 2 == 0 ? ALIGNMENT_GOOD : ALIGNMENT_EVIL);
            characters.push_back(pAI);
        }
        for (int i = 0; i < nTalents; ++i) {
            ClearCreateRecord(&rec);
            rec.m_vPos = Vector{pos(rng), 60.0f, pos(rng)};
            BaseClass* p = eng.SpawnObject(eng.FindClass("CSpellInst"), &rec);
            if (!p)
                continue;
            eng.SetExtents(p->m_hObject, Vector{4.0f, 4.0f, 4.0f});
            talents.push_back(p->m_hObject);
        }
        Frame();
        Frame();
    }
    ~Scene()
    {
        TheEngine().EndWorld();
        g_hThreat = 0;
    }

    void Frame()
    {
        ++g_nFrame;
        if (m_nScene == SCENE_FLEEING && g_hThreat) {
            // The threat walks a circle of 600 units around the middle.
            const float a = static_cast<float>(g_nFrame) * 0.01f;
            g_pEngine->PlaceObject(g_hThreat,
                                   Vector{600.0f * std::cos(a), 40.0f, 600.0f * std::sin(a)});
        }
        if (m_nScene == SCENE_MOVING) {
            for (CAIBase* pAI : characters) {
                Vector v;
                g_pEngine->GetPosition(pAI->m_hObject, &v);
                v.x += (g_nFrame & 64) ? 1.0f : -1.0f;
                g_pEngine->PlaceObject(pAI->m_hObject, v);
                pAI->HasMoved(false);  // as the shell's moved pass stamps it
            }
        }
        for (ObjHandle hTalent : talents) {
            Vector v;
            g_pEngine->GetPosition(hTalent, &v);
            v.z += (g_nFrame & 32) ? 10.0f : -10.0f;
            g_pEngine->PlaceObject(hTalent, v);
            if (CSpellInst* pTalent = CSpellInst::FromHandle(hTalent))
                pTalent->m_nLastMoveFrame = g_nFrame;
        }
        const auto t0 = std::chrono::steady_clock::now();
        TheEngine().RunFrame();
        if (m_nScene == SCENE_CROWD)
            g_fCharacterSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    std::vector<CAIBase*> characters;
    std::vector<ObjHandle> talents;
    int m_nScene;
};

std::map<std::pair<int, int>, double> g_FrameMicros;
std::map<std::pair<int, int>, double> g_CharacterMicros;

void BM_Characters(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int nScene = static_cast<int>(state.range(1));
    Scene scene(n, nScene);
    // Walks and flights under way before the measurement.
    if (nScene >= SCENE_WALKING && !g_bOnce)
        for (int i = 0; i < 30; ++i)
            scene.Frame();
    g_fCharacterSeconds = 0.0;
    for (auto _ : state)
        scene.Frame();
    const double nFrames = static_cast<double>(state.iterations());
    state.counters["characters_us"] = g_fCharacterSeconds * 1e6 / nFrames;
    state.counters["placed"] = static_cast<double>(scene.characters.size());
    int nUnderWay = 0;
    for (CAIBase* pAI : scene.characters)
        nUnderWay += pAI->m_Movement.m_nState != MOVESTATE_STOPPED ? 1 : 0;
    state.counters["under_way"] = nUnderWay;
    g_CharacterMicros[{nScene, n}] = g_fCharacterSeconds * 1e6 / nFrames;
}

const int kSizes[] = {10, 50, 200};

// The cases, with the AI attributes they use.
void Register()
{
    const std::string sButes = "[General]\nMaxAutoLinkY = 128.0\nMaxAutoLinkDist = 200.0\n"
                               "[Bench]\nSightRange = 2000\nHearRange = 300\n";
    g_AIButes.ParseMemory("AIButes", sButes.data(), sButes.size());
    auto* pBench = benchmark::RegisterBenchmark("Characters", BM_Characters);
    pBench->ArgNames({"n", "scene"})->Unit(benchmark::kMicrosecond);
    for (int nScene = 0; nScene < SCENE_COUNT; ++nScene) {
        if (g_bOnce) {
            pBench->Args({kSizes[0], nScene})->Iterations(1);
            continue;
        }
        for (int n : kSizes)
            pBench->Args({n, nScene});
    }
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!StandsForTheCase(run))
                continue;
            int n = 0, nScene = 0;
            if (crt::ScanText(run.benchmark_name().c_str(), "Characters/n:%d/scene:%d", &n,
                              &nScene) == 2)
                g_FrameMicros[{nScene, n}] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Per scene and size, the frame and the characters' share of it; the
// growth from size to size.
void PrintSummary()
{
    for (int nScene = 0; nScene < SCENE_COUNT; ++nScene) {
        for (int n : kSizes) {
            const double fFrame = g_FrameMicros[{nScene, n}];
            const double fAI = g_CharacterMicros[{nScene, n}];
            std::printf("%s, %d characters: %.0f us a frame, characters %.0f us, "
                        "engine and the rest %.0f us\n",
                        kSceneNames[nScene], n, fFrame, fAI, fFrame - fAI);
        }
        for (size_t i = 1; i < std::size(kSizes); ++i) {
            const double t1 = g_FrameMicros[{nScene, kSizes[i - 1]}];
            const double t2 = g_FrameMicros[{nScene, kSizes[i]}];
            if (t1 > 0.0 && t2 > 0.0)
                std::printf("%s: growth from %d to %d characters: %.2f\n", kSceneNames[nScene],
                            kSizes[i - 1], kSizes[i],
                            std::log(t2 / t1) /
                                std::log(static_cast<double>(kSizes[i]) / kSizes[i - 1]));
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    SummaryReporter reporter;
    return engine::RunBenchmarkMain(argc, argv, &g_bOnce, &Register, &PrintSummary, &reporter);
}
