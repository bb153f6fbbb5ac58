// The psi-target game: waves of distinct targets, hits while up or sinking,
// the misses that lose a level, level, pass and perfect messages, LEVELUP
// and RESTARTLEVEL, the collection by name, level faults and the stored
// forms.
#include "Level/tests/LevelPuzzleFixture.h"

#include <runtime/CrtRandom.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using level_puzzle_test::LevelPuzzleWorld;

class PsiTargets : public LevelPuzzleWorld {
protected:
    void SetUp() override
    {
        LevelPuzzleWorld::SetUp();
        crt::SeedRandom(7);
        for (const char* s : {"level1up", "level2up", "level3up", "level1fail", "level2fail",
                              "level3fail", "psifailtrigger", "psisuccesstrigger", "pass"})
            Receiver(s);
    }
    std::vector<CPsiTarget*> MakeTargets(std::initializer_list<int> suffixes,
                                         const char* sProps = "")
    {
        std::vector<CPsiTarget*> out;
        for (int n : suffixes) {
            const std::string sName = "P" + std::to_string(n);
            out.push_back(MakeAs<CPsiTarget>("CPsiTarget", sName.c_str(), sProps,
                                             {n * 100.0f, 50.0f, 400.0f}));
        }
        return out;
    }
    CPsiTargetManager* MakeManager(const std::string& sProps = "")
    {
        auto* p = MakeAs<CPsiTargetManager>("CPsiTargetManager", "Psi",
                                            ("PsiTarget P;InitialDelay 0.5;" + sProps).c_str());
        m_Engine.RunFrame();  // collects the targets
        return p;
    }
    void Hit(CPsiTarget* pTarget)
    {
        m_Engine.SendEngineMessage(pTarget->m_hObject, ENGMSG_TOUCHNOTIFY,
                                   EngineHandleToData(m_hTalent), 0.0f);
    }
    bool RunUntil(const std::function<bool()>& fnDone, float fSeconds = 30.0f)
    {
        const float fEnd = m_Engine.GetGameTime() + fSeconds;
        while (!fnDone()) {
            if (m_Engine.GetGameTime() > fEnd)
                return false;
            m_Engine.RunFrame();
        }
        return true;
    }
    static std::vector<CPsiTarget*> InState(const std::vector<CPsiTarget*>& targets, int32_t nState)
    {
        std::vector<CPsiTarget*> out;
        for (CPsiTarget* p : targets)
            if (p->m_nTargetState == nState)
                out.push_back(p);
        return out;
    }
    // Plays one wave: waits for it to rise and stand, hits the first
    // bHit-many targets, and waits until all are down.
    void PlayWave(const std::vector<CPsiTarget*>& targets, size_t nHits)
    {
        ASSERT_TRUE(RunUntil([&] { return !InState(targets, PSITARGET_UP).empty(); }));
        ASSERT_TRUE(RunUntil([&] { return InState(targets, PSITARGET_RISING).empty(); }));
        const std::vector<CPsiTarget*> up = InState(targets, PSITARGET_UP);
        for (size_t i = 0; i < nHits && i < up.size(); ++i)
            Hit(up[i]);
        ASSERT_TRUE(
            RunUntil([&] { return InState(targets, PSITARGET_DOWN).size() == targets.size(); }));
        m_Engine.RunFrame();
    }

    void SetUpTalent() { m_hTalent = SpellOf(0)->m_hObject; }
    ObjHandle m_hTalent = 0;
};

TEST_F(PsiTargets, LevelOneToleratesTwoMissesAndLosesAtTheThird)
{
    SetUpTalent();
    const auto targets = MakeTargets({0, 1, 2});
    CPsiTargetManager* pMgr = MakeManager();
    ASSERT_EQ(pMgr->m_Targets.size(), 3u);
    Text(pMgr->m_hObject, "START");
    PlayWave(targets, 1);
    PlayWave(targets, 0);
    PlayWave(targets, 1);
    PlayWave(targets, 0);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(pMgr->m_nLevelDown, 4);
    EXPECT_EQ(pMgr->m_nLevelHits, 2);
    PlayWave(targets, 0);
    EXPECT_EQ(Received(), (std::vector<std::string>{"psifailtrigger:ON", "level1fail:ON"}));
    EXPECT_EQ(pMgr->m_bFinished, 1);
    // Nothing more rises.
    RunFor(10.0f);
    EXPECT_EQ(InState(targets, PSITARGET_DOWN).size(), 3u);
}

TEST_F(PsiTargets, LevelTwoRaisesTwoDistinctTargetsAWave)
{
    SetUpTalent();
    const auto targets = MakeTargets({0, 1, 2});
    CPsiTargetManager* pMgr = MakeManager("L1LevelsInTarget 1;L1UpTime 1");
    Text(pMgr->m_hObject, "START");
    PlayWave(targets, 1);
    EXPECT_EQ(Received(), std::vector<std::string>{"level1up:ON"});
    Text(pMgr->m_hObject, "LEVELUP");
    for (int nWave = 0; nWave < 3; ++nWave) {
        ASSERT_TRUE(RunUntil([&] { return InState(targets, PSITARGET_RISING).size() == 2; }));
        EXPECT_EQ(pMgr->m_nRaised, 2);
        PlayWave(targets, 2);
    }
    EXPECT_EQ(pMgr->m_nLevelDown, 6);
    EXPECT_EQ(Received(), (std::vector<std::string>{"level1up:ON", "level2up:ON"}));
}

TEST_F(PsiTargets, HitsCountWhileUpOrSinkingOncePerRaise)
{
    SetUpTalent();
    auto targets = MakeTargets({0});
    CPsiTarget* pTarget = targets[0];
    CPsiTargetManager* pMgr = MakeManager("L1UpTime 1");
    Text(pMgr->m_hObject, "START");
    ASSERT_TRUE(RunUntil([&] { return pTarget->m_nTargetState == PSITARGET_RISING; }));
    m_Engine.RunFrame();
    Hit(pTarget);  // rising: nothing
    EXPECT_EQ(pMgr->m_nLevelHits, 0);
    EXPECT_GT(PosOf(pTarget->m_hObject).y, 50.0f);
    ASSERT_TRUE(RunUntil([&] { return pTarget->m_nTargetState == PSITARGET_UP; }));
    Hit(pTarget);
    EXPECT_EQ(pTarget->m_nTargetState, PSITARGET_LOWERING);
    Hit(pTarget);  // twice: once
    EXPECT_EQ(pMgr->m_nLevelHits, 1);
    ASSERT_TRUE(RunUntil([&] { return pTarget->m_nTargetState == PSITARGET_DOWN; }));
    EXPECT_NEAR(PosOf(pTarget->m_hObject).y, 50.0f, 7.0f);
    // A non-talent touch does nothing; a sinking target still counts.
    ASSERT_TRUE(RunUntil([&] { return pTarget->m_nTargetState == PSITARGET_UP; }));
    ASSERT_TRUE(RunUntil([&] { return pTarget->m_nTargetState == PSITARGET_LOWERING; }));
    m_Engine.SendEngineMessage(pTarget->m_hObject, ENGMSG_TOUCHNOTIFY,
                               EngineHandleToData(pMgr->m_hObject), 0.0f);
    EXPECT_EQ(pMgr->m_nLevelHits, 1);
    Hit(pTarget);
    EXPECT_EQ(pMgr->m_nLevelHits, 2);
    EXPECT_EQ(pMgr->m_nTotalHits, 2);
    // Sounds of the default files; the empty impact sound is never asked for.
    size_t nEmpty = 0;
    for (const auto& s : m_Engine.Sounds())
        nEmpty += s.m_Request.m_sFile[0] == '\0';
    EXPECT_EQ(nEmpty, 0u);
}

TEST_F(PsiTargets, PerfectAndPass)
{
    SetUpTalent();
    const auto targets = MakeTargets({0, 1});
    const std::string sQuick =
        "L1LevelsInTarget 1;L2LevelsInTarget 1;L3LevelsInTarget 1;L2TargetsToShow 1;"
        "L3TargetsToShow 1;L1UpTime 0.5;L2UpTime 0.5;L3UpTime 0.5;"
        "FinishedPassTriggerObject pass;FinishedPassMessage ON";
    for (const bool bPerfect : {true, false}) {
        SCOPED_TRACE(bPerfect);
        ClearReceived();
        CPsiTargetManager* pMgr = MakeManager(sQuick);
        Text(pMgr->m_hObject, "START");
        PlayWave(targets, 1);
        Text(pMgr->m_hObject, "LEVELUP");
        PlayWave(targets, bPerfect ? 1 : 0);
        Text(pMgr->m_hObject, "LEVELUP");
        PlayWave(targets, 1);
        EXPECT_EQ(Received(),
                  (std::vector<std::string>{"level1up:ON", "level2up:ON",
                                            bPerfect ? "psisuccesstrigger:ON" : "pass:ON"}));
        EXPECT_EQ(pMgr->m_bFinished, 1);
        m_Engine.DeleteObject(pMgr->m_hObject);
        m_Engine.RunFrame();
    }
}

TEST_F(PsiTargets, RestartLevelRestoresTheTotalsOfTheLevelsStart)
{
    SetUpTalent();
    const auto targets = MakeTargets({0});
    CPsiTargetManager* pMgr = MakeManager("L1LevelsInTarget 1;L1UpTime 0.5;L2UpTime 0.5;"
                                          "L2MissesToReset 1");
    Text(pMgr->m_hObject, "START");
    PlayWave(targets, 1);
    Text(pMgr->m_hObject, "LEVELUP");
    PlayWave(targets, 0);
    EXPECT_EQ(pMgr->m_bFinished, 1);
    EXPECT_EQ(pMgr->m_nTotalDown, 2);
    Text(pMgr->m_hObject, "RESTARTLEVEL");
    EXPECT_EQ(pMgr->m_nLevel, 1);
    EXPECT_EQ(pMgr->m_nTotalDown, 1);
    EXPECT_EQ(pMgr->m_nTotalHits, 1);
    EXPECT_EQ(pMgr->m_bFinished, 0);
    PlayWave(targets, 1);
    EXPECT_EQ(pMgr->m_nLevelHits, 1);

    // Past the third level: level 3, nothing rises, RESTARTLEVEL ignored.
    Text(pMgr->m_hObject, "LEVELUP");
    Text(pMgr->m_hObject, "LEVELUP");
    Text(pMgr->m_hObject, "LEVELUP");
    EXPECT_EQ(pMgr->m_nLevel, 3);
    Text(pMgr->m_hObject, "RESTARTLEVEL");
    EXPECT_EQ(pMgr->m_nLevel, 3);
    RunFor(5.0f);
    EXPECT_EQ(InState(targets, PSITARGET_DOWN).size(), 1u);
    // START begins again at the first level.
    Text(pMgr->m_hObject, "START");
    EXPECT_EQ(pMgr->m_nLevel, 0);
    EXPECT_EQ(pMgr->m_nTotalDown, 0);
}

TEST_F(PsiTargets, CollectionStopsAtAGapOrADuplicate)
{
    MakeTargets({0, 1, 3});
    CPsiTargetManager* pMgr = MakeManager();
    EXPECT_EQ(pMgr->m_Targets.size(), 2u);
    EXPECT_EQ(CPsiTarget::FromHandle(pMgr->m_Targets[1])->m_Manager.m_hTarget, pMgr->m_hObject);

    MakeAs<CPsiTarget>("CPsiTarget", "Q0", "");
    MakeAs<CPsiTarget>("CPsiTarget", "Q1", "");
    MakeAs<CPsiTarget>("CPsiTarget", "Q1", "");
    MakeAs<CPsiTarget>("CPsiTarget", "Q2", "");
    auto* pDup = MakeAs<CPsiTargetManager>("CPsiTargetManager", "Psi2", "PsiTarget Q");
    m_Engine.RunFrame();
    EXPECT_EQ(pDup->m_Targets.size(), 1u);
    EXPECT_TRUE(ConsoleTextSent("Error, duplicate named psi targets in level !!!!, (Q1)"));
}

TEST_F(PsiTargets, LevelFaultsNeitherDivideNorStall)
{
    SetUpTalent();
    // No targets: a wave raises nothing.
    CPsiTargetManager* pEmpty = MakeManager();
    Text(pEmpty->m_hObject, "START");
    RunFor(1.0f);
    EXPECT_EQ(pEmpty->m_nRaised, 0);
    m_Engine.DeleteObject(pEmpty->m_hObject);

    // More to show than exist, no move time, no up time: each target once
    // per wave, jumping up and down, and the waves go on.
    const auto targets = MakeTargets({0, 1}, "MoveTime 0");
    EXPECT_FLOAT_EQ(targets[0]->m_fSpeed, 0.0f);
    CPsiTargetManager* pMgr = MakeManager("L1TargetsToShow 5;L1UpTime 0;L1LevelsInTarget 4");
    Text(pMgr->m_hObject, "START");
    ASSERT_TRUE(RunUntil([&] { return pMgr->m_nRaised == 2; }));
    ASSERT_TRUE(RunUntil([&] { return targets[0]->m_nTargetState == PSITARGET_UP; }));
    EXPECT_NEAR(PosOf(targets[0]->m_hObject).y, 50.0f + 120.0f, 0.01f);
    ASSERT_TRUE(RunUntil([&] { return pMgr->m_nLevelDown == 4; }, 10.0f));
    EXPECT_EQ(Received(), (std::vector<std::string>{"psifailtrigger:ON", "level1fail:ON"}));
}

TEST_F(PsiTargets, SaveAndLoadMidWave)
{
    SetUpTalent();
    const auto targets = MakeTargets({0, 1});
    CPsiTargetManager* pMgr = MakeManager("L1TargetsToShow 2;L3TriggerMessage GO");
    Text(pMgr->m_hObject, "START");
    ASSERT_TRUE(RunUntil([&] { return InState(targets, PSITARGET_UP).size() == 2; }));
    CPsiTarget* pTarget = targets[0];
    const std::vector<uint8_t> targetBytes = SaveBlockOf(pTarget->m_hObject);
    const std::vector<uint8_t> mgrBytes = SaveBlockOf(pMgr->m_hObject);

    auto* pTargetCopy = MakeAs<CPsiTarget>("CPsiTarget", "Copy", "");
    ASSERT_EQ(LoadBlockInto(pTargetCopy->m_hObject, targetBytes), 0u);
    EXPECT_EQ(pTargetCopy->m_Manager.m_hTarget, pMgr->m_hObject);
    EXPECT_EQ(pTargetCopy->m_nTargetState, PSITARGET_UP);
    EXPECT_FLOAT_EQ(pTargetCopy->m_vBasePos.y, 50.0f);
    EXPECT_NEAR(pTargetCopy->m_fStateStart, pTarget->m_fStateStart, 0.001f);
    EXPECT_FLOAT_EQ(pTargetCopy->m_fUpTime, 6.0f);

    auto* pMgrCopy = MakeAs<CPsiTargetManager>("CPsiTargetManager", "Psi2", "");
    ASSERT_EQ(LoadBlockInto(pMgrCopy->m_hObject, mgrBytes), 0u);
    EXPECT_EQ(pMgrCopy->m_Targets, pMgr->m_Targets);
    EXPECT_EQ(pMgrCopy->m_nRaised, 2);
    EXPECT_EQ(pMgrCopy->m_bFindTargets, 0);
    EXPECT_EQ(pMgrCopy->m_Levels[0].m_nTargetsToShow, 2);
    EXPECT_EQ(pMgrCopy->m_Levels[2].m_sTriggerMessage, "GO");
    EXPECT_EQ(pMgrCopy->m_sUpSound, "Sounds\\Doors\\tech2open.wav");
    EXPECT_FALSE(m_Engine.ConsoleHas("SaveGame load function error"));
}

}  // namespace
