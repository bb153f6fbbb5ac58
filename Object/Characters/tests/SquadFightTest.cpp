// The SWAT squad brain: the fight's decisions over a table of situations
// (which Begin operations it tries, in order, and what it keeps), the
// reactions of the aggressive mood and the riflemen's bursts.
#include "Characters/tests/SquadTestWorld.h"

#include "AI/PathMgr.h"
#include "Framework/VectorOps.h"

#include <gtest/gtest.h>

namespace chartest {
namespace {

class SquadFight : public SquadWorld {
protected:
    // A member D (a pistol: gun ranges 10 to 1000) at the gap from the
    // player, thinking with the scripted brain, the player its target.
    CAISwat* ScriptedMember(float fGap, const char* sSection, int32_t nVisibility)
    {
        return static_cast<CAISwat*>(
            ScriptedAtGap<CAISwatGuyBrain>("CAISwatGuyD", fGap, sSection, nVisibility));
    }
    std::vector<std::string> Decide(CAIBase* p, std::set<std::string> starting)
    {
        return SquadWorld::Decide<CAISwatBrain>(p, &CAISwatBrain::Fight, SWATSTATE_FIGHT,
                                                std::move(starting));
    }
    // A cover node "N" at the point, the graph built over the level.
    uint16_t CoverNodeAt(Vector vPos)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        CopyRecordText(rec.m_sName, "N");
        m_Engine.SpawnObjectWithProps(m_Engine.FindClass("CPathPoint"), &rec,
                                      "Cover 1;Dims 16 16 16");
        Vector vMin{}, vMax{};
        m_Engine.GetLevelBounds(&vMin, &vMax);
        g_PathMgr.BuildGraph(vMin, vMax);
        return g_PathMgr.FindNodeByName("N");
    }
};

TEST_F(SquadFight, TheFightDecidesByGapVisibilityCoverAndDraws)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    enum Node { kNone, kAtNode, kAwayNode, kLostNode };
    struct Case {
        const char* sWhat;
        float fGap;
        int32_t nVisibility;
        const char* sSection;
        Node node;
        std::set<std::string> starting;
        std::vector<std::string> tried;
        bool bKeepsTarget;
        bool bKeepsNode;
    } cases[] = {
        {"too far, cover found",
         1500.0f,
         4,
         "SquadBold",
         kNone,
         {"cover toward"},
         {"cover toward"},
         true,
         false},
        {"too far, no cover: chase",
         1500.0f,
         4,
         "SquadBold",
         kNone,
         {"chase"},
         {"cover toward", "chase"},
         true,
         false},
        {"too far, nothing starts: target dropped",
         1500.0f,
         4,
         "SquadBold",
         kNone,
         {},
         {"cover toward", "chase", "fall back"},
         false,
         false},
        {"too close: the close attack",
         5.0f,
         4,
         "SquadBold",
         kAwayNode,
         {"attack"},
         {"attack"},
         true,
         false},
        {"too close, the draw lost: nothing", 5.0f, 4, "SquadWary", kAwayNode, {}, {}, true, false},
        {"in range, seen, no node: cover or advance, then attack",
         500.0f,
         4,
         "SquadBold",
         kNone,
         {"attack"},
         {"cover toward", "advance", "attack"},
         true,
         false},
        {"in range, seen, no node: the advance starts",
         500.0f,
         4,
         "SquadBold",
         kNone,
         {"advance"},
         {"cover toward", "advance"},
         true,
         false},
        {"in range, seen, draws lost: nothing", 500.0f, 4, "SquadWary", kNone, {}, {}, true, false},
        {"in range, unseen, no node",
         500.0f,
         0,
         "SquadBold",
         kNone,
         {},
         {"cover toward", "advance"},
         true,
         false},
        {"at the node, seen: released",
         500.0f,
         4,
         "SquadBold",
         kAtNode,
         {"attack"},
         {},
         true,
         false},
        {"at the node, unseen: close in",
         500.0f,
         0,
         "SquadBold",
         kAtNode,
         {"close in"},
         {"close in"},
         true,
         true},
        {"at the node, unseen, no close-in: released",
         500.0f,
         0,
         "SquadBold",
         kAtNode,
         {},
         {"close in"},
         true,
         false},
        {"short of the node, seen",
         500.0f,
         4,
         "SquadBold",
         kAwayNode,
         {},
         {"cover toward", "advance", "attack"},
         true,
         true},
        {"short of the node, unseen, draws lost",
         500.0f,
         0,
         "SquadWary",
         kAwayNode,
         {},
         {"cover away", "fall back", "mood"},
         true,
         true},
        {"short of the node, unseen, advancing",
         500.0f,
         0,
         "SquadBold",
         kAwayNode,
         {"advance"},
         {"cover toward", "advance"},
         true,
         true},
        {"a node the graph does not have",
         500.0f,
         4,
         "SquadBold",
         kLostNode,
         {"attack"},
         {},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        CAISwat* p = ScriptedMember(c.fGap, c.sSection, c.nVisibility);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->m_hWeapon.m_hTarget, 0u) << "the pistol of D's set";
        auto* pBrain = static_cast<CAISwatBrain*>(p->m_pBrain);
        if (c.node == kAtNode || c.node == kAwayNode) {
            const Vector vNode = c.node == kAtNode
                                     ? Pos(p->m_hObject)
                                     : VecAdd(Pos(p->m_hObject), {300.0f, 0.0f, 0.0f});
            const uint16_t nNode = CoverNodeAt(vNode);
            ASSERT_NE(nNode, kNoPathNode);
            pBrain->MarkCoverNode(nNode);
        } else if (c.node == kLostNode) {
            pBrain->m_nCoverNode = 900;
        }
        pBrain->m_AttackTimer.Start(0.0f);
        pBrain->m_AdvanceTimer.Start(0.0f);
        EXPECT_EQ(Decide(p, c.starting), c.tried);
        EXPECT_EQ(p->m_hTarget.m_hTarget != 0, c.bKeepsTarget);
        EXPECT_EQ(pBrain->m_nCoverNode != kNoPathNode, c.bKeepsNode);
        if (c.fGap < 10.0f && !c.tried.empty()) {
            EXPECT_EQ(p->m_nAttackMode, ATTACKMODE_MELEE) << "the close mode with a weapon";
        }
        pBrain->ReleaseCoverNode();
        g_PathMgr.Clear();
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(SquadFight, AnAllySeeingItsTargetLendsIt)
{
    CPlayer* pPlayer = ReadyAt(1);
    ASSERT_NE(pPlayer, nullptr);
    CAISwat* p = ScriptedMember(500.0f, "SquadBold", TARGETVIS_NONE);
    CAIBase* pAlly = SpawnCharacter("CAISwatGuyC", {300.0f, 40.0f, 600.0f}, "Ally");
    ASSERT_TRUE(p && pAlly);
    HoldLooks(pAlly);
    auto* pBrain = static_cast<CAISwatBrain*>(p->m_pBrain);
    // The member itself has the ally as target and sees nothing.
    p->SetTarget(pAlly->m_hObject, 0);
    CILink* pLink = NewLink();
    pLink->Link(p->m_hObject, pAlly->m_hObject);
    p->m_Allies.AddTail(pLink);
    for (const int32_t nAllySees : {TARGETVIS_NONE, TARGETVIS_SIDE}) {
        SCOPED_TRACE(nAllySees);
        pAlly->SetTarget(pPlayer->m_hObject, 0);
        pAlly->m_nTargetVisibility = nAllySees;
        p->SetTarget(pAlly->m_hObject, 0);
        pBrain->m_AttackTimer.Start(100.0f);
        pBrain->m_AdvanceTimer.Start(100.0f);
        const auto tried = Decide(p, {"chase"});
        if (nAllySees == TARGETVIS_NONE) {
            EXPECT_EQ(p->m_hTarget.m_hTarget, pAlly->m_hObject);
            EXPECT_TRUE(tried.empty()) << "its own target, unseen, in range, its timers running";
        } else {
            EXPECT_EQ(p->m_hTarget.m_hTarget, pPlayer->m_hObject);
            EXPECT_EQ(tried, std::vector<std::string>{"chase"});
        }
    }
}

TEST_F(SquadFight, AMinimumRangeOfZeroSkipsTheCloseAndAdvanceTests)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    for (const float fGap : {5.0f, 50.0f}) {
        SCOPED_TRACE(fGap);
        CAISwat* p = ScriptedMember(fGap, "SquadBold", TARGETVIS_FULL);
        ASSERT_NE(p, nullptr);
        // Without its pistol the member fights with its fists (ranges 0 to
        // 100).
        m_Engine.DeleteObject(p->m_hWeapon.m_hTarget);
        p->m_hWeapon.Unlink();
        p->m_pBrain->m_AttackTimer.Start(0.0f);
        p->m_pBrain->m_AdvanceTimer.Start(0.0f);
        EXPECT_EQ(Decide(p, {}), std::vector<std::string>{"attack"});
        EXPECT_EQ(p->m_fMinAttackRange, 0.0f);
        m_Engine.DeleteObject(p->m_hObject);
        Run(1);
    }
}

TEST_F(SquadFight, TheMoodAndTheAttacksOfRiflemenAndGrenadiers)
{
    ASSERT_NE(ReadyAt(1), nullptr);
    // A rifleman's attack is a burst of the fire task; a grenadier's the
    // common attack of its mode.
    auto* pGuy = static_cast<CAISwat*>(CharacterAtGap("CAISwatGuyA", 300.0f, "Guy"));
    auto* pGrenadier = static_cast<CAISwat*>(CharacterAtGap("CAISwatGrenadierA", 300.0f, "Gren"));
    ASSERT_TRUE(pGuy && pGrenadier);
    EXPECT_NE(dynamic_cast<CAISwatGuyBrain*>(pGuy->m_pBrain), nullptr);
    EXPECT_NE(dynamic_cast<CAISwatGrenadierBrain*>(pGrenadier->m_pBrain), nullptr);
    pGuy->SetTarget(Player()->m_hObject, 0);
    pGuy->m_nTargetVisibility = TARGETVIS_FULL;
    if (pGuy->m_hWeapon.m_hTarget) {
        pGuy->SelectAttackMode(ATTACKMODE_GUN);
        ASSERT_EQ(pGuy->m_pBrain->BeginAttack(), 1);
        EXPECT_EQ(pGuy->m_pBrain->m_nState, BRAINSTATE_FIRE);
    } else {
        EXPECT_EQ(pGuy->m_pBrain->BeginAttack(), 0) << "no burst without a gun";
    }

    // Badly hurt with the flee draw won: the tactical mood, the node let go.
    auto* pBrain = pGuy->m_pBrain;
    pGuy->m_sAttributeSet = "SquadBold";
    pGuy->GetDamage().SetHealth(pGuy->GetDamage().GetMaxHealth() * 0.2f, 0, false);
    pBrain->m_nCoverNode = 900;
    pBrain->SetMood(AIMOOD_AGGRESSIVE);
    EXPECT_EQ(pGuy->m_bRun, 1);
    EXPECT_EQ(pBrain->ReactMoodAggressive(), 1);
    EXPECT_EQ(pBrain->m_nMood, AIMOOD_TACTICAL);
    EXPECT_EQ(pBrain->m_nCoverNode, kNoPathNode);
    EXPECT_TRUE(pBrain->IsKnownState(SWATSTATE_TACTICAL));
    EXPECT_TRUE(BrainDeclaresItsStates<CAISwatBrain>());
}

}  // namespace
}  // namespace chartest
