#pragma once
// CPathMgr: the AI's path graph over the level's path points. The server
// shell clears it before every world starts and builds it after the world's
// objects exist, over the world's bounds. One module-wide object, g_PathMgr.
#include <engine/EngineTypes.h>

#include <cstdint>

class CPathMgr {
public:
    // Builds the graph over the world's bounds from the level's path
    // points; always 1.
    int BuildGraph(const Vector& vWorldMin, const Vector& vWorldMax);
    // Empties the graph.
    void Clear();

    bool IsBuilt() const { return m_bBuilt != 0; }
    const Vector& GetWorldMin() const { return m_vWorldMin; }
    const Vector& GetWorldMax() const { return m_vWorldMax; }

    int32_t m_bBuilt = 0;      // the graph has been built
    int32_t m_bShowGraph = 0;  // the debug display is on

private:
    Vector m_vWorldMin{};
    Vector m_vWorldMax{};
};

extern CPathMgr g_PathMgr;
