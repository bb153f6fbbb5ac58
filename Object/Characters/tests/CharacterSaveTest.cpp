// The families' stored forms: a saved game round trip mid-state, the cow
// brain's layout and a damaged cow record.
#include "Characters/tests/CharacterTestWorld.h"
#include "tests/MessageBytes.h"

#include "Framework/ObjectMsgs.h"
#include "Module/EngineInterface.h"
#include "Protocol/MessageIds.h"

#include <gtest/gtest.h>

#include <cstring>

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
    SaveAs("farm");
    LoadFrom("farm");

    auto* pCiv2 = Named<CAICivilian>("Civ");
    auto* pCow2 = Named("Cow");
    auto* pBull2 = Named("Bull");
    auto* pBullA2 = Named("BullA");
    auto* pDog2 = Named("Dog");
    ASSERT_TRUE(pCiv2 && pCow2 && pBull2 && pBullA2 && pDog2);
    EXPECT_NE(pCiv2, pCiv) << "a new object";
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
    SaveAs("fighters");
    LoadFrom("fighters");

    auto* pGuard2 = Named("Guard");
    auto* pTiger2 = Named("Tiger");
    ASSERT_TRUE(pGuard2 && pTiger2);
    EXPECT_NE(pTiger2, pTiger) << "a new object";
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
