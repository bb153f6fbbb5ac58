// The broad phase against brute force on random worlds: the same touches in
// the same order, the same moves, ray hits, sphere lists and ground.
#include "BoxGrid.h"
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

struct Lcg {
    uint32_t s;
    float Range(float lo, float hi)
    {
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777215.0f;
    }
    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(Range(0.0f, 0.9999f) * n); }
};

std::string RandomWorld(uint32_t seed)
{
    Lcg rng{seed};
    std::string text = "bounds -1200 -200 -1200 1200 800 1200\nbox -1000 -20 -1000 1000 0 1000\n";
    text += "ramp 600 -200 900 200 -0.3 1 0 -150\n";
    char line[160];
    for (int i = 0; i < 60; ++i) {
        const float x = rng.Range(-900, 900), z = rng.Range(-900, 900), y = rng.Range(0, 60);
        std::snprintf(line, sizeof(line), "box %g %g %g %g %g %g\n", x, y, z, x + rng.Range(4, 300),
                      y + rng.Range(4, 200), z + rng.Range(4, 300));
        text += line;
    }
    return text;
}

// One engine with a random world and objects; brute force or broad phase.
void Populate(engine::Engine& eng, uint32_t seed)
{
    Lcg rng{seed * 7u + 1u};
    ASSERT_EQ(eng.LoadWorldText("random", RandomWorld(seed).c_str()), 0u);
    ASSERT_EQ(eng.StartLevel(), 0u);
    eng.SetWorldGravity({0, -800, 0});
    const uint32_t flagSets[] = {OBJFLAG_SOLID | OBJFLAG_GRAVITY,
                                 OBJFLAG_SOLID | OBJFLAG_GRAVITY | OBJFLAG_TOUCHNOTIFY,
                                 OBJFLAG_TOUCHNOTIFY,
                                 OBJFLAG_SOLID | OBJFLAG_GRAVITY | OBJFLAG_STAIRSTEP |
                                     OBJFLAG_TOUCHNOTIFY,
                                 OBJFLAG_RAYHIT,
                                 OBJFLAG_CONTAINER,
                                 0};
    for (int i = 0; i < 300; ++i) {
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        rec.m_vPos = {rng.Range(-950, 950), rng.Range(5, 400), rng.Range(-950, 950)};
        rec.m_dwFlags = flagSets[rng.Pick(std::size(flagSets))];
        if (rng.Pick(20) == 0)
            rec.m_nObjectType = OBJTYPE_WORLDMODEL;
        const ObjHandle h = eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
        const float size = rng.Pick(8) == 0 ? 0.0f : rng.Range(1, 40);
        eng.SetExtents(h, {size, rng.Range(1, 40) * (size > 0), size * rng.Range(0.5f, 2)});
        if (rng.Pick(3) == 0)
            eng.SetVelocity(h, {rng.Range(-900, 900), rng.Range(-200, 200), rng.Range(-900, 900)});
    }
}

using Triple = std::array<float, 3>;
Triple T(const Vector& v)
{
    return {v.x, v.y, v.z};
}

struct Snapshot {
    std::vector<std::tuple<ObjHandle, uint32_t, uintptr_t>> messages;  // touches, contacts
    std::vector<Triple> positions;
    bool operator==(const Snapshot&) const = default;
};

Snapshot RunAndRecord(bool bBruteForce, uint32_t seed, int nFrames)
{
    engine::Engine eng;
    ResetLog();
    RegisterAll(eng);
    eng.SetBroadPhaseBruteForce(bBruteForce);
    Populate(eng, seed);
    g_Log.clear();
    eng.RunFrames(nFrames);
    Snapshot s;
    for (const LoggedMessage& m : g_Log) {
        if (!m.m_bObjectMessage &&
            (m.m_nId == ENGMSG_TOUCHNOTIFY || m.m_nId == ENGMSG_CONTAINEREFFECT)) {
            s.messages.emplace_back(m.m_hObject, m.m_nId,
                                    m.m_nId == ENGMSG_TOUCHNOTIFY ? m.m_pData : 0);
        }
    }
    for (ObjHandle h = eng.NextActiveObject(0); h != 0; h = eng.NextActiveObject(h)) {
        Vector p;
        eng.GetPosition(h, &p);
        s.positions.push_back(T(p));
    }
    eng.EndWorld();
    ResetLog();
    return s;
}

TEST(BroadPhase, FramesMatchBruteForceOnRandomWorlds)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Snapshot brute = RunAndRecord(true, seed, 12);
        const Snapshot grid = RunAndRecord(false, seed, 12);
        EXPECT_GT(brute.messages.size(), 50u);  // the worlds do touch
        EXPECT_TRUE(brute.messages == grid.messages);
        EXPECT_TRUE(brute.positions == grid.positions);
    }
}

TEST(BroadPhase, QueriesMatchBruteForceOnRandomWorlds)
{
    engine::Engine eng;
    ResetLog();
    RegisterAll(eng);
    Populate(eng, 9);
    eng.RunFrames(3);
    Lcg rng{99u};
    auto both = [&](auto&& query) {
        eng.SetBroadPhaseBruteForce(true);
        const auto brute = query();
        eng.SetBroadPhaseBruteForce(false);
        return std::make_pair(brute, query());
    };
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        CSegmentTest test{};
        test.m_vFrom = {rng.Range(-1100, 1100), rng.Range(-50, 500), rng.Range(-1100, 1100)};
        test.m_vTo = {rng.Range(-1100, 1100), rng.Range(-50, 500), rng.Range(-1100, 1100)};
        test.m_dwFlags = rng.Pick(2) ? INTERSECT_OBJECTS : INTERSECT_OBJECTS | INTERSECT_SOLIDONLY;
        const auto [bruteHit, gridHit] = both([&] {
            CHitResult hit{};
            const bool any = eng.TestSegment(test, &hit);
            return std::make_tuple(any, hit.m_hObject, T(hit.m_vPoint), T(hit.m_vNormal));
        });
        EXPECT_TRUE(bruteHit == gridHit);

        const Vector centre{rng.Range(-1000, 1000), rng.Range(0, 300), rng.Range(-1000, 1000)};
        const float radius = rng.Range(1, 300);
        const auto [bruteList, gridList] = both([&] {
            std::vector<ObjHandle> out;
            const ObjListHandle list = eng.ListObjectsInSphere(centre, radius);
            for (uint32_t k = 0; k < eng.GetObjectListCount(list); ++k)
                out.push_back(eng.GetObjectListItem(list, k));
            eng.FreeObjectList(list);
            return out;
        });
        EXPECT_EQ(bruteList, gridList);
    }
    for (ObjHandle h = eng.NextActiveObject(0); h != 0; h = eng.NextActiveObject(h)) {
        const auto [bruteGround, gridGround] = both([&] {
            CGroundContact g{};
            const bool on = eng.QueryGround(h, &g);
            return std::make_tuple(on, g.m_hStandingOn, T(g.m_vNormal));
        });
        EXPECT_TRUE(bruteGround == gridGround) << h;
    }
    eng.EndWorld();
    ResetLog();
}

}  // namespace

// A box too large for the grid (as a damaged saved game may give) is kept
// apart and still found by every query, without its cell count
// overflowing.
TEST(BoxGrid, HugeBoxesAreKeptApartAndFound)
{
    engine::BoxGrid grid(64.0f, 4096);
    grid.Set(1, Vector{-1e30f, -1e30f, -1e30f}, Vector{1e30f, 1e30f, 1e30f});
    grid.Set(2, Vector{0, 0, 0}, Vector{1, 1, 1});
    std::vector<uint32_t> found;
    grid.Query(Vector{500, 500, 500}, Vector{501, 501, 501},
               [&](uint32_t id) { found.push_back(id); });
    EXPECT_EQ(found, std::vector<uint32_t>{1});
}
