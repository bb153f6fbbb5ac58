#pragma once
// The teleporting bosses' tests: Abel's world (logging level objects, blows
// and kill messages as the engine delivers them) with the bone priest's and
// the Krebspawn's and Priscilla's classes, their models (with the teleport's "Cast_6"), the
// shield's effect class, a stand-in of the reflector puzzle's manager known by its class name,
// and sections whose summons come at once.
#include "Characters/AIBonePriest.h"
#include "Characters/AIBonePriestBrain.h"
#include "Characters/AIKrebspawn.h"
#include "Characters/AIKrebspawnBrain.h"
#include "Characters/AIPriscilla.h"
#include "Characters/AIPriscillaBrain.h"
#include "Characters/tests/AbelTestWorld.h"
#include "Framework/SaveGuard.h"
#include "Level/ClientFX.h"
#include "Protocol/WireBytes.h"
#include "Talents/SpellInst.h"
#include "tests/MessageBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>

#include <string>
#include <vector>

namespace chartest {

inline const char kBossModelText[] = "anim Idle 2.0 1 16 40 16\n"
                                     "anim Walk 1.0 1 16 40 16\n"
                                     "anim Run 1.0 1 16 40 16\n"
                                     "anim Cast_6 0.5 0 16 40 16\n"
                                     "anim Cast_1 0.5 0 16 40 16\n"
                                     "anim RecoilFront 0.5 0 16 40 16\n"
                                     "anim Death1 1.0 0 16 40 16\n"
                                     "node Head 0 34 2\n";

inline const char kTeleportingBossButes[] =
    "[BonePriest]\nParent = \"Human\"\nSummonDelay = 0.0f\n"
    "[Krebspawn]\nParent = \"Human\"\nSummonDelay = 0.0f\n"
    "[KrebspawnNoTeleport]\nParent = \"Krebspawn\"\nTeleportAnim = \"NoSuchAnim\"\n"
    "[Priscilla]\nParent = \"Human\"\n"
    "[NoSummons]\nParent = \"Human\"\nZombiesSummoned = \"\"\nZombieMastersSummoned = \"\"\n"
    "SummonedCreatures = \"\"\nSummonDelay = 0.0f\nSummonChance = 1.0f\nAttackChance = 0.0f\n"
    "DoNothingChance = 0.0f\n"
    "[Backwards]\nParent = \"NoSummons\"\nMinSummonedZombies = 3\nMaxSummonedZombies = 1\n"
    "ZombieMasterChance = 0.0f\nMinSummonedCreatures = 4\nMaxSummonedCreatures = 2\n"
    "[PriestCinema]\nParent = \"BonePriest\"\nDeathCinematicTrigger = \"Cinema\"\n"
    "DeathCinematicMessage = \"roll\"\n"
    // Values out of the ranges in which their fights end.
    "[BonePriestTeleportHuge]\nParent = \"BonePriest\"\nTeleportFXTime = 1.0e30f\n"
    "[BonePriestTeleportBelow]\nParent = \"BonePriest\"\nTeleportFXTime = -2.0f\n"
    "[KrebspawnTeleportHuge]\nParent = \"Krebspawn\"\nTeleportFXTime = 1.0e30f\n"
    "[KrebspawnTeleportBelow]\nParent = \"Krebspawn\"\nTeleportFXTime = -2.0f\n"
    "[PriscillaTeleportHuge]\nParent = \"Priscilla\"\nTeleportFXTime = 1.0e30f\n"
    "[PriscillaTeleportBelow]\nParent = \"Priscilla\"\nTeleportFXTime = -2.0f\n";

class TeleportingBossWorld : public AbelWorld {
protected:
    void SetUp() override
    {
        AbelWorld::SetUp();
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes + kCharacterButes + kAbelButes +
                               kTeleportingBossButes,
                           kTestKey));
        for (const char* sModel : {"BPriest_1", "Krebspawn_1", "hotline_1"})
            WriteText(DeployDir() / "run" / "models" / "characters" /
                          (std::string(sModel) + ".abc"),
                      kBossModelText);
        FillClassRecord(&m_ReflectorClass, "CReflectorMgr", &CLASS_RECORD(CQelBase), 0,
                        &engine_test::CreateInPlace<CQelBase>, &engine_test::DestroyInPlace,
                        nullptr, nullptr, CLASS_RECORD(CQelBase).m_pProperties - 1,
                        CLASS_RECORD(CQelBase).m_nProperties + 1, sizeof(CQelBase));
        RegisterTestClasses({&CLASS_RECORD(CAIBonePriest), &CLASS_RECORD(CAIKrebspawn),
                             &CLASS_RECORD(CAIPriscilla), &CLASS_RECORD(CMiniClientFX),
                             &m_ReflectorClass});
        // The summon and the revenge talents.
        TestTalent("SummonCreature", 0);
        TestTalent("SwordBox", 0);
        Received().clear();
    }

    // A boss of the class at the point with the health (also its maximum),
    // past its first updates, its looks held.
    template <class T>
    T* SpawnBoss(const char* sClass, const char* sName, Vector vPos, float fHealth,
                 const std::string& sProps = "")
    {
        T* p = SpawnCharacter<T>(sClass, vPos, sName, sProps);
        if (!p)
            return nullptr;
        p->GetDamage().SetMaxHealth(fHealth);
        p->GetDamage().SetHealth(fHealth, 0, false);
        HoldLooks(p);
        return p;
    }

    // A message delivered by the engine (a death removes the boss once it
    // is handled): a kill from the sender, a trigger text or a blow.
    void Deliver(ObjHandle hFrom, ObjHandle hTo, uint32_t nMsg, const char* sText = nullptr,
                 float fAmount = 0.0f)
    {
        const MessageHandle h = m_Engine.BeginObjectMessage(hFrom, hTo, nMsg);
        if (nMsg == OBJMSG_KILLED)
            m_Engine.WriteObject(h, hFrom);
        else if (sText)
            m_Engine.WriteString(h, sText);
        else
            m_Engine.WriteFloat(h, fAmount);
        m_Engine.FinishMessage(h);
    }

    // A talent instance of the totem cast by the caster (caster and owner).
    ObjHandle SpellOf(ObjHandle hCaster, int32_t nTotem)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = {500.0f, 300.0f, 500.0f};
        BaseClass* p = m_Engine.SpawnObjectWithProps(m_Engine.FindClass("CSpellInst"), &rec, "");
        CSpellInst* pInst = p ? CSpellInst::FromHandle(p->m_hObject) : nullptr;
        if (!pInst)
            return 0;
        pInst->m_hCaster.Link(pInst->m_hObject, hCaster);
        pInst->m_hOwner.Link(pInst->m_hObject, hCaster);
        pInst->m_nTotem = nTotem;
        return pInst->m_hObject;
    }

    // The teleport waits out its effect's time, in which the boss cannot be
    // hurt: with each section's out-of-range time, the boss made by fnSpawn
    // begins its teleport out, waits in nState, and leaves it 2 s later.
    template <class Boss, class Brain>
    void ExpectTheTeleportOutEnds(const std::function<Boss*()>& fnSpawn, int32_t nState,
                                  std::initializer_list<const char*> sections)
    {
        for (const char* sSection : sections) {
            Boss* p = fnSpawn();
            ASSERT_NE(p, nullptr) << sSection;
            auto* pBrain = dynamic_cast<Brain*>(p->m_pBrain);
            ASSERT_NE(pBrain, nullptr) << sSection;
            p->m_sAttributeSet = sSection;
            p->EndNextTask();
            ASSERT_EQ(pBrain->BeginTeleportOut(), 1) << sSection;
            pBrain->UpdateState();
            EXPECT_EQ(pBrain->m_nState, nState) << "the effect's time runs: " << sSection;
            pBrain->m_StateTimer.m_fStart -= 2.0f;
            pBrain->UpdateState();
            EXPECT_NE(pBrain->m_nState, nState) << sSection;
            m_Engine.DeleteObject(p->m_hObject);
            Run(1);
        }
    }

    // Runs frames until the brain is in the state (at most the seconds).
    template <class Brain>
    bool RunUntilState(const Brain* pBrain, int32_t nState, float fSeconds)
    {
        for (int i = Frames(fSeconds); i > 0 && pBrain->m_nState != nState; --i)
            Run(1);
        return pBrain->m_nState == nState;
    }

    // A whole record and the length of its base's part, both written at the
    // same moment; the base's bytes must open the whole record.
    std::pair<std::vector<uint8_t>, size_t>
    WholeAndBase(const std::function<void(MessageHandle)>& writeWhole,
                 const std::function<void(MessageHandle)>& writeBase)
    {
        const MessageHandle hWhole = NewMessage(8192);
        const MessageHandle hBase = NewMessage(8192);
        writeWhole(hWhole);
        writeBase(hBase);
        std::vector<uint8_t> whole = MessageBytes(m_Engine, hWhole);
        const std::vector<uint8_t> base = MessageBytes(m_Engine, hBase);
        m_Engine.ReleaseMessage(hWhole);
        m_Engine.ReleaseMessage(hBase);
        size_t nBase = base.size();
        if (whole.size() < nBase || !std::equal(base.begin(), base.end(), whole.begin())) {
            ADD_FAILURE() << "the base's part does not open the record";
            nBase = whole.size();
        }
        return {std::move(whole), nBase};
    }
    // The bytes a record adds to its base's part.
    std::vector<uint8_t> OwnBytes(const std::function<void(MessageHandle)>& writeWhole,
                                  const std::function<void(MessageHandle)>& writeBase)
    {
        const auto [whole, nBase] = WholeAndBase(writeWhole, writeBase);
        return std::vector<uint8_t>(whole.begin() + static_cast<std::ptrdiff_t>(nBase),
                                    whole.end());
    }
    // A character's record (or only CAIBase's part) written or read.
    static void SaveCharacter(CAIBase* p, MessageHandle h)
    {
        p->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(h), 0.0f);
    }
    static void SaveCharacterBase(CAIBase* p, MessageHandle h)
    {
        p->CAIBase::OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(h), 0.0f);
    }
    static void LoadCharacter(CAIBase* p, MessageHandle h)
    {
        p->OnEngineMessage(ENGMSG_LOAD, EngineHandleToData(h), 0.0f);
    }
    // A character's saved record after CAIBase's part.
    std::vector<uint8_t> CharacterOwnBytes(CAIBase* p)
    {
        return OwnBytes(std::bind_front(SaveCharacter, p), std::bind_front(SaveCharacterBase, p));
    }
    // A brain's saved record after CAIBrain's part; the whole record read
    // back by the brain takes exactly its bytes.
    std::vector<uint8_t> BrainOwnBytes(CAIBrain* pBrain)
    {
        std::vector<uint8_t> own =
            OwnBytes([pBrain](MessageHandle h) { EXPECT_TRUE(pBrain->Save(h, 0)); },
                     [pBrain](MessageHandle h) { EXPECT_TRUE(pBrain->CAIBrain::Save(h, 0)); });
        const MessageHandle hWhole = NewMessage(8192);
        EXPECT_TRUE(pBrain->Save(hWhole, 0));
        m_Engine.ResetReadPos(hWhole);
        EXPECT_TRUE(pBrain->Load(hWhole, 0));
        EXPECT_EQ(m_Engine.GetMessageBytesLeft(hWhole), 0u) << "the load took every byte";
        m_Engine.ReleaseMessage(hWhole);
        return own;
    }
    // A record written by save with the guard words at the offsets (from
    // the end of the base's part) damaged, read back by load with
    // "debuglevel" 1 -> the console names the source file and each line.
    void ExpectGuardReports(const std::function<void(MessageHandle)>& save,
                            const std::function<void(MessageHandle)>& saveBase,
                            const std::function<void(MessageHandle)>& load, const char* sSource,
                            const std::vector<std::pair<size_t, int>>& guards)
    {
        auto [bytes, nBase] = WholeAndBase(save, saveBase);
        for (const auto& [nAt, nLine] : guards) {
            ASSERT_LT(nBase + nAt + 1, bytes.size());
            EXPECT_EQ(bytes[nBase + nAt] | bytes[nBase + nAt + 1] << 8, SAVE_GUARD_WORD) << nLine;
            bytes[nBase + nAt] ^= 0xFF;
        }
        m_Engine.SetConsoleVar("debuglevel", "1");
        m_Engine.ClearConsoleLines();
        BeginSaveGuardLoad();
        const MessageHandle hRead = MessageFromBytes(m_Engine, bytes);
        load(hRead);
        EXPECT_EQ(m_Engine.GetMessageBytesLeft(hRead), 0u) << "the load goes on past each guard";
        m_Engine.ReleaseMessage(hRead);
        m_Engine.SetConsoleVar("debuglevel", "0");
        for (const auto& [nAt, nLine] : guards)
            EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame load function error. (" +
                                            std::string(sSource) + "::" + std::to_string(nLine) +
                                            ")"))
                << sSource << " " << nLine;
    }
    // The same for a character's record after CAIBase's part and for a
    // brain's after CAIBrain's.
    void ExpectCharacterGuardReports(CAIBase* p, const char* sSource,
                                     const std::vector<std::pair<size_t, int>>& guards)
    {
        ExpectGuardReports(std::bind_front(SaveCharacter, p), std::bind_front(SaveCharacterBase, p),
                           std::bind_front(LoadCharacter, p), sSource, guards);
    }
    void ExpectBrainGuardReports(CAIBrain* pBrain, const char* sSource,
                                 const std::vector<std::pair<size_t, int>>& guards)
    {
        ExpectGuardReports([pBrain](MessageHandle h) { pBrain->Save(h, 0); },
                           [pBrain](MessageHandle h) { pBrain->CAIBrain::Save(h, 0); },
                           [pBrain](MessageHandle h) { pBrain->Load(h, 0); }, sSource, guards);
    }
    // A stored timer: its duration, the seconds run, real time off, the
    // milliseconds run.
    static void ExpectTimer(ByteReader& in, float fDuration)
    {
        EXPECT_FLOAT_EQ(in.F32(), fDuration);
        EXPECT_GE(in.F32(), 0.0f);
        EXPECT_EQ(in.U8(), 0u) << "game time";
        in.U32();
    }
    // The end of a record: its closing guard word when it has one, and
    // nothing left over or missing.
    static void ExpectRecordEnd(ByteReader& in, bool bGuard = true)
    {
        if (bGuard) {
            EXPECT_EQ(in.U16(), SAVE_GUARD_WORD);
        }
        EXPECT_EQ(in.Left(), 0u);
        EXPECT_FALSE(in.Overran());
    }
    // A stored summoned list: its owner, its maximum, its creatures.
    static void ExpectSummonList(ByteReader& in, ObjHandle hOwner, uint8_t nMax,
                                 const std::vector<ObjHandle>& creatures = {})
    {
        EXPECT_EQ(in.U32(), hOwner) << "the list's owner";
        EXPECT_EQ(in.U8(), nMax) << "the list's maximum";
        ASSERT_EQ(in.U8(), creatures.size());
        for (ObjHandle h : creatures)
            EXPECT_EQ(in.U32(), h);
    }
    // The watched task's two bytes: whether it is the next task, whether it
    // is the current one.
    static void ExpectTask(ByteReader& in, bool bNext, bool bCurrent)
    {
        EXPECT_EQ(in.U8(), bNext ? 1u : 0u) << "the next task";
        EXPECT_EQ(in.U8(), bCurrent ? 1u : 0u) << "the current task";
    }

    ClassRecord m_ReflectorClass{};
};

}  // namespace chartest
