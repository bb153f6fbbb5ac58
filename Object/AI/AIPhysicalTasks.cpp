#include "AI/AIPhysicalTasks.h"

#include "AI/AIBase.h"
#include "Actors/Actor.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/QelBase.h"
#include "Framework/SaveGuard.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Talents/SpellInst.h"
#include "Shell/ServerShell.h"

#include <runtime/CrtRandom.h>

#include <cmath>

namespace {

constexpr const char* kSource = "AIBaseTasks";
constexpr float kGrappleHoldSeconds = 10.0f;
constexpr float kGrappleFacingDot = 0.95f;
constexpr float kGrappleDrop = -25.0f;

template <class T>
CAITask* MakeTask()
{
    return new T();
}

[[maybe_unused]] const bool s_bRegistered = [] {
    g_AITaskFactories[AITASK_POUNCE] = &MakeTask<CAITaskPounce>;
    g_AITaskFactories[AITASK_CHARGE] = &MakeTask<CAITaskCharge>;
    g_AITaskFactories[AITASK_GRAPPLE] = &MakeTask<CAITaskGrapple>;
    return true;
}();

bool AnimationFinished(const CAIBase* pAI)
{
    return g_pEngine && (g_pEngine->AnimationStatus(pAI->m_hObject) & 1u) != 0;
}

void SendHealthChange(ObjHandle hFrom, ObjHandle hTo, float fAmount)
{
    if (!g_pEngine || !hTo)
        return;
    MessageHandle hMsg = g_pEngine->BeginObjectMessage(hFrom, hTo, OBJMSG_ALTERHEALTH);
    if (!hMsg)
        return;
    g_pEngine->WriteFloat(hMsg, fAmount);
    g_pEngine->FinishMessage(hMsg);
}

}  // namespace

// ---- Pounce ------------------------------------------------------------------

CAITaskPounce::CAITaskPounce()
    : m_fSpeed(0.0f),
      m_bOldRun(0),
      m_bHoldsRun(0)
{
}

CAITaskPounce::~CAITaskPounce()
{
    CAITaskPounce::End();
}

int CAITaskPounce::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams || !pAI->m_hTarget.m_hTarget)
        return 0;
    // A player whose join has not placed it yet waits, hidden and without
    // physics, where it was made: a leap there would land where no one
    // stands, and a player placed meanwhile would be struck from afar.
    if (const CPlayer* pPlayer = CPlayer::FromHandle(pAI->m_hTarget.m_hTarget);
        pPlayer && !pPlayer->m_bPlaced)
        return 0;
    CAITask::Start(pAI, pParams);
    m_bDone = 0;
    m_bSucceeded = 0;
    m_bOldRun = pAI->m_bRun;
    pAI->m_Movement.SetFaceTarget(1, 1);
    pAI->m_Movement.Stop();
    pAI->m_ModelKeys.Clear(MODELKEY_JUMP);
    pAI->m_ModelKeys.Clear(MODELKEY_LAND);
    pAI->m_ModelKeys.Clear(MODELKEY_SOUND);
    m_fSpeed = *static_cast<const float*>(pParams);
    if (!pAI->SetAnimation("Punch1", 0, 1.0f))
        return 0;
    m_Timer.Start(1.0f);
    m_bHoldsRun = 1;
    pAI->m_bTaskLocked = 1;
    return 1;
}

void CAITaskPounce::End()
{
    if (m_pAI && m_bHoldsRun)
        m_pAI->m_bRun = m_bOldRun;
    m_bHoldsRun = 0;
    CAITask::End();
}

void CAITaskPounce::Update()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone || !m_Timer.IsDone())
        return;
    pAI->m_Movement.SetFaceTarget(1, 0);
    pAI->m_Motion.SetSpeed(m_fSpeed);
    if (AnimationFinished(pAI)) {
        pAI->MeleeStrike(pAI->m_fMaxAttackRange, pAI->GetAttributeFloat("PounceDamage", -10.0f));
        m_bDone = 1;
        m_bSucceeded = 1;
    }
}

int CAITaskPounce::Resume()
{
    if (m_pAI && !m_bDone)
        return 1;
    return CAITask::Resume();
}

bool CAITaskPounce::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    g_pEngine->WriteFloat(hWrite, m_fSpeed);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bOldRun));
    m_Timer.Save(hWrite);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskPounce::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 2757);
    m_fSpeed = g_pEngine->ReadFloat(hRead);
    m_bOldRun = g_pEngine->ReadByte(hRead);
    m_Timer.Load(hRead);
    m_bHoldsRun = m_pAI ? 1 : 0;
    ReadSaveGuard(hRead, kSource, 2763);
    return true;
}

// ---- Charge ------------------------------------------------------------------

CAITaskCharge::CAITaskCharge()
    : m_fChargeSpeed(0.0f),
      m_fRunSpeed(0.0f),
      m_bOldRun(0),
      m_vTargetPos{},
      m_vDirection{},
      m_bPassed(0),
      m_bStopAtTarget(0),
      m_nDamage(0),
      m_nHitMode(0),
      m_fHitRadius(0.0f),
      m_bHoldsRun(0),
      m_bFriction(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(CHARGESTATE_AIM, &CAITaskCharge::Aiming, nullptr);
        s_StateMap.Set(CHARGESTATE_WAIT, &CAITaskCharge::Waiting, nullptr);
        s_StateMap.Set(CHARGESTATE_RUN, &CAITaskCharge::Running, nullptr);
        s_StateMap.Set(CHARGESTATE_HIT, &CAITaskCharge::Hitting, nullptr);
        s_StateMap.Set(CHARGESTATE_SLOW, &CAITaskCharge::Slowing, nullptr);
    }
}

CAITaskCharge::~CAITaskCharge()
{
    CAITaskCharge::End();
}

int CAITaskCharge::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pParams || !pAI->m_hTarget.m_hTarget || !pAI->m_AffectingSpells.IsEmpty())
        return 0;
    CAITask::Start(pAI, pParams);
    m_bDone = 0;
    m_bSucceeded = 0;
    m_bPassed = 0;
    m_bOldRun = pAI->m_bRun;
    m_bHoldsRun = 1;
    m_fChargeSpeed = pAI->GetAttributeFloat("ChargeSpeed", 800.0f);
    const auto* pRecord = static_cast<const AITaskChargeParams*>(pParams);
    m_bStopAtTarget = pRecord->bStopAtTarget;
    m_nHitMode = pRecord->nHitMode;
    m_fHitRadius = pRecord->fHitRadius;
    if (!m_FaceTarget.Start(pAI, nullptr))
        return 0;
    m_nState = CHARGESTATE_AIM;
    pAI->m_bTaskLocked = 1;
    return 1;
}

void CAITaskCharge::End()
{
    if (m_pAI) {
        if (m_bHoldsRun)
            m_pAI->m_bRun = m_bOldRun;
        // A slide's friction would brake the character's later walking.
        if (m_bFriction && g_pEngine)
            g_pEngine->ObjectOp10C(m_pAI->m_hObject, 0.0f);
    }
    m_bHoldsRun = 0;
    m_bFriction = 0;
    if (m_FaceTarget.IsAttached())
        m_FaceTarget.End();
    CAITask::End();
}

void CAITaskCharge::Finish(int bSucceeded)
{
    m_bDone = 1;
    m_bSucceeded = bSucceeded;
}

void CAITaskCharge::Aiming()
{
    if (m_bDone)
        return;
    m_FaceTarget.Update();
    if (!m_FaceTarget.IsDone())
        return;
    if (m_FaceTarget.Succeeded())
        BeginWait();
    else
        Finish(0);
}

int CAITaskCharge::BeginWait()
{
    CAIBase* pAI = m_pAI;
    const float fMin = pAI->GetAttributeFloat("ChargeMinDelay", 0.0f);
    const float fMax = pAI->GetAttributeFloat("ChargeMaxDelay", 1.0f);
    const float fDelay = fMin + static_cast<float>(crt::Rand()) * (fMax - fMin) / 32767.0f;
    const CString sSound = pAI->GetRandomSound("charge", 1);
    if (!sSound.IsEmpty())
        PlaySoundFromObject(pAI->m_hObject, sSound, 1500.0f, 0, false, true, false, 100);
    m_DelayTimer.Start(fDelay);
    m_nState = CHARGESTATE_WAIT;
    return 1;
}

void CAITaskCharge::Waiting()
{
    if (m_bDone || !m_DelayTimer.IsDone())
        return;
    if (!BeginRun())
        Finish(0);
}

int CAITaskCharge::BeginRun()
{
    CAIBase* pAI = m_pAI;
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget)
        return 0;
    m_vTargetPos = ObjectPositionOf(hTarget);
    if (!pAI->CanMoveTo(ObjectPositionOf(pAI->m_hObject), m_vTargetPos, 0, hTarget))
        return 0;
    m_vDirection = *pAI->m_Motion.GetDirection();
    pAI->m_bRun = 1;
    if (!pAI->SetAnimation(pAI->GetWalkAnim(), 1, 1.0f))
        return 0;
    pAI->m_Movement.SetFaceTarget(0, 0);
    pAI->m_Motion.SetSpeed(m_fChargeSpeed);
    pAI->m_ModelKeys.Clear(MODELKEY_SOUND);
    m_nState = CHARGESTATE_RUN;
    return 1;
}

void CAITaskCharge::Running()
{
    CAIBase* pAI = m_pAI;
    if (m_bDone || !pAI)
        return;
    if (pAI->m_ModelKeys.Test(MODELKEY_SOUND)) {
        pAI->m_ModelKeys.Clear(MODELKEY_SOUND);
        if (CActor::FromHandle(pAI->m_hToucher.m_hTarget)) {
            BeginHit();
            return;
        }
    }
    const Vector P = ObjectPositionOf(pAI->m_hObject);
    if (VecDot(VecSub(m_vTargetPos, P), m_vDirection) >= 0.0f) {
        // The engine's motion lasts a frame: the run keeps its speed.
        pAI->m_Motion.SetSpeed(m_fChargeSpeed);
        return;
    }
    m_bPassed = 1;
    if (m_bStopAtTarget) {
        g_pEngine->SetVector134(pAI->m_hObject, Vector{0.0f, 0.0f, 0.0f});
        Finish(1);
        return;
    }
    BeginSlow();
}

int CAITaskCharge::BeginHit()
{
    CAIBase* pAI = m_pAI;
    pAI->m_Movement.Stop();
    m_nDamage = pAI->GetAttributeInt("ChargeDamage", -50);
    if (g_pServerShell) {
        // Integer arithmetic: the division truncates toward zero.
        if (pAI->m_bSummoned && pAI->m_bSummonedByPlayer)
            m_nDamage = 4 * m_nDamage / 3;
        else if (AIDifficultyLevel() == 0)
            m_nDamage = 2 * m_nDamage / 3;
        else if (AIDifficultyLevel() == 2)
            m_nDamage = 4 * m_nDamage / 3;
    }
    m_nState = CHARGESTATE_HIT;
    return 1;
}

void CAITaskCharge::Hitting()
{
    CAIBase* pAI = m_pAI;
    if (m_bDone || !pAI)
        return;
    const float fDamage = static_cast<float>(m_nDamage);
    if (m_nDamage != 0 && m_nHitMode == 1) {
        if (CActor* pToucher = CActor::FromHandle(pAI->m_hToucher.m_hTarget))
            SendHealthChange(pAI->m_hObject, pToucher->m_hObject, fDamage);
    } else if (m_nDamage != 0 && m_nHitMode == 2) {
        ObjectList actors;
        for (auto* p = s_Actors.First(); p; p = p->m_pNext)
            if (p->m_Value)
                actors.AddTail(p->m_Value);
        ObjectList found;
        FindObjectsInSphere(ObjectPositionOf(pAI->m_hObject), m_fHitRadius, actors, true, &found);
        // Handles first: a blow may remove an actor from the world.
        ObjHandle aHit[256];
        int nHit = 0;
        for (auto* p = found.First(); p && nHit < 256; p = p->m_pNext)
            if (p->m_Value)
                aHit[nHit++] = static_cast<CQelBase*>(p->m_Value)->m_hObject;
        const ObjHandle hSelf = pAI->m_hObject;
        for (int i = 0; i < nHit; ++i)
            SendHealthChange(hSelf, aHit[i], fDamage);
    }
    Finish(1);
}

int CAITaskCharge::BeginSlow()
{
    CAIBase* pAI = m_pAI;
    m_fRunSpeed = pAI->GetAttributeFloat("RunSpeed", 180.0f);
    g_pEngine->ObjectOp10C(pAI->m_hObject, pAI->GetAttributeFloat("FrictionCoefficient", 2.0f));
    m_bFriction = 1;
    m_nState = CHARGESTATE_SLOW;
    return 1;
}

void CAITaskCharge::Slowing()
{
    CAIBase* pAI = m_pAI;
    if (m_bDone || !pAI)
        return;
    Vector v{};
    g_pEngine->GetVector130(pAI->m_hObject, &v);
    const float s2 = VecMagSqr(v);
    const float r2 = m_fRunSpeed * m_fRunSpeed;
    if (s2 > r2)
        return;
    if (s2 >= 0.8f * r2) {
        g_pEngine->ObjectOp10C(pAI->m_hObject, 0.0f);
        m_bFriction = 0;
        Finish(0);
        return;
    }
    pAI->m_Movement.Stop();
    Finish(1);
}

int CAITaskCharge::Resume()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || m_bDone)
        return CAITask::Resume();
    if (m_nState == CHARGESTATE_AIM && !m_FaceTarget.Start(pAI, nullptr))
        return CAITask::Resume();
    return 1;
}

bool CAITaskCharge::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteFloat(hWrite, m_fChargeSpeed);
    e->WriteFloat(hWrite, m_fRunSpeed);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bOldRun));
    e->WriteVector(hWrite, m_vTargetPos);
    e->WriteVector(hWrite, m_vDirection);
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bPassed));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bStopAtTarget));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_nHitMode));
    e->WriteFloat(hWrite, m_fHitRadius);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nDamage));
    e->WriteByte(hWrite, static_cast<uint8_t>(m_bFriction));
    m_DelayTimer.Save(hWrite);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskCharge::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 3135);
    m_fChargeSpeed = g_pEngine->ReadFloat(hRead);
    m_fRunSpeed = g_pEngine->ReadFloat(hRead);
    m_bOldRun = g_pEngine->ReadByte(hRead);
    g_pEngine->ReadVector(hRead, &m_vTargetPos);
    g_pEngine->ReadVector(hRead, &m_vDirection);
    m_bPassed = g_pEngine->ReadByte(hRead);
    m_bStopAtTarget = g_pEngine->ReadByte(hRead);
    m_nHitMode = g_pEngine->ReadByte(hRead);
    m_fHitRadius = g_pEngine->ReadFloat(hRead);
    m_nDamage = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_bFriction = g_pEngine->ReadByte(hRead);
    m_DelayTimer.Load(hRead);
    m_bHoldsRun = m_pAI ? 1 : 0;
    ReadSaveGuard(hRead, kSource, 3144);
    return true;
}

// ---- Grapple -----------------------------------------------------------------

CAITaskGrapple::CAITaskGrapple()
    : m_hAttachment(0),
      m_bOldRun(0),
      m_vTargetPos{},
      m_vFacing{},
      m_bHoldsRun(0),
      m_bSeekAttachment(0)
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(GRAPPLESTATE_GRAB, &CAITaskGrapple::Grabbing, nullptr);
        s_StateMap.Set(GRAPPLESTATE_HOLD, &CAITaskGrapple::Holding, nullptr);
        s_StateMap.Set(GRAPPLESTATE_RELEASE, &CAITaskGrapple::Releasing, nullptr);
    }
}

CAITaskGrapple::~CAITaskGrapple()
{
    CAITaskGrapple::End();
}

// The grapple takes no record: a null one is the usual call.
int CAITaskGrapple::Start(CAIBase* pAI, const void* pParams)
{
    if (!pAI || !pAI->m_hTarget.m_hTarget)
        return 0;
    CAITask::Start(pAI, pParams);
    m_bDone = 0;
    m_bSucceeded = 0;
    m_bOldRun = pAI->m_bRun;
    m_bHoldsRun = 1;
    if (!BeginGrab())
        return 0;
    pAI->m_bTaskLocked = 1;
    return 1;
}

void CAITaskGrapple::End()
{
    if (m_pAI && m_bHoldsRun)
        m_pAI->m_bRun = m_bOldRun;
    m_bHoldsRun = 0;
    // Replaced during the hold or the release: let go of the target.
    Detach();
    CAITask::End();
}

void CAITaskGrapple::Update()
{
    if (m_bSeekAttachment && m_bDone)
        Detach();
    CAITask::Update();
}

void CAITaskGrapple::Detach()
{
    if (m_bSeekAttachment && !m_hAttachment && g_pEngine && m_pAI && m_pAI->m_hTarget.m_hTarget)
        m_hAttachment = g_pEngine->FindAttachmentOf(m_pAI->m_hTarget.m_hTarget, m_pAI->m_hObject);
    m_bSeekAttachment = 0;
    if (m_hAttachment && g_pEngine)
        g_pEngine->DetachObject(m_hAttachment);
    m_hAttachment = 0;
}

void CAITaskGrapple::Finish(int bSucceeded)
{
    m_bDone = 1;
    m_bSucceeded = bSucceeded;
}

int CAITaskGrapple::BeginGrab()
{
    CAIBase* pAI = m_pAI;
    pAI->m_Movement.Stop();
    m_vTargetPos = ObjectPositionOf(pAI->m_hTarget.m_hTarget);
    const Vector vTo = VecSub(m_vTargetPos, ObjectPositionOf(pAI->m_hObject));
    const float fLen = VecMag(vTo);
    const Vector d = fLen > 0.0f ? VecScale(vTo, 1.0f / fLen) : Vector{};
    m_vFacing = *pAI->m_Motion.GetDirection();
    if (!(VecDot(d, m_vFacing) > kGrappleFacingDot))
        return 0;
    pAI->m_bRun = 1;
    if (!pAI->SetAnimation("Grapple1", 0, 1.0f))
        return 0;
    pAI->m_ModelKeys.Clear(MODELKEY_SOUND);
    m_nState = GRAPPLESTATE_GRAB;
    return 1;
}

void CAITaskGrapple::Grabbing()
{
    if (m_bDone || !m_pAI || !AnimationFinished(m_pAI))
        return;
    if (!BeginHold())
        Finish(0);
}

int CAITaskGrapple::BeginHold()
{
    CAIBase* pAI = m_pAI;
    const ObjHandle hTarget = pAI->m_hTarget.m_hTarget;
    if (!hTarget)
        return 0;
    Detach();
    g_pEngine->AttachObject(hTarget, pAI->m_hObject, nullptr, Vector{0.0f, 0.0f, kGrappleDrop},
                            Rotation{}, &m_hAttachment);
    if (!pAI->SetAnimation("Grapple2", 1, 1.0f))
        return 0;
    m_Timer.Start(kGrappleHoldSeconds);
    m_nState = GRAPPLESTATE_HOLD;
    return 1;
}

void CAITaskGrapple::Holding()
{
    if (m_bDone || !m_pAI || !m_Timer.IsDone())
        return;
    if (!BeginRelease()) {
        Detach();
        Finish(0);
    }
}

int CAITaskGrapple::BeginRelease()
{
    if (!m_pAI->SetAnimation("Grapple3", 0, 1.0f))
        return 0;
    m_nState = GRAPPLESTATE_RELEASE;
    return 1;
}

void CAITaskGrapple::Releasing()
{
    if (m_bDone || !m_pAI || !AnimationFinished(m_pAI))
        return;
    Detach();
    Finish(1);
}

bool CAITaskGrapple::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAITask::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    m_Timer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bOldRun));
    g_pEngine->WriteVector(hWrite, m_vTargetPos);
    g_pEngine->WriteVector(hWrite, m_vFacing);
    WriteSaveGuard(hWrite);
    return true;
}

bool CAITaskGrapple::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAITask::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 3323);
    m_Timer.Load(hRead);
    m_bOldRun = g_pEngine->ReadByte(hRead);
    g_pEngine->ReadVector(hRead, &m_vTargetPos);
    g_pEngine->ReadVector(hRead, &m_vFacing);
    m_bHoldsRun = m_pAI ? 1 : 0;
    m_hAttachment = 0;
    m_bSeekAttachment = m_nState == GRAPPLESTATE_HOLD || m_nState == GRAPPLESTATE_RELEASE;
    ReadSaveGuard(hRead, kSource, 3330);
    return true;
}
