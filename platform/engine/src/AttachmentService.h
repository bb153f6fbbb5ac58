#pragma once
// Attachments as a service of their own: a child object that follows a node
// of its parent's model. Followers are placed again whenever their parent is
// placed, moved or turned, and once every frame. It works on the object store
// and keeps the broad phase up to date; it calls nothing in the module.
#include "engine/Engine.h"

#include "BroadPhase.h"
#include "ObjectStore.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

// One object attached to a node of another.
struct Attachment {
    ObjHandle m_hParent = 0;
    ObjHandle m_hChild = 0;
    std::string m_sNode;  // "" = the parent's origin
    Vector m_vOffset;     // in the parent's frame
    Rotation m_rRot;
};

class AttachmentService {
public:
    AttachmentService(ObjectStore& store, BroadPhase& broad)
        : m_Store(store),
          m_Broad(broad)
    {
    }

    // Attaches hChild to the node sNode of hParent ("" or null = its origin)
    // and places it there -> 0 and the handle in *pOut; 1 when either is not
    // live, the node is missing, or the parent hangs on the child.
    uint32_t Attach(ObjHandle hParent, ObjHandle hChild, const char* sNode, const Vector& vOffset,
                    const Rotation& rRot, AttachHandle* pOut);
    bool Detach(AttachHandle h) { return m_Attachments.erase(h) != 0; }
    AttachHandle Find(ObjHandle hParent, ObjHandle hChild) const;
    // The placement of a named point of the attachment's child.
    bool NamedPointPlacement(AttachHandle h, const char* sPoint, Vector* pPos,
                             Rotation* pRot) const;

    // Places the followers of hParent (and theirs) again.
    void PlaceAttachedTo(ObjHandle hParent, int nDepth = 0);
    // Places every follower again (once a frame).
    void PlaceAll();
    // Forgets the attachments the object takes part in (it is being destroyed).
    void DropAttachmentsOf(ObjHandle h);
    bool IsAttachedChild(ObjHandle h) const;
    bool IsAttachedPair(ObjHandle a, ObjHandle b) const;
    // Every attachment, in creation order (saving).
    const std::map<AttachHandle, Attachment>& All() const { return m_Attachments; }
    // The attached children, sorted by handle.
    void SortedChildren(std::vector<ObjHandle>* pOut) const;

private:
    ObjectStore& m_Store;
    BroadPhase& m_Broad;
    std::map<AttachHandle, Attachment> m_Attachments;  // in creation order
    AttachHandle m_nNextAttachment = 1;
};

}  // namespace engine
