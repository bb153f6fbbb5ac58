// Console, lists, files, sounds, collisions and rays, clients, module
// connection, random numbers and rotations.
#include "ConsoleService.h"
#include "EngineFixture.h"

#include "WorldFile.h"
#include "runtime/CrtRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace enginetest;

namespace {

class Services : public EngineFixture {
protected:
    ObjHandle Spawn(const char* name, Vector pos, Vector dims = {}, uint32_t flags = 0)
    {
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        std::strcpy(rec.m_sName, name);
        rec.m_vPos = pos;
        rec.m_dwFlags = flags;
        const ObjHandle h = eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
        eng.SetExtents(h, dims);
        return h;
    }
    std::vector<ObjHandle> Items(ObjListHandle l)
    {
        std::vector<ObjHandle> v;
        for (uint32_t i = 0; i < eng.GetObjectListCount(l); ++i)
            v.push_back(eng.GetObjectListItem(l, i));
        eng.FreeObjectList(l);
        return v;
    }
};

TEST_F(Services, ConsoleVariablesCommandsAndLines)
{
    EXPECT_EQ(eng.FindConsoleVar("debuglevel"), 0u);
    EXPECT_STREQ(eng.ConsoleVarText(0), "");
    eng.ExecConsoleCommand("+DebugLevel 2; ShowTriggers 1 ;Say hello there");
    const ConVarHandle d = eng.FindConsoleVar("debuglevel");
    ASSERT_NE(d, 0u);
    EXPECT_EQ(eng.ConsoleVarFloat(d), 2.0f);
    EXPECT_STREQ(eng.ConsoleVarText(eng.FindConsoleVar("Say")), "hello there");
    eng.SetConsoleVar("Say", "");
    EXPECT_NE(eng.FindConsoleVar("Say"), 0u);
    EXPECT_STREQ(eng.ConsoleVarText(eng.FindConsoleVar("Say")), "");
    std::vector<std::string> got;
    eng.AddConsoleCommand("Kick", [&](const std::vector<std::string>& w) { got = w; });
    eng.ExecConsoleCommand("kick 3");
    EXPECT_EQ(got, (std::vector<std::string>{"kick", "3"}));
    eng.ExecConsoleCommand("nosuchthing");
    EXPECT_TRUE(eng.ConsoleHas("Unknown console command 'nosuchthing'"));
    eng.ClearConsoleLines();
    // A host program's console hears every line as it is printed.
    std::vector<std::string> heard;
    eng.SetConsoleListener([&heard](const std::string& line) { heard.push_back(line); });
    eng.ConsolePrintf("a %d\nb", 1);
    eng.ConsolePrintf("%s", std::string(5000, 'x').c_str());
    ASSERT_EQ(eng.ConsoleLines().size(), 3u);
    EXPECT_EQ(eng.ConsoleLines()[1], "b");
    EXPECT_EQ(eng.ConsoleLines()[2].size(), 5000u);
    EXPECT_EQ(heard, eng.ConsoleLines());
    eng.SetConsoleListener(nullptr);
    eng.ConsolePrintf("unheard");
    EXPECT_EQ(heard.size(), 3u);
}

// The console keeps only recent lines: a long run (or a fuzz campaign) does
// not grow it without end, by line count or by bytes.
TEST_F(Services, ConsoleKeepsABoundedTailOfRecentLines)
{
    eng.ClearConsoleLines();
    eng.SetConsoleLineLimit(8);
    for (int i = 1; i <= 50; ++i) {
        eng.ConsolePrintf("line %d", i);
        ASSERT_LE(eng.ConsoleLines().size(), 8u);
    }
    const std::vector<std::string>& lines = eng.ConsoleLines();
    ASSERT_GE(lines.size(), 6u);  // at least three quarters stay
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "line " + std::to_string(50 - lines.size() + 1 + i));
    EXPECT_TRUE(eng.ConsoleHas("line 50"));

    // Bytes: a few long lines push out the old ones; the newest always stays.
    eng.SetConsoleLineLimit(1000, 4000);
    for (int i = 0; i < 10; ++i)
        eng.ConsolePrintf("%s", std::string(1000, static_cast<char>('a' + i)).c_str());
    size_t nBytes = 0;
    for (const std::string& l : eng.ConsoleLines())
        nBytes += l.size();
    EXPECT_LE(nBytes, 4000u);
    EXPECT_EQ(eng.ConsoleLines().back(), std::string(1000, 'j'));
    eng.ConsolePrintf("%s", std::string(9000, 'z').c_str());
    ASSERT_EQ(eng.ConsoleLines().size(), 1u);
    EXPECT_EQ(eng.ConsoleLines().back().size(), 9000u);

    // A lower limit applies at once.
    eng.ClearConsoleLines();
    eng.SetConsoleLineLimit(100, 1u << 20);
    for (int i = 0; i < 40; ++i)
        eng.ConsolePrintf("x%d", i);
    eng.SetConsoleLineLimit(4);
    EXPECT_LE(eng.ConsoleLines().size(), 4u);
    EXPECT_EQ(eng.ConsoleLines().back(), "x39");
}

// A server hosting on the network runs for as long as its operator lets it,
// printing lines at every join: it keeps the lines of the moment only, by
// line count and by bytes, the newest always.
TEST_F(Services, AHostingServerKeepsTheConsoleLinesOfTheMomentOnly)
{
    eng.ClearConsoleLines();
    std::string error;
    ASSERT_EQ(eng.StartNetHost("127.0.0.1", 0, 4, &error), 0u) << error;
    for (int i = 0; i < 5000; ++i) {
        eng.ConsolePrintf("joined %d", i);
        ASSERT_LE(eng.ConsoleLines().size(), engine::ConsoleService::kHostingLineLimit);
    }
    EXPECT_EQ(eng.ConsoleLines().back(), "joined 4999");
    for (int i = 0; i < 100; ++i)
        eng.ConsolePrintf("%s", std::string(1000, static_cast<char>('a' + i % 26)).c_str());
    size_t nBytes = 0;
    for (const std::string& l : eng.ConsoleLines())
        nBytes += l.size();
    EXPECT_LE(nBytes, engine::ConsoleService::kHostingByteLimit);
    EXPECT_EQ(eng.ConsoleLines().back(), std::string(1000, 'v'));
    eng.StopNetHost();
}

TEST_F(Services, ListsByNameAndSphereInEngineOrder)
{
    const ObjHandle a = Spawn("Door", {0, 0, 0}, {1, 1, 1});
    const ObjHandle b = Spawn("door", {10, 0, 0}, {1, 1, 1});
    const ObjHandle c = Spawn("Door", {20, 0, 0}, {5, 5, 5});
    EXPECT_EQ(Items(eng.ListObjectsNamed("Door")), (std::vector<ObjHandle>{a, c}));
    EXPECT_TRUE(Items(eng.ListObjectsNamed("DOOR")).empty());
    // Closest point of the box: c's box reaches to x = 15.
    EXPECT_EQ(Items(eng.ListObjectsInSphere({12, 0, 0}, 3.1f)), (std::vector<ObjHandle>{b, c}));
    EXPECT_EQ(Items(eng.ListObjectsInSphere({12, 0, 0}, 1.5f)), (std::vector<ObjHandle>{b}));
    const ObjListHandle l = eng.NewObjectList();
    eng.AppendToObjectList(l, a);
    eng.AppendToObjectList(l, b);
    EXPECT_EQ(Items(l), (std::vector<ObjHandle>{b, a}));  // at the head
    EXPECT_EQ(eng.ObjectListCount(), 0u);
    EXPECT_EQ(eng.GetObjectListItem(l, 0), 0u);  // freed
}

TEST_F(Services, PathsAreMappedWithoutRegardToCase)
{
    namespace fs = std::filesystem;
    const fs::path root = TempFolder("engine_paths_test");
    fs::remove_all(root);
    fs::create_directories(root / "Res" / "Talents");
    std::ofstream(root / "Res" / "Talents" / "TALENTDEFS.ENC") << "abc";
    std::ofstream(root / "Res" / "Talents" / "extra.enc") << "x";
    eng.AddResourceFolder((root / "Res").string());
    eng.SetDiskFolder((root / "Disk").string());
    fs::create_directories(root / "Disk" / "Save");

    CEngineStream* s = nullptr;
    ASSERT_EQ(eng.OpenResource("talents\\talentdefs.enc", &s), 0u);
    EXPECT_EQ(s->Length(), 3u);
    char buf[8] = {};
    EXPECT_EQ(s->Read(buf, sizeof(buf)), 3u);
    EXPECT_STREQ(buf, "abc");
    s->Release();
    EXPECT_NE(eng.OpenResource("talents\\missing.enc", &s), 0u);
    EXPECT_EQ(s, nullptr);

    CFolderEntry* list = eng.ListFolder("TALENTS");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->m_sPath, "TALENTS/TALENTDEFS.ENC");
    ASSERT_NE(list->m_pNext, nullptr);
    EXPECT_STREQ(list->m_pNext->m_sName, "extra.enc");
    eng.FreeFolderListing(list);
    EXPECT_EQ(eng.ListFolder("Nothing"), nullptr);

    ASSERT_EQ(eng.Utility()->OpenDiskFile("save\\Player.sav", "wb", &s), 0u);
    EXPECT_EQ(s->Write("12345", 5), 5u);
    s->Release();
    ASSERT_EQ(eng.Utility()->OpenDiskFile("SAVE/player.SAV", "rb", &s), 0u);
    EXPECT_EQ(s->Length(), 5u);
    s->Release();
    EXPECT_NE(eng.Utility()->OpenDiskFile("save/x", "zz", &s), 0u);
    fs::remove_all(root);
}

TEST_F(Services, SoundsAreKeptWithHandlesOnRequest)
{
    CSoundRequest req{};
    std::strcpy(req.m_sFile, "snd/door.wav");
    req.m_dwFlags = SOUNDREQ_NOTAMBIENT;
    EXPECT_EQ(eng.StartSound(&req), 0u);
    EXPECT_EQ(req.m_hSound, 0u);  // no handle asked for
    req.m_dwFlags |= SOUNDREQ_GETHANDLE;
    eng.SetSoundLength("SND/DOOR.WAV", 0.25f);
    eng.SetFrameTime(0.1f);
    ASSERT_EQ(eng.StartSound(&req), 0u);
    const SoundHandle h = req.m_hSound;
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(eng.SoundFinished(h));
    EXPECT_FLOAT_EQ(eng.GetSoundLength(h), 0.25f);
    eng.RunFrames(3);
    EXPECT_TRUE(eng.SoundFinished(h));
    req.m_dwFlags |= SOUNDREQ_LOOP;
    eng.StartSound(&req);
    const SoundHandle loop = req.m_hSound;
    eng.RunFrames(5);
    EXPECT_FALSE(eng.SoundFinished(loop));
    eng.StopLoopedSound(loop);
    EXPECT_TRUE(eng.SoundFinished(loop));
    EXPECT_TRUE(eng.SoundFinished(999));
    EXPECT_EQ(eng.Sounds().size(), 3u);
    CSoundRequest empty{};
    EXPECT_NE(eng.StartSound(&empty), 0u);
    // Refused with the simulated time (8 frames of 0.1 s) on the console.
    ASSERT_FALSE(eng.ConsoleLines().empty());
    EXPECT_EQ(eng.ConsoleLines().back(), "StartSound: no sound file; 0.800 s");
    EXPECT_NE(eng.StartSound(nullptr), 0u);
}

TEST_F(Services, MovesStopAtSolidsAndRaysHitTheNearest)
{
    ASSERT_EQ(eng.LoadWorldText(
                  "w", "bounds -1000 -1000 -1000 1000 1000 1000\nbox -100 -10 -100 100 0 100\n"
                       "box 50 0 -100 60 100 100\n"),
              0u);
    const ObjHandle mover = Spawn("m", {0, 10, 0}, {5, 10, 5}, OBJFLAG_SOLID);
    const ObjHandle ghost = Spawn("g", {0, 10, 20}, {5, 10, 5}, 0);
    eng.MoveObjectTo(mover, {100, 10, 0});
    Vector pos;
    eng.GetPosition(mover, &pos);
    EXPECT_NEAR(pos.x, 45.0f, 0.01f);  // stopped at the wall
    EXPECT_LE(pos.x, 45.0f);
    eng.MoveObjectTo(ghost, {100, 10, 20});  // not solid: passes
    eng.GetPosition(ghost, &pos);
    EXPECT_EQ(pos.x, 100.0f);

    CHitResult hit;
    ASSERT_TRUE(eng.TestRay({0, 50, 0}, {0, -1, 0}, 0, &hit));
    EXPECT_EQ(hit.m_hObject, eng.GetLevelObject());
    EXPECT_NEAR(hit.m_vPoint.y, 0.0f, 1e-4f);
    EXPECT_EQ(hit.m_vNormal.y, 1.0f);
    CSegmentTest seg{};
    seg.m_vFrom = {0, 10, -50};
    seg.m_vTo = {0, 10, 50};
    seg.m_dwFlags = INTERSECT_OBJECTS;
    eng.PlaceObject(mover, {0, 10, 0});
    ASSERT_TRUE(eng.TestSegment(seg, &hit));
    EXPECT_EQ(hit.m_hObject, mover);
    EXPECT_NEAR(hit.m_vPoint.z, -5.0f, 1e-4f);
    seg.m_pfnFilter = [](ObjHandle, void*) { return false; };
    EXPECT_FALSE(eng.TestSegment(seg, &hit));
    EXPECT_EQ(hit.m_hObject, 0u);

    CGroundContact ground;
    EXPECT_TRUE(eng.QueryGround(mover, &ground));
    EXPECT_EQ(ground.m_hStandingOn, eng.GetLevelObject());
    EXPECT_EQ(eng.Utility()->PointQuery({0, 50, 0}), CONTENTS_OPEN);
    EXPECT_EQ(eng.Utility()->PointQuery({0, -5, 0}), CONTENTS_SOLID);
    // A bigger box that would reach into the floor is refused.
    EXPECT_NE(eng.Physics()->SetCollisionExtents(mover, {5, 20, 5}, 1), 0u);
    EXPECT_EQ(eng.SetCollisionExtents(mover, {6, 10, 6}, 1), 0u);
    Vector dims;
    eng.GetExtents(mover, &dims);
    EXPECT_EQ(dims.x, 6.0f);
}

TEST_F(Services, MotionValuesAndNamesThatForward)
{
    const ObjHandle h = Spawn("m", {0, 0, 0}, {1, 1, 1}, OBJFLAG_GRAVITY);
    eng.SetVector134(h, {1, 2, 3});
    Vector v;
    eng.GetVector130(h, &v);
    EXPECT_EQ(v.y, 2.0f);
    eng.SetAcceleration(h, {0, 0, 4});
    eng.GetAcceleration(h, &v);
    EXPECT_EQ(v.z, 4.0f);
    // GetVector13C: the pushes delivered this frame, summed, in thousandths
    // of a unit per second; the next frame starts from none.
    eng.GetVector13C(h, &v);
    EXPECT_EQ(v.x, 0.0f);
    eng.AddDeliveredPush(h, {600, 0, 0});
    eng.AddDeliveredPush(h, {0, 0, -200});
    eng.GetVector13C(h, &v);
    EXPECT_EQ(v.x, 600000.0f);
    EXPECT_EQ(v.z, -200000.0f);
    eng.RunFrame();
    eng.GetVector13C(h, &v);
    EXPECT_EQ(v.x, 0.0f);
    eng.SetWorldGravity({0, -10, 0});
    eng.Physics()->StepMotion(h, 2.0f, &v);  // v t + (a + g) t^2 / 2
    EXPECT_FLOAT_EQ(v.y, 4.0f - 20.0f);
    EXPECT_FLOAT_EQ(v.z, 6.0f + 8.0f);
    eng.ObjectOp10C(h, 5.0f);
    eng.ObjectOp20C(h, 255.0f);
    eng.ObjectOp108(h, 0);
    eng.ObjectOp100(h, 30.0f);
    EXPECT_EQ(eng.GetFrictionCoefficient(h), 5.0f);
    EXPECT_EQ(eng.GetObjectReal(h), 255.0f);
    EXPECT_EQ(eng.GetMass(h), 30.0f);
}

TEST_F(Services, ClientsJoinEnterAndSendThroughTheShell)
{
    static std::vector<std::string> calls;
    calls.clear();
    FakeShell shell;
    shell.m_Hooks.m_pfnOnAddClient = [](CServerShellZr*, ClientHandle c) {
        calls.push_back("add " + std::to_string(c));
    };
    shell.m_Hooks.m_pfnOnRemoveClient = [](CServerShellZr*, ClientHandle c) {
        calls.push_back("remove " + std::to_string(c));
    };
    shell.m_Hooks.m_pfnOnClientExitWorld = [](CServerShellZr*, ClientHandle c) {
        calls.push_back("exit " + std::to_string(c));
    };
    shell.m_Hooks.m_pfnOnClientEnterWorld = [](CServerShellZr*, ClientHandle, void*,
                                               uint32_t) -> BaseClass* {
        calls.push_back("enter");
        return nullptr;
    };
    shell.m_Hooks.m_pfnOnClientMessage = [](CServerShellZr*, ClientHandle, uint8_t id,
                                            MessageHandle m) {
        calls.push_back("msg " + std::to_string(id) + " " + std::to_string(g_pEngine->ReadByte(m)));
    };
    eng.SetShell(shell.AsShell());
    const ClientHandle c1 = eng.AddClient(true), c2 = eng.AddClient(false);
    EXPECT_EQ(eng.NextClient(0), c1);
    EXPECT_EQ(eng.NextClient(c1), c2);
    EXPECT_EQ(eng.GetClientNumber(c2), 2u);
    int record = 0;
    EXPECT_EQ(eng.BindClientRecord(c1, &record), 0u);
    EXPECT_EQ(eng.GetClientRecord(c1), &record);
    eng.SetClientState(c1, 12);
    EXPECT_EQ(eng.GetClientState(c1), 13u);
    EXPECT_EQ(eng.GetClientState(c2) & 1u, 0u);
    eng.ClientEnterWorld(c1);
    const uint8_t payload[] = {9};
    EXPECT_EQ(eng.SendFromClient(c1, 4, payload, 1), 0u);
    std::vector<uint8_t> big(1025);
    EXPECT_NE(eng.SendFromClient(c1, 4, big.data(), 1025), 0u);
    eng.RemoveClient(c1);
    EXPECT_EQ(eng.NextClient(0), c2);
    shell.m_Hooks.m_pfnOnAppMessage = [](CServerShellZr*, const uint8_t* p,
                                         uint32_t n) -> uint32_t {
        calls.push_back("app " + std::to_string(n) + " " + std::to_string(p[0]));
        return 0;
    };
    const uint8_t cmd[] = {2, 5};
    eng.SendToServerShell(cmd, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"add 1", "add 2", "enter", "msg 4 9", "exit 1",
                                               "remove 1", "app 2 2"}));
    eng.SetShell(nullptr);
}

// Exports of a pretend module, to check the loader's order and checks.
std::vector<std::string> s_calls;
int s_version = 1;
void* FakeSetInstance(void* h)
{
    s_calls.push_back("SetInstanceHandle");
    return h;
}
ClassRecord** FakeSetup(int* pCount, EngineServer* pServer, int* pVersion)
{
    s_calls.push_back(pServer != nullptr ? "ObjectDLLSetup" : "ObjectDLLSetup without engine");
    *pVersion = s_version;
    return Records(pCount);
}
int FakeShellVersion()
{
    s_calls.push_back("GetServerShellVersion");
    return 2;
}
void FakeShellFunctions(CreateServerShellFn* pCreate, DeleteServerShellFn* pDelete)
{
    s_calls.push_back("GetServerShellFunctions");
    *pCreate = nullptr;
    *pDelete = nullptr;
}

TEST(ModuleLoader, CallsTheExportsInOrderAndChecksVersions)
{
    const engine::ModuleExports ex{FakeSetInstance, FakeSetup, FakeShellVersion,
                                   FakeShellFunctions};
    {
        engine::Engine eng;
        engine::ModuleInfo info;
        std::string err;
        s_calls.clear();
        s_version = 1;
        ASSERT_EQ(engine::ConnectModule(eng, ex, &info, &err), 0u) << err;
        EXPECT_EQ(s_calls,
                  (std::vector<std::string>{"SetInstanceHandle", "ObjectDLLSetup",
                                            "GetServerShellVersion", "GetServerShellFunctions"}));
        EXPECT_EQ(info.m_nClasses, 3);
        EXPECT_NE(eng.FindClass("ProbeChild"), 0u);
        EXPECT_EQ(engine::CreateShell(eng, info), nullptr);
    }
    engine::Engine eng;
    std::string err;
    s_version = 3;
    EXPECT_NE(engine::ConnectModule(eng, ex, nullptr, &err), 0u);
    EXPECT_EQ(err, "module version 3 is not supported");
    engine::LoadedModule mod;
    EXPECT_NE(mod.Load("/nonexistent/object.zko", &err), 0u);
    EXPECT_NE(err.find("cannot load"), std::string::npos);
}

// The engine draws from its own generator: its draws repeat from its seed
// and never move the runtime's rand() sequence that the module draws from.
TEST(Random, EngineDrawsLeaveTheModulesSequenceAlone)
{
    crt::SeedRandom(123);
    const int nFirst = crt::Rand(), nSecond = crt::Rand();

    engine::Engine eng;
    eng.SeedEngineRandom(123);
    crt::SeedRandom(123);
    EXPECT_FLOAT_EQ(eng.RandomFloat(0.0f, 32767.0f), 440.0f);
    EXPECT_EQ(eng.RandomInt(0, 32767), 19053);
    EXPECT_EQ(eng.RandomInt(5, 5), 5);
    EXPECT_EQ(crt::Rand(), nFirst);
    EXPECT_EQ(eng.RandomInt(0, 32767), 13104);  // the engine's fourth draw
    EXPECT_EQ(crt::Rand(), nSecond);
}

TEST(Rotations, AxesDirectionsAndAngles)
{
    engine::Engine eng;
    Vector up, right, fwd;
    eng.RotationAxes(Rotation{}, &up, &right, &fwd);
    EXPECT_EQ(fwd.z, 1.0f);
    EXPECT_EQ(right.x, 1.0f);
    EXPECT_EQ(up.y, 1.0f);
    Rotation r;
    eng.RotationFromDirection(&r, {1, 0, 0}, nullptr);
    eng.RotationAxes(r, &up, &right, &fwd);
    EXPECT_NEAR(fwd.x, 1.0f, 1e-6f);
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);
    EXPECT_NEAR(right.z, -1.0f, 1e-6f);
    eng.RotationFromDirection(&r, {0, -1, 0}, nullptr);  // straight down still gives a rotation
    eng.RotationAxes(r, nullptr, nullptr, &fwd);
    EXPECT_NEAR(fwd.y, -1.0f, 1e-6f);
    Rotation y;
    eng.RotationFromAngles(&y, 0.0f, 3.14159265f / 2.0f, 0.0f);
    EXPECT_NEAR(y.y, r.y * 0.0f + 0.7071068f, 1e-5f);
    Rotation z{};
    eng.YawRotation(&z, 3.14159265f / 2.0f);
    EXPECT_NEAR(z.y, y.y, 1e-6f);
    Rotation half;
    eng.BlendRotations(&half, Rotation{}, y, 0.5f);
    EXPECT_NEAR(half.y, std::sin(3.14159265f / 8.0f), 1e-5f);
    CMatrix m;
    eng.RotationMatrix(y, &m);
    EXPECT_NEAR(m.m[0][2], 1.0f, 1e-6f);  // +z maps onto +x
}

}  // namespace

namespace {

TEST(Attachments, ChildrenFollowTheirParentsNode)
{
    namespace fs = std::filesystem;
    const fs::path dir = TempFolder("engine_attach_test");
    fs::create_directories(dir);
    std::ofstream(dir / "guy.abc") << "anim Idle 1 1 10 20 10\nnode RightHand 5 10 0\n";
    std::ofstream(dir / "gun.abc") << "anim Idle 1 1 2 2 2\npoint Barrel 0 0 3\n";
    ResetLog();
    engine::Engine eng;
    RegisterAll(eng);
    eng.AddResourceFolder(dir.string());
    auto spawn = [&](const char* model) {
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        rec.m_nObjectType = OBJTYPE_MODEL;
        std::strcpy(rec.m_sFilename, model);
        return eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
    };
    const ObjHandle guy = spawn("guy.abc"), gun = spawn("gun.abc"), other = spawn("gun.abc");
    AttachHandle a = 99;
    EXPECT_NE(eng.AttachObject(guy, gun, "LeftHand", {}, Rotation{}, &a), 0u);
    EXPECT_EQ(a, 0u);
    EXPECT_NE(eng.AttachObject(guy, guy, nullptr, {}, Rotation{}, &a), 0u);
    ASSERT_EQ(eng.AttachObject(guy, gun, "RightHand", {0, 0, 1}, Rotation{}, &a), 0u);
    EXPECT_EQ(eng.FindAttachmentOf(guy, gun), a);
    EXPECT_NE(eng.AttachObject(gun, guy, "", {}, Rotation{}, nullptr), 0u);  // a loop
    Vector pos;
    eng.GetPosition(gun, &pos);
    EXPECT_EQ(pos.x, 5.0f);
    EXPECT_EQ(pos.z, 1.0f);
    // Turned half round about y and moved: the node and the offset turn with it.
    Rotation turned;
    eng.RotationFromAngles(&turned, 0.0f, 3.14159265f, 0.0f);
    eng.SetOrientation(guy, turned);
    eng.PlaceObject(guy, {100, 0, 0});
    eng.GetPosition(gun, &pos);
    EXPECT_NEAR(pos.x, 95.0f, 1e-4f);
    EXPECT_NEAR(pos.y, 10.0f, 1e-4f);
    EXPECT_NEAR(pos.z, -1.0f, 1e-4f);
    Vector barrel;
    EXPECT_TRUE(eng.GetNamedPointPlacement(a, "Barrel", &barrel, nullptr));
    EXPECT_NEAR(barrel.z, -4.0f, 1e-4f);
    // Deleting the parent ends the attachment before anyone hears of it.
    AttachHandle seen = 1;
    g_Hooks.onEngine = [&](Probe*, uint32_t id, void*, float) -> uint32_t {
        if (id == ENGMSG_WATCHEDGONE)
            seen = eng.FindAttachmentOf(guy, gun);
        return 0;
    };
    eng.WatchObject(other, guy);
    eng.DeleteObject(guy);
    EXPECT_EQ(seen, 0u);
    EXPECT_NE(eng.DetachObject(a), 0u);
    eng.EndWorld();
    ResetLog();
    fs::remove_all(dir);
}

TEST(Ramps, SlopedGroundGivesItsNormal)
{
    ResetLog();
    engine::Engine eng;
    RegisterAll(eng);
    // A 45-degree ramp rising along +x: the plane -x + y = 0, i.e. height = x.
    ASSERT_EQ(eng.LoadWorldText("w",
                                "bounds -100 -100 -100 100 100 100\nbox -100 -10 -100 0 0 100\n"
                                "ramp 0 -50 50 50 -1 1 0 0\n"),
              0u);
    CObjectCreateRecord rec;
    ClearRecord(&rec);
    rec.m_vPos = {20, 25.5f, 0};
    const ObjHandle h = eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
    eng.SetExtents(h, {5, 5, 5});
    CGroundContact g;
    ASSERT_TRUE(eng.Physics()->GetGroundContact(h, &g));
    EXPECT_NEAR(g.m_vNormal.y, 0.7071068f, 1e-5f);
    EXPECT_NEAR(g.m_vNormal.x, -0.7071068f, 1e-5f);
    EXPECT_EQ(g.m_hStandingOn, eng.GetLevelObject());
    eng.PlaceObject(h, {20, 30, 0});  // 5 units above the slope
    EXPECT_FALSE(eng.QueryGround(h, &g));
    CHitResult hit;
    ASSERT_TRUE(eng.TestRay({30, 80, 0}, {0, -1, 0}, 0, &hit));
    EXPECT_NEAR(hit.m_vPoint.y, 30.0f, 1e-3f);
    EXPECT_EQ(eng.Utility()->PointQuery({30, 29, 0}), CONTENTS_SOLID);
    engine::WorldDesc w;
    std::string err;
    EXPECT_FALSE(engine::ParseWorldFile("ramp 0 0 1 1 0 -1 0 0\n", &w, &err));
    EXPECT_EQ(err, "line 1: 'ramp' needs a normal pointing up");
    eng.EndWorld();
    ResetLog();
}

}  // namespace

namespace {

TEST(Network, DatagramsAreKeptAndPortalsRemembered)
{
    engine::Engine eng;
    EXPECT_EQ(eng.SendDatagram("\\status\\", 8, "master.example.com", 27900), 0u);
    EXPECT_NE(eng.SendDatagram("x", 1, "", 1), 0u);
    ASSERT_EQ(eng.Datagrams().size(), 1u);
    EXPECT_EQ(eng.Datagrams()[0].m_sData, "\\status\\");
    char addr[6];
    uint16_t port = 0;
    eng.SetHostAddress("192.168.1.20", 27888);
    eng.GetHostAddress(addr, sizeof(addr), &port, 0);
    EXPECT_STREQ(addr, "192.1");
    EXPECT_EQ(port, 27888);
    EXPECT_EQ(eng.GetPortalState("Door1"), 0u);
    eng.SetPortalState("Door1", 1);
    EXPECT_EQ(eng.GetPortalState("door1"), 1u);
}

}  // namespace
