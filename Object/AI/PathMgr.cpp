#include "AI/PathMgr.h"

#include "ButeMgr.h"
#include "Framework/BaseClass.h"
#include "Framework/RealToInt.h"
#include "Module/EngineInterface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

CPathMgr g_PathMgr;

namespace {

// A quadtree cell splits only while its area is above this.
constexpr float kQuadMinArea = 250000.0f;

// Pool blocks: an empty graph grows in blocks of 32; a build starts with a
// first block already made.
constexpr uint32_t kClearBlock = 32;
constexpr uint32_t kNodeBlock = 32;
constexpr uint32_t kAIKeyBlock = 16;
constexpr uint32_t kEdgeBlock = 32;

constexpr double kDefaultMaxAutoLinkY = 128.0;
constexpr double kDefaultMaxAutoLinkDist = 1000.0;

// Debug display.
constexpr const char* kGraphObjectName = "__CPATHMGR_GRAPH_OBJECT";
constexpr const char* kPathObjectName = "__CPATHMGR_PATH_OBJECT";
constexpr const char* kMarkerModel = "models\\props\\generic1.abc";
constexpr const char* kMarkerSkin = "skins\\props\\generic.dtx";
constexpr float kMarkerScale = 10.0f;
// An object's effect message holds at most this many bytes; one edge takes
// a byte and two vectors.
constexpr uint32_t kEffectMessageBytes = 1024;
constexpr uint32_t kEdgeEntryBytes = 1 + 2 * 12;

float DistanceBetween(const Vector& a, const Vector& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

unsigned char FoldCase(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Compares two names without regard to (ASCII) case: <0, 0, >0.
int CompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const unsigned char ca = FoldCase(static_cast<unsigned char>(*a));
        const unsigned char cb = FoldCase(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

// The classes whose objects never block an automatic link: characters and
// doors. A class that does not exist (yet) has handle 0 and is skipped.
struct LinkFilter {
    ClassHandle m_hClasses[3];
};

bool LinkFilterAccepts(ObjHandle hObject, void* pUser)
{
    const auto* pFilter = static_cast<const LinkFilter*>(pUser);
    const ClassHandle hClass = g_pEngine->GetClassOf(hObject);
    for (ClassHandle hBase : pFilter->m_hClasses) {
        if (hBase != 0 && g_pEngine->ClassDerivesFrom(hClass, hBase))
            return false;
    }
    return true;
}

bool IsZero(const Vector& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// A marker model of the debug display at the position -> the object, or null.
BaseClass* SpawnMarker(ClassHandle hClass, const Vector& vPos, const char* sName)
{
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_nObjectType = OBJTYPE_MODEL;
    rec.m_dwFlags = OBJFLAG_VISIBLE;
    rec.m_vPos = vPos;
    rec.m_vScale = Vector{kMarkerScale, kMarkerScale, kMarkerScale};
    CopyRecordText(rec.m_sName, sName);
    CopyRecordText(rec.m_sFilename, kMarkerModel);
    CopyRecordText(rec.m_sSkinName, kMarkerSkin);
    return g_pEngine->SpawnObject(hClass, &rec);
}

const char* PointName(const CPathPoint* pPoint)
{
    return g_pEngine != nullptr ? g_pEngine->GetNameOf(pPoint->m_hObject) : "";
}

// The cost factor the builder uses: one that is not a finite number is the
// property's default 1.0 and one below 0 is 0, each with a console line
// (a negative cost would let the route walk of FindPath go round for ever).
float UsableCostFactor(const CPathPoint* pPoint, float fFactor)
{
    if (!std::isfinite(fFactor)) {
        if (g_pEngine != nullptr)
            g_pEngine->ConsolePrintf("Path point '%s': cost factor is not a number; 1.0 used",
                                     PointName(pPoint));
        return 1.0f;
    }
    if (fFactor < 0.0f) {
        if (g_pEngine != nullptr)
            g_pEngine->ConsolePrintf("Path point '%s': cost factor %g below 0; 0 used",
                                     PointName(pPoint), static_cast<double>(fFactor));
        return 0.0f;
    }
    return fFactor;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes and edges

CPathEdge* CPathNode::AddEdge(CPathNode* pTo, float fCostFactor, bool bUnique)
{
    if (pTo == nullptr || pTo->m_nIndex == PATHNODE_NONE || m_pMgr == nullptr)
        return nullptr;
    CPathEdge* pEdge = nullptr;
    if (bUnique) {
        for (CPathEdge* p = m_pEdges; p != nullptr; p = p->m_pNext) {
            if (p->m_nTo == pTo->m_nIndex) {
                pEdge = p;
                break;
            }
        }
    }
    if (pEdge == nullptr) {
        CPathMgr& mgr = *m_pMgr;
        if (mgr.m_nEdges >= mgr.m_nMaxEdges || !mgr.m_EdgePool)
            return nullptr;
        pEdge = mgr.m_EdgePool->Alloc();
        if (pEdge == nullptr)
            return nullptr;
        ++mgr.m_nEdges;
        pEdge->m_pNext = m_pEdges;
        m_pEdges = pEdge;
    }
    pEdge->m_nTo = pTo->m_nIndex;
    pEdge->m_fCost = DistanceBetween(m_vPos, pTo->m_vPos) * fCostFactor;
    m_pMgr->m_bSearchStale = true;
    return pEdge;
}

// ---------------------------------------------------------------------------
// The manager

CPathMgr::CPathMgr(uint32_t nMaxNodes, uint32_t nMaxEdges)
    : m_nMaxNodes(std::min(nMaxNodes, kLargestMaxNodes)),
      m_nMaxEdges(std::min(nMaxEdges, kLargestMaxEdges))
{
    m_NodePool.emplace(kClearBlock, 0);
    m_AIKeyPool.emplace(kClearBlock, 0);
    m_EdgePool.emplace(kClearBlock, 0);
}

CPathMgr::~CPathMgr()
{
    // At unload the engine may be gone: only the memory is given back.
    FreeNodes();
}

void CPathMgr::FreeNodes()
{
    for (CPathNode* pNode : m_Nodes) {
        for (CPathEdge* pEdge = pNode->m_pEdges; pEdge != nullptr;) {
            CPathEdge* pNext = pEdge->m_pNext;
            m_EdgePool->Free(pEdge);
            pEdge = pNext;
        }
        pNode->m_pEdges = nullptr;
        if (pNode->m_nFlags & PATHFLAG_AIKEY)
            m_AIKeyPool->Free(static_cast<CPathNodeAIKey*>(pNode));
        else
            m_NodePool->Free(pNode);
    }
    m_Nodes.clear();
    m_AIKeys.clear();
    m_nEdges = 0;
    m_bSearchStale = true;
}

void CPathMgr::Clear()
{
    if (m_bShowGraph)
        ShowGraph(false);
    FreeNodes();
    m_NodePool.emplace(kClearBlock, 0);
    m_AIKeyPool.emplace(kClearBlock, 0);
    m_EdgePool.emplace(kClearBlock, 0);
    m_QuadTree.Reset();
    m_NodeGrid.Clear();
    m_vWorldMin = Vector{};
    m_vWorldMax = Vector{};
    m_Losses = BuildLosses{};
    m_bBuilt = 0;
}

CPathNode* CPathMgr::NewNode(bool bAIKey, const CString& sTarget, const CString& sMessage)
{
    if (!bAIKey)
        return m_NodePool->Alloc();
    CPathNodeAIKey* pKey = m_AIKeyPool->Alloc();
    if (pKey == nullptr)
        return nullptr;
    pKey->m_sTriggerTarget = sTarget;
    pKey->m_sTriggerMessage = sMessage;
    m_AIKeys.push_back(pKey);
    return pKey;
}

uint16_t CPathMgr::PlaceNode(CPathNode* pNode, uint16_t nFlags, const CString& sName,
                             const Vector& vPos, const Vector& vDims, const Vector& vAutoLinkDims)
{
    const auto nIndex = static_cast<uint16_t>(m_Nodes.size());
    m_Nodes.push_back(pNode);
    m_bSearchStale = true;
    pNode->m_pMgr = this;
    pNode->m_nIndex = nIndex;
    pNode->m_nFlags = nFlags;
    pNode->m_fF = 0.0f;
    pNode->m_pEdges = nullptr;
    pNode->m_sName = sName;
    pNode->m_vPos = vPos;
    pNode->m_vDims = vDims;
    pNode->m_vAutoLinkDims = vAutoLinkDims;
    pNode->m_QuadRef.Set(nIndex, vPos.x - vDims.x, vPos.z - vDims.z, vPos.x + vDims.x,
                         vPos.z + vDims.z);
    if (!m_QuadTree.Insert(&pNode->m_QuadRef))
        ++m_Losses.m_nNodesOutside;
    return nIndex;
}

uint16_t CPathMgr::AddNode(CPathPoint* pPoint)
{
    if (pPoint == nullptr || m_Nodes.size() >= m_nMaxNodes)
        return PATHNODE_NONE;
    CPathNode* pNode =
        NewNode(pPoint->m_bAIKey != 0, pPoint->m_sTriggerTarget, pPoint->m_sTriggerMessage);
    if (pNode == nullptr)
        return PATHNODE_NONE;
    uint16_t nFlags = pPoint->m_nFlags;
    if (pPoint->m_bAIKey)
        nFlags |= PATHFLAG_AIKEY;
    else
        nFlags &= static_cast<uint16_t>(~PATHFLAG_AIKEY);
    CString sName;
    Vector vPos{};
    if (g_pEngine != nullptr) {
        sName = g_pEngine->GetNameOf(pPoint->m_hObject);
        g_pEngine->GetPosition(pPoint->m_hObject, &vPos);
    }
    return PlaceNode(pNode, nFlags, sName, vPos, pPoint->m_vDims, pPoint->m_vAutoLinkDims);
}

uint32_t CPathMgr::Link(CPathNode* pA, CPathNode* pB, float fFactor, bool bUnique)
{
    uint32_t nLost = 0;
    if (pA->AddEdge(pB, fFactor, bUnique) == nullptr)
        ++nLost;
    if (pB->AddEdge(pA, fFactor, bUnique) == nullptr)
        ++nLost;
    m_Losses.m_nEdgesDropped += nLost;
    return nLost;
}

namespace {

// The auto-link points that may pass the pair tests with a point: a grid
// in x/z over the points' positions, asked for the points within a point's
// reach in x and z. The reach bounds what the tests can let through: the
// squared distance bounds |dx| and |dz| by the largest distance, and a
// point's auto-link box bounds them by its half extents plus the largest
// node half extents; it is widened a little for rounding. Without a grid
// (positions or reaches that are not finite numbers) every later point is
// a candidate.
class AutoLinkCandidates {
public:
    AutoLinkCandidates(const std::vector<CPathNode*>& points, float fMaxDist)
        : m_Points(points),
          m_fMaxDist(std::fabs(fMaxDist))
    {
        for (const CPathNode* p : points) {
            if (!std::isfinite(p->m_vPos.x) || !std::isfinite(p->m_vPos.z))
                return;
            // (NaN dims never pass the box test, and std::max passes them over.)
            m_fDimsX = std::max<double>(m_fDimsX, p->m_vDims.x);
            m_fDimsZ = std::max<double>(m_fDimsZ, p->m_vDims.z);
        }
        if (points.empty() || !std::isfinite(m_fMaxDist))
            return;
        // Cells as large as the median reach, at most a few per point.
        std::vector<double> reaches;
        double x0 = points[0]->m_vPos.x, x1 = x0, z0 = points[0]->m_vPos.z, z1 = z0;
        for (const CPathNode* p : points) {
            double rx, rz;
            Reach(p, &rx, &rz);
            reaches.push_back(std::max(rx, rz));
            x0 = std::min<double>(x0, p->m_vPos.x);
            x1 = std::max<double>(x1, p->m_vPos.x);
            z0 = std::min<double>(z0, p->m_vPos.z);
            z1 = std::max<double>(z1, p->m_vPos.z);
        }
        auto mid = reaches.begin() + static_cast<ptrdiff_t>(reaches.size() / 2);
        std::nth_element(reaches.begin(), mid, reaches.end());
        double fCell = std::max(*mid, 1e-3);
        const double fMaxCells = 4.0 * static_cast<double>(points.size()) + 16.0;
        if ((x1 - x0) * (z1 - z0) / (fCell * fCell) > fMaxCells)
            fCell = std::sqrt((x1 - x0) * (z1 - z0) / fMaxCells);
        m_fOriginX = x0;
        m_fOriginZ = z0;
        m_fInvCell = 1.0 / fCell;
        m_nCellsX = RealToInt<int>(std::min((x1 - x0) / fCell + 1.0, 32768.0));
        m_nCellsZ = RealToInt<int>(std::min((z1 - z0) / fCell + 1.0, 32768.0));
        const size_t nCells = static_cast<size_t>(m_nCellsX) * static_cast<size_t>(m_nCellsZ);
        std::vector<uint32_t> cellOf(points.size());
        m_CellStart.assign(nCells + 1, 0);
        for (size_t i = 0; i < points.size(); ++i) {
            const int cz = CellOf(points[i]->m_vPos.z, m_fOriginZ, m_nCellsZ);
            const int cx = CellOf(points[i]->m_vPos.x, m_fOriginX, m_nCellsX);
            cellOf[i] = static_cast<uint32_t>(cz) * static_cast<uint32_t>(m_nCellsX) +
                        static_cast<uint32_t>(cx);
            ++m_CellStart[cellOf[i] + 1];
        }
        for (size_t c = 0; c < nCells; ++c)
            m_CellStart[c + 1] += m_CellStart[c];
        m_InCell.resize(points.size());
        std::vector<uint32_t> next(m_CellStart.begin(), m_CellStart.end() - 1);
        for (size_t i = 0; i < points.size(); ++i)
            m_InCell[next[cellOf[i]]++] = static_cast<uint32_t>(i);
        m_bGrid = true;
    }

    // The candidates after point i (by their place in the list), in order,
    // into *pOut.
    void After(size_t i, std::vector<uint32_t>* pOut) const
    {
        pOut->clear();
        if (!m_bGrid) {
            for (size_t j = i + 1; j < m_Points.size(); ++j)
                pOut->push_back(static_cast<uint32_t>(j));
            return;
        }
        const Vector& a = m_Points[i]->m_vPos;
        double rx, rz;
        Reach(m_Points[i], &rx, &rz);
        const int cx0 = CellOf(a.x - rx, m_fOriginX, m_nCellsX);
        const int cx1 = CellOf(a.x + rx, m_fOriginX, m_nCellsX);
        const int cz0 = CellOf(a.z - rz, m_fOriginZ, m_nCellsZ);
        const int cz1 = CellOf(a.z + rz, m_fOriginZ, m_nCellsZ);
        for (int cz = cz0; cz <= cz1; ++cz) {
            const size_t nRow = static_cast<size_t>(cz) * static_cast<size_t>(m_nCellsX);
            const uint32_t nEnd = m_CellStart[nRow + static_cast<size_t>(cx1) + 1];
            for (uint32_t k = m_CellStart[nRow + static_cast<size_t>(cx0)]; k < nEnd; ++k) {
                if (m_InCell[k] > i)
                    pOut->push_back(m_InCell[k]);
            }
        }
        std::sort(pOut->begin(), pOut->end());
    }

private:
    void Reach(const CPathNode* p, double* pX, double* pZ) const
    {
        double rx = m_fMaxDist, rz = m_fMaxDist;
        if (!IsZero(p->m_vAutoLinkDims)) {
            // (A NaN half extent keeps the distance's reach.)
            rx = std::min(rx, std::fabs(static_cast<double>(p->m_vAutoLinkDims.x)) + m_fDimsX);
            rz = std::min(rz, std::fabs(static_cast<double>(p->m_vAutoLinkDims.z)) + m_fDimsZ);
        }
        const double fSlack = 1e-4 * (std::fabs(p->m_vPos.x) + std::fabs(p->m_vPos.z)) + 1e-3;
        *pX = rx * (1.0 + 1e-4) + fSlack;
        *pZ = rz * (1.0 + 1e-4) + fSlack;
    }
    int CellOf(double v, double fOrigin, int nCells) const
    {
        return CPathNodeGrid::CellOf(v, fOrigin, m_fInvCell, nCells);
    }

    const std::vector<CPathNode*>& m_Points;
    double m_fMaxDist;
    double m_fDimsX = 0.0, m_fDimsZ = 0.0;
    bool m_bGrid = false;
    double m_fOriginX = 0.0, m_fOriginZ = 0.0, m_fInvCell = 1.0;
    int m_nCellsX = 1, m_nCellsZ = 1;
    std::vector<uint32_t> m_CellStart;  // per cell (row by row) its first point; then the end
    std::vector<uint32_t> m_InCell;     // the points cell by cell
};

}  // namespace

void CPathMgr::LinkAutomatically(const std::vector<uint16_t>& autoLinks)
{
    const float fMaxY =
        static_cast<float>(g_AIButes.GetDouble("General", "MaxAutoLinkY", kDefaultMaxAutoLinkY));
    const float fMaxDist = static_cast<float>(
        g_AIButes.GetDouble("General", "MaxAutoLinkDist", kDefaultMaxAutoLinkDist));
    const float fMaxDistSq = fMaxDist * fMaxDist;
    // No distance passes a test against NaN.
    if (std::isnan(fMaxDistSq))
        return;

    LinkFilter filter{};
    if (g_pEngine != nullptr) {
        filter.m_hClasses[0] = g_pEngine->FindClass("CActor");
        filter.m_hClasses[1] = g_pEngine->FindClass("CDoor");
        filter.m_hClasses[2] = g_pEngine->FindClass("CRotatingDoor");
    }

    std::vector<CPathNode*> points;
    points.reserve(autoLinks.size());
    for (uint16_t nIndex : autoLinks)
        points.push_back(m_Nodes[nIndex]);
    const AutoLinkCandidates candidates(points, fMaxDist);
    std::vector<uint32_t> after;

    // Every pair (A, B) with A before B in the list, in that order: the
    // candidates leave out only pairs that the tests would refuse.
    for (size_t i = 0; i < points.size(); ++i) {
        CPathNode* pA = points[i];
        const bool bBox = !IsZero(pA->m_vAutoLinkDims);
        const Vector aMin{pA->m_vPos.x - pA->m_vAutoLinkDims.x,
                          pA->m_vPos.y - pA->m_vAutoLinkDims.y,
                          pA->m_vPos.z - pA->m_vAutoLinkDims.z};
        const Vector aMax{pA->m_vPos.x + pA->m_vAutoLinkDims.x,
                          pA->m_vPos.y + pA->m_vAutoLinkDims.y,
                          pA->m_vPos.z + pA->m_vAutoLinkDims.z};
        candidates.After(i, &after);
        for (const uint32_t j : after) {
            CPathNode* pB = points[j];
            const Vector& b = pB->m_vPos;
            const Vector& bd = pB->m_vDims;
            // Only the first point's auto-link box counts; B's box must
            // overlap it strictly on all three axes.
            if (bBox && !((b.x - bd.x) - aMax.x < 0.0f && (b.x + bd.x) - aMin.x > 0.0f &&
                          (b.y - bd.y) - aMax.y < 0.0f && (b.y + bd.y) - aMin.y > 0.0f &&
                          (b.z - bd.z) - aMax.z < 0.0f && (b.z + bd.z) - aMin.z > 0.0f))
                continue;
            if (!(std::fabs(pA->m_vPos.y - b.y) <= fMaxY))
                continue;
            const float dx = pA->m_vPos.x - b.x, dy = pA->m_vPos.y - b.y, dz = pA->m_vPos.z - b.z;
            if (!(dx * dx + dy * dy + dz * dz <= fMaxDistSq))
                continue;
            if (g_pEngine != nullptr) {
                // Flags 7: world geometry and the solid (or ray-hit) objects
                // the filter accepts block the line; characters and doors
                // never do.
                const CSegmentTest test{pA->m_vPos, b,
                                        INTERSECT_OBJECTS | INTERSECT_SOLIDONLY | INTERSECT_DETAIL,
                                        &LinkFilterAccepts, &filter};
                CHitResult hit{};
                if (g_pEngine->TestSegment(test, &hit))
                    continue;
            }
            Link(pA, pB, 1.0f, false);
        }
    }
}

void CPathMgr::LinkConnections()
{
    for (CPathPoint* pPoint = s_PathPoints.Last(); pPoint != nullptr; pPoint = pPoint->Older()) {
        CPathNode* pNode = GetNode(pPoint->m_nNodeIndex);
        if (pNode == nullptr)
            continue;
        // Only the first connection whose name matches a node is linked, to
        // every node of that name.
        for (int i = 0; i < pPoint->GetConnectionCount(); ++i) {
            const CPathConnection* pConnection = pPoint->GetConnection(i);
            if (FindNodesByName(pConnection->m_sName, &m_NameScratch) == 0)
                continue;
            const float fFactor = UsableCostFactor(pPoint, pConnection->m_fCostFactor);
            for (uint16_t nTarget : m_NameScratch)
                Link(pNode, m_Nodes[nTarget], fFactor, true);
            break;
        }
    }
    m_NameScratch.RemoveAll();
}

void CPathMgr::DeletePathPoints()
{
    if (g_pEngine == nullptr)
        return;
    // Deleting may destroy a point at once, which unlinks it: the next
    // older point is taken first.
    for (CPathPoint* pPoint = s_PathPoints.Last(); pPoint != nullptr;) {
        CPathPoint* pOlder = pPoint->Older();
        if (pPoint->m_hObject != 0)
            g_pEngine->DeleteObject(pPoint->m_hObject);
        pPoint = pOlder;
    }
}

void CPathMgr::MakeSearchData()
{
    if (!m_bSearchStale)
        return;
    const size_t nNodes = m_Nodes.size();
    m_SearchNodes.resize(nNodes);
    m_SearchEdges.resize(m_nEdges);
    uint32_t nEdge = 0;
    for (size_t i = 0; i < nNodes; ++i) {
        SearchNode& s = m_SearchNodes[i];
        s = SearchNode{m_Nodes[i]->m_vPos, FLT_MAX, 0, nEdge, nEdge, PATHNODE_NONE, 0};
        for (const CPathEdge* p = m_Nodes[i]->m_pEdges; p != nullptr && nEdge < m_nEdges;
             p = p->m_pNext)
            m_SearchEdges[nEdge++] = SearchEdge{p->m_nTo, p->m_fCost};
        s.m_nEndEdge = nEdge;
    }
    m_nSearchStamp = 0;
    // The open queue holds the start and at most one entry per edge (a node
    // may sit in it more than once); the radius queue one entry per node.
    m_OpenQueue.Reserve(static_cast<size_t>(m_nEdges) + 1);
    m_NearQueue.Reserve(nNodes);
    // (Every entry of the tree is a node's.)
    m_NodeGrid.Build(m_QuadTree, [this](uint16_t nIndex) { return m_Nodes[nIndex]; });
    m_bSearchStale = false;
}

uint32_t CPathMgr::NextSearchStamp()
{
    if (m_nSearchStamp == UINT32_MAX) {
        for (SearchNode& s : m_SearchNodes)
            s.m_nStamp = 0;
        m_nSearchStamp = 0;
    }
    return ++m_nSearchStamp;
}

int CPathMgr::BuildGraph(const Vector& vWorldMin, const Vector& vWorldMax)
{
    Clear();
    m_vWorldMin = vWorldMin;
    m_vWorldMax = vWorldMax;
    const float rWorld[4] = {vWorldMin.x, vWorldMin.z, vWorldMax.x, vWorldMax.z};
    m_QuadTree.Init(rWorld, kQuadMinArea);

    m_Nodes.clear();
    m_AIKeys.clear();
    m_NodePool.emplace(kNodeBlock, kNodeBlock);
    m_AIKeyPool.emplace(kAIKeyBlock, kAIKeyBlock);
    m_EdgePool.emplace(kEdgeBlock, kEdgeBlock);
    m_Nodes.reserve(std::min<size_t>(m_nMaxNodes, static_cast<size_t>(s_PathPoints.m_nCount)));

    // The most recently made point gets index 0.
    std::vector<uint16_t> autoLinks;
    for (CPathPoint* pPoint = s_PathPoints.Last(); pPoint != nullptr; pPoint = pPoint->Older()) {
        pPoint->m_nNodeIndex = AddNode(pPoint);
        if (pPoint->m_nNodeIndex == PATHNODE_NONE) {
            ++m_Losses.m_nPointsDropped;
            continue;
        }
        if (m_Nodes[pPoint->m_nNodeIndex]->m_nFlags & PATHFLAG_AUTOLINK)
            autoLinks.push_back(pPoint->m_nNodeIndex);
    }

    LinkAutomatically(autoLinks);
    LinkConnections();
    DeletePathPoints();

    std::stable_sort(m_AIKeys.begin(), m_AIKeys.end(),
                     [](const CPathNodeAIKey* a, const CPathNodeAIKey* b) {
                         return CompareNoCase(a->m_sName, b->m_sName) < 0;
                     });
    MakeSearchData();

    if ((m_Losses.m_nPointsDropped | m_Losses.m_nEdgesDropped | m_Losses.m_nNodesOutside) != 0 &&
        g_pEngine != nullptr) {
        g_pEngine->ConsolePrintf(
            "Path graph: %u path points beyond the first %u, %u edges beyond the first %u, "
            "%u nodes outside the level bounds (never found near a point)",
            m_Losses.m_nPointsDropped, m_nMaxNodes, m_Losses.m_nEdgesDropped, m_nMaxEdges,
            m_Losses.m_nNodesOutside);
    }
    m_bBuilt = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Searches

float CPathMgr::Distance(uint16_t a, uint16_t b) const
{
    const CPathNode* pA = GetNode(a);
    const CPathNode* pB = GetNode(b);
    return pA && pB ? DistanceBetween(pA->m_vPos, pB->m_vPos) : 0.0f;
}

bool CPathMgr::FindPath(uint16_t nStart, uint16_t nGoal, CPathNodeList* pOut)
{
    if (pOut == nullptr)
        return false;
    pOut->RemoveAll();
    const size_t nNodes = m_Nodes.size();
    if (nStart >= nNodes || nGoal >= nNodes)
        return false;
    if (nStart == nGoal) {
        pOut->AddTail(nGoal);
        return true;
    }
    MakeSearchData();

    // A node's values count only when they carry this search's stamp;
    // reached for the first time, it starts unreached: cost the largest
    // float, no predecessor, open.
    const uint32_t nStamp = NextSearchStamp();
    SearchNode* const nodes = m_SearchNodes.data();
    const SearchEdge* const edges = m_SearchEdges.data();
    auto reach = [nStamp](SearchNode& s) -> SearchNode& {
        if (s.m_nStamp != nStamp) {
            s.m_nStamp = nStamp;
            s.m_fG = FLT_MAX;
            s.m_nParent = PATHNODE_NONE;
            s.m_bClosed = 0;
        }
        return s;
    };
    const Vector vGoal = nodes[nGoal].m_vPos;
    SearchNode& start = reach(nodes[nStart]);
    start.m_fG = 0.0f;
    CPathHeap& open = m_OpenQueue;
    open.RemoveAll();
    open.Insert(DistanceBetween(start.m_vPos, vGoal), nStart);

    bool bFound = false;
    CPathHeap::Entry top;
    while (!bFound) {
        // A node can sit in the queue more than once: closed ones are passed.
        bool bTop = open.RemoveTop(&top);
        while (bTop && nodes[top.m_nIndex].m_bClosed)
            bTop = open.RemoveTop(&top);
        if (!bTop)
            break;
        SearchNode& current = nodes[top.m_nIndex];
        current.m_bClosed = 1;
        for (uint32_t e = current.m_nFirstEdge; e < current.m_nEndEdge; ++e) {
            const SearchEdge& edge = edges[e];
            SearchNode& target = reach(nodes[edge.m_nTo]);
            const float c = edge.m_fCost + current.m_fG;
            if (!(target.m_fG > c))
                continue;
            target.m_nParent = static_cast<uint16_t>(top.m_nIndex);
            // The first edge found into the goal ends the search; the goal
            // itself is never pushed.
            if (edge.m_nTo == nGoal) {
                bFound = true;
                break;
            }
            // A closed target is updated too; it stays closed. Every push
            // follows an edge of a node expanded once, so the queue's room
            // (one entry per edge plus the start) never runs out.
            target.m_fG = c;
            open.Insert(c + DistanceBetween(target.m_vPos, vGoal), edge.m_nTo);
        }
    }
    if (!bFound)
        return false;

    // The route walk never takes more steps than there are nodes.
    auto parentOf = [&](uint16_t n) {
        return nodes[n].m_nStamp == nStamp ? nodes[n].m_nParent : PATHNODE_NONE;
    };
    size_t nLength = 1;
    for (uint16_t n = nGoal; n != nStart; ++nLength) {
        n = parentOf(n);
        if (n == PATHNODE_NONE || nLength >= nNodes)
            return false;
    }
    pOut->Resize(nLength);
    uint16_t n = nGoal;
    for (size_t i = nLength; i-- > 0;) {
        pOut->At(static_cast<int>(i)) = n;
        n = parentOf(n);
    }
    return true;
}

void CPathMgr::FindNodesInRadius(const Vector& vPoint, float fRadius, CPathNodeList* pOut,
                                 int nFlags)
{
    if (pOut == nullptr)
        return;
    pOut->RemoveAll();
    if (m_Nodes.empty())
        return;
    const bool bSort = (nFlags & PATHRADIUS_SORT) != 0;
    MakeSearchData();
    const float rBox[4] = {vPoint.x - fRadius, vPoint.z - fRadius, vPoint.x + fRadius,
                           vPoint.z + fRadius};
    // Held in locals, so that the per-node step keeps them in registers
    // instead of reading them again after every distance it stores.
    const bool bClear = (nFlags & PATHRADIUS_CLEAR) && g_pEngine != nullptr;
    const Vector vAt = vPoint;
    CPathHeap& nearQueue = m_NearQueue;
    auto take = [bClear, bSort, vAt, pOut, &nearQueue](CPathNode* pNode, const Vector& vPos,
                                                        uint16_t nIndex) {
        if (bClear) {
            // Flags 4: world geometry only, so a character or a door never
            // hides a node.
            const CSegmentTest test{vPos, vAt, INTERSECT_DETAIL, nullptr, nullptr};
            CHitResult hit{};
            if (g_pEngine->TestSegment(test, &hit))
                return;
        }
        const float fDistance = DistanceBetween(vAt, vPos);
        pNode->m_fF = fDistance;
        if (bSort)
            nearQueue.Insert(fDistance, nIndex);
        else
            pOut->AddTail(nIndex);
    };
    // The nodes whose distance will be written are fetched ahead.
    auto fetch = [](CPathNode* pNode) { __builtin_prefetch(&pNode->m_fF, 1); };
    // The grid answers in the quadtree's order, with its copies of the
    // nodes' positions; what it cannot answer (a box or node boxes not finite
    // or inverted) the quadtree does.
    if (!m_NodeGrid.FindInBox(rBox)) {
        m_QuadTree.ForEachInBox(rBox, [&](CQuadTreeObjectRef* pRef) {
            if (CPathNode* pNode = GetNode(pRef->m_nIndex))
                take(pNode, pNode->m_vPos, pRef->m_nIndex);
        });
    } else if (bClear || bSort) {
        m_NodeGrid.ForEachFound(take, fetch);
    } else if (const size_t nFound = m_NodeGrid.GetFoundCount(); nFound > 0) {
        // The plain query, the most frequent: every node found is taken, so
        // the indices go straight into the list's room.
        pOut->Resize(nFound);
        uint16_t* const out = &pOut->At(0);
        size_t k = 0;
        m_NodeGrid.ForEachFound(
            [vAt, out, &k](CPathNode* pNode, const Vector& vPos, uint16_t nIndex) {
                pNode->m_fF = DistanceBetween(vAt, vPos);
                out[k++] = nIndex;
            },
            fetch);
    }
    if (bSort)
        PopNearQueue(pOut);
}

void CPathMgr::SortNodesByDistance(const Vector& vPoint, CPathNodeList* pList)
{
    if (pList == nullptr)
        return;
    if (m_Nodes.empty()) {
        pList->RemoveAll();
        return;
    }
    MakeSearchData();
    // A list may name a node more than once.
    if (static_cast<size_t>(pList->GetCount()) > m_NearQueue.Capacity())
        m_NearQueue.Reserve(static_cast<size_t>(pList->GetCount()));
    m_NearQueue.RemoveAll();
    for (uint16_t nIndex : *pList) {
        if (CPathNode* pNode = GetNode(nIndex)) {
            pNode->m_fF = DistanceBetween(vPoint, pNode->m_vPos);
            m_NearQueue.Insert(pNode->m_fF, nIndex);
        }
    }
    PopNearQueue(pList);
}

void CPathMgr::PopNearQueue(CPathNodeList* pOut)
{
    pOut->RemoveAll();
    CPathHeap::Entry top;
    while (m_NearQueue.RemoveTop(&top))
        pOut->AddTail(static_cast<uint16_t>(top.m_nIndex));
}

uint16_t CPathMgr::FindNodeByName(const char* sName) const
{
    if (sName == nullptr)
        return PATHNODE_NONE;
    for (const CPathNode* pNode : m_Nodes) {
        if (CompareNoCase(pNode->m_sName, sName) == 0)
            return pNode->m_nIndex;
    }
    return PATHNODE_NONE;
}

int CPathMgr::FindNodesByName(const char* sName, CPathNodeList* pOut) const
{
    if (pOut == nullptr)
        return 0;
    pOut->RemoveAll();
    if (sName == nullptr)
        return 0;
    for (const CPathNode* pNode : m_Nodes) {
        if (CompareNoCase(pNode->m_sName, sName) == 0)
            pOut->AddTail(pNode->m_nIndex);
    }
    return pOut->GetCount();
}

bool CPathMgr::GetAIKeyRoute(const char* sPrefix, CPathNodeList* pOut) const
{
    if (pOut == nullptr)
        return false;
    pOut->RemoveAll();
    if (sPrefix == nullptr || sPrefix[0] == 0 || m_AIKeys.empty())
        return false;
    const size_t nPrefix = std::strlen(sPrefix);
    for (const CPathNodeAIKey* pKey : m_AIKeys) {
        const char* sName = pKey->m_sName;
        if (static_cast<size_t>(pKey->m_sName.GetLength()) < nPrefix + 1)
            continue;
        const unsigned char cNext = static_cast<unsigned char>(sName[nPrefix]);
        if (cNext < '0' || cNext > '9')
            continue;
        size_t i = 0;
        while (i < nPrefix && FoldCase(static_cast<unsigned char>(sName[i])) ==
                                  FoldCase(static_cast<unsigned char>(sPrefix[i])))
            ++i;
        if (i == nPrefix)
            pOut->AddTail(pKey->m_nIndex);
    }
    return !pOut->IsEmpty();
}

// ---------------------------------------------------------------------------
// Debug display

void CPathMgr::ShowGraph(bool bShow)
{
    if (g_pEngine == nullptr)
        return;
    if (!bShow) {
        const ObjListHandle hList = g_pEngine->ListObjectsNamed(kGraphObjectName);
        const uint32_t nCount = g_pEngine->GetObjectListCount(hList);
        for (uint32_t i = 0; i < nCount; ++i)
            g_pEngine->DeleteObject(g_pEngine->GetObjectListItem(hList, i));
        g_pEngine->FreeObjectList(hList);
        m_bShowGraph = 0;
        return;
    }

    const ClassHandle hClass = g_pEngine->FindClass("BaseClass");
    for (const CPathNode* pNode : m_Nodes) {
        SpawnMarker(hClass, pNode->m_vPos, kGraphObjectName);
        if (pNode->m_pEdges == nullptr)
            continue;
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_nObjectType = OBJTYPE_PLAIN;
        rec.m_dwFlags = OBJFLAG_VISIBLE | OBJFLAG_BIT24;
        rec.m_vPos = pNode->m_vPos;
        CopyRecordText(rec.m_sName, kGraphObjectName);
        BaseClass* pLines = g_pEngine->SpawnObject(hClass, &rec);
        if (pLines == nullptr)
            continue;
        const MessageHandle hMsg = g_pEngine->BeginObjectEffectMessage(g_pEngine->HandleOf(pLines));
        if (hMsg == 0)
            continue;
        g_pEngine->WriteByte(hMsg, 4);
        for (uint8_t c : {255, 255, 0, 255})
            g_pEngine->WriteByte(hMsg, c);
        // The edges that fit, then the closing byte.
        for (const CPathEdge* pEdge = pNode->m_pEdges; pEdge != nullptr; pEdge = pEdge->m_pNext) {
            if (g_pEngine->GetMessageLength(hMsg) + kEdgeEntryBytes + 1 > kEffectMessageBytes)
                break;
            g_pEngine->WriteByte(hMsg, 1);
            g_pEngine->WriteVector(hMsg, pNode->m_vPos);
            g_pEngine->WriteVector(hMsg, m_Nodes[pEdge->m_nTo]->m_vPos);
        }
        g_pEngine->WriteByte(hMsg, 0);
        g_pEngine->FinishMessage(hMsg);
    }
    m_bShowGraph = 1;
}

void CPathMgr::ShowPath(const CPathNodeList* pRoute, const char* sName)
{
    if (g_pEngine == nullptr || pRoute == nullptr)
        return;
    if (sName == nullptr)
        sName = "";
    // The colour comes from the sum of the name's characters, so that the
    // routes of different names differ.
    uint32_t nSum = 0;
    for (const char* p = sName; *p != 0; ++p)
        nSum += static_cast<unsigned char>(*p);
    const float r = static_cast<float>(nSum % 256) / 255.0f;
    const float g = static_cast<float>((nSum * 7) % 256) / 255.0f;
    const float b = static_cast<float>((nSum * 13) % 256) / 255.0f;

    char sObjectName[128];
    std::snprintf(sObjectName, sizeof(sObjectName), "%s%s", kPathObjectName, sName);
    const ClassHandle hClass = g_pEngine->FindClass("BaseClass");
    for (uint16_t nIndex : *pRoute) {
        const CPathNode* pNode = GetNode(nIndex);
        if (pNode == nullptr)
            continue;
        if (BaseClass* pMarker = SpawnMarker(hClass, pNode->m_vPos, sObjectName))
            g_pEngine->SetColor(g_pEngine->HandleOf(pMarker), r, g, b, 1.0f);
    }
}

// ---------------------------------------------------------------------------
// The graph in a saved game

namespace {

// Little-endian writes and bounded reads of the graph's stored form.
void PutU16(std::vector<uint8_t>* pOut, uint16_t n)
{
    pOut->push_back(static_cast<uint8_t>(n));
    pOut->push_back(static_cast<uint8_t>(n >> 8));
}
void PutU32(std::vector<uint8_t>* pOut, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        pOut->push_back(static_cast<uint8_t>(n >> (8 * i)));
}
void PutF32(std::vector<uint8_t>* pOut, float f)
{
    uint32_t n = 0;
    std::memcpy(&n, &f, 4);
    PutU32(pOut, n);
}
void PutVector(std::vector<uint8_t>* pOut, const Vector& v)
{
    PutF32(pOut, v.x);
    PutF32(pOut, v.y);
    PutF32(pOut, v.z);
}
void PutString(std::vector<uint8_t>* pOut, const char* s)
{
    const size_t n = std::min<size_t>(std::strlen(s), 0xFFFF);
    PutU16(pOut, static_cast<uint16_t>(n));
    pOut->insert(pOut->end(), s, s + n);
}

class GraphReader {
public:
    GraphReader(const uint8_t* pData, size_t nLength)
        : m_pData(pData),
          m_nLength(pData ? nLength : 0)
    {
    }
    bool Failed() const { return m_bFailed; }
    size_t Left() const { return m_nLength - m_nAt; }
    uint16_t U16()
    {
        uint8_t b[2] = {};
        Take(b, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    uint32_t U32()
    {
        uint8_t b[4] = {};
        Take(b, 4);
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    float F32()
    {
        const uint32_t n = U32();
        float f = 0.0f;
        std::memcpy(&f, &n, 4);
        if (!std::isfinite(f))
            m_bFailed = true;
        return f;
    }
    Vector Vec()
    {
        Vector v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
    CString String()
    {
        const uint16_t n = U16();
        if (n > Left()) {
            m_bFailed = true;
            return CString();
        }
        CString s(reinterpret_cast<const char*>(m_pData + m_nAt), n);
        m_nAt += n;
        return s;
    }

private:
    void Take(uint8_t* pOut, size_t n)
    {
        if (n > Left()) {
            m_bFailed = true;
            m_nAt = m_nLength;
            return;
        }
        std::memcpy(pOut, m_pData + m_nAt, n);
        m_nAt += n;
    }
    const uint8_t* m_pData;
    size_t m_nLength;
    size_t m_nAt = 0;
    bool m_bFailed = false;
};

// The fewest bytes a stored node takes (empty name, no AIKey strings) and
// an edge takes.
constexpr size_t kMinNodeBytes = 2 + 12 * 3 + 2 + 4;
constexpr size_t kEdgeBytes = 2 + 4;

// Reads the graph's stored form. With a manager it is made in it;
// without one it is only checked. -> false for anything out of bounds.
bool ReadGraph(
    GraphReader& in, uint32_t nMaxNodes, uint32_t nMaxEdges,
    const std::function<bool(uint16_t, const CString&, const Vector&, const Vector&, const Vector&,
                             uint16_t, const CString&, const CString&)>& fnNode,
    const std::function<bool(uint16_t, uint16_t, float)>& fnEdge)
{
    const uint32_t nNodes = in.U32();
    if (in.Failed() || nNodes > nMaxNodes || nNodes * kMinNodeBytes > in.Left())
        return false;
    for (uint32_t i = 0; i < nNodes; ++i) {
        const CString sName = in.String();
        const Vector vPos = in.Vec();
        const Vector vDims = in.Vec();
        const Vector vAutoLink = in.Vec();
        const uint16_t nFlags = in.U16();
        CString sTarget, sMessage;
        if (nFlags & PATHFLAG_AIKEY) {
            sTarget = in.String();
            sMessage = in.String();
        }
        if (in.Failed() || (fnNode && !fnNode(static_cast<uint16_t>(i), sName, vPos, vDims,
                                              vAutoLink, nFlags, sTarget, sMessage)))
            return false;
    }
    uint64_t nTotal = 0;
    for (uint32_t i = 0; i < nNodes; ++i) {
        const uint32_t nEdges = in.U32();
        nTotal += nEdges;
        if (in.Failed() || nTotal > nMaxEdges ||
            static_cast<uint64_t>(nEdges) * kEdgeBytes > in.Left())
            return false;
        for (uint32_t k = 0; k < nEdges; ++k) {
            const uint16_t nTo = in.U16();
            const float fCost = in.F32();
            if (in.Failed() || nTo >= nNodes ||
                (fnEdge && !fnEdge(static_cast<uint16_t>(i), nTo, fCost)))
                return false;
        }
    }
    return !in.Failed();
}

}  // namespace

void CPathMgr::SaveGraph(std::vector<uint8_t>* pOut) const
{
    PutU32(pOut, static_cast<uint32_t>(m_Nodes.size()));
    for (const CPathNode* pNode : m_Nodes) {
        PutString(pOut, pNode->m_sName);
        PutVector(pOut, pNode->m_vPos);
        PutVector(pOut, pNode->m_vDims);
        PutVector(pOut, pNode->m_vAutoLinkDims);
        // The search's scratch bit is no part of the graph.
        PutU16(pOut, static_cast<uint16_t>(pNode->m_nFlags & ~PATHFLAG_CLOSED));
        if (pNode->m_nFlags & PATHFLAG_AIKEY) {
            const auto* pKey = static_cast<const CPathNodeAIKey*>(pNode);
            PutString(pOut, pKey->m_sTriggerTarget);
            PutString(pOut, pKey->m_sTriggerMessage);
        }
    }
    for (const CPathNode* pNode : m_Nodes) {
        uint32_t nEdges = 0;
        for (const CPathEdge* p = pNode->m_pEdges; p; p = p->m_pNext)
            ++nEdges;
        PutU32(pOut, nEdges);
        for (const CPathEdge* p = pNode->m_pEdges; p; p = p->m_pNext) {
            PutU16(pOut, p->m_nTo);
            PutF32(pOut, p->m_fCost);
        }
    }
}

bool CPathMgr::CheckGraph(const uint8_t* pData, size_t nLength) const
{
    GraphReader in(pData, nLength);
    return ReadGraph(in, m_nMaxNodes, m_nMaxEdges, nullptr, nullptr) && in.Left() == 0;
}

bool CPathMgr::RestoreGraph(const uint8_t* pData, size_t nLength)
{
    if (!CheckGraph(pData, nLength))
        return false;
    // The level's bounds, as the world start left them.
    const Vector vMin = m_vWorldMin;
    const Vector vMax = m_vWorldMax;
    Clear();
    m_vWorldMin = vMin;
    m_vWorldMax = vMax;
    const float rWorld[4] = {vMin.x, vMin.z, vMax.x, vMax.z};
    m_QuadTree.Init(rWorld, kQuadMinArea);
    m_NodePool.emplace(kNodeBlock, kNodeBlock);
    m_AIKeyPool.emplace(kAIKeyBlock, kAIKeyBlock);
    m_EdgePool.emplace(kEdgeBlock, kEdgeBlock);

    std::vector<CPathEdge*> lastEdge;
    auto makeNode = [&](uint16_t nIndex, const CString& sName, const Vector& vPos,
                        const Vector& vDims, const Vector& vAutoLink, uint16_t nFlags,
                        const CString& sTarget, const CString& sMessage) {
        CPathNode* pNode = NewNode((nFlags & PATHFLAG_AIKEY) != 0, sTarget, sMessage);
        if (!pNode)
            return false;
        lastEdge.push_back(nullptr);
        return PlaceNode(pNode, nFlags, sName, vPos, vDims, vAutoLink) == nIndex;
    };
    // Edges keep their list order: each is appended behind the last.
    auto makeEdge = [&](uint16_t nFrom, uint16_t nTo, float fCost) {
        CPathEdge* pEdge = m_EdgePool->Alloc();
        if (!pEdge)
            return false;
        ++m_nEdges;
        pEdge->m_nTo = nTo;
        pEdge->m_fCost = fCost;
        pEdge->m_pNext = nullptr;
        if (lastEdge[nFrom])
            lastEdge[nFrom]->m_pNext = pEdge;
        else
            m_Nodes[nFrom]->m_pEdges = pEdge;
        lastEdge[nFrom] = pEdge;
        return true;
    };
    GraphReader in(pData, nLength);
    if (!ReadGraph(in, m_nMaxNodes, m_nMaxEdges, makeNode, makeEdge)) {
        Clear();
        m_vWorldMin = vMin;
        m_vWorldMax = vMax;
        return false;
    }
    std::stable_sort(m_AIKeys.begin(), m_AIKeys.end(),
                     [](const CPathNodeAIKey* a, const CPathNodeAIKey* b) {
                         return CompareNoCase(a->m_sName, b->m_sName) < 0;
                     });
    MakeSearchData();
    m_bBuilt = 1;
    return true;
}
