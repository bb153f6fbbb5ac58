#pragma once
// CPathMgr: the AI's path graph. At world start (after the server shell has
// cleared it before the level loaded) it turns every path point into a
// node, links nodes that are close enough and see each other, adds the
// designers' explicit connections, indexes the nodes in a quadtree over the
// level's bounds and deletes the path points from the world. Then it
// answers: the nodes near a point, the A* route between two nodes, nodes by
// name, and the ordered AIKey nodes of a designer's route. One module-wide
// object, g_PathMgr; a manager with other caps may be made for tests and
// benchmarks.
//
// Node indices are 16-bit; 0xFFFF means no node in arguments, results and
// lists. A search keeps its scratch values (cost so far, predecessor, closed
// mark) in the manager's compact copy of the graph and the distances of a
// radius query in the nodes' m_fF, so one search runs at a time, on the
// server thread. Searches allocate nothing: the copy, the queues and the
// radius index are made when the graph is built (or, after a node or an edge
// was added by hand, at the next search), and results go into the caller's
// lists.
#include "AI/PathHeap.h"
#include "AI/PathNodeGrid.h"
#include "AI/PathNodeList.h"
#include "AI/PathPoint.h"
#include "AI/QuadTree.h"
#include "ObjectBank.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>
#include <optional>
#include <vector>

constexpr uint16_t PATHNODE_NONE = 0xFFFF;

class CPathMgr;

// A directed edge: every link is made as two, one each way.
struct CPathEdge {
    uint16_t m_nTo;      // target node index
    float m_fCost;       // straight-line distance x the link's cost factor
    CPathEdge* m_pNext;  // next edge of the same node
};

class CPathNode {
public:
    // Adds the edge to pTo (with bUnique an existing edge to it is reused)
    // and sets its cost to the distance x fCostFactor. Null when pTo has no
    // index, the graph holds its most edges, or the pool cannot supply one.
    CPathEdge* AddEdge(CPathNode* pTo, float fCostFactor, bool bUnique);

    CPathMgr* m_pMgr;  // the manager whose pools hold this node
    CString m_sName;   // the path point's name; names may repeat
    Vector m_vPos;
    CPathEdge* m_pEdges;  // outgoing edges, newest first
    uint16_t m_nFlags;    // PATHFLAG_
    uint16_t m_nIndex;
    float m_fF;                    // the distance to the point of the last radius query
    Vector m_vDims;                // half extents of the node's box
    Vector m_vAutoLinkDims;        // half extents of the auto-link box; zero = none
    CQuadTreeObjectRef m_QuadRef;  // box in x/z and index
};

// A node of a designer's route: the tasks that walk AIKey routes send the
// message to the target when the character reaches it.
class CPathNodeAIKey : public CPathNode {
public:
    CString m_sTriggerTarget;
    CString m_sTriggerMessage;
};

// FindNodesInRadius flags.
constexpr int PATHRADIUS_SORT = 0x1;   // nearest first
constexpr int PATHRADIUS_CLEAR = 0x2;  // only nodes with a clear line to the point

class CPathMgr {
public:
    static constexpr uint32_t kDefaultMaxNodes = 2000;
    static constexpr uint32_t kDefaultMaxEdges = 8000;
    // Node indices are 16-bit with 0xFFFF for none; the open queue holds an
    // entry for every edge, which the foundation's queue can size.
    static constexpr uint32_t kLargestMaxNodes = 0xFFFF;
    static constexpr uint32_t kLargestMaxEdges = 1u << 26;

    explicit CPathMgr(uint32_t nMaxNodes = kDefaultMaxNodes, uint32_t nMaxEdges = kDefaultMaxEdges);
    ~CPathMgr();
    CPathMgr(const CPathMgr&) = delete;
    CPathMgr& operator=(const CPathMgr&) = delete;

    // Builds the graph from every path point over the world's bounds; the
    // path points leave the world. Always 1.
    int BuildGraph(const Vector& vWorldMin, const Vector& vWorldMax);
    // Empties the graph (and switches the debug display off).
    void Clear();
    // Makes the node of a path point -> its index; 0xFFFF when the graph is
    // full or no node can be had.
    uint16_t AddNode(CPathPoint* pPoint);

    // The nodes whose box meets the x/z square vPoint +- fRadius, in the
    // quadtree's order; PATHRADIUS_CLEAR leaves out nodes whose line to the
    // point is blocked by world geometry; PATHRADIUS_SORT gives them nearest
    // first. Each node's 3-D distance to the point is left in its m_fF.
    void FindNodesInRadius(const Vector& vPoint, float fRadius, CPathNodeList* pOut, int nFlags);
    // The A* route from nStart to nGoal, both included -> true; false with
    // an empty list when either is not a node or no route exists.
    bool FindPath(uint16_t nStart, uint16_t nGoal, CPathNodeList* pOut);
    // Straight-line distance between two nodes' positions (0 when either is
    // not a node).
    float Distance(uint16_t a, uint16_t b) const;
    // The lowest index of a node with that name (without regard to case);
    // 0xFFFF when none.
    uint16_t FindNodeByName(const char* sName) const;
    // Every node with that name (without regard to case) in index order;
    // -> their number.
    int FindNodesByName(const char* sName, CPathNodeList* pOut) const;
    // The AIKey nodes named sPrefix followed by a decimal digit, in name
    // order -> true when there is one.
    bool GetAIKeyRoute(const char* sPrefix, CPathNodeList* pOut) const;
    // Reorders the list nearest first; entries that are not nodes go.
    void SortNodesByDistance(const Vector& vPoint, CPathNodeList* pList);

    // The graph's stored form in a saved game: the node count; per node in
    // index order its name, position, dims, auto-link dims and flags and, for
    // an AIKey node, its trigger target and message; then per node its edge
    // count and its edges in list order (target index, cost). Little-endian;
    // strings as a 16-bit length and the bytes.
    void SaveGraph(std::vector<uint8_t>* pOut) const;
    // Whether the bytes are one whole stored graph within this manager's
    // caps: every count and string within the bytes, every target below the
    // node count, every number finite.
    bool CheckGraph(const uint8_t* pData, size_t nLength) const;
    // Replaces the graph by the stored one over the level's bounds of the
    // last world start, so that every saved node index names the same node
    // -> false (and an empty graph) when the bytes are refused.
    bool RestoreGraph(const uint8_t* pData, size_t nLength);

    // Debug display: a marker model at every node and, for a node with
    // edges, an object whose effect message draws them.
    void ShowGraph(bool bShow);
    // Markers along a route, coloured from the name.
    void ShowPath(const CPathNodeList* pRoute, const char* sName);

    bool IsBuilt() const { return m_bBuilt != 0; }
    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    // The node with that index, or null.
    CPathNode* GetNode(uint16_t nIndex) const
    {
        return nIndex < m_Nodes.size() ? m_Nodes[nIndex] : nullptr;
    }
    int GetAIKeyCount() const { return static_cast<int>(m_AIKeys.size()); }
    CPathNodeAIKey* GetAIKey(int i) const
    {
        return i >= 0 && i < GetAIKeyCount() ? m_AIKeys[static_cast<size_t>(i)] : nullptr;
    }
    uint32_t GetEdgeCount() const { return m_nEdges; }
    uint32_t GetMaxNodes() const { return m_nMaxNodes; }
    uint32_t GetMaxEdges() const { return m_nMaxEdges; }
    const CQuadTree& GetQuadTree() const { return m_QuadTree; }
    const Vector& GetWorldMin() const { return m_vWorldMin; }
    const Vector& GetWorldMax() const { return m_vWorldMax; }

    // What the last build could not take: path points beyond the node cap,
    // edges beyond the edge cap, nodes outside the level's bounds (never
    // found by a radius query).
    struct BuildLosses {
        uint32_t m_nPointsDropped = 0;
        uint32_t m_nEdgesDropped = 0;
        uint32_t m_nNodesOutside = 0;
    };
    const BuildLosses& GetBuildLosses() const { return m_Losses; }

    int32_t m_bBuilt = 0;      // the graph has been built
    int32_t m_bShowGraph = 0;  // the debug display is on

private:
    friend class CPathNode;

    void FreeNodes();
    // A node from its pool (an AIKey node with its trigger, listed among
    // the AIKeys) -> null when the pool has none.
    CPathNode* NewNode(bool bAIKey, const CString& sTarget, const CString& sMessage);
    // Gives the node the next index and its fields and puts it into the
    // quadtree -> its index.
    uint16_t PlaceNode(CPathNode* pNode, uint16_t nFlags, const CString& sName, const Vector& vPos,
                       const Vector& vDims, const Vector& vAutoLinkDims);
    void LinkAutomatically(const std::vector<uint16_t>& autoLinks);
    void LinkConnections();
    // Links a and b both ways with the factor -> edges that could not be made.
    uint32_t Link(CPathNode* pA, CPathNode* pB, float fFactor, bool bUnique);
    void DeletePathPoints();

    uint32_t m_nMaxNodes;
    uint32_t m_nMaxEdges;
    std::optional<ObjectBank<CPathNode>> m_NodePool;
    std::optional<ObjectBank<CPathNodeAIKey>> m_AIKeyPool;
    std::optional<ObjectBank<CPathEdge>> m_EdgePool;
    std::vector<CPathNode*> m_Nodes;        // by index
    std::vector<CPathNodeAIKey*> m_AIKeys;  // sorted by name after the build
    uint32_t m_nEdges = 0;
    CQuadTree m_QuadTree;
    Vector m_vWorldMin{};
    Vector m_vWorldMax{};
    BuildLosses m_Losses;

    // The searches' compact copy of the graph: per node its position, its
    // edges' place in m_SearchEdges (in list order) and the A* scratch of
    // the search that last reached it (stamped, so that a search resets
    // only the nodes it reaches); made again when nodes or edges changed.
    struct SearchNode {
        Vector m_vPos;
        float m_fG;             // cost from the start
        uint32_t m_nStamp;      // the search whose values these are
        uint32_t m_nFirstEdge;  // edges [first, end) in m_SearchEdges
        uint32_t m_nEndEdge;
        uint16_t m_nParent;  // predecessor
        uint8_t m_bClosed;
    };
    struct SearchEdge {
        uint16_t m_nTo;
        float m_fCost;
    };
    // Makes the compact copy, the queues (the open queue with room for
    // every edge plus the start, the radius queue for every node) and the
    // radius queries' grid when they are stale.
    void MakeSearchData();
    // Empties the radius queue into the list (emptied first), nearest first.
    void PopNearQueue(CPathNodeList* pOut);
    // The stamp of a new search (every node's stamp reset once they run out).
    uint32_t NextSearchStamp();

    std::vector<SearchNode> m_SearchNodes;
    std::vector<SearchEdge> m_SearchEdges;
    uint32_t m_nSearchStamp = 0;
    bool m_bSearchStale = true;
    CPathHeap m_OpenQueue;
    CPathHeap m_NearQueue;
    CPathNodeGrid m_NodeGrid;
    CPathNodeList m_NameScratch;  // the build's name look-ups
};

extern CPathMgr g_PathMgr;
