#include "BoxGrid.h"

#include <algorithm>

namespace engine {

void BoxGrid::Clear()
{
    m_Items.clear();
    m_Stamp.clear();
    m_Cells.clear();
    m_Big.clear();
    m_BoundLo[0] = m_BoundLo[1] = m_BoundLo[2] = 0;
    m_BoundHi[0] = m_BoundHi[1] = m_BoundHi[2] = -1;
}

BoxGrid::Range BoxGrid::RangeOf(const Vector& vMin, const Vector& vMax) const
{
    Range r;
    r.m_bUsed = true;
    const float lo[3] = {vMin.x, vMin.y, vMin.z}, hi[3] = {vMax.x, vMax.y, vMax.z};
    int64_t cells = 1;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(lo[i]) || !std::isfinite(hi[i]) || lo[i] > hi[i]) {
            r.m_bBig = true;
            return r;
        }
        r.m_Lo[i] = CellOf(lo[i]);
        r.m_Hi[i] = CellOf(hi[i]);
        // Past the limit the count stops growing (a huge box would overflow it).
        const int64_t span = int64_t(r.m_Hi[i]) - r.m_Lo[i] + 1;
        cells = cells > m_nMaxCells || span > m_nMaxCells ? int64_t(m_nMaxCells) + 1 : cells * span;
    }
    r.m_bBig = cells > m_nMaxCells;
    return r;
}

void BoxGrid::Link(uint32_t id, const Range& r)
{
    if (r.m_bBig) {
        m_Big.push_back(id);
        return;
    }
    const bool empty = m_BoundLo[0] > m_BoundHi[0];
    for (int i = 0; i < 3; ++i) {
        m_BoundLo[i] = empty ? r.m_Lo[i] : std::min(m_BoundLo[i], r.m_Lo[i]);
        m_BoundHi[i] = empty ? r.m_Hi[i] : std::max(m_BoundHi[i], r.m_Hi[i]);
    }
    ForEachCell(r, [&](uint64_t key) { m_Cells[key].push_back(id); });
}

void BoxGrid::Unlink(uint32_t id, const Range& r)
{
    auto drop = [id](std::vector<uint32_t>& ids) {
        auto it = std::find(ids.begin(), ids.end(), id);
        if (it != ids.end()) {
            *it = ids.back();
            ids.pop_back();
        }
    };
    if (r.m_bBig) {
        drop(m_Big);
        return;
    }
    ForEachCell(r, [&](uint64_t key) {
        auto it = m_Cells.find(key);
        if (it == m_Cells.end())
            return;
        drop(it->second);
        if (it->second.empty())
            m_Cells.erase(it);
    });
}

void BoxGrid::Set(uint32_t id, const Vector& vMin, const Vector& vMax)
{
    if (id >= m_Items.size()) {
        m_Items.resize(id + 1);
        m_Stamp.resize(id + 1, 0);
    }
    const Range r = RangeOf(vMin, vMax);
    Range& old = m_Items[id];
    if (old.m_bUsed) {
        if (old.m_bBig == r.m_bBig && (r.m_bBig || std::equal(r.m_Lo, r.m_Lo + 3, old.m_Lo)) &&
            (r.m_bBig || std::equal(r.m_Hi, r.m_Hi + 3, old.m_Hi)))
            return;  // the same cells
        Unlink(id, old);
    }
    Link(id, r);
    old = r;
}

void BoxGrid::Remove(uint32_t id)
{
    if (!Has(id))
        return;
    Unlink(id, m_Items[id]);
    m_Items[id] = Range{};
}

void BoxGrid::BeginQuery()
{
    if (++m_nQuery == 0) {  // the stamps wrapped: start them over
        std::fill(m_Stamp.begin(), m_Stamp.end(), 0);
        m_nQuery = 1;
    }
}

}  // namespace engine
