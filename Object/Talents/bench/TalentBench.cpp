// Frames of talents and environmental areas on the in-process engine with
// the module's classes.
//
// The level: 50 world boxes on a floor, 300 objects of which 30 are actors
// walking in circles, 20 frames a second. Scenes:
//   Projectiles/N  N projectile talents, each with a HEALTH sphere over the
//                  actors every 0.1 s and a SPAWN_SPELL child (N = 1, 10, 50)
//   AreaBuild/R    the set-up of a circle area of radius R (0..5: 4 to 58
//                  tiles), on open ground (/0) and among 500 world boxes (/1)
//   AreaStand/A    a frame while the 30 actors stand on a radius-5 area of
//                  HEALTH (A = 1) or MOTION (A = 2)
//   FullAreas/N    a frame with N full areas (N = 0, 1, 4, 8) among the walkers
// Each scene prints the median and 95th-percentile microseconds per frame
// (per set-up for AreaBuild) over 200 frames after 20 frames of warm-up, and
// the live object count.
//
// "--once" runs each scene at its smallest size for one frame, untimed (the
// test command does that so the program keeps working).
#include "Actors/Actor.h"
#include "Framework/ObjectSpawning.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Talents/BaseEffect.h"
#include "Talents/EnvEffect.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"
#include "tests/SpellTextHelpers.h"

#include <engine/Engine.h>

#include <engine/BenchMain.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

bool g_bOnce = false;

// A deterministic generator: the same level on every machine.
struct Lcg {
    uint32_t s;
    float Range(float lo, float hi)
    {
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>((s >> 8) & 0xFFFF) / 65535.0f;
    }
};

// An actor that walks in a circle (or stands), updating every frame.
class Walker : public CActor {
public:
    void Update() override
    {
        CActor::Update();
        m_fHeading += 0.05f;
        const float fSpeed = m_bStand ? 0.0f : 90.0f;
        g_pEngine->SetVelocity(
            m_hObject, Vector{fSpeed * std::sin(m_fHeading), 0, fSpeed * std::cos(m_fHeading)});
        g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
    }
    float m_fHeading = 0.0f;
    bool m_bStand = false;
};

class Prop : public CQelBase {
public:
    Prop()
        : CQelBase(OBJTYPE_MODEL)
    {
    }
};

template <class T>
void CreateIn(void* p)
{
    if (p)
        ::new (p) T();
}
void Destroy(BaseClass* p)
{
    DestroyObjectInPlace(p);
}

PropertyEntry g_NoProps[2][1];
ClassRecord g_WalkerClass{}, g_PropClass{};

template <class T>
void FillClass(ClassRecord* r, const char* sName, const ClassRecord* pParent, PropertyEntry* pProps)
{
    static const PropertyDef s_Defs[] = {PropPlaceholder()};
    FillPropertyTable(pProps, s_Defs, 1);
    FillClassRecord(r, sName, pParent, CLASSFLAG_RUNTIMEONLY, &CreateIn<T>, &Destroy, nullptr,
                    nullptr, pProps, 1, sizeof(T));
}

constexpr char kTalents[] =
    "BEGIN_SPELL \"BenchBolt\"\nMODEL_NAME=\"models/spell.abc\"\nSPELL_TYPE=POINT\n"
    "SUBTYPE=PROJECTILE\nSPEED=0.0\nMODIFIER=NONE\n"
    "BEGIN_PHASE CAST\nPHASE_LENGTH 0.0\nEND_PHASE\n"
    "BEGIN_PHASE ACTIVE\nPHASE_LENGTH 1000.0\n"
    "BEGIN_EFFECT ALTER_ATTRIBUTES\nAttribute=HEALTH\nAmount=1\nAffectee=SPHERE\nFloat=400.0\n"
    "Rate=0.1\nEND_EFFECT\n"
    "BEGIN_EFFECT SPAWN_SPELL\nName=\"BenchChild\"\nEND_EFFECT\n"
    "END_PHASE\nBEGIN_PHASE RESOLUTION\nPHASE_LENGTH 0.25\nEND_PHASE\nEND_SPELL\n"
    "BEGIN_SPELL \"BenchChild\"\nMODEL_NAME=\"models/spell.abc\"\nSPELL_TYPE=SELF\n"
    "SUBTYPE=NONE\nMODIFIER=NONE\n"
    "BEGIN_PHASE CAST\nPHASE_LENGTH 0.0\nEND_PHASE\n"
    "BEGIN_PHASE ACTIVE\nPHASE_LENGTH 1.0\nEND_PHASE\n"
    "BEGIN_PHASE RESOLUTION\nPHASE_LENGTH 0.0\nEND_PHASE\nEND_SPELL\n";

// One level on a fresh engine.
class Level {
public:
    explicit Level(int nBoxes)
    {
        m_pOld = g_pEngine;
        g_pEngine = &m_Engine;
        FillClass<Walker>(&g_WalkerClass, "BenchWalker", &CLASS_RECORD(CActor), g_NoProps[0]);
        FillClass<Prop>(&g_PropClass, "BenchProp", &CLASS_RECORD(CQelBase), g_NoProps[1]);
        int nCount = 0;
        ClassRecord** ppModule = BuildClassRecordArray(GetClassListHead(), &nCount);
        std::vector<ClassRecord*> records(ppModule, ppModule + nCount);
        delete[] ppModule;
        records.push_back(&g_WalkerClass);
        records.push_back(&g_PropClass);
        m_Engine.RegisterClasses(records.data(), static_cast<int>(records.size()));

        // The models the talents and walkers name; one that cannot be
        // written fails the run (Measure skips the case).
        const std::filesystem::path rez = engine::BenchScratchFolder() / "rez";
        std::error_code ec;
        std::filesystem::create_directories(rez / "models" / "SpellEffects", ec);
        if (ec)
            engine::FailBenchRun("cannot make " + (rez / "models").string() + ": " + ec.message());
        const std::pair<const char*, const char*> models[] = {
            {"spell.abc", "anim static_model 1 1 8 8 8\n"},
            {"actor.abc", "anim Idle 1 1 16 40 16\n"},
            {"SpellEffects/Projectile.abc", "anim static_model 1 1 8 8 8\n"}};
        for (const auto& [sName, sText] : models)
            if (!ec && !engine::WriteBenchFile(rez / "models" / sName, sText))
                break;
        m_Engine.AddResourceFolder(rez.string());

        std::string sWorld = "bounds -5000 -500 -5000 5000 2000 5000\n"
                             "box -4000 -100 -4000 4000 0 4000\n";
        Lcg lcg{12345};
        for (int i = 0; i < nBoxes; ++i) {
            const float x = lcg.Range(-3800, 3800), z = lcg.Range(-3800, 3800);
            const float w = lcg.Range(10, 60), d = lcg.Range(10, 60);
            sWorld += "box " + std::to_string(x) + " 0 " + std::to_string(z) + " " +
                      std::to_string(x + w) + " 120 " + std::to_string(z + d) + "\n";
        }
        m_Engine.LoadWorldText("talentbench", sWorld.c_str());
        m_Engine.StartLevel();
        m_Engine.SetWorldGravity(Vector{0, 0, 0});
        m_Engine.SetFrameTime(0.05f);

        if (!FindSpellDef("BenchBolt")) {
            spelltest::ParseResult r = spelltest::ParseText(kTalents);
            for (auto& p : r.defs)
                InsertSpellDef(static_cast<CSpellDef*>(p.release()));
        }
        // 300 objects: 30 walkers near the middle, 270 props around.
        for (int i = 0; i < 30; ++i) {
            CObjectCreateRecord rec =
                Record({-300.0f + 120.0f * (i % 6), 45, -300.0f + 120.0f * (i / 6)});
            CopyRecordText(rec.m_sFilename, "models/actor.abc");
            if (BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("BenchWalker"), &rec)) {
                auto* pWalker = static_cast<Walker*>(static_cast<CQelBase*>(p));
                pWalker->m_fHeading = 0.7f * static_cast<float>(i);
                m_Walkers.push_back(pWalker);
            }
        }
        for (int i = 0; i < 270; ++i) {
            CObjectCreateRecord rec = Record({lcg.Range(-3000, 3000), 20, lcg.Range(-3000, 3000)});
            rec.m_dwFlags = OBJFLAG_VISIBLE | OBJFLAG_SOLID;
            if (BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("BenchProp"), &rec))
                m_Engine.SetExtents(p->m_hObject, Vector{10, 10, 10});
        }
        m_Engine.RunFrames(2);
    }
    ~Level()
    {
        m_Engine.EndWorld();
        g_pEngine = m_pOld;
    }

    static CObjectCreateRecord Record(Vector vPos)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        return rec;
    }

    ObjHandle CastBolt(Vector vAt)
    {
        CSpellInst* p = CreateSpellInstance(m_Walkers[0]->m_hObject, "BenchBolt", vAt, 0, vAt);
        if (p)
            p->MoveTo(vAt);
        return p ? p->m_hObject : 0;
    }

    // A circle area of the radius at the position (no talent behind it).
    CEnvEffect* MakeArea(Vector vAt, int nRadius, int nAttribute)
    {
        CObjectCreateRecord rec = Record(vAt);
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("CEnvEffect"), &rec);
        CEnvEffect* pArea = p ? CEnvEffect::FromHandle(p->m_hObject) : nullptr;
        if (!pArea)
            return nullptr;
        CEnviroEffect effect;
        effect.m_nShape = SHAPE_CIRCLE;
        effect.m_nAttribute = nAttribute;
        effect.m_nRadius = nRadius;
        effect.m_fGrowthDuration = 0.0f;
        effect.m_fRateOfEffect = nAttribute == ENVATTR_MOTION ? 0.5f : -1.0f;
        pArea->Setup(0, &effect);
        return pArea;
    }

    engine::Engine m_Engine;
    EngineServer* m_pOld = nullptr;
    std::vector<Walker*> m_Walkers;
};

// Times the step over the frames and reports median, 95th percentile and
// the live objects.
template <class Step, class Between>
void Measure(benchmark::State& state, const char* sScene, Level& level, Step step, Between between)
{
    if (engine::BenchRunFailed(state))
        return;
    const int nWarm = g_bOnce ? 0 : 20, nFrames = g_bOnce ? 1 : 200;
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < nWarm; ++i) {
            step();
            between();
        }
        samples.clear();
        for (int i = 0; i < nFrames; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            step();
            const auto t1 = std::chrono::steady_clock::now();
            samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            between();
        }
    }
    std::sort(samples.begin(), samples.end());
    const double fMedian = samples[samples.size() / 2];
    const double fP95 = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
    state.counters["median_us"] = fMedian;
    state.counters["p95_us"] = fP95;
    state.counters["objects"] = static_cast<double>(level.m_Engine.LiveObjectCount());
    std::printf("%-16s %3lld  median %9.1f us  p95 %9.1f us  objects %zu\n", sScene,
                static_cast<long long>(state.range(0)), fMedian, fP95,
                level.m_Engine.LiveObjectCount());
}

void Projectiles(benchmark::State& state)
{
    Level level(50);
    const int n = static_cast<int>(state.range(0));
    std::vector<ObjHandle> bolts(static_cast<size_t>(n), 0);
    auto keep = [&] {
        // A projectile lives 10 s: a gone one is cast again (not timed).
        for (int i = 0; i < n; ++i)
            if (!bolts[i] || !level.m_Engine.ObjectOf(bolts[i]))
                bolts[i] = level.CastBolt(Vector{-200.0f + 10.0f * i, 45, 0});
    };
    keep();
    Measure(
        state, "Projectiles", level, [&] { level.m_Engine.RunFrame(); }, keep);
}

void AreaBuild(benchmark::State& state)
{
    Level level(state.range(1) ? 500 : 50);
    const int nRadius = static_cast<int>(state.range(0));
    ObjHandle hArea = 0;
    Measure(
        state, state.range(1) ? "AreaBuild/boxes" : "AreaBuild/open", level,
        [&] {
            CEnvEffect* p = level.MakeArea(Vector{0, 10, 0}, nRadius, ENVATTR_HEALTH);
            hArea = p ? p->m_hObject : 0;
        },
        [&] {
            level.m_Engine.DeleteObject(hArea);
            level.m_Engine.RunFrame();
        });
}

void AreaStand(benchmark::State& state)
{
    Level level(50);
    for (Walker* p : level.m_Walkers)
        p->m_bStand = true;
    for (size_t i = 0; i < level.m_Walkers.size(); ++i)
        level.m_Engine.PlaceObject(
            level.m_Walkers[i]->m_hObject,
            Vector{-150.0f + 60.0f * (i % 6), 45, -150.0f + 60.0f * (i / 6)});
    level.MakeArea(Vector{0, 10, 0}, 5, static_cast<int>(state.range(0)));
    Measure(
        state, "AreaStand", level, [&] { level.m_Engine.RunFrame(); }, [] {});
}

void FullAreas(benchmark::State& state)
{
    Level level(50);
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i)
        level.MakeArea(Vector{-700.0f + 500.0f * (i % 4), 10, -250.0f + 500.0f * (i / 4)}, 5,
                       i % 2 ? ENVATTR_MOTION : ENVATTR_HEALTH);
    Measure(
        state, "FullAreas", level, [&] { level.m_Engine.RunFrame(); }, [] {});
}

void Register()
{
    auto unit = [](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->Unit(benchmark::kMicrosecond);
    };
    if (g_bOnce) {
        unit(benchmark::RegisterBenchmark("Projectiles", Projectiles)->Arg(1));
        unit(benchmark::RegisterBenchmark("AreaBuild", AreaBuild)->Args({0, 0}));
        unit(benchmark::RegisterBenchmark("AreaStand", AreaStand)->Arg(ENVATTR_HEALTH));
        unit(benchmark::RegisterBenchmark("FullAreas", FullAreas)->Arg(0));
        return;
    }
    unit(benchmark::RegisterBenchmark("Projectiles", Projectiles)->Arg(1)->Arg(10)->Arg(50));
    auto* pBuild = benchmark::RegisterBenchmark("AreaBuild", AreaBuild);
    for (int nBoxes : {0, 1})
        for (int r = 0; r <= 5; ++r)
            pBuild->Args({r, nBoxes});
    unit(pBuild);
    unit(benchmark::RegisterBenchmark("AreaStand", AreaStand)
             ->Arg(ENVATTR_HEALTH)
             ->Arg(ENVATTR_MOTION));
    unit(benchmark::RegisterBenchmark("FullAreas", FullAreas)->Arg(0)->Arg(1)->Arg(4)->Arg(8));
}

}  // namespace

int main(int argc, char** argv)
{
    return engine::RunBenchmarkMain(argc, argv, &g_bOnce, &Register);
}
