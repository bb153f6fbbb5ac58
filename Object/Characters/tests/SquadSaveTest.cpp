// The stored forms of the SWAT members, rednecks, voodoo men and the djinn:
// a saved game round trip of every class, the djinn's and the members'
// records and their guards.
#include "Characters/tests/SquadTestWorld.h"
#include "tests/MessageBytes.h"

#include "Framework/SaveGuard.h"

#include <gtest/gtest.h>

#include <cstring>

namespace chartest {
namespace {

class SquadSave : public SquadWorld {
protected:
    template <class T = CAIBase>
    T* Named(const char* sName)
    {
        return dynamic_cast<T*>(CAIBase::FromHandle(FirstNamed(sName)));
    }
    // The object's own record as the engine's save asks for it.
    std::vector<uint8_t> Record(CAIBase* p)
    {
        const MessageHandle h = NewMessage(8192);
        p->OnEngineMessage(ENGMSG_SAVE, EngineHandleToData(h), 0.0f);
        std::vector<uint8_t> bytes = MessageBytes(m_Engine, h);
        m_Engine.ReleaseMessage(h);
        return bytes;
    }
};

TEST_F(SquadSave, EveryClassRoundTripsWithItsState)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    const char* const classes[] = {"CAISwatGuyA",       "CAISwatGuyB",       "CAISwatGuyC",
                                   "CAISwatGuyD",       "CAISwatGrenadierA", "CAISwatGrenadierB",
                                   "CAISwatGrenadierC", "CAIRedNeckA",       "CAIRedNeckB",
                                   "CAIVoodooAssassin", "CAIVoodooThug"};
    float x = -1000.0f;
    for (const char* sClass : classes) {
        CAIBase* p = SpawnCharacter(sClass, {x += 180.0f, 40.0f, 1500.0f}, sClass);
        ASSERT_NE(p, nullptr) << sClass;
        HoldLooks(p);
    }
    // The member A warned about something (here the redneck A) and said
    // its failure line; the redneck B was moved to the middle group.
    auto* pGuyA = Named<CAISwat>("CAISwatGuyA");
    ASSERT_NE(pGuyA, nullptr);
    pGuyA->m_nTalentWarning = kTalentFailLine;
    CAISwat::WarnedTalent().Link(pGuyA->m_hObject, FirstNamed("CAIRedNeckA"));
    Named("CAIRedNeckB")->SetAlignment(ALIGNMENT_NEUTRAL);
    SaveAs("squad");
    Run(1);
    LoadFrom("squad");

    for (const char* sClass : classes) {
        SCOPED_TRACE(sClass);
        CAIBase* p = Named(sClass);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(m_Engine.GetClassName(m_Engine.GetClassOf(p->m_hObject)), sClass);
        ASSERT_NE(p->m_pBrain, nullptr);
        EXPECT_EQ(p->m_pBrain->m_nMood, AIMOOD_AGGRESSIVE);
    }
    auto* pGuyA2 = Named<CAISwat>("CAISwatGuyA");
    ASSERT_NE(pGuyA2, nullptr);
    EXPECT_NE(pGuyA2, pGuyA) << "a new object";
    EXPECT_EQ(pGuyA2->m_nTalentWarning, kTalentFailLine);
    EXPECT_EQ(CAISwat::WarnedTalent().Owner(), pGuyA2->m_hObject);
    EXPECT_EQ(CAISwat::WarnedTalent().m_hTarget, FirstNamed("CAIRedNeckA"));
    EXPECT_EQ(Named<CAISwat>("CAISwatGuyB")->m_nTalentWarning, kTalentWarned);
    EXPECT_EQ(Named<CAISwat>("CAISwatGuyB")->m_bIgnoreHarmless, 1);
    EXPECT_EQ(Named("CAIRedNeckB")->m_nAlignment, ALIGNMENT_NEUTRAL) << "the saved group";
    EXPECT_EQ(Named("CAISwatGrenadierC")->m_nAlignment, ALIGNMENT_GOOD);
    EXPECT_EQ(Named("CAIVoodooThug")->m_nAlignment, ALIGNMENT_EVIL);
    EXPECT_NE(dynamic_cast<CAISwatGuyBrain*>(Named("CAISwatGuyD")->m_pBrain), nullptr);
    EXPECT_NE(dynamic_cast<CAISwatGrenadierBrain*>(Named("CAISwatGrenadierB")->m_pBrain), nullptr);
    EXPECT_NE(dynamic_cast<CAIRedNeckABrain*>(Named("CAIRedNeckA")->m_pBrain), nullptr);
    EXPECT_NE(dynamic_cast<CAIVoodooThugBrain*>(Named("CAIVoodooThug")->m_pBrain), nullptr);
    EXPECT_EQ(Named("CAIVoodooThug")->m_bNoRetreat, 1);
}

TEST_F(SquadSave, TheMembersRecordAndItsGuards)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* p = SpawnCharacter<CAISwat>("CAISwatGrenadierB", {0.0f, 40.0f, 600.0f}, "S");
    auto* pOther = SpawnCharacter("CAIRedNeckA", {300.0f, 40.0f, 600.0f}, "R");
    ASSERT_TRUE(p && pOther);
    p->m_nTalentWarning = kTalentMissionFailed;
    p->m_nGunWarning = kGunFailLine;
    CAISwat::WarnedTalent().Link(p->m_hObject, pOther->m_hObject);
    std::vector<uint8_t> bytes = Record(p);
    // Guard, byte state, object (a dword), guard, then the gun rule's step
    // and the time left of the line being said (a timer; none here).
    constexpr size_t kLine = CAITimer::kSavedBytes;
    ASSERT_GE(bytes.size(), 10u + kLine);
    const size_t n = bytes.size() - 10 - kLine;
    EXPECT_EQ(bytes[n] | bytes[n + 1] << 8, SAVE_GUARD_WORD);
    EXPECT_EQ(bytes[n + 2], kTalentMissionFailed);
    EXPECT_EQ(bytes[n + 7] | bytes[n + 8] << 8, SAVE_GUARD_WORD);
    EXPECT_EQ(bytes[n + 9], kGunFailLine);
    // Read back whole, without the line's time and without the gun rule's
    // step too (older records).
    for (size_t nCut : {size_t{0}, kLine, kLine + 1}) {
        p->m_nGunWarning = kGunWarningNone;
        const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - static_cast<long>(nCut));
        const MessageHandle h = MessageFromBytes(m_Engine, cut);
        p->OnEngineMessage(ENGMSG_LOAD, EngineHandleToData(h), 0.0f);
        EXPECT_EQ(m_Engine.GetMessageBytesLeft(h), 0u) << nCut;
        m_Engine.ReleaseMessage(h);
        EXPECT_EQ(p->m_nGunWarning, nCut > kLine ? kGunWarningNone : kGunFailLine) << nCut;
        EXPECT_FALSE(p->IsSpeaking()) << nCut;
    }
}

TEST_F(SquadSave, AGunWarningSavedMidLineStillFailsTheMission)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    auto* p = SpawnCharacter<CAISwat>("CAISwatGuyB", {0.0f, 40.0f, 400.0f}, "S");
    ASSERT_NE(p, nullptr);
    HoldLooks(p);
    p->m_bGunBad = 1;
    ASSERT_EQ(p->ReactToGun(Player()->m_hObject), 1);
    ASSERT_EQ(p->m_nGunWarning, kGunFailLine);
    ASSERT_TRUE(p->IsSpeaking()) << "the failure line is being said";
    const int nBefore = ClientMessagesOf(SMSG_MISSION_FAILED);
    SaveAndLoad("gunline");
    auto* q = Named<CAISwat>("S");
    ASSERT_NE(q, nullptr);
    // The restored member is not speaking: the failure follows at once.
    Run(Frames(5.0f));
    EXPECT_EQ(q->m_nGunWarning, kGunMissionFailed);
    EXPECT_EQ(ClientMessagesOf(SMSG_MISSION_FAILED), nBefore + 1);
}

TEST_F(SquadSave, TheDjinnsRecordAndItsRestoredOrbit)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAIDjinn* p = SpawnDjinn({0.0f, 40.0f, 300.0f}, pPlayer->m_hObject, "D");
    ASSERT_NE(p, nullptr);
    p->m_fAngle = 1.0f;
    p->m_fRadius = 55.0f;
    p->m_fAngularSpeed = 2.0f;
    p->m_fCatchUpSpeed = 123.0f;
    const std::vector<uint8_t> bytes = Record(p);
    // Guard, angle, radius, angular speed, catch-up speed, guard.
    ASSERT_GE(bytes.size(), 20u);
    const size_t n = bytes.size() - 20;
    EXPECT_EQ(bytes[n] | bytes[n + 1] << 8, SAVE_GUARD_WORD);
    float f[4];
    std::memcpy(f, &bytes[n + 2], sizeof f);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 55.0f);
    EXPECT_EQ(f[2], 2.0f);
    EXPECT_EQ(f[3], 123.0f);
    EXPECT_EQ(bytes[n + 18] | bytes[n + 19] << 8, SAVE_GUARD_WORD);

    pPlayer->m_SummonedCreature1.Link(pPlayer->m_hObject, p->m_hObject);
    p->m_bPhaseSet = 1;
    SaveAs("djinn");
    Run(1);
    pPlayer->m_SummonedCreature1.Unlink();
    LoadFrom("djinn");
    auto* p2 = Named<CAIDjinn>("D");
    ASSERT_NE(p2, nullptr) << "its summoner came back with it";
    EXPECT_NE(p2->m_hSummoner.m_hTarget, 0u);
    // The first update of the restored djinn read its radius and speed
    // again and went on from the angle it was saved at.
    EXPECT_EQ(p2->m_fRadius, 100.0f);
    EXPECT_FLOAT_EQ(p2->m_fAngularSpeed, 0.5f * 6.2831855f);
    EXPECT_GE(p2->m_fAngle, 1.0f);
    EXPECT_LT(p2->m_fAngle, 1.0f + 4.0f * p2->m_fAngularSpeed);
    EXPECT_EQ(p2->m_nAlignment, ALIGNMENT_GOOD);
    EXPECT_TRUE(p2->GetDamage().IsInvulnerable());
}

}  // namespace
}  // namespace chartest
