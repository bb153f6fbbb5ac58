#pragma once
// What the movement tests share: the path graph's world (PathWorld) with an
// AI attribute section for the walkers, the tests' own walker model ("Idle",
// "Walk", "Run", a "Head" node), a walker class deriving from CAIBase whose
// brain never thinks, solid crates, and helpers that run frames and read
// positions and facings.
#include "AI/AIBase.h"
#include "AI/AIMovement.h"
#include "AI/tests/PathTestWorld.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/QelBase.h"
#include "Level/Camera.h"
#include "Framework/VectorOps.h"

#include <engine/TestFolders.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace move_test {

// The walker's box is 32 x 80 x 32: standing on a floor whose top is y = 0,
// its position lies at y = 40.
inline const char kWalkerModel[] = "anim Idle 1 1 16 40 16\n"
                                   "anim Walk 1 1 16 40 16\n"
                                   "anim Run 1 1 16 40 16\n"
                                   "node Head 0 32 0\n";
constexpr float kStandY = 40.0f;

inline const char kWalkerButes[] = "[General]\n"
                                   "MaxAutoLinkY = 128.0\n"
                                   "MaxAutoLinkDist = 1000.0\n"
                                   "[Walker]\n"
                                   "WalkSpeed = 90.0f\n"
                                   "RunSpeed = 180.0f\n"
                                   "ScriptedWalkSpeed = 45.0f\n"
                                   "ScriptedRunSpeed = 60.0f\n"
                                   "LedgeHeightOk = 30.0f\n"
                                   // Checks the way ahead every frame.
                                   "[Careful]\n"
                                   "Parent = \"Walker\"\n"
                                   "CanReachPointTime = 0.001f\n";

// A character whose brain never runs: the tests drive its movement and tasks.
// What a test hands to m_fnInUpdate runs once at the end of the walker's next
// update, where the brain and the scripts start movements (after the
// movement state has run, before the engine moves the walker).
class TestWalker : public CAIBase {
public:
    int CreateBrain() override { return 0; }
    void Update() override
    {
        CAIBase::Update();
        if (m_fnInUpdate) {
            const std::function<void()> fn = std::move(m_fnInUpdate);
            m_fnInUpdate = nullptr;
            fn();
        }
    }
    // A trigger text to the walker runs m_fnOnTrigger (a script would start
    // a task here).
    void OnTriggerString(const char* sText, ObjHandle hSender) override
    {
        if (m_fnOnTrigger)
            m_fnOnTrigger(sText);
        else
            CAIBase::OnTriggerString(sText, hSender);
    }
    std::function<void()> m_fnInUpdate;
    std::function<void(const char*)> m_fnOnTrigger;
};

// A solid object of no behaviour.
class TestCrate : public CQelBase {};

// An object that records the trigger texts and kill messages it receives.
class TestListener : public CQelBase {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        if (msgId == OBJMSG_KILLED) {
            s_Killed.push_back({hSender, m_hObject});
            return 0;
        }
        if (msgId == OBJMSG_TRIGGER && hRead) {
            char sText[256] = {};
            g_pEngine->ReadString(hRead, sText, sizeof(sText));
            s_Texts.emplace_back(sText);
            return 0;
        }
        return CQelBase::OnObjectMessage(hSender, msgId, hRead);
    }
    static inline std::vector<std::string> s_Texts;
    static inline std::vector<std::pair<ObjHandle, ObjHandle>> s_Killed;  // sender, receiver
};

inline Vector V(float x, float y, float z)
{
    return Vector{x, y, z};
}

class MovementWorld : public path_test::PathWorld {
protected:
    void SetUp() override
    {
        PathWorld::SetUp();
        g_AIButes.ParseMemory("AIButes", kWalkerButes, std::strlen(kWalkerButes));
        static PropertyEntry s_Props[3][1];
        static ClassRecord s_Walker{}, s_Crate{}, s_Listener{};
        for (auto& props : s_Props)
            engine_test::FillNoProperties(props);
        engine_test::FillTestClass<TestWalker>(&s_Walker, "TestWalker", &CLASS_RECORD(CAIBase),
                                               s_Props[0], 1, CLASSFLAG_RUNTIMEONLY);
        engine_test::FillTestClass<TestCrate>(&s_Crate, "TestCrate", &CLASS_RECORD(CQelBase),
                                              s_Props[1], 1, CLASSFLAG_RUNTIMEONLY);
        engine_test::FillTestClass<TestListener>(&s_Listener, "TestListener",
                                                 &CLASS_RECORD(CQelBase), s_Props[2], 1,
                                                 CLASSFLAG_RUNTIMEONLY);
        RegisterTestClasses({&s_Walker, &s_Crate, &s_Listener});
        TestListener::s_Texts.clear();
        TestListener::s_Killed.clear();

        const std::filesystem::path rez = engine_test::ProcessTempDir("movement_test_rez");
        std::filesystem::create_directories(rez / "models");
        engine_test::WriteNewFile(rez / "models" / "walker.abc", kWalkerModel);
        m_Engine.AddResourceFolder(rez.string());
        m_Engine.SetFrameTime(1.0f / 60.0f);
        g_nActiveCameras = 0;
    }
    void TearDown() override
    {
        PathWorld::TearDown();
        g_nActiveCameras = 0;
    }

    // Loads the world (the floor first unless bFloor is false), builds the
    // graph and starts it.
    void StartWorld(const std::string& sGeometry, const std::string& sPoints = "",
                    bool bFloor = true)
    {
        const std::string sBounds = "bounds -4000 -1000 -4000 4000 1000 4000\n";
        LoadAndBuild((bFloor ? std::string(path_test::kFloor) : sBounds) + sGeometry + sPoints);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
        m_Engine.SetWorldGravity(Vector{0.0f, -2000.0f, 0.0f});
    }

    // A walker standing at (x, z) facing along vFacing, its set-up updates
    // done (two frames).
    TestWalker* SpawnWalker(const char* sName, float x, float z, Vector vFacing = V(1, 0, 0),
                            float y = kStandY, const char* sAttributes = "Walker")
    {
        CObjectCreateRecord rec = VisibleRecord(sName, V(x, y, z));
        CopyRecordText(rec.m_sFilename, "models/walker.abc");
        m_Engine.RotationFromDirection(&rec.m_rRotation, vFacing, nullptr);
        const std::string sProps = std::string("Attributes ") + sAttributes;
        BaseClass* p = SpawnFrom("TestWalker", &rec, sProps.c_str());
        EXPECT_NE(p, nullptr);
        if (!p)
            return nullptr;
        auto* pWalker = static_cast<TestWalker*>(static_cast<CQelBase*>(p));
        m_Engine.RunFrames(2);
        return pWalker;
    }
    ObjHandle SpawnCrate(Vector vPos, Vector vDims)
    {
        CObjectCreateRecord rec = VisibleRecord("crate", vPos);
        rec.m_dwFlags |= OBJFLAG_SOLID;
        BaseClass* p = SpawnFrom("TestCrate", &rec);
        if (!p)
            return 0;
        m_Engine.SetExtents(p->m_hObject, vDims);
        return p->m_hObject;
    }

    Vector Pos(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }
    Vector Pos(const CAIBase* p) { return Pos(p->m_hObject); }
    Vector Forward(const CAIBase* p)
    {
        Rotation r;
        m_Engine.GetOrientation(p->m_hObject, &r);
        Vector vUp, vRight, vForward;
        m_Engine.RotationAxes(r, &vUp, &vRight, &vForward);
        return vForward;
    }
    static float HorizDist(const Vector& a, const Vector& b)
    {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
    }

    // The right axis of a character facing along vFacing.
    Vector RightOf(Vector vFacing)
    {
        Rotation r;
        m_Engine.RotationFromDirection(&r, vFacing, nullptr);
        Vector vUp, vRight, vForward;
        m_Engine.RotationAxes(r, &vUp, &vRight, &vForward);
        return vRight;
    }

    // Runs fn inside the walker's next update (one frame).
    void InUpdate(TestWalker* p, std::function<void()> fn)
    {
        p->m_fnInUpdate = std::move(fn);
        m_Engine.RunFrame();
    }

    // Runs frames until the movement state is stopped or the limit passes
    // -> the frames run.
    int RunUntilStopped(CAIBase* p, int nMaxFrames)
    {
        for (int i = 1; i <= nMaxFrames; ++i) {
            m_Engine.RunFrame();
            if (p->m_Movement.m_nState == MOVESTATE_STOPPED)
                return i;
        }
        return nMaxFrames + 1;
    }
};

}  // namespace move_test
