#include "BroadPhase.h"

#include "EngineState.h"
#include "Math3D.h"

#include <algorithm>

namespace engine {

namespace {

// Cells of 128 units: a character box (about 32 across) lies in one to eight
// cells, a sight ray of 1000 units crosses some 10 to 25.
constexpr float kCellSize = 128.0f;
// An object box reaching more cells than this is visited by every query (a
// few large world models); world boxes may reach more, being listed once.
constexpr int kMaxObjectCells = 64;
constexpr int kMaxWorldCells = 4096;

std::vector<uint32_t> s_Ids;  // scratch of the running query (single-threaded engine)

}  // namespace

BroadPhase::BroadPhase()
    : m_Grid(kCellSize, kMaxObjectCells),
      m_WorldGrid(kCellSize, kMaxWorldCells)
{
}

void BroadPhase::SweptBox(const ObjectEntry& e, Vector* pMin, Vector* pMax) const
{
    const Vector& a = e.m_vFrameStart;
    const Vector& b = e.m_vPos;
    const Vector& d = e.m_vDims;
    *pMin = {std::min(a.x, b.x) - d.x, std::min(a.y, b.y) - d.y, std::min(a.z, b.z) - d.z};
    *pMax = {std::max(a.x, b.x) + d.x, std::max(a.y, b.y) + d.y, std::max(a.z, b.z) + d.z};
}

void BroadPhase::Insert(ObjectEntry& e)
{
    if (e.m_nSlot != kNoSlot)
        return;
    e.m_nSlot = static_cast<uint32_t>(m_Objects.size());
    m_Objects.push_back(&e);
    Update(e);
}

void BroadPhase::Remove(ObjectEntry& e)
{
    if (e.m_nSlot == kNoSlot)
        return;
    m_Grid.Remove(e.m_nSlot);
    m_Objects[e.m_nSlot] = nullptr;
    e.m_nSlot = kNoSlot;
    ++m_nHoles;
}

void BroadPhase::Update(ObjectEntry& e)
{
    if (e.m_nSlot == kNoSlot)
        return;
    Vector lo, hi;
    SweptBox(e, &lo, &hi);
    m_Grid.Set(e.m_nSlot, lo, hi);
}

void BroadPhase::EndFrame()
{
    if (m_nHoles > 0) {
        // Slots are grid ids: renumber everything, keeping creation order.
        m_Grid.Clear();
        size_t n = 0;
        for (ObjectEntry* e : m_Objects) {
            if (e != nullptr) {
                e->m_nSlot = static_cast<uint32_t>(n);
                m_Objects[n++] = e;
            }
        }
        m_Objects.resize(n);
        m_nHoles = 0;
    }
    for (ObjectEntry* e : m_Objects) {
        e->m_vFrameStart = e->m_vPos;
        Update(*e);
    }
}

void BroadPhase::Clear()
{
    for (ObjectEntry* e : m_Objects) {
        if (e != nullptr)
            e->m_nSlot = kNoSlot;
    }
    m_Objects.clear();
    m_nHoles = 0;
    m_Grid.Clear();
    m_WorldGrid.Clear();
    m_nWorldBoxes = 0;
}

void BroadPhase::SortObjects(std::vector<ObjectEntry*>* pOut) const
{
    std::sort(s_Ids.begin(), s_Ids.end());
    pOut->clear();
    for (uint32_t id : s_Ids) {
        if (m_Objects[id] != nullptr)
            pOut->push_back(m_Objects[id]);
    }
}

void BroadPhase::Query(const Vector& vMin, const Vector& vMax, std::vector<ObjectEntry*>* pOut)
{
    if (m_bBruteForce) {
        pOut->clear();
        for (ObjectEntry* e : m_Objects) {
            if (e != nullptr)
                pOut->push_back(e);
        }
        return;
    }
    s_Ids.clear();
    m_Grid.Query(vMin, vMax, [](uint32_t id) { s_Ids.push_back(id); });
    SortObjects(pOut);
}

void BroadPhase::SetWorld(const std::vector<WorldBox>& boxes)
{
    m_WorldGrid.Clear();
    m_nWorldBoxes = boxes.size();
    for (size_t i = 0; i < boxes.size(); ++i)
        m_WorldGrid.Set(static_cast<uint32_t>(i), boxes[i].m_vMin, boxes[i].m_vMax);
}

void BroadPhase::QueryWorld(const Vector& vMin, const Vector& vMax, std::vector<uint32_t>* pOut)
{
    pOut->clear();
    if (m_bBruteForce) {
        for (size_t i = 0; i < m_nWorldBoxes; ++i)
            pOut->push_back(static_cast<uint32_t>(i));
        return;
    }
    m_WorldGrid.Query(vMin, vMax, [pOut](uint32_t id) { pOut->push_back(id); });
    std::sort(pOut->begin(), pOut->end());
}

}  // namespace engine
