// Portals declared in world files (each level starts with its own) and the
// attachments and portal flags a saved-objects stream keeps.
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace enginetest;

namespace {

using PortalList = std::vector<std::pair<std::string, uint32_t>>;

PortalList SortedPortals(const engine::Engine& eng)
{
    PortalList out = eng.ListPortals();
    std::sort(out.begin(), out.end());
    return out;
}

ObjHandle Named(engine::Engine& eng, const char* sName)
{
    const ObjListHandle h = eng.ListObjectsNamed(sName);
    const ObjHandle o = eng.GetObjectListCount(h) > 0 ? eng.GetObjectListItem(h, 0) : 0;
    eng.FreeObjectList(h);
    return o;
}

// Two probes: "Parent" and "Child", a portal open and one closed.
constexpr char kWorld[] = "portal gate 1\n"
                          "portal hatch 4\n"
                          "object Probe\nName Parent\nPos 0 0 0\nend\n"
                          "object Probe\nName Child\nPos 50 0 0\nend\n"
                          "object Probe\nName Loner\nPos -50 0 0\nend\n";

TEST(Portals, DeclaredByTheWorldAndResetByTheNextLevel)
{
    ResetLog();
    engine::Engine eng;
    RegisterAll(eng);
    ASSERT_EQ(eng.LoadWorldText("first", kWorld), 0u);
    EXPECT_EQ(SortedPortals(eng), (PortalList{{"gate", 1u}, {"hatch", 4u}}));
    eng.SetPortalState("hatch", 5);
    EXPECT_EQ(eng.GetPortalState("hatch"), 5u);

    // The next level has its own portals only: nothing of the first is kept.
    ASSERT_EQ(eng.LoadWorldText("second", "portal door 0\n"), 0u);
    EXPECT_EQ(SortedPortals(eng), (PortalList{{"door", 0u}}));
    EXPECT_EQ(eng.GetPortalState("hatch"), 0u);
    ASSERT_EQ(eng.LoadWorldText("third", ""), 0u);
    EXPECT_TRUE(eng.ListPortals().empty());
    eng.EndWorld();
}

// Bad portal lines are refused with the line named, and no level starts.
TEST(Portals, BadPortalLinesAreRefused)
{
    for (const char* sLine : {"portal\n", "portal gate\n", "portal gate x\n", "portal gate -1\n",
                              "portal gate 1 2\n", "portal gate 1e20\n"}) {
        ResetLog();
        engine::Engine eng;
        RegisterAll(eng);
        EXPECT_NE(eng.LoadWorldText("bad", sLine), 0u) << sLine;
        EXPECT_TRUE(eng.ListPortals().empty()) << sLine;
        eng.EndWorld();
    }
}

// A saved stream keeps attachments between saved objects (node, offset,
// rotation) and the portal flags; restoring puts both back. An attachment
// to an object that was not saved is dropped.
TEST(SaveStreams, AttachmentsAndPortalFlagsComeBack)
{
    namespace fs = std::filesystem;
    const fs::path dir = TempFolder("engine_attach_save_test");
    fs::remove_all(dir);
    fs::create_directories(dir);
    ResetLog();
    Rotation rQuarter{};
    {
        engine::Engine eng;
        RegisterAll(eng);
        eng.SetDiskFolder(dir.string());
        ASSERT_EQ(eng.LoadWorldText("w", kWorld), 0u);
        eng.StartLevel();
        eng.RunFrames(2);
        const ObjHandle parent = Named(eng, "Parent"), child = Named(eng, "Child"),
                        loner = Named(eng, "Loner");
        eng.RotationFromAngles(&rQuarter, 0.0f, 3.14159265f / 2.0f, 0.0f);
        ASSERT_EQ(eng.AttachObject(parent, child, nullptr, {0, 10, 20}, rQuarter, nullptr), 0u);
        ASSERT_EQ(eng.AttachObject(child, loner, nullptr, {0, 0, 5}, Rotation{}, nullptr), 0u);
        eng.SetPortalState("gate", 0);
        eng.SetPortalState("hatch", 0x41);

        const ObjListHandle list = eng.NewObjectList();
        eng.AppendToObjectList(list, child);  // the child before its parent
        eng.AppendToObjectList(list, parent);
        CEngineStream* s = nullptr;
        ASSERT_EQ(eng.Utility()->OpenDiskFile("game.sav", "wb", &s), 0u);
        ASSERT_EQ(eng.WriteObjectsToStream(s, list, nullptr, 1), 0u);
        s->Release();
        eng.FreeObjectList(list);
        eng.EndWorld();
    }
    engine::Engine eng;
    RegisterAll(eng);
    eng.SetDiskFolder(dir.string());
    // The level is loaded again with its declared flags, then the save's
    // flags are put back.
    ASSERT_EQ(eng.LoadWorldText("w", kWorld, LOADLEVEL_NOOBJECTS), 0u);
    EXPECT_EQ(eng.GetPortalState("gate"), 1u);
    CEngineStream* s = nullptr;
    ASSERT_EQ(eng.Utility()->OpenDiskFile("game.sav", "rb", &s), 0u);
    ASSERT_EQ(eng.ReadObjectsFromStream(s, nullptr, 1), 0u);
    s->Release();
    EXPECT_EQ(SortedPortals(eng), (PortalList{{"gate", 0u}, {"hatch", 0x41u}}));

    const ObjHandle parent = Named(eng, "Parent"), child = Named(eng, "Child");
    ASSERT_NE(parent, 0u);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(Named(eng, "Loner"), 0u);
    EXPECT_NE(eng.FindAttachmentOf(parent, child), 0u);
    // The child rides its parent with the saved offset and rotation.
    eng.PlaceObject(parent, {100, 0, 0});
    Vector v{};
    eng.GetPosition(child, &v);
    EXPECT_NEAR(v.x, 100.0f, 1e-3f);
    EXPECT_NEAR(v.y, 10.0f, 1e-3f);
    EXPECT_NEAR(v.z, 20.0f, 1e-3f);
    Rotation r{};
    eng.GetOrientation(child, &r);
    EXPECT_NEAR(
        std::fabs(r.x * rQuarter.x + r.y * rQuarter.y + r.z * rQuarter.z + r.w * rQuarter.w), 1.0f,
        1e-4f);
    eng.EndWorld();
    ResetLog();
    fs::remove_all(dir);
}

}  // namespace
