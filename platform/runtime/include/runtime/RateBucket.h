#pragma once
// A token bucket over the millisecond tick: nPerSecond tokens come each
// second, at most nBurst are kept, and each thing let through spends one.
// The bucket starts full. Ticks are taken as differences (unsigned, so the
// tick may wrap); a tick that goes back counts as no time passed.
//
//     crt::RateBucket chat(5, 10);
//     if (!chat.Take(nowMs)) ...  // beyond the rate: dropped
//
// Used wherever one sender's share must be held to a rate: the chat of a
// client, the raw datagrams a server answers, the echoes of a peer.
#include <cstdint>

namespace crt {

class RateBucket {
public:
    constexpr RateBucket(uint32_t nPerSecond, uint32_t nBurst)
        : m_nPerSecond(nPerSecond),
          m_nBurst(nBurst),
          m_nCredit(uint64_t{nBurst} * kScale)
    {
    }

    // One token at the tick -> true when one was there (and is now spent).
    // With nKeep, the token is taken only when more than nKeep whole tokens
    // are there, so that nKeep stay for takers without that reserve.
    bool Take(uint32_t dwNowMs, uint32_t nKeep = 0)
    {
        Refill(dwNowMs);
        if (m_nCredit < (uint64_t{nKeep} + 1) * kScale)
            return false;
        m_nCredit -= kScale;
        return true;
    }
    // nTokens at once at the tick -> true when that many were there (and are
    // now spent); otherwise none is spent. A rate of bytes takes a
    // message's size this way. With nKeep, nKeep whole tokens stay.
    bool TakeMany(uint32_t dwNowMs, uint32_t nTokens, uint32_t nKeep = 0)
    {
        Refill(dwNowMs);
        if (m_nCredit < (uint64_t{nTokens} + nKeep) * kScale)
            return false;
        m_nCredit -= uint64_t{nTokens} * kScale;
        return true;
    }
    // The whole tokens there at the tick.
    uint32_t Available(uint32_t dwNowMs)
    {
        Refill(dwNowMs);
        return static_cast<uint32_t>(m_nCredit / kScale);
    }
    uint32_t PerSecond() const { return m_nPerSecond; }
    uint32_t Burst() const { return m_nBurst; }

private:
    // One token in credit units: a rate of r a second adds r units a millisecond.
    static constexpr uint64_t kScale = 1000;

    void Refill(uint32_t dwNowMs)
    {
        if (m_bStarted) {
            const uint32_t dwElapsed = dwNowMs - m_dwLastMs;
            // A tick that went back looks like an elapsed time of more than
            // half the range: no time passed, and the bucket counts on from it.
            if (dwElapsed < 0x80000000u) {
                const uint64_t nFull = uint64_t{m_nBurst} * kScale;
                const uint64_t nAdded = uint64_t{dwElapsed} * m_nPerSecond;
                m_nCredit = nAdded >= nFull - m_nCredit ? nFull : m_nCredit + nAdded;
            }
        }
        m_bStarted = true;
        m_dwLastMs = dwNowMs;
    }

    uint32_t m_nPerSecond;
    uint32_t m_nBurst;
    uint64_t m_nCredit;  // in kScale units of a token
    uint32_t m_dwLastMs = 0;
    bool m_bStarted = false;
};

}  // namespace crt
