#include "AI/QuadTree.h"

#include <cmath>

// Pool blocks: the first set-up makes a small first block; a reset pool
// grows in larger blocks.
constexpr uint32_t kInitBlock = 16;
constexpr uint32_t kInitFirst = 5;
constexpr uint32_t kResetBlock = 32;

// ---------------------------------------------------------------------------
// Nodes

void CQuadTreeNode::Init(CQuadTree* pTree, const float* pRect, CQuadTreeNode* pParent)
{
    for (CQuadTreeNode*& pChild : m_pChildren)
        pChild = nullptr;
    m_List.m_pOwner = nullptr;
    m_List.InitRing();
    m_nCount = 0;
    m_pTree = pTree;
    m_pParent = pParent;
    m_pRect = pRect;
    m_nDepth = pParent ? static_cast<uint8_t>(pParent->m_nDepth + 1) : 0;
    m_nFlags = QUADNODE_UNSPLIT;

    const float fMinX = pRect[QR_MINX], fMinZ = pRect[QR_MINZ];
    const float fMaxX = pRect[QR_MAXX], fMaxZ = pRect[QR_MAXZ];
    const float fArea = (fMaxX - fMinX) * (fMaxZ - fMinZ);
    // A cell whose area is not above the minimum is a leaf; so is one whose
    // area is not a finite positive number, and one at the depth limit.
    if (!(fArea > pTree->m_fMinArea) || !(fArea > 0.0f) || !std::isfinite(fArea) ||
        m_nDepth >= CQuadTree::kMaxDepth) {
        m_nFlags = QUADNODE_LEAF | QUADNODE_UNSPLIT;
        return;
    }
    const float fMidX = fMinX + (fMaxX - fMinX) * 0.5f;
    const float fMidZ = fMinZ + (fMaxZ - fMinZ) * 0.5f;
    const float q[4][4] = {{fMinX, fMinZ, fMidX, fMidZ},
                           {fMidX, fMinZ, fMaxX, fMidZ},
                           {fMinX, fMidZ, fMidX, fMaxZ},
                           {fMidX, fMidZ, fMaxX, fMaxZ}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m_rQuadrants[i][j] = q[i][j];
}

int CQuadTreeNode::CountObjects() const
{
    int n = m_nCount;
    if (IsSplit()) {
        for (const CQuadTreeNode* pChild : m_pChildren)
            if (pChild != nullptr)
                n += pChild->CountObjects();
    }
    return n;
}

// ---------------------------------------------------------------------------
// The tree

CQuadTree::CQuadTree() = default;

CQuadTree::~CQuadTree()
{
    Reset();
}

CQuadTreeNode* CQuadTree::NewNode()
{
    if (!m_Pool)
        return nullptr;
    CQuadTreeNode* pNode = m_Pool->Alloc();
    if (pNode != nullptr)
        ++m_nNodes;
    return pNode;
}

void CQuadTree::FreeNode(CQuadTreeNode* pNode)
{
    if (pNode == nullptr || !m_Pool)
        return;
    m_Pool->Free(pNode);
    --m_nNodes;
}

void CQuadTree::FreeChildren(CQuadTreeNode* pNode)
{
    for (CQuadTreeNode*& pChild : pNode->m_pChildren) {
        if (pChild == nullptr)
            continue;
        FreeChildren(pChild);
        FreeNode(pChild);
        pChild = nullptr;
    }
    pNode->m_nFlags |= QUADNODE_UNSPLIT;
}

bool CQuadTree::Split(CQuadTreeNode* pNode)
{
    CQuadTreeNode* pNew[4] = {};
    for (int q = 0; q < 4; ++q) {
        pNew[q] = NewNode();
        if (pNew[q] == nullptr) {
            for (int i = 0; i < q; ++i)
                FreeNode(pNew[i]);
            return false;
        }
    }
    for (int q = 0; q < 4; ++q) {
        pNew[q]->Init(this, pNode->m_rQuadrants[q], pNode);
        pNode->m_pChildren[q] = pNew[q];
    }
    pNode->m_nFlags &= static_cast<uint8_t>(~QUADNODE_UNSPLIT);
    return true;
}

void CQuadTree::Init(const float rWorld[4], float fMinArea)
{
    Reset();
    m_Pool.emplace(kInitBlock, kInitFirst);
    m_fMinArea = fMinArea;
    for (int i = 0; i < 4; ++i)
        m_rWorld[i] = rWorld[i];
    m_pRoot = NewNode();
    if (m_pRoot != nullptr)
        m_pRoot->Init(this, m_rWorld, nullptr);
}

bool CQuadTree::Insert(CQuadTreeObjectRef* pRef)
{
    if (pRef == nullptr || m_pRoot == nullptr || !QuadRectContains(m_rWorld, pRef->m_rRect))
        return false;
    CQuadTreeNode* pNode = m_pRoot;
    while (!pNode->IsLeaf()) {
        int q = 0;
        while (q < 4 && !QuadRectContains(pNode->m_rQuadrants[q], pRef->m_rRect))
            ++q;
        if (q == 4)
            break;
        // A node that cannot split for want of pool nodes keeps the entry.
        if (!pNode->IsSplit() && !Split(pNode))
            break;
        pNode = pNode->m_pChildren[q];
    }
    pRef->m_pHolder = pNode;
    pRef->m_Link.m_pOwner = pRef;
    pNode->m_List.InsertAfter(&pRef->m_Link);
    ++pNode->m_nCount;
    return true;
}

void CQuadTree::Remove(CQuadTreeObjectRef* pRef)
{
    if (pRef == nullptr || pRef->m_pHolder == nullptr)
        return;
    CQuadTreeNode* pHolder = pRef->m_pHolder;
    pRef->m_Link.Unlink();
    --pHolder->m_nCount;
    pRef->m_pHolder = nullptr;
    for (CQuadTreeNode* pNode = pHolder->m_pParent; pNode != nullptr; pNode = pNode->m_pParent) {
        if (pNode->CountObjects() != 0)
            break;
        FreeChildren(pNode);
    }
}

void CQuadTree::FindInBox(const float rBox[4], std::vector<CQuadTreeObjectRef*>* pOut) const
{
    if (pOut == nullptr)
        return;
    ForEachInBox(rBox, [pOut](CQuadTreeObjectRef* pRef) { pOut->push_back(pRef); });
}

CQuadTreeNode* CQuadTree::FindNode(const float rBox[4]) const
{
    if (m_pRoot == nullptr || !QuadRectContains(m_rWorld, rBox))
        return nullptr;
    CQuadTreeNode* pNode = m_pRoot;
    while (pNode->IsSplit()) {
        int q = 0;
        while (q < 4 && !QuadRectContains(pNode->m_rQuadrants[q], rBox))
            ++q;
        if (q == 4 || pNode->m_pChildren[q] == nullptr)
            break;
        pNode = pNode->m_pChildren[q];
    }
    return pNode;
}

void CQuadTree::Reset()
{
    if (m_pRoot != nullptr) {
        FreeChildren(m_pRoot);
        FreeNode(m_pRoot);
        m_pRoot = nullptr;
    }
    if (m_Pool)
        m_Pool.emplace(kResetBlock, 0);
    m_nNodes = 0;
}
