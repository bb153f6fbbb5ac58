// Fights that always end: every boss class in each of its fight states (and
// the characters whose fight state must pass) is saved and loaded in that
// state, then hit and sent the level's words as a fight goes on, and its
// end (the death, its trigger, its cinematic or the notice the level waits
// for) must come within a bounded simulated time. Where blows alone would
// bring the end, a row also asks that the fight went on after the load (a
// move, an attack or a cast) before the end counts. Rows may take an
// animation from a boss model or give a section out-of-range values; a row
// that cannot end yet names the state it stalls in and is skipped.
#include "AI/AIAttackTasks.h"
#include "Characters/AIGolgotham.h"
#include "Characters/AIGolgothamBrain.h"
#include "Characters/AIMeatMonster.h"
#include "Characters/AIMeatMonsterBrain.h"
#include "Characters/tests/ArenaTestData.h"
#include "Characters/tests/ShowmenTestWorld.h"
#include "Characters/tests/SquadTestWorld.h"
#include "Characters/tests/TeleportingBossTestWorld.h"
#include "Framework/VectorOps.h"
#include "Level/Brain.h"
#include "Level/Shield.h"
#include "Characters/meat.h"

#include <runtime/CrtRandom.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

namespace chartest {
namespace {

// Adrian bows, or turns invisible, in his chamber and casts out of it;
// Orvek's decisions all fight; the second Orvek has a wave of a class that
// makes nothing.
inline const char kFightTableButes[] =
    "[AdrianBow]\nParent = \"Adrian\"\nBowChance = 1.0f\nDoNothingChance = 0.0f\n"
    "SummonChance = 0.0f\nInvisibleChance = 0.0f\nWaveAnimation = \"Bow\"\nAttackChance = 1.0f\n"
    "[AdrianInvisible]\nParent = \"Adrian\"\nInvisibleChance = 1.0f\nDoNothingChance = 0.0f\n"
    "AttackChance = 1.0f\n"
    "[OrvekNothing]\nParent = \"Orvek\"\nCylinderSummonedCreatures = \"CNoSuchClass\"\n"
    "SummonedCreatures = \"CNoSuchClass\"\n";

// A model file whose animation a row takes away (the animation's line and
// its keys), so that every play of it is refused.
struct ModelCut {
    const char* sModel = nullptr;  // the file's name under the characters' models, no extension
    const char* sAnim = nullptr;
};
// Attribute values a row gives a section in place of its own: the lines
// go first in the section, and a key's first value holds.
struct ButeOverride {
    const char* sSection = nullptr;
    const char* sLines = nullptr;
};

// One row: a class in one fight state.
template <class World>
struct FightRow {
    const char* sName;   // class and state: the test's name
    const char* sBoss;   // the name the character is placed under
    float fBound;        // simulated seconds the end may take after the load
    // Builds the world and the character and drives it into the state -> false when it could not.
    std::function<bool(World&)> drive;
    // Every half second after the load: the player's blows and the level's words.
    std::function<void(World&, CAIBase*)> press;
    // The end has come.
    std::function<bool(World&)> ended;
    // The fight goes on after the load (a move, an animation other than the
    // stall's, an attack or a cast): asked every frame while the character
    // lives, the end counts only once it was seen, and the row's press may
    // hold its decisive blows until then. None: not asked.
    std::function<bool(World&, CAIBase*)> goesOn{};
    ModelCut cut{};
    ButeOverride butes{};
    // Why the row cannot end yet (the state it stalls in): it is skipped.
    const char* sStalls = nullptr;
};
template <class World>
std::ostream& operator<<(std::ostream& os, const FightRow<World>& r)
{
    return os << r.sName;
}

// What the tables share: the row of the test's parameter driven into its
// state, a saved game loaded at once, then the fight goes on until its end
// or its bound.
template <class World, class Base>
class FightTableOf : public Base, public ::testing::WithParamInterface<FightRow<World>> {
protected:
    void DriveRow()
    {
        const FightRow<World>& r = this->GetParam();
        if (r.sStalls)
            GTEST_SKIP() << r.sName << " stalls: " << r.sStalls;
        World& w = static_cast<World&>(*this);
        ASSERT_NE(this->ReadyAt(1), nullptr);
        ASSERT_TRUE(r.drive(w)) << "driven into the state";
        this->Run(1);
        this->SaveAndLoad("fight");
        Received().clear();
        m_bWentOn = false;
        m_vAtLoad = {};
        if (CAIBase* p = this->template Named<CAIBase>(r.sBoss))
            m_vAtLoad = this->Pos(p->m_hObject);
        const int nPress = this->Frames(0.5f);
        for (int i = 0; i < this->Frames(r.fBound); ++i) {
            if (i % nPress == 0)
                if (CAIBase* p = this->template Named<CAIBase>(r.sBoss))
                    r.press(w, p);
            this->Run(1);
            if (r.goesOn && !m_bWentOn)
                if (CAIBase* p = this->template Named<CAIBase>(r.sBoss))
                    m_bWentOn = r.goesOn(w, p);
            if (r.ended(w)) {
                EXPECT_TRUE(!r.goesOn || m_bWentOn)
                    << r.sName << ": the end came without the fight going on after the load";
                return;
            }
        }
        FAIL() << r.sName << ": no end within " << r.fBound << " simulated seconds"
               << (r.goesOn && !m_bWentOn ? " (the fight never went on after the load)" : "");
    }

    // The row's model and attribute changes, before the world starts.
    void WriteRowFiles(const std::string& sButes)
    {
        const FightRow<World>& r = this->GetParam();
        std::string sText = sButes;
        if (r.butes.sSection)
            OverrideButes(&sText, r.butes);
        WriteFile(this->DeployDir() / "AIButes.enc", Encipher(sText, kTestKey));
        if (r.cut.sModel) {
            const auto path = this->DeployDir() / "run" / "models" / "characters" /
                              (std::string(r.cut.sModel) + ".abc");
            std::ifstream in(path);
            const std::string sModel{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
            in.close();
            WriteText(path, WithoutAnimation(sModel, r.cut.sAnim));
        }
    }
    // Each "Key = value" line of the override takes the place of the
    // section's line of that key, or opens the section when it has none.
    static void OverrideButes(std::string* pText, const ButeOverride& o)
    {
        const std::string sHeader = "[" + std::string(o.sSection) + "]\n";
        const size_t nStart = pText->find(sHeader);
        if (nStart == std::string::npos) {
            ADD_FAILURE() << "no section " << o.sSection;
            return;
        }
        const size_t nBody = nStart + sHeader.size();
        std::istringstream lines(o.sLines);
        for (std::string sLine; std::getline(lines, sLine);) {
            const std::string sKey = sLine.substr(0, sLine.find(" = ") + 3);
            const size_t nEnd = std::min(pText->find("\n[", nBody), pText->size());
            const size_t nAt = pText->find("\n" + sKey, nBody - 1);
            if (nAt != std::string::npos && nAt < nEnd)
                pText->replace(nAt + 1, pText->find('\n', nAt + 1) - nAt - 1, sLine);
            else
                pText->insert(nBody, sLine + "\n");
        }
    }
    // The model's text without the animation's line and the key lines after it.
    static std::string WithoutAnimation(const std::string& sModel, const std::string& sAnim)
    {
        std::string out;
        bool bCut = false;
        size_t at = 0;
        while (at < sModel.size()) {
            size_t end = sModel.find('\n', at);
            end = end == std::string::npos ? sModel.size() : end + 1;
            const std::string sLine = sModel.substr(at, end - at);
            if (sLine.rfind("anim ", 0) == 0)
                bCut = sLine.rfind("anim " + sAnim + " ", 0) == 0;
            else if (sLine.rfind("key ", 0) != 0)
                bCut = false;
            if (!bCut)
                out += sLine;
            at = end;
        }
        return out;
    }

public:
    bool m_bWentOn = false;  // the row's fight went on since the load
    Vector m_vAtLoad{};      // where the character stood at the load
};

class FightTable : public FightTableOf<FightTable, TeleportingBossWorld> {
public:
    using Row = FightRow<FightTable>;
    // One row per class and fight state.
    static const std::vector<Row>& Rows();

protected:
    void SetUp() override
    {
        TeleportingBossWorld::SetUp();
        const auto models = DeployDir() / "run" / "models" / "characters";
        for (const char* s : {"Adrian_1", "Orvek_1"})
            WriteText(models / (std::string(s) + ".abc"), kShowmanModelText);
        WriteText(models / "hotchick_1.abc", kHotChickModelText);
        // The teleporting bosses also arrive by the summon animation.
        for (const char* s : {"BPriest_1", "Krebspawn_1", "hotline_1"})
            WriteText(models / (std::string(s) + ".abc"),
                      std::string(kBossModelText) + "anim Summon 1.0 0 16 40 16\n");
        WriteText(models / "golgotham_1.abc", kAbelModelText);
        WriteText(models / "MeatMonster_1.abc", kMeatModelText);
        WriteRowFiles(std::string(kTestAIButes) + kBrainButes + kCharacterButes + kAbelButes +
                      kTeleportingBossButes + kShowmenButes + kGolgothamButes + kMeatButes +
                      kFightTableButes);
        for (const char* s : {"Invisibility", "Clone"})
            if (CSpellDef* pDef = TestTalent(s, 0))
                pDef->m_nSpellType = SPELLTYPE_SELF;
        TestTalent("Invisibility", SPELLBIT_INVISIBILITY);
        for (const char* s : {"MeatPound", "MeatDoublePound"})
            if (CSpellDef* pDef = TestTalent(s, 0))
                pDef->m_nSpellType = SPELLTYPE_POINT;
        RegisterTestClasses({&CLASS_RECORD(CAIAdrian), &CLASS_RECORD(CAIHotChick),
                             &CLASS_RECORD(CAIHotChickA), &CLASS_RECORD(CAIHotChickB),
                             &CLASS_RECORD(CAIHotChickC), &CLASS_RECORD(CAIOrvek),
                             &CLASS_RECORD(CAIGolgotham), &CLASS_RECORD(CShield),
                             &CLASS_RECORD(CBrain),
                             &CLASS_RECORD(CAIMeatMonster), &CLASS_RECORD(CMeat)});
        Received().clear();
    }

    // The character moves, attacks or casts now.
    static bool ActsNow(const CAIBase* p)
    {
        const int32_t nTask = p->CurrentTaskType();
        const int32_t nMove = p->m_Movement.m_nState;
        return (nMove != MOVESTATE_STOPPED && nMove != MOVESTATE_INITIAL) ||
               nTask == AITASK_CAST || nTask == AITASK_MELEE || nTask == AITASK_FIREWEAPON ||
               nTask == AITASK_CHARGE;
    }
    // The fight goes on: the character acts now or moved across the floor
    // since the load.
    bool Acts(CAIBase* p)
    {
        return ActsNow(p) || HorizontalGap(Pos(p->m_hObject), m_vAtLoad) > 8.0f;
    }
    // Runs frames (at most the count) until the character plays the
    // animation in a play task -> whether it does.
    bool PlayingThen(CAIBase* p, const char* sAnim, int nFrames)
    {
        return FramesUntil([&] { return p->CurrentTaskType() == AITASK_PLAYANIMATION &&
                                        AnimationOf(p->m_hObject) == sAnim; },
                           nFrames) >= 0;
    }
    // In the boss's first phase the level's word comes in the middle of the
    // animation's play; after it the row's decisive press waits until the
    // fight went on.
    void WordMidPlay(CAIBase* p, bool bFirstPhase, const char* sAnim, int nWait,
                     const char* sWord, void (FightTable::*press)(CAIBase*))
    {
        if (bFirstPhase) {
            if (PlayingThen(p, sAnim, nWait))
                Tell(p, sWord);
            return;
        }
        if (m_bWentOn)
            (this->*press)(p);
    }
    // The row's press, held back until the fight went on after the load
    // (its blows or words would end the fight whatever the boss does).
    template <class Press>
    static std::function<void(FightTable&, CAIBase*)> OnceGoingOn(Press press)
    {
        return [press](FightTable& w, CAIBase* p) {
            if (w.m_bWentOn)
                std::invoke(press, w, p);
        };
    }
    // The live characters of the class that are neither dead nor dying.
    size_t StandingOf(const char* sClass)
    {
        size_t n = 0;
        const ObjListHandle hList = m_Engine.ListObjectsInSphere({}, 1.0e6f);
        for (uint32_t i = 0; i < m_Engine.GetObjectListCount(hList); ++i) {
            const ObjHandle h = m_Engine.GetObjectListItem(hList, i);
            CAIBase* p = CAIBase::FromHandle(h);
            if (p && ObjectDerivesFrom(h, sClass) && !p->GetDamage().IsDead() &&
                NextTask(p) != AITASK_DEATH && p->CurrentTaskType() != AITASK_DEATH)
                ++n;
        }
        m_Engine.FreeObjectList(hList);
        return n;
    }

    // The trigger texts the object of the name got since the load.
    std::vector<std::string> TextsToNamed(const char* sName)
    {
        const ObjHandle h = FirstNamed(sName);
        return h ? TextsTo(h) : std::vector<std::string>{};
    }
    bool Told(const char* sName) { return !TextsToNamed(sName).empty(); }
    // The character is gone, dead or dying.
    bool Down(const char* sName)
    {
        CAIBase* p = Named<CAIBase>(sName);
        return !p || p->GetDamage().IsDead() || NextTask(p) == AITASK_DEATH ||
               p->CurrentTaskType() == AITASK_DEATH;
    }
    // A blow from the object of the name (the player without one).
    void Blow(CAIBase* p, float fAmount, const char* sFrom = nullptr)
    {
        const ObjHandle hFrom = sFrom ? FirstNamed(sFrom) : Player()->m_hObject;
        Deliver(hFrom ? hFrom : Player()->m_hObject, p->m_hObject, OBJMSG_ALTERHEALTH, nullptr,
                fAmount);
    }
    // Every live character of the class is killed (the level's volumes).
    void KillAll(const char* sClass)
    {
        std::vector<ObjHandle> found;
        const ObjListHandle hList = m_Engine.ListObjectsInSphere({}, 1.0e6f);
        for (uint32_t i = 0; i < m_Engine.GetObjectListCount(hList); ++i) {
            const ObjHandle h = m_Engine.GetObjectListItem(hList, i);
            CAIBase* p = CAIBase::FromHandle(h);
            if (p && ObjectDerivesFrom(h, sClass) && !p->GetDamage().IsDead())
                found.push_back(h);
        }
        m_Engine.FreeObjectList(hList);
        for (ObjHandle h : found)
            Deliver(Player()->m_hObject, h, OBJMSG_ALTERHEALTH, nullptr, -10000.0f);
    }
    CAIBase* BossAhead(const char* sClass, const char* sName, float fHealth,
                       const std::string& sProps = "", float fAhead = 400.0f)
    {
        // A boss stands higher than the player: placed at the player's
        // height it would start in the floor and fall through it.
        CAIBase* p = SpawnBoss<CAIBase>(
            sClass, sName, VecAdd(Pos(Player()->m_hObject), {0.0f, 30.0f, fAhead}), fHealth, sProps);
        if (p) {
            p->SetTarget(Player()->m_hObject, 0);
            p->m_nTargetVisibility = TARGETVIS_FULL;
        }
        return p;
    }
    template <class Brain>
    static Brain* BrainOf(CAIBase* p)
    {
        return p ? dynamic_cast<Brain*>(p->m_pBrain) : nullptr;
    }

    // Abel on the roof with its centre, the curtain that may hurt him, the
    // guards' trigger and the death cinematic.
    CAIBase* Roof(float fHealth)
    {
        const Vector vPlayer = Pos(Player()->m_hObject);
        Place(kTargetClass, "RoofCenter", VecAdd(vPlayer, {0.0f, 0.0f, 900.0f}));
        Place(kTargetClass, "DeathCinematic");
        Place(kTargetClass, "StartGuardsTrigger");
        Place("CDeathWorldModel", "Curtain");
        CAIBase* p = BossAhead("CAIAbel", "Abel1", 200.0f, "OnRoof 1");
        if (!p)
            return nullptr;
        p->GetDamage().SetHealth(fHealth, 0, false);
        BrainOf<CAIAbelBrain>(p)->Update();
        return p;
    }
    // Abel on the roof in his guard phase (after his first death), no task
    // waiting -> his brain.
    CAIAbelBrain* AbelGuarded(float fHealth)
    {
        CAIBase* p = Roof(fHealth);
        auto* pBrain = BrainOf<CAIAbelBrain>(p);
        if (!pBrain)
            return nullptr;
        pBrain->m_bGuardPhase = 1;
        p->EndNextTask();
        return pBrain;
    }
    // The curtain's blow while Abel fights away from the centre. The test
    // world's moves are too slow for his runs, so he is put where a run and
    // a chase would take him: at the centre while he runs there, else off it.
    void PressAbel(CAIBase* p)
    {
        auto* pBrain = BrainOf<CAIAbelBrain>(p);
        const ObjHandle hCenter = FirstNamed("RoofCenter");
        if (!pBrain || !hCenter)
            return;
        if (pBrain->m_nState == ABELSTATE_RUNTOCENTER) {
            m_Engine.PlaceObject(p->m_hObject, Pos(hCenter));
            return;
        }
        m_Engine.PlaceObject(p->m_hObject, VecAdd(Pos(hCenter), {0.0f, 0.0f, -300.0f}));
        Blow(p, -30.0f, "Curtain");
    }
    // Orvek in his cylinder with his shields, the brain-down trigger and the
    // death cinematic; the pistol that shoots him.
    CAIBase* Cylinder(const char* sSection)
    {
        Place(kTargetClass, "SelfShield");
        Place(kTargetClass, "BrainShield");
        Place(kTargetClass, "BrainDown");
        Place(kTargetClass, "DeathCinematicTrigger");
        Place("CWarningObject", "Pistol");
        CAIBase* p = BossAhead("CAIOrvek", "Orvek1", 200.0f);
        if (!p)
            return nullptr;
        p->m_sAttributeSet = sSection;
        auto* pBrain = BrainOf<CAIOrvekBrain>(p);
        pBrain->m_bLookupPending = 1;
        pBrain->m_CreatureClasses.clear();
        pBrain->Update();
        p->EndNextTask();
        return p;
    }
    // Orvek sent out of his cylinder, no task waiting -> his brain.
    CAIOrvekBrain* OrvekOutOfCylinder()
    {
        SummonTalent(true);
        CAIBase* p = Cylinder("Orvek");
        auto* pBrain = BrainOf<CAIOrvekBrain>(p);
        if (!pBrain)
            return nullptr;
        Tell(p, "OutOfCylinder");
        p->EndNextTask();
        return pBrain->m_bCylinderPhase == 0 ? pBrain : nullptr;
    }
    // Orvek's first wave under way.
    bool OrvekWave(const char* sSection)
    {
        SummonTalent(true);
        CAIBase* p = Cylinder(sSection);
        if (!p)
            return false;
        p->SetMood(AIMOOD_AGGRESSIVE);
        auto* pBrain = BrainOf<CAIOrvekBrain>(p);
        pBrain->UpdateState();
        return pBrain->m_nState == ORVEKSTATE_CYLINDER_SUMMON;
    }
    // The ends the rows wait for.
    bool AbelEnded() { return Told("DeathCinematic"); }
    bool OrvekEnded() { return Told("DeathCinematicTrigger") || Down("Orvek1"); }
    bool PriestEnded() { return Told("Mourner") || Down("Priest"); }
    bool PriscillaEnded() { return Down("Priscilla1"); }
    bool MeatEnded() { return Told("MeatDeath"); }
    // Abel's second meeting ahead, with the level's second-stage target.
    CAIBase* Abel2Ahead()
    {
        Place(kTargetClass, "Stager");
        return BossAhead("CAIAbel2", "Abel2", 200.0f,
                         "SecondStageTrg Stager;SecondStageMsg staged");
    }
    void PressAbel2(CAIBase* p)
    {
        p->m_nTargetVisibility = TARGETVIS_FULL;
        Blow(p, -50.0f);
    }
    bool Abel2Ended() { return Told("Stager"); }
    // Orvek in his cylinder in the aggressive mood (its shields raised and
    // its first wave begun).
    CAIBase* OrvekAggressive()
    {
        SummonTalent(true);
        CAIBase* p = Cylinder("Orvek");
        if (!p)
            return nullptr;
        p->SetMood(AIMOOD_AGGRESSIVE);
        // The level's brain-down trigger was answered before.
        BrainOf<CAIOrvekBrain>(p)->m_bBrainDownPending = 0;
        return p;
    }
    // A cow thrown by a push.
    CAIBase* PushedCow()
    {
        CAIBase* p = SpawnCharacter("CAICowA", {0.0f, 40.0f, 400.0f}, "Cow");
        return p && Push(p) ? p : nullptr;
    }
    // The player's push throws the cow -> whether it did.
    bool Push(CAIBase* p)
    {
        const MessageHandle h =
            m_Engine.BeginObjectMessage(Player()->m_hObject, p->m_hObject, OBJMSG_ACCELERATE);
        m_Engine.WriteVector(h, {600.0f, 0.0f, 0.0f});
        m_Engine.FinishMessage(h);
        return BrainOf<CAICowBrain>(p)->m_nState == COWSTATE_THROWN;
    }
    // Once up again after the load, the cow is pushed over once more (in
    // its own idle task, which the load does not give it).
    void PushAgain(CAIBase* p)
    {
        if (!m_bPushedAgain && CowUp() && p->CurrentTaskType() == AITASK_IDLE)
            m_bPushedAgain = Push(p);
    }
    bool CowUpAgain() { return m_bPushedAgain && CowUp(); }
    // The cow stands again: out of the throw, and no longer in the fall's
    // animation.
    bool CowUp()
    {
        CAIBase* p = Named<CAIBase>("Cow");
        auto* pBrain = BrainOf<CAICowBrain>(p);
        const std::string sAnim = p ? AnimationOf(p->m_hObject) : std::string();
        return pBrain && pBrain->m_nState != COWSTATE_THROWN && !sAnim.empty() && sAnim != "Death1";
    }
    // The level's third word: the meat monster's staged death.
    void PressMeat(CAIBase* p) { Tell(p, "level3"); }
    // The level's third word said once, as the level says it: said again it
    // begins the staged death anew, and every half second it would never let
    // the death's pause run out.
    void PressMeatOnce(CAIBase* p)
    {
        if (!m_bMeatWordSaid)
            PressMeat(p);
        m_bMeatWordSaid = true;
    }
    // The level's part in Orvek's fight: its volumes kill the guards, the
    // brain-down trigger is answered, an exposed brain is shot and he is
    // sent out of the cylinder; out of it the pistol shoots him.
    void PressOrvek(CAIBase* p)
    {
        auto* pBrain = BrainOf<CAIOrvekBrain>(p);
        if (!pBrain)
            return;
        Tell(p, "KILLANUBISGUARDS");
        if (pBrain->m_bCylinderPhase) {
            if (Told("BrainDown"))
                Tell(p, "CONTINUE");
            // The exposed brain is destroyed: he leaves the cylinder.
            if (pBrain->m_nState == ORVEKSTATE_BRAIN_EXPOSED)
                Tell(p, "OutOfCylinder");
            return;
        }
        Blow(p, -50.0f, "Pistol");
    }
    // The Golgotham with the stations of the six totems and its own shield
    // (its summons cast on itself, its phase order drawn from a fixed seed).
    // With station brains, each station's brain is a brain of four hits, the
    // Golgotham its owner, inside the station's shield.
    CAIBase* GolgothamArena(bool bStationBrains = false)
    {
        SummonTalent(true);
        crt::SeedRandom(3);
        for (const char* s : {"sun", "illusion", "science", "demon", "death", "truth"}) {
            const std::string sName = s;
            if (bStationBrains) {
                Place("CBrain", (sName + "brain").c_str(), {0.0f, 40.0f, 0.0f},
                      "NumberOfHits 4;Owner Golgie");
                Place("CShield", (sName + "shield").c_str(), {0.0f, 40.0f, 0.0f},
                      "ShieldedObject " + sName + "brain");
            } else {
                Place(kTargetClass, (sName + "brain").c_str());
                Place("CShield", (sName + "shield").c_str());
            }
            Place(kTargetClass, (sName + "post").c_str());
        }
        Place(kTargetClass, "golgieshield");
        CAIBase* p = SpawnAbel<CAIGolgotham>(
            "CAIGolgotham", "Golgie", VecAdd(Pos(Player()->m_hObject), {0.0f, 0.0f, 400.0f}), "");
        if (p)
            Run(1);
        return p;
    }
    // The player's part in the Golgotham's fight: the wave is killed, and
    // the brain of a totem whose shield is down is hit until it is done.
    void PressGolgotham(CAIBase* p)
    {
        KillAll("CAICowA");
        auto* pBrain = BrainOf<CAIGolgothamBrain>(p);
        auto* pGolgotham = dynamic_cast<CAIGolgotham*>(p);
        if (!pBrain || !pGolgotham || pBrain->m_nState != GS_FIGHT ||
            pBrain->m_nCurrentTotem < 0 || pBrain->m_nCurrentTotem >= 10)
            return;
        const ObjHandle hShield =
            pGolgotham->m_TotemShields[static_cast<size_t>(pBrain->m_nCurrentTotem)].Target();
        const CShield* pShield = hShield ? CShield::FromHandle(hShield) : nullptr;
        m_bWindowSeen = m_bWindowSeen || (pShield && pShield->m_nShieldState == SHIELD_OFF);
        if (pShield && pShield->m_nShieldState == SHIELD_OFF)
            Hit(pGolgotham->m_TotemBrains[static_cast<size_t>(pBrain->m_nCurrentTotem)].Target(),
                p, -1.0f, OBJMSG_BRAINHIT);
    }
    // The Golgotham in its first totem's phase, the player its target.
    CAIBase* GolgothamFighting(bool bStationBrains = false)
    {
        CAIBase* p = GolgothamArena(bStationBrains);
        auto* pBrain = BrainOf<CAIGolgothamBrain>(p);
        if (!pBrain)
            return nullptr;
        p->SetTarget(Player()->m_hObject, 0);
        pBrain->SetMood(AIMOOD_AGGRESSIVE);
        pBrain->BeginSummon();
        return pBrain->m_nCurrentTotem >= 0 ? p : nullptr;
    }
    // A hit of the player's talent on a station's brain, as the player
    // gives it -> the points the brain has left after it.
    float TalentHitOnBrain(ObjHandle hBrain)
    {
        const ObjHandle hInst = SpellOf(Player()->m_hObject, 0);
        const CBrain* pBrain = CBrain::FromHandle(hBrain);
        if (!hInst || !pBrain)
            return -100.0f;
        const MessageHandle h = m_Engine.BeginObjectMessage(hInst, hBrain, OBJMSG_ALTERHEALTH);
        m_Engine.WriteFloat(h, -10.0f);
        m_Engine.FinishMessage(h);
        m_Engine.DeleteObject(hInst);
        return pBrain->m_Damage.GetHealth();
    }
    bool GolgothamTotemDone()
    {
        auto* pBrain = BrainOf<CAIGolgothamBrain>(Named<CAIBase>("Golgie"));
        return pBrain && pBrain->m_nState == GS_TOTEMDONE;
    }
    // The meat monster's chamber: four sides, the centre and the death's
    // target.
    CAIBase* MeatChamber()
    {
        const Vector vPlayer = Pos(Player()->m_hObject);
        Vector vFirst{};
        const char* const aNames[] = {"SideA", "SideB", "SideC", "SideD"};
        for (int i = 0; i < 4; ++i) {
            const Vector v =
                VecAdd(vPlayer, {-300.0f + 200.0f * static_cast<float>(i), 0.0f, 600.0f});
            Place(kTargetClass, aNames[i], v);
            if (i == 0)
                vFirst = v;
        }
        Place(kTargetClass, "MeatDeath");
        const Vector vCenter = VecAdd(vPlayer, {0.0f, 0.0f, 300.0f});
        char sCenter[96];
        std::snprintf(sCenter, sizeof sCenter, "Center %g %g %g", vCenter.x, vCenter.y, vCenter.z);
        return SpawnCharacter<CAIMeatMonster>(
            "CAIMeatMonster", vFirst, "Meaty",
            "Side1 SideA;Side2 SideB;Side3 SideC;Side4 SideD;" + std::string(sCenter) +
                ";Death \"MeatDeath trigger\"");
    }
    // Abel on the roof, fighting away from its centre.
    static bool AbelFighting(FightTable& w)
    {
        CAIBase* p = w.Roof(60.0f);
        return p && BrainOf<CAIAbelBrain>(p)->m_nState != ABELSTATE_RUNTOCENTER;
    }
    // Abel's second meeting paused after a charge.
    static bool Abel2Paused(FightTable& w)
    {
        auto* pBrain = BrainOf<CAIAbel2Brain>(w.Abel2Ahead());
        return pBrain && pBrain->BeginPause() == 1 && pBrain->m_nState == ABEL2STATE_PAUSE;
    }
    // Abel's last meeting with the level's invulnerable target.
    static bool Abel3Fighting(FightTable& w)
    {
        w.Place(kTargetClass, "Shield");
        return w.BossAhead("CAIAbel3", "Abel3", 200.0f, "Invulnerable \"Shield raise\"") !=
               nullptr;
    }
    // Adrian let out of his chamber.
    static bool AdrianFighting(FightTable& w)
    {
        SummonTalent(true);
        CAIBase* p = w.AdrianAhead("Adrian");
        if (!p)
            return false;
        w.Tell(p, "OutOfChamber");
        return BrainOf<CAIAdrianBrain>(p)->m_bInChamber == 0;
    }
    // Orvek's brain exposed in his cylinder.
    static bool OrvekExposed(FightTable& w)
    {
        auto* pBrain = BrainOf<CAIOrvekBrain>(w.OrvekAggressive());
        return pBrain && pBrain->LowerBrainShield() == 1 &&
               pBrain->m_nState == ORVEKSTATE_BRAIN_EXPOSED;
    }
    // The Golgotham's shield delay before its first phase.
    static bool GolgothamShieldDelay(FightTable& w)
    {
        CAIBase* p = w.GolgothamArena();
        if (!p)
            return false;
        p->SetTarget(w.Player()->m_hObject, 0);
        p->SetMood(AIMOOD_AGGRESSIVE);
        return BrainOf<CAIGolgothamBrain>(p)->m_nState == GS_SHIELDDELAY;
    }
    // The bone priest in his fight.
    static bool PriestFighting(FightTable& w)
    {
        SummonTalent(false);
        CAIBase* p = w.PriestBetweenSides();
        auto* pBrain = BrainOf<CAIBonePriestBrain>(p);
        return pBrain && pBrain->BeginMoodAggressive() == 1;
    }
    // The meat monster sinking.
    static bool MeatSinking(FightTable& w)
    {
        CAIBase* p = w.MeatChamber();
        auto* pBrain = BrainOf<CAIMeatMonsterBrain>(p);
        if (!pBrain)
            return false;
        pBrain->m_bDown = 0;
        p->EndNextTask();
        return pBrain->BeginSink() == 1;
    }
    // The meat monster down and moving to the next side with its pieces.
    static bool MeatStayingDown(FightTable& w)
    {
        auto* pBrain = BrainOf<CAIMeatMonsterBrain>(w.MeatChamber());
        return pBrain && pBrain->BeginStayDown() == 1;
    }
    // The meat monster driven into the death's stage (the stages before it
    // begun in turn).
    bool MeatDying(int32_t nState)
    {
        auto* pBrain = BrainOf<CAIMeatMonsterBrain>(MeatChamber());
        if (!pBrain || pBrain->BeginDeath1() != 1)
            return false;
        pBrain->m_pAI->EndNextTask();
        if (nState != MMS_DEATH1 && pBrain->BeginDeath2() != 1)
            return false;
        pBrain->m_pAI->EndNextTask();
        if (nState == MMS_DEATH3 && pBrain->BeginDeath3() != 1)
            return false;
        return pBrain->m_nState == nState;
    }
    // The final death: the clients were sent the monster's death effect.
    bool MeatDead()
    {
        for (const auto& c : Sent(SMSG_OBJECT_EVENT))
            if (c.m_Data.size() > 4 && StringOf(c.m_Data, 4) == "MeatMonsterDeath")
                return true;
        return false;
    }
    // The Krebspawn at the first of the points (the floor manager and each
    // point's cinematic logging what they get).
    CAIBase* KrebspawnAt(int nPoints)
    {
        const Vector vPlayer = Pos(Player()->m_hObject);
        std::vector<Vector> points;
        for (int i = 0; i < nPoints; ++i) {
            const std::string sPoint = "Teleport" + std::to_string(i);
            points.push_back(
                VecAdd(vPlayer, {-300.0f + 200.0f * static_cast<float>(i), 0.0f, 500.0f}));
            Place(kTargetClass, sPoint.c_str(), points.back());
        }
        for (int i = 0; i < 4; ++i)
            Place(kTargetClass, ("Death" + std::to_string(i)).c_str());
        Place(kTargetClass, "floormgr2");
        CAIBase* p = SpawnBoss<CAIBase>("CAIKrebspawn", "Kreb1", points.front(), 1000.0f);
        if (p) {
            p->SetTarget(Player()->m_hObject, 0);
            p->m_nTargetVisibility = TARGETVIS_FULL;
        }
        return p;
    }
    // The Krebspawn in his fight, driven into the state.
    bool KrebspawnIn(int32_t nState)
    {
        SummonTalent(false);
        CAIBase* p = KrebspawnAt(4);
        auto* pBrain = BrainOf<CAIKrebspawnBrain>(p);
        if (!pBrain)
            return false;
        Tell(p, "StartTileDrop");
        p->EndNextTask();
        switch (nState) {
        case KSS_TELEPORTANIM: pBrain->BeginTeleport(); break;
        case KSS_TELEPORTOUT: pBrain->BeginTeleportOut(); break;
        case KSS_ARRIVE: pBrain->BeginArrival(); break;
        default: pBrain->DropTiles(); break;
        }
        return pBrain->m_nState == nState;
    }
    bool KrebspawnDied()
    {
        for (int i = 0; i < 4; ++i)
            if (Told(("Death" + std::to_string(i)).c_str()))
                return true;
        return Down("Kreb1");
    }
    // The bone priest between his side points, the cinematic and the
    // arrival targets logging what they get, the reflector puzzle's manager.
    CAIBase* PriestBetweenSides()
    {
        const Vector vPlayer = Pos(Player()->m_hObject);
        Place(kTargetClass, "frontpoint", VecAdd(vPlayer, {-200.0f, 0.0f, 400.0f}));
        Place(kTargetClass, "backpoint", VecAdd(vPlayer, {200.0f, 0.0f, 400.0f}));
        for (const char* s : {"Front", "Back", "Mourner", "Cinema"})
            Place(kTargetClass, s);
        Place("CReflectorMgr", "Reflector");
        CAIBase* p = SpawnBoss<CAIBase>(
            "CAIBonePriest", "Priest", VecAdd(vPlayer, {200.0f, 0.0f, 400.0f}), 300.0f,
            "TeleportToFront \"Front arrive\";TeleportToBack \"Back arrive\";"
            "Death \"Mourner weep\"");
        if (p) {
            p->m_sAttributeSet = "PriestCinema";
            p->SetTarget(Player()->m_hObject, 0);
            p->m_nTargetVisibility = TARGETVIS_FULL;
        }
        return p;
    }
    // The bone priest in his fight, driven into the teleport's state.
    bool PriestTeleporting(int32_t nState)
    {
        SummonTalent(false);
        CAIBase* p = PriestBetweenSides();
        auto* pBrain = BrainOf<CAIBonePriestBrain>(p);
        if (!pBrain || pBrain->BeginMoodAggressive() != 1)
            return false;
        p->EndNextTask();
        if (nState == BPS_TELEPORTANIM)
            pBrain->BeginTeleport();
        else if (nState == BPS_TELEPORTOUT)
            pBrain->BeginTeleportOut();
        else
            pBrain->BeginArrival();
        return pBrain->m_nState == nState;
    }
    // The reflector breaks his shield, the player wounds him and the
    // cinematic ends his staged death.
    void PressPriest(CAIBase* p)
    {
        if (auto* pBrain = BrainOf<CAIBonePriestBrain>(p); pBrain && pBrain->m_nState == BPS_DEATH)
            Deliver(FirstNamed("Cinema"), p->m_hObject, OBJMSG_TRIGGER, "kill");
        Blow(p, -1.0f, "Reflector");
        Blow(p, -501.0f);
    }
    CAIBase* PriscillaAhead()
    {
        Place(kTargetClass, "Mourner");
        return BossAhead("CAIPriscilla", "Priscilla1", 100.0f, "NearDeath \"Mourner weep\"");
    }
    // Priscilla past her first hit (frozen), her platforms' path nodes
    // placed, driven on into the teleport's state.
    bool PriscillaIn(int32_t nState)
    {
        auto* p = dynamic_cast<CAIPriscilla*>(PriscillaAhead());
        auto* pBrain = BrainOf<CAIPriscillaBrain>(p);
        if (!pBrain)
            return false;
        const Vector vPlayer = Pos(Player()->m_hObject);
        for (int i = 1; i <= CAIPriscillaBrain::kLastPlatform; ++i) {
            CObjectCreateRecord rec;
            ClearCreateRecord(&rec);
            rec.m_vPos = VecAdd(vPlayer, {-300.0f + 150.0f * static_cast<float>(i), 0.0f, 600.0f});
            CopyRecordText(rec.m_sName, p->GetPlatformName(i).GetString());
            m_Engine.SpawnObjectWithProps(m_Engine.FindClass("CPathPoint"), &rec, "Dims 16 16 16");
        }
        Vector vMin{}, vMax{};
        m_Engine.GetLevelBounds(&vMin, &vMax);
        g_PathMgr.BuildGraph(vMin, vMax);
        Tell(p, "LowerShield");
        Hit(Player()->m_hObject, p, -5.0f);
        if (nState == PRISCILLASTATE_FROZEN)
            return pBrain->m_nState == nState;
        p->EndNextTask();
        if (pBrain->BeginTeleport() != 1)
            return false;
        if (nState != PRISCILLASTATE_TELEPORTANIM) {
            p->EndNextTask();
            pBrain->BeginTeleportOut();
        }
        if (nState == PRISCILLASTATE_APPEAR) {
            p->EndNextTask();
            pBrain->BeginTeleportIn();
        }
        return pBrain->m_nState == nState;
    }
    // The level lowers her shield and, near her end, says "NOWDIE"; the
    // player hits her.
    void PressPriscilla(CAIBase* p)
    {
        // After her first hit she stands frozen until the level's command
        // gives her a mood.
        if (auto* pBrain = BrainOf<CAIPriscillaBrain>(p);
            pBrain && pBrain->m_nState == PRISCILLASTATE_FROZEN)
            Tell(p, "SCRIPT;MOOD 0");
        Tell(p, "LowerShield");
        Tell(p, "NOWDIE");
        Blow(p, -25.0f);
    }
    CAIBase* AdrianAhead(const char* sSection)
    {
        Place("CWarningObject", "Pistol");
        Place(kTargetClass, "StartDeathTrigger0");
        Place(kTargetClass, "StartDeathTrigger1");
        CAIBase* p = BossAhead("CAIAdrian", "Adrian1", 200.0f);
        if (p) {
            p->m_sAttributeSet = sSection;
            p->SetTalentUse("SwordBox", 1.0f, 1.0f);
        }
        return p;
    }
    // The level lets him out of his chamber; the pistol shoots him.
    void PressAdrian(CAIBase* p)
    {
        if (auto* pBrain = BrainOf<CAIAdrianBrain>(p); pBrain && pBrain->m_bInChamber)
            Tell(p, "OutOfChamber");
        Blow(p, -1.0f, "Pistol");
    }
    bool AdrianDied() { return Told("StartDeathTrigger0") || Told("StartDeathTrigger1"); }

    std::string m_sSkin;
    bool m_bDazedAgain = false;  // the level dazed Abel again since the load
    int m_nContinues = 0;        // the level's "CONTINUE" words to the Golgotham
    bool m_bPushedAgain = false;  // the cow was pushed over again since the load
    bool m_bWindowSeen = false;   // the current totem's shield was down since the load
    bool m_bMeatWordSaid = false;  // the meat monster was told its third word since the load
};

using World = FightTable;

const std::vector<FightTable::Row>& FightTable::Rows()
{
    static const std::vector<Row> rows{
    // Abel on the roof: the curtain's blows; his second death is the
    // cinematic.
    {"Abel_Fight", "Abel1", 60.0f,
     &World::AbelFighting,
     &World::PressAbel, &World::AbelEnded},
    {"Abel_RunToCenter", "Abel1", 60.0f,
     [](World& w) {
         CAIBase* p = w.Roof(10.0f);
         if (!p)
             return false;
         w.Hit(w.FirstNamed("Curtain"), p, -30.0f);
         return World::BrainOf<CAIAbelBrain>(p)->m_nState == ABELSTATE_RUNTOCENTER;
     },
     &World::PressAbel, &World::AbelEnded},
    {"Abel_GuardPhaseWaveOfForce", "Abel1", 60.0f,
     [](World& w) {
         CAIAbelBrain* pBrain = w.AbelGuarded(10.0f);
         return pBrain && pBrain->BeginWaveOfForce() == 1;
     },
     &World::PressAbel, &World::AbelEnded},
    {"Abel_Revenge", "Abel1", 60.0f,
     [](World& w) {
         auto* pBrain = World::BrainOf<CAIAbelBrain>(w.Roof(60.0f));
         return pBrain && pBrain->BeginRevengeScript() == 1;
     },
     &World::PressAbel, &World::AbelEnded},
    {"Abel_Guards", "Abel1", 60.0f,
     [](World& w) {
         CAIAbelBrain* pBrain = w.AbelGuarded(10.0f);
         return pBrain && pBrain->BeginGuards() == 1;
     },
     &World::PressAbel, &World::AbelEnded},
    {"Abel_FistFight", "Abel1", 60.0f,
     [](World& w) {
         CAIAbelBrain* pBrain = w.AbelGuarded(60.0f);
         return pBrain && pBrain->BeginMoodAggressive() == 1 && pBrain->m_nState == ABELSTATE_FIGHT;
     },
     &World::PressAbel, &World::AbelEnded},
    {"Abel_SecondRun", "Abel1", 60.0f,
     [](World& w) {
         CAIAbelBrain* pBrain = w.AbelGuarded(10.0f);
         return pBrain && pBrain->BeginRunToCenter() == 1;
     },
     &World::PressAbel, &World::AbelEnded},
    // Abel's second meeting never dies: his end is the second stage.
    {"Abel2_Fight", "Abel2", 30.0f,
     [](World& w) {
         w.Place(kTargetClass, "Stager");
         return w.BossAhead("CAIAbel2", "Abel2", 200.0f,
                            "SecondStageTrg Stager;SecondStageMsg staged") != nullptr;
     },
     [](World& w, CAIBase* p) { w.Blow(p, -50.0f); },
     [](World& w) { return w.Told("Stager"); }},
    {"Abel2_KnockTaunt", "Abel2", 30.0f,
     [](World& w) {
         w.Place(kTargetClass, "Stager");
         CAIBase* p = w.BossAhead("CAIAbel2", "Abel2", 200.0f,
                                  "SecondStageTrg Stager;SecondStageMsg staged");
         auto* pBrain = World::BrainOf<CAIAbel2Brain>(p);
         if (!pBrain)
             return false;
         Vector v{0.0f, 0.0f, -100.0f};
         pBrain->BeginKnockBack(&v);
         return pBrain->m_bKnockTaunt == 1;
     },
     [](World& w, CAIBase* p) { w.Blow(p, -50.0f); },
     [](World& w) { return w.Told("Stager"); }},
    // Saved in his charge or his pause: he fights again before the blows
    // that end the stage.
    {"Abel2_Charge", "Abel2", 30.0f,
     [](World& w) {
         auto* pBrain = World::BrainOf<CAIAbel2Brain>(w.Abel2Ahead());
         return pBrain && pBrain->BeginCharge() == 1;
     },
     World::OnceGoingOn(&World::PressAbel2), &World::Abel2Ended, &World::Acts},
    {"Abel2_Pause", "Abel2", 30.0f,
     &World::Abel2Paused,
     World::OnceGoingOn(&World::PressAbel2), &World::Abel2Ended, &World::Acts},
    // Abel's last meeting: his end is the level's word once he is low.
    {"Abel3_Fight", "Abel3", 30.0f,
     &World::Abel3Fighting,
     [](World& w, CAIBase* p) { w.Blow(p, -50.0f); },
     [](World& w) { return w.Told("Shield"); }},
    // Low: every blow is absorbed and the level's kill ends the meeting.
    {"Abel3_LowHealth", "Abel3", 30.0f,
     [](World& w) {
         w.Place(kTargetClass, "Shield");
         CAIBase* p =
             w.BossAhead("CAIAbel3", "Abel3", 200.0f, "Invulnerable \"Shield raise\"");
         if (!p)
             return false;
         w.Hit(w.Player()->m_hObject, p, -150.0f);
         return World::BrainOf<CAIAbel3Brain>(p)->m_bLowHealth == 1;
     },
     [](World& w, CAIBase* p) {
         p->m_nTargetVisibility = TARGETVIS_FULL;
         if (w.m_bWentOn)
             w.Kill(w.Player()->m_hObject, p);
     },
     [](World& w) { return w.Down("Abel3"); }, &World::Acts},
    {"Abel3_KnockBack", "Abel3", 30.0f,
     [](World& w) {
         w.Place(kTargetClass, "Shield");
         CAIBase* p =
             w.BossAhead("CAIAbel3", "Abel3", 200.0f, "Invulnerable \"Shield raise\"");
         auto* pBrain = World::BrainOf<CAIAbel3Brain>(p);
         if (!pBrain)
             return false;
         Vector v{0.0f, 0.0f, -100.0f};
         pBrain->BeginKnockBack(&v);
         return pBrain->m_nState == ABEL3STATE_KNOCKBACK;
     },
     [](World& w, CAIBase* p) { w.Blow(p, -50.0f); },
     [](World& w) { return w.Told("Shield"); }},
    {"Abel3_Dazed", "Abel3", 60.0f,
     [](World& w) {
         w.Place(kTargetClass, "Waker");
         CAIBase* p = w.BossAhead("CAIAbel3", "Abel3", 200.0f, "EndDazed \"Waker wake\"");
         if (!p)
             return false;
         // Dazed in the middle of his chase.
         p->SetMood(AIMOOD_AGGRESSIVE);
         if (w.FramesUntil([&] { return p->CurrentTaskType() == AITASK_CHASE; }, w.Frames(5.0f)) < 0)
             return false;
         w.Tell(p, "dazed");
         return World::BrainOf<CAIAbel3Brain>(p)->m_nState == ABEL3STATE_DAZED;
     },
     // Once awake and chasing, the level dazes him again in his chase.
     [](World& w, CAIBase* p) {
         // The player stays in his sight (the test's held looks would lose him).
         p->m_nTargetVisibility = TARGETVIS_FULL;
         w.Blow(p, -1.0f);
         if (w.TextsToNamed("Waker").size() == 1 && !w.m_bDazedAgain &&
             p->CurrentTaskType() == AITASK_CHASE) {
             w.Tell(p, "dazed");
             w.m_bDazedAgain = true;
         }
     },
     // Awake from both and fighting again: he moves or attacks. A chase that
     // stays current while his movement is stopped is no fight.
     [](World& w) {
         CAIBase* p = w.Named<CAIBase>("Abel3");
         auto* pBrain = World::BrainOf<CAIAbel3Brain>(p);
         return w.TextsToNamed("Waker").size() == 2 && pBrain &&
                pBrain->m_nState != ABEL3STATE_DAZED && World::ActsNow(p);
     },
     {}, {},
     // No attack draws: his fight is the chase.
     {"Abel3", "AttackChance = 0.0f\nWaveOfForceChance = 0.0f\n"}},
    // Adrian: four counted blows bring a death trigger.
    {"Adrian_InTheChamber", "Adrian1", 60.0f,
     [](World& w) {
         SummonTalent(true);
         return w.AdrianAhead("Adrian") != nullptr;
     },
     &World::PressAdrian, &World::AdrianDied},
    {"Adrian_Fight", "Adrian1", 60.0f,
     &World::AdrianFighting,
     &World::PressAdrian, &World::AdrianDied},
    {"Adrian_Stumble", "Adrian1", 60.0f,
     [](World& w) {
         SummonTalent(true);
         CAIBase* p = w.AdrianAhead("Adrian");
         if (!p)
             return false;
         w.Tell(p, "OutOfChamber");
         p->EndNextTask();
         w.Hit(w.FirstNamed("Pistol"), p, -1.0f);
         return World::BrainOf<CAIAdrianBrain>(p)->m_nState == ADRIANSTATE_STUMBLE;
     },
     &World::PressAdrian, &World::AdrianDied},
    // Saved bowing in his chamber; after the load the level lets him out
    // in the middle of his next bow.
    {"Adrian_BowToldOutOfChamber", "Adrian1", 60.0f,
     [](World& w) {
         SummonTalent(true);
         CAIBase* p = w.AdrianAhead("AdrianBow");
         if (!p)
             return false;
         p->SetMood(AIMOOD_AGGRESSIVE);
         return w.FramesUntil([&] { return w.AnimationOf(p->m_hObject) == "Bow"; },
                              w.Frames(5.0f)) >= 0;
     },
     // A counting blow wakes a locked Adrian: the pistol waits for his cast.
     [](World& w, CAIBase* p) {
         w.WordMidPlay(p, World::BrainOf<CAIAdrianBrain>(p)->m_bInChamber, "Bow", w.Frames(6.0f),
                       "OutOfChamber", &World::PressAdrian);
     },
     &World::AdrianDied,
     [](World& w, CAIBase* p) {
         return !World::BrainOf<CAIAdrianBrain>(p)->m_bInChamber && w.Acts(p);
     }},
    {"Adrian_Revenge", "Adrian1", 60.0f,
     [](World& w) {
         SummonTalent(true);
         CAIBase* p = w.AdrianAhead("Adrian");
         auto* pBrain = World::BrainOf<CAIAdrianBrain>(p);
         if (!pBrain)
             return false;
         w.Tell(p, "OutOfChamber");
         p->EndNextTask();
         return pBrain->BeginRevengeSpell() == 1 && pBrain->m_nState == ADRIANSTATE_REVENGE;
     },
     &World::PressAdrian, &World::AdrianDied},
    {"Adrian_Invisible", "Adrian1", 60.0f,
     [](World& w) {
         SummonTalent(true);
         CAIBase* p = w.AdrianAhead("AdrianInvisible");
         auto* pBrain = World::BrainOf<CAIAdrianBrain>(p);
         if (!pBrain)
             return false;
         // His invisibility's cast: an instance of the talent with its bit.
         CObjectCreateRecord rec;
         ClearCreateRecord(&rec);
         BaseClass* pObject = w.m_Engine.SpawnObject(w.m_Engine.FindClass("CSpellInst"), &rec);
         CSpellInst* pInst = pObject ? CSpellInst::FromHandle(pObject->m_hObject) : nullptr;
         if (!pInst)
             return false;
         pInst->m_pSpellDef = FindSpellDef("Invisibility");
         pInst->m_hOwner.Link(pInst->m_hObject, p->m_hObject);
         pInst->m_hCaster.Link(pInst->m_hObject, p->m_hObject);
         p->m_CastSpell.Link(p->m_hObject, pInst->m_hObject);
         pBrain->Update();
         return pBrain->m_bInvisible == 1;
     },
     &World::PressAdrian, &World::AdrianDied},
    // Saved after his chamber ended while his summons still came: the one
    // appearing then dies with the chamber and none comes after it.
    {"Adrian_ChamberEndedWithSummonsToCome", "Adrian1", 60.0f,
     [](World& w) {
         SummonTalent(true);
         CAIBase* p = w.AdrianAhead("Adrian");
         auto* pBrain = World::BrainOf<CAIAdrianBrain>(p);
         if (!pBrain)
             return false;
         pBrain->m_nPendingSummons = 3;
         pBrain->m_SummonTimer.Start(0.0f);
         pBrain->Update();
         // The first is just made (its first updates shield it).
         w.Run(1);
         if (w.StandingOf("CAIHotChick") != 1)
             return false;
         w.Tell(p, "OutOfChamber");
         return pBrain->m_bInChamber == 0;
     },
     &World::PressAdrian,
     // His death finds no hot chick in the fight.
     [](World& w) {
         if (!w.AdrianDied())
             return false;
         EXPECT_EQ(w.StandingOf("CAIHotChick"), 0u) << "a hot chick came into the fight";
         return true;
     }},
    // Orvek: the cylinder's phases with the level's words, then the pistol.
    {"Orvek_Shielded", "Orvek1", 90.0f,
     [](World& w) {
         SummonTalent(true);
         CAIBase* p = w.Cylinder("Orvek");
         if (!p)
             return false;
         p->SetMood(AIMOOD_AGGRESSIVE);
         return World::BrainOf<CAIOrvekBrain>(p)->m_nState == ORVEKSTATE_SHIELDED;
     },
     &World::PressOrvek, &World::OrvekEnded},
    {"Orvek_CylinderSummon", "Orvek1", 90.0f,
     [](World& w) {
         return w.OrvekWave("Orvek");
     },
     &World::PressOrvek, &World::OrvekEnded},
    {"Orvek_WaveOfNothing", "Orvek1", 90.0f,
     [](World& w) {
         return w.OrvekWave("OrvekNothing");
     },
     &World::PressOrvek, &World::OrvekEnded},
    {"Orvek_Down", "Orvek1", 90.0f,
     [](World& w) {
         SummonTalent(true);
         CAIBase* p = w.Cylinder("Orvek");
         if (!p)
             return false;
         auto* pBrain = World::BrainOf<CAIOrvekBrain>(p);
         pBrain->m_bBrainDownPending = 1;
         pBrain->EnterDown();
         return pBrain->m_nState == ORVEKSTATE_DOWN;
     },
     [](World& w, CAIBase* p) {
         // The level answers the brain-down trigger it saw before the save.
         if (World::BrainOf<CAIOrvekBrain>(p)->m_nState == ORVEKSTATE_DOWN)
             w.Tell(p, "CONTINUE");
         w.PressOrvek(p);
     },
     &World::OrvekEnded},
    {"Orvek_OutOfTheCylinder", "Orvek1", 60.0f,
     [](World& w) {
         SummonTalent(true);
         CAIBase* p = w.Cylinder("Orvek");
         if (!p)
             return false;
         w.Tell(p, "OutOfCylinder");
         return World::BrainOf<CAIOrvekBrain>(p)->m_bCylinderPhase == 0;
     },
     &World::PressOrvek, &World::OrvekEnded},
    // Saved with his brain exposed; after the load a hit brings his pain
    // and the level sends him out of the cylinder in the middle of it.
    {"Orvek_BrainExposed", "Orvek1", 90.0f,
     &World::OrvekExposed,
     &World::PressOrvek, &World::OrvekEnded},
    {"Orvek_CylinderAttack", "Orvek1", 90.0f,
     [](World& w) {
         auto* pBrain = World::BrainOf<CAIOrvekBrain>(w.OrvekAggressive());
         if (!pBrain || pBrain->LowerBrainShield() != 1)
             return false;
         pBrain->StartTalentAttack();
         return pBrain->m_nState == ORVEKSTATE_CYLINDER_ATTACK;
     },
     &World::PressOrvek, &World::OrvekEnded},
    {"Orvek_Cloned", "Orvek1", 60.0f,
     [](World& w) {
         CAIOrvekBrain* pBrain = w.OrvekOutOfCylinder();
         return pBrain && pBrain->StartClone() == 1 && pBrain->m_nState == ORVEKSTATE_CLONED;
     },
     &World::PressOrvek, &World::OrvekEnded},
    {"Orvek_SecondPhasePain", "Orvek1", 60.0f,
     [](World& w) {
         CAIOrvekBrain* pBrain = w.OrvekOutOfCylinder();
         return pBrain && pBrain->StartPain() == 1 && pBrain->m_nState == ORVEKSTATE_PAIN;
     },
     [](World& w, CAIBase* p) {
         p->m_nTargetVisibility = TARGETVIS_FULL;
         if (w.m_bWentOn)
             w.PressOrvek(p);
     },
     &World::OrvekEnded, &World::Acts},
    {"Orvek_PainToldOutOfCylinder", "Orvek1", 60.0f,
     [](World& w) {
         auto* pBrain = World::BrainOf<CAIOrvekBrain>(w.OrvekAggressive());
         return pBrain && pBrain->LowerBrainShield() == 1;
     },
     [](World& w, CAIBase* p) {
         auto* pBrain = World::BrainOf<CAIOrvekBrain>(p);
         p->m_nTargetVisibility = TARGETVIS_FULL;
         if (pBrain->m_bCylinderPhase) {
             w.Tell(p, "KILLANUBISGUARDS");
             if (pBrain->m_nState == ORVEKSTATE_BRAIN_EXPOSED ||
                 pBrain->m_nState == ORVEKSTATE_CYLINDER_ATTACK)
                 w.Blow(p, -1.0f);
         }
         // Two doubled blows kill him whether he moves or not: the pistol
         // waits for his wander or his attack.
         w.WordMidPlay(p, pBrain->m_bCylinderPhase, "RecoilFront", w.Frames(1.0f), "OutOfCylinder",
                       &World::PressOrvek);
     },
     &World::OrvekEnded,
     [](World& w, CAIBase* p) {
         return !World::BrainOf<CAIOrvekBrain>(p)->m_bCylinderPhase && w.Acts(p);
     }},
    // The Golgotham: a totem's phase ends when its brain is hit through the
    // shield window.
    {"Golgotham_ShieldDelay", "Golgie", 60.0f,
     &World::GolgothamShieldDelay,
     &World::PressGolgotham, &World::GolgothamTotemDone},
    {"Golgotham_FirstSummonWithoutATarget", "Golgie", 60.0f,
     [](World& w) {
         CAIBase* p = w.GolgothamArena();
         auto* pBrain = World::BrainOf<CAIGolgothamBrain>(p);
         if (!pBrain)
             return false;
         p->m_hTarget.Unlink();
         pBrain->BeginSummon();
         return pBrain->m_nState == GS_SUMMON;
     },
     &World::PressGolgotham, &World::GolgothamTotemDone},
    {"Golgotham_ShieldWindow", "Golgie", 60.0f,
     [](World& w) {
         CAIBase* p = w.GolgothamArena();
         auto* pBrain = World::BrainOf<CAIGolgothamBrain>(p);
         if (!pBrain)
             return false;
         p->SetTarget(w.Player()->m_hObject, 0);
         pBrain->SetMood(AIMOOD_AGGRESSIVE);
         p->CommitTask();
         pBrain->m_nCurrentTotem = 1;
         pBrain->m_SummonQueue.clear();
         pBrain->BeginFight();
         // The wave is dead: the sun's shield goes down for its window.
         pBrain->UpdateFight();
         const CShield* pShield = CShield::FromHandle(w.FirstNamed("sunshield"));
         return pShield && pShield->m_nShieldState == SHIELD_OFF;
     },
     &World::PressGolgotham, &World::GolgothamTotemDone},
    // A later totem's phase: two totems on from the first.
    {"Golgotham_LaterTotem", "Golgie", 60.0f,
     [](World& w) {
         CAIBase* p = w.GolgothamFighting();
         auto* pBrain = World::BrainOf<CAIGolgothamBrain>(p);
         if (!pBrain)
             return false;
         const int32_t nFirst = pBrain->m_nCurrentTotem;
         pBrain->Continue();
         pBrain->Continue();
         return pBrain->m_nState == GS_SUMMON && pBrain->m_nCurrentTotem != nFirst;
     },
     &World::PressGolgotham, &World::GolgothamTotemDone},
    // A totem done: the level's "CONTINUE" brings the next, which ends too.
    {"Golgotham_TotemDone", "Golgie", 60.0f,
     [](World& w) {
         auto* pBrain = World::BrainOf<CAIGolgothamBrain>(w.GolgothamFighting());
         if (!pBrain)
             return false;
         pBrain->BeginTotemDone();
         return pBrain->m_nState == GS_TOTEMDONE;
     },
     [](World& w, CAIBase* p) {
         if (World::BrainOf<CAIGolgothamBrain>(p)->m_nState == GS_TOTEMDONE) {
             w.Tell(p, "CONTINUE");
             ++w.m_nContinues;
         }
         w.PressGolgotham(p);
     },
     [](World& w) { return w.m_nContinues > 0 && w.GolgothamTotemDone(); }},
    // The level makes the waves: its "CreaturesKilled" asks it for the next.
    {"Golgotham_TriggerWait", "Golgie", 30.0f,
     [](World& w) {
         w.Place(kTargetClass, "Summoner");
         CAIBase* p = w.GolgothamArena();
         auto* pBrain = World::BrainOf<CAIGolgothamBrain>(p);
         if (!pBrain)
             return false;
         p->m_sAttributeSet = "GolgothamTrigger";
         p->SetTarget(w.Player()->m_hObject, 0);
         pBrain->SetMood(AIMOOD_AGGRESSIVE);
         return pBrain->BeginSummon() == 1 && pBrain->m_nState == GS_TRIGGERWAIT;
     },
     [](World& w, CAIBase* p) {
         if (World::BrainOf<CAIGolgothamBrain>(p)->m_nState == GS_TRIGGERWAIT)
             w.Tell(p, "CreaturesKilled");
     },
     [](World& w) { return w.Told("Summoner"); }},
    // Every other totem's brain is hit by the player's talents while the
    // current totem's wave lives: their shields keep them whole, and the
    // phase ends only through its own brain in its shield's window.
    {"Golgotham_OtherTotemsShielded", "Golgie", 60.0f,
     [](World& w) { return w.GolgothamFighting(true) != nullptr; },
     [](World& w, CAIBase* p) {
         auto* pBrain = World::BrainOf<CAIGolgothamBrain>(p);
         auto* pGolgotham = dynamic_cast<CAIGolgotham*>(p);
         for (int32_t i = 0; i < kTotemCount; ++i) {
             const ObjHandle hBrain = pGolgotham->m_TotemBrains[static_cast<size_t>(i)].Target();
             if (i != pBrain->m_nCurrentTotem && hBrain) {
                 EXPECT_FLOAT_EQ(w.TalentHitOnBrain(hBrain), 4.0f)
                     << "a shielded brain counted a hit: totem " << i;
             }
         }
         w.PressGolgotham(p);
     },
     [](World& w) {
         if (!w.GolgothamTotemDone())
             return false;
         EXPECT_TRUE(w.m_bWindowSeen) << "the phase ended before its shield's window";
         return true;
     },
     {}, {}, {}},
    // The bone priest: three wounds, the staged death and the cinematic's
    // "kill".
    {"BonePriest_Fight", "Priest", 60.0f,
     &World::PriestFighting,
     &World::PressPriest, &World::PriestEnded},
    {"BonePriest_StagedDeath", "Priest", 30.0f,
     [](World& w) {
         SummonTalent(false);
         CAIBase* p = w.PriestBetweenSides();
         auto* pBrain = World::BrainOf<CAIBonePriestBrain>(p);
         if (!pBrain || pBrain->BeginMoodAggressive() != 1)
             return false;
         w.Kill(w.Player()->m_hObject, p);
         return pBrain->m_nState == BPS_DEATH;
     },
     &World::PressPriest, &World::PriestEnded},
    // Saved on his way from one side to the other.
    {"BonePriest_TeleportAnim", "Priest", 60.0f,
     [](World& w) { return w.PriestTeleporting(BPS_TELEPORTANIM); },
     &World::PressPriest, &World::PriestEnded},
    {"BonePriest_TeleportOut", "Priest", 60.0f,
     [](World& w) { return w.PriestTeleporting(BPS_TELEPORTOUT); },
     &World::PressPriest, &World::PriestEnded},
    {"BonePriest_Arrive", "Priest", 60.0f,
     [](World& w) { return w.PriestTeleporting(BPS_ARRIVE); },
     &World::PressPriest, &World::PriestEnded},
    // The Krebspawn: his death sends the cinematic of his point.
    {"Krebspawn_Idle", "Kreb1", 60.0f,
     [](World& w) {
         SummonTalent(false);
         return w.KrebspawnAt(4) != nullptr;
     },
     [](World& w, CAIBase* p) {
         // The level's initial message comes once.
         if (p->m_pBrain && p->m_pBrain->m_nMood == AIMOOD_IDLE)
             w.Tell(p, "StartTileDrop");
         w.Blow(p, -400.0f);
     },
     &World::KrebspawnDied},
    {"Krebspawn_Revenge", "Kreb1", 60.0f,
     [](World& w) {
         SummonTalent(false);
         CAIBase* p = w.KrebspawnAt(4);
         if (!p)
             return false;
         w.Tell(p, "StartTileDrop");
         w.Hit(w.Player()->m_hObject, p, -50.0f);
         return World::BrainOf<CAIKrebspawnBrain>(p)->m_nState == KSS_REVENGE;
     },
     [](World& w, CAIBase* p) { w.Blow(p, -400.0f); },
     &World::KrebspawnDied},
    {"Krebspawn_TeleportWithNowhereToGo", "Kreb1", 60.0f,
     [](World& w) {
         SummonTalent(false);
         CAIBase* p = w.KrebspawnAt(1);
         if (!p)
             return false;
         w.Tell(p, "StartTileDrop");
         w.Hit(w.Player()->m_hObject, p, -50.0f);
         return World::BrainOf<CAIKrebspawnBrain>(p)->m_nState == KSS_REVENGE;
     },
     [](World& w, CAIBase* p) { w.Blow(p, -400.0f); },
     &World::KrebspawnDied},
    // Saved in his teleport's states and in his tile cast.
    {"Krebspawn_TeleportAnim", "Kreb1", 60.0f,
     [](World& w) { return w.KrebspawnIn(KSS_TELEPORTANIM); },
     [](World& w, CAIBase* p) { w.Blow(p, -400.0f); }, &World::KrebspawnDied},
    {"Krebspawn_TeleportOut", "Kreb1", 60.0f,
     [](World& w) { return w.KrebspawnIn(KSS_TELEPORTOUT); },
     [](World& w, CAIBase* p) { w.Blow(p, -400.0f); }, &World::KrebspawnDied},
    {"Krebspawn_Arrive", "Kreb1", 60.0f,
     [](World& w) { return w.KrebspawnIn(KSS_ARRIVE); },
     [](World& w, CAIBase* p) { w.Blow(p, -400.0f); }, &World::KrebspawnDied},
    {"Krebspawn_TileCast", "Kreb1", 60.0f,
     [](World& w) { return w.KrebspawnIn(KSS_TILECAST); },
     [](World& w, CAIBase* p) { w.Blow(p, -400.0f); }, &World::KrebspawnDied},
    // A model without the teleport's animation: he stays where he is and
    // is open to blows again.
    {"Krebspawn_TeleportAnimationRefused", "Kreb1", 60.0f,
     [](World& w) {
         SummonTalent(false);
         CAIBase* p = w.KrebspawnAt(4);
         if (!p)
             return false;
         w.Tell(p, "StartTileDrop");
         w.Hit(w.Player()->m_hObject, p, -50.0f);
         return World::BrainOf<CAIKrebspawnBrain>(p)->m_nState == KSS_REVENGE;
     },
     [](World& w, CAIBase* p) { w.Blow(p, -400.0f); }, &World::KrebspawnDied, {},
     {"Krebspawn_1", "Cast_6"}},
    // Priscilla: "NOWDIE" makes the next portion her death.
    {"Priscilla_Shielded", "Priscilla1", 30.0f,
     [](World& w) { return w.PriscillaAhead() != nullptr; },
     &World::PressPriscilla,
     &World::PriscillaEnded},
    {"Priscilla_PortionDone", "Priscilla1", 30.0f,
     [](World& w) {
         CAIBase* p = w.PriscillaAhead();
         if (!p)
             return false;
         w.Tell(p, "LowerShield");
         w.Hit(w.Player()->m_hObject, p, -5.0f);
         w.Hit(w.Player()->m_hObject, p, -20.0f);
         return World::BrainOf<CAIPriscillaBrain>(p)->m_bPlatformDone == 1;
     },
     &World::PressPriscilla,
     &World::PriscillaEnded},
    {"Priscilla_LastPortionThenNowDie", "Priscilla1", 30.0f,
     [](World& w) {
         CAIBase* p = w.PriscillaAhead();
         auto* pBrain = World::BrainOf<CAIPriscillaBrain>(p);
         if (!pBrain)
             return false;
         w.Tell(p, "LowerShield");
         w.Hit(w.Player()->m_hObject, p, -5.0f);
         pBrain->m_nPlatform = CAIPriscillaBrain::kLastPlatform;
         w.Hit(w.Player()->m_hObject, p, -20.0f);
         pBrain->BeginTeleport();
         w.Tell(p, "NOWDIE");
         return pBrain->m_bPlatformDone == 1 && pBrain->m_bFinalPhase == 1;
     },
     &World::PressPriscilla, &World::PriscillaEnded},
    // Saved in her teleport's states, frozen after her first hit, and near
    // her death.
    {"Priscilla_TeleportAnim", "Priscilla1", 30.0f,
     [](World& w) { return w.PriscillaIn(PRISCILLASTATE_TELEPORTANIM); },
     &World::PressPriscilla, &World::PriscillaEnded},
    {"Priscilla_TeleportOut", "Priscilla1", 30.0f,
     [](World& w) { return w.PriscillaIn(PRISCILLASTATE_TELEPORTOUT); },
     &World::PressPriscilla, &World::PriscillaEnded},
    {"Priscilla_Appear", "Priscilla1", 30.0f,
     [](World& w) { return w.PriscillaIn(PRISCILLASTATE_APPEAR); },
     &World::PressPriscilla, &World::PriscillaEnded},
    {"Priscilla_Frozen", "Priscilla1", 30.0f,
     [](World& w) { return w.PriscillaIn(PRISCILLASTATE_FROZEN); },
     &World::PressPriscilla, &World::PriscillaEnded},
    {"Priscilla_NearDeath", "Priscilla1", 30.0f,
     [](World& w) {
         CAIBase* p = w.PriscillaAhead();
         auto* pBrain = World::BrainOf<CAIPriscillaBrain>(p);
         if (!pBrain)
             return false;
         w.Tell(p, "LowerShield");
         w.Hit(w.Player()->m_hObject, p, -5.0f);
         w.Tell(p, "NOWDIE");
         return pBrain->m_bFinalPhase == 1 && w.Told("Mourner");
     },
     &World::PressPriscilla, &World::PriscillaEnded},
    // The meat monster: the level's third word is its staged death.
    {"MeatMonster_Up", "Meaty", 30.0f, [](World& w) { return w.MeatChamber() != nullptr; },
     &World::PressMeat, &World::MeatEnded},
    {"MeatMonster_Pain", "Meaty", 30.0f,
     [](World& w) {
         CAIBase* p = w.MeatChamber();
         if (!p)
             return false;
         w.Tell(p, "level1");
         return World::BrainOf<CAIMeatMonsterBrain>(p)->m_nState == MMS_PAINSTART;
     },
     &World::PressMeat, &World::MeatEnded},
    {"MeatMonster_Sink", "Meaty", 30.0f,
     &World::MeatSinking,
     &World::PressMeat, &World::MeatEnded},
    {"MeatMonster_Rise", "Meaty", 30.0f,
     [](World& w) {
         auto* pBrain = World::BrainOf<CAIMeatMonsterBrain>(w.MeatChamber());
         return pBrain && pBrain->BeginRise() == 1;
     },
     &World::PressMeat, &World::MeatEnded},
    // Down and moving to the next side with its pieces.
    {"MeatMonster_StayDown", "Meaty", 30.0f,
     &World::MeatStayingDown,
     &World::PressMeat, &World::MeatEnded},
    // Saved in its staged death: the final death still comes.
    {"MeatMonster_Death1", "Meaty", 30.0f,
     [](World& w) { return w.MeatDying(MMS_DEATH1); }, [](World&, CAIBase*) {},
     &World::MeatDead},
    {"MeatMonster_Death2", "Meaty", 30.0f,
     [](World& w) { return w.MeatDying(MMS_DEATH2); }, [](World&, CAIBase*) {},
     &World::MeatDead},
    {"MeatMonster_Death3", "Meaty", 30.0f,
     [](World& w) { return w.MeatDying(MMS_DEATH3); }, [](World&, CAIBase*) {},
     &World::MeatDead},
    // A cow pushed over gets up again, saved while it slides or while it lies.
    {"Cow_Thrown", "Cow", 15.0f, [](World& w) { return w.PushedCow() != nullptr; },
     [](World&, CAIBase*) {}, &World::CowUp},
    {"Cow_ThrownThenPushedAgain", "Cow", 30.0f, [](World& w) { return w.PushedCow() != nullptr; },
     &World::PushAgain, &World::CowUpAgain},
    {"Cow_Lying", "Cow", 15.0f,
     [](World& w) {
         CAIBase* p = w.PushedCow();
         return p && w.FramesUntil([&] { return w.AnimationOf(p->m_hObject) == "Death1"; },
                                   w.Frames(5.0f)) >= 0;
     },
     [](World&, CAIBase*) {}, &World::CowUp},
    // A model lacking an animation a phase plays: the fight goes on past
    // the refused play.
    {"Abel_WaveOfForceAnimationRefused", "Abel1", 60.0f, &World::AbelFighting,
     &World::PressAbel, &World::AbelEnded, {}, {"Abel_1", "Cast_1"}},
    {"Adrian_StumbleAnimationRefused", "Adrian1", 60.0f, &World::AdrianFighting,
     &World::PressAdrian, &World::AdrianDied, {}, {"Adrian_1", "RecoilFront"}},
    {"Orvek_PainAnimationRefused", "Orvek1", 90.0f, &World::OrvekExposed, &World::PressOrvek,
     &World::OrvekEnded, {}, {"Orvek_1", "RecoilFront"}},
    {"BonePriest_TeleportAnimationRefused", "Priest", 60.0f, &World::PriestFighting,
     &World::PressPriest, &World::PriestEnded, {}, {"BPriest_1", "Cast_6"}},
    {"Priscilla_TeleportAnimationRefused", "Priscilla1", 30.0f,
     [](World& w) { return w.PriscillaIn(PRISCILLASTATE_FROZEN); }, &World::PressPriscilla,
     &World::PriscillaEnded, {}, {"hotline_1", "Cast_6"}},
    {"Priscilla_ArrivalAnimationRefused", "Priscilla1", 30.0f,
     [](World& w) { return w.PriscillaIn(PRISCILLASTATE_TELEPORTOUT); }, &World::PressPriscilla,
     &World::PriscillaEnded, {}, {"hotline_1", "Summon"}},
    {"MeatMonster_RiseAnimationRefused", "Meaty", 30.0f, &World::MeatSinking, &World::PressMeat,
     &World::MeatEnded, {}, {"MeatMonster_1", "RaiseUp"}},
    {"MeatMonster_WithoutDeath1", "Meaty", 30.0f, [](World& w) { return w.MeatChamber() != nullptr; },
     &World::PressMeat, &World::MeatEnded, {}, {"MeatMonster_1", "Death1"}},
    {"MeatMonster_WithoutDeath2", "Meaty", 30.0f, [](World& w) { return w.MeatChamber() != nullptr; },
     &World::PressMeatOnce, [](World& w) { return w.MeatEnded() && w.MeatDead(); }, {},
     {"MeatMonster_1", "Death2"}},
    {"MeatMonster_WithoutDeath3", "Meaty", 30.0f, [](World& w) { return w.MeatChamber() != nullptr; },
     &World::PressMeatOnce, [](World& w) { return w.MeatEnded() && w.MeatDead(); }, {},
     {"MeatMonster_1", "Death3"}},
    // Fight-ending attribute values out of their range: the fight still ends.
    {"Adrian_MaxTimesDazedBelowOne", "Adrian1", 60.0f, &World::AdrianFighting,
     &World::PressAdrian, &World::AdrianDied, {}, {}, {"Adrian", "MaxTimesDazed = -3\n"}},
    {"Abel2_PauseDelayBelowZero", "Abel2", 30.0f, &World::Abel2Paused,
     World::OnceGoingOn(&World::PressAbel2), &World::Abel2Ended, &World::Acts, {},
     {"Abel2", "PauseDelay = -5.0f\n"}},
    {"Golgotham_ShieldDelayBelowZero", "Golgie", 60.0f, &World::GolgothamShieldDelay,
     &World::PressGolgotham, &World::GolgothamTotemDone, {}, {},
     {"Golgotham", "ShieldDelay = -1.0f\n"}},
    {"MeatMonster_StayDownPauseBelowZero", "Meaty", 30.0f, &World::MeatStayingDown,
     &World::PressMeat, &World::MeatEnded, {}, {}, {"MeatMonster", "StayDownPause = -2.0f\n"}},
    {"Abel3_LowHitPointsZero", "Abel3", 30.0f, &World::Abel3Fighting,
     [](World& w, CAIBase* p) { w.Blow(p, -50.0f); }, [](World& w) { return w.Told("Shield"); },
     {}, {}, {"Abel3", "LowHitPoints = 0.0f\n"}},
    {"Abel3_LowHitPointsBelowZero", "Abel3", 30.0f, &World::Abel3Fighting,
     [](World& w, CAIBase* p) { w.Blow(p, -50.0f); }, [](World& w) { return w.Told("Shield"); },
     {}, {}, {"Abel3", "LowHitPoints = -50.0f\n"}},
    // A civilian placed as the family base keeps the skin it was made with.
    {"Civilian_PlacedDirectly", "Civ", 1.0f,
     [](World& w) {
         CAIBase* p = w.SpawnCharacter("CAICivilian", {0.0f, 40.0f, 400.0f}, "Civ",
                                       "ModelName models\\characters\\manfat_1.abc;"
                                       "SkinName skins\\own.dtx");
         if (!p)
             return false;
         w.m_sSkin = w.SkinOf(p->m_hObject);
         return w.m_sSkin == "skins\\own.dtx";
     },
     [](World&, CAIBase*) {},
     [](World& w) {
         CAIBase* p = w.Named<CAIBase>("Civ");
         return p && w.SkinOf(p->m_hObject) == w.m_sSkin;
     }},
    };
    return rows;
}

TEST_P(FightTable, EndsWithinItsBoundAfterASaveAndLoad)
{
    DriveRow();
}

INSTANTIATE_TEST_SUITE_P(EveryState, FightTable, ::testing::ValuesIn(FightTable::Rows()),
                         [](const ::testing::TestParamInfo<FightTable::Row>& info) {
                             return std::string(info.param.sName);
                         });

// A SWAT member saved while he says the gun's failure line: the failure
// still comes.
class SquadFightTable : public FightTableOf<SquadFightTable, SquadWorld> {
public:
    using Row = FightRow<SquadFightTable>;
    static const std::vector<Row>& Rows();
};

const std::vector<SquadFightTable::Row>& SquadFightTable::Rows()
{
    static const std::vector<Row> rows{
        {"Swat_GunFailureLine", "S", 10.0f,
         [](SquadFightTable& w) {
             auto* p = w.SpawnCharacter<CAISwat>("CAISwatGuyB", {0.0f, 40.0f, 400.0f}, "S");
             if (!p)
                 return false;
             w.HoldLooks(p);
             p->m_bGunBad = 1;
             return p->ReactToGun(w.Player()->m_hObject) == 1 && p->IsSpeaking();
         },
         [](SquadFightTable&, CAIBase*) {},
         [](SquadFightTable& w) { return w.ClientMessagesOf(SMSG_MISSION_FAILED) > 0; }},
    };
    return rows;
}

TEST_P(SquadFightTable, EndsWithinItsBoundAfterASaveAndLoad)
{
    DriveRow();
}

INSTANTIATE_TEST_SUITE_P(EveryState, SquadFightTable, ::testing::ValuesIn(SquadFightTable::Rows()),
                         [](const ::testing::TestParamInfo<SquadFightTable::Row>& info) {
                             return std::string(info.param.sName);
                         });

}  // namespace
}  // namespace chartest
