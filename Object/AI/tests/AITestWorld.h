#pragma once
// The AI character's tests: the single-player shell with the client's player
// at READY on a floor, a test character class "CTestAI" deriving from
// CAIBase whose brain and tasks record what they are asked to do, a test
// model ("Head", "RightHand", "Idle", "IdleGun", "IdleMeleeWeapon", "Walk"),
// an accessory model, and an AI attribute file with chained sections.
#include "AI/AIBase.h"
#include "AI/AIBaseTasks.h"
#include "AI/AIBrain.h"
#include "AI/AIRegistry.h"
#include "Player/Weapon.h"
#include "Player/tests/PlayerUpdateWorld.h"
#include "Talents/SpellInst.h"
#include "World/WarningObject.h"

#include <string>
#include <vector>

namespace aitest {

using namespace shell_test;

inline const char kGruntModel[] = "anim Idle 2.0 1 16 40 16\n"
                                  "anim IdleGun 2.0 1 16 40 16\n"
                                  "anim IdleMeleeWeapon 2.0 1 16 40 16\n"
                                  "anim Walk 1.0 1 16 40 16\n"
                                  "node Head 0 34 2\n"
                                  "node RightHand 10 20 5\n";
inline const char kHatModel[] = "anim static_model 0 1 4 4 4\n";
inline const char kPistolModel[] = "anim static_model 0 1 2 2 2\n"
                                   "anim FireShot 0.2 0 2 2 2\nkey 0.2 FIRE\n"
                                   "point Barrel 0 0 10\n";

// Sections: "Guard" inherits from "Human"; "Loop" names itself as parent.
inline const char kTestAIButes[] =
    "[General]\nMaxAutoLinkY = 128.0\n"
    "[Human]\nMaxHealth = 80\nHealth = 40\nPunchDamage = 6\nSightRange = 2000\n"
    "HearRange = 100\nClientFX = \"GuardGlow\"\n"
    "[Guard]\nParent = \"Human\"\nHealth = 50\nWeapon = 1\n"
    "[Loop]\nParent = \"Loop\"\n"
    "[Totems]\nParent = \"Human\"\nInvulnerability0 = \"SUN\"\nInvulnerability1 = \"fire\"\n"
    "Invulnerability3 = \"FIRE\"\n"
    "[Zero]\nMaxHealth = 0\nHealth = 0\n"
    "[Huge]\nMaxHealth = 1000000000000000000000000000000.0f\nHealth = "
    "-1000000000000000000000000000000.0f\n"
    "[Looker]\nLookPlayersTimeMin = 0.5f\n"
    "[grunt]\nAccessories = \"models\\test\\hat.abc skins\\test\\cap.dtx Head;"
    "models\\test\\badge.abc skins\\test\\b.dtx RightHand extra\"\n"
    "spot = \"spot1.wav\"\npain = \"ouch.wav\"\n";
inline const char kDifficultyButes[] = "[Difficulty]\nLevel0 = 0.5f\nLevel1 = 1\nLevel2 = 1.5f\n";

inline const char kGruntPath[] = "models\\test\\grunt.abc";

// What the recording brain and tasks were asked to do, in order.
inline std::vector<std::string>& Trace()
{
    static std::vector<std::string> s_Trace;
    return s_Trace;
}

class RecordingBrain : public CAIBrain {
public:
    void Update() override { Trace().push_back("brain.Update"); }
    void UpdateState() override { Trace().push_back("brain.UpdateState"); }
    void PostUpdate() override { Trace().push_back("brain.PostUpdate"); }
    void BeginKnockBack(const Vector& /*vVelocity*/) override
    {
        Trace().push_back("brain.BeginKnockBack");
    }
};

// A task of any id; its behaviour is set by the test through the statics.
class RecordingTask : public CAITask {
public:
    explicit RecordingTask(int32_t nType)
        : m_nType(nType)
    {
    }
    int Start(CAIBase* pAI, const void* pParams) override
    {
        Trace().push_back("start." + std::to_string(m_nType));
        if (s_nRefuseType == m_nType)
            return 0;
        if (m_nType == AITASK_FEINT && pParams)
            s_fLastFeint = static_cast<const AITaskFeintParams*>(pParams)->fSide;
        return CAITask::Start(pAI, pParams);
    }
    int IsDone() override { return s_bDone; }
    int32_t GetType() override { return s_nReportType >= 0 ? s_nReportType : m_nType; }
    void Update() override
    {
        Trace().push_back("task.Update");
        if (s_nStartFromUpdate >= 0 && m_pAI) {
            CAIBase* pAI = m_pAI;
            const int32_t nId = s_nStartFromUpdate;
            s_nStartFromUpdate = -1;
            pAI->StartTask(nId, nullptr, 1);
        }
    }
    void UpdateState() override
    {
        Trace().push_back(m_pAI ? "task.UpdateState" : "task.UpdateState.detached");
    }
    void PostUpdate() override { Trace().push_back("task.PostUpdate"); }

    int32_t m_nType;
    static inline int32_t s_nRefuseType = -1;
    static inline int32_t s_nReportType = -1;
    static inline int32_t s_nStartFromUpdate = -1;
    static inline int s_bDone = 0;
    static inline float s_fLastFeint = 0.0f;
};

class TestAI : public CAIBase {
public:
    CAITask* CreateTask(int32_t nId) override
    {
        if (!s_bRealTasks && nId > AITASK_NONE && nId < AITASK_COUNT)
            return new RecordingTask(nId);
        return CAIBase::CreateTask(nId);
    }
    int CreateBrain() override
    {
        if (!s_bRecordingBrain)
            return CAIBase::CreateBrain();
        delete m_pBrain;
        m_pBrain = new RecordingBrain();
        m_pBrain->Start(this, nullptr);
        m_pBrain->SetMood(AIMOOD_AGGRESSIVE);
        return 1;
    }
    // The facing a teleport gives the character.
    void TeleportFacing(const Vector& vForward) { OnTeleportFacing(vForward); }

    // Trigger texts the character received (its scripts read them).
    void OnTriggerString(const char* sText, ObjHandle hSender) override
    {
        m_Triggers.emplace_back(sText);
        CAIBase::OnTriggerString(sText, hSender);
    }
    std::vector<std::string> m_Triggers;
    static inline bool s_bRecordingBrain = true;
    // The task table's own tasks instead of recording ones.
    static inline bool s_bRealTasks = false;
};

class AIWorldTest : public PlayerUpdateTest {
protected:
    void SetUp() override
    {
        PlayerUpdateTest::SetUp();
        const auto run = DeployDir() / "run";
        WriteFile(DeployDir() / "AIButes.enc", Encipher(kTestAIButes, kTestKey));
        WriteFile(DeployDir() / "ServerButes.enc",
                  Encipher(std::string(kServerButesText) + kDifficultyButes +
                               "[Weapon]\nModel = \"models\\test\\pistol.abc\"\n"
                               "Skin = \"skins\\test\\pistol.dtx\"\n"
                               "[Pistol]\nParent = \"Weapon\"\nDamagePerShot = -10\n",
                           kTestKey));
        std::filesystem::create_directories(run / "models" / "test");
        WriteText(run / "models" / "test" / "grunt.abc", kGruntModel);
        WriteText(run / "models" / "test" / "pistol.abc", kPistolModel);
        WriteText(run / "models" / "test" / "cap.abc", kHatModel);
        WriteText(run / "models" / "test" / "phones.abc", kHatModel);
        WriteText(run / "models" / "test" / "hat.abc", kHatModel);
        WriteText(run / "models" / "test" / "badge.abc", kHatModel);
        FillClassRecord(&m_AIClass, "CTestAI", &CLASS_RECORD(CAIBase), 0,
                        &engine_test::CreateInPlace<TestAI>, &engine_test::DestroyInPlace, nullptr,
                        nullptr, CLASS_RECORD(CAIBase).m_pProperties - 1,
                        CLASS_RECORD(CAIBase).m_nProperties + 1, sizeof(TestAI));
        // A stand-in of the death world model (known by its class name).
        FillClassRecord(&m_DeathClass, "CDeathWorldModel", &CLASS_RECORD(CQelBase), 0,
                        &engine_test::CreateInPlace<CQelBase>, &engine_test::DestroyInPlace,
                        nullptr, nullptr, CLASS_RECORD(CQelBase).m_pProperties - 1,
                        CLASS_RECORD(CQelBase).m_nProperties + 1, sizeof(CQelBase));
        std::vector<ClassRecord*> classes = {&CLASS_RECORD(CAIBase),
                                             &m_AIClass,
                                             &m_DeathClass,
                                             &CLASS_RECORD(CWeapon),
                                             &CLASS_RECORD(CPistol),
                                             &CLASS_RECORD(CBaseBallBat),
                                             &CLASS_RECORD(CWarningObject),
                                             LoggingFigureClass()};
        if (WithTalentInstances())
            classes.push_back(&CLASS_RECORD(CSpellInst));
        RegisterTestClasses(classes);
        Trace().clear();
        RecordingTask::s_nRefuseType = -1;
        RecordingTask::s_nReportType = -1;
        RecordingTask::s_nStartFromUpdate = -1;
        RecordingTask::s_bDone = 0;
        TestAI::s_bRecordingBrain = true;
        TestAI::s_bRealTasks = false;
    }

    // Whether the engine knows the talent-instance class.
    virtual bool WithTalentInstances() const { return true; }

    // The shell on a difficulty level with the player at READY.
    CPlayer* ReadyAt(int32_t nLevel)
    {
        CPlayer* p = Ready(0);
        if (m_pShell)
            m_pShell->m_nDifficulty = nLevel;
        return p;
    }

    // The player at READY on the level and a character of the properties
    // past its first two updates.
    TestAI* ReadyWith(const std::string& sProps, int32_t nLevel = 1)
    {
        if (!ReadyAt(nLevel))
            return nullptr;
        TestAI* pAI = Spawn(sProps);
        if (pAI)
            Run(2);
        return pAI;
    }

    // A character made from level properties ("Name value;...").
    TestAI* Spawn(const std::string& sProps, Vector vPos = {0.0f, 40.0f, 300.0f})
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        CopyRecordText(rec.m_sName, "Grunt");
        const std::string sAll = "ModelName " + std::string(kGruntPath) + ";" + sProps;
        BaseClass* p =
            m_Engine.SpawnObjectWithProps(m_Engine.FindClass("CTestAI"), &rec, sAll.c_str());
        return p ? static_cast<TestAI*>(static_cast<CQelBase*>(p)) : nullptr;
    }

    ClassRecord m_AIClass{};
    ClassRecord m_DeathClass{};
};

}  // namespace aitest
