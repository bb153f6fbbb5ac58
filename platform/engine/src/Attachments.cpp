// Attachments: a child object that follows a node of its parent's model.
// Followers are placed again whenever their parent is placed, moved or
// turned, and once every frame.
#include "EngineCore.h"
#include "Math3D.h"

namespace engine {

namespace {

// World placement of a parent's node (the origin for "").
bool NodePlacement(const ObjectEntry& parent, const std::string& sNode, Vector* pPos,
                   Rotation* pRot)
{
    *pPos = parent.m_vPos;
    *pRot = parent.m_rRot;
    if (sNode.empty())
        return true;
    const ModelPoint* node = parent.m_pModel ? parent.m_pModel->FindNode(sNode) : nullptr;
    if (node == nullptr)
        return false;
    *pPos = Add(parent.m_vPos, QRotate(parent.m_rRot, Mul(node->m_vPos, parent.m_vScale)));
    return true;
}

}  // namespace

void Engine::State::PlaceAttachedTo(ObjHandle hParent, int nDepth)
{
    if (nDepth > 32)
        return;  // loops are refused; this only bounds deep chains
    const ObjectEntry* parent = FindMade(hParent);
    if (parent == nullptr)
        return;
    std::vector<ObjHandle> moved;
    for (const auto& [h, a] : attachments) {
        if (a.m_hParent != hParent)
            continue;
        ObjectEntry* child = FindMade(a.m_hChild);
        Vector pos;
        Rotation rot;
        if (child == nullptr)
            continue;
        NodePlacement(*parent, a.m_sNode, &pos, &rot);
        child->m_vPos = Add(pos, QRotate(rot, a.m_vOffset));
        child->m_rRot = QNormalized(QMul(rot, a.m_rRot));
        Moved(*child);
        moved.push_back(a.m_hChild);
    }
    for (ObjHandle c : moved)
        PlaceAttachedTo(c, nDepth + 1);
}

void Engine::State::PlaceAllAttached()
{
    std::vector<ObjHandle> parents;
    for (const auto& [h, a] : attachments) {
        bool isChild = false;
        for (const auto& [h2, b] : attachments)
            isChild = isChild || b.m_hChild == a.m_hParent;
        if (!isChild)
            parents.push_back(a.m_hParent);  // roots; their chains follow
    }
    for (ObjHandle p : parents)
        PlaceAttachedTo(p);
}

void Engine::State::DropAttachmentsOf(ObjHandle h)
{
    for (auto it = attachments.begin(); it != attachments.end();) {
        it = it->second.m_hParent == h || it->second.m_hChild == h ? attachments.erase(it)
                                                                   : std::next(it);
    }
}

uint32_t Engine::AttachObject(ObjHandle hParent, ObjHandle hChild, const char* sNode,
                              const Vector& vOffset, const Rotation& rRot, AttachHandle* pOut)
{
    if (pOut != nullptr)
        *pOut = 0;
    const ObjectEntry* parent = m->FindLive(hParent);
    if (parent == nullptr || m->FindLive(hChild) == nullptr || hParent == hChild)
        return 1;
    const std::string node = sNode != nullptr ? sNode : "";
    Vector pos;
    Rotation rot;
    if (!NodePlacement(*parent, node, &pos, &rot))
        return 1;
    // Refuse loops: the parent must not hang (directly or not) on the child.
    for (ObjHandle up = hParent, guard = 0; up != 0 && guard < 1000; ++guard) {
        if (up == hChild)
            return 1;
        ObjHandle next = 0;
        for (const auto& [h, a] : m->attachments) {
            if (a.m_hChild == up)
                next = a.m_hParent;
        }
        up = next;
    }
    const AttachHandle h = m->nextAttachment++;
    m->attachments[h] = Attachment{hParent, hChild, node, vOffset, rRot};
    m->PlaceAttachedTo(hParent);
    // Joining its parent is a placement, not a sweep.
    if (ObjectEntry* child = m->FindMade(hChild))
        m->Teleported(*child);
    if (pOut != nullptr)
        *pOut = h;
    return 0;
}

uint32_t Engine::DetachObject(AttachHandle hAttachment)
{
    return m->attachments.erase(hAttachment) != 0 ? 0 : 1;
}

AttachHandle Engine::FindAttachmentOf(ObjHandle hParent, ObjHandle hChild)
{
    for (const auto& [h, a] : m->attachments) {
        if (a.m_hParent == hParent && a.m_hChild == hChild)
            return h;
    }
    return 0;
}

bool Engine::GetNamedPointPlacement(AttachHandle hAttachment, const char* sPoint, Vector* pPos,
                                    Rotation* pRot)
{
    if (pPos != nullptr)
        *pPos = Vector{};
    if (pRot != nullptr)
        *pRot = Rotation{};
    auto it = m->attachments.find(hAttachment);
    if (it == m->attachments.end() || sPoint == nullptr)
        return false;
    const ObjectEntry* child = m->FindMade(it->second.m_hChild);
    const ModelPoint* point =
        child != nullptr && child->m_pModel ? child->m_pModel->FindPoint(sPoint) : nullptr;
    if (point == nullptr)
        return false;
    if (pPos != nullptr)
        *pPos = Add(child->m_vPos, QRotate(child->m_rRot, Mul(point->m_vPos, child->m_vScale)));
    if (pRot != nullptr)
        *pRot = child->m_rRot;
    return true;
}

}  // namespace engine
