// Adrian, his hot chicks and Orvek saved and loaded mid-fight.
#include "Characters/tests/ShowmenTestWorld.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class ShowmenSave : public ShowmenWorld {};

TEST_F(ShowmenSave, TheFiveClassesRoundTripMidFight)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    Place(kTargetClass, "SelfShield");
    Place(kTargetClass, "BrainShield");
    auto* pAdrian = Boss<CAIAdrian>("CAIAdrian", "Adrian1", "Adrian");
    ASSERT_NE(pAdrian, nullptr);
    auto* a = dynamic_cast<CAIAdrianBrain*>(pAdrian->m_pBrain);
    ASSERT_NE(a, nullptr);
    // Two chicks summoned, two to come; a blow taken; invisible.
    a->m_nPendingSummons = 4;
    a->m_SummonTimer.Start(0.0f);
    a->Update();
    a->m_SummonTimer.Start(0.0f);
    a->Update();
    ASSERT_EQ(a->m_Summoned.Count(), 2);
    a->m_nTimesHit = 1;
    a->m_SummonTimer.Start(50.0f);
    for (const char* s : {"CAIHotChickA", "CAIHotChickB", "CAIHotChickC"})
        ASSERT_NE(SpawnCharacter(s, {300.0f, 40.0f, 600.0f}, s), nullptr);

    auto* pOrvek = Boss<CAIOrvek>("CAIOrvek", "Orvek1", "Orvek");
    ASSERT_NE(pOrvek, nullptr);
    auto* o = dynamic_cast<CAIOrvekBrain*>(pOrvek->m_pBrain);
    ASSERT_NE(o, nullptr);
    o->Update();
    o->m_bBrainDownPending = 0;
    o->m_nToSummon = 2;
    o->m_nClonesSeen = 3;
    o->m_nState = ORVEKSTATE_BRAIN_EXPOSED;
    o->m_ShieldTimer.Start(50.0f);
    pOrvek->m_bUntouchable = 1;
    Run(1);
    SaveAs("showmen");
    LoadFrom("showmen");

    auto* qAdrian = Named<CAIAdrian>("Adrian1");
    auto* qOrvek = Named<CAIOrvek>("Orvek1");
    ASSERT_TRUE(qAdrian && qOrvek);
    auto* b = dynamic_cast<CAIAdrianBrain*>(qAdrian->m_pBrain);
    auto* c = dynamic_cast<CAIOrvekBrain*>(qOrvek->m_pBrain);
    ASSERT_TRUE(b && c);
    EXPECT_EQ(b->m_nPendingSummons, 2);
    EXPECT_EQ(b->m_nTimesHit, 1);
    EXPECT_EQ(b->m_bInChamber, 1);
    EXPECT_EQ(b->m_Summoned.Count(), 2);
    EXPECT_GT(TimerSecondsLeft(b->m_SummonTimer), 40.0f);
    EXPECT_EQ(b->m_SummonClasses.size(), 3u) << "read again at attach";
    for (const char* s : {"CAIHotChickA", "CAIHotChickB", "CAIHotChickC"})
        EXPECT_NE(Named<CAIBase>(s), nullptr) << s;
    EXPECT_EQ(qOrvek->m_bUntouchable, 1);
    EXPECT_EQ(c->m_bCylinderPhase, 1);
    EXPECT_EQ(c->m_bLookupPending, 0);
    EXPECT_EQ(c->m_bBrainDownPending, 0);
    EXPECT_EQ(c->m_nToSummon, 2);
    EXPECT_EQ(c->m_nClonesSeen, 3);
    EXPECT_EQ(c->m_nState, ORVEKSTATE_BRAIN_EXPOSED);
    EXPECT_GT(TimerSecondsLeft(c->m_ShieldTimer), 40.0f);
    EXPECT_EQ(c->m_SelfShield.Target(), FirstNamed("SelfShield"));
    EXPECT_EQ(c->m_BrainShield.Target(), FirstNamed("BrainShield"));
    EXPECT_EQ(c->m_CreatureClasses, CStringVector{"CAIAnubisGuardPrivate"});
}

}  // namespace
}  // namespace chartest
