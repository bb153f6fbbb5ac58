// CAIBrain's combat states (11-27), the attack-mode choice, the cover
// search and the reactions to incoming talents.
#include "AI/AIAttackTasks.h"
#include "AI/AIBase.h"
#include "AI/AIBaseTasks.h"
#include "AI/AIBrain.h"
#include "AI/AIMoveTasks.h"
#include "AI/PathMgr.h"
#include "Actors/Actor.h"
#include "Framework/ObjectQueries.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Player/Weapon.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"

#include <runtime/CrtRandom.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;
// The player's held-item kind of its gun.
constexpr uint8_t kHeldItemGun = 4;

// A whole number in [nMin, nMax] from the module's generator.
int32_t DrawWhole(int32_t nMin, int32_t nMax)
{
    if (nMax <= nMin)
        return nMin;
    return nMin + crt::Rand() % (nMax - nMin + 1);
}

// A drawn circle angle in radians, positive for side 1.
float CircleAngle(CAIBase* pAI, int32_t nSide)
{
    const float fMin = pAI->GetAttributeFloat("CircleAngleMin", 22.5f);
    const float fMax = pAI->GetAttributeFloat("CircleAngleMax", 45.0f);
    const float a = (fMin + BrainDraw() * (fMax - fMin)) * kPi / 180.0f;
    return nSide == 1 ? a : -a;
}

}  // namespace

// ---- Shared operations ---------------------------------------------------------

void CAIBrain::ChooseAttackModeForTarget()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    if (pAI->ChooseTalent(1)) {
        pAI->SelectAttackMode(ATTACKMODE_TALENT);
        return;
    }
    if (!pAI->m_hWeapon.m_hTarget) {
        pAI->SelectAttackMode(ATTACKMODE_FIST);
        return;
    }
    switch (HeldWeaponType(pAI)) {
    case WEAPON_PISTOL:
    case WEAPON_SHOTGUN:
    case WEAPON_ASSAULTRIFLE:
    case WEAPON_GRENADELAUNCHER: pAI->SelectAttackMode(ATTACKMODE_GUN); break;
    default: pAI->SelectAttackMode(ATTACKMODE_MELEE); break;
    }
}

void CAIBrain::ResetAttackTimer()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    if (pAI->m_bSummoned && pAI->m_bSummonedByPlayer) {
        m_AttackTimer.Start(pAI->GetAttributeFloat("SummonAttackTime", 1.0f));
        return;
    }
    float fTime = pAI->GetAttributeFloat("NextAttackTime", 2.0f);
    const int32_t nLevel = AIDifficultyLevel();
    if (nLevel == 0)
        fTime *= 2.0f;
    else if (nLevel == 2)
        fTime *= 0.5f;
    m_AttackTimer.Start(fTime);
}

void CAIBrain::ResetAdvanceTimer()
{
    if (m_pAI)
        m_AdvanceTimer.Start(m_pAI->GetAttributeFloat("NextAdvanceTime", 5.0f));
}

void CAIBrain::ResetCircleTimer()
{
    if (m_pAI)
        m_CircleTimer.Start(m_pAI->GetAttributeFloat("NextCircleTime", 3.0f));
}

void CAIBrain::MarkCoverNode(uint16_t nNode)
{
    ReleaseCoverNode();
    if (CPathNode* pNode = g_PathMgr.GetNode(nNode)) {
        pNode->m_nFlags |= PATHFLAG_LOCKED;
        m_nCoverNode = nNode;
    }
}

void CAIBrain::ReleaseCoverNode()
{
    if (m_nCoverNode != kNoPathNode && m_nCoverNode < g_PathMgr.GetNodeCount()) {
        if (CPathNode* pNode = g_PathMgr.GetNode(m_nCoverNode))
            pNode->m_nFlags = static_cast<uint16_t>(pNode->m_nFlags & ~PATHFLAG_LOCKED);
    }
    m_nCoverNode = kNoPathNode;
}

// ---- Begin operations ------------------------------------------------------------

int CAIBrain::BeginWarning()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    CPlayer* pPlayer = CPlayer::FromHandle(pAI->m_hTarget.m_hTarget);
    if (!pPlayer)
        return 0;
    pAI->SetAlliance(pPlayer, -1);
    if (!pAI->StartTask(AITASK_WARNING, nullptr, 0))
        return 0;
    return EnterState(BRAINSTATE_WARNING);
}

int CAIBrain::BeginAdvance()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    if (pAI->CurrentTaskType() != AITASK_MOVETOOBJECT) {
        const float d = VecMag(VecSub(ObjectPositionOf(pAI->m_hObject), pAI->m_vTargetPos));
        AITaskMoveToObjectParams params{std::max(d - 200.0f, 0.0f), d};
        if (!pAI->StartTask(AITASK_MOVETOOBJECT, &params, 0))
            return 0;
    }
    const float fMin = pAI->GetAttributeFloat("AdvanceTimeMin", 3.0f);
    const float fMax = pAI->GetAttributeFloat("AdvanceTimeMax", 5.0f);
    m_StateTimer.Start(fMin + BrainDraw() * (fMax - fMin));
    return EnterState(BRAINSTATE_ADVANCE);
}

int CAIBrain::BeginAttack()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    m_nAttackCount = DrawWhole(pAI->GetAttributeInt("ConseqFireMin", 1),
                               pAI->GetAttributeInt("ConseqFireMax", 1));
    if (!pAI->Attack())
        return 0;
    return EnterState(BRAINSTATE_ATTACK);
}

int CAIBrain::BeginFireWeapon()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    if (pAI->m_nTargetVisibility != TARGETVIS_FULL && pAI->m_nTargetVisibility != TARGETVIS_TOP)
        return 0;
    const uint8_t nShots = static_cast<uint8_t>(DrawWhole(
        pAI->GetAttributeInt("ConseqFireMin", 3), pAI->GetAttributeInt("ConseqFireMax", 3)));
    if (!pAI->m_hWeapon.m_hTarget)
        return 0;
    if (pAI->m_nAttackMode == ATTACKMODE_MELEE || pAI->m_nAttackMode == ATTACKMODE_FIST) {
        if (!pAI->Attack()) {
            BackToMood();
            return 1;
        }
    }
    if (HeldWeaponType(pAI) != WEAPON_ASSAULTRIFLE)
        return 0;
    if (!pAI->StartTask(AITASK_FIREWEAPON, &nShots, 0))
        return 0;
    return EnterState(BRAINSTATE_FIRE);
}

int CAIBrain::BeginDodge(ObjHandle hFrom)
{
    if (!m_pAI)
        return 0;
    AITaskDodgeParams params{hFrom, 1};
    if (!m_pAI->StartTask(AITASK_DODGE, &params, 0))
        return 0;
    return EnterState(BRAINSTATE_DODGE);
}

int CAIBrain::BeginFallBack()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const Vector P = ObjectPositionOf(pAI->m_hObject);
    const Vector vAway = VecSub(P, pAI->m_vTargetPos);
    const float fDist = VecMag(vAway);
    // Standing on the target's last position gives no direction to fall
    // back in: refused, the window untouched.
    if (!(fDist > 0.0f))
        return 0;
    if (m_bFallBackWindow && m_FallBackTimer.IsDone()) {
        m_bFallBackWindow = 0;
        return 0;
    }
    const float L = 100.0f * (1.0f + BrainDraw());
    Vector vDest = VecAdd(pAI->m_vTargetPos, VecScale(vAway, (fDist + L) / fDist));
    if (!pAI->StartTask(AITASK_MOVETOPOINT, &vDest, 0))
        return 0;
    if (m_FallBackTimer.IsDone()) {
        m_bFallBackWindow = 1;
        m_FallBackTimer.Start(2.0f);
    }
    return EnterState(BRAINSTATE_FALLBACK);
}

int CAIBrain::BeginCircle()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    const float fMin = pAI->GetAttributeFloat("CircleTimeMin", 1.0f);
    const float fMax = pAI->GetAttributeFloat("CircleTimeMax", 2.0f);
    m_StateTimer.Start(fMin + BrainDraw() * (fMax - fMin));
    m_bCircleSide = crt::Rand() % 2;
    AITaskCircleParams params{CircleAngle(pAI, m_bCircleSide), pAI->m_vTargetPos};
    if (!pAI->StartTask(AITASK_CIRCLE, &params, 0)) {
        params.fAngle = -params.fAngle;
        m_bCircleSide = m_bCircleSide ? 0 : 1;
        if (!pAI->StartTask(AITASK_CIRCLE, &params, 0))
            return 0;
    }
    return EnterState(BRAINSTATE_CIRCLE);
}

int CAIBrain::BeginChase()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !pAI->StartTask(AITASK_CHASE, nullptr, 0))
        return 0;
    const float fMin = pAI->GetAttributeFloat("ChaseTimeMin", 2.0f);
    const float fMax = pAI->GetAttributeFloat("ChaseTimeMax", 3.0f);
    m_StateTimer.Start(fMin + BrainDraw() * (fMax - fMin));
    return EnterState(BRAINSTATE_CHASE);
}

int CAIBrain::BeginCloseIn()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || pAI->m_nTargetVisibility == TARGETVIS_FULL || pAI->CanSeePoint(&pAI->m_vTargetPos))
        return 0;
    if (!pAI->StartTask(AITASK_CHASE, nullptr, 0))
        return 0;
    return EnterState(BRAINSTATE_CLOSEIN);
}

int CAIBrain::BeginTaunt()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !VisibleTarget() || !pAI->StartTask(AITASK_TAUNT, nullptr, 0))
        return 0;
    return EnterState(BRAINSTATE_TAUNT);
}

int CAIBrain::BeginFeint()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    if (pAI->m_nTargetVisibility != TARGETVIS_NONE &&
        pAI->m_nTargetVisibility != TARGETVIS_PASTACTOR)
        return 0;
    if (pAI->CanSeePoint(&pAI->m_vTargetPos))
        return 0;
    const Vector P = ObjectPositionOf(pAI->m_hObject);
    const float c = 4.0f * std::sqrt(P.x * P.x + P.z * P.z);
    // The step covers what a dodge covers (the same movement).
    const float fStep = pAI->GetAttributeLength("DodgeDistMin", 100.0f) +
                        BrainDraw() * (pAI->GetAttributeLength("DodgeDistMax", 200.0f) -
                                       pAI->GetAttributeLength("DodgeDistMin", 100.0f));
    auto sideDistance = [&](int32_t nSide) { return nSide == 1 && c != 0.0f ? fStep : -fStep; };
    m_bCircleSide = crt::Rand() % 2;
    AITaskFeintParams params{sideDistance(m_bCircleSide), pAI->m_vTargetPos};
    if (!pAI->StartTask(AITASK_FEINT, &params, 0)) {
        m_bCircleSide = m_bCircleSide ? 0 : 1;
        params.fSide = sideDistance(m_bCircleSide);
        if (!pAI->StartTask(AITASK_FEINT, &params, 0))
            return 0;
    }
    return EnterState(BRAINSTATE_FEINT);
}

int CAIBrain::BeginFlee()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    AITaskFleeParams params{pAI->m_hTarget.m_hTarget, Vector{}, 10000.0f, 1};
    if (!pAI->StartTask(AITASK_FLEE, &params, 0))
        return 0;
    return EnterState(BRAINSTATE_FLEE);
}

int CAIBrain::BeginTakeCover(int bTowardTarget)
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return 0;
    ReleaseCoverNode();
    const Vector P = ObjectPositionOf(pAI->m_hObject);
    Vector vExtents{};
    g_pEngine->GetExtents(pAI->m_hObject, &vExtents);
    CPathNodeList nodes;
    g_PathMgr.FindNodesInRadius(P, pAI->GetSightRange(), &nodes,
                                PATHRADIUS_SORT | PATHRADIUS_CLEAR);
    const Vector t = VecSub(pAI->m_vTargetPos, P);
    for (const uint16_t nIndex : nodes) {
        const CPathNode* pNode = g_PathMgr.GetNode(nIndex);
        if (!pNode)
            continue;
        if (!(pNode->m_nFlags & (PATHFLAG_COVER | PATHFLAG_STRATEGIC)) ||
            (pNode->m_nFlags & PATHFLAG_LOCKED))
            continue;
        if (BoxesOverlap(VecSub(pNode->m_vPos, pNode->m_vDims),
                         VecAdd(pNode->m_vPos, pNode->m_vDims), VecSub(P, vExtents),
                         VecAdd(P, vExtents)))
            continue;
        const Vector w = VecSub(pNode->m_vPos, P);
        const float fDot = VecDot(w, t);
        if (bTowardTarget ? !(fDot >= 0.5f) : !(fDot <= 0.5f))
            continue;
        if (!(VecMagSqr(w) < VecMagSqr(t)))
            continue;
        if (pAI->IsLineClear(pNode->m_vPos, pAI->m_vTargetPos, nullptr, nullptr))
            continue;
        Vector vDest = pNode->m_vPos;
        if (!pAI->StartTask(AITASK_MOVETOPOINT, &vDest, 0))
            return 0;
        MarkCoverNode(nIndex);
        return EnterState(BRAINSTATE_TAKECOVER);
    }
    return 0;
}

int CAIBrain::BeginPain()
{
    if (!m_pAI || !m_pAI->StartTask(AITASK_PAIN, nullptr, 0))
        return 0;
    return EnterState(BRAINSTATE_PAIN);
}

int CAIBrain::BeginKnockBack(Vector* pVelocity)
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine || !pVelocity)
        return 0;
    if (!pAI->StartTask(AITASK_PAIN, nullptr, 0))
        return 0;
    // Entered first: a push during a knock-back leaves the state (its exit
    // takes the friction back) before this push's friction is set.
    EnterState(BRAINSTATE_KNOCKBACK);
    g_pEngine->ObjectOp10C(pAI->m_hObject, 5.0f);
    g_pEngine->GetVector13C(pAI->m_hObject, pVelocity);
    g_pEngine->SetVector134(pAI->m_hObject, VecScale(*pVelocity, 0.001f));
    return 1;
}

int CAIBrain::BeginWatch()
{
    if (!m_pAI)
        return 0;
    m_pAI->m_bRun = 0;
    m_pAI->m_Movement.SetFaceTarget(1, 1);
    return EnterState(BRAINSTATE_WATCH);
}

int CAIBrain::BeginHostage()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !CPlayer::FromHandle(pAI->m_hTarget.m_hTarget))
        return 0;
    if (!pAI->StartTask(AITASK_TAKENHOSTAGE, nullptr, 0))
        return 0;
    m_nAttackCount = 0;
    return EnterState(BRAINSTATE_HOSTAGE);
}

// ---- Update handlers -------------------------------------------------------------

void CAIBrain::UpdateWarning()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI || !pAI->IsTaskDone() || !pAI->TaskSucceeded())
        return;
    if (CActor* pTarget = TargetActor())
        pAI->SetAlliance(pTarget, 0);
    BackToMood();
}

void CAIBrain::UpdateAdvance()
{
    if (React())
        return;
    if (m_pAI && (m_StateTimer.IsDone() || m_pAI->IsTaskDone() || m_pAI->TaskSucceeded()))
        BackToMood();
}

void CAIBrain::UpdateAttack()
{
    --m_nAttackCount;
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    CActor* pTarget = TargetActor();
    if (m_nAttackCount > 0 && pAI->TaskSucceeded() && pTarget &&
        EdgeDistance(pAI->m_hObject, pTarget->m_hObject) <= pAI->m_fMaxAttackRange && pAI->Attack())
        return;
    BackToMood();
}

void CAIBrain::UpdateFire()
{
    BackToMood();
}

void CAIBrain::UpdateDodge()
{
    BackToMood();
}

void CAIBrain::UpdateFallBack()
{
    if (React())
        return;
    if (m_pAI && (m_pAI->IsTaskDone() || m_pAI->TaskSucceeded()))
        BackToMood();
}

void CAIBrain::UpdateCircle()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    if (!m_StateTimer.IsDone()) {
        if (!pAI->IsTaskDone())
            return;
        CAITask* pTask = pAI->m_pCurTask;
        if (pTask && pTask->Succeeded() && VisibleTarget()) {
            AITaskCircleParams params{CircleAngle(pAI, m_bCircleSide), pAI->m_vTargetPos};
            if (pTask->Start(pAI, &params))
                return;
        }
    }
    BackToMood();
}

void CAIBrain::UpdateChase()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    CActor* pTarget = VisibleTarget();
    if (pAI->IsTaskDone() || m_StateTimer.IsDone() ||
        (pTarget && EdgeDistance(pAI->m_hObject, pTarget->m_hObject) < pAI->m_fMaxAttackRange))
        BackToMood();
}

void CAIBrain::UpdateCloseIn()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (pAI && (pAI->IsTaskDone() || pAI->m_nTargetVisibility != TARGETVIS_NONE ||
                pAI->CanSeePoint(&pAI->m_vTargetPos)))
        BackToMood();
}

void CAIBrain::UpdateFeint()
{
    if (React())
        return;
    BackToMood();
}

void CAIBrain::UpdateFlee()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (pAI && (pAI->IsTaskDone() || pAI->TaskSucceeded() || !VisibleTarget()))
        BackToMood();
}

void CAIBrain::UpdateTakeCover()
{
    if (React())
        return;
    if (m_pAI && (m_pAI->IsTaskDone() || m_pAI->TaskSucceeded()))
        BackToMood();
}

void CAIBrain::ReenterMood()
{
    BackToMood();
}

void CAIBrain::UpdatePain()
{
    BackToMood();
}

void CAIBrain::UpdateKnockBack()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return;
    Vector v{};
    g_pEngine->GetVector130(pAI->m_hObject, &v);
    if (VecMagSqr(v) < 9.0f)
        BackToMood();
}

void CAIBrain::ExitKnockBack()
{
    if (m_pAI && g_pEngine)
        g_pEngine->ObjectOp10C(m_pAI->m_hObject, 0.0f);
}

void CAIBrain::UpdateWatch()
{
    React();
}

void CAIBrain::UpdateHostage()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    if (pAI->IsTaskDone()) {
        if (m_nAttackCount <= 2) {
            ++m_nAttackCount;
            if (!pAI->StartTask(AITASK_TAKENHOSTAGE, nullptr, 0))
                BeginMoodIdle();
        } else {
            BeginMoodIdle();
        }
        return;
    }
    // A target player that is gone counts as one without its gun.
    const CPlayer* pPlayer = CPlayer::FromHandle(pAI->m_hTarget.m_hTarget);
    if (!pPlayer || pPlayer->m_nHeldItem != kHeldItemGun)
        BeginMoodIdle();
}

// ---- Reactions to incoming talents ---------------------------------------------------

int IncomingTalentHandles(const CAIBase& ai, ObjHandle* pOut, int nMax)
{
    int n = 0;
    auto pos = ai.m_IncomingTalents.GetHeadPosition();
    while (pos && n < nMax) {
        const CILink* pLink = ai.m_IncomingTalents.GetNext(pos);
        if (pLink && pLink->m_hTarget)
            pOut[n++] = pLink->m_hTarget;
    }
    return n;
}

int CAIBrain::ReactToTalents()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || pAI->m_IncomingTalents.IsEmpty())
        return 0;
    // Copy the handles first: a reaction may refill the list.
    ObjHandle aTalents[kAIMaxIncomingTalents];
    const int nTalents = IncomingTalentHandles(*pAI, aTalents, kAIMaxIncomingTalents);
    if (nTalents == 0)
        return 0;
    if (CSpellInst* pFirst = CSpellInst::FromHandle(aTalents[0])) {
        if (CPlayer::FromHandle(pFirst->m_hOwner.m_hTarget) &&
            m_CounterTalent.m_hTarget != aTalents[0]) {
            m_CounterTalent.Link(pAI->m_hObject, aTalents[0]);
            if (pAI->RespondSpell())
                return 1;
        }
    }
    for (int i = 0; i < nTalents && m_pAI; ++i) {
        if (CSpellInst* pInstance = CSpellInst::FromHandle(aTalents[i]))
            if (ReactToTalent(pInstance))
                return 1;
    }
    return 0;
}

int CAIBrain::ReactToTalent(CSpellInst* pInstance)
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !pInstance || pAI->m_bInvulnerable)
        return 0;
    const ObjHandle hInstance = pInstance->m_hObject;
    const CSpellDef* pDef = pInstance->GetDef();
    const float fThreat = pAI->GetTalentThreat(hInstance);
    if (fThreat == 0.0f || !pDef || pDef->m_sKey == "MindsEye" ||
        CActor::IsSpellFriendly(pAI->m_hObject, hInstance))
        return 0;

    struct Ranked {
        float fKey;
        CActionProfile* pProfile;
    };
    Ranked ranked[kMaxRankedProfiles];
    int nRanked = 0;
    int nSeen = 0;
    for (auto* p = pAI->m_ActionProfiles.First(); p && nSeen < kMaxRankedProfiles;
         p = p->m_pNext, ++nSeen) {
        CActionProfile* pProfile = p->m_Value;
        if (!pProfile || pProfile->fB == 0.0f)
            continue;
        const float s = -pAI->ScoreActionProfile(pProfile, hInstance, fThreat);
        const float fKey = BrainDraw() * pProfile->fB * s;
        if (fKey < 0.0f)
            ranked[nRanked++] = Ranked{fKey, pProfile};
    }
    std::stable_sort(ranked, ranked + nRanked,
                     [](const Ranked& a, const Ranked& b) { return a.fKey < b.fKey; });

    for (int i = 0; i < nRanked; ++i) {
        if (!m_pAI)
            return 0;
        CActionProfile* pProfile = ranked[i].pProfile;
        switch (pProfile->nType) {
        case ACTIONPROFILE_NONE: return 0;
        case ACTIONPROFILE_CAST: {
            const CSpellDef* pTalent = pProfile->pTalent;
            if (!pTalent)
                break;
            const ObjHandle hTarget = pTalent->m_nSpellType != SPELLTYPE_SELF
                                          ? pInstance->m_hCaster.m_hTarget
                                          : pAI->m_hObject;
            if (pTalent->m_dwSpellBits & SPELLBIT_SHIELD) {
                const float fChance = 1.0f / (TimerSecondsLeft(m_ShieldTimer) + 1.0f);
                if (BrainDraw() >= fChance) {
                    if (pAI->GetAttributeString("ActionAvoidSpell", "0.5 0.5") == "0.0 0.0" &&
                        pAI->GetAttributeString("ActionFleeSpell", "0.5 0.5") == "0.0 0.0")
                        return 1;
                    break;
                }
                m_ShieldTimer.Start(pAI->m_fShieldTime);
            }
            if (pTalent->m_dwSpellBits & (SPELLBIT_SELF | SPELLBIT_CASTER_HEALTH)) {
                const float fChance = 1.0f / (TimerSecondsLeft(m_HealTimer) + 1.0f);
                if (BrainDraw() >= fChance)
                    break;
                m_HealTimer.Start(pAI->m_fHealTime);
            }
            if (pTalent->m_dwSpellBits & SPELLBIT_SUPPRESSION) {
                if ((pTalent->m_nTotem != pDef->m_nTotem && pTalent->m_sKey != "PsiSuppressant") ||
                    m_CounterTalent.m_hTarget == hInstance)
                    return 1;
                if (BrainDraw() > 0.5f)
                    return 1;
                m_CounterTalent.Link(pAI->m_hObject, hInstance);
            }
            AITaskCastParams params{pTalent->m_sKey.c_str(), hTarget, Vector{}, 0};
            if (pAI->StartTask(AITASK_CAST, &params, 0))
                return 1;
            break;
        }
        case ACTIONPROFILE_AVOID:
        case ACTIONPROFILE_FLEE: {
            if (m_nMood == AIMOOD_HOLD || m_nMood == AIMOOD_IDLE ||
                pDef->m_nSpellType == SPELLTYPE_TARGETING)
                return 0;
            auto pos = pAI->m_AffectingSpells.GetHeadPosition();
            while (pos) {
                const CILink* pLink = pAI->m_AffectingSpells.GetNext(pos);
                const CSpellInst* pActing =
                    pLink ? CSpellInst::FromHandle(pLink->m_hTarget) : nullptr;
                if (pActing && pActing->GetDef() &&
                    (pActing->GetDef()->m_dwSpellBits & SPELLBIT_TARGET_SPEED))
                    return 0;
            }
            if (pProfile->nType == ACTIONPROFILE_AVOID) {
                if (BeginDodge(hInstance))
                    return 1;
            } else {
                if (pAI->m_hTarget.m_hTarget != hInstance)
                    pAI->SetTarget(hInstance, 0);
                if (BeginFlee())
                    return 1;
            }
            break;
        }
        default: break;
        }
    }
    return 0;
}
