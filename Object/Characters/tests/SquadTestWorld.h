#pragma once
// The tests of the SWAT squad, rednecks, voodoo men and the djinn: the
// character families' world with these classes registered, their models,
// the sound sets of the SWAT lines and attribute sections of their own.
#include "Characters/AIDjinn.h"
#include "Characters/AIDjinnBrain.h"
#include "Characters/AIRedNeck.h"
#include "Characters/AIRedNeckBrain.h"
#include "Characters/AISwat.h"
#include "Characters/AISwatBrain.h"
#include "Characters/AIVoodoo.h"
#include "Characters/AIVoodooBrain.h"
#include "Characters/tests/CharacterTestWorld.h"
#include "Framework/ObjectMsgs.h"
#include "Player/Weapon.h"

#include <set>
#include <string>
#include <vector>

namespace chartest {

// Every set the classes name inherits "Human"; the member D's and redneck
// B's own sets arm them with a pistol (gun ranges 10 to 1000, as the
// rifles'). "Orbit" is a djinn's with a wide, slow orbit ("FarOrbit",
// "WideOrbit" and "InsideOutOrbit" radii, sight, hearing and fist ranges
// beyond a length's range, "NearOrbit" all within it); "SquadBold" makes
// every draw pass, "SquadWary" none, "Taunter" taunts at every chance; the
// model sections give the rednecks A a taunt and the SWAT members lines.
inline const char kSquadButes[] =
    "[AISwat]\nParent = \"Human\"\n[AISwatGuy]\nParent = \"Human\"\n"
    "[AISwatGrenadier]\nParent = \"Human\"\n"
    "[AISwatGuyA]\nParent = \"Human\"\n[AISwatGuyB]\nParent = \"Human\"\n"
    "[AISwatGuyC]\nParent = \"Human\"\n[AISwatGuyD]\nParent = \"Human\"\nWeapon = 1\n"
    "[AISwatGrenadierA]\nParent = \"Human\"\n[AISwatGrenadierB]\nParent = \"Human\"\n"
    "[AISwatGrenadierC]\nParent = \"Human\"\n"
    "[AIRedNeckADefault]\nParent = \"Human\"\n[AIRedNeckDefault]\nParent = \"Human\"\nWeapon = 1\n"
    "[AIVoodoo]\nParent = \"Human\"\n[AIVoodooAssassin]\nParent = \"Human\"\n"
    "[AIVoodooThug]\nParent = \"Human\"\n"
    "[AIDjinnA]\nParent = \"Human\"\n"
    "[Orbit]\nParent = \"Human\"\nRadius = 200.0f\nAngVel = 0.25f\nAttackChance = 1.0f\n"
    "NextAttackTime = 3.0f\n"
    "[FarOrbit]\nParent = \"Orbit\"\nRadius = 1.0e39f\nSightRange = 1.0e39f\n"
    "HearRange = 1.0e39f\nFistMaxRange = 1.0e39f\n"
    "[WideOrbit]\nParent = \"Orbit\"\nRadius = 2.0e6f\nSightRange = 2.0e6f\n"
    "HearRange = 2.0e6f\nFistMaxRange = 2.0e6f\n"
    "[InsideOutOrbit]\nParent = \"Orbit\"\nRadius = -5.0f\nSightRange = -5.0f\n"
    "HearRange = -5.0f\nFistMaxRange = -5.0f\n"
    "[NearOrbit]\nParent = \"Orbit\"\nRadius = 150.0f\nSightRange = 1500.0f\n"
    "HearRange = 1200.0f\nFistMaxRange = 50.0f\n"
    "[SquadBold]\nParent = \"Human\"\nAttackChance = 1.0f\nAdvanceChance = 1.0f\n"
    "FleeDamageChance = 1.0f\nFistMaxRange = 100.0f\nFallBackChance = 1.0f\nTauntChance = 1.0f\n"
    "[SquadWary]\nParent = \"Human\"\nAttackChance = 0.0f\nAdvanceChance = 0.0f\n"
    "FleeDamageChance = 0.0f\nFistMaxRange = 100.0f\nFallBackChance = 0.0f\nTauntChance = 1.0f\n"
    "[Taunter]\nParent = \"SquadWary\"\nTauntChance = 0.0f\nNextTauntTime = 10.0f\n"
    "[manfat_1]\ntaunt = \"sounds\\redneck\\taunt.wav\"\n"
    "[manswat_1]\ntalentwarning = \"sounds\\swat\\warn.wav\"\n"
    "talentfail = \"sounds\\swat\\fail.wav\"\ngunfail = \"sounds\\swat\\gun.wav\"\n"
    "[swatgrenadier_1]\ntalentwarning = \"sounds\\swat\\gwarn.wav\"\n"
    "talentfail = \"sounds\\swat\\gfail.wav\"\ngunfail = \"sounds\\swat\\ggun.wav\"\n";

// A person who holds a weapon in the right hand and fires it.
inline const std::string kArmedPersonModel =
    std::string(kPersonModel) +
    "anim GunFire 0.3 0 16 40 16\nanim Reload 1.0 0 16 40 16\nnode RightHand 10 20 5\n";

// The classes of these families, bases first.
inline std::vector<ClassRecord*> SquadClasses()
{
    return {&CLASS_RECORD(CAIDjinn),          &CLASS_RECORD(CAIDjinnA),
            &CLASS_RECORD(CAISwat),           &CLASS_RECORD(CAISwatGuy),
            &CLASS_RECORD(CAISwatGrenadier),  &CLASS_RECORD(CAISwatGuyA),
            &CLASS_RECORD(CAISwatGuyB),       &CLASS_RECORD(CAISwatGuyC),
            &CLASS_RECORD(CAISwatGuyD),       &CLASS_RECORD(CAISwatGrenadierA),
            &CLASS_RECORD(CAISwatGrenadierB), &CLASS_RECORD(CAISwatGrenadierC),
            &CLASS_RECORD(CAIRedNeck),        &CLASS_RECORD(CAIRedNeckA),
            &CLASS_RECORD(CAIRedNeckB),       &CLASS_RECORD(CAIVoodoo),
            &CLASS_RECORD(CAIVoodooAssassin), &CLASS_RECORD(CAIVoodooThug)};
}

// Those classes and the weapons of their kinds that the engine does not
// know yet (a world may have some of them already).
inline std::vector<ClassRecord*> SquadClassesToRegister(engine::Engine& eng)
{
    std::vector<ClassRecord*> classes = SquadClasses();
    for (ClassRecord* p : {&CLASS_RECORD(CShotgun), &CLASS_RECORD(CAssaultRifle),
                           &CLASS_RECORD(CBaseBallBat), &CLASS_RECORD(CGrenadeLauncher)})
        if (!eng.FindClass(p->m_sName))
            classes.push_back(p);
    return classes;
}

// What the scripted brains tried and which of their Begin operations start.
struct BeginScript {
    static inline std::vector<std::string> s_Tried;
    static inline std::set<std::string> s_Starting;
    // While set, React reports nothing and the mood's Begin is recorded too.
    static inline bool s_bScripted = false;

    static int Try(const char* sName)
    {
        s_Tried.push_back(sName);
        return s_Starting.count(sName) ? 1 : 0;
    }
};

// A family's brain whose Begin operations only record their names and start
// as BeginScript says.
template <class Brain>
class ScriptedBrain : public Brain {
public:
    int React() override { return BeginScript::s_bScripted ? 0 : Brain::React(); }
    int BeginAttack() override { return BeginScript::Try("attack"); }
    int BeginChase() override { return BeginScript::Try("chase"); }
    int BeginAdvance() override { return BeginScript::Try("advance"); }
    int BeginFallBack() override { return BeginScript::Try("fall back"); }
    int BeginCloseIn() override { return BeginScript::Try("close in"); }
    int BeginFeint() override { return BeginScript::Try("feint"); }
    int BeginTakeCover(int bToward) override
    {
        return BeginScript::Try(bToward ? "cover toward" : "cover away");
    }
    int BeginMoodAggressive() override
    {
        return BeginScript::s_bScripted ? BeginScript::Try("mood") : Brain::BeginMoodAggressive();
    }
};

class SquadWorld : public CharacterWorld {
protected:
    void SetUp() override
    {
        CharacterWorld::SetUp();
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes + kCharacterButes + kSquadButes,
                           kTestKey));
        const auto run = DeployDir() / "run";
        std::filesystem::create_directories(run / "models" / "spelleffects");
        for (const char* sModel : {"manswat_1", "manfat_1", "manshirt_1", "manmuscle_1"})
            WriteText(run / "models" / "characters" / (std::string(sModel) + ".abc"),
                      kArmedPersonModel);
        WriteText(run / "models" / "spelleffects" / "djinn_1.abc", kPersonModel);
        RegisterTestClasses(SquadClassesToRegister(m_Engine));
        CAISwat::ClearWarnedTalent();
    }
    void TearDown() override
    {
        BeginScript::s_bScripted = false;
        CAISwat::ClearWarnedTalent();
        CharacterWorld::TearDown();
    }

    // The character of the class at the gap from the player, thinking with
    // the scripted form of Brain, the player its target at the visibility,
    // its draws from the section.
    template <class Brain>
    CAIBase* ScriptedAtGap(const char* sClass, float fGap, const char* sSection,
                           int32_t nVisibility)
    {
        CAIBase* p = CharacterAtGap(sClass, fGap, "M");
        if (!p || CreateCharacterBrain<ScriptedBrain<Brain>>(*p, AIMOOD_AGGRESSIVE) != 1)
            return nullptr;
        p->m_sAttributeSet = sSection;
        p->SetTarget(Player()->m_hObject, 0);
        p->m_nTargetVisibility = nVisibility;
        return p;
    }
    // Runs one decision of the brain's fight state with the Begin operations
    // that start -> what it tried, in order.
    template <class Brain>
    std::vector<std::string> Decide(CAIBase* p, void (Brain::*pfnFight)(), int32_t nState,
                                    std::set<std::string> starting)
    {
        auto* pBrain = static_cast<Brain*>(p->m_pBrain);
        pBrain->m_nState = nState;
        BeginScript::s_Tried.clear();
        BeginScript::s_Starting = std::move(starting);
        BeginScript::s_bScripted = true;
        (pBrain->*pfnFight)();
        BeginScript::s_bScripted = false;
        return BeginScript::s_Tried;
    }

    // A djinn A at the point, summoned by hSummoner at once (0: none), its
    // first updates done; sProps as a level's (empty: made by code).
    CAIDjinn* SpawnDjinn(Vector vPos, ObjHandle hSummoner, const char* sName = "Djinn",
                         const std::string& sProps = "")
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        CopyRecordText(rec.m_sName, sName);
        const ClassHandle hClass = m_Engine.FindClass("CAIDjinnA");
        BaseClass* p = sProps.empty() ? m_Engine.SpawnObject(hClass, &rec)
                                      : m_Engine.SpawnObjectWithProps(hClass, &rec, sProps.c_str());
        auto* pDjinn =
            p ? dynamic_cast<CAIDjinn*>(static_cast<CAIBase*>(static_cast<CQelBase*>(p))) : nullptr;
        if (pDjinn && hSummoner) {
            const MessageHandle h =
                m_Engine.BeginObjectMessage(hSummoner, pDjinn->m_hObject, OBJMSG_SUMMONED);
            m_Engine.WriteObject(h, hSummoner);
            m_Engine.WriteObject(h, hSummoner);
            m_Engine.WriteByte(h, 0);
            m_Engine.FinishMessage(h);
        }
        Run(2);
        return pDjinn;
    }

    // The client messages of the id sent so far.
    int ClientMessagesOf(uint32_t nId) const
    {
        int n = 0;
        for (const auto& m : m_Engine.ClientMessages())
            n += m.m_nId == nId ? 1 : 0;
        return n;
    }
};

}  // namespace chartest
