#pragma once
// CPathNodeGrid: the index through which the path manager answers radius
// queries. It holds a copy of the quadtree's entries and finds the entries
// that overlap a box in a time that follows the number found, not the
// number of entries, and gives them in the quadtree's own order.
//
// The quadtree keeps an entry in the deepest cell that holds it whole and
// never splits a cell below its minimum area, so in a dense graph its cells,
// and the entries that straddle the lines between cells, grow with the graph.
// The grid instead files each entry by its minimum corner in a level of
// cells at least as large as the entry: level 0 has cells sized to the
// graph's density (and to most entries), each further level cells twice as
// large; a query looks at the cells of each level that can hold an overlapping
// entry and tests only their entries, stored one after the other; the cells
// whose entries all have their minimum corner inside the box overlap it
// whole and are taken untested.
//
// The quadtree's walk gives entries in a fixed order (children in quadrant
// order, then a cell's own entries, newest first) of which every query's
// answer is a part; each entry carries its place in that order and the found
// entries are put back into it (a mark per place when their places lie close
// together, else a small sort).
//
// Entries whose rectangle is not a finite, non-inverted one, and query boxes
// that are not, are left to the quadtree: the grid then says it cannot
// answer.
#include "AI/QuadTree.h"

#include <engine/EngineTypes.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CPathNode;

class CPathNodeGrid {
public:
    // Copies the tree's entries and files them; the room a query needs is
    // made here, so that queries allocate nothing.
    // fnNode(uint16_t nIndex) -> the node that owns the entry (never null).
    template <class NodeFn>
    void Build(const CQuadTree& tree, NodeFn&& fnNode)
    {
        Build(tree);
        m_Owners.clear();
        for (const uint16_t nIndex : m_IndexAt) {
            auto* pNode = fnNode(nIndex);  // CPathNode is complete where this is used
            m_Owners.push_back(Owner{pNode->m_vPos, nIndex, pNode});
        }
    }
    // Empty: answers nothing, as an empty tree.
    void Clear();

    // Whether the grid answers (every entry is one it can file).
    bool IsUsable() const { return m_bUsable; }

    // Finds every entry whose rectangle overlaps the box (touching counts)
    // and puts them in the quadtree's order -> false, having found nothing,
    // when the grid cannot answer this box (or is not usable): the caller
    // asks the tree.
    bool FindInBox(const float rBox[4])
    {
        if (!Gather(rBox))
            return false;
        PutInOrder();
        return true;
    }
    // How many entries the last FindInBox found.
    size_t GetFoundCount() const { return m_nFound; }
    // Calls fn(CPathNode* pNode, const Vector& vPos, uint16_t nIndex) with the
    // owner of each entry the last FindInBox found, in order (the grid's copy
    // of the node's position and the owner index handed along), and
    // ahead(CPathNode* pNode) a few entries before, so that the caller can
    // fetch what it will touch.
    template <class Fn, class Ahead>
    void ForEachFound(Fn&& fn, Ahead&& ahead) const
    {
        // Read through locals: what fn stores cannot then make the loop read
        // the arrays' addresses again.
        const size_t n = m_nFound;
        const uint32_t* const found = m_Found.data();
        const Owner* const owners = m_Owners.data();
        for (size_t i = 0; i < n; ++i) {
            if (i + kAhead < n)
                ahead(owners[found[i + kAhead] >> 16].m_pNode);
            const Owner& owner = owners[found[i] >> 16];
            fn(owner.m_pNode, owner.m_vPos, owner.m_nIndex);
        }
    }

    // The cell of a coordinate along one axis of cells from fOrigin, each
    // 1 / fInvCell long: below the first cell (or NaN) the first, beyond
    // the last the last.
    static int CellOf(double v, double fOrigin, double fInvCell, int nCells);

private:
    // An entry's rectangle as (min x, min z, -max x, -max z): see Bounds.
    struct alignas(16) Rect {
        float m_r[4];
    };
    struct Level {
        double m_fOriginX = 0.0, m_fOriginZ = 0.0;
        double m_fInvCell = 1.0;  // 1 / cell size
        // The size of its largest entry, never below the exact one.
        double m_fMaxWidth = 0.0, m_fMaxDepth = 0.0;
        int m_nCellsX = 1, m_nCellsZ = 1;
        std::vector<uint32_t> m_CellStart;  // per cell (row by row) its first entry; then the end
        // The entries cell by cell: their rectangles, and apart (so that the
        // entries of cells inside a box are copied without reading their
        // rectangles) their keys: place in the tree's order << 16 | owner index.
        std::vector<Rect> m_Rects;
        std::vector<uint32_t> m_Keys;
    };
    // The cells of one axis of a level whose entries all have their minimum
    // corner within [fLow, fHigh] along it: [*pFirst, *pLast] (empty when
    // *pFirst > *pLast).
    static void InnerCells(double fLow, double fHigh, double fOrigin, double fInvCell, int nCells,
                           int* pFirst, int* pLast);

    void Build(const CQuadTree& tree);
    // The keys of the entries overlapping the box into m_Found -> false when
    // the grid cannot answer it.
    bool Gather(const float rBox[4]);
    // Calls sink.Test(level, nBegin, nEnd) with the runs of entries of a
    // level that may overlap the box and sink.Take(level, nBegin, nEnd) with
    // those that do.
    template <class Sink>
    void VisitCandidates(const float rBox[4], Sink& sink) const;
    // Sorts m_Found into the tree's order.
    void PutInOrder();
    // The places marked in m_Marks within [nLow, nHigh], in order, as keys
    // (place << 16) into pOut, their marks cleared -> how many.
    size_t TakeMarks(uint32_t nLow, uint32_t nHigh, uint32_t* pOut);

    std::vector<Level> m_Levels;
    bool m_bUsable = false;
    uint32_t m_nEntries = 0;
    std::vector<uint32_t> m_Found;  // keys found by the running query (room for all)
    size_t m_nFound = 0;            // how many
    std::vector<uint32_t> m_Spare;  // room for sorting them
    // A byte per place in the tree's order, marked while a query puts its
    // keys in order and cleared again (whole groups: see TakeMarks).
    std::vector<uint8_t> m_Marks;
    std::vector<uint16_t> m_IndexAt;  // owner index by place
    // The node, its index and its position by place (near places lie near).
    struct Owner {
        Vector m_vPos;
        uint16_t m_nIndex;
        CPathNode* m_pNode;
    };
    std::vector<Owner> m_Owners;
    static constexpr size_t kAhead = 16;
};
