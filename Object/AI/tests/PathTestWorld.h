#pragma once
// What the path graph's tests share: the engine with the whole module, an AI
// attribute file with the path graph's keys, worlds written from path
// points and boxes, objects that stand in the way of links, and the graph
// built as the server shell builds it at world start.
#include "AI/PathMgr.h"
#include "AI/PathPoint.h"
#include "ButeMgr.h"
#include "Framework/QelBase.h"
#include "tests/EngineTestWorld.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace path_test {

inline const char kAIButesText[] = "[General]\n"
                                   "MaxAutoLinkY = 128.0\n"
                                   "MaxAutoLinkDist = 1000.0\n";

// A level 8,000 units across with a floor whose top is y = 0.
inline const char kFloor[] = "bounds -4000 -100 -4000 4000 1000 4000\n"
                             "box -4000 -20 -4000 4000 0 4000\n";

// One path point of a world text; sProps holds further "Name value" lines.
inline std::string Point(const char* sName, float x, float y, float z,
                         const std::string& sProps = "")
{
    char sHead[256];
    std::snprintf(sHead, sizeof(sHead), "object CPathPoint\nName %s\nPos %g %g %g\n", sName, x, y,
                  z);
    return sHead + sProps + "end\n";
}
// An auto-linking point.
inline std::string AutoPoint(const char* sName, float x, float y, float z,
                             const std::string& sProps = "")
{
    return Point(sName, x, y, z, "AutoLink 1\n" + sProps);
}
// A static wall box.
inline std::string Wall(float x0, float y0, float z0, float x1, float y1, float z1)
{
    char s[256];
    std::snprintf(s, sizeof(s), "box %g %g %g %g %g %g\n", x0, y0, z0, x1, y1, z1);
    return s;
}

// A game object of no behaviour, registered as "CDoor" while the module has
// no door class of its own.
class TestDoor : public CQelBase {};

class PathWorld : public engine_test::ModuleWorld {
protected:
    void SetUp() override
    {
        ModuleWorld::SetUp();
        g_AIButes.ParseMemory("AIButes", kAIButesText, std::strlen(kAIButesText));
        g_PathMgr.Clear();
    }
    void TearDown() override
    {
        g_PathMgr.Clear();
        ModuleWorld::TearDown();
        g_AIButes.ParseMemory("", "", 0);
    }

    // Loads a world as the engine does (its path points are made) without
    // building the graph yet.
    void LoadWorld(const std::string& sText)
    {
        g_PathMgr.Clear();
        ASSERT_EQ(m_Engine.LoadWorldText("pathtest", sText.c_str()), 0u);
    }
    // Builds the graph over the level's bounds, as at world start.
    void Build(CPathMgr& mgr = g_PathMgr)
    {
        Vector vMin, vMax;
        m_Engine.GetLevelBounds(&vMin, &vMax);
        mgr.BuildGraph(vMin, vMax);
    }
    void LoadAndBuild(const std::string& sText)
    {
        LoadWorld(sText);
        Build();
    }

    // A solid object of the class with a box of half size vDims at vPos.
    ObjHandle SpawnBlocker(const char* sClass, Vector vPos, Vector vDims)
    {
        CObjectCreateRecord rec = VisibleRecord("blocker", vPos);
        rec.m_dwFlags |= OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID;
        BaseClass* pObject = SpawnFrom(sClass, &rec);
        EXPECT_NE(pObject, nullptr) << sClass;
        if (pObject == nullptr)
            return 0;
        const ObjHandle h = m_Engine.HandleOf(pObject);
        m_Engine.SetExtents(h, vDims);
        m_Engine.SetObjFlags(h, m_Engine.GetObjFlags(h) | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID);
        return h;
    }
    // Registers a test door class unless the module has its own.
    void EnsureDoorClass()
    {
        if (m_Engine.FindClass("CDoor") != 0)
            return;
        static PropertyEntry s_Props[1];
        static ClassRecord s_Door{};
        engine_test::FillNoProperties(s_Props);
        engine_test::FillTestClass<TestDoor>(&s_Door, "CDoor", &CLASS_RECORD(CQelBase), s_Props, 1);
        RegisterTestClasses({&s_Door});
    }

    static uint16_t Index(const char* sName, const CPathMgr& mgr = g_PathMgr)
    {
        return mgr.FindNodeByName(sName);
    }
    // The edge from a to b, or null.
    static const CPathEdge* Edge(uint16_t a, uint16_t b, const CPathMgr& mgr = g_PathMgr)
    {
        const CPathNode* pNode = mgr.GetNode(a);
        for (const CPathEdge* p = pNode ? pNode->m_pEdges : nullptr; p; p = p->m_pNext)
            if (p->m_nTo == b)
                return p;
        return nullptr;
    }
    static int EdgeCount(uint16_t a, uint16_t b, const CPathMgr& mgr = g_PathMgr)
    {
        int n = 0;
        const CPathNode* pNode = mgr.GetNode(a);
        for (const CPathEdge* p = pNode ? pNode->m_pEdges : nullptr; p; p = p->m_pNext)
            n += p->m_nTo == b;
        return n;
    }
    static bool Linked(const char* a, const char* b)
    {
        return Edge(Index(a), Index(b)) != nullptr && Edge(Index(b), Index(a)) != nullptr;
    }
};

}  // namespace path_test
