// A saved game's level object (of class World) comes back onto the level
// object the load made: saves and loads in turn keep one World object, and
// each save holds one World record.
#include "EngineKinds/WorldModel.h"
#include "tests/EngineTestWorld.h"

#include <engine/LoadLevelFlags.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A stream over bytes in memory.
class BytesStream final : public CEngineStream {
public:
    uint32_t Length() override { return static_cast<uint32_t>(m_Bytes.size()); }
    uint32_t Tell() override { return m_nPos; }
    uint32_t Seek(uint32_t nPos) override
    {
        m_nPos = std::min(nPos, Length());
        return 0;
    }
    uint32_t Read(void* p, uint32_t n) override
    {
        n = std::min(n, Length() - m_nPos);
        if (n > 0)
            std::memcpy(p, m_Bytes.data() + m_nPos, n);
        m_nPos += n;
        return n;
    }
    uint32_t Write(const void* p, uint32_t n) override
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_Bytes.insert(m_Bytes.end(), b, b + n);
        m_nPos = Length();
        return n;
    }
    void Release() override {}
    std::vector<uint8_t> m_Bytes;

private:
    uint32_t m_nPos = 0;
};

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
        BytesStream saved;
        ASSERT_EQ(m_Engine.WriteObjectsToStream(&saved, hList, nullptr, 1), 0u);
        m_Engine.FreeObjectList(hList);
        const std::string bytes(saved.m_Bytes.begin(), saved.m_Bytes.end());
        size_t nRecords = 0;
        for (size_t at = bytes.find(kRecord); at != std::string::npos;
             at = bytes.find(kRecord, at + 1))
            ++nRecords;
        EXPECT_EQ(nRecords, 1u);
        ASSERT_EQ(m_Engine.LoadWorldText("w", kWorld, LOADLEVEL_NOOBJECTS), 0u);
        saved.Seek(0);
        ASSERT_EQ(m_Engine.ReadObjectsFromStream(&saved, nullptr, 1), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
        m_Engine.RunFrame();
        EXPECT_EQ(Worlds(), std::vector<ObjHandle>{m_Engine.GetLevelObject()});
    }
}

}  // namespace
