#pragma once
// What the combat, response and task tests share: the AI world with the
// task table's real tasks, a fighter model that has every animation the
// tasks name (FIRE keys in the attack animations, an ACTIVATE key in
// "Summon"), sound sets for it, talent definitions made to measure, and
// helpers that send object messages and run frames.
#include "AI/AIActionTasks.h"
#include "AI/AIAttackTasks.h"
#include "AI/tests/AITestWorld.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/VectorOps.h"
#include "Talents/SpellDefs.h"
#include "Talents/SpellInst.h"

#include <ButeMgr.h>

#include <cmath>
#include <cstring>
#include <string>

namespace aitest {

inline const char kFighterPath[] = "models\\test\\fighter.abc";
inline const char kFighterModel[] = "anim Idle 2.0 1 16 40 16\n"
                                    "anim Walk 1.0 1 16 40 16\n"
                                    "anim GunFire 0.2 0 16 40 16\nkey 0.1 FIRE\n"
                                    "anim Reload 0.3 0 16 40 16\n"
                                    "anim MeleeWeaponAttack1 0.3 0 16 40 16\nkey 0.1 FIRE\n"
                                    "anim MeleeWeaponAttack2 0.3 0 16 40 16\nkey 0.1 FIRE\n"
                                    "anim Punch1 0.3 0 16 40 16\nkey 0.1 FIRE\n"
                                    "anim Punch2 0.3 0 16 40 16\n"
                                    "anim Cast_1 0.5 0 16 40 16\n"
                                    "anim Summon 0.5 0 16 40 16\nkey 0.2 ACTIVATE\n"
                                    "anim RecoilFront 0.3 0 16 40 16\n"
                                    "anim Holster 0.3 0 16 40 16\n"
                                    "anim UnHolster 0.3 0 16 40 16\n"
                                    "anim Taunt 1.0 1 16 40 16\n"
                                    "anim GunPoint 0.5 0 16 40 16\n"
                                    "anim PointMeleeWeapon 0.5 0 16 40 16\n"
                                    "anim Talk 1.0 1 16 40 16\n"
                                    "anim Wave 0.5 0 16 40 16\n"
                                    "node Head 0 34 2\n"
                                    "node RightHand 10 20 5\n";

// Attribute sets of the fighter: "Fighter" (health 40 of 80), its sound
// sets under the model's base name, and "Clerk" with a death effect.
inline const char kFighterButes[] =
    "[Fighter]\nMaxHealth = 80\nHealth = 40\nPunchDamage = -7\nFistMaxRange = 30\n"
    "[Clerk]\nParent = \"Fighter\"\nDeathFX = \"ClerkDeath\"\nPainDeathRadius = 700\n"
    "[LocalDeath]\nParent = \"Fighter\"\nPainDeathLocal = 1\n"
    "[fighter]\ntalk = \"talk1.wav\"\ndeath = \"die1.wav\"\npain = \"ouch.wav\"\n"
    "taunt = \"taunt1.wav\"\nnonholster = \"nonholster1.wav\"\nbadge = \"badge1.wav\"\n"
    "gun = \"gun1.wav\"\n";

class CombatTest : public AIWorldTest {
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        TestAI::s_bRealTasks = true;
        WriteText(DeployDir() / "run" / "models" / "test" / "fighter.abc", kFighterModel);
    }

    // The player at READY and a fighter (its set-up updates done) of the
    // attribute set and extra properties, at the position.
    TestAI* ReadyFighter(const std::string& sProps = "Attributes Fighter",
                         Vector vPos = {0.0f, 40.0f, 300.0f})
    {
        if (!ReadyAt(1))
            return nullptr;
        g_AIButes.ParseMemory("AIButes", kFighterButes, std::strlen(kFighterButes));
        TestAI* pAI = SpawnFighter(sProps, vPos);
        if (pAI)
            Run(2);
        return pAI;
    }
    TestAI* SpawnFighter(const std::string& sProps, Vector vPos, const char* sName = "Fighter")
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        CopyRecordText(rec.m_sName, sName);
        const std::string sAll = "ModelName " + std::string(kFighterPath) + ";" + sProps;
        BaseClass* p =
            m_Engine.SpawnObjectWithProps(m_Engine.FindClass("CTestAI"), &rec, sAll.c_str());
        return p ? static_cast<TestAI*>(static_cast<CQelBase*>(p)) : nullptr;
    }

    // A talent definition of the table (made once per key).
    static CSpellDef* Talent(const char* sKey, int32_t nType, int32_t nSub, int32_t nModifier,
                             uint32_t dwBits = 0, int32_t nHealthCost = 0)
    {
        CSpellDef* p = FindSpellDef(sKey);
        if (!p) {
            p = new CSpellDef;
            p->m_sKey = sKey;
            InsertSpellDef(p);
        }
        p->m_nSpellType = nType;
        p->m_nSubType = nSub;
        p->m_nModifier = nModifier;
        p->m_dwSpellBits = dwBits;
        p->m_nTargetHealthCost = nHealthCost;
        return p;
    }

    // A bare talent instance of the definition at the position (its own
    // updates run nothing: it never starts).
    CSpellInst* Instance(const char* sKey, Vector vPos)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        BaseClass* p = m_Engine.SpawnObject(m_Engine.FindClass("CSpellInst"), &rec);
        CSpellInst* pInst = p ? CSpellInst::FromHandle(p->m_hObject) : nullptr;
        if (pInst)
            pInst->m_pSpellDef = FindSpellDef(sKey);
        return pInst;
    }

    void SendFloat(ObjHandle hFrom, ObjHandle hTo, uint32_t nMsg, float f)
    {
        MessageHandle h = m_Engine.BeginObjectMessage(hFrom, hTo, nMsg);
        m_Engine.WriteFloat(h, f);
        m_Engine.FinishMessage(h);
    }
    void SendEmpty(ObjHandle hFrom, ObjHandle hTo, uint32_t nMsg)
    {
        m_Engine.FinishMessage(m_Engine.BeginObjectMessage(hFrom, hTo, nMsg));
    }
    bool Alive(ObjHandle h) { return m_Engine.ObjectOf(h) != nullptr; }
    Vector Pos(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }
    // Sounds started whose file is sFile.
    size_t SoundsOf(const char* sFile)
    {
        size_t n = 0;
        for (const auto& s : m_Engine.Sounds())
            n += std::string(s.m_Request.m_sFile) == sFile;
        return n;
    }
    // Runs frames until the character's started task is current and done
    // (at most nLimit frames).
    bool RunTask(CAIBase* pAI, int nLimit = 200)
    {
        return RunUntil(
            [&] { return !pAI->m_pNextTask && pAI->m_pCurTask && pAI->IsTaskDone() != 0; }, nLimit);
    }
};

}  // namespace aitest
