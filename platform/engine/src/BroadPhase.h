#pragma once
// The broad phase shared by moves, the ground query, touches, container
// contacts, rays and sphere queries: two uniform grids (BoxGrid), one of the
// static world boxes, built when a level loads, and one of the objects, and
// the list of the objects in creation order that the per-frame passes walk
// (no map lookups).
//
// An object is listed from the moment its engine object exists until it is
// destroyed (the level object is not listed). Its grid box is the box it
// swept this frame: the union of its box where the frame began
// (m_vFrameStart) and where it is now; every change of position or box
// calls Update, and EndFrame, once a frame after the touches, starts the
// next frame's sweeps where the objects stand and drops destroyed entries.
//
// Candidate lists are handed back in creation order (ascending handles, which
// grow), so everything built on them is deterministic. With brute force on
// (tests), every listed object and every world box is a candidate: the
// results must not change.
#include "BoxGrid.h"

#include "engine/EngineTypes.h"

#include <cstdint>
#include <vector>

namespace engine {

struct ObjectEntry;
struct WorldBox;

class BroadPhase {
public:
    BroadPhase();

    // ---- objects ----
    void Insert(ObjectEntry& e);
    void Remove(ObjectEntry& e);
    void Update(ObjectEntry& e);
    // Starts the next frame's sweeps where the objects stand; compacts the list.
    void EndFrame();
    void Clear();
    // Every listed object (destroyed ones are null until EndFrame), creation order.
    const std::vector<ObjectEntry*>& Objects() const { return m_Objects; }
    // Listed objects whose swept box may reach [vMin, vMax], creation order.
    void Query(const Vector& vMin, const Vector& vMax, std::vector<ObjectEntry*>* pOut);
    // Visits the listed objects in cells the segment passes before *pLimit
    // (see BoxGrid::Segment; the visitor may lower *pLimit), in no set order.
    template <class Visit>
    void Segment(const Vector& vFrom, const Vector& vTo, const double* pLimit, Visit&& visit)
    {
        if (m_bBruteForce) {
            for (ObjectEntry* e : m_Objects) {
                if (e != nullptr)
                    visit(*e);
            }
            return;
        }
        m_Grid.Segment(vFrom, vTo, pLimit, [&](uint32_t id) {
            if (m_Objects[id] != nullptr)
                visit(*m_Objects[id]);
        });
    }

    // ---- static world boxes (indices into the level's box list) ----
    void SetWorld(const std::vector<WorldBox>& boxes);
    void QueryWorld(const Vector& vMin, const Vector& vMax, std::vector<uint32_t>* pOut);
    template <class Visit>
    void SegmentWorld(const Vector& vFrom, const Vector& vTo, const double* pLimit, Visit&& visit)
    {
        if (m_bBruteForce) {
            for (size_t i = 0; i < m_nWorldBoxes; ++i)
                visit(static_cast<uint32_t>(i));
            return;
        }
        m_WorldGrid.Segment(vFrom, vTo, pLimit, visit);
    }

    void SetBruteForce(bool bOn) { m_bBruteForce = bOn; }
    bool BruteForce() const { return m_bBruteForce; }

private:
    void SweptBox(const ObjectEntry& e, Vector* pMin, Vector* pMax) const;
    void SortObjects(std::vector<ObjectEntry*>* pOut) const;

    BoxGrid m_Grid;
    BoxGrid m_WorldGrid;
    std::vector<ObjectEntry*> m_Objects;  // slot = grid id
    size_t m_nHoles = 0;
    size_t m_nWorldBoxes = 0;
    bool m_bBruteForce = false;
};

}  // namespace engine
