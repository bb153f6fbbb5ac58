// The ray service (RayService.h): ray and segment tests against static
// world boxes and object boxes, and the ground query; the engine's ray calls
// forwarded to it.
#include "EngineCore.h"
#include "RayService.h"
#include "Math3D.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Slab test of the segment from + t * delta, t in [0, 1], against a box ->
// entry t (0 when the start lies inside) and the entry face's normal; -1
// when missed.
double SegmentBox(const Vector& from, const Vector& delta, const Vector& bmin, const Vector& bmax,
                  Vector* pNormal)
{
    const float p[3] = {from.x, from.y, from.z}, d[3] = {delta.x, delta.y, delta.z};
    const float lo[3] = {bmin.x, bmin.y, bmin.z}, hi[3] = {bmax.x, bmax.y, bmax.z};
    double tEnter = 0.0, tExit = 1.0;
    int axis = -1;
    float sign = 0.0f;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0.0f) {
            if (p[i] < lo[i] || p[i] > hi[i])
                return -1.0;
            continue;
        }
        double t0 = (lo[i] - p[i]) / d[i], t1 = (hi[i] - p[i]) / d[i];
        float s = -1.0f;  // entering through the low face: normal points down the axis
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1.0f;
        }
        if (t0 > tEnter) {
            tEnter = t0;
            axis = i;
            sign = s;
        }
        tExit = std::min(tExit, t1);
        if (tEnter > tExit)
            return -1.0;
    }
    Vector n;
    if (axis < 0) {
        n = Scale(Normalized(delta), -1.0f);  // started inside
    } else {
        float v[3] = {0, 0, 0};
        v[axis] = sign;
        n = {v[0], v[1], v[2]};
    }
    if (pNormal != nullptr)
        *pNormal = n;
    return tEnter;
}

bool Inside(const Vector& p, const Vector& bmin, const Vector& bmax)
{
    return p.x >= bmin.x && p.x <= bmax.x && p.y >= bmin.y && p.y <= bmax.y && p.z >= bmin.z &&
           p.z <= bmax.z;
}

}  // namespace

bool RayService::TestSegment(const CSegmentTest& test, CHitResult* pOut,
                             const std::function<bool(ObjHandle)>* pAccept)
{
    if (pOut != nullptr)
        *pOut = CHitResult{};
    if (!m_bLevelRunning)
        return false;
    const Vector delta = Sub(test.m_vTo, test.m_vFrom);
    // Static boxes: the nearest wins; at equal distances the first listed.
    double best = 2.0;
    uint32_t bestBox = UINT32_MAX;
    Vector bestNormal;
    ObjHandle bestObject = 0;
    bool bHitBox = false;  // the hit is an object: its box bounds the hit point
    Vector hitMin, hitMax;
    m_Broad.SegmentWorld(test.m_vFrom, test.m_vTo, &best, [&](uint32_t i) {
        const WorldBox& b = m_World.m_Boxes[i];
        Vector n;
        const double t = SegmentBox(test.m_vFrom, delta, b.m_vMin, b.m_vMax, &n);
        if (t >= 0.0 && (t < best || (t == best && i < bestBox))) {
            best = t;
            bestBox = i;
            bestNormal = n;
            bestObject = m_Store.LevelObject();
        }
    });
    for (const WorldRamp& r : m_World.m_Ramps) {
        // Entering the solid side of the plane from above, inside the rectangle.
        const float nd = Dot(r.m_vNormal, delta);
        if (nd >= 0.0f)
            continue;
        const double t = (r.m_fD - Dot(r.m_vNormal, test.m_vFrom)) / nd;
        if (t < 0.0 || t > 1.0 || t >= best)
            continue;
        const Vector p = Add(test.m_vFrom, Scale(delta, static_cast<float>(t)));
        if (!r.Covers(p.x, p.z))
            continue;
        best = t;
        bestNormal = r.m_vNormal;
        bestObject = m_Store.LevelObject();
    }
    if (test.m_dwFlags & INTERSECT_OBJECTS) {
        // Objects met before the static hit, nearest first (then in creation
        // order); the first the filter accepts wins. Without a filter the
        // walk through the grid stops at the nearest hit.
        struct Candidate {
            double m_fT;
            ObjHandle m_hObject;
            Vector m_vNormal;
            Vector m_vMin, m_vMax;
        };
        std::vector<Candidate> candidates;
        double limit = best;

        const bool filtered = test.m_pfnFilter != nullptr && pAccept != nullptr;
        m_Broad.Segment(test.m_vFrom, test.m_vTo, &limit, [&](const ObjectEntry& e) {
            if (!e.Live() || e.m_hObject == m_Store.LevelObject())
                return;
            if (e.m_vDims.x <= 0.0f && e.m_vDims.y <= 0.0f && e.m_vDims.z <= 0.0f)
                return;
            if ((test.m_dwFlags & INTERSECT_SOLIDONLY) &&
                !(e.m_dwFlags & (OBJFLAG_OBJECTSOLID | OBJFLAG_RAYHIT)))
                return;
            const Vector bmin = Sub(e.m_vPos, e.m_vDims), bmax = Add(e.m_vPos, e.m_vDims);
            if (Inside(test.m_vFrom, bmin, bmax))
                return;
            Vector n;
            const double t = SegmentBox(test.m_vFrom, delta, bmin, bmax, &n);
            if (t < 0.0 || t >= best || t > limit)
                return;
            candidates.push_back({t, e.m_hObject, n, bmin, bmax});
            if (!filtered)
                limit = t;
        });
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.m_fT != b.m_fT ? a.m_fT < b.m_fT : a.m_hObject < b.m_hObject;
        });
        for (const Candidate& c : candidates) {
            if (m_Store.FindLive(c.m_hObject) == nullptr)
                continue;  // gone meanwhile (a filter may delete objects)
            // The filter may call into the module.
            if (filtered && !(*pAccept)(c.m_hObject))
                continue;
            best = c.m_fT;
            bestNormal = c.m_vNormal;
            bestObject = c.m_hObject;
            hitMin = c.m_vMin;
            hitMax = c.m_vMax;
            bHitBox = true;
            break;
        }
    }
    if (best > 1.0)
        return false;
    if (pOut != nullptr) {
        pOut->m_vPoint = Add(test.m_vFrom, Scale(delta, static_cast<float>(best)));
        if (bHitBox) {
            // The point lies within the object's box whatever the rounding,
            // so that a segment continued from it passes that object.
            pOut->m_vPoint.x = std::clamp(pOut->m_vPoint.x, hitMin.x, hitMax.x);
            pOut->m_vPoint.y = std::clamp(pOut->m_vPoint.y, hitMin.y, hitMax.y);
            pOut->m_vPoint.z = std::clamp(pOut->m_vPoint.z, hitMin.z, hitMax.z);
        }
        pOut->m_vNormal = bestNormal;
        pOut->m_hObject = bestObject;
    }
    return true;
}

bool RayService::TestRay(const Vector& vFrom, const Vector& vDir, uint32_t dwFlags,
                         CHitResult* pOut, const std::function<bool(ObjHandle)>* pAccept)
{
    if (pOut != nullptr)
        *pOut = CHitResult{};
    const Vector dir = Normalized(vDir);
    if (Dot(dir, dir) == 0.0f)
        return false;
    // Far enough to leave the world from anywhere inside it.
    const WorldBox w = m_World.Bounds();
    const float reach = 2.0f * (Length(Sub(w.m_vMax, w.m_vMin)) + Length(vFrom)) + 1.0f;
    CSegmentTest test{};
    test.m_vFrom = vFrom;
    test.m_vTo = Add(vFrom, Scale(dir, reach));
    test.m_dwFlags = dwFlags;
    return TestSegment(test, pOut, pAccept);
}

bool RayService::FindGround(const ObjectEntry& e, float fReach, bool bOnlyWhatStopsIt,
                            CGroundContact* pOut)
{
    if (pOut != nullptr)
        *pOut = CGroundContact{};
    if (!m_bLevelRunning)
        return false;
    const bool withWorld = !bOnlyWhatStopsIt || (e.m_dwFlags & OBJFLAG_WORLDSOLID) != 0;
    const bool withSolids = !bOnlyWhatStopsIt || (e.m_dwFlags & OBJFLAG_OBJECTSOLID) != 0;
    const float bottom = e.m_vPos.y - e.m_vDims.y;
    const Vector bmin = Sub(e.m_vPos, e.m_vDims), bmax = Add(e.m_vPos, e.m_vDims);
    auto under = [&](const Vector& omin, const Vector& omax) {
        return omax.y <= bottom + 0.01f && omax.y >= bottom - fReach && omin.x < bmax.x &&
               omax.x > bmin.x && omin.z < bmax.z && omax.z > bmin.z;
    };
    ObjHandle on = 0;
    float top = -1e30f;
    Vector normal{0.0f, 1.0f, 0.0f};
    // Only what lies in the slab under the box can carry it.
    const Vector qmin{bmin.x, bottom - fReach, bmin.z}, qmax{bmax.x, bottom + 0.01f, bmax.z};
    if (withWorld)
        m_Broad.QueryWorld(qmin, qmax, &m_Boxes);
    else
        m_Boxes.clear();
    for (uint32_t i : m_Boxes) {
        const WorldBox& b = m_World.m_Boxes[i];
        if (under(b.m_vMin, b.m_vMax) && b.m_vMax.y > top) {
            top = b.m_vMax.y;
            on = m_Store.LevelObject();
            normal = {0.0f, 1.0f, 0.0f};
        }
    }
    // Ramps: the bottom centre within the rectangle, at most fReach from the plane.
    for (const WorldRamp& r : m_World.m_Ramps) {
        if (!withWorld || !r.Covers(e.m_vPos.x, e.m_vPos.z))
            continue;
        const float h = r.HeightAt(e.m_vPos.x, e.m_vPos.z);
        if (bottom - h <= fReach && bottom - h >= -fReach && h > top) {
            top = h;
            on = m_Store.LevelObject();
            normal = r.m_vNormal;
        }
    }
    if (withSolids)
        m_Broad.Query(qmin, qmax, &m_Objects);
    else
        m_Objects.clear();
    for (const ObjectEntry* o : m_Objects) {
        const ObjHandle h = o->m_hObject;
        if (h == e.m_hObject || h == m_Store.LevelObject() || !o->Live() ||
            !(o->m_dwFlags & OBJFLAG_OBJECTSOLID))
            continue;
        const Vector omin = Sub(o->m_vPos, o->m_vDims), omax = Add(o->m_vPos, o->m_vDims);
        if (under(omin, omax) && omax.y > top) {
            top = omax.y;
            on = h;
            normal = {0.0f, 1.0f, 0.0f};
        }
    }
    if (on == 0)
        return false;
    if (pOut != nullptr) {
        pOut->m_bStanding = true;
        pOut->m_vNormal = normal;
        pOut->m_hStandingOn = on;
    }
    return true;
}

// ---- the engine's ray calls ----

bool Engine::TestSegment(const CSegmentTest& test, CHitResult* pOut)
{
    // The module's filter runs inside a dispatch (it may delete objects).
    const std::function<bool(ObjHandle)> accept = [&](ObjHandle h) {
        DispatchScope scope(m->life);
        return test.m_pfnFilter(h, test.m_pFilterUser);
    };
    return m->rays.TestSegment(test, pOut, &accept);
}

bool Engine::TestRay(const Vector& vFrom, const Vector& vDir, uint32_t dwFlags, CHitResult* pOut)
{
    return m->rays.TestRay(vFrom, vDir, dwFlags, pOut, nullptr);
}

bool Engine::QueryGround(ObjHandle hObject, CGroundContact* pOut)
{
    if (pOut != nullptr)
        *pOut = CGroundContact{};
    const ObjectEntry* e = m->FindMade(hObject);
    return e != nullptr && m->rays.FindGround(*e, kStepHeight, false, pOut);
}

bool Engine::PhysicsImpl::GetGroundContact(ObjHandle hObject, CGroundContact* pOut)
{
    return m_e.QueryGround(hObject, pOut);
}

}  // namespace engine
