// Fuzz target of the join's rules (JoinLine) on a clock of their own: the
// input is a crowd's schedule (joinsim::ReadSchedule: how many addresses, up
// to past the line's limit; when each tries, at what pace and over which
// link; how each join goes within its step limits; when each leaves, plays,
// stops or comes back) beside honest joiners on the links the docs measure.
// It aborts, printing the line's turns and claims and the last events, where
// a bound docs/server.md states is broken (joinsim::Simulate names them).
//
// The search is steered toward long waits: each run marks libFuzzer's extra
// counters with how far the honest joiners' longest wait came toward its
// bound, how long a free place stood empty while one waited, and how often
// they were let in and gave their joining place up, so an input that waits
// longer than any before is kept and mutated on. JOIN_RULES_BEST=<file>
// writes the input of the longest wait so far there; every new longest wait
// is printed ("join_rules: longest wait ..."). JOIN_RULES_PRINT=1 prints each
// input's schedule and figures. JOIN_RULES_KNOWN names open findings a
// campaign goes on past.
#include "JoinSim.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// libFuzzer counts each byte of this section as a feature of the run.
constexpr size_t kShareSteps = 64;
constexpr size_t kEmptySteps = 32;
constexpr size_t kTurnSteps = 32;
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t
    g_Counters[kShareSteps + kEmptySteps + 2 * kTurnSteps];

void Mark(size_t nBase, size_t nSteps, double fShare)
{
    const size_t n = std::min(nSteps - 1, static_cast<size_t>(std::max(0.0, fShare) * nSteps));
    // Every step up to the one reached: a run that reaches further has a
    // feature none before had.
    for (size_t i = 0; i <= n; ++i)
        g_Counters[nBase + i] = 1;
}

double g_fLongest = 0.0;

void Best(const joinsim::Figures& f, const uint8_t* pData, size_t nSize)
{
    if (f.m_fWorstShare <= g_fLongest + 0.005)
        return;
    g_fLongest = f.m_fWorstShare;
    std::fprintf(stderr, "join_rules: longest wait %.1f s of its %.1f s bound (%.1f %%)\n",
                 f.m_fWorstWait, f.m_fWorstBound, 100.0 * f.m_fWorstShare);
    const char* sBest = std::getenv("JOIN_RULES_BEST");
    if (sBest == nullptr || *sBest == '\0')
        return;
    if (std::FILE* p = std::fopen(sBest, "wb")) {
        std::fwrite(pData, 1, nSize, p);
        std::fclose(p);
    }
}

// Whether the fault is one of the open findings a campaign names to go on
// past (JOIN_RULES_KNOWN="<text>|<text>...", each a part of the fault's
// text); each is printed the first time.
bool Known(const std::string& sFault)
{
    static const std::string s_sKnown = std::getenv("JOIN_RULES_KNOWN") ? std::getenv("JOIN_RULES_KNOWN") : "";
    static std::set<std::string> s_Seen;
    for (size_t nFrom = 0; nFrom < s_sKnown.size();) {
        const size_t nBar = std::min(s_sKnown.find('|', nFrom), s_sKnown.size());
        const std::string sPart = s_sKnown.substr(nFrom, nBar - nFrom);
        nFrom = nBar + 1;
        if (sPart.empty() || sFault.find(sPart) == std::string::npos)
            continue;
        if (s_Seen.insert(sPart).second)
            std::fprintf(stderr, "join_rules: an open finding, gone on past: %s\n", sFault.c_str());
        return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    joinsim::SimRun run = joinsim::BuildRun(joinsim::ReadSchedule(pData, nSize));
    run.m_sId = "join_rules input";
    joinsim::Simulate(run);
    if (!run.m_sFault.empty()) {
        if (Known(run.m_sFault))
            return 0;
        std::fprintf(stderr, "join_rules: a bound of the join's rules broken %s\n%s",
                     run.m_sFault.c_str(), run.m_sReport.c_str());
        std::abort();
    }
    const joinsim::Figures& f = run.m_Figures;
    if (std::getenv("JOIN_RULES_PRINT") != nullptr)
        std::fprintf(stderr, "%sthe honest joiners' longest wait %.2f s of its %.2f s bound\n",
                     joinsim::Describe(run).c_str(), f.m_fWorstWait, f.m_fWorstBound);
    Mark(0, kShareSteps, f.m_fWorstShare);
    Mark(kShareSteps, kEmptySteps, f.m_fLongestEmpty / joinsim::EmptyPlaceBound());
    Mark(kShareSteps + kEmptySteps, kTurnSteps, f.m_nHonestLetIns / double(kTurnSteps));
    Mark(kShareSteps + kEmptySteps + kTurnSteps, kTurnSteps, f.m_nHonestGaveWay / double(kTurnSteps));
    Best(f, pData, nSize);
    return 0;
}
