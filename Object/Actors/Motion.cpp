#include "Actors/Motion.h"

#include "Module/EngineInterface.h"
#include "Framework/ObjectQueries.h"
#include "Framework/VectorOps.h"

#include <engine/EngineRecords.h>

namespace {

Vector Cross(const Vector& a, const Vector& b)
{
    return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

CMotion::CMotion()
    : m_hOwner(0),
      m_bUpright(0),
      m_fSpeed(0.0f),
      m_vDestination{0.0f, 0.0f, 0.0f},
      m_vDirection{0.0f, 0.0f, 0.0f},
      m_vRight{0.0f, 0.0f, 0.0f},
      m_bCheckDims(0)
{
}

CMotion::~CMotion() = default;

void CMotion::Init(ObjHandle hOwner)
{
    m_hOwner = hOwner;
    VecSet(m_vDirection, 0.0f, 0.0f, 1.0f);
    VecSet(m_vRight, 1.0f, 0.0f, 0.0f);
    VecSet(m_vDestination, 0.0f, 0.0f, 0.0f);
    if (!g_pEngine)
        return;

    // Face the way the owner faces now.
    Rotation rRot;
    g_pEngine->GetOrientation(hOwner, &rRot);
    Vector vUp, vRight, vForward;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
    SetDirection(&vForward);

    SetSpeed(0.0f);
    g_pEngine->Physics()->SetMotionValue(hOwner, 0.0f);
    g_pEngine->Physics()->SetMotionAcceleration(hOwner, Vector{0.0f, 0.0f, 0.0f});
}

void CMotion::Face(const Vector& vDir, Rotation* pRot)
{
    g_pEngine->RotationFromDirection(pRot, vDir, nullptr);
    Vector vUp;
    g_pEngine->RotationAxes(*pRot, &vUp, &m_vRight, &m_vDirection);
    g_pEngine->SetOrientation(m_hOwner, *pRot);
}

void CMotion::SetDirection(const Vector* pDir)
{
    if (!pDir || !g_pEngine)
        return;

    const Vector vOld = m_vDirection;
    Vector vNew = *pDir;
    if (m_bUpright)
        vNew.y = 0.0f;
    VecScaleToLength(vNew, 1.0f);
    m_vDirection = vNew;

    Rotation rRot;
    Face(vNew, &rRot);
    Vector vKept;
    CEnginePhysics* pPhysics = g_pEngine->Physics();
    pPhysics->GetCollisionExtents(m_hOwner, &vKept);

    if (!m_bCheckDims)
        return;

    // Turn the box of the current animation with the object; when the engine
    // refuses the turned box, everything goes back to how it was.
    const int32_t nAnim = g_pEngine->CurrentAnimation(m_hOwner);
    if (nAnim == -1)
        return;
    Vector vBox;
    if (g_pEngine->Utility()->GetAnimationBox(m_hOwner, nAnim, &vBox) != 0)
        return;
    GetRotatedBoxDims(rRot, &vBox);
    if (pPhysics->SetCollisionExtents(m_hOwner, vBox, 1) == 0)
        return;

    m_vDirection = vOld;
    Face(vOld, &rRot);
    pPhysics->SetCollisionExtents(m_hOwner, vKept, 1);
}

void CMotion::SetDestination(const Vector* pPoint)
{
    if (!pPoint)
        return;
    m_vDestination = *pPoint;
    Vector vPos;
    GetPosition(&vPos);
    const Vector vDir = VecSub(*pPoint, vPos);
    SetDirection(&vDir);
}

void CMotion::SetSpeed(float fSpeed)
{
    m_fSpeed = fSpeed;
    if (!g_pEngine)
        return;
    CEnginePhysics* pPhysics = g_pEngine->Physics();
    // A stopped object is held in place.
    pPhysics->SetMotionValue(m_hOwner, fSpeed == 0.0f ? kMotionHold : 0.0f);

    Vector vVelocity = VecScale(m_vDirection, fSpeed);

    // Follow the ground; a slope too steep to walk makes the object slide.
    CGroundContact ground{};
    if (pPhysics->GetGroundContact(m_hOwner, &ground) && ground.m_bStanding) {
        const Vector& n = ground.m_vNormal;
        if (n.y <= kMotionSteepSlopeY)
            VecSet(vVelocity, 0.0f, -fSpeed, 0.0f);
        vVelocity = Cross(Cross(n, vVelocity), n);
    }

    // An object under gravity goes on falling.
    if (g_pEngine->GetObjFlags(m_hOwner) & OBJFLAG_GRAVITY) {
        Vector vCurrent{0.0f, 0.0f, 0.0f};
        pPhysics->GetMotionVelocity(m_hOwner, &vCurrent);
        vVelocity.y += vCurrent.y;
    }

    pPhysics->SetMotionVelocity(m_hOwner, vVelocity);
}

void CMotion::MoveTo(const Vector* pPos)
{
    if (pPos && g_pEngine)
        g_pEngine->PlaceObject(m_hOwner, *pPos);
}

void CMotion::GetPosition(Vector* pOut) const
{
    VecSet(*pOut, 0.0f, 0.0f, 0.0f);
    if (g_pEngine)
        g_pEngine->GetPosition(m_hOwner, pOut);
}

uint32_t CMotion::OnEngineMessage(BaseClass* /*pOwner*/, uint32_t msgId, void* pData,
                                  float /*fData*/)
{
    if (!pData || !g_pEngine)
        return 0;
    if (msgId == ENGMSG_SAVE)
        Save(EngineDataToHandle(pData));
    else if (msgId == ENGMSG_LOAD)
        Load(EngineDataToHandle(pData));
    return 0;
}

// No guard words: the owner writes those around its own block. The engine
// velocity itself is the engine's saved state.
void CMotion::Save(MessageHandle hWrite) const
{
    g_pEngine->WriteObject(hWrite, m_hOwner);
    g_pEngine->WriteByte(hWrite, m_bUpright);
    g_pEngine->WriteFloat(hWrite, m_fSpeed);
    g_pEngine->WriteVector(hWrite, m_vDestination);
    g_pEngine->WriteVector(hWrite, m_vDirection);
    g_pEngine->WriteVector(hWrite, m_vRight);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bCheckDims & 0xFF));
}

void CMotion::Load(MessageHandle hRead)
{
    m_hOwner = g_pEngine->ReadObject(hRead);
    m_bUpright = g_pEngine->ReadByte(hRead);
    m_fSpeed = g_pEngine->ReadFloat(hRead);
    g_pEngine->ReadVector(hRead, &m_vDestination);
    g_pEngine->ReadVector(hRead, &m_vDirection);
    g_pEngine->ReadVector(hRead, &m_vRight);
    m_bCheckDims = g_pEngine->ReadByte(hRead);
}
