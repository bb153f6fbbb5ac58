#include "AI/AIMovement.h"

#include "AI/AIBase.h"
#include "AI/AIUtilities.h"
#include "AI/PathMgr.h"
#include "Framework/ObjectQueries.h"
#include "Framework/SaveGuard.h"
#include "Framework/VectorOps.h"
#include "Level/Camera.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellInst.h"

#include <runtime/CrtRandom.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSource = "AIMovement";
// Radius of the start and goal node searches of a walk.
constexpr float kNodeSearchRadius = 1000.0f;
// The detour's turn per test step, slightly below a quarter turn's half.
constexpr float kDetourAngle = 0.7853975f;
constexpr float kTwoPi = 6.2831855f;
// Bytes of one saved route entry.
constexpr uint32_t kRouteEntryBytes = 2;

Vector PosOf(ObjHandle hObject)
{
    return AIPositionOf(hObject);
}
Vector PosOf(const CAIBase* pAI)
{
    return AIPositionOf(pAI->m_hObject);
}
Vector DimsOf(const CAIBase* pAI)
{
    Vector v{};
    g_pEngine->GetExtents(pAI->m_hObject, &v);
    return v;
}

float HorizMagSqr(const Vector& v)
{
    return v.x * v.x + v.z * v.z;
}
float HorizDistSqr(const Vector& a, const Vector& b)
{
    return HorizMagSqr(VecSub(a, b));
}

// The point lies in the column of the box P +- E: inside it on x and z
// (edges included), at any height. A walk has reached its goal there: an
// upright character walks level, so a goal above or below its box is as
// near as walking brings it (and walking on would only circle the goal).
bool InColumn(const Vector& vPoint, const Vector& P, const Vector& E)
{
    return vPoint.x >= P.x - E.x && vPoint.x <= P.x + E.x && vPoint.z >= P.z - E.z &&
           vPoint.z <= P.z + E.z;
}
// The point lies in the box P +- E, edges included.
bool InsideBox(const Vector& vPoint, const Vector& P, const Vector& E)
{
    return InColumn(vPoint, P, E) && vPoint.y >= P.y - E.y && vPoint.y <= P.y + E.y;
}
// The boxes P +- E and Q +- D overlap (strictly, on every axis).
bool Overlap(const Vector& P, const Vector& E, const Vector& Q, const Vector& D)
{
    return BoxesOverlap(VecSub(P, E), VecAdd(P, E), VecSub(Q, D), VecAdd(Q, D));
}

// The flee's re-check delay, 0.25 to 0.5 s.
float FleeRecheckDelay()
{
    return (static_cast<float>(crt::Rand()) / 32767.0f + 1.0f) * 0.25f;
}
// The move-to-object's wait, 0.1 to 0.2 s.
float ObjectWaitDelay()
{
    return (static_cast<float>(crt::Rand()) / 32767.0f + 1.0f) * 0.1f;
}

float FrameSeconds()
{
    return g_pEngine ? g_pEngine->GetFrameSeconds() : 0.0f;
}

void PlayIdle(CAIBase* pAI)
{
    pAI->SetAnimation(pAI->GetIdleAnim(), 1, 1.0f);
    pAI->m_Movement.SetSpeedScale(0.0f);
}
void PlayWalk(CAIBase* pAI)
{
    pAI->SetAnimation(pAI->GetWalkAnim(), 1, 1.0f);
}

// Runs a sub-state's three frame operations.
void RunState(CAIState& state)
{
    state.Update();
    state.UpdateState();
    state.PostUpdate();
}

// A guard word read back; a mismatch is printed under "debuglevel".
void Guard(MessageHandle hRead, int nLine)
{
    ReadSaveGuard(hRead, kSource, nLine);
}

// Links a loaded target with the state's character as owner.
void RelinkTarget(CILink& link, const CAIState& state, ObjHandle hTarget)
{
    const ObjHandle hOwner = state.m_pAI ? state.m_pAI->m_hObject : 0;
    link.Link(hOwner, hOwner ? hTarget : 0);
}

// Faces the walk's waypoint. A goal above or below the character's box is
// faced level: the character, upright, can face no other way, and walking
// brings it no nearer in height (it arrives in the goal's column). Faced
// with its tilt, the turn (about the vertical only) would go into the tilt
// and the speed, scaled by the facing's cosine, would fade; near the
// goal's column, where the tilt nears the vertical, the character all but
// stopped turning and moving, and circled the column.
void FaceWaypoint(CAIStatePathFind& walk, int bFast)
{
    CAIBase* pAI = walk.m_pAI;
    if (!pAI || !g_pEngine)
        return;
    const Vector P = PosOf(pAI);
    Vector vPoint = walk.m_vWaypoint;
    if (walk.m_Route.IsEmpty() && std::fabs(vPoint.y - P.y) > DimsOf(pAI).y)
        vPoint.y = P.y;
    pAI->m_Movement.FacePoint(vPoint, bFast);
}

}  // namespace

// ============================================================================
// Path following
// ============================================================================

CAIStatePathFind::CAIStatePathFind()
    : m_vGoal{},
      m_vLastPos{},
      m_vWaypoint{},
      m_vStep{},
      m_bFailed(0),
      m_bDone(0),
      m_bNewRoute(0),
      m_bObstructed(0),
      m_bBadRoute(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(PATHSTATE_WALK, &CAIStatePathFind::Walking, nullptr);
        s_StateMap.Set(PATHSTATE_BUMPPAUSE, &CAIStatePathFind::BumpPause, nullptr);
        s_StateMap.Set(PATHSTATE_DETOUR, &CAIStatePathFind::Detouring, nullptr);
        s_StateMap.DeclareStates(PATHSTATE_INITIAL + 1);
    }
    m_nState = PATHSTATE_INITIAL;
}

CAIStatePathFind::~CAIStatePathFind()
{
    m_Route.RemoveAll();
    m_GoalLink.Link(0, 0);
}

void CAIStatePathFind::Update()
{
    m_bDone = 0;
    m_bFailed = 0;
}

void CAIStatePathFind::Fail()
{
    m_bDone = 1;
    m_bFailed = 1;
}

int CAIStatePathFind::Start(CAIBase* pAI, const void* pParams)
{
    CAIState::Start(pAI, pParams);
    if (!pParams || !pAI || !g_pEngine)
        return 0;
    const Params& params = *static_cast<const Params*>(pParams);
    m_bFailed = 0;
    m_bDone = 0;
    m_bObstructed = 0;
    m_bBadRoute = 0;

    m_GoalLink.Link(pAI->m_hObject, params.hObject);
    m_vGoal = m_GoalLink.m_hTarget ? PosOf(m_GoalLink.m_hTarget) : params.vPoint;
    pAI->m_Motion.SetUpright(true);

    const Vector P = PosOf(pAI);
    const float e = VecDistSqr(P, m_vGoal);
    // The first node near each end that has edges and lies no farther from
    // its end than the character is from the goal.
    auto nearestUsable = [&](const Vector& vEnd) -> uint16_t {
        g_PathMgr.FindNodesInRadius(vEnd, kNodeSearchRadius, &m_Near,
                                    PATHRADIUS_SORT | PATHRADIUS_CLEAR);
        for (uint16_t nIndex : m_Near) {
            const CPathNode* pNode = g_PathMgr.GetNode(nIndex);
            if (pNode && pNode->m_pEdges && VecDistSqr(pNode->m_vPos, vEnd) <= e)
                return nIndex;
        }
        return PATHNODE_NONE;
    };
    const uint16_t nStart = nearestUsable(P);
    const uint16_t nGoal = nearestUsable(m_vGoal);
    if (nStart != PATHNODE_NONE && nGoal != PATHNODE_NONE) {
        if (!g_PathMgr.FindPath(nStart, nGoal, &m_Route))
            m_Route.RemoveAll();
    } else {
        m_Route.RemoveAll();
    }

    m_bNewRoute = 1;
    return FollowOrDetour();
}

int CAIStatePathFind::FollowOrDetour()
{
    if (FollowRoute())
        return 1;
    if (m_bBadRoute)
        return 0;
    return Detour();
}

int CAIStatePathFind::FollowRoute()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return 0;
    if (m_GoalLink.m_hTarget)
        m_vGoal = PosOf(m_GoalLink.m_hTarget);

    const Vector P = PosOf(pAI);
    const Vector E = DimsOf(pAI);
    while (!m_Route.IsEmpty()) {
        const CPathNode* pNode = g_PathMgr.GetNode(m_Route.GetHead());
        if (!pNode) {
            // A saved route naming a node this graph lacks ends the walk.
            m_bBadRoute = 1;
            m_Route.RemoveAll();
            Fail();
            return 0;
        }
        m_vWaypoint = pNode->m_vPos;
        if (Overlap(P, E, pNode->m_vPos, pNode->m_vDims)) {
            m_Route.RemoveHead();
            continue;
        }
        if (m_bNewRoute) {
            Vector vNext = m_vGoal;
            for (int i = 1; i < m_Route.GetCount(); ++i) {
                if (const CPathNode* pNext = g_PathMgr.GetNode(m_Route[i])) {
                    vNext = pNext->m_vPos;
                    break;
                }
            }
            const Vector vToNode = AIUnitOrZero(VecSub(pNode->m_vPos, P));
            const Vector vOnward = AIUnitOrZero(VecSub(vNext, pNode->m_vPos));
            // The node lies behind the character and the way on is in sight.
            if (VecDot(vToNode, vOnward) < -0.5f && pAI->CanSeePoint(&vNext)) {
                m_Route.RemoveHead();
                m_bNewRoute = 0;
                continue;
            }
        }
        break;
    }
    m_bNewRoute = 0;
    if (m_Route.IsEmpty())
        m_vWaypoint = m_vGoal;
    m_vLastPos = P;

    CAIStateMovement& movement = pAI->m_Movement;
    const bool bArrived =
        m_Route.IsEmpty() ? InColumn(m_vWaypoint, P, E) : InsideBox(m_vWaypoint, P, E);
    if (!bArrived) {
        FaceWaypoint(*this, 0);
        const float fSpeed = movement.GetCurrentSpeed();
        m_vStep = VecScale(movement.m_vWantedFacing, FrameSeconds() * fSpeed);
        if (!pAI->CanMoveTo(P, VecAdd(P, m_vStep), pAI->m_bCheckFloor, 0))
            return 0;
        PlayWalk(pAI);
        movement.SetSpeedScale(fSpeed);
    } else {
        m_bObstructed = 0;
        m_bDone = 1;
        movement.SetSpeedScale(0.0f);
        m_Route.RemoveAll();
    }
    m_ReachTimer.m_fDuration = 0.0f;
    SetState(PATHSTATE_WALK);
    return 1;
}

void CAIStatePathFind::Walking()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return;
    CAIStateMovement& movement = pAI->m_Movement;
    PlayWalk(pAI);
    Vector P = PosOf(pAI);
    const Vector E = DimsOf(pAI);
    Vector vMoved = VecSub(P, m_vLastPos);

    // Gone past the waypoint within the frame: onto the waypoint.
    if (HorizDistSqr(m_vLastPos, m_vWaypoint) <= HorizMagSqr(vMoved)) {
        g_pEngine->MoveObjectTo(pAI->m_hObject, m_vWaypoint);
        P = PosOf(pAI);
        vMoved = VecSub(P, m_vLastPos);
    }

    if (m_Route.IsEmpty()) {
        if (m_GoalLink.m_hTarget)
            m_vGoal = PosOf(m_GoalLink.m_hTarget);
        m_vWaypoint = m_vGoal;
        if (InColumn(m_vGoal, P, E)) {
            m_bObstructed = 0;
            m_bDone = 1;
            return;
        }
    } else {
        const CPathNode* pNode = g_PathMgr.GetNode(m_Route.GetHead());
        if (!pNode) {
            m_Route.RemoveAll();
            Fail();
            return;
        }
        if (Overlap(P, E, m_vWaypoint, pNode->m_vDims)) {
            m_bObstructed = 0;
            m_Route.RemoveHead();
            if (!FollowOrDetour())
                Fail();
            return;
        }
    }

    // Stuck: less than half the expected step, more than 60 degrees off it.
    if (VecMagSqr(m_vStep) * 0.25f > VecMagSqr(vMoved)) {
        if (VecDot(AIUnitOrZero(vMoved), AIUnitOrZero(m_vStep)) < 0.5f) {
            if (m_bObstructed)
                Fail();
            else
                OnBump();
            return;
        }
    }

    FaceWaypoint(*this, 0);
    m_vLastPos = P;
    const float fSpeed = movement.GetCurrentSpeed();
    m_vStep = VecScale(movement.m_vWantedFacing, FrameSeconds() * fSpeed);

    if (m_ReachTimer.IsDone()) {
        m_ReachTimer.Start(pAI->GetAttributeFloat("CanReachPointTime", 0.1f));
        if (!pAI->CanMoveTo(P, VecAdd(P, m_vStep), pAI->m_bCheckFloor, 0)) {
            if (!m_bObstructed && Detour())
                return;
            Fail();
            return;
        }
    }
    movement.SetSpeedScale(fSpeed);
}

int CAIStatePathFind::OnBump()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return 0;
    const Vector P = PosOf(pAI);
    const Vector E = DimsOf(pAI);
    const float r = std::sqrt(E.x * E.x + E.z * E.z);
    const Vector vProbe = VecAdd(P, VecScale(pAI->m_Movement.m_vWantedFacing, 2.0f * r));

    const CSegmentTest test{P, vProbe, INTERSECT_OBJECTS | INTERSECT_SOLIDONLY, nullptr, nullptr};
    CHitResult hit{};
    if (g_pEngine->TestSegment(test, &hit) && hit.m_hObject) {
        // During a cinematic a talent's object in the way is cleared.
        if (g_nActiveCameras > 0)
            RemoveSpellObject(hit.m_hObject);
        if (!ObjectDerivesFrom(hit.m_hObject, "CActor") && !pAI->m_bStrictPath)
            return Detour();
    }

    // Something that may step aside: wait.
    SetState(PATHSTATE_BUMPPAUSE);
    m_PauseTimer.Start(AIRandomBetween(pAI->GetAttributeFloat("BumpPauseTimeMin", 0.5f),
                                       pAI->GetAttributeFloat("BumpPauseTimeMax", 1.0f)));
    PlayIdle(pAI);
    m_bObstructed = 1;
    return 1;
}

void CAIStatePathFind::BumpPause()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !m_PauseTimer.IsDone())
        return;
    if (pAI->m_bStrictPath) {
        // Retried every frame until the way is free; the walk goes on.
        if (!FollowRoute() && !m_bBadRoute)
            m_bFailed = 1;
        return;
    }
    if (!Detour())
        Fail();
}

int CAIStatePathFind::TestStep(const Vector& vFrom, float fDist, float fYaw)
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return 0;
    Rotation rRot;
    g_pEngine->GetOrientation(pAI->m_hObject, &rRot);
    g_pEngine->YawRotation(&rRot, fYaw);
    Vector vUp, vRight, vForward;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
    const Vector vTo = VecAdd(vFrom, VecScale(vForward, fDist));
    if (!pAI->CanMoveTo(vFrom, vTo, pAI->m_bCheckFloor, 0))
        return 0;
    const Vector vBeyond = VecAdd(vTo, *pAI->m_Motion.GetDirection());
    return pAI->CanMoveTo(vTo, vBeyond, 0, 0);
}

int CAIStatePathFind::Detour()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return 0;
    if (pAI->m_bStrictPath)
        return OnBump();

    const Vector P = PosOf(pAI);
    const Vector E = DimsOf(pAI);
    const Vector R = *pAI->m_Motion.GetRight();
    const float r = std::sqrt(E.x * E.x + E.z * E.z);
    const float D = 2.0f * r;

    const float fSide = VecDot(VecSub(m_vWaypoint, P), R);
    float s = 1.0f;
    if (fSide >= 0.01f)
        s = 1.0f;
    else if (fSide < -0.01f)
        s = -1.0f;
    else
        s = (crt::Rand() % 2 == 0) ? 1.0f : -1.0f;

    bool bFound = false;
    float fYaw = 0.0f;
    for (int k = 1; k <= 3 && !bFound; ++k) {
        fYaw = static_cast<float>(k) * s * kDetourAngle;
        if (TestStep(P, D, fYaw)) {
            bFound = true;
            break;
        }
        s = -s;
        fYaw = static_cast<float>(k) * s * kDetourAngle;
        if (TestStep(P, D, fYaw)) {
            bFound = true;
            break;
        }
        s = -s;
    }
    if (!bFound) {
        Fail();
        return 0;
    }

    // Walk to the end of the test step that passed, on the side that is free.
    Rotation rRot;
    g_pEngine->GetOrientation(pAI->m_hObject, &rRot);
    g_pEngine->YawRotation(&rRot, fYaw);
    Vector vUp, vRight, vForward;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
    m_vWaypoint = VecAdd(P, VecScale(vForward, D));

    CAIStateMovement& movement = pAI->m_Movement;
    PlayWalk(pAI);
    FaceWaypoint(*this, 1);
    const float fSpeed = pAI->GetMoveSpeed();
    movement.SetSpeedScale(fSpeed);
    m_vLastPos = P;
    m_vStep = VecScale(movement.m_vWantedFacing, FrameSeconds() * fSpeed);
    SetState(PATHSTATE_DETOUR);
    m_bObstructed = 1;
    return 1;
}

void CAIStatePathFind::Detouring()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return;
    CAIStateMovement& movement = pAI->m_Movement;
    PlayWalk(pAI);
    const Vector P = PosOf(pAI);
    const Vector E = DimsOf(pAI);
    const Vector vTo = VecSub(m_vWaypoint, m_vLastPos);
    const Vector vMoved = VecSub(P, m_vLastPos);

    if (HorizMagSqr(vTo) > HorizMagSqr(vMoved) && !InsideBox(m_vWaypoint, P, E)) {
        // The stuck test only once the character faces its way.
        if (VecMagSqr(m_vStep) * 0.25f > VecMagSqr(vMoved) &&
            VecDot(*pAI->m_Motion.GetDirection(), movement.m_vWantedFacing) > 0.9f) {
            if (VecDot(AIUnitOrZero(vMoved), AIUnitOrZero(m_vStep)) < 0.5f) {
                Fail();
                return;
            }
        }
        FaceWaypoint(*this, 1);
        m_vLastPos = P;
        const float fSpeed = movement.GetCurrentSpeed();
        m_vStep = VecScale(movement.m_vWantedFacing, FrameSeconds() * fSpeed);
        if (pAI->CanMoveTo(P, VecAdd(P, m_vStep), 0, 0))
            movement.SetSpeedScale(fSpeed);
        else
            OnBump();
        return;
    }
    // The detour point is reached.
    if (!FollowRoute())
        Fail();
}

bool CAIStatePathFind::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAIState::Save(hWrite, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteVector(hWrite, m_vGoal);
    e->WriteVector(hWrite, m_vLastPos);
    e->WriteVector(hWrite, m_vWaypoint);
    e->WriteVector(hWrite, m_vStep);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bFailed));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bDone));
    e->WriteObject(hWrite, m_GoalLink.m_hTarget);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bNewRoute));
    m_PauseTimer.Save(hWrite);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bObstructed));
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_Route.GetCount()));
    for (uint16_t nIndex : m_Route)
        e->WriteWord(hWrite, nIndex);
    m_ReachTimer.Save(hWrite);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIStatePathFind::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAIState::Load(hRead, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    Guard(hRead, __LINE__);
    e->ReadVector(hRead, &m_vGoal);
    e->ReadVector(hRead, &m_vLastPos);
    e->ReadVector(hRead, &m_vWaypoint);
    e->ReadVector(hRead, &m_vStep);
    m_bFailed = e->ReadByte(hRead);
    m_bDone = e->ReadByte(hRead);
    RelinkTarget(m_GoalLink, *this, e->ReadObject(hRead));
    m_bNewRoute = e->ReadByte(hRead);
    m_PauseTimer.Load(hRead);
    m_bObstructed = e->ReadByte(hRead);
    m_bBadRoute = 0;
    m_Route.RemoveAll();
    const uint32_t nCount = e->ReadDWord(hRead);
    if (nCount > kAIMaxSavedRoute ||
        static_cast<uint64_t>(nCount) * kRouteEntryBytes > e->GetMessageBytesLeft(hRead)) {
        e->ConsolePrintf("SaveGame load function error: route of %u nodes. (%s::%d)", nCount,
                         kSource, __LINE__);
        return false;
    }
    m_Route.Reserve(nCount);
    for (uint32_t i = 0; i < nCount; ++i)
        m_Route.AddTail(e->ReadWord(hRead));
    m_ReachTimer.Load(hRead);
    Guard(hRead, __LINE__);
    return true;
}

// ============================================================================
// Flee
// ============================================================================

CAIStateFlee::CAIStateFlee()
    : m_bFromObject(0),
      m_vFleePoint{},
      m_bDone(0),
      m_bFailed(0),
      m_fDistance(0.0f),
      m_vFleeNode{}
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(FLEESTATE_HOLD, &CAIStateFlee::Holding, nullptr);
        s_StateMap.Set(FLEESTATE_TONODE, &CAIStateFlee::ToNode, nullptr);
        s_StateMap.Set(FLEESTATE_RUNAWAY, &CAIStateFlee::Running, nullptr);
        s_StateMap.DeclareStates(FLEESTATE_INITIAL + 1);
    }
    m_nState = FLEESTATE_INITIAL;
}

CAIStateFlee::~CAIStateFlee()
{
    m_FleeLink.Link(0, 0);
}

Vector CAIStateFlee::ThreatPos() const
{
    return m_bFromObject ? PosOf(m_FleeLink.m_hTarget) : m_vFleePoint;
}

int CAIStateFlee::Start(CAIBase* pAI, const void* pParams)
{
    CAIState::Start(pAI, pParams);
    if (!pParams || !pAI)
        return 0;
    const Params& params = *static_cast<const Params*>(pParams);
    if (params.hObject) {
        m_FleeLink.Link(pAI->m_hObject, params.hObject);
        m_bFromObject = 1;
    } else {
        m_FleeLink.Link(pAI->m_hObject, 0);
        m_vFleePoint = params.vPoint;
        m_bFromObject = 0;
    }
    m_fDistance = params.fDistance;
    m_bDone = 0;
    m_bFailed = 0;
    if (SelectFleeNode())
        return 1;
    Hold();
    return 0;
}

void CAIStateFlee::Update()
{
    if (ThreatGone())
        m_bDone = 1;
}

int CAIStateFlee::SelectFleeNode()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return 0;
    if (ThreatGone()) {
        m_bDone = 1;
        return 0;
    }
    SetState(FLEESTATE_TONODE);
    m_bFailed = 0;

    const Vector P = PosOf(pAI);
    const Vector E = DimsOf(pAI);
    const Vector T = ThreatPos();
    g_PathMgr.FindNodesInRadius(P, m_fDistance, &m_Nodes, PATHRADIUS_SORT | PATHRADIUS_CLEAR);

    // Exit nodes first, nearest first, no nearer the threat than the character.
    const CPathNode* pChosen = nullptr;
    for (uint16_t nIndex : m_Nodes) {
        const CPathNode* pNode = g_PathMgr.GetNode(nIndex);
        if (!pNode || !(pNode->m_nFlags & PATHFLAG_EXIT) ||
            Overlap(pNode->m_vPos, pNode->m_vDims, P, E))
            continue;
        if (HorizDistSqr(pNode->m_vPos, T) >= HorizDistSqr(pNode->m_vPos, P)) {
            pChosen = pNode;
            break;
        }
    }
    // Else, farthest first, a node within 120 degrees of the way away.
    if (!pChosen) {
        const Vector vAway = AIUnitOrZero(VecSub(P, T));
        for (int i = m_Nodes.GetCount() - 1; i >= 0; --i) {
            const CPathNode* pNode = g_PathMgr.GetNode(m_Nodes[i]);
            if (!pNode)
                continue;
            if (VecDot(AIUnitOrZero(VecSub(pNode->m_vPos, P)), vAway) >= -0.5f &&
                !Overlap(pNode->m_vPos, pNode->m_vDims, P, E)) {
                pChosen = pNode;
                break;
            }
        }
    }
    m_Timer.m_fDuration = 0.0f;
    if (pChosen) {
        m_vFleeNode = pChosen->m_vPos;
        const CAIStatePathFind::Params walk{m_vFleeNode, 0};
        if (pAI->m_Movement.m_PathFind.Start(pAI, &walk))
            return 1;
    }
    return RunAway();
}

int CAIStateFlee::RunAway()
{
    CAIBase* pAI = m_pAI;
    SetState(FLEESTATE_RUNAWAY);
    if (!pAI)
        return 0;
    if (ThreatGone()) {
        m_bDone = 1;
        return 0;
    }
    const Vector P = PosOf(pAI);
    const Vector vDest = VecAdd(P, VecScale(AIUnitOrZero(VecSub(P, ThreatPos())), m_fDistance));
    m_Timer.Start(FleeRecheckDelay());
    m_bFailed = 0;
    const CAIStatePathFind::Params walk{vDest, 0};
    return pAI->m_Movement.m_PathFind.Start(pAI, &walk) ? 1 : 0;
}

int CAIStateFlee::Hold()
{
    SetState(FLEESTATE_HOLD);
    if (m_pAI)
        PlayIdle(m_pAI);
    m_bFailed = 0;
    m_Timer.Start(FleeRecheckDelay());
    return 1;
}

void CAIStateFlee::Holding()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !m_Timer.IsDone())
        return;
    const Vector P = PosOf(pAI);
    if (HorizDistSqr(P, pAI->m_vTargetPos) < m_fDistance * m_fDistance) {
        if (!SelectFleeNode())
            Hold();
    } else {
        m_Timer.Start(FleeRecheckDelay());
    }
}

void CAIStateFlee::ToNode()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    CAIStatePathFind& walk = pAI->m_Movement.m_PathFind;
    RunState(walk);
    if (walk.IsDone() && walk.m_bFailed) {
        if (!RunAway())
            Hold();
        return;
    }
    const Vector P = PosOf(pAI);
    if (InColumn(m_vFleeNode, P, DimsOf(pAI))) {
        if (!SelectFleeNode())
            Hold();
    } else if (m_Timer.IsDone()) {
        if (HorizDistSqr(P, pAI->m_vTargetPos) <= m_fDistance * m_fDistance)
            m_Timer.Start(FleeRecheckDelay());
        else
            Hold();
    }
}

void CAIStateFlee::Running()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    if (ThreatGone()) {
        m_bDone = 1;
        return;
    }
    CAIStatePathFind& walk = pAI->m_Movement.m_PathFind;
    RunState(walk);
    if (walk.IsDone() && walk.m_bFailed) {
        Hold();
        return;
    }
    const Vector P = PosOf(pAI);
    const Vector d = VecSub(P, ThreatPos());
    if (m_Timer.IsDone()) {
        if (HorizMagSqr(d) > m_fDistance * m_fDistance) {
            Hold();
            return;
        }
        m_Timer.Start(FleeRecheckDelay());
    }
    // Keep heading away from the threat.
    walk.m_vGoal = VecAdd(P, VecScale(AIUnitOrZero(d), m_fDistance));
}

bool CAIStateFlee::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAIState::Save(hWrite, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bFromObject));
    e->WriteObject(hWrite, m_FleeLink.m_hTarget);
    e->WriteVector(hWrite, m_vFleePoint);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bDone));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bFailed));
    e->WriteFloat(hWrite, m_fDistance);
    m_Timer.Save(hWrite);
    e->WriteVector(hWrite, m_vFleeNode);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIStateFlee::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAIState::Load(hRead, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    Guard(hRead, __LINE__);
    m_bFromObject = e->ReadByte(hRead);
    RelinkTarget(m_FleeLink, *this, e->ReadObject(hRead));
    e->ReadVector(hRead, &m_vFleePoint);
    m_bDone = e->ReadByte(hRead);
    m_bFailed = e->ReadByte(hRead);
    m_fDistance = e->ReadFloat(hRead);
    m_Timer.Load(hRead);
    e->ReadVector(hRead, &m_vFleeNode);
    Guard(hRead, __LINE__);
    return true;
}

// ============================================================================
// Move to object
// ============================================================================

CAIStateMoveToObject::CAIStateMoveToObject()
    : m_bDone(0),
      m_bFailed(0),
      m_vDest{},
      m_vLastDest{},
      m_Rotation{},
      m_fMinDist(0.0f),
      m_fMaxDist(0.0f),
      m_bUseRotation(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(MTOSTATE_MOVE, &CAIStateMoveToObject::Moving, nullptr);
        s_StateMap.Set(MTOSTATE_WAIT, &CAIStateMoveToObject::Waiting, nullptr);
        s_StateMap.DeclareStates(MTOSTATE_INITIAL + 1);
    }
    m_nState = MTOSTATE_INITIAL;
}

CAIStateMoveToObject::~CAIStateMoveToObject()
{
    m_ObjectLink.Link(0, 0);
}

int CAIStateMoveToObject::Start(CAIBase* pAI, const void* pParams)
{
    CAIState::Start(pAI, pParams);
    if (!pParams || !pAI)
        return 0;
    const Params& params = *static_cast<const Params*>(pParams);
    m_bDone = 0;
    m_bFailed = 0;
    m_Rotation = params.rRot;
    m_fMinDist = params.fMinDist;
    m_fMaxDist = params.fMaxDist;
    m_bUseRotation = params.bUseRotation;
    m_ObjectLink.Link(pAI->m_hObject, params.hObject);
    return m_ObjectLink.m_hTarget ? Repath() : 0;
}

void CAIStateMoveToObject::ComputeDest()
{
    const ObjHandle hObject = m_ObjectLink.m_hTarget;
    if (!hObject || !m_pAI || !g_pEngine)
        return;
    const Vector O = PosOf(hObject);
    const float fMid = m_fMinDist + (m_fMaxDist - m_fMinDist) * 0.5f;
    if (m_bUseRotation) {
        Vector vUp, vRight, vForward;
        g_pEngine->RotationAxes(m_Rotation, &vUp, &vRight, &vForward);
        const Vector vOffset = VecScale(vForward, fMid);
        Rotation rObject;
        g_pEngine->GetOrientation(hObject, &rObject);
        g_pEngine->RotationAxes(rObject, &vUp, &vRight, &vForward);
        m_vDest =
            VecAdd(O, VecAdd(VecScale(vRight, vOffset.x),
                             VecAdd(VecScale(vUp, vOffset.y), VecScale(vForward, vOffset.z))));
    } else {
        m_vDest = VecAdd(O, VecScale(AIUnitOrZero(VecSub(PosOf(m_pAI), O)), fMid));
    }
}

int CAIStateMoveToObject::Repath()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    if (!m_ObjectLink.m_hTarget) {
        m_bDone = 1;
        return 0;
    }
    ComputeDest();
    m_bFailed = 0;
    const CAIStatePathFind::Params walk{m_vDest, 0};
    if (!pAI->m_Movement.m_PathFind.Start(pAI, &walk))
        return 0;
    SetState(MTOSTATE_MOVE);
    return 1;
}

void CAIStateMoveToObject::Wait()
{
    SetState(MTOSTATE_WAIT);
    if (m_pAI)
        PlayIdle(m_pAI);
    m_Timer.Start(ObjectWaitDelay());
    m_vLastDest = m_vDest;
}

void CAIStateMoveToObject::Moving()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    ComputeDest();
    CAIStatePathFind& walk = pAI->m_Movement.m_PathFind;
    walk.m_vGoal = m_vDest;
    RunState(walk);
    if (walk.IsDone()) {
        m_bFailed = walk.m_bFailed;
        Wait();
    } else if (InColumn(m_vDest, PosOf(pAI), DimsOf(pAI))) {
        Wait();
    }
}

void CAIStateMoveToObject::Waiting()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    const ObjHandle hObject = m_ObjectLink.m_hTarget;
    if (!hObject) {
        m_bDone = 1;
        return;
    }
    if (m_Timer.IsDone()) {
        ComputeDest();
        const float fSlack = (m_fMaxDist - m_fMinDist) * 0.5f + 0.1f;
        if (HorizDistSqr(PosOf(pAI), m_vDest) > fSlack * fSlack) {
            if (Repath())
                return;
            if (!m_bDone) {
                // The object has moved away and the walk after it could not
                // make its first step nor a detour: the move has failed. It
                // must not read as arrived, so whoever follows the object
                // (a chase) gives up this walk and looks for its way again.
                m_bFailed = 1;
                return;
            }
        }
        m_Timer.Start(ObjectWaitDelay());
    }
    if (pAI->m_Movement.m_bFaceTarget)
        pAI->m_Movement.SetFacingDirection(VecSub(PosOf(hObject), PosOf(pAI)), 0);
}

bool CAIStateMoveToObject::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAIState::Save(hWrite, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bDone));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bFailed));
    m_Timer.Save(hWrite);
    e->WriteVector(hWrite, m_vDest);
    e->WriteVector(hWrite, m_vLastDest);
    e->WriteRotation(hWrite, m_Rotation);
    e->WriteFloat(hWrite, m_fMinDist);
    e->WriteFloat(hWrite, m_fMaxDist);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bUseRotation));
    e->WriteObject(hWrite, m_ObjectLink.m_hTarget);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIStateMoveToObject::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAIState::Load(hRead, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    Guard(hRead, __LINE__);
    m_bDone = e->ReadByte(hRead);
    m_bFailed = e->ReadByte(hRead);
    m_Timer.Load(hRead);
    e->ReadVector(hRead, &m_vDest);
    e->ReadVector(hRead, &m_vLastDest);
    e->ReadRotation(hRead, &m_Rotation);
    m_fMinDist = e->ReadFloat(hRead);
    m_fMaxDist = e->ReadFloat(hRead);
    m_bUseRotation = e->ReadByte(hRead);
    RelinkTarget(m_ObjectLink, *this, e->ReadObject(hRead));
    Guard(hRead, __LINE__);
    return true;
}

// ============================================================================
// The movement state
// ============================================================================

CAIStateMovement::CAIStateMovement()
    : m_bFailed(0),
      m_bFaceTarget(0),
      m_bFastTurn(0),
      m_fFacingDot(1.0f),
      m_vWantedFacing{},
      m_fCurSpeed(0.0f)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(MOVESTATE_STOPPED, &CAIStateMovement::Stopped, nullptr);
        s_StateMap.Set(MOVESTATE_FLEE, &CAIStateMovement::Fleeing, nullptr);
        s_StateMap.Set(MOVESTATE_MOVETOOBJECT, &CAIStateMovement::MovingToObject, nullptr);
        s_StateMap.Set(MOVESTATE_PATHFIND, &CAIStateMovement::PathFinding, nullptr);
        s_StateMap.DeclareStates(MOVESTATE_INITIAL + 1);
    }
    m_nState = MOVESTATE_INITIAL;
}

CAIStateMovement::~CAIStateMovement() = default;

Vector CAIStateMovement::CurrentForward() const
{
    Vector vForward{0.0f, 0.0f, 1.0f};
    if (!m_pAI || !g_pEngine)
        return vForward;
    Rotation rRot;
    g_pEngine->GetOrientation(m_pAI->m_hObject, &rRot);
    Vector vUp, vRight;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
    return vForward;
}

int CAIStateMovement::Start(CAIBase* pAI, const void* pParams)
{
    CAIState::Start(pAI, pParams);
    m_bFailed = 0;
    m_vWantedFacing = CurrentForward();
    Stop();
    return 1;
}

void CAIStateMovement::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return;
    const Vector F = CurrentForward();
    // Clamped: rounding must not make a character facing exactly away (or
    // exactly toward) its way read an angle that is not a number.
    m_fFacingDot = VecDot(F, m_vWantedFacing);
    const float fAngle = std::acos(std::clamp(m_fFacingDot, -1.0f, 1.0f));
    if (!(fAngle > 0.0f))
        return;
    float fRate = pAI->GetAttributeFloat("TurnRate", kTwoPi);
    if (m_bFastTurn)
        fRate *= 2.0f;
    const float t = std::clamp(FrameSeconds() * fRate / fAngle, 0.0f, 1.0f);
    if (!std::isfinite(t))
        return;

    Rotation rWanted, rCurrent, rBlend;
    g_pEngine->RotationFromDirection(&rWanted, m_vWantedFacing, nullptr);
    g_pEngine->GetOrientation(pAI->m_hObject, &rCurrent);
    g_pEngine->BlendRotations(&rBlend, rCurrent, rWanted, t);
    Vector vUp, vRight, vForward;
    g_pEngine->RotationAxes(rBlend, &vUp, &vRight, &vForward);
    vForward = AIUnitOrZero(vForward);
    if (VecMagSqr(vForward) > 0.0f)
        pAI->m_Motion.SetDirection(&vForward);
}

int CAIStateMovement::Stop()
{
    if (m_pAI)
        m_pAI->SetAnimation(m_pAI->GetIdleAnim(), 1, 1.0f);
    SetSpeedScale(0.0f);
    SetState(MOVESTATE_STOPPED);
    return 1;
}

void CAIStateMovement::SetSpeedScale(float fSpeed)
{
    if (m_pAI)
        m_pAI->m_Motion.SetSpeed(std::isfinite(fSpeed) ? fSpeed : 0.0f);
}

void CAIStateMovement::SetFacingDirection(const Vector& vDir, int bFast)
{
    const Vector vUnit = AIUnitOrZero(vDir);
    if (VecMagSqr(vUnit) > 0.0f)
        m_vWantedFacing = vUnit;
    m_bFastTurn = bFast;
    m_fFacingDot = VecDot(CurrentForward(), m_vWantedFacing);
}

void CAIStateMovement::FacePoint(const Vector& vPoint, int bFast)
{
    if (!m_pAI || !g_pEngine)
        return;
    const Vector vDir = VecSub(vPoint, PosOf(m_pAI));
    if (VecMagSqr(vDir) == 0.0f)
        return;
    SetFacingDirection(vDir, bFast);
}

void CAIStateMovement::SetFaceTarget(int bFace, int bKeep)
{
    m_bFaceTarget = (bFace && bKeep) ? 1 : 0;
    if (!bFace || m_nState != MOVESTATE_STOPPED || !m_pAI || !g_pEngine)
        return;
    const ObjHandle hTarget = m_pAI->m_hTarget.m_hTarget;
    if (!hTarget)
        return;
    SetFacingDirection(VecSub(PosOf(hTarget), PosOf(m_pAI)), 1);
}

int CAIStateMovement::MoveToPoint(const Vector& vPoint)
{
    SetState(MOVESTATE_PATHFIND);
    m_bFailed = 0;
    const CAIStatePathFind::Params walk{vPoint, 0};
    if (!m_PathFind.Start(m_pAI, &walk)) {
        Stop();
        return 0;
    }
    return 1;
}

int CAIStateMovement::MoveToObject(ObjHandle hObject, int bUseRotation, const Rotation* pRot,
                                   float fMinDist, float fMaxDist)
{
    if (!hObject)
        return 0;
    SetState(MOVESTATE_MOVETOOBJECT);
    m_bFailed = 0;
    const CAIStateMoveToObject::Params params{hObject, bUseRotation, pRot ? *pRot : Rotation{},
                                              fMinDist, fMaxDist};
    if (!m_MoveToObject.Start(m_pAI, &params)) {
        // No walk started: stand still rather than walk on with the last
        // walk's velocity.
        Stop();
        return 0;
    }
    return 1;
}

int CAIStateMovement::FleeFromObject(ObjHandle hObject, float fDistance)
{
    if (!hObject)
        return 0;
    SetState(MOVESTATE_FLEE);
    m_bFailed = 0;
    const CAIStateFlee::Params params{hObject, Vector{}, fDistance};
    return m_Flee.Start(m_pAI, &params);
}

int CAIStateMovement::FleeFromPoint(const Vector& vPoint, float fDistance)
{
    SetState(MOVESTATE_FLEE);
    m_bFailed = 0;
    const CAIStateFlee::Params params{0, vPoint, fDistance};
    return m_Flee.Start(m_pAI, &params);
}

float CAIStateMovement::GetCurrentSpeed()
{
    if (!m_pAI)
        return 0.0f;
    m_fCurSpeed = m_pAI->GetMoveSpeed();
    if (!(m_fFacingDot > 0.0f))
        return 0.0f;
    m_fCurSpeed *= m_fFacingDot;
    return m_fCurSpeed;
}

int CAIStateMovement::HasArrived()
{
    switch (m_nState) {
    case MOVESTATE_STOPPED: return m_bFailed == 0 ? 1 : 0;
    case MOVESTATE_FLEE: return m_Flee.m_nState == CAIStateFlee::FLEESTATE_HOLD ? 1 : 0;
    case MOVESTATE_MOVETOOBJECT:
        return m_MoveToObject.m_nState == CAIStateMoveToObject::MTOSTATE_WAIT ? 1 : 0;
    default: return 0;
    }
}

void CAIStateMovement::Stopped()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !m_bFaceTarget)
        return;
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (hTarget && pAI->m_nTargetVisibility != 0)
        SetFacingDirection(VecSub(PosOf(hTarget), PosOf(pAI)), 0);
}

void CAIStateMovement::Fleeing()
{
    RunState(m_Flee);
    if (m_Flee.IsDone()) {
        m_bFailed = m_Flee.m_bFailed;
        Stop();
    }
}

void CAIStateMovement::MovingToObject()
{
    RunState(m_MoveToObject);
    if (m_MoveToObject.m_bFailed) {
        m_bFailed = 1;
        Stop();
    } else if (m_MoveToObject.IsDone()) {
        Stop();
    }
}

void CAIStateMovement::PathFinding()
{
    RunState(m_PathFind);
    if (m_PathFind.IsDone()) {
        m_bFailed = m_PathFind.m_bFailed;
        Stop();
    } else if (m_pAI && InColumn(m_PathFind.m_vGoal, PosOf(m_pAI), DimsOf(m_pAI))) {
        Stop();
    }
}

bool CAIStateMovement::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAIState::Save(hWrite, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bFailed));
    m_Flee.Save(hWrite, dwFlags);
    m_MoveToObject.Save(hWrite, dwFlags);
    m_PathFind.Save(hWrite, dwFlags);
    e->WriteByte(hWrite, m_bFaceTarget);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bFastTurn));
    e->WriteFloat(hWrite, m_fFacingDot);
    e->WriteVector(hWrite, m_vWantedFacing);
    e->WriteFloat(hWrite, m_fCurSpeed);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIStateMovement::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAIState::Load(hRead, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    Guard(hRead, __LINE__);
    m_bFailed = e->ReadByte(hRead);
    if (!m_Flee.Load(hRead, dwFlags) || !m_MoveToObject.Load(hRead, dwFlags) ||
        !m_PathFind.Load(hRead, dwFlags))
        return false;
    m_bFaceTarget = e->ReadByte(hRead);
    m_bFastTurn = e->ReadByte(hRead);
    m_fFacingDot = e->ReadFloat(hRead);
    e->ReadVector(hRead, &m_vWantedFacing);
    m_fCurSpeed = e->ReadFloat(hRead);
    Guard(hRead, __LINE__);
    return true;
}
