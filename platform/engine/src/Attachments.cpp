// The attachment service (AttachmentService.h) and the engine's calls that
// forward to it.
#include "AttachmentService.h"
#include "EngineCore.h"
#include "Math3D.h"

#include <algorithm>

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

void AttachmentService::PlaceAttachedTo(ObjHandle hParent, int nDepth)
{
    if (nDepth > 32)
        return;  // loops are refused; this only bounds deep chains
    const ObjectEntry* parent = m_Store.FindMade(hParent);
    if (parent == nullptr)
        return;
    std::vector<ObjHandle> moved;
    for (const auto& [h, a] : m_Attachments) {
        if (a.m_hParent != hParent)
            continue;
        ObjectEntry* child = m_Store.FindMade(a.m_hChild);
        Vector pos;
        Rotation rot;
        if (child == nullptr)
            continue;
        NodePlacement(*parent, a.m_sNode, &pos, &rot);
        child->m_vPos = Add(pos, QRotate(rot, a.m_vOffset));
        child->m_rRot = QNormalized(QMul(rot, a.m_rRot));
        m_Broad.Update(*child);
        moved.push_back(a.m_hChild);
    }
    for (ObjHandle c : moved)
        PlaceAttachedTo(c, nDepth + 1);
}

void AttachmentService::PlaceAll()
{
    std::vector<ObjHandle> parents;
    for (const auto& [h, a] : m_Attachments) {
        bool isChild = false;
        for (const auto& [h2, b] : m_Attachments)
            isChild = isChild || b.m_hChild == a.m_hParent;
        if (!isChild)
            parents.push_back(a.m_hParent);  // roots; their chains follow
    }
    for (ObjHandle p : parents)
        PlaceAttachedTo(p);
}

void AttachmentService::DropAttachmentsOf(ObjHandle h)
{
    for (auto it = m_Attachments.begin(); it != m_Attachments.end();) {
        it = it->second.m_hParent == h || it->second.m_hChild == h ? m_Attachments.erase(it)
                                                                   : std::next(it);
    }
}

bool AttachmentService::IsAttachedChild(ObjHandle h) const
{
    for (const auto& [ah, a] : m_Attachments) {
        if (a.m_hChild == h)
            return true;
    }
    return false;
}

bool AttachmentService::IsAttachedPair(ObjHandle a, ObjHandle b) const
{
    for (const auto& [h, at] : m_Attachments) {
        if ((at.m_hParent == a && at.m_hChild == b) || (at.m_hParent == b && at.m_hChild == a))
            return true;
    }
    return false;
}

void AttachmentService::SortedChildren(std::vector<ObjHandle>* pOut) const
{
    pOut->clear();
    for (const auto& [h, a] : m_Attachments)
        pOut->push_back(a.m_hChild);
    std::sort(pOut->begin(), pOut->end());
}

uint32_t AttachmentService::Attach(ObjHandle hParent, ObjHandle hChild, const char* sNode,
                                   const Vector& vOffset, const Rotation& rRot, AttachHandle* pOut)
{
    if (pOut != nullptr)
        *pOut = 0;
    const ObjectEntry* parent = m_Store.FindLive(hParent);
    if (parent == nullptr || m_Store.FindLive(hChild) == nullptr || hParent == hChild)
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
        for (const auto& [h, a] : m_Attachments) {
            if (a.m_hChild == up)
                next = a.m_hParent;
        }
        up = next;
    }
    const AttachHandle h = m_nNextAttachment++;
    m_Attachments[h] = Attachment{hParent, hChild, node, vOffset, rRot};
    PlaceAttachedTo(hParent);
    // Joining its parent is a placement, not a sweep: the frame's sweep
    // starts again there.
    if (ObjectEntry* child = m_Store.FindMade(hChild)) {
        child->m_vFrameStart = child->m_vPos;
        m_Broad.Update(*child);
    }
    if (pOut != nullptr)
        *pOut = h;
    return 0;
}

AttachHandle AttachmentService::Find(ObjHandle hParent, ObjHandle hChild) const
{
    for (const auto& [h, a] : m_Attachments) {
        if (a.m_hParent == hParent && a.m_hChild == hChild)
            return h;
    }
    return 0;
}

bool AttachmentService::NamedPointPlacement(AttachHandle hAttachment, const char* sPoint,
                                            Vector* pPos, Rotation* pRot) const
{
    if (pPos != nullptr)
        *pPos = Vector{};
    if (pRot != nullptr)
        *pRot = Rotation{};
    auto it = m_Attachments.find(hAttachment);
    if (it == m_Attachments.end() || sPoint == nullptr)
        return false;
    const ObjectEntry* child = m_Store.FindMade(it->second.m_hChild);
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

// ---- the engine's calls -----------------------------------------------------

uint32_t Engine::AttachObject(ObjHandle hParent, ObjHandle hChild, const char* sNode,
                              const Vector& vOffset, const Rotation& rRot, AttachHandle* pOut)
{
    return m->attachments.Attach(hParent, hChild, sNode, vOffset, rRot, pOut);
}

uint32_t Engine::DetachObject(AttachHandle hAttachment)
{
    return m->attachments.Detach(hAttachment) ? 0 : 1;
}

AttachHandle Engine::FindAttachmentOf(ObjHandle hParent, ObjHandle hChild)
{
    return m->attachments.Find(hParent, hChild);
}

bool Engine::GetNamedPointPlacement(AttachHandle hAttachment, const char* sPoint, Vector* pPos,
                                    Rotation* pRot)
{
    return m->attachments.NamedPointPlacement(hAttachment, sPoint, pPos, pRot);
}

}  // namespace engine
