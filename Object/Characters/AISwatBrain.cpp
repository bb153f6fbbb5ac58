#include "Characters/AISwatBrain.h"

#include "AI/PathMgr.h"
#include "Actors/Actor.h"
#include "Module/EngineInterface.h"

CAISwatBrain::CAISwatBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(SWATSTATE_FIGHT, &CAISwatBrain::Fight, nullptr);
        s_StateMap.Set(SWATSTATE_TACTICAL, &CAIBrain::UpdateTactical, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAISwatBrain::BeginMoodAggressive()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    m_pAI->m_bRun = 1;
    return EnterState(SWATSTATE_FIGHT);
}

int CAISwatBrain::ReactMoodAggressive()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    pAI->m_bRun = 1;
    CDamage& damage = pAI->GetDamage();
    if (damage.GetHealth() < damage.GetMaxHealth() * 0.5f && Chance("FleeDamageChance")) {
        ReleaseCoverNode();
        return BeginMoodTactical();
    }
    pAI->LookForTalents();
    if (ReactToTalents()) {
        ReleaseCoverNode();
        return 1;
    }
    pAI->LookForTargets();
    return 0;
}

bool CAISwatBrain::Chance(const char* sKey) const
{
    return BrainDraw() < m_pAI->GetAttributeFloat(sKey, 0.5f);
}

int CAISwatBrain::SupportAlly()
{
    CAIBase* pAI = m_pAI;
    CILinkList::Position pos = pAI->m_Allies.GetHeadPosition();
    const CILink* pFirst = pos ? pAI->m_Allies.GetAt(pos) : nullptr;
    CAIBase* pAlly = pFirst ? CAIBase::FromHandle(pFirst->m_hTarget) : nullptr;
    if (!pAlly || !pAlly->m_hTarget.m_hTarget || pAlly->m_nTargetVisibility == TARGETVIS_NONE)
        return 0;
    pAI->SetTarget(pAlly->m_hTarget.m_hTarget, 0);
    if (pAI->m_nTargetVisibility == TARGETVIS_FULL)
        return BeginAttack();
    return BeginChase();
}

bool CAISwatBrain::IsAtNode(uint16_t nNode) const
{
    const CPathNode* pNode = g_PathMgr.GetNode(nNode);
    if (!pNode || !g_pEngine)
        return false;
    Vector vPos{}, vExtents{};
    g_pEngine->GetPosition(m_pAI->m_hObject, &vPos);
    g_pEngine->GetExtents(m_pAI->m_hObject, &vExtents);
    const float own[3][2] = {{vPos.x, vExtents.x}, {vPos.y, vExtents.y}, {vPos.z, vExtents.z}};
    const float node[3][2] = {{pNode->m_vPos.x, pNode->m_vDims.x},
                              {pNode->m_vPos.y, pNode->m_vDims.y},
                              {pNode->m_vPos.z, pNode->m_vDims.z}};
    for (int i = 0; i < 3; ++i) {
        if (!(own[i][0] - own[i][1] < node[i][0] + node[i][1] &&
              node[i][0] - node[i][1] < own[i][0] + own[i][1]))
            return false;
    }
    return true;
}

void CAISwatBrain::FightVisibleInRange(float fGap)
{
    CAIBase* pAI = m_pAI;
    if (pAI->m_fMinAttackRange > 0.0f && pAI->m_fMinAttackRange < fGap && m_AdvanceTimer.IsDone() &&
        Chance("AdvanceChance")) {
        if (BeginTakeCover(1) || BeginAdvance())
            return;
    }
    if (m_AttackTimer.IsDone() && pAI->m_nTargetVisibility == TARGETVIS_FULL &&
        Chance("AttackChance"))
        BeginAttack();
}

void CAISwatBrain::Fight()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || m_nState != SWATSTATE_FIGHT)
        return;
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget || !CActor::FromHandle(hTarget))
        return;
    ChooseAttackModeForTarget();
    if (SupportAlly())
        return;

    const float fGap = EdgeDistance(pAI->m_hObject, pAI->m_hTarget.m_hTarget);
    if (fGap > pAI->m_fMaxAttackRange) {
        if (!BeginTakeCover(1) && !BeginChase() && !BeginFallBack())
            pAI->SetTarget(0, 0);
        return;
    }
    if (pAI->m_fMinAttackRange > 0.0f && pAI->m_fMinAttackRange > fGap) {
        ReleaseCoverNode();
        if (!Chance("AttackChance"))
            return;
        pAI->SelectAttackMode(pAI->m_hWeapon.m_hTarget ? ATTACKMODE_MELEE : ATTACKMODE_FIST);
        if (pAI->GetAttributeLength("FistMaxRange", 10.0f) < fGap) {
            if (!BeginChase())
                BeginAdvance();
        } else {
            BeginAttack();
        }
        return;
    }
    const bool bVisible = pAI->m_nTargetVisibility != TARGETVIS_NONE;
    if (m_nCoverNode == kNoPathNode) {
        if (bVisible)
            FightVisibleInRange(fGap);
        else if (m_AdvanceTimer.IsDone() && Chance("AdvanceChance") && !BeginTakeCover(1))
            BeginAdvance();
        return;
    }
    // Holding a cover node: one the graph no longer has is let go.
    if (!g_PathMgr.GetNode(m_nCoverNode)) {
        ReleaseCoverNode();
        return;
    }
    const bool bAtNode = IsAtNode(m_nCoverNode);
    if (bAtNode) {
        if (bVisible)
            ReleaseCoverNode();
        else if (m_AdvanceTimer.IsDone() && Chance("AdvanceChance") && !BeginCloseIn())
            ReleaseCoverNode();
        return;
    }
    if (bVisible) {
        FightVisibleInRange(fGap);
        return;
    }
    if (m_AdvanceTimer.IsDone() && Chance("AdvanceChance") && (BeginTakeCover(1) || BeginAdvance()))
        return;
    if (!BeginTakeCover(0) && !BeginFallBack())
        BeginMoodAggressive();
}
