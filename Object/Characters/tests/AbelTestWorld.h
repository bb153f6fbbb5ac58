#pragma once
// Abel's tests: the character families' world with Abel's three classes,
// his model (with "Dazed", a cast and a taunt), the sections "Abel",
// "Abel2" and "Abel3" (every draw wins unless a test says otherwise),
// stand-ins of the damage volume and the client effect (known by their
// class names), and level objects that log the trigger texts they get.
#include "Characters/AIAbel.h"
#include "Characters/AIAbel2.h"
#include "Characters/AIAbel2Brain.h"
#include "Characters/AIAbel3.h"
#include "Characters/AIAbel3Brain.h"
#include "Characters/AIAbelBrain.h"
#include "Characters/tests/CharacterTestWorld.h"
#include "Framework/ObjectMsgs.h"
#include "Talents/SpellDefs.h"
#include "World/WarningObject.h"

#include <string>
#include <vector>

namespace chartest {

inline const char kAbelModelText[] = "anim Idle 2.0 1 16 40 16\n"
                                     "anim Walk 1.0 1 16 40 16\n"
                                     "anim Run 1.0 1 16 40 16\n"
                                     "anim Dazed 2.0 1 16 40 16\n"
                                     "anim Taunt 1.0 0 16 40 16\n"
                                     "anim Cast_1 0.5 0 16 40 16\n"
                                     "anim Punch1 0.5 0 16 40 16\n"
                                     "anim Punch2 0.5 0 16 40 16\n"
                                     "anim RecoilFront 0.5 0 16 40 16\n"
                                     "node Head 0 34 2\n";

inline const char kAbelButes[] =
    "[Abel]\nParent = \"Human\"\nAttackChance = 1.0f\nWaveOfForceChance = 1.0f\n"
    "[Abel2]\nParent = \"Human\"\nAttackChance = 1.0f\n"
    "[Abel3]\nParent = \"Human\"\nAttackChance = 1.0f\nWaveOfForceChance = 1.0f\n"
    "LowHitPoints = 100.0f\nInvulnerableSpellDeck = \"LightningBolt 1.0 0.0\"\n"
    "[AbelShy]\nParent = \"Human\"\nAttackChance = 0.0f\nWaveOfForceChance = 0.0f\n"
    "DefensiveSpellChance = 0.0f\n"
    "[AbelQuick]\nParent = \"Abel2\"\nPauseDelay = 0.0f\n"
    // Values out of the ranges in which his fights end.
    "[Abel3LowZero]\nParent = \"Abel3\"\nLowHitPoints = 0.0f\n"
    "[Abel3LowBelow]\nParent = \"Abel3\"\nLowHitPoints = -50.0f\n"
    "[Abel3LowHuge]\nParent = \"Abel3\"\nLowHitPoints = 1.0e30f\n"
    "[Abel3DazedHuge]\nParent = \"Abel3\"\nDazedTime = 1.0e30f\n"
    "[Abel3DazedBelow]\nParent = \"Abel3\"\nDazedTime = -5.0f\n"
    "[Abel2PauseHuge]\nParent = \"Abel2\"\nPauseDelay = 1.0e30f\n"
    "[Abel2PauseBelow]\nParent = \"Abel2\"\nPauseDelay = -5.0f\n";

// A logging level object under the class name ("ShellTestTarget" is the
// shell tests' own).
inline const char kTargetClass[] = "ShellTestTarget";

class AbelWorld : public CharacterWorld {
protected:
    void SetUp() override
    {
        CharacterWorld::SetUp();
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes + kCharacterButes + kAbelButes,
                           kTestKey));
        WriteText(DeployDir() / "run" / "models" / "characters" / "Abel_1.abc", kAbelModelText);
        for (auto [pRecord, sName] : {std::pair{&m_VolumeClass, "CDamageVolumeBrush"},
                                      std::pair{&m_ClientFXClass, "CClientFX"}})
            FillClassRecord(pRecord, sName, &CLASS_RECORD(CQelBase), 0,
                            &engine_test::CreateInPlace<CQelBase>, &engine_test::DestroyInPlace,
                            nullptr, nullptr, CLASS_RECORD(CQelBase).m_pProperties - 1,
                            CLASS_RECORD(CQelBase).m_nProperties + 1, sizeof(CQelBase));
        // Abel's two talents: a cast at the target and a bolt.
        for (auto [sKey, nSub] : {std::pair{"WaveOfForce", int32_t{SUBTYPE_NONE}},
                                  std::pair{"LightningBolt", int32_t{SUBTYPE_PROJECTILE}}}) {
            CSpellDef* pDef = FindSpellDef(sKey);
            if (!pDef) {
                pDef = new CSpellDef;
                pDef->m_sKey = sKey;
                InsertSpellDef(pDef);
            }
            pDef->m_nSpellType = SPELLTYPE_TARGETING;
            pDef->m_nSubType = nSub;
        }
        RegisterTestClasses({&CLASS_RECORD(CAIAbel), &CLASS_RECORD(CAIAbel2),
                             &CLASS_RECORD(CAIAbel3), &m_VolumeClass, &m_ClientFXClass});
        Received().clear();
    }

    // An object of the class under the name at the point.
    ObjHandle Place(const char* sClass, const char* sName, Vector vPos = {0.0f, 40.0f, 0.0f},
                    const std::string& sProps = "")
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        CopyRecordText(rec.m_sName, sName);
        BaseClass* p =
            m_Engine.SpawnObjectWithProps(m_Engine.FindClass(sClass), &rec, sProps.c_str());
        return p ? static_cast<CQelBase*>(p)->m_hObject : 0;
    }

    // The trigger texts the object got, in order.
    std::vector<std::string> TextsTo(ObjHandle hTarget) const
    {
        std::vector<std::string> out;
        for (const ReceivedMsg& m : Received())
            if (m.hTarget == hTarget && m.nId == OBJMSG_TRIGGER)
                out.push_back(StringOf(m.payload));
        return out;
    }

    // The live objects of the class.
    size_t CountOf(const char* sClass)
    {
        size_t n = 0;
        const ObjListHandle hList = m_Engine.ListObjectsInSphere({}, 1.0e6f);
        for (uint32_t i = 0; i < m_Engine.GetObjectListCount(hList); ++i)
            if (ObjectDerivesFrom(m_Engine.GetObjectListItem(hList, i), sClass))
                ++n;
        m_Engine.FreeObjectList(hList);
        return n;
    }

    // A health message delivered as the engine does -> the amount every
    // later reader of the message sees.
    float Hit(ObjHandle hFrom, CAIBase* pTo, float fAmount, uint32_t nMsg = OBJMSG_ALTERHEALTH)
    {
        const MessageHandle hMsg = NewMessage();
        m_Engine.WriteFloat(hMsg, fAmount);
        m_Engine.ResetReadPos(hMsg);
        pTo->OnObjectMessage(hFrom, nMsg, hMsg);
        const float fSeen = ReadMessageAmount(nMsg, hMsg);
        m_Engine.ReleaseMessage(hMsg);
        return fSeen;
    }
    // A kill message from the sender.
    void Kill(ObjHandle hFrom, CAIBase* pTo)
    {
        const MessageHandle hMsg = NewMessage();
        m_Engine.WriteObject(hMsg, hFrom);
        m_Engine.ResetReadPos(hMsg);
        pTo->OnObjectMessage(hFrom, OBJMSG_KILLED, hMsg);
        m_Engine.ReleaseMessage(hMsg);
    }
    // A trigger text to the character.
    void Tell(CAIBase* pTo, const char* sText)
    {
        const MessageHandle hMsg = NewMessage();
        m_Engine.WriteString(hMsg, sText);
        m_Engine.ResetReadPos(hMsg);
        pTo->OnObjectMessage(pTo->m_hObject, OBJMSG_TRIGGER, hMsg);
        m_Engine.ReleaseMessage(hMsg);
    }

    // A character of Abel's class past its first updates, with the given
    // health (maximum 200), its own looks held.
    template <class T>
    T* SpawnAbel(const char* sClass, const char* sName, Vector vPos, const std::string& sProps,
                 float fHealth = 200.0f)
    {
        T* p = SpawnCharacter<T>(sClass, vPos, sName, sProps);
        if (!p)
            return nullptr;
        p->GetDamage().SetMaxHealth(200.0f);
        p->GetDamage().SetHealth(fHealth, 0, false);
        HoldLooks(p);
        return p;
    }

    // Abel of the class at the gap from the player, about to fight in the
    // state: the player his fully seen target, the section's chances, one
    // talent to choose, fists last, the attack timer run out, the wave's
    // timer run out or not, no task waiting -> his brain.
    template <class Brain>
    Brain* ReadyToFight(const char* sClass, float fGap, const char* sSection, int32_t nState,
                        bool bWaveTimerDone)
    {
        CAIBase* p = CharacterAtGap(sClass, fGap, "Abel");
        auto* pBrain = p ? dynamic_cast<Brain*>(p->m_pBrain) : nullptr;
        if (!pBrain)
            return nullptr;
        p->m_sAttributeSet = sSection;
        p->SetTarget(Player()->m_hObject, 0);
        p->m_nTargetVisibility = TARGETVIS_FULL;
        p->SetTalentUse("LightningBolt", 1.0f, 1.0f);
        p->m_nAttackMode = ATTACKMODE_FIST;
        pBrain->m_nState = nState;
        pBrain->m_AttackTimer.Start(0.0f);
        pBrain->m_WaveTimer.Start(bWaveTimerDone ? 0.0f : 100.0f);
        p->EndNextTask();
        return pBrain;
    }

    static int32_t NextTask(const CAIBase* p)
    {
        return p->m_pNextTask ? p->m_pNextTask->GetType() : -1;
    }

    ClassRecord m_VolumeClass{};
    ClassRecord m_ClientFXClass{};
};

}  // namespace chartest
