// Saving objects to a stream and restoring them with mapped handles.
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace enginetest;

namespace {

TEST(SaveStreams, ObjectsComeBackWithTheirDataAndMappedHandles)
{
    namespace fs = std::filesystem;
    const fs::path dir = TempFolder("engine_save_test");
    fs::remove_all(dir);
    fs::create_directories(dir);
    ResetLog();
    // Each probe saves its value and the handle of its link target.
    g_Hooks.onEngine = SaveValueAndLink;
    std::vector<int32_t> unsavedDraws;  // the saving engine's draws after the save
    {
        engine::Engine eng;
        RegisterAll(eng);
        eng.SetDiskFolder(dir.string());
        ASSERT_EQ(eng.LoadWorldText("w", "object Probe\nName A\nend\nobject Probe\nName B\nend\n"),
                  0u);
        eng.StartLevel();
        eng.RunFrames(4);
        const ObjListHandle named = eng.ListObjectsNamed("A");
        const ObjHandle a = eng.GetObjectListItem(named, 0);
        eng.FreeObjectList(named);
        const ObjHandle b = eng.NextActiveObject(a);
        Probe* pa = static_cast<Probe*>(eng.ObjectOf(a));
        pa->m_nValue = 41;
        pa->m_Link.m_hOwner = a;
        eng.SetTrackedRef(&pa->m_Link, b);
        eng.SetRenderFlags(a, 0x11);
        eng.ScheduleUpdate(a, 0.5f);

        eng.RandomInt(0, 99);  // the engine's generator has drawn

        const ObjListHandle list = eng.NewObjectList();
        eng.AppendToObjectList(list, b);
        eng.AppendToObjectList(list, a);
        CEngineStream* s = nullptr;
        ASSERT_EQ(eng.Utility()->OpenDiskFile("game.sav", "wb", &s), 0u);
        ASSERT_EQ(eng.WriteObjectsToStream(s, list, nullptr, 1), 0u);
        s->Release();
        eng.FreeObjectList(list);
        for (int i = 0; i < 4; ++i)
            unsavedDraws.push_back(eng.RandomInt(0, 32767));
        eng.EndWorld();
    }
    engine::Engine eng;
    RegisterAll(eng);
    eng.SetDiskFolder(dir.string());
    ASSERT_EQ(eng.LoadWorldText("w", "object Probe\nName A\nend\nobject Probe\nName B\nend\n",
                                LOADLEVEL_NOOBJECTS),
              0u);
    g_Log.clear();
    CEngineStream* s = nullptr;
    ASSERT_EQ(eng.Utility()->OpenDiskFile("game.sav", "rb", &s), 0u);
    ASSERT_EQ(eng.ReadObjectsFromStream(s, nullptr, 1), 0u);
    s->Release();
    const ObjHandle a = FirstNamed(eng, "A"), b = FirstNamed(eng, "B");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    Probe* pa = static_cast<Probe*>(eng.ObjectOf(a));
    EXPECT_EQ(pa->m_nValue, 41);
    EXPECT_EQ(pa->m_Link.m_hTarget, b);  // the saved handle mapped to the new object
    EXPECT_EQ(eng.GetRenderFlags(a), 0x11u);
    EXPECT_NEAR(eng.GetGameTime(), 0.2f, 1e-5f);  // the clock of the save
    // The engine's random draws go on as they did after the save.
    std::vector<int32_t> loadedDraws;
    for (int i = 0; i < 4; ++i)
        loadedDraws.push_back(eng.RandomInt(0, 32767));
    EXPECT_EQ(loadedDraws, unsavedDraws);
    // Precreate (0.0) of each, then every load, then every restored first
    // update (3.0): an object has its saved state before its first update.
    std::vector<std::pair<uint32_t, float>> order;
    for (const LoggedMessage& m : g_Log)
        order.emplace_back(m.m_nId, m.m_fData);
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, float>>{{ENGMSG_PRECREATE, 0.0f},
                                                              {ENGMSG_PRECREATE, 0.0f},
                                                              {ENGMSG_LOAD, 1.0f},
                                                              {ENGMSG_LOAD, 1.0f},
                                                              {ENGMSG_FIRSTUPDATE, 3.0f},
                                                              {ENGMSG_FIRSTUPDATE, 3.0f}}));
    // The pending update survived the save: 0.5 s after the save's clock.
    const int before = pa->m_nUpdates;
    eng.SetFrameTime(0.1f);
    eng.RunFrames(4);
    EXPECT_EQ(pa->m_nUpdates, before);
    eng.RunFrame();
    EXPECT_EQ(pa->m_nUpdates, before + 1);

    // A damaged stream creates nothing.
    ASSERT_EQ(eng.Utility()->OpenDiskFile("bad.sav", "wb", &s), 0u);
    s->Write("ZSAV\1\0\0\0", 8);
    s->Release();
    ASSERT_EQ(eng.Utility()->OpenDiskFile("bad.sav", "rb", &s), 0u);
    const size_t count = eng.LiveObjectCount();
    EXPECT_NE(eng.ReadObjectsFromStream(s, nullptr, 1), 0u);
    s->Release();
    EXPECT_EQ(eng.LiveObjectCount(), count);
    eng.EndWorld();
    ResetLog();
    fs::remove_all(dir);
}

// A model whose file lost animations between the save and the restore: the
// restored object keeps an animation of the model it has now, and frames
// advance it without reading past the model's animations.
TEST(SaveStreams, RestoredAnimationBeyondTheModelFallsBackToItsFirst)
{
    namespace fs = std::filesystem;
    const fs::path dir = TempFolder("engine_save_anim_test");
    fs::remove_all(dir);
    fs::create_directories(dir / "Models");
    ResetLog();
    std::ofstream(dir / "Models" / "Guy.abc")
        << "anim Idle 1.0 1 10 20 10\nanim Walk 1.0 1 10 20 10\nanim Wave 2.0 0 10 20 10\n"
           "key 1.5 WAVED\n";
    {
        engine::Engine eng;
        RegisterAll(eng);
        eng.AddResourceFolder(dir.string());
        eng.SetDiskFolder(dir.string());
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        rec.m_nObjectType = OBJTYPE_MODEL;
        std::strcpy(rec.m_sFilename, "Models\\Guy.abc");
        const ObjHandle h = eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
        ASSERT_NE(h, 0u);
        eng.PlayAnimation(h, eng.FindAnimation(h, "Wave"));
        ASSERT_EQ(eng.CurrentAnimation(h), 2);
        eng.RunFrames(2);
        const ObjListHandle list = eng.NewObjectList();
        eng.AppendToObjectList(list, h);
        CEngineStream* s = nullptr;
        ASSERT_EQ(eng.Utility()->OpenDiskFile("anim.sav", "wb", &s), 0u);
        ASSERT_EQ(eng.WriteObjectsToStream(s, list, nullptr, 0), 0u);
        s->Release();
        eng.FreeObjectList(list);
        eng.EndWorld();
    }
    std::ofstream(dir / "Models" / "Guy.abc") << "anim Idle 0.5 0 10 20 10\nkey 0.25 IDLED\n";
    engine::Engine eng;
    RegisterAll(eng);
    eng.AddResourceFolder(dir.string());
    eng.SetDiskFolder(dir.string());
    eng.SetFrameTime(0.1f);
    CEngineStream* s = nullptr;
    ASSERT_EQ(eng.Utility()->OpenDiskFile("anim.sav", "rb", &s), 0u);
    ASSERT_EQ(eng.ReadObjectsFromStream(s, nullptr, 0), 0u);
    s->Release();
    const ObjHandle h = eng.NextActiveObject(0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(eng.CurrentAnimation(h), 0);
    EXPECT_EQ(eng.AnimationStatus(h) & 1u, 0u);
    Vector box;
    EXPECT_EQ(eng.Utility()->GetAnimationBox(h, eng.CurrentAnimation(h), &box), 0u);
    eng.RunFrames(6);
    const Probe* p = static_cast<const Probe*>(eng.ObjectOf(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_Keys, std::vector<std::string>{"IDLED"});
    EXPECT_EQ(eng.AnimationStatus(h) & 1u, 1u);  // the first animation, not looping, ran out
    eng.EndWorld();
    ResetLog();
    fs::remove_all(dir);
}

}  // namespace
