#include "AI/PathPoint.h"

#include "AI/tests/PathTestWorld.h"

#include <string>
#include <vector>

namespace {

using path_test::PathWorld;

class PathPointTest : public PathWorld {
protected:
    // The one path point of a world made of that point alone.
    CPathPoint* LoadPoint(const std::string& sProps)
    {
        LoadWorld(path_test::Point("P", 0, 40, 0, sProps));
        return s_PathPoints.Last();
    }
};

TEST_F(PathPointTest, ClassRecordListsThePropertiesInTheirOrder)
{
    const ClassRecord& r = CLASS_RECORD(CPathPoint);
    EXPECT_STREQ(r.m_pParent->m_sName, "CQelBase");
    EXPECT_EQ(r.m_dwFlags, 8u);
    ASSERT_EQ(r.m_nProperties, 28);
    std::vector<std::string> names;
    for (int i = 0; i < r.m_nProperties; ++i)
        names.push_back(r.m_pProperties[i].m_sName);
    const std::vector<std::string> expected = {
        "PointFlags",  "Locked",        "Cover",         "Strategic",    "Exit",
        "Dangerous",   "Dims",          "AutoLink",      "AutoLinkDims", "Connection1",
        "CostFactor1", "Connection2",   "CostFactor2",   "Connection3",  "CostFactor3",
        "Connection4", "CostFactor4",   "Connection5",   "CostFactor5",  "Connection6",
        "CostFactor6", "Connection7",   "CostFactor7",   "Connection8",  "CostFactor8",
        "AIKey",       "TriggerTarget", "TriggerMessage"};
    EXPECT_EQ(names, expected);

    const PropertyEntry* p = r.m_pProperties;
    EXPECT_EQ(p[0].m_nType, PROPTYPE_LONGINT);
    EXPECT_EQ(p[0].m_nFlags, PROPFLAG_GROUP | PROPFLAG_GROUP1);
    EXPECT_EQ(p[1].m_nType, PROPTYPE_BOOL);
    EXPECT_EQ(p[1].m_nFlags, PROPFLAG_GROUP1);
    EXPECT_EQ(p[6].m_nType, PROPTYPE_VECTOR);
    EXPECT_EQ(p[6].m_nFlags, PROPFLAG_DIMS);
    EXPECT_FLOAT_EQ(p[6].m_vDefault.x, 16.0f);
    EXPECT_EQ(p[8].m_nFlags, PROPFLAG_DIMS);
    EXPECT_FLOAT_EQ(p[8].m_vDefault.y, 0.0f);
    EXPECT_EQ(p[9].m_nType, PROPTYPE_STRING);
    EXPECT_EQ(p[9].m_nFlags, PROPFLAG_OBJECTLINK);
    EXPECT_EQ(p[10].m_nType, PROPTYPE_REAL);
    EXPECT_FLOAT_EQ(p[10].m_fDefault, 1.0f);
    EXPECT_EQ(p[25].m_nType, PROPTYPE_BOOL);
    EXPECT_EQ(p[27].m_nType, PROPTYPE_STRING);
}

TEST_F(PathPointTest, PropertiesBecomeFlagsBoxesAndConnections)
{
    struct Connection {
        std::string sName;
        float fFactor;
    };
    struct Case {
        const char* sWhat;
        std::string sProps;
        uint16_t nFlags;
        std::vector<Connection> connections;
    };
    const Case cases[] = {
        {"Connection3 alone", "Connection3 C\nCostFactor3 2.5\nCostFactor1 9\n", 0, {{"C", 2.5f}}},
        {"CostFactor2 without Connection2", "CostFactor2 4\n", 0, {}},
        {"Locked and Cover", "Locked 1\nCover 1\n", 0x12, {}},
        {"every flag",
         "Locked 1\nCover 1\nStrategic 1\nExit 1\nDangerous 1\nAutoLink 1\n",
         0x7E,
         {}},
        {"eight connections in order",
         "Connection1 A\nConnection2 B\nCostFactor2 2\nConnection3 C\nConnection4 D\n"
         "Connection5 E\nConnection6 F\nCostFactor6 6\nConnection7 G\nConnection8 H\n",
         0,
         {{"A", 1}, {"B", 2}, {"C", 1}, {"D", 1}, {"E", 1}, {"F", 6}, {"G", 1}, {"H", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CPathPoint* pPoint = LoadPoint(c.sProps);
        ASSERT_NE(pPoint, nullptr);
        EXPECT_EQ(pPoint->m_nFlags, c.nFlags);
        ASSERT_EQ(pPoint->GetConnectionCount(), static_cast<int>(c.connections.size()));
        for (size_t i = 0; i < c.connections.size(); ++i) {
            const CPathConnection* pC = pPoint->GetConnection(static_cast<int>(i));
            EXPECT_STREQ(pC->m_sName, c.connections[i].sName.c_str());
            EXPECT_FLOAT_EQ(pC->m_fCostFactor, c.connections[i].fFactor);
        }
    }
}

TEST_F(PathPointTest, BoxesAndTheAIKeyAreRead)
{
    CPathPoint* pPoint = LoadPoint("Dims 8 20 30\nAutoLinkDims 100 50 100\nAIKey 1\n"
                                   "TriggerTarget Door1\nTriggerMessage open now\n");
    ASSERT_NE(pPoint, nullptr);
    EXPECT_FLOAT_EQ(pPoint->m_vDims.z, 30.0f);
    EXPECT_FLOAT_EQ(pPoint->m_vAutoLinkDims.y, 50.0f);
    EXPECT_EQ(pPoint->m_bAIKey, 1);
    EXPECT_STREQ(pPoint->m_sTriggerTarget, "Door1");
    EXPECT_STREQ(pPoint->m_sTriggerMessage, "open now");
    EXPECT_EQ(pPoint->m_nNodeIndex, 0xFFFF);
}

TEST_F(PathPointTest, PointMadeByCodeKeepsEveryDefault)
{
    StartWorldText("pathtest", path_test::kFloor);
    CObjectCreateRecord rec = VisibleRecord("Coded", Vector{0, 40, 0});
    auto* pPoint = static_cast<CPathPoint*>(SpawnFrom("CPathPoint", &rec));
    ASSERT_NE(pPoint, nullptr);
    EXPECT_EQ(pPoint->m_nFlags, 0);
    EXPECT_EQ(pPoint->m_bAIKey, 0);
    EXPECT_FLOAT_EQ(pPoint->m_vDims.x, 16.0f);
    EXPECT_FLOAT_EQ(pPoint->m_vDims.y, 16.0f);
    EXPECT_FLOAT_EQ(pPoint->m_vAutoLinkDims.x, 0.0f);
    EXPECT_EQ(pPoint->GetConnectionCount(), 0);
    EXPECT_EQ(pPoint->m_nNodeIndex, 0xFFFF);
    EXPECT_TRUE(pPoint->m_sTriggerTarget.IsEmpty());

    // From a property string (precreate 2.0) the properties are read.
    CObjectCreateRecord rec2 = VisibleRecord("FromText", Vector{0, 40, 100});
    auto* pRead =
        static_cast<CPathPoint*>(SpawnFrom("CPathPoint", &rec2, "Locked 1;Connection2 A"));
    ASSERT_NE(pRead, nullptr);
    EXPECT_EQ(pRead->m_nFlags, PATHFLAG_LOCKED);
    EXPECT_EQ(pRead->GetConnectionCount(), 1);
}

TEST_F(PathPointTest, PointsJoinTheModuleListInOrderAndLeaveIt)
{
    const int nBefore = s_PathPoints.m_nCount;
    LoadWorld(path_test::Point("A", 0, 40, 0) + path_test::Point("B", 100, 40, 0) +
              path_test::Point("C", 200, 40, 0));
    ASSERT_EQ(s_PathPoints.m_nCount, nBefore + 3);
    std::vector<std::string> newestFirst;
    for (CPathPoint* p = s_PathPoints.Last(); p != nullptr; p = p->Older())
        newestFirst.push_back(m_Engine.GetNameOf(p->m_hObject));
    EXPECT_EQ(newestFirst, (std::vector<std::string>{"C", "B", "A"}));
    m_Engine.DeleteObject(FirstNamed("B"));
    EXPECT_EQ(s_PathPoints.m_nCount, nBefore + 2);
    m_Engine.EndWorld();
    EXPECT_EQ(s_PathPoints.m_nCount, nBefore);
    EXPECT_EQ(s_PathPoints.Last(), nullptr);
}

}  // namespace
