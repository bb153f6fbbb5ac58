// Object queries, sounds, client effects and spawning on the in-process
// engine. The queries are checked against a brute-force pass over a small
// world of boxes.
#include "tests/EngineTestWorld.h"
#include "Shell/ServerShell.h"
#include "Framework/ServerUtilities.h"

#include <runtime/CrtRandom.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CProbe : public BaseClass {};
class CProbeKind : public CProbe {};

// The engine with two probe classes (CProbeKind derives from CProbe), an
// empty level running, and the module's engine pointer on it.
class UtilityWorld : public engine_test::EngineWorld {
protected:
    void SetUp() override
    {
        engine_test::FillNoProperties(m_Props[0]);
        engine_test::FillNoProperties(m_Props[1]);
        engine_test::FillTestClass<CProbe>(&m_ProbeRecord, "CProbe", &CLASS_RECORD(BaseClass),
                                           m_Props[0], 1);
        engine_test::FillTestClass<CProbeKind>(&m_KindRecord, "CProbeKind", &m_ProbeRecord,
                                               m_Props[1], 1);
        EngineWorld::SetUp();
        RegisterTestClasses({&CLASS_RECORD(BaseClass), &m_ProbeRecord, &m_KindRecord});
        StartWorldText("utiltest", "bounds -5000 -5000 -5000 5000 5000 5000\n"
                                   "box -1000 -110 -1000 1000 -100 1000\n");
    }

    BaseClass* Spawn(const Vector& vPos, const Vector& vExtents, bool bSolid = true,
                     const char* sName = "", const char* sClass = "CProbe")
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        rec.m_dwFlags = bSolid ? OBJFLAG_SOLID : OBJFLAG_VISIBLE;
        CopyRecordText(rec.m_sName, sName);
        BaseClass* pObject = m_Engine.SpawnObject(m_Engine.FindClass(sClass), &rec);
        EXPECT_NE(pObject, nullptr);
        if (pObject)
            m_Engine.SetExtents(pObject->m_hObject, vExtents);
        return pObject;
    }

    static std::vector<BaseClass*> Items(const ObjectList& list)
    {
        std::vector<BaseClass*> items;
        for (const ObjectList::Node* p = list.First(); p; p = p->m_pNext)
            items.push_back(p->m_Value);
        return items;
    }

    PropertyEntry m_Props[2][1];
    ClassRecord m_ProbeRecord{}, m_KindRecord{};
};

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

// ---------------------------------------------------------------------------
// Sounds

TEST_F(UtilityWorld, SoundRequestsCarryTheirFlagsAndRadii)
{
    BaseClass* pSource = Spawn(Vector{5, 6, 7}, Vector{1, 1, 1});
    const ObjHandle hSource = pSource->m_hObject;
    struct Case {
        const char* sWhat;
        SoundHandle (*play)(ObjHandle);
        uint32_t dwFlags;
        bool bHandle;
        uint8_t nVolume;
        bool bPosition;
    };
    const Case cases[] = {
        {"object, full volume",
         [](ObjHandle h) { return PlaySoundFromObject(h, "a.wav", 500.0f, 2); },
         SOUNDREQ_NOTAMBIENT | SOUNDREQ_ATSOURCE, false, 100, false},
        {"object, volume 99, handle, loop",
         [](ObjHandle h) {
             return PlaySoundFromObject(h, "a.wav", 500.0f, 2, true, true, false, 99);
         },
         SOUNDREQ_NOTAMBIENT | SOUNDREQ_ATSOURCE | SOUNDREQ_LOOP | SOUNDREQ_GETHANDLE |
             SOUNDREQ_VOLUME,
         true, 99, false},
        {"object, attached, time option",
         [](ObjHandle h) {
             return PlaySoundFromObject(h, "a.wav", 500.0f, 2, false, true, true, 100, 0, true);
         },
         SOUNDREQ_NOTAMBIENT | SOUNDREQ_ATTACHED | SOUNDREQ_GETHANDLE | SOUNDREQ_TIME, true, 100,
         true},
        {"position",
         [](ObjHandle) {
             return PlaySoundFromPos(Vector{5, 6, 7}, "a.wav", 500.0f, 2, false, true);
         },
         SOUNDREQ_NOTAMBIENT | SOUNDREQ_GETHANDLE, true, 100, true},
        {"local, volume 0",
         [](ObjHandle) { return PlaySoundLocal("a.wav", 500.0f, 2, SOUNDREQ_GETHANDLE, 0); },
         SOUNDREQ_GETHANDLE | SOUNDREQ_VOLUME, true, 0, false},
        {"local, volume above 100",
         [](ObjHandle) { return PlaySoundLocal("a.wav", 500.0f, 2, 0, 250); }, 0, false, 100,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        const size_t nBefore = m_Engine.Sounds().size();
        const SoundHandle hSound = c.play(hSource);
        ASSERT_EQ(m_Engine.Sounds().size(), nBefore + 1);
        const CSoundRequest& req = m_Engine.Sounds().back().m_Request;
        EXPECT_EQ(req.m_dwFlags, c.dwFlags);
        EXPECT_STREQ(req.m_sFile, "a.wav");
        EXPECT_EQ(req.m_nPriority, 2);
        EXPECT_FLOAT_EQ(req.m_fOuterRadius, 500.0f);
        EXPECT_FLOAT_EQ(req.m_fInnerRadius, 50.0f);
        EXPECT_EQ(req.m_nVolume, c.nVolume);
        EXPECT_EQ(hSound, c.bHandle ? m_Engine.Sounds().back().m_hSound : 0u);
        if (c.bHandle) {
            EXPECT_NE(hSound, 0u);
        }
        EXPECT_EQ(req.m_vPosition.x, c.bPosition ? 5.0f : 0.0f);
        EXPECT_EQ(req.m_vPosition.z, c.bPosition ? 7.0f : 0.0f);
    }

    // No file: nothing started.
    const size_t nBefore = m_Engine.Sounds().size();
    EXPECT_EQ(PlaySoundFromObject(hSource, nullptr, 500.0f, 2, false, true), 0u);
    EXPECT_EQ(PlaySoundFromPos(Vector{}, nullptr, 500.0f, 2, false, true), 0u);
    EXPECT_EQ(PlaySoundLocal(nullptr, 500.0f, 2, SOUNDREQ_GETHANDLE), 0u);
    EXPECT_EQ(m_Engine.Sounds().size(), nBefore);

    // A file name longer than the record holds is cut to 259 characters.
    const std::string sLong(400, 'x');
    PlaySoundLocal(sLong.c_str(), 100.0f, 1, 0);
    EXPECT_EQ(std::strlen(m_Engine.Sounds().back().m_Request.m_sFile), 259u);
}

// ---------------------------------------------------------------------------
// Client effects

TEST(ClientFxIdTest, CountsOnAndWrapsToOne)
{
    uint32_t nCounter = 41;
    EXPECT_EQ(TakeClientFxId(&nCounter), 41u);
    EXPECT_EQ(TakeClientFxId(&nCounter), 42u);
    nCounter = 0xFFFFFFFFu;
    EXPECT_EQ(TakeClientFxId(&nCounter), 0xFFFFFFFFu);
    EXPECT_EQ(TakeClientFxId(&nCounter), 1u);
}

TEST_F(UtilityWorld, ClientEffectsByNameWriteTheirFields)
{
    BaseClass* pObject = Spawn(Vector{1, 2, 3}, Vector{1, 1, 1});
    std::vector<std::pair<uint32_t, uint32_t>> ids;  // (id returned, id sent)
    {
        CServerShell shell(&m_Engine);
        ASSERT_EQ(g_pServerShell, &shell);
        shell.m_nNextClientFxId = 41;
        m_Engine.ClearCaptures();
        const uint32_t nFirst = CreateClientFXOnObject(pObject->m_hObject, "ShieldHit", 2);
        const uint32_t nSecond = CreateClientFXAtPos(Vector{7, 8, 9}, "Vanish", 1);
        EXPECT_EQ(nFirst, 41u);
        EXPECT_EQ(nSecond, 42u);
        // The counter is the shell's, shared with every other effect sender.
        EXPECT_EQ(NextClientFxId(), 43u);
        shell.m_nNextClientFxId = -1;
        EXPECT_EQ(NextClientFxId(), 0xFFFFFFFFu);
        EXPECT_EQ(NextClientFxId(), 1u);
    }
    // Without a shell there is no counter: the id is 0, the name plain text.
    EXPECT_EQ(CreateClientFXAtPos(Vector{7, 8, 9}, "Vanish", 1), 0u);

    const auto& effects = m_Engine.EffectMessages();
    ASSERT_EQ(effects.size(), 3u);
    struct Expect {
        Vector vPos;
        const char* sName;
        uint32_t nId, dwFlags;
        ObjHandle hObject;  // 0: none written
    };
    const Expect expect[] = {{{1, 2, 3}, "ShieldHit", 41, 2, pObject->m_hObject},
                             {{7, 8, 9}, "Vanish", 42, 1, 0},
                             {{7, 8, 9}, "Vanish", 0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(effects[i].m_Kind, engine::CapturedMessage::Kind::PointEffect);
        EXPECT_EQ(effects[i].m_vPos.y, expect[i].vPos.y);
        // Read the payload back through the engine's own reader.
        MessageHandle hRead = 0;
        ASSERT_EQ(m_Engine.Utility()->NewMessage(&hRead, 1024), 0u);
        m_Engine.WriteData(hRead, effects[i].m_Data.data(),
                           static_cast<uint32_t>(effects[i].m_Data.size()));
        m_Engine.ResetReadPos(hRead);
        EXPECT_EQ(m_Engine.ReadByte(hRead), SFX_CLIENTFX_BYNAME);
        EXPECT_EQ(m_Engine.ReadDWord(hRead), expect[i].nId);
        char sName[64];
        m_Engine.ReadString(hRead, sName, sizeof(sName));
        EXPECT_STREQ(sName, expect[i].sName);
        EXPECT_EQ(m_Engine.ReadDWord(hRead), expect[i].dwFlags);
        Vector vPos;
        m_Engine.ReadVector(hRead, &vPos);
        EXPECT_EQ(vPos.x, expect[i].vPos.x);
        EXPECT_EQ(vPos.z, expect[i].vPos.z);
        if (expect[i].hObject) {
            EXPECT_EQ(m_Engine.ReadObject(hRead), expect[i].hObject);
        }
        EXPECT_EQ(m_Engine.GetMessageBytesLeft(hRead), 0u);
        m_Engine.ReleaseMessage(hRead);
    }
}

// ---------------------------------------------------------------------------
// Spawning

TEST_F(UtilityWorld, SpawnFromStringSplitsClassAndProperties)
{
    const Vector vPos{10, 20, 30}, vVel{1, -2, 3};
    Rotation rRot;
    m_Engine.RotationFromDirection(&rRot, Vector{1, 0, 0}, nullptr);

    const ObjHandle hObject =
        SpawnObjectFromString("CProbeKind Name Crate7;Pos 1 1 1", vPos, rRot, vVel);
    ASSERT_NE(hObject, 0u);
    EXPECT_STREQ(m_Engine.GetNameOf(hObject), "Crate7");
    EXPECT_EQ(m_Engine.GetClassOf(hObject), m_Engine.FindClass("CProbeKind"));
    Vector v;
    m_Engine.GetVelocity(hObject, &v);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.0f);

    // A class alone is enough; unknown classes and null texts make nothing.
    EXPECT_NE(SpawnObjectFromString("CProbe", vPos, rRot, vVel), 0u);
    const size_t nLive = m_Engine.LiveObjectCount();
    EXPECT_EQ(SpawnObjectFromString("NoSuchClass Name X", vPos, rRot, vVel), 0u);
    EXPECT_EQ(SpawnObjectFromString("cprobe Name X", vPos, rRot, vVel),
              0u);  // class names are exact
    EXPECT_EQ(SpawnObjectFromString(nullptr, vPos, rRot, vVel), 0u);
    EXPECT_EQ(m_Engine.LiveObjectCount(), nLive);

    // A text longer than 1024 characters is cut, not overrun.
    const std::string sLong = "CProbe Name " + std::string(3000, 'x');
    EXPECT_NE(SpawnObjectFromString(sLong.c_str(), vPos, rRot, vVel), 0u);

    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    EXPECT_NE(SpawnObjectHandle(m_Engine.FindClass("CProbe"), &rec), 0u);
    EXPECT_EQ(SpawnObjectHandle(0, &rec), 0u);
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

TEST_F(UtilityWorld, CreateSpellInstanceOfAnUnknownTalentMakesNothing)
{
    const size_t nLive = m_Engine.LiveObjectCount();
    EXPECT_EQ(CreateSpellInstance(0, "FIRE_BALL", Vector{}, 0, Vector{}), nullptr);
    EXPECT_EQ(m_Engine.LiveObjectCount(), nLive);
}

TEST_F(UtilityWorld, ConsoleVarFloatOrFallsBackToTheDefault)
{
    m_Engine.SetConsoleVar("GoodVar", "2.5");
    EXPECT_FLOAT_EQ(ConsoleVarFloatOr("GoodVar", 7.0f), 2.5f);
    EXPECT_FLOAT_EQ(ConsoleVarFloatOr("MissingVar", 7.0f), 7.0f);
    EXPECT_FLOAT_EQ(ConsoleVarFloatOr(nullptr, 7.0f), 7.0f);
}

}  // namespace
