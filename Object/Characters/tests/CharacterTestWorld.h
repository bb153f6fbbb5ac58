#pragma once
// The character families' tests: the brain tests' world (the shell, the
// client's player at READY on a floor) with every character class of the
// families registered, models at their table paths with the animations the
// families play (the recoil among them: without it a push is refused, as
// the pain task that goes with it is), and attribute sections whose chances
// are 0.0 or 1.0.
#include "AI/tests/BrainTestWorld.h"
#include "Characters/AIAnubisGuard.h"
#include "Characters/AIAnubisGuardBrain.h"
#include "Characters/AIButcherBull.h"
#include "Characters/AITiger.h"
#include "Characters/AIWingDemon.h"
#include "Characters/AIZombie.h"
#include "Characters/AIZombieBrain.h"
#include "Characters/AIWingDemonBrain.h"
#include "Characters/AITigerBrain.h"
#include "Characters/AIButcherBullBrain.h"
#include "Characters/AICivilian.h"
#include "Characters/AICivilianBrain.h"
#include "Characters/BossFrame.h"
#include "Characters/AICow.h"
#include "Characters/AICowBrain.h"
#include "Characters/AIDevil.h"
#include "Characters/AIDevilBrain.h"
#include "Characters/AIDog.h"
#include "Characters/AIEfreeti.h"
#include "Characters/AIEfreetiBrain.h"
#include "Characters/AIMutant.h"
#include "Characters/AIMutantBrain.h"
#include "Characters/AIPlayer.h"
#include "Characters/AIPsiInmate.h"
#include "Characters/AIPsionic.h"
#include "Characters/AIRobot.h"
#include "Characters/AIRobotBrain.h"
#include "Characters/AITed.h"
#include "Characters/AIVampire.h"
#include "Characters/AIVampireBrain.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Protocol/MessageIds.h"
#include "Talents/SpellDefs.h"
#include "tests/SpellTextHelpers.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace chartest {

using namespace braintest;

inline const char kAnimalModel[] = "anim Idle 2.0 1 16 30 24\n"
                                   "anim Walk 1.0 1 16 30 24\n"
                                   "anim Run 1.0 1 16 30 24\n"
                                   "anim Charge 1.0 1 16 30 24\n"
                                   "anim Punch1 0.5 0 16 30 24\n"
                                   "anim Punch2 0.5 0 16 30 24\n"
                                   "anim Death1 1.0 0 16 30 24\n"
                                   "anim RecoilFront 0.5 0 16 30 24\n"
                                   "anim Grapple1 0.5 0 16 30 24\n"
                                   "anim Grapple2 1.0 1 16 30 24\n"
                                   "anim Grapple3 0.5 0 16 30 24\n"
                                   "node Head 0 24 20\n";
inline const char kPersonModel[] = "anim Idle 2.0 1 16 40 16\n"
                                   "anim Walk 1.0 1 16 40 16\n"
                                   "anim Run 1.0 1 16 40 16\n"
                                   "anim IdleHandsUp 2.0 1 16 40 16\n"
                                   "anim WalkHandsUp 1.0 1 16 40 16\n"
                                   "anim RunHandsUp 1.0 1 16 40 16\n"
                                   "anim GunPoint 2.0 1 16 40 16\n"
                                   "anim RecoilFront 0.5 0 16 40 16\n"
                                   "node Head 0 34 2\n";

// The model files the families' ids name.
inline const std::vector<std::string>& AnimalModels()
{
    static const std::vector<std::string> s{
        "bbull_1",  "cow_1",   "dog_1",      "anubisguard_1", "tiger_1",  "wdemon_1",
        "zombie_1", "zmaster_1", "robot_1", "devil_1", "effreeti_1", "mutant_1", "svampire"};
    return s;
}
inline const std::vector<std::string>& PersonModels()
{
    static const std::vector<std::string> s{
        "manfat_1",    "manshirt_1", "mancoat_1", "manmuscle_1", "womanskirt_1",
        "womancoat_1", "boy_1",      "girl_1",    "ted_1",       "cain_1"};
    return s;
}

// Every section inherits "Human" (sight; the civilians' "Person" also at
// full health); "Charger" makes every draw of the bull pass, "Timid" every
// draw fail.
inline const char kCharacterButes[] =
    "[AICowA]\nParent = \"Human\"\n[AIDogA]\nParent = \"Human\"\n"
    "[AIButcherBullA]\nParent = \"Human\"\n[AIButcherBullB]\nParent = \"Human\"\n"
    "[AIButcherBullC]\nParent = \"Human\"\n"
    "[Charger]\nParent = \"Human\"\nAttackChance = 1.0f\nChargeMinRange = 250.0f\n"
    "FistMaxRange = 100.0f\n"
    "[Timid]\nParent = \"Human\"\nAttackChance = 0.0f\nFistMaxRange = 100.0f\n"
    "[Armed]\nParent = \"Human\"\nWeapon = 1\n"
    "[Person]\nParent = \"Human\"\nHealth = 80\n"
    "[AICivilianManA]\nParent = \"Person\"\n[AICivilianManB]\nParent = \"Person\"\n"
    "[AICivilianManC]\nParent = \"Person\"\n[AICivilianManD]\nParent = \"Person\"\n"
    "[AICivilianWomanA]\nParent = \"Person\"\n[AICivilianWomanB]\nParent = \"Person\"\n"
    "[AICivilianWomanC]\nParent = \"Person\"\n[AICivilianBoyA]\nParent = \"Person\"\n"
    "[AICivilianGirlA]\nParent = \"Person\"\n"
    "[AIAnubisGuardDefault]\nParent = \"Human\"\n[AIAnubisGuardPrivate]\nParent = \"Human\"\n"
    "[AIAnubisGuardSergeant]\nParent = \"Human\"\n[AIAnubisGuardCaptain]\nParent = \"Human\"\n"
    "[AITigerA]\nParent = \"Human\"\n[AITigerB]\nParent = \"Human\"\n"
    "[Bold]\nParent = \"Human\"\nAttackChance = 1.0f\nCircleChance = 1.0f\nTauntChance = 0.0f\n"
    "FleeDamageChance = 1.0f\nFistMaxRange = 100.0f\nAdvanceChance = 0.0f\nFallBackChance = 0.0f\n"
    "[LongReach]\nParent = \"Bold\"\nFistMaxRange = 300.0f\n"
    "[Wary]\nParent = \"Human\"\nAttackChance = 0.0f\nCircleChance = 0.0f\nTauntChance = 1.0f\n"
    "FleeDamageChance = 0.0f\nFistMaxRange = 100.0f\nAdvanceChance = 0.0f\nFallBackChance = 0.0f\n"
    "[Advancer]\nParent = \"Wary\"\nAdvanceChance = 1.0f\n"
    "[AIWingDemonA]\nParent = \"Human\"\n[AIWingDemonB]\nParent = \"Human\"\n"
    "[AIWingDemonC]\nParent = \"Human\"\n"
    "[AIZombieA]\nParent = \"Human\"\n[AIZombieB]\nParent = \"Human\"\n"
    "[AIZombieC]\nParent = \"Human\"\n[AIZombieD]\nParent = \"Human\"\n"
    "[AIZombieMasterA]\nParent = \"Human\"\n"
    "[Grappler]\nParent = \"Bold\"\nGrapple = 1\n"
    "[AIRobotA]\nParent = \"Human\"\n[AIRobotB]\nParent = \"Human\"\n"
    "[AIRobotC]\nParent = \"Human\"\n"
    "[robot_1]\nrun = \"robot_run.wav\"\n"
    "[Learner]\nParent = \"Bold\"\nMinAttackRange = 150.0f\nMaxAttackRange = 400.0f\n"
    "CloseAttackChance = 0.0f\n"
    "[Shy]\nParent = \"Learner\"\nCloseAttackChance = 1.0f\n"
    "[AIDevilA]\nParent = \"Human\"\n[AIDevilB]\nParent = \"Human\"\n"
    "[AIEfreetiA]\nParent = \"Human\"\n[AIEfreetiB]\nParent = \"Human\"\n"
    "[AIMutantA]\nParent = \"Human\"\n[AITed]\nParent = \"Human\"\n"
    "[AIPsionicBoyA]\nParent = \"Human\"\n[AIPsionicBoyB]\nParent = \"Human\"\n"
    "[AIPsionicGirlA]\nParent = \"Human\"\n[AIPsionicGirlB]\nParent = \"Human\"\n"
    "[AIPsionicGirlC]\nParent = \"Human\"\n"
    "[AIPsiInmateA]\nParent = \"Human\"\n[AIPsiInmateB]\nParent = \"Human\"\n"
    "[AIVampireA]\nParent = \"Human\"\n[AIPlayer]\nParent = \"Human\"\n"
    "[Noisy]\nParent = \"Wary\"\nIdleSoundChance = 0.0f\nIdleSoundTimeMin = 0.0f\n"
    "[mutant_1]\nidle = \"mutantgrowl\"\n[dog_1]\nidle = \"dogsniff\"\n";

// A talent of the table aimed at a target, of one active phase, with the
// kind bits given (made once; later calls set the bits).
inline CSpellDef* TestTalent(const char* sKey, uint32_t dwBits)
{
    CSpellDef* p = FindSpellDef(sKey);
    if (!p) {
        auto pDef = spelltest::ParseOne(std::string("BEGIN_SPELL \"") + sKey +
                                        "\"\nSPELL_TYPE=TARGETING\nSUBTYPE=NONE\nMODIFIER=NONE\n"
                                        "BEGIN_PHASE ACTIVE\nPHASE_LENGTH 1.0\nEND_PHASE\n"
                                        "END_SPELL\n");
        p = static_cast<CSpellDef*>(pDef.release());
        if (!p || !InsertSpellDef(p)) {
            delete p;
            return nullptr;
        }
    }
    p->m_dwSpellBits = dwBits;
    return p;
}

// Every class of the families, bases first.
inline std::vector<ClassRecord*> CharacterClasses()
{
    return {&CLASS_RECORD(CAICow),
            &CLASS_RECORD(CAICowA),
            &CLASS_RECORD(CAIDog),
            &CLASS_RECORD(CAIDogA),
            &CLASS_RECORD(CAIButcherBull),
            &CLASS_RECORD(CAIButcherBullA),
            &CLASS_RECORD(CAIButcherBullB),
            &CLASS_RECORD(CAIButcherBullC),
            &CLASS_RECORD(CAICivilian),
            &CLASS_RECORD(CAICivilian_),
            &CLASS_RECORD(CAICivilianManA),
            &CLASS_RECORD(CAICivilianManB),
            &CLASS_RECORD(CAICivilianManC),
            &CLASS_RECORD(CAICivilianManD),
            &CLASS_RECORD(CAICivilianWomanA),
            &CLASS_RECORD(CAICivilianWomanB),
            &CLASS_RECORD(CAICivilianWomanC),
            &CLASS_RECORD(CAICivilianBoyA),
            &CLASS_RECORD(CAICivilianGirlA),
            &CLASS_RECORD(CAIAnubisGuard),
            &CLASS_RECORD(CAIAnubisGuardA),
            &CLASS_RECORD(CAIAnubisGuardPrivate),
            &CLASS_RECORD(CAIAnubisGuardSergeant),
            &CLASS_RECORD(CAIAnubisGuardCaptain),
            &CLASS_RECORD(CAITiger),
            &CLASS_RECORD(CAITigerA),
            &CLASS_RECORD(CAITigerB),
            &CLASS_RECORD(CAIWingDemon),
            &CLASS_RECORD(CAIWingDemonA),
            &CLASS_RECORD(CAIWingDemonB),
            &CLASS_RECORD(CAIWingDemonC),
            &CLASS_RECORD(CAIZombie),
            &CLASS_RECORD(CAIZombieA),
            &CLASS_RECORD(CAIZombieB),
            &CLASS_RECORD(CAIZombieC),
            &CLASS_RECORD(CAIZombieD),
            &CLASS_RECORD(CAIZombieMaster),
            &CLASS_RECORD(CAIZombieMasterA),
            &CLASS_RECORD(CAIRobot),
            &CLASS_RECORD(CAIRobotA),
            &CLASS_RECORD(CAIRobotB),
            &CLASS_RECORD(CAIRobotC),
            &CLASS_RECORD(CAIDevil),
            &CLASS_RECORD(CAIDevilA),
            &CLASS_RECORD(CAIDevilB),
            &CLASS_RECORD(CAIEfreeti),
            &CLASS_RECORD(CAIEfreetiA),
            &CLASS_RECORD(CAIEfreetiB),
            &CLASS_RECORD(CAIMutant),
            &CLASS_RECORD(CAIMutantA),
            &CLASS_RECORD(CAIPsionic),
            &CLASS_RECORD(CAIPsionicBoyA),
            &CLASS_RECORD(CAIPsionicBoyB),
            &CLASS_RECORD(CAIPsionicGirlA),
            &CLASS_RECORD(CAIPsionicGirlB),
            &CLASS_RECORD(CAIPsionicGirlC),
            &CLASS_RECORD(CAIPsiInmate),
            &CLASS_RECORD(CAIPsiInmateA),
            &CLASS_RECORD(CAIPsiInmateB),
            &CLASS_RECORD(CAITed),
            &CLASS_RECORD(CAIVampire),
            &CLASS_RECORD(CAIVampireA)};
}

class CharacterWorld : public BrainWorld {
protected:
    void SetUp() override
    {
        BrainWorld::SetUp();
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes + kCharacterButes, kTestKey));
        const auto run = DeployDir() / "run";
        std::filesystem::create_directories(run / "models" / "monsters");
        std::filesystem::create_directories(run / "models" / "characters");
        for (const auto& s : AnimalModels())
            WriteText(run / "models" / "monsters" / (s + ".abc"), kAnimalModel);
        for (const auto& s : PersonModels())
            WriteText(run / "models" / "characters" / (s + ".abc"), kPersonModel);
        RegisterTestClasses(CharacterClasses());
        // The player's double (a class record of its own flags).
        RegisterTestClasses({&CLASS_RECORD(CAIPlayer)});
    }

    // A character of the class with the level properties ("Name value;..."),
    // its first updates done.
    template <class T = CAIBase>
    T* SpawnCharacter(const char* sClass, Vector vPos, const char* sName,
                      const std::string& sProps = "")
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        CopyRecordText(rec.m_sName, sName);
        BaseClass* p =
            m_Engine.SpawnObjectWithProps(m_Engine.FindClass(sClass), &rec, sProps.c_str());
        if (!p)
            return nullptr;
        auto* pAI = dynamic_cast<T*>(static_cast<CAIBase*>(static_cast<CQelBase*>(p)));
        Run(2);
        return pAI;
    }

    // A character of the class facing the player with the gap between
    // their boxes, its own looks held.
    CAIBase* CharacterAtGap(const char* sClass, float fGap, const char* sName = "B")
    {
        CPlayer* pPlayer = Player();
        const Vector vPlayer = Pos(pPlayer->m_hObject);
        CAIBase* p = SpawnCharacter(sClass, VecAdd(vPlayer, {0.0f, 0.0f, 400.0f}), sName);
        if (!p)
            return nullptr;
        const float fBoxes = 400.0f - EdgeDistance(p->m_hObject, pPlayer->m_hObject);
        m_Engine.PlaceObject(p->m_hObject, VecAdd(vPlayer, {0.0f, 0.0f, fGap + fBoxes}));
        Face(p, vPlayer);
        HoldLooks(p);
        return p;
    }

    // A character of the class at the gap, its brain in the fight state
    // with the player as a target of the visibility, the attribute set
    // replaced by the section and the taunt held back -> its brain.
    template <class Brain>
    Brain* FightingAtGap(const char* sClass, float fGap, const char* sSection, int32_t nState,
                         int32_t nVisibility = TARGETVIS_FULL)
    {
        CAIBase* p = CharacterAtGap(sClass, fGap, "F");
        auto* pBrain = p ? dynamic_cast<Brain*>(p->m_pBrain) : nullptr;
        if (!pBrain)
            return nullptr;
        p->m_sAttributeSet = sSection;
        p->SetTarget(Player()->m_hObject, 0);
        p->m_nTargetVisibility = nVisibility;
        pBrain->m_AggressiveTauntTimer.Start(100.0f);
        pBrain->m_nState = nState;
        return pBrain;
    }

    // What a fight state's table gives a character as its target: none, an
    // object that is not an actor (a world model), or the player.
    enum TargetKind { kNoTarget, kNotAnActor, kPlayerTarget };
    void AimAt(CAIBase* p, TargetKind eTarget)
    {
        if (eTarget == kNoTarget)
            p->m_hTarget.Unlink();
        else if (eTarget == kNotAnActor)
            p->m_hTarget.Link(p->m_hObject, SpawnWorldModel(Pos(Player()->m_hObject))->m_hObject);
        else
            p->m_hTarget.Link(p->m_hObject, Player()->m_hObject);
    }

    // The entry a class's level-property table gives a name: its own table
    // first, then its ancestors' (the nearest declaration holds).
    static const ClassRecord* RecordOf(const char* sClass)
    {
        for (const ClassRecord* p : CharacterClasses())
            if (std::string(p->m_sName) == sClass)
                return p;
        return nullptr;
    }
    static const PropertyEntry* PropertyOf(const ClassRecord* pClass, const char* sName)
    {
        for (; pClass; pClass = pClass->m_pParent)
            for (int32_t i = 0; i < pClass->m_nProperties; ++i)
                if (std::string(pClass->m_pProperties[i].m_sName) == sName)
                    return &pClass->m_pProperties[i];
        return nullptr;
    }
    // A boss class's own three properties: "Properties", "ModelName" and
    // "Arsenal" with their flags.
    static void ExpectBossProperties(const ClassRecord* pClass)
    {
        ASSERT_NE(pClass, nullptr);
        ASSERT_EQ(pClass->m_nProperties, 3);
        for (auto [sName, nFlags] : {std::pair{"Properties", 0x121},
                                     std::pair{"ModelName", 0x4105}, std::pair{"Arsenal", 0x221}}) {
            const PropertyEntry* e = PropertyOf(pClass, sName);
            ASSERT_NE(e, nullptr) << sName;
            EXPECT_EQ(e->m_nFlags, nFlags) << sName;
        }
    }

    // The client saves the game under the name, or loads it.
    void SaveAs(const char* sName)
    {
        std::vector<uint8_t> msg{static_cast<uint8_t>(std::strlen(sName)), 0};
        msg.insert(msg.end(), sName, sName + std::strlen(sName));
        msg.insert(msg.end(), {0, 0, 0, 0, 0, 0});
        Send(CMSG_SAVE_GAME, msg);
        Run(1);
    }
    void LoadFrom(const char* sName)
    {
        std::vector<uint8_t> msg{static_cast<uint8_t>(std::strlen(sName)), 0};
        msg.insert(msg.end(), sName, sName + std::strlen(sName));
        Send(CMSG_LOAD_GAME, msg);
        Run(1);
    }
    // The character of the name (after a load: the restored one).
    template <class T = CAIBase>
    T* Named(const char* sName)
    {
        return dynamic_cast<T*>(CAIBase::FromHandle(FirstNamed(sName)));
    }

    std::string ModelOf(ObjHandle h)
    {
        char sModel[260] = "", sSkin[260] = "";
        m_Engine.GetModelFiles(h, sModel, sizeof sModel, sSkin, sizeof sSkin);
        return sModel;
    }
    std::string SkinOf(ObjHandle h)
    {
        char sModel[260] = "", sSkin[260] = "";
        m_Engine.GetModelFiles(h, sModel, sizeof sModel, sSkin, sizeof sSkin);
        return sSkin;
    }
    // The distance between two points on the floor (the height left out).
    static float HorizontalGap(const Vector& a, const Vector& b)
    {
        return VecMag(Vector{a.x - b.x, 0.0f, a.z - b.z});
    }
    // A saved game of the world, loaded again at once (the objects are new).
    void SaveAndLoad(const char* sName)
    {
        SaveAs(sName);
        LoadFrom(sName);
    }
    // A blow (OBJMSG_ALTERHEALTH) from the sender.
    void Hurt(CAIBase* p, float fDelta, ObjHandle hSender)
    {
        const MessageHandle h =
            m_Engine.BeginObjectMessage(hSender, p->m_hObject, OBJMSG_ALTERHEALTH);
        m_Engine.WriteFloat(h, fDelta);
        m_Engine.FinishMessage(h);
    }
    // The name of the animation the object plays, "" without one.
    std::string AnimationOf(ObjHandle h) { return m_Engine.CurrentAnimationName(h); }
    int Frames(float fSeconds) { return static_cast<int>(fSeconds / m_Engine.GetFrameSeconds()); }
    // The "BossHit" events the clients were sent about the boss.
    size_t BossHits(ObjHandle hBoss) const
    {
        size_t n = 0;
        for (const auto& c : Sent(SMSG_OBJECT_EVENT))
            if (c.m_Data.size() > 4 && StringOf(c.m_Data, 4) == kBossHitEvent &&
                (c.m_Data[0] | c.m_Data[1] << 8 | c.m_Data[2] << 16 |
                 static_cast<uint32_t>(c.m_Data[3]) << 24) == hBoss)
                ++n;
        return n;
    }
};

}  // namespace chartest
