// A saved game's level object (of class World) comes back onto the level
// object the load made: saves and loads in turn keep one World object, and
// each save holds one World record.
#include "EngineKinds/WorldModel.h"
#include "Module/fuzz/FuzzWorld.h"
#include "tests/EngineTestWorld.h"

#include <engine/LoadLevelFlags.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LevelObjectLoadTest : public engine_test::EngineWorld {
protected:
    // The objects of class World, active and asleep.
    std::vector<ObjHandle> Worlds()
    {
        std::vector<ObjHandle> found;
        const auto add = [&](ObjHandle h) {
            if (std::string(m_Engine.GetClassName(m_Engine.GetClassOf(h))) == "World")
                found.push_back(h);
        };
        for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
            add(h);
        for (ObjHandle h = m_Engine.NextInactiveObject(0); h; h = m_Engine.NextInactiveObject(h))
            add(h);
        return found;
    }
    // The stream loaded into the world made afresh without its objects:
    // the level object is the one object of class World after it.
    void LoadExpectingOneWorld(const char* sWorld, fuzz_world::MemoryStream* pSaved)
    {
        ASSERT_EQ(m_Engine.LoadWorldText("w", sWorld, LOADLEVEL_NOOBJECTS), 0u);
        pSaved->Seek(0);
        ASSERT_EQ(m_Engine.ReadObjectsFromStream(pSaved, nullptr, 1), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
        m_Engine.RunFrame();
        EXPECT_EQ(Worlds(), std::vector<ObjHandle>{m_Engine.GetLevelObject()});
    }
};

TEST_F(LevelObjectLoadTest, ASavedLevelObjectComesBackOntoTheOneTheLoadMade)
{
    RegisterTestClasses({&CLASS_RECORD(BaseClass), &CLASS_RECORD(World)});
    const char kWorld[] = "bounds -100 -100 -100 100 100 100\n";
    StartWorldText("w", kWorld);
    ASSERT_EQ(Worlds(), std::vector<ObjHandle>{m_Engine.GetLevelObject()});
    const std::string kRecord("\x05\x00World", 7);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ObjListHandle hList = m_Engine.NewObjectList();
        for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
            m_Engine.AppendToObjectList(hList, h);
        fuzz_world::MemoryStream saved({});
        ASSERT_EQ(m_Engine.WriteObjectsToStream(&saved, hList, nullptr, 1), 0u);
        m_Engine.FreeObjectList(hList);
        const std::string bytes(saved.Bytes().begin(), saved.Bytes().end());
        size_t nRecords = 0;
        for (size_t at = bytes.find(kRecord); at != std::string::npos;
             at = bytes.find(kRecord, at + 1))
            ++nRecords;
        EXPECT_EQ(nRecords, 1u);
        ASSERT_NO_FATAL_FAILURE(LoadExpectingOneWorld(kWorld, &saved));
    }
}

// A stream that holds a second World record (saves of an older build made
// after a load hold one) loads onto the one level object: the further
// record is dropped.
TEST_F(LevelObjectLoadTest, FurtherLevelObjectRecordsOfAStreamAreDropped)
{
    RegisterTestClasses({&CLASS_RECORD(BaseClass), &CLASS_RECORD(World)});
    const char kWorld[] = "bounds -100 -100 -100 100 100 100\n"
                          "object World\nName first\nend\n"
                          "object World\nName second\nend\n";
    StartWorldText("w", kWorld);
    ASSERT_EQ(Worlds().size(), 2u);
    const ObjListHandle hList = m_Engine.NewObjectList();
    for (ObjHandle h : Worlds())
        m_Engine.AppendToObjectList(hList, h);
    fuzz_world::MemoryStream saved({});
    ASSERT_EQ(m_Engine.WriteObjectsToStream(&saved, hList, nullptr, 1), 0u);
    m_Engine.FreeObjectList(hList);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(LoadExpectingOneWorld(kWorld, &saved));
    }
}

}  // namespace
