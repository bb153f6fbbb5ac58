// A join line (JoinLine) on a clock of its own for the rule tests: a client
// number for each let-in, and tries, joins and players made in one call.
#pragma once

#include "JoinLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace join_test {

inline constexpr uint32_t kDone = JOINPROGRESS_DONE;
inline constexpr uint32_t kAnswered = JOINPROGRESS_ANSWERED;
// One server frame: the fastest a crowd tries.
inline constexpr double kFrame = 0.05;

struct Line {
    engine::JoinLine line;
    double t = 0.0;
    ClientHandle next = 1;

    explicit Line(uint32_t nPlayers, uint32_t nSpare = engine::kSpareJoiners)
    {
        line.SetPlayers(nPlayers);
        line.SetSpareJoiners(nSpare);
    }
    // A try from the address -> the client let in (0: refused, *pWhy why).
    ClientHandle Try(uint32_t nHost, double fTryTime = 0.1,
                     engine::JoinLine::Refused* pWhy = nullptr)
    {
        const engine::JoinLine::Admission a = line.Try(nHost, t, fTryTime);
        if (pWhy != nullptr)
            *pWhy = a.m_Refused;
        if (a.m_Refused != engine::JoinLine::Refused::No)
            return 0;
        if (a.m_Giver != 0)
            line.Leave(a.m_Giver, t);
        const ClientHandle h = next++;
        line.Enter(h, nHost, t, fTryTime, a);
        line.EndFrame();
        line.EndFrame();
        return h;
    }
    // A try whose joiner, once let in, has answered its first step.
    ClientHandle Joiner(uint32_t nHost, engine::JoinLine::Refused* pWhy = nullptr)
    {
        const ClientHandle h = Try(nHost, 0.1, pWhy);
        if (h != 0)
            line.Progress(h, kAnswered, t);
        return h;
    }
    ClientHandle Player(uint32_t nHost)
    {
        const ClientHandle h = Joiner(nHost);
        EXPECT_EQ(line.Progress(h, kDone, t), 0u);
        return h;
    }
    uint32_t End(ClientHandle h) { return line.Progress(h, kDone, t); }
    // Moves the clock on by whole seconds, the joiners named answering each
    // second and the addresses named trying each second (to be refused).
    void Pass(double fSeconds, const std::vector<ClientHandle>& answering = {},
              const std::vector<uint32_t>& trying = {})
    {
        const double fEnd = t + fSeconds;
        while (t < fEnd) {
            t = std::min(fEnd, t + 1.0);
            for (ClientHandle h : answering)
                line.Progress(h, kAnswered, t);
            for (uint32_t nHost : trying)
                EXPECT_EQ(Joiner(nHost), 0u) << nHost << " let in at " << t;
        }
    }
};

}  // namespace join_test
