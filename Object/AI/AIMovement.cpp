#include "AI/AIMovement.h"

#include "AI/AIBase.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"

CAIStateMovement::CAIStateMovement()
    : m_bFailed(0),
      m_bFaceTarget(0),
      m_bFastTurn(0),
      m_fFacingDot(1.0f),
      m_fCurSpeed(0.0f)
{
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
        m_pAI->m_Motion.SetSpeed(fSpeed);
}

void CAIStateMovement::SetFacingDirection(const Vector& vDir, int bFast)
{
    const float fLength = VecMag(vDir);
    if (fLength > 0.0f)
        m_vWantedFacing = VecScale(vDir, 1.0f / fLength);
    m_bFastTurn = bFast;
    m_fFacingDot = VecDot(CurrentForward(), m_vWantedFacing);
}

void CAIStateMovement::FacePoint(const Vector& vPoint, int bFast)
{
    if (!m_pAI || !g_pEngine)
        return;
    Vector vPos;
    g_pEngine->GetPosition(m_pAI->m_hObject, &vPos);
    const Vector vDir = VecSub(vPoint, vPos);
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
    Vector vTarget, vPos;
    g_pEngine->GetPosition(hTarget, &vTarget);
    g_pEngine->GetPosition(m_pAI->m_hObject, &vPos);
    SetFacingDirection(VecSub(vTarget, vPos), 1);
}

float CAIStateMovement::GetCurrentSpeed()
{
    if (!m_pAI)
        return 0.0f;
    m_fCurSpeed = m_pAI->GetMoveSpeed();
    if (m_fFacingDot <= 0.0f)
        return 0.0f;
    m_fCurSpeed *= m_fFacingDot;
    return m_fCurSpeed;
}
