// The spawner: timed spawning with its count, START and STOP, spawning on a
// trigger at the spawner or at the sender, the velocity, the sound, and its
// save block.
#include "Framework/Spawner.h"
#include "Framework/TriggerMsgs.h"
#include "tests/TriggerTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trigger_test;

namespace {

class SpawnerTest : public TriggerWorld {
protected:
    std::vector<ClassRecord*> ExtraClasses() override
    {
        return {&CLASS_RECORD(CQelBase), &CLASS_RECORD(CSpawner)};
    }

    // A world with one spawner "Sp1" at (10, 20, 30) that spawns TestReceiver
    // objects named "Child"; sExtra adds property lines.
    bool LoadSpawner(const std::string& sExtra,
                     const std::string& sSpawn = "TestReceiver Name Child")
    {
        std::string text = "object CSpawner\nName Sp1\nPos 10 20 30\nSpawnObject " + sSpawn + "\n" +
                           sExtra + "end\n";
        if (!LoadWorld(text))
            return false;
        m_hSpawner = FirstNamed("Sp1");
        return m_hSpawner != 0;
    }

    ObjHandle FirstNamed(const char* sName)
    {
        ObjListHandle hList = m_Engine.ListObjectsNamed(sName);
        ObjHandle h = m_Engine.GetObjectListCount(hList) ? m_Engine.GetObjectListItem(hList, 0) : 0;
        m_Engine.FreeObjectList(hList);
        return h;
    }

    int CountNamed(const char* sName)
    {
        ObjListHandle hList = m_Engine.ListObjectsNamed(sName);
        int n = static_cast<int>(m_Engine.GetObjectListCount(hList));
        m_Engine.FreeObjectList(hList);
        return n;
    }

    // Children after each of nFrames frames of 0.25 s.
    std::vector<int> ChildrenPerFrame(int nFrames)
    {
        std::vector<int> counts;
        for (int i = 0; i < nFrames; ++i) {
            m_Engine.RunFrame();
            counts.push_back(CountNamed("Child"));
        }
        return counts;
    }

    CSpawner* Spawner() { return static_cast<CSpawner*>(Object(m_hSpawner)); }

    ObjHandle m_hSpawner = 0;
};

TEST_F(SpawnerTest, TimedSpawningFollowsTheCountAndTheRate)
{
    struct Case {
        const char* sName;
        std::string sProps;
        std::vector<int> children;  // after each frame of 0.25 s
    };
    const Case cases[] = {
        {"count 3",
         "StartActive 1\nRespawnCount 3\nRespawnRate 0.5\n",
         {0, 1, 1, 2, 2, 3, 3, 3, 3, 3}},
        {"count 0",
         "StartActive 1\nRespawnCount 0\nRespawnRate 0.5\n",
         {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"no limit", "StartActive 1\nRespawnRate 0.5\n", {0, 1, 1, 2, 2, 3, 3, 4, 4, 5}},
        {"rate 1", "StartActive 1\nRespawnCount 2\n", {0, 0, 0, 1, 1, 1, 1, 2, 2, 2}},
        {"inactive", "RespawnCount 3\nRespawnRate 0.5\n", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        ASSERT_TRUE(LoadSpawner(c.sProps));
        EXPECT_EQ(ChildrenPerFrame(static_cast<int>(c.children.size())), c.children);
        EXPECT_TRUE(m_Engine.GetRenderFlags(m_hSpawner) & RENDERFLAG_HIDDEN);
    }
}

TEST_F(SpawnerTest, StartAndStopDriveTheTimer)
{
    ASSERT_TRUE(LoadSpawner("RespawnCount 0\nRespawnRate 0.5\n"));
    EXPECT_EQ(m_Engine.GetActivityMode(m_hSpawner), ACTIVITY_IDLETIMEOUT);
    EXPECT_EQ(m_Engine.GetIdleTimeout(m_hSpawner), 1.0f);

    // A count that has run out: START spawns once more, at the next timed update.
    SendTriggerTextByName(nullptr, "Sp1", "start");
    EXPECT_EQ(m_Engine.GetIdleTimeout(m_hSpawner), 0.0f);
    EXPECT_EQ(ChildrenPerFrame(6), (std::vector<int>{0, 1, 1, 1, 1, 1}));
    SendTriggerTextByName(nullptr, "Sp1", "START");
    EXPECT_EQ(ChildrenPerFrame(6), (std::vector<int>{1, 2, 2, 2, 2, 2}));

    // Without limit until STOP.
    ASSERT_TRUE(LoadSpawner("RespawnRate 0.5\n"));
    SendTriggerTextByName(nullptr, "Sp1", "START");
    EXPECT_EQ(ChildrenPerFrame(4), (std::vector<int>{0, 1, 1, 2}));
    SendTriggerTextByName(nullptr, "Sp1", "Stop");
    EXPECT_EQ(m_Engine.GetIdleTimeout(m_hSpawner), 1.0f);
    EXPECT_EQ(ChildrenPerFrame(6), (std::vector<int>(6, 2)));
}

TEST_F(SpawnerTest, AnyOtherTriggerSpawnsOnceWithTheVelocityAndSound)
{
    ASSERT_TRUE(
        LoadSpawner("MinVelocity 1 2 3\nMaxVelocity 1 2 3\nSound spawn.wav\nSoundRadius 750\n"));
    ObjHandle hSwitch = Spawn("TestReceiver", "Switch");
    m_Engine.PlaceObject(hSwitch, Vector{-5, 0, 5});

    SendTriggerTextByName(Object(hSwitch), "Sp1", "GO");
    SendTriggerTextByName(Object(hSwitch), "Sp1", "");
    ASSERT_EQ(CountNamed("Child"), 2);
    ObjHandle hChild = FirstNamed("Child");
    Vector vPos, vVel;
    m_Engine.GetPosition(hChild, &vPos);
    m_Engine.GetVelocity(hChild, &vVel);
    EXPECT_EQ(vPos.x, 10.0f);
    EXPECT_EQ(vPos.y, 20.0f);
    EXPECT_EQ(vPos.z, 30.0f);
    EXPECT_EQ(vVel.x, 1.0f);
    EXPECT_EQ(vVel.y, 2.0f);
    EXPECT_EQ(vVel.z, 3.0f);

    ASSERT_EQ(m_Engine.Sounds().size(), 2u);
    const CSoundRequest& req = m_Engine.Sounds()[0].m_Request;
    EXPECT_STREQ(req.m_sFile, "spawn.wav");
    EXPECT_EQ(req.m_fOuterRadius, 750.0f);
    EXPECT_EQ(req.m_vPosition.x, 10.0f);
    EXPECT_FALSE(req.m_dwFlags & SOUNDREQ_LOOP);

    // With "UseTriggerObjPos" the object appears at the sender.
    ASSERT_TRUE(LoadSpawner("UseTriggerObjPos 1\nMinVelocity -10 0 0\nMaxVelocity 10 0 5\n"));
    hSwitch = Spawn("TestReceiver", "Switch");
    m_Engine.PlaceObject(hSwitch, Vector{-5, 0, 5});
    SendTriggerTextByName(Object(hSwitch), "Sp1", "GO");
    hChild = FirstNamed("Child");
    ASSERT_NE(hChild, 0u);
    m_Engine.GetPosition(hChild, &vPos);
    EXPECT_EQ(vPos.x, -5.0f);
    EXPECT_EQ(vPos.z, 5.0f);
    m_Engine.GetVelocity(hChild, &vVel);
    EXPECT_GE(vVel.x, -10.0f);
    EXPECT_LE(vVel.x, 10.0f);
    EXPECT_EQ(vVel.y, 0.0f);
    EXPECT_GE(vVel.z, 0.0f);
    EXPECT_LE(vVel.z, 5.0f);
    // Without a sender the spawner's own place is used.
    SendTriggerTextByName(nullptr, "Sp1", "GO");
    EXPECT_EQ(CountNamed("Child"), 2);
}

TEST_F(SpawnerTest, UnknownClassCreatesNothingButPlaysTheSound)
{
    ASSERT_TRUE(LoadSpawner("Sound spawn.wav\n", "NoSuchClass Name Child"));
    EXPECT_TRUE(Spawner()->Spawn(0));
    EXPECT_EQ(CountNamed("Child"), 0);
    EXPECT_EQ(m_Engine.Sounds().size(), 1u);

    // No spawn text: nothing at all.
    ASSERT_TRUE(LoadWorld("object CSpawner\nName Sp1\nSound spawn.wav\nend\n"));
    m_hSpawner = FirstNamed("Sp1");
    size_t nSounds = m_Engine.Sounds().size();
    EXPECT_FALSE(Spawner()->Spawn(0));
    EXPECT_EQ(m_Engine.Sounds().size(), nSounds);
}

TEST_F(SpawnerTest, LongSpawnTextsAreCut)
{
    // Only the first 200 characters of the spawn text are used: a property
    // beyond them is lost, the object is still made.
    std::string head = "TestReceiver Skin " + std::string(170, 's') + ";";
    ASSERT_TRUE(LoadSpawner("", head + "Name Short"));
    EXPECT_TRUE(Spawner()->Spawn(0));
    EXPECT_EQ(CountNamed("Short"), 1);

    std::string longText = "TestReceiver Skin " + std::string(190, 's') + ";Name Child";
    ASSERT_TRUE(LoadSpawner("", longText));
    size_t nBefore = m_Engine.LiveObjectCount();
    EXPECT_TRUE(Spawner()->Spawn(0));
    EXPECT_EQ(m_Engine.LiveObjectCount(), nBefore + 1);
    EXPECT_EQ(CountNamed("Child"), 0);
}

TEST_F(SpawnerTest, SaveBlockRoundTrips)
{
    ASSERT_TRUE(LoadSpawner(
        "MinVelocity 1 2 3\nMaxVelocity 4 5 6\nSound s.wav\nSoundRadius 250\nUseTriggerObjPos 1\n"
        "StartActive 1\nRespawnCount 7\nRespawnRate 2.5\nCanBeAttacked 0\n"));
    MessageHandle hMsg = 0;
    ASSERT_EQ(g_pEngine->Utility()->NewMessage(&hMsg, 8192), 0u);
    m_Engine.SendEngineMessage(m_hSpawner, ENGMSG_SAVE, EngineHandleToData(hMsg), 0.0f);
    m_Engine.ResetReadPos(hMsg);

    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    CopyRecordText(rec.m_sName, "Sp2");
    BaseClass* pCopy = m_Engine.SpawnObject(m_Engine.FindClass("CSpawner"), &rec);
    ASSERT_NE(pCopy, nullptr);
    m_Engine.SendEngineMessage(pCopy->m_hObject, ENGMSG_LOAD, EngineHandleToData(hMsg), 0.0f);
    m_Engine.ReleaseMessage(hMsg);

    const CSpawner* a = Spawner();
    const auto* b = static_cast<const CSpawner*>(pCopy);
    EXPECT_STREQ(m_Engine.GetText(b->m_hSound), "s.wav");
    EXPECT_STREQ(m_Engine.GetText(b->m_hSpawnObject), "TestReceiver Name Child");
    EXPECT_EQ(b->m_vMinVelocity.z, a->m_vMinVelocity.z);
    EXPECT_EQ(b->m_vMaxVelocity.x, 4.0f);
    EXPECT_EQ(b->m_fSoundRadius, 250.0f);
    EXPECT_EQ(b->m_fRespawnRate, 2.5f);
    EXPECT_EQ(b->m_bUseTriggerObjPos, 1);
    EXPECT_EQ(b->m_bStartActive, 1);
    EXPECT_EQ(b->m_nRespawnCount, 7);
    EXPECT_EQ(b->m_bCanBeAttacked, 0);

    // Texts saved empty come back as none.
    ClearCreateRecord(&rec);
    BaseClass* pEmpty = m_Engine.SpawnObject(m_Engine.FindClass("CSpawner"), &rec);
    ASSERT_EQ(g_pEngine->Utility()->NewMessage(&hMsg, 8192), 0u);
    m_Engine.SendEngineMessage(pEmpty->m_hObject, ENGMSG_SAVE, EngineHandleToData(hMsg), 0.0f);
    m_Engine.ResetReadPos(hMsg);
    m_Engine.SendEngineMessage(pCopy->m_hObject, ENGMSG_LOAD, EngineHandleToData(hMsg), 0.0f);
    m_Engine.ReleaseMessage(hMsg);
    EXPECT_EQ(b->m_hSound, 0u);
    EXPECT_EQ(b->m_hSpawnObject, 0u);
    EXPECT_EQ(b->m_nRespawnCount, -1);
}

}  // namespace
