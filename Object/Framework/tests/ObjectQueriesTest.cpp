// Object queries on the in-process engine, checked against a brute-force
// pass over a small world of boxes; dropping to the floor; box arithmetic.
#include "Framework/ObjectQueries.h"
#include "tests/UtilityTestWorld.h"

#include <runtime/CrtRandom.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace utility_test;

namespace {

// ---------------------------------------------------------------------------
// Queries against a brute-force check

struct Box {
    Vector vMin, vMax;
};

Box BoxOf(ObjHandle hObject)
{
    Vector vPos, vExt;
    g_pEngine->GetPosition(hObject, &vPos);
    g_pEngine->GetExtents(hObject, &vExt);
    return {{vPos.x - vExt.x, vPos.y - vExt.y, vPos.z - vExt.z},
            {vPos.x + vExt.x, vPos.y + vExt.y, vPos.z + vExt.z}};
}

// Distance from a point to a box, axis by axis: how far the point lies
// outside the box's slab on each axis.
float OutsideDistance(const Vector& c, const Box& b)
{
    auto gap = [](float v, float lo, float hi) { return std::max({lo - v, 0.0f, v - hi}); };
    const float dx = gap(c.x, b.vMin.x, b.vMax.x), dy = gap(c.y, b.vMin.y, b.vMax.y),
                dz = gap(c.z, b.vMin.z, b.vMax.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class QueryWorld : public UtilityWorld {
protected:
    void SetUp() override
    {
        UtilityWorld::SetUp();
        // A grid of boxes of random sizes, a third of them not solid.
        crt::Random rng(7);
        for (int ix = -3; ix <= 3; ++ix)
            for (int iy = -1; iy <= 1; ++iy)
                for (int iz = -3; iz <= 3; ++iz) {
                    const Vector vPos{ix * 60.0f + rng.Next() % 21 - 10, iy * 60.0f,
                                      iz * 60.0f + rng.Next() % 21 - 10};
                    const Vector vExt{5.0f + rng.Next() % 25, 5.0f + rng.Next() % 25,
                                      5.0f + rng.Next() % 25};
                    m_Objects.push_back(Spawn(vPos, vExt, rng.Next() % 3 != 0));
                    m_Candidates.AddTail(m_Objects.back());
                }
    }

    bool Considered(BaseClass* p, bool bAll) const
    {
        return bAll || (g_pEngine->GetObjFlags(p->m_hObject) & OBJFLAG_OBJECTSOLID);
    }

    std::vector<BaseClass*> m_Objects;
    ObjectList m_Candidates;
};

TEST_F(QueryWorld, SphereFindsExactlyTheBoxesItReaches)
{
    struct Case {
        Vector vCentre;
        float fRadius;
        bool bAll;
    };
    const Case cases[] = {
        {{0, 0, 0}, 50, false},    {{0, 0, 0}, 50, true},     {{31, 29, -33}, 40, false},
        {{-90, 60, 90}, 75, true}, {{200, 0, 200}, 10, true}, {{5000, 0, 0}, 30, true},
        {{0, 0, 0}, 400, false},   {{30, 30, 30}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "centre " << c.vCentre.x << "," << c.vCentre.y << "," << c.vCentre.z
                     << " radius " << c.fRadius << " all " << c.bAll);
        ObjectList out;
        const int nAdded = FindObjectsInSphere(c.vCentre, c.fRadius, m_Candidates, c.bAll, &out);
        std::vector<BaseClass*> expected;
        for (BaseClass* p : m_Objects)
            if (Considered(p, c.bAll) &&
                OutsideDistance(c.vCentre, BoxOf(p->m_hObject)) < c.fRadius)
                expected.push_back(p);
        EXPECT_EQ(nAdded, static_cast<int>(expected.size()));
        EXPECT_EQ(Items(out), expected);
    }
}

TEST_F(QueryWorld, BoxAndCylinderMatchBruteForce)
{
    const Vector vMins[] = {{-100, -20, -100}, {0, 0, 0}, {-500, -500, -500}};
    const Vector vMaxs[] = {{10, 20, 10}, {1, 1, 1}, {500, 500, 500}};
    for (int i = 0; i < 3; ++i) {
        for (bool bAll : {false, true}) {
            ObjectList out;
            FindObjectsInBox(vMins[i], vMaxs[i], m_Candidates, &out, bAll);
            std::vector<BaseClass*> expected;
            for (BaseClass* p : m_Objects) {
                const Box b = BoxOf(p->m_hObject);
                if (Considered(p, bAll) && BoxesOverlap(b.vMin, b.vMax, vMins[i], vMaxs[i]))
                    expected.push_back(p);
            }
            EXPECT_EQ(Items(out), expected) << "box " << i << " all " << bAll;
        }
    }

    const Vector vCentre{20, 10, -40};
    for (float fRadius : {0.0f, 35.0f, 120.0f}) {
        for (float fHalf : {1.0f, 45.0f}) {
            ObjectList out;
            FindObjectsInCylinder(vCentre, fRadius, fHalf, m_Candidates, &out, true);
            std::vector<BaseClass*> expected;
            for (BaseClass* p : m_Objects) {
                Vector vPos, vExt;
                g_pEngine->GetPosition(p->m_hObject, &vPos);
                g_pEngine->GetExtents(p->m_hObject, &vExt);
                const bool bHeight =
                    vCentre.y - fHalf <= vPos.y + vExt.y && vCentre.y + fHalf >= vPos.y - vExt.y;
                const float fFlat = std::hypot(vPos.x - vCentre.x, vPos.z - vCentre.z);
                if (bHeight && fFlat <= fRadius + std::hypot(vExt.x, vExt.z))
                    expected.push_back(p);
            }
            EXPECT_EQ(Items(out), expected) << "radius " << fRadius << " half height " << fHalf;
        }
    }
}

TEST_F(UtilityWorld, SphereTestsTheBoxNotItsCorners)
{
    // Sphere at the origin, radius 10.
    struct Case {
        const char* sWhat;
        Vector vPos, vExt;
        bool bFound;
    };
    const Case cases[] = {
        {"diagonal box whose nearest corner lies outside", {8.5f, 8.5f, 0}, {1, 1, 1}, false},
        {"face just inside the sphere", {10.5f, 0, 0}, {1, 1, 1}, true},
        {"face exactly on the sphere", {11, 0, 0}, {1, 1, 1}, false},
        {"large box around the sphere", {0, 0, 0}, {100, 100, 100}, true},
        {"thin slab through the centre", {0, 0, 0}, {100, 0.5f, 100}, true},
        {"long rod passing near the centre", {50, 9, 0}, {60, 0.5f, 0.5f}, true},
        {"long rod passing outside", {50, 11, 0}, {60, 0.5f, 0.5f}, false},
    };
    ObjectList candidates;
    for (const Case& c : cases)
        candidates.AddTail(Spawn(c.vPos, c.vExt));
    ObjectList out;
    FindObjectsInSphere(Vector{0, 0, 0}, 10.0f, candidates, false, &out);
    const std::vector<BaseClass*> found = Items(out);
    int i = 0;
    for (const ObjectList::Node* p = candidates.First(); p; p = p->m_pNext, ++i)
        EXPECT_EQ(std::find(found.begin(), found.end(), p->m_Value) != found.end(), cases[i].bFound)
            << cases[i].sWhat;
}

TEST(BoxesOverlapTest, TouchingBoxesDoNotOverlap)
{
    const Vector a0{0, 0, 0}, a1{1, 1, 1};
    EXPECT_FALSE(BoxesOverlap(a0, a1, Vector{1, 0, 0}, Vector{2, 1, 1}));  // shared face
    EXPECT_FALSE(BoxesOverlap(a0, a1, Vector{0, 1, 0}, Vector{1, 2, 1}));
    EXPECT_TRUE(BoxesOverlap(a0, a1, Vector{0.99f, 0, 0}, Vector{2, 1, 1}));
    EXPECT_TRUE(
        BoxesOverlap(a0, a1, Vector{0.2f, 0.2f, 0.2f}, Vector{0.3f, 0.3f, 0.3f}));  // inside
    EXPECT_FALSE(BoxesOverlap(a0, a1, Vector{0, 0, 2}, Vector{1, 1, 3}));
}

TEST_F(UtilityWorld, ConeKeepsObjectsWithinHalfItsAngle)
{
    // Objects 100 units from the apex at growing angles from +z.
    ObjectList candidates;
    const float kAngles[] = {0, 30, 44, 46, 60, 135};
    for (float fDeg : kAngles) {
        const float r = fDeg * 3.14159265f / 180.0f;
        candidates.AddTail(Spawn(Vector{100 * std::sin(r), 0, 100 * std::cos(r)}, Vector{1, 1, 1}));
    }
    // Entries the caller had in the list are held against the cone too: the
    // one behind the apex goes, the one ahead stays.
    BaseClass* pBehind = Spawn(Vector{0, 0, -500}, Vector{1, 1, 1});
    BaseClass* pAhead = Spawn(Vector{0, 0, 500}, Vector{1, 1, 1});
    ObjectList out;
    out.AddTail(pBehind);
    out.AddTail(pAhead);
    const int nCount =
        FindObjectsInCone(Vector{0, 0, 0}, Vector{0, 0, 1}, 90.0f, 200.0f, candidates, &out, false);
    const std::vector<BaseClass*> items = Items(out);
    ASSERT_EQ(nCount, 4);
    const ObjectList::Node* p = candidates.First();
    EXPECT_EQ(items, (std::vector<BaseClass*>{pAhead, p->m_Value, p->m_pNext->m_Value,
                                              p->m_pNext->m_pNext->m_Value}));

    ObjectList none;
    EXPECT_EQ(
        FindObjectsInCone(Vector{0, 0, 0}, Vector{0, 0, 1}, 90.0f, 20.0f, candidates, &none, false),
        0);
}

TEST_F(UtilityWorld, NearestAheadSkipsItselfAndObjectsAThousandAway)
{
    BaseClass* pSelf = Spawn(Vector{0, 0, 0}, Vector{10, 10, 10});
    BaseClass* pFar = Spawn(Vector{0, 0, 1000}, Vector{1, 1, 1});
    BaseClass* pFarther = Spawn(Vector{0, 0, 1200}, Vector{1, 1, 1});
    BaseClass* pBehind = Spawn(Vector{0, 0, -50}, Vector{1, 1, 1});

    ObjectList candidates;
    for (BaseClass* p : {pSelf, pFar, pFarther, pBehind})
        candidates.AddTail(p);
    ObjectList out;
    EXPECT_EQ(FindNearestObjectAhead(pSelf, 60.0f, 3000.0f, candidates, &out, false), nullptr);

    BaseClass* pNear = Spawn(Vector{0, 0, 998}, Vector{1, 1, 1});
    BaseClass* pNearer = Spawn(Vector{20, 0, 500}, Vector{1, 1, 1});
    candidates.AddTail(pNear);
    candidates.AddTail(pNearer);
    ObjectList out2;
    EXPECT_EQ(FindNearestObjectAhead(pSelf, 60.0f, 3000.0f, candidates, &out2, false), pNearer);

    // Turned half round, the object sees only what lies behind it.
    Rotation rBack;
    m_Engine.RotationFromDirection(&rBack, Vector{0, 0, -1}, nullptr);
    m_Engine.SetOrientation(pSelf->m_hObject, rBack);
    ObjectList out3;
    EXPECT_EQ(FindNearestObjectAhead(pSelf, 60.0f, 3000.0f, candidates, &out3, false), pBehind);
    ObjectList out4;
    EXPECT_EQ(FindObjectsAhead(pSelf, Vector{0, 0, 1100}, 60.0f, 3000.0f, candidates, &out4, false),
              5);
    EXPECT_EQ(Items(out4), (std::vector<BaseClass*>{pSelf, pFar, pBehind, pNear, pNearer}));
}

TEST_F(UtilityWorld, CollectByNameWithAndWithoutClass)
{
    BaseClass* pA = Spawn(Vector{}, Vector{1, 1, 1}, true, "Door", "CProbe");
    BaseClass* pB = Spawn(Vector{}, Vector{1, 1, 1}, false, "Door", "CProbeKind");
    Spawn(Vector{}, Vector{1, 1, 1}, true, "door", "CProbeKind");

    ObjectList all;
    EXPECT_EQ(CollectObjectsByName("Door", 0, &all), 2);
    EXPECT_EQ(Items(all), (std::vector<BaseClass*>{pA, pB}));

    ObjectList kinds;
    EXPECT_EQ(CollectObjectsByName("Door", m_Engine.FindClass("CProbeKind"), &kinds), 1);
    EXPECT_EQ(Items(kinds), std::vector<BaseClass*>{pB});

    ObjectList none;
    EXPECT_EQ(CollectObjectsByName("Window", 0, &none), 0);
    EXPECT_EQ(CollectObjectsByName(nullptr, 0, &none), 0);
    EXPECT_EQ(m_Engine.ObjectListCount(), 0u);  // every list was freed
}

TEST_F(UtilityWorld, DropToFloorLandsFloatingObjectsOnly)
{
    // The world's floor is the top of a static box at y = -100.
    Spawn(Vector{300, 0, 300}, Vector{50, 5, 50}, true);    // a solid platform, top at y = 5
    Spawn(Vector{-300, 0, 300}, Vector{50, 5, 50}, false);  // a platform that is not solid
    struct Case {
        const char* sWhat;
        Vector vPos;
        bool bMoved;
        float fY;  // afterwards
    };
    const Case cases[] = {
        {"floating above the floor", {0, 50, 0}, true, -89.9f},
        {"bottom exactly on the floor", {0, -90, 0}, false, -90.0f},
        {"sunk into the floor", {0, -95, 0}, false, -95.0f},
        {"above a solid platform", {300, 100, 300}, true, 15.1f},
        {"above a platform that is not solid", {-300, 100, 300}, true, -89.9f},
        {"no floor below", {3000, 50, 0}, false, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        BaseClass* pObject = Spawn(c.vPos, Vector{5, 10, 5}, true);
        EXPECT_EQ(DropToFloor(pObject), c.bMoved);
        Vector vPos;
        m_Engine.GetPosition(pObject->m_hObject, &vPos);
        EXPECT_NEAR(vPos.y, c.fY, 1e-3f);
        EXPECT_EQ(vPos.x, c.vPos.x);
        m_Engine.DeleteObject(pObject->m_hObject);
        m_Engine.RunFrame();
    }
    EXPECT_FALSE(DropToFloor(nullptr));
}

// ---------------------------------------------------------------------------
// Boxes

TEST(BoxTest, CornersComeInTheirFixedOrder)
{
    Vector corners[8];
    GetBoxCorners(Vector{10, 20, 30}, Vector{1, 2, 3}, corners);
    const float kExpected[8][3] = {{11, 22, 33}, {11, 18, 33}, {11, 22, 27}, {11, 18, 27},
                                   {9, 22, 33},  {9, 18, 33},  {9, 22, 27},  {9, 18, 27}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(corners[i].x, kExpected[i][0]) << i;
        EXPECT_EQ(corners[i].y, kExpected[i][1]) << i;
        EXPECT_EQ(corners[i].z, kExpected[i][2]) << i;
    }
}

TEST_F(EngineUtilities, RotatedBoxDims)
{
    struct Case {
        float fYawDegrees;
        Vector vHalf, vExpected;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {0, {1, 2, 3}, {1, 2, 3}},
        {90, {1, 2, 3}, {3, 2, 1}},
        {45, {1, 2, 1}, {2 * s, 2, 2 * s}},
        {180, {4, 5, 6}, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        Rotation rRot;
        m_Engine.RotationFromAngles(&rRot, 0.0f, c.fYawDegrees * 3.14159265f / 180.0f, 0.0f);
        Vector v = c.vHalf;
        GetRotatedBoxDims(rRot, &v);
        EXPECT_NEAR(v.x, c.vExpected.x, 1e-4f) << c.fYawDegrees;
        EXPECT_NEAR(v.y, c.vExpected.y, 1e-4f) << c.fYawDegrees;
        EXPECT_NEAR(v.z, c.vExpected.z, 1e-4f) << c.fYawDegrees;
    }
}

}  // namespace
