#pragma once
// What the brain's tests share: the AI character's world (the shell, the
// client's player at READY) with a character class "CBrainAI" whose brain
// is the real CAIBrain. Its tasks are the recording tasks of the AI tests
// (each start traced as "start.<id>", refusals and done flags set by the
// test) except the ids a test hands to s_RealTasks, which the task table
// makes. The attribute file adds sections whose chances are 0.0 or 1.0 so
// that no test depends on a draw, and a beast model with the pounce and
// grapple animations.
#include "AI/AIBrain.h"
#include "AI/PathMgr.h"
#include "AI/PathPoint.h"
#include "AI/tests/AITestWorld.h"
#include "Framework/VectorOps.h"

#include <runtime/CrtRandom.h>

#include <algorithm>
#include <set>
#include <string>

namespace braintest {

using namespace aitest;

inline const char kBeastModel[] = "anim Idle 2.0 1 16 40 16\n"
                                  "anim Walk 1.0 1 16 40 16\n"
                                  "anim Run 1.0 1 16 40 16\n"
                                  "anim Punch1 0.5 0 16 40 16\n"
                                  "anim Grapple1 0.3 0 16 40 16\n"
                                  "anim Grapple2 1.0 1 16 40 16\n"
                                  "anim Grapple3 0.3 0 16 40 16\n"
                                  "node Head 0 34 2\n";
inline const char kBeastPath[] = "models\\test\\beast.abc";

// "Calm": every chance 0 (nothing drawn ever passes a "<" test, every ">"
// test passes only with a draw above 0). "Eager": every chance 1.
inline const char kBrainButes[] =
    "[Calm]\nParent = \"Human\"\nTauntChance = 1.0f\nIdleSoundChance = 1.0f\n"
    "AttackChance = 0.0f\nAdvanceChance = 0.0f\nFallBackChance = 0.0f\n"
    "FleeDamageChance = 0.0f\nFaceDamageChance = 0.0f\nAttackInPanicChance = 0.0f\n"
    "[Eager]\nParent = \"Human\"\nTauntChance = 1.0f\nIdleSoundChance = 1.0f\n"
    "AttackChance = 1.0f\nAdvanceChance = 1.0f\nFallBackChance = 1.0f\n"
    "FleeDamageChance = 1.0f\nFaceDamageChance = 1.0f\nAttackInPanicChance = 1.0f\n"
    "[Beast]\nParent = \"Human\"\nRunSpeed = 180.0f\nWalkSpeed = 90.0f\n"
    "ChargeMinDelay = 0.0f\nChargeMaxDelay = 0.0f\n"
    "[Hinter]\nParent = \"Calm\"\nHintTrigger1 = \"Listener\"\nHintMessage1 = \"hello\"\n"
    "HintDelay1 = 2.0f\nHintTrigger3 = \"Nobody\"\nHintDelay3 = 1.0f\n"
    "[NoDodge]\nParent = \"Calm\"\nActionAvoidSpell = \"0.0 0.0\"\nActionFleeSpell = \"0.0 0.0\"\n";

// A character brain with a state of its own (29) that leaves the shared
// states to CAIBrain's map.
class OwnBrain : public CAIBrain {
    DECLARE_STATE_MAP(OwnBrain, CAIBrain)

public:
    OwnBrain()
    {
        if (s_StateMap.BeginFill())
            s_StateMap.Set(29, &OwnBrain::Own, nullptr);
    }
    void Own() { ++m_nOwnRuns; }
    int m_nOwnRuns = 0;
};

// Thinks in frames only while s_bThink is set; the tests mostly call the
// brain's operations themselves.
class BrainAI : public TestAI {
public:
    CAITask* CreateTask(int32_t nId) override
    {
        if (s_RealTasks.count(nId))
            return CreateTaskById(nId);
        return TestAI::CreateTask(nId);
    }
    int CreateBrain() override
    {
        if (!s_bOwnBrain)
            return CAIBase::CreateBrain();
        delete m_pBrain;
        m_pBrain = new OwnBrain();
        m_pBrain->Start(this, nullptr);
        return 1;
    }
    void Think() override
    {
        if (s_bThink)
            CAIBase::Think();
    }
    static inline std::set<int32_t> s_RealTasks;
    static inline bool s_bThink = false;
    static inline bool s_bOwnBrain = false;
};

class BrainWorld : public AIWorldTest {
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes, kTestKey));
        WriteText(DeployDir() / "run" / "models" / "test" / "beast.abc", kBeastModel);
        FillClassRecord(&m_BrainClass, "CBrainAI", &CLASS_RECORD(CAIBase), 0,
                        &engine_test::CreateInPlace<BrainAI>, &engine_test::DestroyInPlace, nullptr,
                        nullptr, CLASS_RECORD(CAIBase).m_pProperties - 1,
                        CLASS_RECORD(CAIBase).m_nProperties + 1, sizeof(BrainAI));
        RegisterTestClasses({&m_BrainClass, &CLASS_RECORD(CPathPoint)});
        BrainAI::s_RealTasks.clear();
        BrainAI::s_bThink = false;
        BrainAI::s_bOwnBrain = false;
        crt::SeedRandom(123);
    }
    void TearDown() override
    {
        BrainAI::s_RealTasks.clear();
        BrainAI::s_bThink = false;
        BrainAI::s_bOwnBrain = false;
        AIWorldTest::TearDown();
        g_PathMgr.Clear();
    }

    // A character of CBrainAI with the attribute section, its set-up done.
    BrainAI* SpawnBrain(const std::string& sSection, Vector vPos = {0.0f, 40.0f, 300.0f},
                        const char* sModel = kGruntPath, const char* sName = "Grunt")
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        CopyRecordText(rec.m_sName, sName);
        const std::string sAll = "ModelName " + std::string(sModel) + ";Attributes " + sSection;
        BaseClass* p =
            m_Engine.SpawnObjectWithProps(m_Engine.FindClass("CBrainAI"), &rec, sAll.c_str());
        if (!p)
            return nullptr;
        auto* pAI = static_cast<BrainAI*>(static_cast<CQelBase*>(p));
        Run(2);
        return pAI;
    }
    // The brain's starts of tasks since the trace was cleared ("start.N").
    std::vector<std::string> Starts() const
    {
        std::vector<std::string> out;
        for (const auto& s : Trace())
            if (s.rfind("start.", 0) == 0)
                out.push_back(s);
        return out;
    }
    static std::string StartOf(int32_t nId) { return "start." + std::to_string(nId); }
    bool Started(int32_t nId) const
    {
        const auto v = Starts();
        return std::find(v.begin(), v.end(), StartOf(nId)) != v.end();
    }
    // Makes the character's current task a recording task of the id, done
    // or running by RecordingTask::s_bDone.
    void GiveTask(CAIBase* pAI, int32_t nId)
    {
        pAI->StartTask(nId, nullptr, 1);
        pAI->CommitTask();
    }
    // The character's own looks wait: targets and visibility stay as the
    // test sets them.
    static void HoldLooks(CAIBase* pAI)
    {
        pAI->m_EnemyLookTimer.Start(1000.0f);
        pAI->m_PlayerLookTimer.Start(1000.0f);
        pAI->m_TalentLookTimer.Start(1000.0f);
    }
    // Turns the character toward a point (its motion and the engine object).
    void Face(CAIBase* pAI, const Vector& vPoint)
    {
        Vector d = VecSub(vPoint, Pos(pAI->m_hObject));
        d.y = 0.0f;
        const float f = VecMag(d);
        if (!(f > 0.0f))
            return;
        d = VecScale(d, 1.0f / f);
        Rotation r;
        m_Engine.RotationFromDirection(&r, d, nullptr);
        m_Engine.SetOrientation(pAI->m_hObject, r);
        pAI->m_Motion.SetDirection(&d);
        pAI->m_Movement.m_vWantedFacing = d;
    }
    // Frames run until the condition holds -> how many, -1 past the limit.
    template <class F>
    int FramesUntil(F cond, int nLimit)
    {
        for (int i = 0; i < nLimit; ++i) {
            if (cond())
                return i;
            Run(1);
        }
        return cond() ? nLimit : -1;
    }
    Vector Pos(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }

    ClassRecord m_BrainClass{};
};

}  // namespace braintest
