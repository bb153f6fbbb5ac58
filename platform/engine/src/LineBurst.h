#pragma once
// A kind of console line that may come in bursts (connections given up,
// connections dropped for one reason): the first line of a burst is printed
// as it comes; the lines of that kind that follow within the second are
// only counted, and once the second is over one line says how many ("net:
// ... and 57 more connections given up in the last second"). The burst goes
// on while each second brings more; a second without any ends it, and the
// next line is printed again. Ticks are milliseconds, taken as differences
// (unsigned, so the tick may wrap).
//
//     LineBurst burst("connections given up");
//     if (burst.Admit(nowMs, print)) print("net: connection ... given up ...");
//     ...
//     burst.Roll(nowMs, print);  // now and then: a finished second's sum
#include <cstdint>
#include <string>
#include <utility>

namespace engine {

class LineBurst {
public:
    explicit LineBurst(std::string sWhat)
        : m_sWhat(std::move(sWhat))
    {
    }

    // A line of this kind at the tick -> true when it is to be printed;
    // false when it is counted into the second's sum. A finished second's
    // sum is printed first.
    template <class Print>
    bool Admit(uint32_t dwNowMs, Print&& print)
    {
        Roll(dwNowMs, print);
        if (!m_bOpen) {
            m_bOpen = true;
            m_dwStartMs = dwNowMs;
            m_nHeld = 0;
            return true;
        }
        ++m_nHeld;
        return false;
    }
    // Prints the sum of a second that is over (when lines were counted in
    // it); a second without any ends the burst.
    template <class Print>
    void Roll(uint32_t dwNowMs, Print&& print)
    {
        if (!m_bOpen || dwNowMs - m_dwStartMs < 1000)
            return;
        if (m_nHeld == 0) {
            m_bOpen = false;
            return;
        }
        print("net: ... and " + std::to_string(m_nHeld) + " more " + m_sWhat +
              " in the last second");
        m_nHeld = 0;
        m_dwStartMs = dwNowMs;
    }

private:
    std::string m_sWhat;
    bool m_bOpen = false;  // a burst is going on: lines are counted
    uint32_t m_dwStartMs = 0;
    uint32_t m_nHeld = 0;  // counted in the current second
};

}  // namespace engine
