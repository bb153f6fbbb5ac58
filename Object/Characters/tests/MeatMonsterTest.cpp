// The meat monster and its brain: its pieces and who may hurt them, the
// regrowth, the level's words, the sides it visits, the pound talents, the
// level script played step by step, the staged death and the stored forms.
#include "Characters/AIMeatMonster.h"
#include "Characters/AIMeatMonsterBrain.h"
#include "Characters/tests/AbelTestWorld.h"
#include "Characters/tests/ArenaTestData.h"
#include "AI/AIActionTasks.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/VectorOps.h"
#include "Characters/meat.h"
#include "Talents/SpellInst.h"
#include "tests/MessageBytes.h"

#include <runtime/CrtRandom.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace chartest {
namespace {

class MeatMonster : public AbelWorld {
protected:
    void SetUp() override
    {
        AbelWorld::SetUp();
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes + kCharacterButes + kAbelButes +
                               kMeatButes,
                           kTestKey));
        WriteText(DeployDir() / "run" / "models" / "characters" / "MeatMonster_1.abc",
                  kMeatModelText);
        for (const char* sKey : {"MeatPound", "MeatDoublePound", "MeatTestBolt"})
            PointTalent(sKey);
        RegisterTestClasses({&CLASS_RECORD(CAIMeatMonster), &CLASS_RECORD(CMeat)});
    }

    // A talent cast at a point, of one active phase (made once).
    static void PointTalent(const char* sKey)
    {
        if (FindSpellDef(sKey))
            return;
        auto pDef = spelltest::ParseOne(std::string("BEGIN_SPELL \"") + sKey +
                                        "\"\nSPELL_TYPE=POINT\nSUBTYPE=NONE\nMODIFIER=NONE\n"
                                        "BEGIN_PHASE ACTIVE\nPHASE_LENGTH 5.0\nEND_PHASE\n"
                                        "END_SPELL\n");
        auto* p = static_cast<CSpellDef*>(pDef.release());
        if (p && !InsertSpellDef(p))
            delete p;
    }

    // The four side markers, the death's target and the monster between
    // them, past its first updates.
    CAIMeatMonster* Chamber(const std::string& sMore = "")
    {
        const Vector vPlayer = Pos(Player()->m_hObject);
        const char* const aNames[] = {"SideA", "SideB", "SideC", "SideD"};
        for (int i = 0; i < 4; ++i) {
            m_vSides[i] = VecAdd(vPlayer, {-300.0f + 200.0f * static_cast<float>(i), 0.0f, 600.0f});
            m_hSides[i] = Place(kTargetClass, aNames[i], m_vSides[i]);
        }
        m_hDeath = Place(kTargetClass, "MeatDeath");
        m_vCenter = VecAdd(vPlayer, {0.0f, 0.0f, 300.0f});
        char sCenter[96];
        std::snprintf(sCenter, sizeof sCenter, "Center %g %g %g", m_vCenter.x, m_vCenter.y,
                      m_vCenter.z);
        const std::string sProps = "Side1 SideA;Side2 SideB;Side3 SideC;Side4 SideD;" +
                                   std::string(sCenter) + ";Death \"MeatDeath trigger\"" + sMore;
        return SpawnCharacter<CAIMeatMonster>("CAIMeatMonster", m_vSides[0], "Meaty", sProps);
    }
    static CAIMeatMonsterBrain* Brain(CAIBase* p)
    {
        return dynamic_cast<CAIMeatMonsterBrain*>(p->m_pBrain);
    }
    static CMeat* Piece(CAIMeatMonster* p, int i)
    {
        return CMeat::FromHandle(p->m_Pieces[i].Target());
    }

    // A talent instance of the caster (the player unless given).
    ObjHandle TalentOf(ObjHandle hCaster = 0)
    {
        if (!hCaster)
            hCaster = Player()->m_hObject;
        CSpellInst* pInst =
            CreateSpellInstance(hCaster, "MeatTestBolt", Pos(hCaster), 0, Pos(hCaster));
        return pInst ? pInst->m_hObject : 0;
    }
    // A health message from the sender to the object.
    void HitObject(ObjHandle hSender, ObjHandle hTarget, float fAmount)
    {
        const MessageHandle h = m_Engine.BeginObjectMessage(hSender, hTarget, OBJMSG_ALTERHEALTH);
        m_Engine.WriteFloat(h, fAmount);
        m_Engine.FinishMessage(h);
    }
    // Destroys a piece with a talent, then lets a frame pass.
    void DestroyPiece(CAIMeatMonster* p, int i)
    {
        CMeat* pMeat = Piece(p, i);
        ASSERT_NE(pMeat, nullptr) << i;
        HitObject(TalentOf(), pMeat->m_hObject, -100.0f);
        Run(1);
    }
    // The animation the brain asked for last.
    static std::string AskedAnimation(CAIBase* p)
    {
        auto* pTask =
            dynamic_cast<CAITaskPlayAnimation*>(p->m_pNextTask ? p->m_pNextTask : p->m_pCurTask);
        return pTask ? std::string(pTask->m_sAnim.GetString()) : std::string();
    }
    // The newest talent instance of the caster, or null.
    static CSpellInst* NewestInstanceOf(ObjHandle hCaster)
    {
        CSpellInst* pFound = nullptr;
        for (CSpellInstList::Node* n = s_SpellInstList.First(); n; n = n->m_pNext)
            if (n->m_Value->m_hCaster.m_hTarget == hCaster)
                pFound = n->m_Value;
        return pFound;
    }
    // The brain up in the first level at the step given, nothing running.
    CAIMeatMonsterBrain* UpAt(CAIMeatMonster* p, int32_t nLevel, int32_t nStep)
    {
        CAIMeatMonsterBrain* pBrain = Brain(p);
        pBrain->m_bDown = 0;
        pBrain->m_nLevel = nLevel;
        pBrain->m_nStep = nStep;
        p->EndNextTask();
        pBrain->m_Task.Validate();
        return pBrain;
    }
    // The monster, its side markers and its death's target gone, a frame
    // run.
    void ClearChamber(CAIMeatMonster* p)
    {
        m_Engine.DeleteObject(p->m_hObject);
        for (ObjHandle h : m_hSides)
            m_Engine.DeleteObject(h);
        m_Engine.DeleteObject(m_hDeath);
        Run(1);
    }
    void RunSeconds(float fSeconds) { Run(Frames(fSeconds) + 1); }
    // The final death's events sent so far.
    size_t DeathEvents()
    {
        size_t n = 0;
        for (const auto& c : Sent(SMSG_OBJECT_EVENT))
            if (c.m_Data.size() > 4 && StringOf(c.m_Data, 4) == "MeatMonsterDeath")
                ++n;
        return n;
    }
    // The brain's states frame by frame over the time (each once in a row),
    // until the state nStop when given; fnEach runs after every frame.
    std::vector<int32_t> StatesOver(
        CAIMeatMonsterBrain* pBrain, float fSeconds, int32_t nStop,
        const std::function<void()>& fnEach = [] {})
    {
        std::vector<int32_t> states;
        for (int i = 0; i < Frames(fSeconds); ++i) {
            Run(1);
            fnEach();
            if (states.empty() || states.back() != pBrain->m_nState)
                states.push_back(pBrain->m_nState);
            if (pBrain->m_nState == nStop)
                break;
        }
        return states;
    }

    Vector m_vSides[4]{};
    ObjHandle m_hSides[4]{};
    ObjHandle m_hDeath = 0;
    Vector m_vCenter{};
};

TEST_F(MeatMonster, PropertiesPiecesAndFirstUpdate)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    const ClassRecord* pClass = &CLASS_RECORD(CAIMeatMonster);
    ASSERT_EQ(pClass->m_nProperties, 8);
    const std::pair<const char*, int> kFlags[] = {
        {"Properties", 0x121}, {"ModelName", 0x4105}, {"Arsenal", 0x221}, {"Side1", 0x2000},
        {"Side2", 0x2000},     {"Side3", 0x2000},     {"Side4", 0x2000},  {"Center", 0}};
    for (const auto& [sName, nFlags] : kFlags) {
        const PropertyEntry* e = PropertyOf(pClass, sName);
        ASSERT_NE(e, nullptr) << sName;
        EXPECT_EQ(e->m_nFlags, nFlags) << sName;
    }

    CAIMeatMonster* p = Chamber();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nCharacterId, 33);
    EXPECT_EQ(std::string(p->m_sAttributeSet), "MeatMonster");
    EXPECT_EQ(p->m_bCanFeelPain, 0);
    EXPECT_EQ(p->m_bNoDifficultyScaling, 1);
    EXPECT_EQ(p->m_nWeaponKind, 0);
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & (OBJFLAG_GRAVITY | OBJFLAG_SOLID), 0u);
    EXPECT_EQ(m_Engine.GetRenderFlags(p->m_hObject) & 0x1u, 0u) << "hidden";
    EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_EQ(std::string(p->m_sSide[3]), "SideD");
    EXPECT_NEAR(p->m_vCenter.z, m_vCenter.z, 0.01f);
    EXPECT_EQ(std::string(p->m_sDeathTarget), "MeatDeath");
    EXPECT_EQ(std::string(p->m_sDeathMessage), "trigger");
    EXPECT_FLOAT_EQ(p->m_fMeatRegenerateTime, 5.0f);

    ASSERT_EQ(p->m_SideOrder.size(), 4u);
    const int32_t d = p->m_SideOrder[0];
    EXPECT_GE(d, 1);
    EXPECT_LE(d, 3);
    EXPECT_EQ(p->m_SideOrder[1], d % 3 + 1);
    EXPECT_EQ(p->m_SideOrder[2], d % 3 + 1);
    EXPECT_EQ(p->m_SideOrder[3], 0);

    for (int i = 0; i < kMeatPieceCount; ++i) {
        CMeat* pMeat = Piece(p, i);
        ASSERT_NE(pMeat, nullptr) << i;
        EXPECT_NE(p->m_hPieceAttach[i], 0u) << i;
        EXPECT_EQ(pMeat->m_nPiece, i);
        EXPECT_EQ(pMeat->GetMonster(), p);
        EXPECT_EQ(std::string(pMeat->m_sNode), i == 0 ? "Brain" : "Meat" + std::to_string(i));
        EXPECT_FLOAT_EQ(pMeat->m_Damage.GetHealth(), 50.0f) << i;
        EXPECT_FLOAT_EQ(pMeat->m_Damage.GetMaxHealth(), 50.0f) << i;
        EXPECT_EQ(pMeat->m_Damage.IsInvulnerable(), i == 0) << i;
        Vector vNode{};
        Rotation r{};
        ASSERT_TRUE(m_Engine.GetNodePlacement(p->m_hObject, pMeat->m_sNode, &vNode, &r));
        EXPECT_LT(VecMag(VecSub(vNode, Pos(pMeat->m_hObject))), 0.5f) << "rides on its node";
    }
    EXPECT_EQ(p->CountMeatPieces(), 8);

    CAIMeatMonsterBrain* pBrain = Brain(p);
    ASSERT_NE(pBrain, nullptr);
    EXPECT_EQ(pBrain->m_nState, MMS_DOWN);
    EXPECT_EQ(std::string(p->GetIdleAnim()), "IdleDown");
    EXPECT_EQ(std::string(p->GetWalkAnim()), "Walk");
    EXPECT_EQ(pBrain->m_nLevels, 3);
    EXPECT_EQ(pBrain->m_LevelKinds[0], (std::vector<int32_t>{MEATSTEP_LEFT, MEATSTEP_RIGHT}));
    EXPECT_EQ(pBrain->m_LevelDelays[1], (std::vector<float>{1.5f, 1.5f, 6.0f}));
    EXPECT_EQ(pBrain->m_LevelRandom, (std::vector<int32_t>{0, 1, 1}));
    EXPECT_TRUE(pBrain->m_LevelKinds[2].empty());
    EXPECT_TRUE(BrainDeclaresItsStates<CAIMeatMonsterBrain>());
}

TEST_F(MeatMonster, OnlyTalentsOfOthersHurtAndOnlyItsPieces)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIMeatMonster* p = Chamber();
    ASSERT_NE(p, nullptr);
    const float fHealth = p->GetDamage().GetHealth();
    // Blows and talents at the monster itself change nothing, nor does a kill.
    HitObject(pPlayer->m_hObject, p->m_hObject, -30.0f);
    HitObject(TalentOf(), p->m_hObject, -30.0f);
    Kill(pPlayer->m_hObject, p);
    EXPECT_FLOAT_EQ(p->GetDamage().GetHealth(), fHealth);
    EXPECT_EQ(Brain(p)->m_nState, MMS_DOWN);

    CMeat* pOne = Piece(p, 1);
    HitObject(pPlayer->m_hObject, pOne->m_hObject, -10.0f);
    EXPECT_FLOAT_EQ(pOne->m_Damage.GetHealth(), 50.0f) << "a blow on a piece";
    HitObject(TalentOf(p->m_hObject), pOne->m_hObject, -10.0f);
    EXPECT_FLOAT_EQ(pOne->m_Damage.GetHealth(), 50.0f) << "the monster's own talent";
    HitObject(TalentOf(), Piece(p, 0)->m_hObject, -10.0f);
    EXPECT_FLOAT_EQ(Piece(p, 0)->m_Damage.GetHealth(), 50.0f) << "the brain behind its meat";

    // A talent that hits several pieces in one frame hurts the first only.
    const ObjHandle hBolt = TalentOf();
    HitObject(hBolt, pOne->m_hObject, -10.0f);
    HitObject(hBolt, Piece(p, 2)->m_hObject, -10.0f);
    EXPECT_FLOAT_EQ(pOne->m_Damage.GetHealth(), 40.0f);
    EXPECT_FLOAT_EQ(Piece(p, 2)->m_Damage.GetHealth(), 50.0f);
    Run(1);
    EXPECT_FALSE(Piece(p, 2)->m_Damage.IsInvulnerable()) << "vulnerable again the next frame";

    // Without meat the brain piece can be destroyed: the next level.
    for (int i = 1; i < kMeatPieceCount; ++i) {
        const ObjHandle hPiece = p->m_Pieces[i].Target();
        DestroyPiece(p, i);
        EXPECT_EQ(p->m_hPieceAttach[i], 0u) << i;
        EXPECT_EQ(p->m_Pieces[i].Target(), hPiece) << "kept while hidden";
        EXPECT_EQ(m_Engine.GetObjFlags(hPiece), 0u) << i;
        EXPECT_EQ(Piece(p, 0)->m_Damage.IsInvulnerable(), i < kMeatPieceCount - 1) << i;
    }
    EXPECT_EQ(p->CountMeatPieces(), 0);
    DestroyPiece(p, 0);
    EXPECT_EQ(p->m_hPieceAttach[0], 0u);
    EXPECT_EQ(Brain(p)->m_nState, MMS_PAINSTART);
    EXPECT_EQ(Brain(p)->m_nLevel, 1);
}

TEST_F(MeatMonster, LostMeatGrowsBackFadingInWhileTheBrainIsThere)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIMeatMonster* p = Chamber();
    ASSERT_NE(p, nullptr);
    const ObjHandle hOld = p->m_Pieces[3].Target();
    DestroyPiece(p, 3);
    ASSERT_EQ(p->m_hPieceAttach[3], 0u);
    RunSeconds(4.0f);
    EXPECT_EQ(p->m_hPieceAttach[3], 0u) << "not before the regrowth time";
    const size_t nEffects = Sent(SMSG_CLIENT_FX).size();
    RunSeconds(1.5f);
    ASSERT_NE(p->m_hPieceAttach[3], 0u);
    CMeat* pNew = Piece(p, 3);
    ASSERT_NE(pNew, nullptr);
    EXPECT_NE(pNew->m_hObject, hOld);
    EXPECT_FALSE(m_Engine.ObjectExists(hOld)) << "the old piece is deleted";
    EXPECT_FLOAT_EQ(pNew->m_FadeTimer.m_fDuration, 2.0f);
    EXPECT_LT(pNew->m_fAlpha, 1.0f) << "fading in";
    EXPECT_GT(Sent(SMSG_CLIENT_FX).size(), nEffects) << "the regrowth effect";
    EXPECT_FLOAT_EQ(pNew->m_Damage.GetHealth(), 50.0f);
    RunSeconds(2.5f);
    EXPECT_FLOAT_EQ(pNew->m_fAlpha, 1.0f);

    // Without the brain piece nothing grows back.
    p->RemoveAllPieces();
    EXPECT_EQ(p->m_Pieces[0].Target(), 0u);
    RunSeconds(6.0f);
    EXPECT_EQ(p->CountMeatPieces(), 0);
    // The stay down brings every piece back at once.
    p->CreateMissingPieces();
    EXPECT_EQ(p->CountMeatPieces(), 8);
    EXPECT_NE(p->m_hPieceAttach[0], 0u);
    EXPECT_TRUE(Piece(p, 0)->m_Damage.IsInvulnerable());
}

TEST_F(MeatMonster, APieceWithoutItsNodeIsMissingAndTriedAgainAfterTheRegrowthTime)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    std::string sModel = kMeatModelText;
    sModel.erase(sModel.find("node Meat8"));
    WriteText(DeployDir() / "run" / "models" / "characters" / "MeatMonster_1.abc", sModel);
    CAIMeatMonster* p = Chamber();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->CountMeatPieces(), 7);
    EXPECT_EQ(p->m_Pieces[8].Target(), 0u);
    const size_t nMeat = static_cast<size_t>(s_MeatPieces.GetCount());
    const float fTried = p->m_fPieceLostTime[8];
    RunSeconds(2.0f);
    EXPECT_EQ(static_cast<size_t>(s_MeatPieces.GetCount()), nMeat) << "no piece made meanwhile";
    EXPECT_FLOAT_EQ(p->m_fPieceLostTime[8], fTried);
    RunSeconds(3.5f);
    EXPECT_GT(p->m_fPieceLostTime[8], fTried) << "tried again";
    EXPECT_EQ(p->m_hPieceAttach[8], 0u);
}

TEST_F(MeatMonster, TheLevelsWords)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIMeatMonster* p = Chamber();
    ASSERT_NE(p, nullptr);
    CAIMeatMonsterBrain* pBrain = Brain(p);
    struct Case {
        const char* sText;
        int32_t nState;  // -1: unchanged
        int32_t nLevel;
        const char* sAnim;  // the animation asked for ("" for none)
    };
    const Case kCases[] = {
        {"OutOfChamber", -1, 0, ""},
        {"outofchamber", -1, 0, ""},
        {"SIT", -1, 0, "static_model"},
        {"swipe", -1, 0, "LSwipeEnd"},
        {"Pound", -1, 0, "LPoundEnd"},
        {"level-2", -1, 0, ""},
        {"LeVeL2", MMS_PAINSTART, 2, "RecoilStart"},
        {"levels", MMS_PAINSTART, 0, "RecoilStart"},
        {"level1", MMS_PAINSTART, 1, "RecoilStart"},
        {"level3", MMS_DEATH1, 0, "Death1"},
    };
    for (const Case& c : kCases) {
        pBrain->m_nState = MMS_POUNDPAUSE;
        pBrain->m_nLevel = 0;
        p->m_sCurAnim = "";
        p->EndNextTask();
        Tell(p, c.sText);
        EXPECT_EQ(pBrain->m_nState, c.nState < 0 ? MMS_POUNDPAUSE : c.nState) << c.sText;
        EXPECT_EQ(pBrain->m_nLevel, c.nLevel) << c.sText;
        if (c.nState < 0 && *c.sAnim) {
            EXPECT_EQ(std::string(p->m_sCurAnim), c.sAnim) << c.sText;
        } else if (*c.sAnim) {
            EXPECT_EQ(AskedAnimation(p), c.sAnim) << c.sText;
        }
    }
}

TEST_F(MeatMonster, AnimationKeysPlayTheirSoundsFromTheMonster)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIMeatMonster* p = Chamber();
    ASSERT_NE(p, nullptr);
    const std::pair<const char*, const char*> kKeys[] = {
        {"sound attack0", "sounds\\characters\\meatmonster\\attack0.wav"},
        {"sound attack1", "sounds\\characters\\meatmonster\\attack0.wav"},
        {"SOUND MeatRaise", "sounds\\characters\\meatmonster\\raisegrowl1.wav"},
        {"sound meatsink", "sounds\\characters\\meatmonster\\sinkgrowl1.wav"},
        {"sound handhit", "sounds\\characters\\meatmonster\\handhit1.wav"},
        {"sound deathstart", "sounds\\characters\\meatmonster\\deathstart1.wav"},
        {"sound roar", ""},
        {"sound", ""},
    };
    for (const auto& [sKey, sFile] : kKeys) {
        const size_t nBefore = m_Engine.Sounds().size();
        std::string sText = sKey;
        m_Engine.SendEngineMessage(p->m_hObject, ENGMSG_ANIMKEY, sText.data(), 0.0f);
        std::vector<std::string> played;
        for (size_t i = nBefore; i < m_Engine.Sounds().size(); ++i) {
            const engine::SoundRecord& r = m_Engine.Sounds()[i];
            played.push_back(r.m_Request.m_sFile);
            EXPECT_FLOAT_EQ(r.m_Request.m_fOuterRadius, 8000.0f) << sKey;
        }
        EXPECT_EQ(played, *sFile ? std::vector<std::string>{sFile} : std::vector<std::string>{})
            << sKey;
    }
}

TEST_F(MeatMonster, SinksVisitTheDrawnSidesThenStayAtTheFirst)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (uint32_t nSeed : {1u, 2u, 3u}) {
        crt::SeedRandom(nSeed);
        CAIMeatMonster* p = Chamber();
        ASSERT_NE(p, nullptr);
        const int32_t d = p->m_SideOrder[0];
        const int32_t e = d % 3 + 1;
        for (int32_t nSide : {d, e, e, 0, 0}) {
            EXPECT_EQ(p->MoveToNextSide(), 1);
            EXPECT_LT(HorizontalGap(Pos(p->m_hObject), m_vSides[nSide]), 0.5f) << nSide;
        }
        const Vector vFacing = *p->m_Motion.GetDirection();
        const Vector vToCentre = VecSub(m_vCenter, m_vSides[0]);
        EXPECT_GT(VecDot(vFacing, vToCentre), 0.9f * VecMag(vFacing) * VecMag(vToCentre))
            << "facing the centre";
        // A missing marker leaves it where it is.
        p->m_sSide[0] = "Nowhere";
        m_Engine.PlaceObject(p->m_hObject, m_vSides[2]);
        EXPECT_EQ(p->MoveToNextSide(), 0);
        EXPECT_LT(HorizontalGap(Pos(p->m_hObject), m_vSides[2]), 0.5f);
        ClearChamber(p);
    }
}

TEST_F(MeatMonster, PoundsCastFromTheirArmTowardTheCentre)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIMeatMonster* p = Chamber();
    ASSERT_NE(p, nullptr);
    CAIMeatMonsterBrain* pBrain = UpAt(p, 0, 0);
    pBrain->m_bLeftSide = 1;
    ASSERT_EQ(pBrain->BeginEndPound(), 1);
    EXPECT_EQ(p->m_bPounding, 1);
    EXPECT_EQ(p->m_bDoublePound, 0);
    EXPECT_EQ(p->m_bPoundLeft, 1);
    EXPECT_EQ(AskedAnimation(p), "LeftHitEnd");
    RunSeconds(0.3f);
    CSpellInst* pInst = NewestInstanceOf(p->m_hObject);
    ASSERT_NE(pInst, nullptr) << "cast at the FIRE key";
    EXPECT_EQ(std::string(pInst->m_pSpellDef->m_sKey), "MeatPound");
    Vector vArm{};
    Rotation r{};
    m_Engine.GetNodePlacement(p->m_hObject, "LArT", &vArm, &r);
    EXPECT_LT(VecMag(VecSub(pInst->m_vPoint, vArm)), 1.0f) << "from the left arm";
    EXPECT_LT(VecMag(VecSub(pInst->m_vStartPos, vArm)), 1.0f);
    Rotation rInst{};
    m_Engine.GetOrientation(pInst->m_hObject, &rInst);
    Vector vUp{}, vRight{}, vForward{};
    m_Engine.RotationAxes(rInst, &vUp, &vRight, &vForward);
    Vector vToCentre = VecSub(m_vCenter, Pos(p->m_hObject));
    vToCentre.y = 0.0f;
    EXPECT_GT(VecDot(vForward, vToCentre), 0.99f * VecMag(vToCentre)) << "toward the centre";
    RunSeconds(0.5f);
    EXPECT_EQ(p->m_bPounding, 0) << "cleared when the end is done";
    EXPECT_EQ(pBrain->m_nState, MMS_UP);

    // The double pound leaves from the arm of the last single pound.
    pBrain->m_bLeftSide = 0;
    p->EndNextTask();
    ASSERT_EQ(pBrain->BeginEndDoublePound(), 1);
    EXPECT_EQ(p->m_bDoublePound, 1);
    EXPECT_EQ(p->m_bPoundLeft, 0);
    RunSeconds(0.3f);
    pInst = NewestInstanceOf(p->m_hObject);
    ASSERT_NE(pInst, nullptr);
    EXPECT_EQ(std::string(pInst->m_pSpellDef->m_sKey), "MeatDoublePound");
    m_Engine.GetNodePlacement(p->m_hObject, "RArT", &vArm, &r);
    EXPECT_LT(VecMag(VecSub(pInst->m_vPoint, vArm)), 1.0f) << "from the right arm";
}

TEST_F(MeatMonster, TheStepAfterThePickComesFirstWithItsDelay)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIMeatMonster* p = Chamber();
    ASSERT_NE(p, nullptr);
    CAIMeatMonsterBrain* pBrain = Brain(p);
    Tell(p, "level0");
    ASSERT_EQ(pBrain->m_nState, MMS_PAINSTART);
    EXPECT_EQ(pBrain->m_nLevel, 0);
    UpAt(p, 0, 0);
    ASSERT_EQ(pBrain->BeginMoodAggressive(), 1);
    EXPECT_EQ(pBrain->m_nState, MMS_UP);
    EXPECT_EQ(pBrain->m_nStep, 1);
    EXPECT_FLOAT_EQ(pBrain->m_AttackTimer.m_fDuration, 3.0f) << "the right pound's delay";
    EXPECT_FLOAT_EQ(pBrain->m_SinkTimer.m_fDuration, 120.0f);
    pBrain->UpdateUp();
    EXPECT_EQ(pBrain->m_nState, MMS_UP) << "waits for its delay";
    pBrain->m_AttackTimer.Start(0.0f);
    pBrain->UpdateUp();
    EXPECT_EQ(pBrain->m_nState, MMS_POUNDSTART);
    EXPECT_EQ(pBrain->m_bLeftSide, 0);
    EXPECT_EQ(AskedAnimation(p), "RightHitStart");
    p->EndNextTask();
    ASSERT_EQ(pBrain->BeginMoodAggressive(), 1);
    EXPECT_EQ(pBrain->m_nStep, 0);
    EXPECT_FLOAT_EQ(pBrain->m_AttackTimer.m_fDuration, 2.0f) << "then the left pound's";

    // The divider halves every delay; 0 leaves them whole.
    for (auto [sSection, fDelay] :
         {std::pair{"MeatHalf", 1.5f}, std::pair{"MeatUndivided", 3.0f}}) {
        p->m_sAttributeSet = sSection;
        UpAt(p, 0, 0);
        ASSERT_EQ(pBrain->BeginMoodAggressive(), 1);
        EXPECT_FLOAT_EQ(pBrain->m_AttackTimer.m_fDuration, fDelay) << sSection;
    }

    // The whole fight, played by the clock: pain, sink, the side, the rise,
    // then the right pound 3 s later.
    p->m_sAttributeSet = "MeatMonster";
    p->EndNextTask();
    crt::SeedRandom(5);
    Tell(p, "level0");
    const int32_t nPicked = pBrain->m_nStep;
    const std::vector<int32_t> states = StatesOver(pBrain, 12.0f, MMS_POUNDSTART);
    const std::vector<int32_t> kExpected = {MMS_PAINSTART, MMS_PAINPAUSE, MMS_PAINEND,
                                            MMS_SINK,      MMS_STAYDOWN,  MMS_RISE,
                                            MMS_UP,        MMS_POUNDSTART};
    EXPECT_EQ(states, kExpected);
    EXPECT_EQ(pBrain->m_nStep, (nPicked + 1) % 2);
    EXPECT_EQ(pBrain->m_bDown, 0);
}

TEST_F(MeatMonster, PausesAndLevelsWithoutSteps)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIMeatMonster* p = Chamber(";Attributes MeatWait");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->m_sAttributeSet), "MeatMonster") << "the section is its own";
    CAIMeatMonsterBrain* pBrain = Brain(p);
    p->m_sAttributeSet = "MeatWait";
    pBrain->ReadLevelScript();
    // Any case; words after the delay ignored; an empty second level ends
    // the script.
    ASSERT_EQ(pBrain->m_nLevels, 1);
    EXPECT_EQ(pBrain->m_LevelKinds[0], (std::vector<int32_t>{MEATSTEP_PAUSE, MEATSTEP_LEFT}));
    UpAt(p, 0, 1);
    ASSERT_EQ(pBrain->BeginMoodAggressive(), 1);
    EXPECT_EQ(pBrain->m_nStep, 0);
    EXPECT_FLOAT_EQ(pBrain->m_AttackTimer.m_fDuration, 6.0f);
    pBrain->m_AttackTimer.Start(0.0f);
    pBrain->UpdateUp();
    EXPECT_EQ(pBrain->m_nState, MMS_UP) << "a pause only waits";
    EXPECT_EQ(pBrain->m_nStep, 1);
    EXPECT_FLOAT_EQ(pBrain->m_AttackTimer.m_fDuration, 2.0f);

    // A level of only "Random" plays as one pause without delay.
    p->m_sAttributeSet = "MeatMonster";
    pBrain->ReadLevelScript();
    UpAt(p, 2, 0);
    ASSERT_EQ(pBrain->BeginMoodAggressive(), 1);
    EXPECT_EQ(pBrain->m_nStep, 0);
    EXPECT_FLOAT_EQ(pBrain->m_AttackTimer.m_fDuration, 0.0f);
    pBrain->UpdateUp();
    EXPECT_EQ(pBrain->m_nState, MMS_UP);
    // A random level draws among its steps.
    for (uint32_t nSeed : {1u, 2u, 3u, 4u}) {
        crt::SeedRandom(nSeed);
        UpAt(p, 1, 0);
        pBrain->BeginMoodAggressive();
        EXPECT_GE(pBrain->m_nStep, 0);
        EXPECT_LT(pBrain->m_nStep, 3);
    }
}

TEST_F(MeatMonster, TheStagedDeathTellsItsTargetOnceAndHidesTheMonster)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIMeatMonster* p = Chamber();
    ASSERT_NE(p, nullptr);
    CAIMeatMonsterBrain* pBrain = Brain(p);
    Received().clear();
    Tell(p, "level3");
    ASSERT_EQ(pBrain->m_nState, MMS_DEATH1);
    const std::vector<int32_t> states = StatesOver(pBrain, 8.0f, -1, [&] {
        if (pBrain->m_nState == MMS_DEATH2) {
            EXPECT_EQ(p->CountMeatPieces(), 0);
        }
    });
    EXPECT_EQ(states, (std::vector<int32_t>{MMS_DEATH1, MMS_DEATH2, MMS_DEATH3, MMS_DOWN}));
    EXPECT_EQ(TextsTo(m_hDeath), std::vector<std::string>{"trigger"}) << "once";
    EXPECT_EQ(p->m_bThinkInCinematics, 1);
    EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & OBJFLAG_VISIBLE, 0u);
    EXPECT_EQ(DeathEvents(), 1u);
    EXPECT_EQ(pBrain->m_bDown, 1);
    EXPECT_EQ(std::string(p->GetIdleAnim()), "IdleDown");
}

// A model that lacks one of the death's three animations still dies: the
// stage without its animation goes on, the death target hears of it once,
// the death event comes and the monster is hidden.
TEST_F(MeatMonster, TheStagedDeathGoesOnWithoutEachOfItsAnimations)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const std::string sMissing : {"Death1", "Death2", "Death3"}) {
        std::string sModel = kMeatModelText;
        const size_t nAt = sModel.find("anim " + sMissing + " ");
        ASSERT_NE(nAt, std::string::npos) << sMissing;
        sModel.erase(nAt, sModel.find('\n', nAt) + 1 - nAt);
        const std::string sFile = "MeatWithout" + sMissing + ".abc";
        WriteText(DeployDir() / "run" / "models" / "characters" / sFile, sModel);
        CAIMeatMonster* p = Chamber();
        ASSERT_NE(p, nullptr) << sMissing;
        m_Engine.SetModelFiles(p->m_hObject, ("models\\characters\\" + sFile).c_str(), "");
        ASSERT_EQ(m_Engine.FindAnimation(p->m_hObject, sMissing.c_str()), -1) << sMissing;
        CAIMeatMonsterBrain* pBrain = Brain(p);
        Received().clear();
        const size_t nEventsBefore = DeathEvents();
        Tell(p, "level3");
        std::vector<int32_t> states{pBrain->m_nState};
        for (const int32_t nState : StatesOver(pBrain, 8.0f, -1))
            if (nState != states.back())
                states.push_back(nState);
        EXPECT_EQ(states, (std::vector<int32_t>{MMS_DEATH1, MMS_DEATH2, MMS_DEATH3, MMS_DOWN}))
            << sMissing;
        EXPECT_EQ(TextsTo(m_hDeath), std::vector<std::string>{"trigger"}) << sMissing;
        EXPECT_EQ(DeathEvents(), nEventsBefore + 1) << sMissing;
        EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & OBJFLAG_VISIBLE, 0u) << sMissing;
        EXPECT_EQ(p->CountMeatPieces(), 0) << sMissing;
        ClearChamber(p);
    }
}

// The fight ends when the brain piece, bared of its meat, is destroyed at
// the last level and the staged death has played: the pieces' hit points and
// the death's pause must let that happen however they are set. Out of range
// each, talents destroy every piece, the brain's loss starts the next level,
// and the death past the last one comes to its end.
TEST_F(MeatMonster, EachFightEndingValueOutOfRangeStillLetsTheFightEnd)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const char* sSection : {"MeatHitPointsHuge", "MeatHitPointsZero", "MeatHitPointsBelow",
                                 "MeatDeathPauseHuge", "MeatDeathPauseBelow"}) {
        CAIMeatMonster* p = Chamber();
        ASSERT_NE(p, nullptr) << sSection;
        p->m_sAttributeSet = sSection;
        p->RemoveAllPieces();
        p->CreateMissingPieces();
        ASSERT_EQ(p->CountMeatPieces(), 8) << sSection;
        CAIMeatMonsterBrain* pBrain = Brain(p);
        for (int i = 1; i < kMeatPieceCount; ++i)
            DestroyPiece(p, i);
        EXPECT_EQ(p->CountMeatPieces(), 0) << sSection;
        DestroyPiece(p, kMeatBrainPiece);
        EXPECT_EQ(pBrain->m_nState, MMS_PAINSTART) << sSection;
        EXPECT_EQ(pBrain->m_nLevel, 1) << sSection;

        Received().clear();
        const size_t nEventsBefore = DeathEvents();
        Tell(p, "level3");
        EXPECT_EQ(StatesOver(pBrain, 8.0f, MMS_DOWN).back(), MMS_DOWN) << sSection;
        EXPECT_EQ(DeathEvents(), nEventsBefore + 1) << sSection;
        EXPECT_EQ(TextsTo(m_hDeath), std::vector<std::string>{"trigger"}) << sSection;
        EXPECT_EQ(m_Engine.GetObjFlags(p->m_hObject) & OBJFLAG_VISIBLE, 0u) << sSection;
        ClearChamber(p);
    }
}

TEST_F(MeatMonster, AFightRoundTripsThroughASavedGame)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIMeatMonster* p = Chamber();
    ASSERT_NE(p, nullptr);
    // Up between two pounds in the first level, a meat piece lost, one side
    // visited.
    DestroyPiece(p, 5);
    ASSERT_EQ(p->MoveToNextSide(), 1);
    CAIMeatMonsterBrain* pBrain = UpAt(p, 0, 0);
    ASSERT_EQ(pBrain->BeginMoodAggressive(), 1);
    const std::vector<int32_t> order = p->m_SideOrder;
    const Vector vAt = Pos(p->m_hObject);

    // The stored forms, checked once from their ends.
    const MessageHandle hMonster = NewMessage(8192);
    p->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(hMonster), 0.0f);
    const std::vector<uint8_t> monster = MessageBytes(m_Engine, hMonster);
    m_Engine.ReleaseMessage(hMonster);
    ASSERT_GT(monster.size(), 8u);
    const size_t nEnd = monster.size();
    EXPECT_EQ(monster[nEnd - 1], 0x55u);
    EXPECT_EQ(monster[nEnd - 2], 0xAAu);
    EXPECT_EQ(monster[nEnd - 6], 3u) << "the count of sides left";
    EXPECT_EQ(
        std::vector<uint8_t>(monster.end() - 5, monster.end() - 2),
        (std::vector<uint8_t>{static_cast<uint8_t>(order[0]), static_cast<uint8_t>(order[1]), 0}));
    EXPECT_EQ(std::vector<uint8_t>(monster.end() - 9, monster.end() - 6),
              (std::vector<uint8_t>{0, 0, 0}))
        << "no pound armed";
    const MessageHandle hBrain = NewMessage();
    ASSERT_TRUE(pBrain->Save(hBrain, 0));
    const std::vector<uint8_t> brain = MessageBytes(m_Engine, hBrain);
    m_Engine.ReleaseMessage(hBrain);
    // From the first guard: guard, first-update byte, sink timer, arm,
    // down, level, step, two timers, the task's two bytes, guard.
    constexpr size_t kOwn = 2 + 1 + 13 + 1 + 1 + 4 + 4 + 13 + 13 + 2 + 2;
    ASSERT_GT(brain.size(), kOwn);
    const size_t nAt = brain.size() - kOwn;
    EXPECT_EQ(brain[nAt], 0xAAu);
    EXPECT_EQ(brain[nAt + 1], 0x55u);
    EXPECT_EQ(brain[nAt + 2], 0u) << "past its first update";
    EXPECT_EQ(brain[nAt + 16], 1u) << "the left arm next";
    EXPECT_EQ(brain[nAt + 17], 0u) << "up";
    EXPECT_EQ(brain[nAt + 22], 1u) << "step 1";
    EXPECT_EQ(brain[brain.size() - 1], 0x55u);
    // A wrong guard is reported with the brain's source and line.
    std::vector<uint8_t> wrong = brain;
    wrong[nAt] = 0;
    BeginSaveGuardLoad();
    const MessageHandle hWrong = MessageFromBytes(m_Engine, wrong);
    pBrain->Load(hWrong, 0);
    m_Engine.ReleaseMessage(hWrong);
    EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame load function error. (aimeatmonsterbrain::571)"));

    SaveAndLoad("meat");
    auto* p2 = Named<CAIMeatMonster>("Meaty");
    ASSERT_NE(p2, nullptr);
    Run(1);
    EXPECT_LT(VecMag(VecSub(Pos(p2->m_hObject), vAt)), 0.5f);
    EXPECT_EQ(p2->m_SideOrder, std::vector<int32_t>(order.begin(), order.end()));
    EXPECT_EQ(std::string(p2->m_sDeathTarget), "MeatDeath");
    for (int i = 0; i < kMeatPieceCount; ++i) {
        ASSERT_NE(p2->m_Pieces[i].Target(), 0u) << i;
        EXPECT_EQ(p2->m_hPieceAttach[i] != 0, i != 5) << i;
    }
    EXPECT_EQ(p2->CountMeatPieces(), 7);
    EXPECT_TRUE(Piece(p2, 0)->m_Damage.IsInvulnerable()) << "shielded by its meat again";
    CAIMeatMonsterBrain* pBrain2 = Brain(p2);
    ASSERT_NE(pBrain2, nullptr);
    EXPECT_EQ(pBrain2->m_nState, MMS_UP);
    EXPECT_EQ(pBrain2->m_nLevels, 3) << "the script read again";
    EXPECT_EQ(pBrain2->m_nLevel, 0);
    EXPECT_EQ(pBrain2->m_nStep, 1);
    EXPECT_EQ(pBrain2->m_bDown, 0);
    EXPECT_NEAR(TimerSecondsLeft(pBrain2->m_SinkTimer), 120.0f, 1.0f);

    // It goes on: the right pound after its delay, the lost piece regrown.
    for (int i = 0; i < Frames(4.0f) && pBrain2->m_nState == MMS_UP; ++i)
        Run(1);
    EXPECT_EQ(pBrain2->m_nState, MMS_POUNDSTART);
    EXPECT_EQ(pBrain2->m_bLeftSide, 0);
    RunSeconds(3.0f);
    EXPECT_EQ(p2->CountMeatPieces(), 8);

    // A step outside the script read at attach starts again at the first.
    pBrain2->m_nStep = 7;
    pBrain2->m_nLevel = 9;
    const MessageHandle hOut = NewMessage();
    ASSERT_TRUE(pBrain2->Save(hOut, 0));
    m_Engine.ResetReadPos(hOut);
    EXPECT_TRUE(pBrain2->Load(hOut, 0));
    m_Engine.ReleaseMessage(hOut);
    EXPECT_EQ(pBrain2->m_nLevel, 0);
    EXPECT_EQ(pBrain2->m_nStep, 0);

    // A record whose count of sides the bytes left cannot hold fails.
    const MessageHandle hSaved = NewMessage(8192);
    p2->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(hSaved), 0.0f);
    std::vector<uint8_t> bad = MessageBytes(m_Engine, hSaved);
    m_Engine.ReleaseMessage(hSaved);
    ASSERT_GT(bad.size(), 8u);
    const size_t nCount = bad.size() - 3 - p2->m_SideOrder.size();
    ASSERT_EQ(bad[nCount], p2->m_SideOrder.size());
    const MessageHandle hGood = MessageFromBytes(m_Engine, bad);
    EXPECT_EQ(p2->OnEngineMessage(ENGMSG_LOAD, EngineHandleToData(hGood), 0.0f), 0u);
    m_Engine.ReleaseMessage(hGood);
    bad[nCount] = 200;
    const MessageHandle hBad = MessageFromBytes(m_Engine, bad);
    EXPECT_NE(p2->OnEngineMessage(ENGMSG_LOAD, EngineHandleToData(hBad), 0.0f), 0u);
    m_Engine.ReleaseMessage(hBad);
}

// Without the talent-instance class a pound is reported and casts nothing.
class MeatMonsterWithoutInstances : public MeatMonster {
protected:
    bool WithTalentInstances() const override { return false; }
};

TEST_F(MeatMonsterWithoutInstances, APoundIsReportedAndCastsNothing)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIMeatMonster* p = Chamber();
    ASSERT_NE(p, nullptr);
    const size_t nBefore = s_SpellInstList.GetCount();
    p->CastPoundTalent("MeatPound");
    EXPECT_EQ(static_cast<size_t>(s_SpellInstList.GetCount()), nBefore);
    bool bReported = false;
    for (const auto& c : Sent(SMSG_CONSOLE_TEXT))
        bReported =
            bReported || StringOf(c.m_Data) == "GetClass failed in aimeatmonster on line 858";
    EXPECT_TRUE(bReported);
}

}  // namespace
}  // namespace chartest
