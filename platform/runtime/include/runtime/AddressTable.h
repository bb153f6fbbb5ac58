#pragma once
// A bounded table of what is kept for each sender address (a rate, a
// cool-down, the last grant of a slot). It holds at most its capacity; when
// a new address comes to a full table, the address used least recently goes.
// Every per-address limit of the system keeps its entries in one of these,
// so a flood of new addresses costs a bounded table and pushes out only the
// quietest senders.
//
//     crt::AddressTable<uint32_t, crt::RateBucket> rates(2048);
//     crt::RateBucket& r = rates.Use(nAddress, [] { return crt::RateBucket(64, 64); });
//     if (!r.Take(nowMs)) ...  // the address is past its share
#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace crt {

template <class Key, class Value, class Hash = std::hash<Key>>
class AddressTable {
public:
    explicit AddressTable(std::size_t nCapacity) : m_nCapacity(nCapacity > 0 ? nCapacity : 1) {}

    // The entry of the address, made by make() when there is none (the least
    // recently used entry goes first when the table is full); the entry is
    // then the most recently used.
    template <class Make>
    Value& Use(const Key& key, Make&& make)
    {
        auto it = m_Index.find(key);
        if (it != m_Index.end()) {
            m_Order.splice(m_Order.begin(), m_Order, it->second);
            return it->second->second;
        }
        if (m_Index.size() >= m_nCapacity) {
            m_Index.erase(m_Order.back().first);
            m_Order.pop_back();
        }
        m_Order.emplace_front(key, make());
        m_Index.emplace(key, m_Order.begin());
        return m_Order.front().second;
    }
    // The entry of the address, or nullptr; looking does not count as a use.
    Value* Find(const Key& key)
    {
        auto it = m_Index.find(key);
        return it == m_Index.end() ? nullptr : &it->second->second;
    }
    const Value* Find(const Key& key) const
    {
        auto it = m_Index.find(key);
        return it == m_Index.end() ? nullptr : &it->second->second;
    }
    void Erase(const Key& key)
    {
        auto it = m_Index.find(key);
        if (it == m_Index.end())
            return;
        m_Order.erase(it->second);
        m_Index.erase(it);
    }
    void Clear()
    {
        m_Index.clear();
        m_Order.clear();
    }
    std::size_t Size() const { return m_Index.size(); }
    std::size_t Capacity() const { return m_nCapacity; }

private:
    using Order = std::list<std::pair<Key, Value>>;  // most recently used first
    std::size_t m_nCapacity;
    Order m_Order;
    std::unordered_map<Key, typename Order::iterator, Hash> m_Index;
};

}  // namespace crt
