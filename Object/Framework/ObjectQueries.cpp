#include "Framework/ObjectQueries.h"

#include "Framework/BaseClass.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
// Dropping to the floor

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

// ---------------------------------------------------------------------------
// Boxes

void GetBoxCorners(const Vector& vCentre, const Vector& vHalf, Vector pCorners[8])
{
    static constexpr float kSigns[8][3] = {
        {+1, +1, +1}, {+1, -1, +1}, {+1, +1, -1}, {+1, -1, -1},
        {-1, +1, +1}, {-1, -1, +1}, {-1, +1, -1}, {-1, -1, -1},
    };
    for (int i = 0; i < 8; ++i) {
        pCorners[i].x = vCentre.x + kSigns[i][0] * vHalf.x;
        pCorners[i].y = vCentre.y + kSigns[i][1] * vHalf.y;
        pCorners[i].z = vCentre.z + kSigns[i][2] * vHalf.z;
    }
}

void GetRotatedBoxDims(const Rotation& rRot, Vector* pHalf)
{
    if (!pHalf || !g_pEngine)
        return;
    CMatrix matrix;
    g_pEngine->Utility()->RotationToMatrix(rRot, &matrix);

    Vector pCorners[8];
    GetBoxCorners(Vector{}, *pHalf, pCorners);

    float fMin[3] = {0, 0, 0};
    float fMax[3] = {0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        const float p[4] = {pCorners[i].x, pCorners[i].y, pCorners[i].z, 1.0f};
        float q[4];
        for (int row = 0; row < 4; ++row)
            q[row] = matrix.m[row][0] * p[0] + matrix.m[row][1] * p[1] + matrix.m[row][2] * p[2] +
                     matrix.m[row][3] * p[3];
        // A rotation matrix keeps w at 1; the division only guards a
        // degenerate matrix.
        const float w = q[3] != 0.0f ? q[3] : 1.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float v = q[axis] / w;
            if (i == 0 || v < fMin[axis])
                fMin[axis] = v;
            if (i == 0 || v > fMax[axis])
                fMax[axis] = v;
        }
    }
    pHalf->x = (fMax[0] - fMin[0]) * 0.5f;
    pHalf->y = (fMax[1] - fMin[1]) * 0.5f;
    pHalf->z = (fMax[2] - fMin[2]) * 0.5f;
}

// ---------------------------------------------------------------------------
// Use distances

uint32_t NormaliseUseDistance(uint32_t nDistance)
{
    if (nDistance == 0)
        return 0;
    nDistance = std::clamp<uint32_t>(nDistance, 10, 2550);
    return nDistance + nDistance % 10;
}

uint32_t UseDistanceRenderBits(uint32_t nDistance)
{
    return std::min<uint32_t>(nDistance / 10, 255) << 24;
}

bool IsWithinUseDistance(ObjHandle hUser, ObjHandle hObject, uint32_t nDistance)
{
    const float fReach = static_cast<float>(std::min<uint32_t>(nDistance / 10, 255) * 10);
    if (nDistance == 0)
        return true;
    if (!g_pEngine || !g_pEngine->ObjectOf(hUser) || !g_pEngine->ObjectOf(hObject))
        return false;
    Vector vUser{}, vCentre{}, vHalf{};
    g_pEngine->GetPosition(hUser, &vUser);
    g_pEngine->GetPosition(hObject, &vCentre);
    g_pEngine->GetExtents(hObject, &vHalf);
    // Distance from the user to the nearest point of the box.
    const auto gap = [](float p, float c, float h) {
        const float d = std::fabs(p - c) - std::fabs(h);
        return d > 0.0f ? d : 0.0f;
    };
    const float dx = gap(vUser.x, vCentre.x, vHalf.x);
    const float dy = gap(vUser.y, vCentre.y, vHalf.y);
    const float dz = gap(vUser.z, vCentre.z, vHalf.z);
    return dx * dx + dy * dy + dz * dz <= fReach * fReach;
}

bool ObjectDerivesFrom(ObjHandle hObject, const char* sClass)
{
    if (!g_pEngine || !hObject)
        return false;
    const ClassHandle hClass = g_pEngine->FindClass(sClass);
    return hClass != 0 && g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hObject), hClass);
}
