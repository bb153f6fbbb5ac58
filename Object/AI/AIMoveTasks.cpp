#include "AI/AIMoveTasks.h"

#include "AI/AIBase.h"
#include "AI/AIMovement.h"
#include "AI/AIUtilities.h"
#include "AI/PathMgr.h"
#include "Framework/SaveGuard.h"
#include "Framework/TriggerMsgs.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"

#include <runtime/CrtRandom.h>

#include <cmath>

namespace {

// The guard messages of the task blocks name the task family's source.
constexpr const char* kSource = "AIBaseTasks";
// The facing a turn must reach (about 18 degrees).
constexpr float kFacedDot = 0.95f;
// A velocity below this squared length is standing still.
constexpr float kStillSpeedSqr = 0.001f;
// The face-target step's longest turn.
constexpr float kFaceTargetSeconds = 1.0f;
// Bytes of one saved node index.
constexpr uint32_t kNodeEntryBytes = 2;

// How a task's start treats the character's task lock.
enum class Lock { Keep, Clear, Set };

// The end of a start that succeeded: the task attaches, takes the lock as
// its family says, and runs with both flags clear -> 1.
int Began(CAITask& task, CAIBase* pAI, const void* pParams, Lock lock)
{
    task.CAITask::Start(pAI, pParams);
    if (lock != Lock::Keep)
        pAI->m_bTaskLocked = lock == Lock::Set ? 1 : 0;
    task.m_bDone = 0;
    task.m_bSucceeded = 0;
    return 1;
}

// The character's facing: its motion aggregate's direction.
const Vector& FacingOf(const CAIBase* pAI)
{
    return *pAI->m_Motion.GetDirection();
}

template <class T>
CAITask* MakeTask()
{
    return new T();
}

// The task table's entries of this family.
[[maybe_unused]] const bool s_bRegistered = [] {
    g_AITaskFactories[AITASK_CHASE] = &MakeTask<CAITaskChase>;
    g_AITaskFactories[AITASK_FLEE] = &MakeTask<CAITaskFlee>;
    g_AITaskFactories[AITASK_MOVETOOBJECT] = &MakeTask<CAITaskMoveToObject>;
    g_AITaskFactories[AITASK_MOVETOPOINT] = &MakeTask<CAITaskMoveToPoint>;
    g_AITaskFactories[AITASK_FACEDIRECTION] = &MakeTask<CAITaskFaceDirection>;
    g_AITaskFactories[AITASK_FOLLOWPATH] = &MakeTask<CAITaskFollowPath>;
    g_AITaskFactories[AITASK_CIRCLE] = &MakeTask<CAITaskCircle>;
    g_AITaskFactories[AITASK_FEINT] = &MakeTask<CAITaskFeint>;
    g_AITaskFactories[AITASK_DODGE] = &MakeTask<CAITaskDodge>;
    return true;
}();

}  // namespace

// ---- Chase -----------------------------------------------------------------

CAITaskChase::CAITaskChase()
    : m_bTargetLost(0),
      m_bMoveFailed(0),
      m_bOldRun(0),
      m_bHoldsRun(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(CHASESTATE_FOLLOW, &CAITaskChase::Follow, nullptr);
        s_StateMap.DeclareStates(CHASESTATE_FOLLOW + 1);
    }
}

CAITaskChase::~CAITaskChase()
{
    CAITaskChase::End();
}

int CAITaskChase::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pAI->m_hTarget.m_hTarget)
        return 0;
    CAITask::Start(pAI, pParams);
    m_bDone = 0;
    m_bSucceeded = 0;
    m_bTargetLost = 0;
    m_bMoveFailed = 0;
    pAI->m_bTaskLocked = 0;
    m_bOldRun = pAI->m_bRun;
    m_bHoldsRun = 1;
    const int32_t* pbRun = static_cast<const int32_t*>(pParams);
    pAI->m_bRun = (!pbRun || *pbRun) ? 1 : 0;
    if (!pAI->m_Movement.MoveToObject(pAI->m_hTarget.m_hTarget, 0, nullptr, 0.0f, 0.0f)) {
        m_bDone = 1;
        m_bMoveFailed = 1;
        pAI->m_bRun = m_bOldRun;
        m_bHoldsRun = 0;
        return 0;
    }
    SetState(CHASESTATE_FOLLOW);
    m_bSucceeded = 0;
    return 1;
}

void CAITaskChase::End()
{
    if (m_bHoldsRun && m_pAI)
        m_pAI->m_bRun = m_bOldRun;
    m_bHoldsRun = 0;
    CAITask::End();
}

void CAITaskChase::Update()
{
    if (!m_pAI || m_bDone)
        return;
    if (!m_pAI->m_hTarget.m_hTarget) {
        m_bDone = 1;
        m_bTargetLost = 1;
    }
}

int CAITaskChase::Resume()
{
    CAIBase* pAI = m_pAI;
    if (pAI && !m_bDone && m_nState == CHASESTATE_FOLLOW) {
        const CAIStateMovement& movement = pAI->m_Movement;
        const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
        const bool bChasing = movement.m_nState == MOVESTATE_MOVETOOBJECT && hTarget &&
                              movement.m_MoveToObject.m_ObjectLink.m_hTarget == hTarget;
        const bool bJustFailed = movement.m_nState == MOVESTATE_STOPPED && movement.m_bFailed;
        if (bChasing || bJustFailed)
            return 1;
    }
    return CAITask::Resume();
}

void CAITaskChase::Follow()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return;
    if (m_RepathTimer.IsDone())
        m_RepathTimer.Start(0.5f + static_cast<float>(crt::Rand()) / 32767.0f);
    if (pAI->m_Movement.m_bFailed) {
        // A chase that had arrived and then lost its way ends as failed.
        m_bDone = 1;
        m_bMoveFailed = 1;
        m_bSucceeded = 0;
    } else {
        // The chase goes on after arriving: it follows a moving target.
        m_bSucceeded = pAI->m_Movement.HasArrived();
    }
}

bool CAITaskChase::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    g_pEngine->WriteByte(hWrite, m_bTargetLost);
    g_pEngine->WriteByte(hWrite, m_bMoveFailed);
    m_RepathTimer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bOldRun));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskChase::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 254);
    m_bTargetLost = g_pEngine->ReadByte(hRead);
    m_bMoveFailed = g_pEngine->ReadByte(hRead);
    m_RepathTimer.Load(hRead);
    m_bOldRun = g_pEngine->ReadByte(hRead);
    m_bHoldsRun = m_pAI ? 1 : 0;
    ReadSaveGuard(hRead, kSource, 261);
    return true;
}

// ---- Flee ------------------------------------------------------------------

CAITaskFlee::~CAITaskFlee() = default;

int CAITaskFlee::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams)
        return 0;
    const AITaskFleeParams& params = *static_cast<const AITaskFleeParams*>(pParams);
    CAIStateMovement& movement = pAI->m_Movement;
    movement.SetFaceTarget(0, 0);
    // The flee's run setting stays after it.
    pAI->m_bRun = params.bRun;
    const int bStarted = params.hFrom ? movement.FleeFromObject(params.hFrom, params.fDistance)
                                      : movement.FleeFromPoint(params.vFrom, params.fDistance);
    if (!bStarted)
        return 0;
    return Began(*this, pAI, pParams, Lock::Clear);
}

void CAITaskFlee::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    if (pAI->m_hTarget.m_hTarget && !pAI->m_Movement.m_bFailed)
        m_bSucceeded = pAI->m_Movement.HasArrived();
    else
        m_bDone = 1;
}

bool CAITaskFlee::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    m_Timer.Save(hWrite);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskFlee::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 340);
    m_Timer.Load(hRead);
    ReadSaveGuard(hRead, kSource, 344);
    return true;
}

// ---- Move to object --------------------------------------------------------

CAITaskMoveToObject::~CAITaskMoveToObject() = default;

int CAITaskMoveToObject::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams || !pAI->m_hTarget.m_hTarget)
        return 0;
    const AITaskMoveToObjectParams& params = *static_cast<const AITaskMoveToObjectParams*>(pParams);
    if (!pAI->m_Movement.MoveToObject(pAI->m_hTarget.m_hTarget, 0, nullptr, params.fMinDist,
                                      params.fMaxDist))
        return 0;
    return Began(*this, pAI, pParams, Lock::Clear);
}

void CAITaskMoveToObject::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    if (!pAI->m_hTarget.m_hTarget || pAI->m_Movement.m_bFailed) {
        m_bDone = 1;
        m_bSucceeded = 0;
        return;
    }
    // Stays running after arriving, near a target that may move on.
    m_bSucceeded = pAI->m_Movement.HasArrived();
}

// ---- Move to point ---------------------------------------------------------

CAITaskMoveToPoint::~CAITaskMoveToPoint() = default;

int CAITaskMoveToPoint::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams)
        return 0;
    if (!pAI->m_Movement.MoveToPoint(*static_cast<const Vector*>(pParams)))
        return 0;
    return Began(*this, pAI, pParams, Lock::Clear);
}

void CAITaskMoveToPoint::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone || !g_pEngine)
        return;
    CAIStateMovement& movement = pAI->m_Movement;
    if (movement.m_bFailed) {
        m_bDone = 1;
        m_bSucceeded = 0;
        return;
    }
    if (movement.HasArrived()) {
        m_bDone = 1;
        m_bSucceeded = 1;
        return;
    }
    Vector vVelocity{};
    g_pEngine->GetVector130(pAI->m_hObject, &vVelocity);
    if (VecMagSqr(vVelocity) >= kStillSpeedSqr)
        return;
    // Standing still while it still turns toward a way that lies behind it
    // is no block: it moves only once the way is less than 90 degrees off
    // (and barely at first, so a facing whose speed would still read as
    // standing still counts as turning too). A wanted facing straight up or
    // down, which no turn reaches, does not wait.
    const Vector& vWanted = movement.m_vWantedFacing;
    const float fFacedSpeed = pAI->GetMoveSpeed() * movement.m_fFacingDot;
    const bool bTurning =
        (movement.m_fFacingDot <= 0.0f || fFacedSpeed * fFacedSpeed < kStillSpeedSqr) &&
        movement.m_fFacingDot < 1.0f && (vWanted.x * vWanted.x + vWanted.z * vWanted.z) > 0.0f;
    if (bTurning)
        return;
    m_bDone = 1;
    m_bSucceeded = 0;
}

// ---- Follow path -----------------------------------------------------------

CAITaskFollowPath::CAITaskFollowPath()
    : m_bMoveNext(0),
      m_bPausing(0),
      m_bLock(0)
{
}

CAITaskFollowPath::~CAITaskFollowPath()
{
    CAITaskFollowPath::End();
}

int CAITaskFollowPath::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams)
        return 0;
    const AITaskFollowPathParams& params = *static_cast<const AITaskFollowPathParams*>(pParams);
    if (!params.pNodes || params.pNodes->IsEmpty())
        return 0;
    // Copied in place: the room of the task's own list is reused.
    if (params.pNodes != &m_Nodes) {
        m_Nodes.RemoveAll();
        m_Nodes.Reserve(static_cast<size_t>(params.pNodes->GetCount()));
        for (uint16_t nIndex : *params.pNodes)
            m_Nodes.AddTail(nIndex);
    }
    CAITask::Start(pAI, pParams);
    m_bLock = params.bLock;
    if (m_bLock)
        pAI->m_bTaskLocked = 1;
    m_bDone = 0;
    m_bSucceeded = 0;
    m_bMoveNext = 1;
    m_bPausing = 0;
    return 1;
}

void CAITaskFollowPath::End()
{
    // The scripted speeds of the walk go; the character's own come back.
    if (CAIBase* pAI = m_pAI) {
        pAI->m_fWalkSpeed = pAI->GetAttributeFloat("WalkSpeed", 90.0f);
        pAI->m_fRunSpeed = pAI->GetAttributeFloat("RunSpeed", 180.0f);
    }
    CAITask::End();
}

int CAITaskFollowPath::Resume()
{
    if (!m_pAI) {
        m_bDone = 1;
        return 0;
    }
    const CPathNodeList remaining = m_Nodes;
    const AITaskFollowPathParams params{&remaining, m_bLock};
    return Start(m_pAI, &params);
}

void CAITaskFollowPath::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    CAIStateMovement& movement = pAI->m_Movement;
    pAI->m_fWalkSpeed = pAI->GetAttributeFloat("ScriptedWalkSpeed", 90.0f);
    pAI->m_fRunSpeed = pAI->GetAttributeFloat("ScriptedRunSpeed", 180.0f);

    if (m_bMoveNext) {
        if (m_Nodes.IsEmpty()) {
            m_bDone = 1;
            m_bSucceeded = 1;
            return;
        }
        const CPathNode* pNode = g_PathMgr.GetNode(m_Nodes.GetHead());
        if (!pNode) {
            m_bDone = 1;
            m_bSucceeded = 0;
            return;
        }
        m_bMoveNext = 0;
        m_bPausing = movement.MoveToPoint(pNode->m_vPos) ? 0 : 1;
    } else if (m_bPausing) {
        // Nothing starts the pause timer: the move is tried again at once.
        if (m_PauseTimer.IsDone())
            m_bMoveNext = 1;
    } else if (movement.HasArrived()) {
        const CPathNode* pNode = g_PathMgr.GetNode(m_Nodes.RemoveHead());
        if (!pNode) {
            m_bDone = 1;
            m_bSucceeded = 0;
            return;
        }
        m_bMoveNext = 1;
        if ((pNode->m_nFlags & PATHFLAG_AIKEY) != 0) {
            const auto* pKey = static_cast<const CPathNodeAIKey*>(pNode);
            if (!pKey->m_sTriggerMessage.IsEmpty()) {
                const CString sTarget = pKey->m_sTriggerTarget;
                const CString sMessage = pKey->m_sTriggerMessage;
                SendTriggerTextByName(pAI, sTarget, sMessage);
                // The message may have started another task for the
                // character, which ended this one: touch nothing more.
            }
        }
    } else if (movement.m_bFailed) {
        m_bPausing = 1;
    }
}

bool CAITaskFollowPath::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_Nodes.GetCount()));
    for (uint16_t nIndex : m_Nodes)
        e->WriteWord(hWrite, nIndex);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bMoveNext));
    m_PauseTimer.Save(hWrite);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bPausing));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bLock));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskFollowPath::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    ReadSaveGuard(hRead, kSource, 1193);
    m_Nodes.RemoveAll();
    const uint32_t nCount = e->ReadDWord(hRead);
    if (nCount > kAIMaxSavedRoute ||
        static_cast<uint64_t>(nCount) * kNodeEntryBytes > e->GetMessageBytesLeft(hRead)) {
        e->ConsolePrintf("SaveGame load function error: path of %u nodes. (%s::%d)", nCount,
                         kSource, __LINE__);
        return false;
    }
    m_Nodes.Reserve(nCount);
    for (uint32_t i = 0; i < nCount; ++i)
        m_Nodes.AddTail(e->ReadWord(hRead));
    m_bMoveNext = e->ReadByte(hRead);
    m_PauseTimer.Load(hRead);
    m_bPausing = e->ReadByte(hRead);
    m_bLock = e->ReadByte(hRead);
    ReadSaveGuard(hRead, kSource, 1206);
    return true;
}

// ---- Face direction ----------------------------------------------------------

CAITaskFaceDirection::~CAITaskFaceDirection() = default;

int CAITaskFaceDirection::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams)
        return 0;
    CAITask::Start(pAI, pParams);
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFacingDirection(*static_cast<const Vector*>(pParams), 0);
    return 1;
}

void CAITaskFaceDirection::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    if (VecDot(FacingOf(pAI), pAI->m_Movement.m_vWantedFacing) > kFacedDot) {
        m_bDone = 1;
        m_bSucceeded = 1;
    }
}

// ---- Face target (embedded) ----------------------------------------------------

CAITaskFaceTarget::~CAITaskFaceTarget() = default;

int CAITaskFaceTarget::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI)
        return 0;
    CAITask::Start(pAI, pParams);
    m_bDone = 0;
    m_bSucceeded = 0;
    pAI->m_Movement.Stop();
    pAI->m_Movement.SetFaceTarget(1, 1);
    m_Timer.Start(kFaceTargetSeconds);
    return 1;
}

void CAITaskFaceTarget::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    if (m_Timer.IsDone()) {
        m_bDone = 1;
        m_bSucceeded = 0;
        return;
    }
    Vector h = VecSub(AIPositionOf(pAI->m_hTarget.m_hTarget), AIPositionOf(pAI->m_hObject));
    h.y = 0.0f;
    if (pAI->m_hTarget.m_hTarget && VecDot(AIUnitOrZero(h), FacingOf(pAI)) > kFacedDot) {
        m_bDone = 1;
        m_bSucceeded = 1;
    }
}

bool CAITaskFaceTarget::Save(MessageHandle hWrite, uint32_t /*dwFlags*/)
{
    if (!g_pEngine || !hWrite)
        return false;
    WriteSaveGuard(hWrite);
    m_Timer.Save(hWrite);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskFaceTarget::Load(MessageHandle hRead, uint32_t /*dwFlags*/)
{
    if (!g_pEngine || !hRead)
        return false;
    ReadSaveGuard(hRead, kSource, 1441);
    m_Timer.Load(hRead);
    ReadSaveGuard(hRead, kSource, 1445);
    return true;
}

// ---- Circle ------------------------------------------------------------------

CAITaskCircle::~CAITaskCircle() = default;

int CAITaskCircle::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams || !g_pEngine)
        return 0;
    const AITaskCircleParams& params = *static_cast<const AITaskCircleParams*>(pParams);
    const Vector P = AIPositionOf(pAI->m_hObject);
    const Vector d = VecSub(P, params.vCentre);
    const float fRadius = VecMag(d);
    Vector vDest = params.vCentre;
    if (fRadius > 0.0f && std::isfinite(fRadius)) {
        // The same distance from the centre, turned by the angle about it.
        Rotation rRot;
        g_pEngine->RotationFromDirection(&rRot, d, nullptr);
        g_pEngine->YawRotation(&rRot, params.fAngle);
        Vector vUp, vRight, vForward;
        g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
        vDest = VecAdd(params.vCentre, VecScale(vForward, fRadius));
    }
    if (!pAI->CanMoveTo(P, vDest, 1, 0) || !pAI->m_Movement.MoveToPoint(vDest))
        return 0;
    return Began(*this, pAI, pParams, Lock::Set);
}

void CAITaskCircle::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    if (pAI->m_Movement.m_bFailed) {
        m_bDone = 1;
        m_bSucceeded = 0;
    } else if (pAI->m_Movement.HasArrived()) {
        m_bDone = 1;
        m_bSucceeded = 1;
    }
}

// ---- Feint -------------------------------------------------------------------

CAITaskFeint::~CAITaskFeint() = default;

int CAITaskFeint::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams || !g_pEngine)
        return 0;
    const AITaskFeintParams& params = *static_cast<const AITaskFeintParams*>(pParams);
    const Vector P = AIPositionOf(pAI->m_hObject);
    const Vector u = AIUnitOrZero(VecSub(P, params.vCentre));
    // A step sideways, across the line from the centre.
    const Vector vDest = VecAdd(P, VecScale(Vector{u.z, 0.0f, -u.x}, params.fSide));
    if (!pAI->CanMoveTo(P, vDest, 0, pAI->m_hTarget.m_hTarget)) {
        m_bDone = 1;
        m_bSucceeded = 0;
        return 0;
    }
    Vector vDims{};
    g_pEngine->GetExtents(pAI->m_hObject, &vDims);
    if (!pAI->IsSpotFree(pAI->m_hObject, vDest, vDims) || !pAI->m_Movement.MoveToPoint(vDest))
        return 0;
    return Began(*this, pAI, pParams, Lock::Set);
}

void CAITaskFeint::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return;
    // A slowed character gives the feint up.
    if (pAI->m_fSpeedMultiplier < 1.0f)
        m_bDone = 1;
    if (!pAI->m_Movement.m_bFailed) {
        if (!pAI->m_Movement.HasArrived())
            return;
        m_bSucceeded = 1;
    }
    m_bDone = 1;
}

// ---- Dodge -------------------------------------------------------------------

CAITaskDodge::CAITaskDodge()
    : m_bOldRun(0),
      m_bHoldsRun(0)
{
}

CAITaskDodge::~CAITaskDodge()
{
    CAITaskDodge::End();
}

int CAITaskDodge::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams || !g_pEngine)
        return 0;
    const AITaskDodgeParams& params = *static_cast<const AITaskDodgeParams*>(pParams);
    if (!params.hFrom)
        return 0;
    Vector vPass{};
    if (!pAI->PredictTalentPath(params.hFrom, &vPass))
        return 0;
    m_bOldRun = pAI->m_bRun;
    m_bHoldsRun = 1;
    pAI->m_bRun = params.bRun;
    // Step away from the side the course passes on. The side is judged along
    // the feint's own sideways axis (across the line from the talent), so the
    // step goes away from the course whichever way the character faces; its
    // right-hand axis agrees only for a talent coming from behind.
    const Vector P = AIPositionOf(pAI->m_hObject);
    const Vector vFrom = AIPositionOf(params.hFrom);
    const Vector u = AIUnitOrZero(VecSub(P, vFrom));
    const float s = VecDot(VecSub(vPass, P), Vector{u.z, 0.0f, -u.x});
    float fLength = AIRandomBetween(pAI->GetAttributeLength("DodgeDistMin", 100.0f),
                                    pAI->GetAttributeLength("DodgeDistMax", 200.0f));
    if (s >= 0.0f)
        fLength = -fLength;
    const AITaskFeintParams feint{fLength, vFrom};
    if (!CAITaskFeint::Start(pAI, &feint)) {
        pAI->m_bRun = m_bOldRun;
        m_bHoldsRun = 0;
        return 0;
    }
    return 1;
}

void CAITaskDodge::End()
{
    if (m_bHoldsRun && m_pAI)
        m_pAI->m_bRun = m_bOldRun;
    m_bHoldsRun = 0;
    CAITaskFeint::End();
}

bool CAITaskDodge::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITaskFeint::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bOldRun));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskDodge::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITaskFeint::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 2263);
    m_bOldRun = g_pEngine->ReadByte(hRead);
    m_bHoldsRun = m_pAI ? 1 : 0;
    ReadSaveGuard(hRead, kSource, 2267);
    return true;
}
