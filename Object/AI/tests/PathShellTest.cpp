// The path graph at world start as the server shell builds it: cleared
// before the level's objects exist, built from its path points after.
#include "AI/PathMgr.h"
#include "AI/PathPoint.h"
#include "tests/ShellTestWorld.h"

#include <string>

namespace {

using shell_test::ShellWorld;

class PathShellTest : public ShellWorld {
protected:
    void SetUp() override
    {
        ShellWorld::SetUp();
        RegisterTestClasses({&CLASS_RECORD(CPathPoint)});
    }
    void TearDown() override
    {
        ShellWorld::TearDown();
        g_PathMgr.Clear();
    }
    static void WriteWorld(const char* sName, const std::string& sText)
    {
        shell_test::WriteText(DeployDir() / "run" / (std::string(sName) + ".dat"), sText);
    }
};

TEST_F(PathShellTest, EveryWorldStartBuildsTheGraphAfresh)
{
    const std::string kFloor = "bounds -1000 -100 -1000 1000 500 1000\n"
                               "box -1000 -10 -1000 1000 0 1000\n";
    WriteWorld("paths1", kFloor + "object CPathPoint\nName A\nPos 0 40 0\nAutoLink 1\nend\n"
                                  "object CPathPoint\nName B\nPos 500 40 0\nAutoLink 1\nend\n");
    WriteWorld("paths2", kFloor + "object CPathPoint\nName C\nPos 0 40 0\nend\n");
    ASSERT_NE(CreateShell(0), nullptr);

    ASSERT_EQ(m_Engine.LoadLevel("paths1", LOADLEVEL_NORMAL), 0u);
    ASSERT_TRUE(g_PathMgr.IsBuilt());
    EXPECT_EQ(g_PathMgr.GetNodeCount(), 2);
    EXPECT_EQ(g_PathMgr.FindNodeByName("B"), 0);
    EXPECT_EQ(g_PathMgr.GetEdgeCount(), 2u);
    EXPECT_FLOAT_EQ(g_PathMgr.GetWorldMax().x, 1000.0f);
    // The points left the world once the level had started.
    EXPECT_EQ(s_PathPoints.m_nCount, 0);
    EXPECT_EQ(FirstNamed("A"), 0u);

    ASSERT_EQ(m_Engine.LoadLevel("paths2", LOADLEVEL_NORMAL), 0u);
    EXPECT_EQ(g_PathMgr.GetNodeCount(), 1);
    EXPECT_EQ(g_PathMgr.FindNodeByName("C"), 0);
    EXPECT_EQ(g_PathMgr.FindNodeByName("A"), PATHNODE_NONE);
    EXPECT_EQ(g_PathMgr.GetEdgeCount(), 0u);

    // A level loaded without its objects (a saved game's) has no points: an
    // empty graph.
    ASSERT_EQ(m_Engine.LoadLevel("paths1", LOADLEVEL_NOOBJECTS), 0u);
    EXPECT_TRUE(g_PathMgr.IsBuilt());
    EXPECT_EQ(g_PathMgr.GetNodeCount(), 0);
}

}  // namespace
