#include "Level/CloneObject.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectQueries.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/VectorOps.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"

NO_PROPERTIES(CCloneObject)
REGISTER_CLASS(CCloneObject, CActor, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

namespace {

// Object flags of a set-up clone.
constexpr uint32_t kCloneFlags = 0x80E688B;

}  // namespace

CCloneObject::CCloneObject()
    : m_fYawOffset(0.0f),
      m_fLifetime(10.0f),
      m_fStartTime(0.0f)
{
}

CCloneObject::~CCloneObject() = default;

CCloneObject* CCloneObject::FromHandle(ObjHandle hObject)
{
    return static_cast<CCloneObject*>(QelObjectOfClass(hObject, "CCloneObject"));
}

uint32_t CCloneObject::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CActor::OnEngineMessage(msgId, pData, fData);
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_sFilename[0] = '\0';
            pRecord->m_sSkinName[0] = '\0';
            pRecord->m_dwFlags = 0;
            pRecord->m_vScale = Vector{1.0f, 1.0f, 1.0f};
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        if (const uint32_t nResult = CActor::OnEngineMessage(msgId, pData, fData))
            return nResult;
        if (fData != 3.0f) {
            // One hit kills a clone.
            m_Damage.SetNotify(false);
            m_Damage.SetMaxHealth(1.0f);
            m_Damage.SetHealth(1.0f, 0, false);
        }
        return 0;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CActor::OnEngineMessage(msgId, pData, fData);
        if (g_pEngine)
            g_pEngine->ScheduleUpdate(m_hObject, 0.001f);
        return nResult;
    }
    default: return CActor::OnEngineMessage(msgId, pData, fData);
    }
}

uint32_t CCloneObject::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if ((msgId == OBJMSG_KILLED || msgId == OBJMSG_ALTERHEALTH) && g_pEngine)
        m_fStartTime = g_pEngine->GetGameTime() - m_fLifetime;  // vanish at the next update
    return CActor::OnObjectMessage(hSender, msgId, hRead);
}

int CCloneObject::Setup(ObjHandle hSource, const Vector& vPos, float fYawOffset, float fLifetime)
{
    EngineServer* e = g_pEngine;
    if (!e)
        return 1;
    m_Source.Link(m_hObject, hSource);
    m_fYawOffset = fYawOffset;
    m_fLifetime = fLifetime;
    char sModel[256] = {};
    char sSkin[256] = {};
    e->GetModelFiles(hSource, sModel, sizeof sModel, sSkin, sizeof sSkin);
    e->SetModelFiles(m_hObject, sModel, sSkin);
    e->ScheduleUpdate(m_hObject, 0.001f);
    e->SetObjFlags(m_hObject, kCloneFlags);
    e->PlaceObject(m_hObject, vPos);
    PlaySourceAnimation();
    m_fStartTime = e->GetGameTime();
    return 1;
}

void CCloneObject::PlaySourceAnimation()
{
    EngineServer* e = g_pEngine;
    const int32_t nAnim = e->CurrentAnimation(m_Source.m_hTarget);
    if (nAnim < 0)
        return;
    e->PlayAnimation(m_hObject, nAnim);
    Vector vBox{};
    if (e->Utility()->GetAnimationBox(m_hObject, nAnim, &vBox) == 0)
        e->SetExtents12C(m_hObject, vBox);
}

void CCloneObject::Update()
{
    EngineServer* e = g_pEngine;
    if (!e)
        return;
    // A clone whose source has gone, or one restored from a save (the link
    // is not stored), has nothing to mirror: it vanishes as at its end.
    if (e->GetGameTime() - m_fStartTime > m_fLifetime || !m_Source.m_hTarget) {
        if (CActor* pSource = CActor::FromHandle(m_Source.m_hTarget))
            pSource->RemoveClone(m_hObject);
        CreateClientFXOnObject(m_hObject, "Vanish", 2);
        e->DeleteObject(m_hObject);
        return;
    }
    MirrorSource();
    e->ScheduleUpdate(m_hObject, 0.001f);
    CActor::Update();
}

void CCloneObject::MirrorSource()
{
    EngineServer* e = g_pEngine;
    const ObjHandle hSource = m_Source.m_hTarget;
    if (!hSource)
        return;
    Rotation r{};
    e->GetOrientation(hSource, &r);
    e->RotateAboutAxis(&r, Vector{0.0f, 1.0f, 0.0f}, m_fYawOffset);
    e->SetOrientation(m_hObject, r);

    Vector vUp{}, vRight{}, vForward{};
    e->RotationAxes(r, &vUp, &vRight, &vForward);
    Vector vSource{}, vMine{};
    e->Physics()->GetMotionVelocity(hSource, &vSource);
    e->Physics()->GetMotionVelocity(m_hObject, &vMine);
    Vector vVelocity = VecScale(vForward, VecMag(vSource));
    vVelocity.y = vMine.y;
    e->Physics()->SetMotionVelocity(m_hObject, vVelocity);

    float r0 = 0, g0 = 0, b0 = 0, a0 = 0;
    e->GetColor(hSource, &r0, &g0, &b0, &a0);
    e->SetColor(m_hObject, r0, g0, b0, a0);
    if (e->CurrentAnimation(hSource) != e->CurrentAnimation(m_hObject))
        PlaySourceAnimation();
}
