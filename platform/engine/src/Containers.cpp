// Container contacts: each frame every live container of the running level
// (OBJFLAG_CONTAINER or OBJTYPE_CONTAINER: volume brushes, trigger volumes)
// gets one ENGMSG_CONTAINEREFFECT for every other live object whose position
// lies inside its box (the level object is never inside anything).
//
// The contact record holds the object's velocity and the acceleration it
// moves with this frame; the handler may change both. Afterwards the engine
// applies the changes: the velocity's to the object's own velocity at once
// (so a volume that stops vertical speed stops it for good), the
// acceleration's for this frame's motion only (m_vContainerAccel; the object
// keeps its own acceleration), so a wind that adds to the acceleration every
// frame does not pile up.
// An object inside several containers goes through them in engine order,
// each contact starting from what the previous one left. Contacts are sent
// container by container in creation order, and for each container object
// by object in creation order; the broad phase names the objects near each
// container.
#include "ContactService.h"
#include "EngineCore.h"
#include "Math3D.h"

namespace engine {

namespace {

bool IsContainer(const ObjectEntry& e)
{
    return (e.m_dwFlags & OBJFLAG_CONTAINER) != 0 || e.m_nType == OBJTYPE_CONTAINER;
}

bool PointInBox(const Vector& p, const Vector& c, const Vector& d)
{
    return p.x >= c.x - d.x && p.x <= c.x + d.x && p.y >= c.y - d.y && p.y <= c.y + d.y &&
           p.z >= c.z - d.z && p.z <= c.z + d.z;
}

}  // namespace

void ContactService::RunContainers()
{
    const std::vector<ObjectEntry*>& list = m_Broad.Objects();
    for (ObjectEntry* e : list) {
        if (e != nullptr)
            e->m_vContainerAccel = Vector{};
    }
    if (!m_bLevelRunning)
        return;

    // Who is inside what is settled before any handler runs; handlers may
    // move, create and delete objects.
    std::vector<std::pair<ObjHandle, ObjHandle>> contacts;  // (container, object inside)
    std::vector<ObjectEntry*> near;
    for (size_t n = 0; n < list.size(); ++n) {
        const ObjectEntry* c = list[n];
        if (c == nullptr || !c->Live() || c->m_hObject == m_Store.LevelObject() || !IsContainer(*c))
            continue;
        m_Broad.Query(Sub(c->m_vPos, c->m_vDims), Add(c->m_vPos, c->m_vDims), &near);
        for (const ObjectEntry* o : near) {
            if (o == c || o->m_hObject == m_Store.LevelObject() || !o->Live())
                continue;
            if (PointInBox(o->m_vPos, c->m_vPos, c->m_vDims))
                contacts.emplace_back(c->m_hObject, o->m_hObject);
        }
    }

    for (const auto& [hc, ho] : contacts) {
        ObjectEntry* c = m_Store.FindLive(hc);
        ObjectEntry* o = m_Store.FindLive(ho);
        if (c == nullptr || o == nullptr || !IsContainer(*c))
            continue;
        const Vector velocity = o->m_vVelocity;
        const Vector accel = Add(o->m_vAccel, o->m_vContainerAccel);
        CContainerContact contact{};
        contact.m_vAcceleration = accel;
        contact.m_vVelocity = velocity;
        contact.m_hObject = ho;
        m_Life.SendEngineMsg(*c, ENGMSG_CONTAINEREFFECT, &contact, 0.0f);
        // Only what the handler changed in the record is applied, so a
        // velocity it set on the object directly meanwhile stays too.
        o = m_Store.FindLive(ho);
        if (o == nullptr)
            continue;  // deleted: gone for the rest of the frame
        o->m_vVelocity = Add(o->m_vVelocity, Sub(contact.m_vVelocity, velocity));
        o->m_vContainerAccel = Add(o->m_vContainerAccel, Sub(contact.m_vAcceleration, accel));
    }
}

}  // namespace engine
