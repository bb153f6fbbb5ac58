#pragma once
// The recorder of what the module sent (to clients, as effects, to the host
// program), for tests: apart from the clients' links, bounded (the last
// Limit() messages of each kind; 0 records nothing), and clearing it changes
// nothing for any client.
#include "engine/Engine.h"

#include <cstdint>
#include <deque>

namespace engine {

class CaptureRecorder {
public:
    void Record(CapturedMessage&& c)
    {
        if (m_nLimit == 0)
            return;
        std::deque<CapturedMessage>& to = QueueOf(c.m_Kind);
        if (&to == &m_Effects)
            ++m_nEffectsRecorded;
        while (to.size() >= m_nLimit)
            to.pop_front();
        to.push_back(std::move(c));
    }
    const std::deque<CapturedMessage>& Client() const { return m_Client; }
    const std::deque<CapturedMessage>& Effects() const { return m_Effects; }
    const std::deque<CapturedMessage>& Host() const { return m_Host; }
    // Effects recorded since the engine began, never lowered: once the
    // record is full its size stays, so a reader finds what is new by this.
    uint64_t EffectsRecorded() const { return m_nEffectsRecorded; }
    void Clear()
    {
        m_Client.clear();
        m_Effects.clear();
        m_Host.clear();
    }
    void SetLimit(size_t nMessages)
    {
        m_nLimit = nMessages;
        for (auto* q : {&m_Client, &m_Effects, &m_Host}) {
            while (q->size() > nMessages)
                q->pop_front();
        }
    }

private:
    std::deque<CapturedMessage>& QueueOf(CapturedMessage::Kind kind)
    {
        switch (kind) {
        case CapturedMessage::Kind::Client: return m_Client;
        case CapturedMessage::Kind::Host: return m_Host;
        case CapturedMessage::Kind::ObjectEffect:
        case CapturedMessage::Kind::PointEffect: break;
        }
        return m_Effects;
    }

    std::deque<CapturedMessage> m_Client, m_Effects, m_Host;
    uint64_t m_nEffectsRecorded = 0;
    size_t m_nLimit = 4096;
};

}  // namespace engine
