// The families' stored forms: a saved game round trip mid-state, the cow
// brain's layout and a damaged cow record.
#include "Characters/tests/CharacterTestWorld.h"
#include "tests/MessageBytes.h"

#include "Framework/ObjectMsgs.h"
#include "Module/EngineInterface.h"
#include "Protocol/MessageIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace chartest {
namespace {

class CharacterSave : public CharacterWorld {
protected:
    std::vector<uint8_t> Bytes(MessageHandle h) { return MessageBytes(m_Engine, h); }
    MessageHandle FromBytes(const std::vector<uint8_t>& bytes)
    {
        return MessageFromBytes(m_Engine, bytes);
    }
};

TEST_F(CharacterSave, EveryFamilyRoundTripsMidState)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    auto* pCiv = SpawnCharacter<CAICivilian>("CAICivilianWomanB", {200.0f, 40.0f, 300.0f}, "Civ",
                                             "SkinVariant 5;GunHostage 1");
    auto* pCow = SpawnCharacter("CAICowA", {-300.0f, 40.0f, 500.0f}, "Cow");
    auto* pBull = SpawnCharacter("CAIButcherBullC", {0.0f, 40.0f, 1500.0f}, "Bull");
    auto* pDog = SpawnCharacter("CAIDogA", {400.0f, 40.0f, 900.0f}, "Dog");
    auto* pBullA = SpawnCharacter("CAIButcherBullA", {-400.0f, 40.0f, 900.0f}, "BullA");
    ASSERT_TRUE(pCiv && pCow && pBull && pDog && pBullA);

    pPlayer->m_nHeldItem = 4;
    pCiv->SetTarget(pPlayer->m_hObject, 0);
    ASSERT_EQ(pCiv->m_pBrain->BeginHostage(), 1);
    pCiv->CommitTask();
    const MessageHandle h =
        m_Engine.BeginObjectMessage(pPlayer->m_hObject, pCow->m_hObject, OBJMSG_ACCELERATE);
    m_Engine.WriteVector(h, Vector{50.0f, 0.0f, 0.0f});
    m_Engine.FinishMessage(h);
    ASSERT_GE(FramesUntil([&] { return static_cast<CAICowBrain*>(pCow->m_pBrain)->m_bFalling; },
                          Frames(3.0f)),
              0);
    pBull->SetTarget(pPlayer->m_hObject, 0);
    ASSERT_EQ(static_cast<CAIButcherBullCBrain*>(pBull->m_pBrain)->BeginCharge(), 1);
    pBull->CommitTask();
    // Restored characters keep the alignment they had, whatever the family's.
    pBullA->SetAlignment(ALIGNMENT_NEUTRAL);
    Run(1);
    // The engine never hands a handle out twice (an address may be reused).
    const ObjHandle hCiv = pCiv->m_hObject;
    SaveAs("farm");
    LoadFrom("farm");

    auto* pCiv2 = Named<CAICivilian>("Civ");
    auto* pCow2 = Named("Cow");
    auto* pBull2 = Named("Bull");
    auto* pBullA2 = Named("BullA");
    auto* pDog2 = Named("Dog");
    ASSERT_TRUE(pCiv2 && pCow2 && pBull2 && pBullA2 && pDog2);
    EXPECT_NE(pCiv2->m_hObject, hCiv) << "a new object";
    EXPECT_EQ(pCiv2->m_pBrain->m_nState, CIVSTATE_HOSTAGE);
    EXPECT_EQ(pCiv2->m_bHandsUp, 1);
    EXPECT_EQ(pCiv2->m_bGunHostage, 1);
    EXPECT_EQ(pCiv2->m_nSkinVariant, 5);
    EXPECT_EQ(SkinOf(pCiv2->m_hObject), "skins\\characters\\womanskirt_5.dtx");
    EXPECT_NE(dynamic_cast<CAICivilianBrain*>(pCiv2->m_pBrain), nullptr);
    auto* pCowBrain = dynamic_cast<CAICowBrain*>(pCow2->m_pBrain);
    ASSERT_NE(pCowBrain, nullptr);
    EXPECT_EQ(pCowBrain->m_nState, COWSTATE_THROWN);
    EXPECT_EQ(pCowBrain->m_bFalling, 1);
    EXPECT_GT(pCowBrain->m_FallTimer.GetElapsed(), 0.0f);
    EXPECT_EQ(pBull2->m_pBrain->m_nState, BULLSTATE_CHARGE);
    EXPECT_EQ(pBullA2->m_nAlignment, ALIGNMENT_NEUTRAL);
    EXPECT_EQ(pDog2->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_EQ(pCow2->m_nAlignment, ALIGNMENT_NEUTRAL);
    EXPECT_EQ(pCiv2->m_nAlignment, ALIGNMENT_GOOD);
    // The restored cow gets up when its restored timer runs out.
    EXPECT_GE(FramesUntil([&] { return pCowBrain->m_nState != COWSTATE_THROWN; }, Frames(6.0f)), 0);
}

TEST_F(CharacterSave, TheAlliesAndTheirFoesRoundTrip)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    struct Case {
        const char* sClass;
        const char* sName;
        int32_t nId;
        int32_t nAlignment;
        int32_t nState;  // the brain's state after the load, -1 without a brain
    } cases[] = {
        {"CAIEfreetiA", "EfreetiA", 27, ALIGNMENT_GOOD, EFREETISTATE_ATTACK},
        {"CAIEfreetiB", "EfreetiB", 73, ALIGNMENT_GOOD, EFREETISTATE_ATTACK},
        {"CAIMutantA", "MutantA", 34, ALIGNMENT_EVIL, MUTANTSTATE_IDLE},
        {"CAIPsionicBoyA", "BoyA", 40, ALIGNMENT_GOOD, BRAINSTATE_AGGRESSIVE},
        {"CAIPsionicBoyB", "BoyB", 41, ALIGNMENT_GOOD, BRAINSTATE_AGGRESSIVE},
        {"CAIPsionicGirlA", "GirlA", 42, ALIGNMENT_GOOD, BRAINSTATE_AGGRESSIVE},
        {"CAIPsionicGirlB", "GirlB", 43, ALIGNMENT_GOOD, BRAINSTATE_AGGRESSIVE},
        {"CAIPsionicGirlC", "GirlC", 44, ALIGNMENT_GOOD, BRAINSTATE_AGGRESSIVE},
        {"CAIPsiInmateA", "InmateA", 38, ALIGNMENT_EVIL, BRAINSTATE_AGGRESSIVE},
        {"CAIPsiInmateB", "InmateB", 39, ALIGNMENT_EVIL, BRAINSTATE_AGGRESSIVE},
        {"CAITed", "Ted", 57, ALIGNMENT_NEUTRAL, BRAINSTATE_AGGRESSIVE},
        {"CAIVampireA", "VampireA", 60, ALIGNMENT_GOOD, VS_FIGHT},
        {"CAIPlayer", "Double", 12, ALIGNMENT_GOOD, -1},
    };
    float fX = -1800.0f;
    for (const Case& c : cases) {
        CAIBase* p = SpawnCharacter(c.sClass, {fX, 40.0f, 2800.0f}, c.sName);
        ASSERT_NE(p, nullptr) << c.sClass;
        HoldLooks(p);
        fX += 300.0f;
    }
    // The mutant sent to its quiet idle mood.
    Named("MutantA")->OnTriggerString("SCRIPT;MOOD 5", 0);
    Run(2);
    SaveAndLoad("allies");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sClass);
        CAIBase* p = Named(c.sName);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(m_Engine.GetClassName(m_Engine.GetClassOf(p->m_hObject)), std::string(c.sClass));
        EXPECT_EQ(p->m_nCharacterId, c.nId);
        EXPECT_EQ(p->m_nAlignment, c.nAlignment);
        EXPECT_EQ(p->m_pBrain ? p->m_pBrain->m_nState : -1, c.nState);
    }
}

TEST_F(CharacterSave, TheCowBrainLayoutAndADamagedRecord)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    CAIBase* pCow = SpawnCharacter("CAICowA", {0.0f, 40.0f, 400.0f}, "Cow");
    ASSERT_NE(pCow, nullptr);
    auto* pBrain = static_cast<CAICowBrain*>(pCow->m_pBrain);
    pBrain->m_bFalling = 1;
    pBrain->m_FallTimer.Start(5.0f);
    const MessageHandle h = NewMessage();
    ASSERT_TRUE(pBrain->Save(h, 0));
    std::vector<uint8_t> bytes = Bytes(h);
    m_Engine.ReleaseMessage(h);
    // Guard, timer (float, float, byte, dword), byte, guard.
    ASSERT_GE(bytes.size(), 18u);
    const size_t n = bytes.size() - 18;
    EXPECT_EQ(bytes[n] | bytes[n + 1] << 8, SAVE_GUARD_WORD);
    float fDuration = 0.0f;
    std::memcpy(&fDuration, &bytes[n + 2], 4);
    EXPECT_EQ(fDuration, 5.0f);
    EXPECT_EQ(bytes[n + 15], 1) << "falling";
    EXPECT_EQ(bytes[n + 16] | bytes[n + 17] << 8, SAVE_GUARD_WORD);

    bytes[n] ^= 0xFF;
    bytes[n + 16] ^= 0xFF;
    for (const char* sLevel : {"0", "1"}) {
        SCOPED_TRACE(sLevel);
        m_Engine.SetConsoleVar("debuglevel", sLevel);
        m_Engine.ClearConsoleLines();
        CAICowBrain loaded;
        const MessageHandle hRead = FromBytes(bytes);
        BeginSaveGuardLoad();
        EXPECT_TRUE(loaded.Load(hRead, 0));
        m_Engine.ReleaseMessage(hRead);
        EXPECT_EQ(loaded.m_bFalling, 1) << "the values read are kept";
        EXPECT_TRUE(m_Engine.ConsoleHas("SaveGame load function error. (AICowBrain::74)"))
            << "the first of a load is always told";
        EXPECT_EQ(m_Engine.ConsoleHas("SaveGame load function error. (AICowBrain::79)"),
                  sLevel[0] == '1');
        loaded.m_pAI = nullptr;
    }
}

}  // namespace
}  // namespace chartest

namespace chartest {
namespace {

TEST_F(CharacterSave, EveryCivilianKeepsItsSkinOverALoad)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    // The family base placed directly (its skin the level's, with and
    // without a variant to fill), then the nine variants.
    const std::vector<std::pair<std::string, std::string>> civilians{
        {"CAICivilian", "ModelName models\\characters\\manfat_1.abc;SkinName skins\\own.dtx"},
        {"CAICivilian",
         "ModelName models\\characters\\manfat_1.abc;SkinName skins\\own_%d.dtx;SkinVariant 3"},
        {"CAICivilianManA", ""},   {"CAICivilianManB", "SkinVariant 2"},
        {"CAICivilianManC", ""},   {"CAICivilianManD", ""},
        {"CAICivilianWomanA", ""}, {"CAICivilianWomanB", "SkinVariant 3"},
        {"CAICivilianWomanC", ""}, {"CAICivilianBoyA", ""},
        {"CAICivilianGirlA", ""}};
    std::vector<std::string> skins;
    float fX = -1500.0f;
    for (size_t i = 0; i < civilians.size(); ++i) {
        const std::string sName = "Civ" + std::to_string(i);
        CAIBase* p = SpawnCharacter(civilians[i].first.c_str(), {fX, 40.0f, 2800.0f},
                                    sName.c_str(), civilians[i].second);
        ASSERT_NE(p, nullptr) << civilians[i].first;
        HoldLooks(p);
        skins.push_back(SkinOf(p->m_hObject));
        EXPECT_FALSE(skins.back().empty()) << civilians[i].first;
        fX += 300.0f;
    }
    EXPECT_EQ(skins[0], "skins\\own.dtx");
    EXPECT_EQ(skins[1], "skins\\own_3.dtx");
    SaveAndLoad("civilians");
    for (size_t i = 0; i < civilians.size(); ++i) {
        CAIBase* p = Named(("Civ" + std::to_string(i)).c_str());
        ASSERT_NE(p, nullptr) << civilians[i].first;
        EXPECT_EQ(SkinOf(p->m_hObject), skins[i]) << civilians[i].first << " " << i;
    }
}

TEST_F(CharacterSave, TheCivilianLayout)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* p = SpawnCharacter<CAICivilian>("CAICivilianWomanB", {0.0f, 40.0f, 400.0f}, "Civ",
                                          "SkinVariant 3;GunStay 1");
    ASSERT_NE(p, nullptr);
    p->m_bHandsUp = 1;
    MessageHandle h = NewMessage(8192);
    p->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(h), 0.0f);
    std::vector<uint8_t> bytes = Bytes(h);
    m_Engine.ReleaseMessage(h);
    // After the character's record: four bytes, then the skin as a string.
    const std::string sSkin = "skins\\characters\\womanskirt_3.dtx";
    ASSERT_GE(bytes.size(), sSkin.size() + 6);
    const size_t n = bytes.size() - sSkin.size() - 6;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + n, bytes.begin() + n + 4),
              (std::vector<uint8_t>{1, 0, 1, 3}));
    EXPECT_EQ(StringOf(bytes, n + 4), sSkin);

    // The brain's own byte follows the common brain record.
    h = NewMessage();
    ASSERT_TRUE(p->m_pBrain->Save(h, 0));
    bytes = Bytes(h);
    m_Engine.ReleaseMessage(h);
    EXPECT_EQ(bytes.back(), 0);
    EXPECT_EQ(bytes[bytes.size() - 3] | bytes[bytes.size() - 2] << 8, SAVE_GUARD_WORD);
}

}  // namespace
}  // namespace chartest

namespace chartest {
namespace {

TEST_F(CharacterSave, FightersRoundTripMidState)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    auto* pGuard = SpawnCharacter("CAIAnubisGuardCaptain", {300.0f, 40.0f, 900.0f}, "Guard");
    auto* pTiger = SpawnCharacter("CAITigerA", {-300.0f, 40.0f, 600.0f}, "Tiger");
    auto* pDemon = SpawnCharacter("CAIWingDemonC", {0.0f, 40.0f, 1500.0f}, "Demon");
    ASSERT_TRUE(pGuard && pTiger && pDemon);
    pDemon->SetTarget(pPlayer->m_hObject, 0);
    ASSERT_EQ(static_cast<CAIWingDemonBrain*>(pDemon->m_pBrain)->BeginCharge(), 1);
    pDemon->CommitTask();
    pTiger->SetTarget(pPlayer->m_hObject, 0);
    ASSERT_EQ(static_cast<CAITigerBrain*>(pTiger->m_pBrain)->BeginPounce(), 1);
    pTiger->CommitTask();
    pGuard->SetAlignment(ALIGNMENT_NEUTRAL);
    const ObjHandle hTiger = pTiger->m_hObject;
    SaveAs("fighters");
    LoadFrom("fighters");

    auto* pGuard2 = Named("Guard");
    auto* pTiger2 = Named("Tiger");
    ASSERT_TRUE(pGuard2 && pTiger2);
    EXPECT_NE(pTiger2->m_hObject, hTiger) << "a new object";
    ASSERT_NE(dynamic_cast<CAIAnubisGuardBrain*>(pGuard2->m_pBrain), nullptr);
    EXPECT_EQ(pGuard2->m_pBrain->m_nState, GUARDSTATE_FIGHT);
    EXPECT_EQ(pGuard2->m_nAlignment, ALIGNMENT_NEUTRAL) << "restored: the saved alignment";
    EXPECT_EQ(pGuard2->m_bNoRetreat, 1);
    EXPECT_EQ(pGuard2->m_nCharacterId, 5);
    ASSERT_NE(dynamic_cast<CAITigerBrain*>(pTiger2->m_pBrain), nullptr);
    EXPECT_EQ(pTiger2->m_pBrain->m_nState, TIGERSTATE_POUNCE);
    EXPECT_EQ(pTiger2->m_Motion.m_bCheckDims, 1) << "the box still turns";
    auto* pDemon2 = Named("Demon");
    ASSERT_NE(pDemon2, nullptr);
    ASSERT_NE(dynamic_cast<CAIWingDemonBrain*>(pDemon2->m_pBrain), nullptr);
    EXPECT_EQ(pDemon2->m_pBrain->m_nState, WDS_CHARGE);
    EXPECT_EQ(pDemon2->m_nCharacterId, 65);
}

}  // namespace
}  // namespace chartest

namespace chartest {
namespace {

TEST_F(CharacterSave, RobotsAndDevilsRoundTripMidState)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    struct Spawned {
        const char* sClass;
        const char* sName;
        int32_t nId;
    } spawned[] = {{"CAIRobot", "Robot0", 0},   {"CAIRobotA", "RobotA", 47},
                   {"CAIRobotB", "RobotB", 48}, {"CAIRobotC", "RobotC", 49},
                   {"CAIDevil", "Devil0", 0},   {"CAIDevilA", "DevilA", 23},
                   {"CAIDevilB", "DevilB", 24}};
    float fX = -900.0f;
    for (const Spawned& s : spawned) {
        ASSERT_NE(SpawnCharacter(s.sClass, {fX, 40.0f, 1200.0f}, s.sName), nullptr) << s.sClass;
        fX += 250.0f;
    }
    auto* pRobotA = Named("RobotA");
    pRobotA->SetTarget(pPlayer->m_hObject, 0);
    ASSERT_EQ(static_cast<CAIRobotABrain*>(pRobotA->m_pBrain)->StartCharge(), 1);
    pRobotA->CommitTask();
    auto* pC = static_cast<CAIRobotCBrain*>(Named("RobotC")->m_pBrain);
    pC->m_nMaxLearned = 5;
    pC->m_nExcess = 2;
    pC->m_nProfileCount = 6;
    auto* pDevilA = static_cast<CAIDevilABrain*>(Named("DevilA")->m_pBrain);
    pDevilA->m_bJustAttacked = 1;
    pDevilA->m_GlyphTimer.Start(4.0f);
    static_cast<CAIDevilBBrain*>(Named("DevilB")->m_pBrain)->m_bJustAttacked = 1;
    SaveAs("robots");
    LoadFrom("robots");

    for (const Spawned& s : spawned) {
        SCOPED_TRACE(s.sClass);
        CAIBase* p = Named(s.sName);
        ASSERT_NE(p, nullptr);
        if (s.nId) {
            EXPECT_EQ(p->m_nCharacterId, s.nId);
        }
        EXPECT_EQ(p->m_nAlignment, ALIGNMENT_EVIL);
    }
    EXPECT_EQ(Named("RobotA")->m_pBrain->m_nState, ROBOTSTATE_CHARGING);
    EXPECT_NE(dynamic_cast<CAIRobotBBrain*>(Named("RobotB")->m_pBrain), nullptr);
    EXPECT_NE(dynamic_cast<CAIDevilBrain*>(Named("Devil0")->m_pBrain), nullptr);
    auto* pC2 = dynamic_cast<CAIRobotCBrain*>(Named("RobotC")->m_pBrain);
    ASSERT_NE(pC2, nullptr);
    EXPECT_EQ(pC2->m_nMaxLearned, 5);
    EXPECT_EQ(pC2->m_nExcess, 2);
    EXPECT_EQ(pC2->m_nProfileCount, 6);
    auto* pDevilA2 = dynamic_cast<CAIDevilABrain*>(Named("DevilA")->m_pBrain);
    ASSERT_NE(pDevilA2, nullptr);
    EXPECT_EQ(pDevilA2->m_bJustAttacked, 1);
    EXPECT_FLOAT_EQ(pDevilA2->m_GlyphTimer.m_fDuration, 4.0f);
    EXPECT_FALSE(pDevilA2->m_GlyphTimer.IsDone());
    auto* pDevilB2 = dynamic_cast<CAIDevilBBrain*>(Named("DevilB")->m_pBrain);
    ASSERT_NE(pDevilB2, nullptr);
    EXPECT_EQ(pDevilB2->m_bJustAttacked, 1);
}

TEST_F(CharacterSave, TheLearningRobotAndDevilBrainLayoutsAndDamagedRecords)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* pC = static_cast<CAIRobotCBrain*>(
        SpawnCharacter("CAIRobotC", {0.0f, 40.0f, 400.0f}, "C")->m_pBrain);
    pC->m_nMaxLearned = 3;
    pC->m_nBaseProfiles = 4;
    pC->m_nExcess = 5;
    pC->m_nProfileCount = 7;
    auto* pA = static_cast<CAIDevilABrain*>(
        SpawnCharacter("CAIDevilA", {200.0f, 40.0f, 400.0f}, "A")->m_pBrain);
    pA->m_bJustAttacked = 1;
    pA->m_GlyphTimer.Start(5.0f);
    auto* pB = static_cast<CAIDevilBBrain*>(
        SpawnCharacter("CAIDevilB", {-200.0f, 40.0f, 400.0f}, "B")->m_pBrain);
    pB->m_bJustAttacked = 1;

    // Each brain's own block after the common one, its guards and where a
    // damaged guard is reported.
    struct Layout {
        CAIBrain* pBrain;
        std::vector<uint8_t> own;  // the block with the timer's 13 bytes as zeros
        size_t nTimerAt;           // where the timer's bytes start, 0 without one
        const char* sFirstGuard;
        const char* sSecondGuard;
    } layouts[] = {
        {pC, {0xAA, 0x55, 3, 4, 5, 7, 0xAA, 0x55}, 0, "AIRobotBrain::526", "AIRobotBrain::533"},
        {pA,
         {0xAA, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xAA, 0x55},
         2,
         "AIDevilBrain::183",
         "AIDevilBrain::188"},
        {pB, {0xAA, 0x55, 1, 0xAA, 0x55}, 0, "AIDevilBrain::319", "AIDevilBrain::323"},
    };
    for (Layout& l : layouts) {
        SCOPED_TRACE(l.sFirstGuard);
        const MessageHandle h = NewMessage();
        ASSERT_TRUE(l.pBrain->Save(h, 0));
        std::vector<uint8_t> bytes = Bytes(h);
        m_Engine.ReleaseMessage(h);
        ASSERT_GE(bytes.size(), l.own.size());
        const size_t n = bytes.size() - l.own.size();
        std::vector<uint8_t> own(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end());
        if (l.nTimerAt) {
            float fDuration = 0.0f;
            std::memcpy(&fDuration, &own[l.nTimerAt], 4);
            EXPECT_EQ(fDuration, 5.0f);
            std::fill(own.begin() + static_cast<std::ptrdiff_t>(l.nTimerAt),
                      own.begin() + static_cast<std::ptrdiff_t>(l.nTimerAt + 13), 0);
        }
        EXPECT_EQ(own, l.own);

        bytes[n] ^= 0xFF;
        bytes[bytes.size() - 2] ^= 0xFF;
        m_Engine.SetConsoleVar("debuglevel", "1");
        m_Engine.ClearConsoleLines();
        const MessageHandle hRead = FromBytes(bytes);
        BeginSaveGuardLoad();
        EXPECT_TRUE(l.pBrain->Load(hRead, 0));
        m_Engine.ReleaseMessage(hRead);
        EXPECT_TRUE(m_Engine.ConsoleHas(std::string("(") + l.sFirstGuard + ")"));
        EXPECT_TRUE(m_Engine.ConsoleHas(std::string("(") + l.sSecondGuard + ")"));
    }
    EXPECT_EQ(pC->m_nProfileCount, 7) << "the values read are kept";
    EXPECT_EQ(pB->m_bJustAttacked, 1);
}

}  // namespace
}  // namespace chartest
