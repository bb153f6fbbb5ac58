// Per-object state the engine keeps and reports: position, orientation,
// box, scale, flag words, colour, files, activity and the opaque values
// whose meaning lies outside the stand-in (stored so tests can read them).
#include "EngineCore.h"
#include "Math3D.h"
#include "TextUtil.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

}  // namespace

uint32_t Engine::GetPosition(ObjHandle hObject, Vector* pOut)
{
    const ObjectEntry* e = m->FindMade(hObject);
    if (pOut != nullptr)
        *pOut = e != nullptr ? e->m_vPos : Vector{};
    return e != nullptr ? 0 : 1;
}

void Engine::PlaceObject(ObjHandle hObject, const Vector& vPos)
{
    if (ObjectEntry* e = m->FindMade(hObject)) {
        // A mover's riders go with it; the object itself ignores collision.
        if (e->m_nMotionMode == MotionMode::Mover && e->Live())
            m->physics.MoverMove(*e, Sub(vPos, e->m_vPos), false);
        e->m_vPos = vPos;
        m->physics.Teleported(*e);
        m->attachments.PlaceAttachedTo(hObject);
    }
}

uint32_t Engine::GetOrientation(ObjHandle hObject, Rotation* pOut)
{
    const ObjectEntry* e = m->FindMade(hObject);
    if (pOut != nullptr)
        *pOut = e != nullptr ? e->m_rRot : Rotation{};
    return e != nullptr ? 0 : 1;
}

void Engine::SetOrientation(ObjHandle hObject, const Rotation& rRot)
{
    if (ObjectEntry* e = m->FindMade(hObject)) {
        e->m_rRot = rRot;
        m->physics.TurnShape(*e);
        m->attachments.PlaceAttachedTo(hObject);
    }
}

uint32_t Engine::GetExtents(ObjHandle hObject, Vector* pOut)
{
    const ObjectEntry* e = m->FindMade(hObject);
    if (pOut != nullptr)
        *pOut = e != nullptr ? e->m_vDims : Vector{};
    return e != nullptr ? 0 : 1;
}

void Engine::SetExtents(ObjHandle hObject, const Vector& vDims)
{
    ObjectEntry* e = m->FindMade(hObject);
    if (e == nullptr)
        return;
    // An object made from a brush (a world model or a volume) keeps the
    // brush's box when given zero extents: its volume still touches.
    const bool bZero = vDims.x == 0.0f && vDims.y == 0.0f && vDims.z == 0.0f;
    if (bZero && (e->m_nType == OBJTYPE_WORLDMODEL || e->m_nType == OBJTYPE_CONTAINER) &&
        m->world.FindBrush(e->m_sModel) != nullptr)
        return;
    m->physics.SetShape(*e, vDims);
}

uint32_t Engine::GetScale(ObjHandle hObject, Vector* pOut)
{
    const ObjectEntry* e = m->FindMade(hObject);
    if (pOut != nullptr)
        *pOut = e != nullptr ? e->m_vScale : Vector{};
    return e != nullptr ? 0 : 1;
}

void Engine::SetScale(ObjHandle hObject, const Vector& vScale)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_vScale = vScale;
}

uint32_t Engine::GetObjFlags(ObjHandle hObject)
{
    const ObjectEntry* e = m->FindMade(hObject);
    return e != nullptr ? e->m_dwFlags : 0;
}

void Engine::SetObjFlags(ObjHandle hObject, uint32_t dwFlags)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_dwFlags = dwFlags;
}

uint32_t Engine::GetRenderFlags(ObjHandle hObject)
{
    const ObjectEntry* e = m->FindMade(hObject);
    return e != nullptr ? e->m_dwRenderFlags : 0;
}

void Engine::SetRenderFlags(ObjHandle hObject, uint32_t dwFlags)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_dwRenderFlags = dwFlags;
}

uint32_t Engine::GetThirdFlags(ObjHandle hObject)
{
    const ObjectEntry* e = m->FindMade(hObject);
    return e != nullptr ? e->m_dwThirdFlags : 0;
}

void Engine::SetThirdFlags(ObjHandle hObject, uint32_t dwFlags)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_dwThirdFlags = dwFlags;
}

uint32_t Engine::GetColor(ObjHandle hObject, float* r, float* g, float* b, float* a)
{
    const ObjectEntry* e = m->FindMade(hObject);
    const float c[4] = {e ? e->m_Color[0] : 0.0f, e ? e->m_Color[1] : 0.0f,
                        e ? e->m_Color[2] : 0.0f, e ? e->m_Color[3] : 0.0f};
    if (r != nullptr)
        *r = c[0];
    if (g != nullptr)
        *g = c[1];
    if (b != nullptr)
        *b = c[2];
    if (a != nullptr)
        *a = c[3];
    return e != nullptr ? 0 : 1;
}

void Engine::SetColor(ObjHandle hObject, float r, float g, float b, float a)
{
    if (ObjectEntry* e = m->FindMade(hObject)) {
        e->m_Color[0] = r;
        e->m_Color[1] = g;
        e->m_Color[2] = b;
        e->m_Color[3] = a;
    }
}

uint32_t Engine::GetModelFiles(ObjHandle hObject, char* sModel, uint32_t nModelSize, char* sSkin,
                               uint32_t nSkinSize)
{
    const ObjectEntry* e = m->FindMade(hObject);
    CopyOut(e != nullptr ? e->m_sModel : std::string(), sModel, nModelSize);
    CopyOut(e != nullptr ? e->m_sSkin : std::string(), sSkin, nSkinSize);
    return e != nullptr ? 0 : 1;
}

uint32_t Engine::SetModelFiles(ObjHandle hObject, const char* sModel, const char* sSkin)
{
    ObjectEntry* e = m->FindMade(hObject);
    if (e == nullptr)
        return 1;
    e->m_sModel = sModel != nullptr ? sModel : "";
    e->m_sSkin = sSkin != nullptr ? sSkin : "";
    e->m_pModel = m->animations.LoadModel(e->m_sModel);
    e->m_nAnim = e->m_pModel->m_Anims.empty() ? -1 : 0;
    e->m_fAnimTime = 0.0;
    e->m_bAnimDone = false;
    if (e->m_nAnim >= 0)
        e->m_bAnimLoop = e->m_pModel->m_Anims[0].m_bLoop;
    return 0;
}

uint32_t Engine::SetSpriteFile(ObjHandle hObject, const char* sFile, const char* sSecond)
{
    ObjectEntry* e = m->FindMade(hObject);
    if (e == nullptr)
        return 1;
    e->m_sSprite = sFile != nullptr ? sFile : "";
    e->m_sSprite2 = sSecond != nullptr ? sSecond : "";
    return 0;
}

// Whether the object is awake now: always in ACTIVITY_AWAKE; in
// ACTIVITY_IDLETIMEOUT while its last update came within its idle time-out;
// asleep (1) otherwise.
uint32_t Engine::GetActivity(ObjHandle hObject)
{
    const ObjectEntry* e = m->FindMade(hObject);
    if (e == nullptr || e->m_nActivity == ACTIVITY_AWAKE)
        return ACTIVITY_AWAKE;
    if (e->m_nActivity == ACTIVITY_IDLETIMEOUT && e->m_fLastUpdate >= 0.0 &&
        m->sched.GameTime() - e->m_fLastUpdate <= static_cast<double>(e->m_fIdleTimeout))
        return ACTIVITY_AWAKE;
    return ACTIVITY_ASLEEP;
}

uint32_t Engine::GetActivityMode(ObjHandle hObject) const
{
    const ObjectEntry* e = m->FindMade(hObject);
    return e != nullptr ? e->m_nActivity : ACTIVITY_AWAKE;
}

void Engine::SetActivity(ObjHandle hObject, uint32_t nActivity)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_nActivity = nActivity;
}

float Engine::GetIdleTimeout(ObjHandle hObject)
{
    const ObjectEntry* e = m->FindMade(hObject);
    return e != nullptr ? e->m_fIdleTimeout : 0.0f;
}

void Engine::SetIdleTimeout(ObjHandle hObject, float fSeconds)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_fIdleTimeout = fSeconds;
}

void Engine::KeepAreaAwake(ObjHandle hObject)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        ++e->m_nKeepAwake;
}

void Engine::SetObjectParam(ObjHandle hObject, uint32_t nValue)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_nParam = nValue;
}

void Engine::SetObjectReal(ObjHandle hObject, float fValue)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_fReal = fValue;
}

void Engine::SetObjectByte(ObjHandle hObject, uint8_t nValue)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_nByte = nValue;
}

void Engine::SetMass(ObjHandle hObject, float fMass)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_fMass = fMass;
}

void Engine::SetFrictionCoefficient(ObjHandle hObject, float fValue)
{
    // Idle objects set this at their precreate, before the engine object
    // exists; it is kept for them too.
    if (ObjectEntry* e = m->Find(hObject))
        e->m_fFriction = fValue;
}

void Engine::SetLightRange(ObjHandle hObject, float fRadius)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_fLightRange = fRadius;
}

void Engine::DefineSkyBox(const CSkyBox& box)
{
    m->skyBoxes.push_back(box);
}

void Engine::AddSkyObject(ObjHandle hObject, int32_t nIndex)
{
    if (m->FindMade(hObject) != nullptr)
        m->skyObjects.push_back({hObject, nIndex});
}

void Engine::PreloadFile(uint32_t nType, const char* sFile, uint32_t nCache)
{
    m->preloads.push_back({nType, sFile != nullptr ? sFile : "", nCache});
}

int16_t Engine::UtilityImpl::GetObjectType(ObjHandle hObject)
{
    const ObjectEntry* e = m_e.m->FindMade(hObject);
    return e != nullptr ? e->m_nType : OBJTYPE_PLAIN;
}

}  // namespace engine
