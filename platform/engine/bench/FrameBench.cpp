// Frames of the stand-in engine on worlds of growing size.
//
// Scenes (N objects in a level of 500 world boxes on an 8000 x 8000 floor):
//   Props   one object in ten moves (a velocity it renews when it stops),
//           half of them ask for touches; all are solid and fall onto the floor;
//   Sight   the same, and each moving object casts one sight ray a frame;
//   Actors  actors standing on the ground, each asking for its ground every
//           update (one in ten walks), all asking for touches and climbing steps;
//   Waiting resting objects (no gravity, no touches) that each ask for an
//           update every 1 to 10 s: the frame's cost of the due updates alone.
// Each is run at N = 100, 1,000 and 10,000. After the runs the program prints
// microseconds per frame and the growth exponent from one size to the next
// (log(t2 / t1) / log(N2 / N1): 1 = linear, 2 = quadratic).
//
// "--once" runs each scene at its smallest size for a single frame, untimed
// (the test command does that so the program stays working).
#include "engine/Engine.h"

#include "BenchClass.h"

#include <engine/BenchMain.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

engine::Engine* g_pEngine = nullptr;

// A small deterministic generator (the same worlds on every machine).
struct Lcg {
    uint32_t s;
    uint32_t Next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * (Next() & 0xFFFF) / 65535.0f; }
};

// What a body does at its update.
enum : uint32_t { kBodyIdle = 0, kBodyMover = 1, kBodySight = 2, kBodyActor = 4, kBodyWaiter = 8 };

class Body : public BaseClass {
public:
    uint32_t OnEngineMessage(uint32_t id, void*, float) override
    {
        if (id != ENGMSG_UPDATE || g_pEngine == nullptr)
            return 0;
        engine::Engine& eng = *g_pEngine;
        if (m_nKind & kBodyWaiter) {
            eng.ScheduleUpdate(m_hObject, 1.0f + static_cast<float>(m_hObject % 10));
            return 0;
        }
        eng.ScheduleUpdate(m_hObject, 0.001f);
        Vector pos;
        eng.GetPosition(m_hObject, &pos);
        if (m_nKind & kBodyActor) {
            CGroundContact ground{};
            eng.QueryGround(m_hObject, &ground);
        }
        if (m_nKind & kBodyMover) {
            Vector v;
            eng.GetVelocity(m_hObject, &v);
            if (v.x * v.x + v.z * v.z < 100.0f) {
                // Stopped against something: turn and go on.
                m_fHeading += 2.1f;
                eng.SetVelocity(
                    m_hObject, {150.0f * std::sin(m_fHeading), v.y, 150.0f * std::cos(m_fHeading)});
            }
        }
        if (m_nKind & kBodySight) {
            CSegmentTest test{};
            test.m_vFrom = {pos.x, pos.y + 10.0f, pos.z};
            test.m_vTo = {pos.x + 1000.0f * std::sin(m_fHeading), pos.y + 10.0f,
                          pos.z + 1000.0f * std::cos(m_fHeading)};
            test.m_dwFlags = INTERSECT_OBJECTS;
            CHitResult hit{};
            benchmark::DoNotOptimize(eng.TestSegment(test, &hit));
        }
        return 0;
    }
    uint32_t m_nKind = kBodyIdle;
    float m_fHeading = 0.0f;
};

ClassRecord s_Body = engine::BenchClassRecord<Body>("Body");

constexpr float kHalfWorld = 4000.0f;
constexpr int kWorldBoxes = 500;

// The level: a floor and 500 pillars and walls, all inside the bounds.
std::string LevelText(std::vector<std::pair<Vector, Vector>>* pBoxes)
{
    std::string text = "bounds -4100 -200 -4100 4100 2000 4100\n"
                       "box -4000 -20 -4000 4000 0 4000\n";
    Lcg rng{12345u};
    char line[200];
    for (int i = 0; i < kWorldBoxes - 1; ++i) {
        const float x = rng.Range(-3800.0f, 3800.0f), z = rng.Range(-3800.0f, 3800.0f);
        const bool wall = (i % 4) == 0;
        const float sx = wall ? rng.Range(100.0f, 300.0f) : rng.Range(16.0f, 48.0f);
        const float sz = wall ? 8.0f : rng.Range(16.0f, 48.0f);
        const float h = rng.Range(8.0f, 200.0f);
        const Vector lo{x - sx, 0.0f, z - sz}, hi{x + sx, h, z + sz};
        std::snprintf(line, sizeof(line), "box %g %g %g %g %g %g\n", lo.x, lo.y, lo.z, hi.x, hi.y,
                      hi.z);
        text += line;
        pBoxes->push_back({lo, hi});
    }
    return text;
}

enum class Scene { Props, Sight, Actors, Waiting };

// One engine with the scene's world and N bodies that have settled.
struct World {
    engine::Engine eng;

    World(Scene scene, int nObjects)
    {
        g_pEngine = &eng;
        ClassRecord* records[] = {&s_Body};
        eng.RegisterClasses(records, 1);
        std::vector<std::pair<Vector, Vector>> boxes;
        eng.LoadWorldText("bench", LevelText(&boxes).c_str());
        eng.StartLevel();
        eng.SetWorldGravity({0.0f, -1000.0f, 0.0f});

        // Bodies on a square lattice of spots, skipping spots inside a pillar.
        const int side = static_cast<int>(std::ceil(std::sqrt(nObjects * 1.6)));
        const float step = 2.0f * kHalfWorld * 0.95f / side;
        Lcg rng{777u};
        int made = 0;
        const ClassHandle hClass = eng.FindClass("Body");
        for (int i = 0; i < side * side && made < nObjects; ++i) {
            const float x = -kHalfWorld * 0.95f + step * (i % side + 0.5f);
            const float z = -kHalfWorld * 0.95f + step * (i / side + 0.5f);
            const float half = scene == Scene::Actors ? 12.0f : 8.0f;
            bool blocked = false;
            for (const auto& [lo, hi] : boxes) {
                blocked = blocked || (x + half > lo.x - 2 && x - half < hi.x + 2 &&
                                      z + half > lo.z - 2 && z - half < hi.z + 2);
            }
            if (blocked)
                continue;
            CObjectCreateRecord rec{};
            rec.m_dwReserved = 1;
            rec.m_vScale = {1, 1, 1};
            rec.m_vPos = {x, scene == Scene::Actors ? 24.01f : 8.01f, z};
            uint32_t flags = OBJFLAG_SOLID | OBJFLAG_GRAVITY;
            if (scene == Scene::Waiting)
                flags = OBJFLAG_SOLID;
            else if (scene == Scene::Actors || (made % 2) == 1)
                flags |= OBJFLAG_TOUCHNOTIFY;
            if (scene == Scene::Actors)
                flags |= OBJFLAG_STAIRSTEP;
            rec.m_dwFlags = flags;
            auto* body = static_cast<Body*>(eng.SpawnObject(hClass, &rec));
            if (body == nullptr)
                continue;
            const ObjHandle h = body->m_hObject;
            eng.SetExtents(h, scene == Scene::Actors ? Vector{12, 24, 12} : Vector{8, 8, 8});
            const bool moving = scene != Scene::Waiting && (made % 10) == 0;
            if (moving)
                body->m_nKind |= kBodyMover;
            if (moving && scene == Scene::Sight)
                body->m_nKind |= kBodySight;
            if (scene == Scene::Actors)
                body->m_nKind |= kBodyActor;
            if (scene == Scene::Waiting)
                body->m_nKind |= kBodyWaiter;
            body->m_fHeading = rng.Range(0.0f, 6.28f);
            if (body->m_nKind != kBodyIdle)
                eng.ScheduleUpdate(h, 0.001f);
            ++made;
        }
        eng.RunFrames(5);  // first updates, landings
    }
    ~World() { g_pEngine = nullptr; }
};

bool g_bOnce = false;
std::map<std::pair<int, int>, double> g_MicrosPerFrame;  // (scene, N) -> us

void RunScene(benchmark::State& state, Scene scene)
{
    const int n = static_cast<int>(state.range(0));
    World world(scene, n);
    double seconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        world.eng.RunFrame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    const double micros = frames > 0 ? seconds * 1e6 / frames : 0.0;
    state.counters["us_per_frame"] = micros;
    state.counters["objects"] = static_cast<double>(world.eng.LiveObjectCount());
    g_MicrosPerFrame[{static_cast<int>(scene), n}] = micros;
}

void BM_Props(benchmark::State& state)
{
    RunScene(state, Scene::Props);
}
void BM_Sight(benchmark::State& state)
{
    RunScene(state, Scene::Sight);
}
void BM_Actors(benchmark::State& state)
{
    RunScene(state, Scene::Actors);
}
void BM_Waiting(benchmark::State& state)
{
    RunScene(state, Scene::Waiting);
}

const int kSizes[] = {100, 1000, 10000};

void Register()
{
    const std::pair<const char*, void (*)(benchmark::State&)> scenes[] = {
        {"Frame/Props", BM_Props},
        {"Frame/Sight", BM_Sight},
        {"Frame/Actors", BM_Actors},
        {"Frame/Waiting", BM_Waiting}};
    for (const auto& [name, fn] : scenes) {
        auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond);
        if (g_bOnce) {
            b->Arg(kSizes[0])->Iterations(1);
        } else {
            for (int n : kSizes)
                b->Arg(n);
            b->MinTime(0.5);
        }
    }
}

void PrintGrowth()
{
    const char* names[] = {"Props", "Sight", "Actors", "Waiting"};
    std::printf("\n%-8s %8s %14s %8s\n", "scene", "N", "us/frame", "growth");
    for (int s = 0; s < 4; ++s) {
        double prevT = 0.0;
        int prevN = 0;
        for (int n : kSizes) {
            auto it = g_MicrosPerFrame.find({s, n});
            if (it == g_MicrosPerFrame.end())
                continue;
            char growth[32] = "";
            if (prevT > 0.0 && it->second > 0.0)
                std::snprintf(growth, sizeof(growth), "%.2f",
                              std::log(it->second / prevT) / std::log(double(n) / prevN));
            std::printf("%-8s %8d %14.1f %8s\n", names[s], n, it->second, growth);
            prevT = it->second;
            prevN = n;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return engine::RunBenchmarkMain(argc, argv, &g_bOnce, &Register, &PrintGrowth);
}
