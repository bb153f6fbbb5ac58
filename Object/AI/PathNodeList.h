#pragma once
// CPathNodeList: an ordered list of 16-bit path node indices (routes, the
// nodes near a point, AIKey routes). The caller owns the list and reuses its
// storage: emptying keeps the room, removal at the front only advances a
// cursor, and a query into a list with room allocates nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class CPathNodeList {
public:
    CPathNodeList() = default;
    CPathNodeList(std::initializer_list<uint16_t> items)
        : m_Items(items)
    {
    }

    // Room for n indices without allocating again.
    void Reserve(size_t n) { m_Items.reserve(m_nHead + n); }
    size_t Capacity() const { return m_Items.capacity(); }

    // Empties the list; the room stays.
    void RemoveAll()
    {
        m_Items.clear();
        m_nHead = 0;
    }
    bool IsEmpty() const { return m_nHead == m_Items.size(); }
    int GetCount() const { return static_cast<int>(m_Items.size() - m_nHead); }

    // Inlined: radius queries append thousands of nodes.
    [[gnu::always_inline]] void AddTail(uint16_t nIndex)
    {
        // Reuse the room that removals at the front left before growing.
        if (m_nHead > 0 && m_Items.size() == m_Items.capacity()) [[unlikely]]
            Compact();
        m_Items.push_back(nIndex);
    }
    uint16_t GetHead() const { return IsEmpty() ? 0xFFFF : m_Items[m_nHead]; }
    uint16_t GetTail() const { return IsEmpty() ? 0xFFFF : m_Items.back(); }
    // Removes and returns the first index; 0xFFFF when empty.
    uint16_t RemoveHead()
    {
        if (IsEmpty())
            return 0xFFFF;
        const uint16_t n = m_Items[m_nHead++];
        if (IsEmpty())
            RemoveAll();
        return n;
    }
    uint16_t operator[](int i) const { return m_Items[m_nHead + static_cast<size_t>(i)]; }

    const uint16_t* begin() const { return m_Items.data() + m_nHead; }
    const uint16_t* end() const { return m_Items.data() + m_Items.size(); }

    // Makes the list n entries long (new entries 0xFFFF) for a caller that
    // fills it by position; the room grows only when n exceeds it.
    void Resize(size_t n)
    {
        Compact();
        m_Items.resize(n, 0xFFFF);
    }
    uint16_t& At(int i) { return m_Items[m_nHead + static_cast<size_t>(i)]; }

    bool operator==(const CPathNodeList& other) const
    {
        return std::equal(begin(), end(), other.begin(), other.end());
    }

private:
    [[gnu::noinline]] void Compact()
    {
        if (m_nHead == 0)
            return;
        m_Items.erase(m_Items.begin(), m_Items.begin() + static_cast<ptrdiff_t>(m_nHead));
        m_nHead = 0;
    }

    std::vector<uint16_t> m_Items;
    size_t m_nHead = 0;
};
