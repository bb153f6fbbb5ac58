#pragma once
// A uniform grid of boxes, hashed by cell: each box is listed in every cell
// it reaches; a box that reaches more than a set number of cells (or whose
// bounds are not finite) is kept on a list that every query visits. Boxes
// are named by small ids chosen by the owner (an index into its own array).
//
// Queries call the visitor once per id whose cells the query reaches (a
// superset of the boxes that really meet it: the caller tests each one). The
// order of the calls is not defined; callers that need an order sort or
// break ties themselves. A visitor must not start another query on the same
// grid (collect first, then test).
#include "engine/EngineTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

class BoxGrid {
public:
    BoxGrid(float fCell, int nMaxCells)
        : m_fCell(fCell),
          m_nMaxCells(nMaxCells)
    {
    }

    void Clear();
    // Lists box id (inserting it, or moving it when it is listed).
    void Set(uint32_t id, const Vector& vMin, const Vector& vMax);
    void Remove(uint32_t id);
    bool Has(uint32_t id) const { return id < m_Items.size() && m_Items[id].m_bUsed; }

    // Every id listed in a cell that the box [vMin, vMax] reaches.
    template <class Visit>
    void Query(const Vector& vMin, const Vector& vMax, Visit&& visit);

    // Every id listed in a cell that the segment from + t (to - from), t in
    // [0, 1], passes through, cell by cell from the start; the walk ends
    // before a cell that the segment enters after *pLimit (which the visitor
    // may lower as it finds hits).
    template <class Visit>
    void Segment(const Vector& vFrom, const Vector& vTo, const double* pLimit, Visit&& visit);

private:
    struct Range {
        int m_Lo[3] = {0, 0, 0}, m_Hi[3] = {0, 0, 0};
        bool m_bUsed = false;
        bool m_bBig = false;
    };
    static constexpr int kLimit = 1 << 20;  // cell coordinates are clamped to +-kLimit

    int CellOf(float v) const
    {
        const float c = std::floor(v / m_fCell);
        if (!(c > -kLimit))
            return -kLimit;  // also NaN
        return c < kLimit ? static_cast<int>(c) : kLimit;
    }
    static uint64_t Key(int x, int y, int z)
    {
        return (static_cast<uint64_t>(x + kLimit) << 42) |
               (static_cast<uint64_t>(y + kLimit) << 21) | static_cast<uint64_t>(z + kLimit);
    }
    Range RangeOf(const Vector& vMin, const Vector& vMax) const;
    void Link(uint32_t id, const Range& r);
    void Unlink(uint32_t id, const Range& r);
    bool Fresh(uint32_t id)  // first visit of id in this query
    {
        if (m_Stamp[id] == m_nQuery)
            return false;
        m_Stamp[id] = m_nQuery;
        return true;
    }
    void BeginQuery();
    // Calls fn(key) for every cell of the range.
    template <class Fn>
    static void ForEachCell(const Range& r, Fn&& fn)
    {
        for (int x = r.m_Lo[0]; x <= r.m_Hi[0]; ++x) {
            for (int y = r.m_Lo[1]; y <= r.m_Hi[1]; ++y) {
                for (int z = r.m_Lo[2]; z <= r.m_Hi[2]; ++z)
                    fn(Key(x, y, z));
            }
        }
    }

    float m_fCell;
    int m_nMaxCells;
    std::vector<Range> m_Items;
    std::vector<uint32_t> m_Stamp;
    uint32_t m_nQuery = 0;
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_Cells;
    std::vector<uint32_t> m_Big;
    // Bounds of every cell that holds a box (grows; Clear resets it).
    int m_BoundLo[3] = {0, 0, 0}, m_BoundHi[3] = {-1, -1, -1};
};

template <class Visit>
void BoxGrid::Query(const Vector& vMin, const Vector& vMax, Visit&& visit)
{
    BeginQuery();
    for (uint32_t id : m_Big) {
        if (Fresh(id))
            visit(id);
    }
    Range r = RangeOf(vMin, vMax);
    if (r.m_bBig) {
        // A query too large (or not finite) for its cells: walk what is listed.
        for (const auto& [key, ids] : m_Cells) {
            for (uint32_t id : ids) {
                if (Fresh(id))
                    visit(id);
            }
        }
        return;
    }
    for (int i = 0; i < 3; ++i) {
        r.m_Lo[i] = std::max(r.m_Lo[i], m_BoundLo[i]);
        r.m_Hi[i] = std::min(r.m_Hi[i], m_BoundHi[i]);
        if (r.m_Lo[i] > r.m_Hi[i])
            return;
    }
    ForEachCell(r, [&](uint64_t key) {
        auto it = m_Cells.find(key);
        if (it == m_Cells.end())
            return;
        for (uint32_t id : it->second) {
            if (Fresh(id))
                visit(id);
        }
    });
}

template <class Visit>
void BoxGrid::Segment(const Vector& vFrom, const Vector& vTo, const double* pLimit, Visit&& visit)
{
    BeginQuery();
    for (uint32_t id : m_Big) {
        if (Fresh(id))
            visit(id);
    }
    if (m_BoundLo[0] > m_BoundHi[0])
        return;  // nothing in cells
    const double p[3] = {vFrom.x, vFrom.y, vFrom.z};
    const double d[3] = {double(vTo.x) - vFrom.x, double(vTo.y) - vFrom.y, double(vTo.z) - vFrom.z};
    if (!std::isfinite(p[0] + p[1] + p[2] + d[0] + d[1] + d[2])) {
        Query(vFrom, vTo, visit);  // the "not finite" case visits everything
        return;
    }
    // Clip the segment to the cells that hold boxes.
    double t0 = 0.0, t1 = 1.0;
    for (int i = 0; i < 3; ++i) {
        const double lo = double(m_BoundLo[i]) * m_fCell, hi = double(m_BoundHi[i] + 1) * m_fCell;
        if (d[i] == 0.0) {
            if (p[i] < lo || p[i] > hi)
                return;
            continue;
        }
        double a = (lo - p[i]) / d[i], b = (hi - p[i]) / d[i];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return;
    }
    // Walk the cells (3D digital differential analyser).
    int c[3], step[3];
    double tMax[3], tDelta[3];
    for (int i = 0; i < 3; ++i) {
        const double at = p[i] + d[i] * t0;
        c[i] = std::clamp(static_cast<int>(std::floor(at / m_fCell)), m_BoundLo[i], m_BoundHi[i]);
        if (d[i] > 0.0) {
            step[i] = 1;
            tMax[i] = ((c[i] + 1) * double(m_fCell) - p[i]) / d[i];
            tDelta[i] = m_fCell / d[i];
        } else if (d[i] < 0.0) {
            step[i] = -1;
            tMax[i] = (c[i] * double(m_fCell) - p[i]) / d[i];
            tDelta[i] = -m_fCell / d[i];
        } else {
            step[i] = 0;
            tMax[i] = tDelta[i] = HUGE_VAL;
        }
    }
    double tEnter = t0;
    for (;;) {
        if (tEnter > *pLimit)
            return;
        auto it = m_Cells.find(Key(c[0], c[1], c[2]));
        if (it != m_Cells.end()) {
            for (uint32_t id : it->second) {
                if (Fresh(id))
                    visit(id);
            }
        }
        const int a =
            tMax[0] <= tMax[1] ? (tMax[0] <= tMax[2] ? 0 : 2) : (tMax[1] <= tMax[2] ? 1 : 2);
        if (tMax[a] > t1)
            return;
        c[a] += step[a];
        if (c[a] < m_BoundLo[a] || c[a] > m_BoundHi[a])
            return;
        tEnter = tMax[a];
        tMax[a] += tDelta[a];
    }
}

}  // namespace engine
