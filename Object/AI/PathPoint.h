#pragma once
// CPathPoint: the level object through which designers lay out the AI's
// path graph. A point reads its properties when created (flags, the size of
// its box, whether and how far it links itself to its neighbours, up to
// eight named connections with cost factors, the AIKey mark with a trigger
// target and message) and then only waits in the module-wide list of path
// points until the path manager turns it into a node and deletes it from the
// world at world start. No update, no touch handling, no saved state.
#include "AI/RingLink.h"
#include "Framework/QelBase.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>

// Path node flags (the node's m_nFlags; a path point holds those of its
// boolean properties).
constexpr uint16_t PATHFLAG_CLOSED = 0x1;      // closed set of the running A* search
constexpr uint16_t PATHFLAG_LOCKED = 0x2;      // "Locked"; also held as cover at run time
constexpr uint16_t PATHFLAG_EXIT = 0x4;        // "Exit"
constexpr uint16_t PATHFLAG_STRATEGIC = 0x8;   // "Strategic" (cover candidate)
constexpr uint16_t PATHFLAG_COVER = 0x10;      // "Cover" (cover candidate)
constexpr uint16_t PATHFLAG_DANGEROUS = 0x20;  // "Dangerous" (never a spawn spot)
constexpr uint16_t PATHFLAG_AUTOLINK = 0x40;   // "AutoLink": takes part in automatic links
constexpr uint16_t PATHFLAG_AIKEY = 0x80;      // the node is a CPathNodeAIKey ("AIKey")

// A named connection of a path point: the name of the node or nodes to link
// to and the link's cost factor. Taken from the size-class pools.
struct CPathConnection {
    CString m_sName;
    float m_fCostFactor = 1.0f;
};

class CPathPoint;
using CPathPointLink = TRingLink<CPathPoint>;

// The module-wide list of path points: a ring with a sentinel and a count,
// in construction order. The path manager walks it from the end.
struct CPathPointList {
    CPathPointLink m_Sentinel{&m_Sentinel, &m_Sentinel, nullptr};
    int m_nCount = 0;

    CPathPoint* Last() const { return m_Sentinel.m_pPrev->m_pOwner; }
    CPathPoint* First() const { return m_Sentinel.m_pNext->m_pOwner; }
};
extern CPathPointList s_PathPoints;

class CPathPoint : public CQelBase {
public:
    static constexpr int kMaxConnections = 8;

    // Appends the point to s_PathPoints.
    CPathPoint();
    // Frees the connections and unlinks the point.
    ~CPathPoint() override;

    // Reads the properties at a precreate from the world file or a property
    // string (fData 1 or 2), then passes every message on to CQelBase.
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    int GetConnectionCount() const { return m_nConnections; }
    const CPathConnection* GetConnection(int i) const
    {
        return i >= 0 && i < m_nConnections ? m_Connections[i] : nullptr;
    }
    // The next-older and next-newer points of s_PathPoints (null at the ends).
    CPathPoint* Older() const { return m_Link.m_pPrev->m_pOwner; }
    CPathPoint* Newer() const { return m_Link.m_pNext->m_pOwner; }

    uint16_t m_nNodeIndex;  // the node made of this point; 0xFFFF before the build and when full
    int32_t m_bAIKey;       // "AIKey"
    CString m_sTriggerTarget;
    CString m_sTriggerMessage;
    uint16_t m_nFlags;       // PATHFLAG_ bits of the boolean properties
    Vector m_vDims;          // half extents of the node's box
    Vector m_vAutoLinkDims;  // half extents of the auto-link box; zero = no box test

private:
    void ReadProperties();
    // Appends a connection; false when the list is full or no memory is left.
    bool AddConnection(const char* sName, float fCostFactor);

    CPathConnection* m_Connections[kMaxConnections];  // in property order
    int m_nConnections;
    CPathPointLink m_Link;  // place in s_PathPoints
};

DECLARE_CLASS_RECORD(CPathPoint);
