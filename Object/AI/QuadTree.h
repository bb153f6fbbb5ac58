#pragma once
// CQuadTree: a 2-D index over the level's ground plane (x and z). Each entry
// is an axis-aligned rectangle with an owner index; the tree answers every
// entry whose rectangle overlaps a query rectangle. A cell splits lazily
// into its four quadrants, the first time an entry fits wholly inside one of
// them, and never when its area is not above the tree's minimum cell area.
// The path manager keeps one tree over the level's bounds for its nodes.
//
// Rectangles are four floats: min x, min z, max x, max z. Quadrants, in
// order: 0 = (min x, min z)-(mid x, mid z), 1 = (mid x, min z)-(max x, mid z),
// 2 = (min x, mid z)-(mid x, max z), 3 = (mid x, mid z)-(max x, max z).
#include "AI/RingLink.h"
#include "ObjectBank.h"

#include <cstdint>
#include <optional>
#include <vector>

class CQuadTree;
class CQuadTreeNode;

// Indices into a rectangle.
enum QuadRect : int { QR_MINX = 0, QR_MINZ = 1, QR_MAXX = 2, QR_MAXZ = 3 };

// True when inner lies wholly inside outer (edges may touch). Written so
// that a rectangle holding a NaN neither contains nor is contained by
// anything.
inline bool QuadRectContains(const float rOuter[4], const float rInner[4])
{
    return rInner[QR_MINX] >= rOuter[QR_MINX] && rInner[QR_MINZ] >= rOuter[QR_MINZ] &&
           rInner[QR_MAXX] <= rOuter[QR_MAXX] && rInner[QR_MAXZ] <= rOuter[QR_MAXZ];
}
// True when the rectangles overlap; touching edges count (NaN overlaps
// nothing).
inline bool QuadRectsOverlap(const float rA[4], const float rB[4])
{
    return rA[QR_MINX] <= rB[QR_MAXX] && rA[QR_MAXX] >= rB[QR_MINX] && rA[QR_MINZ] <= rB[QR_MAXZ] &&
           rA[QR_MAXZ] >= rB[QR_MINZ];
}

// An entry of the tree, embedded in the object it indexes.
struct CQuadTreeObjectRef {
    CQuadTreeNode* m_pHolder = nullptr;  // the node whose list holds it; null when not indexed
    uint16_t m_nIndex = 0xFFFF;          // the indexed object's number
    float m_rRect[4] = {0, 0, 0, 0};
    TRingLink<CQuadTreeObjectRef> m_Link{};  // place in the holder's list

    void Set(uint16_t nIndex, float fMinX, float fMinZ, float fMaxX, float fMaxZ)
    {
        m_nIndex = nIndex;
        m_rRect[QR_MINX] = fMinX;
        m_rRect[QR_MINZ] = fMinZ;
        m_rRect[QR_MAXX] = fMaxX;
        m_rRect[QR_MAXZ] = fMaxZ;
    }
};

// Node flags.
constexpr uint8_t QUADNODE_LEAF = 0x1;     // too small to split; never splits
constexpr uint8_t QUADNODE_UNSPLIT = 0x2;  // has no children (yet)

// A cell of the tree, taken from the tree's pool.
class CQuadTreeNode {
public:
    // Sets the node up over the rectangle (which must outlive it): no
    // children, no entries; a leaf when its area is not above the tree's
    // minimum (or the tree's depth limit is reached), else its quadrants.
    void Init(CQuadTree* pTree, const float* pRect, CQuadTreeNode* pParent);

    // Entries in this node and, once split, in all its descendants.
    int CountObjects() const;

    bool IsLeaf() const { return (m_nFlags & QUADNODE_LEAF) != 0; }
    bool IsSplit() const { return (m_nFlags & QUADNODE_UNSPLIT) == 0; }
    // The entries of this node's own list, newest first.
    template <class Fn>
    void ForEachOwnEntry(Fn&& fn) const
    {
        for (const TRingLink<CQuadTreeObjectRef>* p = m_List.m_pNext; p != &m_List; p = p->m_pNext)
            fn(p->m_pOwner);
    }

    CQuadTree* m_pTree;        // first word: the pool's free-list link while free
    CQuadTreeNode* m_pParent;  // null for the root
    const float* m_pRect;      // the tree's world rectangle, or the parent's quadrant
    float m_rQuadrants[4][4];
    uint8_t m_nFlags;
    uint8_t m_nDepth;  // 0 for the root
    CQuadTreeNode* m_pChildren[4];
    int32_t m_nCount;                      // entries in this node's own list
    TRingLink<CQuadTreeObjectRef> m_List;  // sentinel of the entries, newest first
};

class CQuadTree {
public:
    // A tree deeper than this never splits further, whatever its cells'
    // area: it bounds the recursion for a world rectangle so large or so
    // small that halving it stops shrinking it.
    static constexpr int kMaxDepth = 48;

    CQuadTree();
    ~CQuadTree();
    CQuadTree(const CQuadTree&) = delete;
    CQuadTree& operator=(const CQuadTree&) = delete;

    // Resets the tree, re-creates the node pool (blocks of 16, the first 5
    // made at once) and sets a root up over the world rectangle. When no
    // root can be had the tree stays empty.
    void Init(const float rWorld[4], float fMinArea);
    // Indexes an entry whose rectangle lies wholly inside the world
    // rectangle; any other entry is not indexed. -> whether it was.
    bool Insert(CQuadTreeObjectRef* pRef);
    // Takes an entry out; emptied subtrees above it give their nodes back.
    void Remove(CQuadTreeObjectRef* pRef);
    // Every entry overlapping the box (touching counts), appended to pOut:
    // split children first in quadrant order, then the node's own entries
    // newest first.
    void FindInBox(const float rBox[4], std::vector<CQuadTreeObjectRef*>* pOut) const;
    // The same walk, calling fn(CQuadTreeObjectRef*) for each entry found.
    template <class Fn>
    void ForEachInBox(const float rBox[4], Fn&& fn) const
    {
        if (m_pRoot != nullptr)
            VisitBox(m_pRoot, rBox, fn, false);
    }
    // The deepest existing node that wholly contains the box; null when not
    // even the root does.
    CQuadTreeNode* FindNode(const float rBox[4]) const;
    // Gives every node back and resets the pool (blocks of 32); the entries
    // are dropped without being touched. The tree is empty until Init.
    void Reset();

    int CountObjects() const { return m_pRoot ? m_pRoot->CountObjects() : 0; }
    CQuadTreeNode* GetRoot() const { return m_pRoot; }
    float GetMinArea() const { return m_fMinArea; }
    const float* GetWorld() const { return m_rWorld; }
    // Nodes taken from the pool and not given back (the root included).
    int GetNodeCount() const { return m_nNodes; }

private:
    friend class CQuadTreeNode;

    CQuadTreeNode* NewNode();
    void FreeNode(CQuadTreeNode* pNode);
    // Gives the node's children (and theirs) back; the node becomes unsplit.
    void FreeChildren(CQuadTreeNode* pNode);
    bool Split(CQuadTreeNode* pNode);

    // bInside: the node's rectangle lies wholly inside the query box, so
    // every entry below it overlaps the box without a test.
    template <class Fn>
    static void VisitBox(const CQuadTreeNode* pNode, const float rBox[4], Fn& fn, bool bInside)
    {
        if (pNode->IsSplit()) {
            for (int q = 0; q < 4; ++q) {
                const CQuadTreeNode* pChild = pNode->m_pChildren[q];
                if (pChild == nullptr)
                    continue;
                if (bInside)
                    VisitBox(pChild, rBox, fn, true);
                else if (QuadRectsOverlap(pNode->m_rQuadrants[q], rBox))
                    VisitBox(pChild, rBox, fn, QuadRectContains(rBox, pNode->m_rQuadrants[q]));
            }
        }
        for (const TRingLink<CQuadTreeObjectRef>* p = pNode->m_List.m_pNext; p != &pNode->m_List;
             p = p->m_pNext) {
            if (bInside || QuadRectsOverlap(p->m_pOwner->m_rRect, rBox))
                fn(p->m_pOwner);
        }
    }

    std::optional<ObjectBank<CQuadTreeNode>> m_Pool;
    CQuadTreeNode* m_pRoot = nullptr;
    float m_rWorld[4] = {0, 0, 0, 0};
    float m_fMinArea = 0.0f;
    int m_nNodes = 0;
};
