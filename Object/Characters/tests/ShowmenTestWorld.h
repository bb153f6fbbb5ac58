#pragma once
// Adrian's and Orvek's tests: Abel's world (its logging objects, hits, kills
// and words) with the two bosses, the hot chicks, their models with the
// animations the fights play, sections of their own and the talents they
// cast.
#include "Characters/AIAdrian.h"
#include "Characters/AIAdrianBrain.h"
#include "Characters/AIHotChick.h"
#include "Characters/AIOrvek.h"
#include "Characters/AIOrvekBrain.h"
#include "Characters/tests/AbelTestWorld.h"
#include "Framework/ObjectQueries.h"
#include "Talents/SpellInst.h"

#include <string>

namespace chartest {

inline const char kShowmanModelText[] = "anim Idle 2.0 1 16 40 16\n"
                                        "anim Walk 1.0 1 16 40 16\n"
                                        "anim Run 1.0 1 16 40 16\n"
                                        "anim Bow 1.0 0 16 40 16\n"
                                        "anim Wave 1.0 0 16 40 16\n"
                                        "anim Cast_1 0.5 0 16 40 16\n"
                                        "anim RecoilFront 0.5 0 16 40 16\n"
                                        "node Head 0 34 2\n";
// The hot chicks also appear by their summon animation.
inline const std::string kHotChickModelText =
    std::string(kShowmanModelText) + "anim Summon 1.0 0 16 40 16\n";

// Every performance and decision weight 0 unless a test sets one.
inline const char kShowmenButes[] =
    "[Adrian]\nParent = \"Human\"\nSummonChance = 0.0f\nBowChance = 0.0f\n"
    "InvisibleChance = 0.0f\nDoNothingChance = 1.0f\nAttackChance = 0.0f\n"
    "[AdrianMany]\nParent = \"Adrian\"\nMinSummonedCreatures = 2\nMaxSummonedCreatures = 4\n"
    "[AdrianDazedLong]\nParent = \"Adrian\"\nMaxTimesDazed = 300\n"
    "[Orvek]\nParent = \"Human\"\nAttackChance = 0.0f\nSummonChance = 0.0f\nCloneChance = 0.0f\n"
    "DoNothingChance = 1.0f\nCylinderAttackChance = 0.0f\nBrainDownTrigger = \"BrainDown\"\n"
    "BrainDownMessage = \"fired\"\n"
    "[OrvekSummonChance]\nParent = \"Orvek\"\nAttackChance = 0.0f\nSummonChance = 1.0f\n"
    "CloneChance = 0.0f\nDoNothingChance = 0.0f\n"
    "[OrvekDoNothingChance]\nParent = \"Orvek\"\nAttackChance = 0.0f\nSummonChance = 0.0f\n"
    "CloneChance = 0.0f\nDoNothingChance = 1.0f\n"
    "[OrvekEmpty]\nParent = \"Orvek\"\nCylinderSummonedCreatures = \";\"\n"
    "SummonedCreatures = \";\"\n"
    "[OrvekNoClass]\nParent = \"Orvek\"\nCylinderSummonedCreatures = \"CAINoSuchCreature\"\n"
    // Values out of the ranges in which his fight ends.
    "[OrvekShieldDelayHuge]\nParent = \"Orvek\"\nShieldDelay = 1.0e30f\n"
    "[OrvekShieldDelayBelow]\nParent = \"Orvek\"\nShieldDelay = -3.0f\n"
    "[OrvekSummonDelayHuge]\nParent = \"Orvek\"\nCylinderSummonDelay = 1.0e30f\n"
    "[OrvekSummonDelayBelow]\nParent = \"Orvek\"\nCylinderSummonDelay = -1.0f\n";

class ShowmenWorld : public AbelWorld {
protected:
    void SetUp() override
    {
        AbelWorld::SetUp();
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes + kCharacterButes + kAbelButes +
                               kShowmenButes,
                           kTestKey));
        for (const char* s : {"Adrian_1", "Orvek_1", "hotchick_1"})
            WriteText(DeployDir() / "run" / "models" / "characters" / (std::string(s) + ".abc"),
                      s == std::string("hotchick_1") ? kHotChickModelText : kShowmanModelText);
        // The summons, the invisibility and the clone are cast on the caster.
        for (const char* s : {"SummonCreature", "Invisibility", "Clone"})
            if (CSpellDef* pDef = TestTalent(s, 0))
                pDef->m_nSpellType = SPELLTYPE_SELF;
        TestTalent("SwordBox", 0);
        TestTalent("Invisibility", SPELLBIT_INVISIBILITY);
        RegisterTestClasses({&CLASS_RECORD(CAIAdrian), &CLASS_RECORD(CAIHotChick),
                             &CLASS_RECORD(CAIHotChickA), &CLASS_RECORD(CAIHotChickB),
                             &CLASS_RECORD(CAIHotChickC), &CLASS_RECORD(CAIOrvek)});
        Received().clear();
    }

    // A talent instance of the player's of a talent with the totem and
    // subtype.
    CSpellInst* PlayerTalent(const char* sKey, int32_t nTotem, int32_t nSubType)
    {
        CSpellDef* pDef = TestTalent(sKey, 0);
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        BaseClass* pObject = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
        CSpellInst* pInst = pObject ? CSpellInst::FromHandle(pObject->m_hObject) : nullptr;
        if (!pInst || !pDef)
            return nullptr;
        pDef->m_nTotem = nTotem;
        pDef->m_nSubType = nSubType;
        pInst->m_pSpellDef = pDef;
        pInst->m_hOwner.Link(pInst->m_hObject, Player()->m_hObject);
        pInst->m_hCaster.Link(pInst->m_hObject, Player()->m_hObject);
        return pInst;
    }

    // The plain crowd requests of the file so far.
    size_t CrowdSounds(const std::string& sFile) const
    {
        size_t n = 0;
        for (const engine::SoundRecord& r : m_Engine.Sounds())
            if (sFile == r.m_Request.m_sFile && r.m_Request.m_dwFlags == 0 &&
                r.m_Request.m_hObject == 0 && r.m_Request.m_nVolume == 1)
                ++n;
        return n;
    }

    // The first character of the class found, null without one.
    CAIBase* FirstOf(const char* sClass)
    {
        CAIBase* pFound = nullptr;
        const ObjListHandle hList = m_Engine.ListObjectsInSphere({}, 1.0e6f);
        for (uint32_t i = 0; i < m_Engine.GetObjectListCount(hList) && !pFound; ++i)
            if (CAIBase* p = CAIBase::FromHandle(m_Engine.GetObjectListItem(hList, i));
                p && ObjectDerivesFrom(p->m_hObject, sClass))
                pFound = p;
        m_Engine.FreeObjectList(hList);
        return pFound;
    }

    // The characters of the class that are dying or dead.
    size_t DyingOf(const char* sClass)
    {
        size_t n = 0;
        const ObjListHandle hList = m_Engine.ListObjectsInSphere({}, 1.0e6f);
        for (uint32_t i = 0; i < m_Engine.GetObjectListCount(hList); ++i) {
            CAIBase* p = CAIBase::FromHandle(m_Engine.GetObjectListItem(hList, i));
            if (p && ObjectDerivesFrom(p->m_hObject, sClass) &&
                (p->GetDamage().IsDead() || NextTask(p) == AITASK_DEATH ||
                 p->CurrentTaskType() == AITASK_DEATH))
                ++n;
        }
        m_Engine.FreeObjectList(hList);
        return n;
    }

    // The boss 400 units in front of the player, past his first updates,
    // the player his fully seen target.
    template <class T>
    T* Boss(const char* sClass, const char* sName, const char* sSection)
    {
        const Vector vPlayer = Pos(Player()->m_hObject);
        T* p = SpawnAbel<T>(sClass, sName, VecAdd(vPlayer, {0.0f, 0.0f, 400.0f}), "");
        if (!p)
            return nullptr;
        p->m_sAttributeSet = sSection;
        p->SetTarget(Player()->m_hObject, 0);
        p->m_nTargetVisibility = TARGETVIS_FULL;
        return p;
    }
};

}  // namespace chartest
