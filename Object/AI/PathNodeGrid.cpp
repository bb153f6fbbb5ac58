#include "AI/PathNodeGrid.h"

#include "Framework/RealToInt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Levels of cells: level 0 and up to this many doublings of its cell size;
// the last level takes whatever is larger still in one cell.
constexpr int kLevels = 40;
// Level 0 aims at about this many entries per cell.
constexpr double kEntriesPerCell = 2.0;
// A level has at most this many cells per entry (so that a level of a few
// entries far apart stays small); its cells grow instead.
constexpr double kCellsPerEntry = 4.0;
// Found sets up to this size whose places lie far apart are sorted by
// insertion.
constexpr size_t kInsertionSortMax = 24;
// A found set is put in order through a mark per place when the groups of
// marks between its first and last place are at most this many per entry
// found (reading back a group of 16 marks costs about as much as moving an
// entry in a sort); else it is sorted.
constexpr size_t kGroupsPerFound = 4;

// A place's mark: the high bit of its byte. Marks are read back a group at
// a time.
constexpr uint8_t kMarked = 0x80;
constexpr size_t kMarkGroup = 16;

// The places of a group of marks written out unconditionally before a loop
// takes the rest.
constexpr size_t kWrittenAlways = 8;

// The number of bits set in the 16 bits of a group's marks.
uint32_t CountMarked(uint32_t x)
{
    x = x - ((x >> 1) & 0x5555);
    x = (x & 0x3333) + ((x >> 2) & 0x3333);
    x = (x + (x >> 4)) & 0x0F0F;
    return (x + (x >> 8)) & 0x1F;
}

// A bit per marked place of the group of marks at p.
uint32_t MarkedInGroup(const uint8_t* p)
{
#if defined(__SSE2__)
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
#else
    uint32_t nMarked = 0;
    for (uint32_t i = 0; i < 16; ++i)
        nMarked |= static_cast<uint32_t>(p[i] >> 7) << i;
    return nMarked;
#endif
}

// A query box as the entries are compared with it: (max x, max z, -min x,
// -min z). An entry's rectangle is stored as (min x, min z, -max x, -max z),
// so that it overlaps the box (touching counts) when each of its four values
// is no greater than the box's: one comparison of four lanes, no branches.
class Bounds {
public:
    explicit Bounds(const float rBox[4])
        : m_r{rBox[QR_MAXX], rBox[QR_MAXZ], -rBox[QR_MINX], -rBox[QR_MINZ]}
    {
    }
    bool Overlap(const float rEntry[4]) const
    {
#if defined(__SSE2__)
        return _mm_movemask_ps(_mm_cmple_ps(_mm_load_ps(rEntry), _mm_load_ps(m_r))) == 0xF;
#else
        return (rEntry[0] <= m_r[0]) & (rEntry[1] <= m_r[1]) & (rEntry[2] <= m_r[2]) &
               (rEntry[3] <= m_r[3]);
#endif
    }

private:
    alignas(16) float m_r[4];
};

bool IsFinite(const float r[4])
{
    return std::isfinite(r[QR_MINX]) && std::isfinite(r[QR_MINZ]) && std::isfinite(r[QR_MAXX]) &&
           std::isfinite(r[QR_MAXZ]);
}

bool IsOrdinary(const float r[4])
{
    return IsFinite(r) && r[QR_MINX] <= r[QR_MAXX] && r[QR_MINZ] <= r[QR_MAXZ];
}

// Every entry below the node in the tree's order: the split children in
// quadrant order, then the node's own entries, newest first.
template <class Fn>
void WalkInOrder(const CQuadTreeNode* pNode, Fn& fn)
{
    if (pNode->IsSplit()) {
        for (const CQuadTreeNode* pChild : pNode->m_pChildren)
            if (pChild != nullptr)
                WalkInOrder(pChild, fn);
    }
    pNode->ForEachOwnEntry(fn);
}

}  // namespace

void CPathNodeGrid::Clear()
{
    m_Levels.clear();
    m_bUsable = true;
    m_nEntries = 0;
    m_Found.clear();
    m_nFound = 0;
    m_Spare.clear();
    m_Marks.clear();
    m_IndexAt.clear();
    m_Owners.clear();
}

int CPathNodeGrid::CellOf(double v, double fOrigin, double fInvCell, int nCells)
{
    const double t = (v - fOrigin) * fInvCell;
    if (!(t >= 0.0))
        return 0;
    if (t >= static_cast<double>(nCells))
        return nCells - 1;
    return static_cast<int>(t);
}

void CPathNodeGrid::Build(const CQuadTree& tree)
{
    Clear();
    struct Entry {
        float m_rRect[4];
        uint32_t m_nKey;
    };
    std::vector<Entry> entries;
    if (tree.GetRoot() != nullptr) {
        auto take = [&](const CQuadTreeObjectRef* pRef) {
            const auto nPlace = static_cast<uint32_t>(entries.size());
            Entry e{};
            std::copy(pRef->m_rRect, pRef->m_rRect + 4, e.m_rRect);
            e.m_nKey = nPlace << 16 | pRef->m_nIndex;
            entries.push_back(e);
            m_IndexAt.push_back(pRef->m_nIndex);
            if (!IsOrdinary(pRef->m_rRect))
                m_bUsable = false;
        };
        WalkInOrder(tree.GetRoot(), take);
    }
    // Places are 16 bits wide; a tree holds at most 0xFFFF entries.
    if (entries.size() > 0x10000)
        m_bUsable = false;
    if (!m_bUsable || entries.empty()) {
        m_IndexAt.clear();
        return;
    }
    m_nEntries = static_cast<uint32_t>(entries.size());

    // Level 0's cell: sized to the density of the entries' corners, and no
    // smaller than nine entries in ten.
    double fMinX = entries[0].m_rRect[QR_MINX], fMaxX = fMinX;
    double fMinZ = entries[0].m_rRect[QR_MINZ], fMaxZ = fMinZ;
    std::vector<double> sizes;
    sizes.reserve(entries.size());
    for (const Entry& e : entries) {
        fMinX = std::min<double>(fMinX, e.m_rRect[QR_MINX]);
        fMaxX = std::max<double>(fMaxX, e.m_rRect[QR_MINX]);
        fMinZ = std::min<double>(fMinZ, e.m_rRect[QR_MINZ]);
        fMaxZ = std::max<double>(fMaxZ, e.m_rRect[QR_MINZ]);
        sizes.push_back(std::max(static_cast<double>(e.m_rRect[QR_MAXX]) - e.m_rRect[QR_MINX],
                                 static_cast<double>(e.m_rRect[QR_MAXZ]) - e.m_rRect[QR_MINZ]));
    }
    const double fArea = (fMaxX - fMinX) * (fMaxZ - fMinZ);
    double fCell = std::sqrt(fArea * kEntriesPerCell / static_cast<double>(entries.size()));
    auto nth = sizes.begin() + static_cast<ptrdiff_t>(sizes.size() * 9 / 10);
    std::nth_element(sizes.begin(), nth, sizes.end());
    const double fLargest =
        std::max({std::fabs(fMinX), std::fabs(fMaxX), std::fabs(fMinZ), std::fabs(fMaxZ)});
    fCell = std::max({fCell, *nth, 1e-3, fLargest * 1e-6});

    // Each entry to the first level whose cells are as large as it.
    std::vector<uint8_t> levelOf(entries.size());
    int nLevels = 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const float* r = entries[i].m_rRect;
        const double fSize = std::max(static_cast<double>(r[QR_MAXX]) - r[QR_MINX],
                                      static_cast<double>(r[QR_MAXZ]) - r[QR_MINZ]);
        int l = 0;
        for (double c = fCell; l < kLevels - 1 && fSize > c; c *= 2.0)
            ++l;
        levelOf[i] = static_cast<uint8_t>(l);
        nLevels = std::max(nLevels, l + 1);
    }
    m_Levels.resize(static_cast<size_t>(nLevels));

    for (int l = 0; l < nLevels; ++l) {
        Level& level = m_Levels[static_cast<size_t>(l)];
        size_t nCount = 0;
        double x0 = 0, x1 = 0, z0 = 0, z1 = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (levelOf[i] != l)
                continue;
            const float* r = entries[i].m_rRect;
            if (nCount++ == 0) {
                x0 = x1 = r[QR_MINX];
                z0 = z1 = r[QR_MINZ];
            }
            x0 = std::min<double>(x0, r[QR_MINX]);
            x1 = std::max<double>(x1, r[QR_MINX]);
            z0 = std::min<double>(z0, r[QR_MINZ]);
            z1 = std::max<double>(z1, r[QR_MINZ]);
            level.m_fMaxWidth =
                std::max(level.m_fMaxWidth, static_cast<double>(r[QR_MAXX]) - r[QR_MINX]);
            level.m_fMaxDepth =
                std::max(level.m_fMaxDepth, static_cast<double>(r[QR_MAXZ]) - r[QR_MINZ]);
        }
        if (nCount == 0)
            continue;
        // A difference of two floats is exact in a double unless their sizes
        // lie far apart, and then a step up covers its rounding: the largest
        // entry is never underestimated (see VisitCandidates).
        level.m_fMaxWidth = std::nextafter(std::nextafter(level.m_fMaxWidth, HUGE_VAL), HUGE_VAL);
        level.m_fMaxDepth = std::nextafter(std::nextafter(level.m_fMaxDepth, HUGE_VAL), HUGE_VAL);
        double fLevelCell = std::ldexp(fCell, l);
        const double fMaxCells = kCellsPerEntry * static_cast<double>(nCount) + 16.0;
        if ((x1 - x0) * (z1 - z0) / (fLevelCell * fLevelCell) > fMaxCells)
            fLevelCell = std::sqrt((x1 - x0) * (z1 - z0) / fMaxCells);
        auto cells = [&](double fSpan) {
            return RealToInt<int>(std::min(fSpan / fLevelCell + 1.0, 32768.0));
        };
        level.m_fOriginX = x0;
        level.m_fOriginZ = z0;
        level.m_fInvCell = 1.0 / fLevelCell;
        // The last level keeps all of its entries in one cell.
        level.m_nCellsX = l == kLevels - 1 ? 1 : cells(x1 - x0);
        level.m_nCellsZ = l == kLevels - 1 ? 1 : cells(z1 - z0);

        // Entries cell by cell (in the tree's order within a cell).
        const size_t nCells = static_cast<size_t>(level.m_nCellsX) * level.m_nCellsZ;
        std::vector<uint32_t> cellOf(entries.size());
        level.m_CellStart.assign(nCells + 1, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (levelOf[i] != l)
                continue;
            const float* r = entries[i].m_rRect;
            const int cx = CellOf(r[QR_MINX], x0, level.m_fInvCell, level.m_nCellsX);
            const int cz = CellOf(r[QR_MINZ], z0, level.m_fInvCell, level.m_nCellsZ);
            cellOf[i] = static_cast<uint32_t>(cz) * static_cast<uint32_t>(level.m_nCellsX) +
                        static_cast<uint32_t>(cx);
            ++level.m_CellStart[cellOf[i] + 1];
        }
        for (size_t c = 0; c < nCells; ++c)
            level.m_CellStart[c + 1] += level.m_CellStart[c];
        level.m_Rects.resize(nCount);
        level.m_Keys.resize(nCount);
        std::vector<uint32_t> next(level.m_CellStart.begin(), level.m_CellStart.end() - 1);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (levelOf[i] != l)
                continue;
            const uint32_t k = next[cellOf[i]]++;
            const float* r = entries[i].m_rRect;
            level.m_Rects[k] = Rect{{r[QR_MINX], r[QR_MINZ], -r[QR_MAXX], -r[QR_MAXZ]}};
            level.m_Keys[k] = entries[i].m_nKey;
        }
    }

    // TakeMarks may write a group's worth past the last place found.
    m_Found.resize(entries.size() + kMarkGroup);
    m_Spare.resize(entries.size());
    // Whole groups of marks: the last group read may reach past the last place.
    m_Marks.assign((entries.size() + kMarkGroup - 1) / kMarkGroup * kMarkGroup, 0);
}

void CPathNodeGrid::InnerCells(double fLow, double fHigh, double fOrigin, double fInvCell,
                               int nCells, int* pFirst, int* pLast)
{
    // An entry was filed in cell c = floor(t) of t = (v - fOrigin) * fInvCell,
    // which never decreases as v grows: a cell c > t(fLow) holds only
    // entries with t > t(fLow), so v > fLow; a cell with c + 1 <= t(fHigh)
    // only entries with t < t(fHigh), so v < fHigh. The last cell also holds
    // what lies beyond it and is never inner.
    const double tLow = (fLow - fOrigin) * fInvCell;
    const double tHigh = (fHigh - fOrigin) * fInvCell;
    *pFirst = 0;
    *pLast = -1;
    if (!(tLow < tHigh - 1.0))
        return;
    const double fFirst = std::max(0.0, std::floor(tLow) + 1.0);
    const double fLast = std::min(static_cast<double>(nCells) - 2.0, std::floor(tHigh) - 1.0);
    if (fFirst > fLast)
        return;
    *pFirst = RealToInt<int>(fFirst);
    *pLast = RealToInt<int>(fLast);
}

template <class Sink>
void CPathNodeGrid::VisitCandidates(const float rBox[4], Sink& sink) const
{
    for (const Level& level : m_Levels) {
        if (level.m_Keys.empty())
            continue;
        const int nx = level.m_nCellsX, nz = level.m_nCellsZ;
        const double inv = level.m_fInvCell;
        // An entry overlapping the box has its minimum corner within the box
        // widened by the level's largest entry to the low side. That bound,
        // rounded to nearest, stays at or below every such corner (a float),
        // and the cell reckoning never decreases as its value grows: the
        // first cell holding such a corner is never left out.
        const int cx0 = CellOf(static_cast<double>(rBox[QR_MINX]) - level.m_fMaxWidth,
                               level.m_fOriginX, inv, nx);
        const int cz0 = CellOf(static_cast<double>(rBox[QR_MINZ]) - level.m_fMaxDepth,
                               level.m_fOriginZ, inv, nz);
        const int cx1 = CellOf(rBox[QR_MAXX], level.m_fOriginX, inv, nx);
        const int cz1 = CellOf(rBox[QR_MAXZ], level.m_fOriginZ, inv, nz);
        // Cells whose entries all have their minimum corner inside the box:
        // each of them overlaps it, and they are taken untested.
        int ix0, ix1, iz0, iz1;
        InnerCells(rBox[QR_MINX], rBox[QR_MAXX], level.m_fOriginX, inv, nx, &ix0, &ix1);
        InnerCells(rBox[QR_MINZ], rBox[QR_MAXZ], level.m_fOriginZ, inv, nz, &iz0, &iz1);
        const uint32_t* const cellStart = level.m_CellStart.data();
        for (int cz = cz0; cz <= cz1; ++cz) {
            // The cells of one row lie one after the other.
            const size_t nRow = static_cast<size_t>(cz) * static_cast<size_t>(nx);
            const uint32_t nBegin = cellStart[nRow + static_cast<size_t>(cx0)];
            const uint32_t nEnd = cellStart[nRow + static_cast<size_t>(cx1) + 1];
            if (cz < iz0 || cz > iz1 || ix0 > ix1) {
                sink.Test(level, nBegin, nEnd);
                continue;
            }
            const uint32_t nInner = cellStart[nRow + static_cast<size_t>(ix0)];
            const uint32_t nOuter = cellStart[nRow + static_cast<size_t>(ix1) + 1];
            sink.Test(level, nBegin, nInner);
            sink.Take(level, nInner, nOuter);
            sink.Test(level, nOuter, nEnd);
        }
    }
}

bool CPathNodeGrid::Gather(const float rBox[4])
{
    m_nFound = 0;
    if (!m_bUsable || !IsOrdinary(rBox))
        return false;
    // The keys found, in the order of the cells, for PutInOrder.
    struct Keys {
        Bounds bounds;
        uint32_t* found;
        size_t n = 0;
        void Test(const Level& level, uint32_t nBegin, uint32_t nEnd)
        {
            const Rect* const rects = level.m_Rects.data();
            const uint32_t* const keys = level.m_Keys.data();
            for (uint32_t i = nBegin; i < nEnd; ++i) {
                found[n] = keys[i];
                n += bounds.Overlap(rects[i].m_r);
            }
        }
        void Take(const Level& level, uint32_t nBegin, uint32_t nEnd)
        {
            std::copy(level.m_Keys.data() + nBegin, level.m_Keys.data() + nEnd, found + n);
            n += nEnd - nBegin;
        }
    } keys{Bounds(rBox), m_Found.data()};
    VisitCandidates(rBox, keys);
    m_nFound = keys.n;
    return true;
}

void CPathNodeGrid::PutInOrder()
{
    const size_t n = m_nFound;
    if (n < 2)
        return;
    uint32_t* const keys = m_Found.data();
    // The range of places found, reckoned in two independent chains.
    uint32_t nLow0 = UINT32_MAX, nLow1 = UINT32_MAX, nHigh0 = 0, nHigh1 = 0;
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        nLow0 = std::min(nLow0, keys[i]);
        nHigh0 = std::max(nHigh0, keys[i]);
        nLow1 = std::min(nLow1, keys[i + 1]);
        nHigh1 = std::max(nHigh1, keys[i + 1]);
    }
    if (i < n) {
        nLow0 = std::min(nLow0, keys[i]);
        nHigh0 = std::max(nHigh0, keys[i]);
    }
    const uint32_t nLow = std::min(nLow0, nLow1) >> 16;
    const uint32_t nHigh = std::max(nHigh0, nHigh1) >> 16;
    const size_t nGroups = (nHigh / kMarkGroup) - (nLow / kMarkGroup) + 1;
    if (nGroups <= kGroupsPerFound * n) {
        // Many found among few places: a mark per place, read back in order.
        uint8_t* const marks = m_Marks.data();
        for (size_t k = 0; k < n; ++k)
            marks[keys[k] >> 16] = kMarked;
        m_nFound = TakeMarks(nLow, nHigh, keys);
        return;
    }
    if (n <= kInsertionSortMax) {
        for (size_t k = 1; k < n; ++k) {
            const uint32_t key = keys[k];
            size_t j = k;
            for (; j > 0 && keys[j - 1] > key; --j)
                keys[j] = keys[j - 1];
            keys[j] = key;
        }
        return;
    }
    // Few found among many places: two passes of a radix sort on the place
    // (a byte each), stable, through the room made at the build.
    uint32_t* const spare = m_Spare.data();
    uint32_t lowByte[257] = {}, highByte[257] = {};
    for (size_t k = 0; k < n; ++k) {
        ++lowByte[((keys[k] >> 16) & 0xFF) + 1];
        ++highByte[(keys[k] >> 24) + 1];
    }
    for (size_t b = 0; b < 256; ++b) {
        lowByte[b + 1] += lowByte[b];
        highByte[b + 1] += highByte[b];
    }
    for (size_t k = 0; k < n; ++k)
        spare[lowByte[(keys[k] >> 16) & 0xFF]++] = keys[k];
    for (size_t k = 0; k < n; ++k)
        keys[highByte[spare[k] >> 24]++] = spare[k];
}

size_t CPathNodeGrid::TakeMarks(uint32_t nLow, uint32_t nHigh, uint32_t* pOut)
{
    uint8_t* const marks = m_Marks.data();
    size_t nOut = 0;
    for (size_t g = nLow / kMarkGroup * kMarkGroup; g <= nHigh; g += kMarkGroup) {
        uint32_t nMarked = MarkedInGroup(marks + g);
        if (nMarked == 0)
            continue;
        std::memset(marks + g, 0, kMarkGroup);
        // The first places are written whatever their number (past it, a
        // place beyond the group), so that no branch depends on how many
        // there are; pOut has the room. What follows needs only the place.
        const uint32_t nCount = CountMarked(nMarked);
        uint32_t* const p = pOut + nOut;
        for (size_t k = 0; k < kWrittenAlways; ++k) {
            p[k] = static_cast<uint32_t>(g + static_cast<size_t>(__builtin_ctz(nMarked | 0x10000)))
                   << 16;
            nMarked &= nMarked - 1;
        }
        for (size_t k = kWrittenAlways; nMarked != 0; ++k) {
            p[k] = static_cast<uint32_t>(g + static_cast<size_t>(__builtin_ctz(nMarked))) << 16;
            nMarked &= nMarked - 1;
        }
        nOut += nCount;
    }
    return nOut;
}
