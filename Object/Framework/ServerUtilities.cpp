#include "Framework/ServerUtilities.h"

#include "Framework/BaseClass.h"
#include "Module/EngineInterface.h"
#include "Shell/ServerShell.h"
#include "Framework/SharedUtils.h"
#include "Framework/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// Sounds

namespace {

// Starts a filled request -> the handle the engine wrote into it (0 when none
// was asked for or the engine refused the sound).
SoundHandle StartSoundRequest(CSoundRequest* pRequest)
{
    if (g_pEngine->StartSound(pRequest) != 0)
        return 0;
    return pRequest->m_hSound;
}

// The common part of every request: zero-filled, file name (cut to 259
// characters), priority, radii and volume.
void FillSoundRequest(CSoundRequest* pRequest, const char* sFile, float fOuterRadius,
                      uint8_t nPriority, uint8_t nVolume)
{
    *pRequest = CSoundRequest{};
    std::strncpy(pRequest->m_sFile, sFile, sizeof(pRequest->m_sFile) - 1);
    pRequest->m_nPriority = nPriority;
    pRequest->m_fOuterRadius = fOuterRadius;
    pRequest->m_fInnerRadius = fOuterRadius * 0.1f;
    pRequest->m_nVolume = std::min(nVolume, kSoundVolumeFull);
    if (pRequest->m_nVolume < kSoundVolumeFull)
        pRequest->m_dwFlags |= SOUNDREQ_VOLUME;
}

uint32_t SoundOptionFlags(bool bLoop, bool bHandle, bool bTime)
{
    return (bLoop ? SOUNDREQ_LOOP : 0) | (bHandle ? SOUNDREQ_GETHANDLE : 0) |
           (bTime ? SOUNDREQ_TIME : 0);
}

}  // namespace

SoundHandle PlaySoundLocal(const char* sFile, float fOuterRadius, uint8_t nPriority,
                           uint32_t dwFlags, uint8_t nVolume)
{
    if (!sFile || !g_pEngine)
        return 0;
    CSoundRequest request;
    FillSoundRequest(&request, sFile, fOuterRadius, nPriority, nVolume);
    request.m_dwFlags |= dwFlags;
    return StartSoundRequest(&request);
}

SoundHandle PlaySoundFromObject(ObjHandle hObject, const char* sFile, float fOuterRadius,
                                uint8_t nPriority, bool bLoop, bool bHandle, bool bTime,
                                uint8_t nVolume, int /*nUnused*/, bool bAttached)
{
    if (!sFile || !g_pEngine)
        return 0;
    CSoundRequest request;
    FillSoundRequest(&request, sFile, fOuterRadius, nPriority, nVolume);
    request.m_dwFlags |= SOUNDREQ_NOTAMBIENT | SoundOptionFlags(bLoop, bHandle, bTime);
    if (bAttached) {
        request.m_dwFlags |= SOUNDREQ_ATTACHED;
        g_pEngine->GetPosition(hObject, &request.m_vPosition);
    } else {
        request.m_dwFlags |= SOUNDREQ_ATSOURCE;
    }
    request.m_hObject = hObject;
    return StartSoundRequest(&request);
}

SoundHandle PlaySoundFromPos(const Vector& vPos, const char* sFile, float fOuterRadius,
                             uint8_t nPriority, bool bLoop, bool bHandle, bool bTime,
                             uint8_t nVolume)
{
    if (!sFile || !g_pEngine)
        return 0;
    CSoundRequest request;
    FillSoundRequest(&request, sFile, fOuterRadius, nPriority, nVolume);
    request.m_dwFlags |= SOUNDREQ_NOTAMBIENT | SoundOptionFlags(bLoop, bHandle, bTime);
    request.m_vPosition = vPos;
    return StartSoundRequest(&request);
}

// ---------------------------------------------------------------------------
// Client effects

uint32_t TakeClientFxId(uint32_t* pCounter)
{
    const uint32_t nId = *pCounter;
    ++*pCounter;
    if (*pCounter == 0)
        *pCounter = 1;
    return nId;
}

uint32_t NextClientFxId()
{
    if (!g_pServerShell)
        return 0;
    // The shell keeps the counter as a signed word; it runs through all
    // 32-bit values.
    uint32_t nCounter = static_cast<uint32_t>(g_pServerShell->m_nNextClientFxId);
    const uint32_t nId = TakeClientFxId(&nCounter);
    g_pServerShell->m_nNextClientFxId = static_cast<int32_t>(nCounter);
    return nId;
}

namespace {

// Special effect 23 at a position: the id, the effect name, the flags, the
// position and, for an effect on an object, the object.
uint32_t SendClientFxByName(const Vector& vPos, const char* sEffect, uint32_t dwFlags,
                            const ObjHandle* pObject)
{
    const uint32_t nId = NextClientFxId();
    if (!g_pEngine)
        return nId;
    const MessageHandle hMessage = g_pEngine->BeginPointEffectMessage(vPos);
    if (!hMessage)
        return nId;
    g_pEngine->WriteByte(hMessage, SFX_CLIENTFX_BYNAME);
    g_pEngine->WriteDWord(hMessage, nId);
    if (g_pServerShell)
        g_pServerShell->WriteTableString(hMessage, sEffect ? sEffect : "");
    else
        g_pEngine->WriteString(hMessage, sEffect ? sEffect : "");
    g_pEngine->WriteDWord(hMessage, dwFlags);
    g_pEngine->WriteEffectVector(hMessage, vPos);
    if (pObject)
        g_pEngine->WriteObject(hMessage, *pObject);
    g_pEngine->FinishMessage(hMessage);
    return nId;
}

}  // namespace

uint32_t CreateClientFXOnObject(ObjHandle hObject, const char* sEffect, uint32_t dwFlags)
{
    Vector vPos;
    if (g_pEngine)
        g_pEngine->GetPosition(hObject, &vPos);
    return SendClientFxByName(vPos, sEffect, dwFlags, &hObject);
}

uint32_t CreateClientFXAtPos(const Vector& vPos, const char* sEffect, uint32_t dwFlags)
{
    return SendClientFxByName(vPos, sEffect, dwFlags, nullptr);
}

// ---------------------------------------------------------------------------
// Queries

namespace {

// A candidate's handle when the query considers it: a live game object that
// is solid, or any object with bAll.
ObjHandle Considered(const BaseClass* pObject, bool bAll)
{
    if (!pObject || !pObject->m_hObject)
        return 0;
    if (!bAll && !(g_pEngine->GetObjFlags(pObject->m_hObject) & OBJFLAG_OBJECTSOLID))
        return 0;
    return pObject->m_hObject;
}

// An object's position, extents and box (position +/- extents).
struct ObjectBox {
    Vector vPos, vExtents, vMin, vMax;
};

// Adds to the list every candidate the query considers whose box passes
// bool test(const ObjectBox&), in candidate order; the number added.
template <class Test>
int AddConsideredWhere(const ObjectList& candidates, bool bAll, ObjectList* pOut, Test test)
{
    int nAdded = 0;
    for (const ObjectList::Node* p = candidates.First(); p; p = p->m_pNext) {
        const ObjHandle hObject = Considered(p->m_Value, bAll);
        if (!hObject)
            continue;
        ObjectBox box;
        g_pEngine->GetPosition(hObject, &box.vPos);
        g_pEngine->GetExtents(hObject, &box.vExtents);
        box.vMin = VecSub(box.vPos, box.vExtents);
        box.vMax = VecAdd(box.vPos, box.vExtents);
        if (test(box))
            nAdded += pOut->AddTail(p->m_Value);
    }
    return nAdded;
}

// Squared distance from the point to the nearest point of the box.
float BoxDistSqr(const Vector& vPoint, const Vector& vMin, const Vector& vMax)
{
    const Vector vNearest{std::clamp(vPoint.x, vMin.x, vMax.x),
                          std::clamp(vPoint.y, vMin.y, vMax.y),
                          std::clamp(vPoint.z, vMin.z, vMax.z)};
    return VecDistSqr(vPoint, vNearest);
}

// The object's forward axis.
Vector ForwardOf(ObjHandle hObject)
{
    Rotation rRot;
    g_pEngine->GetOrientation(hObject, &rRot);
    Vector vUp, vRight, vForward;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &vForward);
    return vForward;
}

}  // namespace

int CollectObjectsByName(const char* sName, ClassHandle hClass, ObjectList* pOut)
{
    if (!sName || !pOut || !g_pEngine)
        return 0;
    const ObjListHandle hList = g_pEngine->ListObjectsNamed(sName);
    const uint32_t nCount = g_pEngine->GetObjectListCount(hList);
    for (uint32_t i = 0; i < nCount; ++i) {
        const ObjHandle hObject = g_pEngine->GetObjectListItem(hList, i);
        if (hClass && !g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hObject), hClass))
            continue;
        if (BaseClass* pObject = g_pEngine->ObjectOf(hObject))
            pOut->AddTail(pObject);
    }
    g_pEngine->FreeObjectList(hList);
    return nCount == 0 ? 0 : pOut->GetCount();
}

bool BoxesOverlap(const Vector& vMinA, const Vector& vMaxA, const Vector& vMinB,
                  const Vector& vMaxB)
{
    return vMinA.x < vMaxB.x && vMaxA.x > vMinB.x && vMinA.y < vMaxB.y && vMaxA.y > vMinB.y &&
           vMinA.z < vMaxB.z && vMaxA.z > vMinB.z;
}

int FindObjectsInSphere(const Vector& vCentre, float fRadius, const ObjectList& candidates,
                        bool bAll, ObjectList* pOut)
{
    if (!pOut || !g_pEngine)
        return 0;
    const Vector vReach{fRadius, fRadius, fRadius};
    const Vector vCubeMin = VecSub(vCentre, vReach);
    const Vector vCubeMax = VecAdd(vCentre, vReach);
    return AddConsideredWhere(candidates, bAll, pOut, [&](const ObjectBox& box) {
        // The cube around the sphere rejects most candidates cheaply; the
        // exact test asks whether the box's nearest point lies inside.
        if (!BoxesOverlap(vCubeMin, vCubeMax, box.vMin, box.vMax))
            return false;
        return !(BoxDistSqr(vCentre, box.vMin, box.vMax) >= fRadius * fRadius);
    });
}

int FindObjectsInCylinder(const Vector& vCentre, float fRadius, float fHalfHeight,
                          const ObjectList& candidates, ObjectList* pOut, bool bAll)
{
    if (!pOut || !g_pEngine)
        return 0;
    return AddConsideredWhere(candidates, bAll, pOut, [&](const ObjectBox& box) {
        if (vCentre.y - fHalfHeight > box.vMax.y || vCentre.y + fHalfHeight < box.vMin.y)
            return false;
        const float dx = box.vPos.x - vCentre.x;
        const float dz = box.vPos.z - vCentre.z;
        const float fReach =
            fRadius + std::sqrt(box.vExtents.x * box.vExtents.x + box.vExtents.z * box.vExtents.z);
        return !(std::sqrt(dx * dx + dz * dz) > fReach);
    });
}

int FindObjectsInBox(const Vector& vBoxMin, const Vector& vBoxMax, const ObjectList& candidates,
                     ObjectList* pOut, bool bAll)
{
    if (!pOut || !g_pEngine)
        return 0;
    return AddConsideredWhere(candidates, bAll, pOut, [&](const ObjectBox& box) {
        return BoxesOverlap(box.vMin, box.vMax, vBoxMin, vBoxMax);
    });
}

int FindObjectsInCone(const Vector& vApex, const Vector& vDirection, float fAngle, float fRadius,
                      const ObjectList& candidates, ObjectList* pOut, bool bAll)
{
    if (!pOut || !g_pEngine)
        return 0;
    if (FindObjectsInSphere(vApex, fRadius, candidates, bAll, pOut) == 0)
        return pOut->GetCount();

    // Every entry of the output list is held against the cone, those the
    // caller had in it before included.
    const float fCosHalf = std::cos(fAngle * 0.017453292f * 0.5f);
    ObjectList::Node* p = pOut->First();
    while (p) {
        Vector vPos;
        g_pEngine->GetPosition(p->m_Value->m_hObject, &vPos);
        Vector vTo = VecSub(vPos, vApex);
        VecScaleToLength(vTo, 1.0f);
        p = VecDot(vDirection, vTo) < fCosHalf ? pOut->Remove(p) : p->m_pNext;
    }
    return pOut->GetCount();
}

int FindObjectsAhead(BaseClass* pObject, const Vector& vApex, float fAngle, float fRadius,
                     const ObjectList& candidates, ObjectList* pOut, bool bAll)
{
    if (!pObject || !pOut || !g_pEngine)
        return 0;
    return FindObjectsInCone(vApex, ForwardOf(pObject->m_hObject), fAngle, fRadius, candidates,
                             pOut, bAll);
}

BaseClass* FindNearestObjectAhead(BaseClass* pObject, float fAngle, float fRadius,
                                  const ObjectList& candidates, ObjectList* pOut, bool bAll)
{
    if (!pObject || !pOut || !g_pEngine)
        return nullptr;
    Vector vPos;
    g_pEngine->GetPosition(pObject->m_hObject, &vPos);
    FindObjectsInCone(vPos, ForwardOf(pObject->m_hObject), fAngle, fRadius, candidates, pOut, bAll);

    BaseClass* pNearest = nullptr;
    float fNearest = 999999.0f;
    for (const ObjectList::Node* p = pOut->First(); p; p = p->m_pNext) {
        if (p->m_Value == pObject)
            continue;
        Vector vOther;
        g_pEngine->GetPosition(p->m_Value->m_hObject, &vOther);
        const float fDistSqr = VecDistSqr(vPos, vOther);
        if (fDistSqr < fNearest) {
            fNearest = fDistSqr;
            pNearest = p->m_Value;
        }
    }
    return pNearest;
}

// ---------------------------------------------------------------------------
// Spawning and other helpers

ObjHandle SpawnObjectHandle(ClassHandle hClass, CObjectCreateRecord* pRecord)
{
    if (!g_pEngine)
        return 0;
    BaseClass* pObject = g_pEngine->SpawnObject(hClass, pRecord);
    return pObject ? pObject->m_hObject : 0;
}

ObjHandle SpawnObjectFromString(const char* sText, const Vector& vPos, const Rotation& rRot,
                                const Vector& vVelocity)
{
    if (!sText || !g_pEngine)
        return 0;

    // The class name is the text up to the first blank; the rest is the
    // property string.
    char sBuffer[kMaxSpawnText + 1];
    std::strncpy(sBuffer, sText, kMaxSpawnText);
    sBuffer[kMaxSpawnText] = '\0';
    const char* sProps = "";
    if (char* pBlank = std::strchr(sBuffer, ' ')) {
        *pBlank = '\0';
        sProps = pBlank + 1;
    }

    const ClassHandle hClass = g_pEngine->FindClass(sBuffer);
    if (!hClass)
        return 0;

    CObjectCreateRecord record;
    ClearCreateRecord(&record);
    record.m_nObjectType = OBJTYPE_PLAIN;
    record.m_vPos = vPos;
    record.m_rRotation = rRot;

    BaseClass* pObject = g_pEngine->SpawnObjectWithProps(hClass, &record, sProps);
    if (!pObject)
        return 0;
    g_pEngine->SetVelocity(pObject->m_hObject, vVelocity);
    return pObject->m_hObject;
}

bool DropToFloor(BaseClass* pObject)
{
    if (!pObject || !g_pEngine)
        return false;
    const ObjHandle hObject = pObject->m_hObject;
    Vector vPos, vExtents;
    g_pEngine->GetPosition(hObject, &vPos);
    g_pEngine->GetExtents(hObject, &vExtents);

    CHitResult hit;
    if (!g_pEngine->TestRay(vPos, Vector{0.0f, -1.0f, 0.0f},
                            INTERSECT_OBJECTS | INTERSECT_SOLIDONLY, &hit))
        return false;
    if (vPos.y - hit.m_vPoint.y <= vExtents.y)
        return false;
    g_pEngine->MoveObjectTo(hObject, Vector{vPos.x, hit.m_vPoint.y + vExtents.y + 0.1f, vPos.z});
    return true;
}

float ConsoleVarFloatOr(const char* sName, float fDefault)
{
    return GetConsoleVarFloat(sName, fDefault);
}
