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
//              moved every frame), which every talent look examines.
//
// Scenes 0, 1 and 2 in that order. Each case reports microseconds per frame (the whole frame, and the
// characters' share: the time spent in their updates). After the runs the
// program prints the growth from size to size (log(t2 / t1) / log(n2 / n1):
// 1 = linear).
//
// "--once" runs each case once at its smallest size, untimed (the test
// command does that so the program stays working).
#include "AI/AIBase.h"
#include "AI/AIBrain.h"
#include "AI/bench/BenchEngine.h"
#include "Framework/QelBase.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Module/ModuleExports.h"
#include "Talents/SpellInst.h"

#include <engine/BenchMain.h>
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

// The brain of the benchmark's characters: the looks of every brain.
class BenchBrain : public CAIBrain {
public:
    void Update() override
    {
        if (!m_pAI)
            return;
        m_pAI->LookForTargets();
        m_pAI->LookForTalents();
    }
};

class BenchCharacter : public CAIBase {
public:
    int CreateBrain() override
    {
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

// A floor and about 500 boxes (pillars and low walls) at random.
std::string LevelText()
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
    return s;
}

// A level with the first player and n characters.
struct Scene {
    Scene(int n, int nTalents)
    {
        engine::Engine& eng = TheEngine();
        eng.EndWorld();
        const std::string sLevel = LevelText();
        eng.LoadWorldText("aibench", sLevel.c_str());
        eng.StartLevel();
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = Vector{0.0f, 40.0f, 0.0f};
        eng.SpawnObject(eng.FindClass("CPlayer"), &rec);
        std::mt19937 rng(static_cast<uint32_t>(n));
        std::uniform_real_distribution<float> pos(-1500.0f, 1500.0f);
        for (int i = 0; i < n; ++i) {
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
        Frame(false);
        Frame(false);
    }
    ~Scene() { TheEngine().EndWorld(); }

    void Frame(bool bMove)
    {
        ++g_nFrame;
        if (bMove) {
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
        TheEngine().RunFrame();
    }

    std::vector<CAIBase*> characters;
    std::vector<ObjHandle> talents;
};

std::map<std::pair<int, int>, double> g_FrameMicros;

void BM_Characters(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int nScene = static_cast<int>(state.range(1));
    const bool bMove = nScene == 1;
    Scene scene(n, nScene == 2 ? 20 : 0);
    g_fCharacterSeconds = 0.0;
    for (auto _ : state)
        scene.Frame(bMove);
    const double nFrames = static_cast<double>(state.iterations());
    state.counters["characters_us"] = g_fCharacterSeconds * 1e6 / nFrames;
    state.counters["placed"] = static_cast<double>(scene.characters.size());
}

const int kSizes[] = {10, 50, 200};

void Register()
{
    auto* pBench = benchmark::RegisterBenchmark("Characters", BM_Characters);
    pBench->ArgNames({"n", "scene"})->Unit(benchmark::kMicrosecond);
    for (int nScene : {0, 1, 2}) {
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
            if (std::sscanf(run.benchmark_name().c_str(), "Characters/n:%d/scene:%d", &n,
                            &nScene) == 2)
                g_FrameMicros[{nScene, n}] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    g_bOnce = engine::InitBenchmarks(argc, argv);
    const std::string sButes = "[Bench]\nSightRange = 2000\nHearRange = 300\n";
    g_AIButes.ParseMemory("AIButes", sButes.data(), sButes.size());
    Register();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!g_bOnce) {
        const char* const kScenes[] = {"standing", "moving", "talents"};
        for (int nScene : {0, 1, 2}) {
            for (size_t i = 1; i < std::size(kSizes); ++i) {
                const double t1 = g_FrameMicros[{nScene, kSizes[i - 1]}];
                const double t2 = g_FrameMicros[{nScene, kSizes[i]}];
                if (t1 > 0.0 && t2 > 0.0)
                    std::printf("%s: growth from %d to %d characters: %.2f\n", kScenes[nScene],
                                kSizes[i - 1], kSizes[i],
                                std::log(t2 / t1) /
                                    std::log(static_cast<double>(kSizes[i]) / kSizes[i - 1]));
            }
        }
    }
    return 0;
}
