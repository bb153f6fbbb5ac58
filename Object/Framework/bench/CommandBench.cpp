// The command language's work per frame on the in-process engine with the
// module connected, in a world of a few named objects:
//
//   NestedMsg/L      one text of MSG statements nested L levels deep, each
//                    sending to two names (L = 12, 24: 2^L texts unbounded),
//                    run as a trigger runs it;
//   LoopingTexts/N   N texts that each loop a 24-level nested MSG every
//                    0.1 s (N = 1, 20);
//   ConsoleLines/N   N console lines of five such loops each (N = 1, 20).
//
// Each case runs 40 frames of 0.1 s (the pending commands' Update in each)
// after the texts and prints the worst frame's command work in
// milliseconds and its work units; the frame budget holds both down
// whatever the texts.
//
// "--once" runs each case at its smallest size once, untimed (the test
// command does that so the program keeps working).
#include "Framework/CommandMgr.h"
#include "Module/fuzz/FuzzWorld.h"

#include <engine/BenchMain.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

bool g_bOnce = false;

const char* const kWorld = "object Model\nName R1\nend\n"
                           "object Model\nName R2\nend\n"
                           "object CQelBase\nName Q1\nend\n";

// MSG (R1 R1) (MSG (R1 R1) (... ON)) nested nLevels deep.
std::string NestedMsg(int nLevels)
{
    std::string s = "ON";
    for (int i = 0; i < nLevels; ++i)
        s = "MSG (R1 R1) (" + s + ")";
    return s;
}

std::string Loop(int nLevels)
{
    return "LOOP 0.1 0.1 (" + NestedMsg(nLevels) + ")";
}

enum class Kind { Nested, Loops, Console };

struct Frame {
    double fMs = 0.0;
    int nUnits = 0;
};

// Runs the texts the case sets off, then the frames -> the worst frame.
Frame WorstFrame(Kind kind, int nArg, int nFrames)
{
    engine::Engine& e = fuzz_world::TheEngine();
    static CCommandMgr* s_pCommands = new CCommandMgr;
    if (e.LoadWorldText("benchcmd", kWorld) != 0 || e.StartLevel() != 0)
        std::abort();
    using Clock = std::chrono::steady_clock;
    Frame worst;
    auto measure = [&](auto&& work) {
        const auto t0 = Clock::now();
        work();
        const double fMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const int nUnits = CCommandMgr::kWorkBudget - CCommandMgr::FrameWorkLeft();
        worst.fMs = std::max(worst.fMs, fMs);
        worst.nUnits = std::max(worst.nUnits, nUnits);
    };
    e.RunFrames(1);
    measure([&] {
        switch (kind) {
        case Kind::Nested: CCommandMgr::ProcessCmd(nullptr, NestedMsg(nArg).c_str(), -1); break;
        case Kind::Loops:
            for (int i = 0; i < nArg; ++i)
                CCommandMgr::ProcessCmd(nullptr, Loop(24).c_str(), -1);
            break;
        case Kind::Console: {
            std::string sLine = Loop(24);
            for (int i = 1; i < 5; ++i)
                sLine += "; " + Loop(24);
            for (int i = 0; i < nArg; ++i)
                CCommandMgr::ProcessConsoleCmd(sLine.c_str());
            break;
        }
        }
    });
    for (int i = 0; i < nFrames; ++i) {
        e.RunFrames(1);
        measure([&] { s_pCommands->Update(); });
    }
    s_pCommands->ClearPendingCmds();
    e.EndWorld();
    fuzz_world::ForgetCaptures(e);
    return worst;
}

void Run(benchmark::State& state, Kind kind, const char* sName)
{
    const int nArg = static_cast<int>(state.range(0));
    Frame worst;
    for (auto _ : state)
        worst = WorstFrame(kind, nArg, g_bOnce ? 2 : 40);
    std::printf("%s/%d  worst frame %8.3f ms  %d work units (budget %d)\n", sName, nArg, worst.fMs,
                worst.nUnits, CCommandMgr::kWorkBudget);
    state.counters["worst_ms"] = worst.fMs;
    state.counters["worst_units"] = worst.nUnits;
}

void NestedMsgCase(benchmark::State& state)
{
    Run(state, Kind::Nested, "NestedMsg");
}
void LoopingTexts(benchmark::State& state)
{
    Run(state, Kind::Loops, "LoopingTexts");
}
void ConsoleLines(benchmark::State& state)
{
    Run(state, Kind::Console, "ConsoleLines");
}

void Register()
{
    auto unit = [](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    if (g_bOnce) {
        unit(benchmark::RegisterBenchmark("NestedMsg", NestedMsgCase)->Arg(12));
        unit(benchmark::RegisterBenchmark("LoopingTexts", LoopingTexts)->Arg(1));
        unit(benchmark::RegisterBenchmark("ConsoleLines", ConsoleLines)->Arg(1));
        return;
    }
    unit(benchmark::RegisterBenchmark("NestedMsg", NestedMsgCase)->Arg(12)->Arg(24));
    unit(benchmark::RegisterBenchmark("LoopingTexts", LoopingTexts)->Arg(1)->Arg(20));
    unit(benchmark::RegisterBenchmark("ConsoleLines", ConsoleLines)->Arg(1)->Arg(20));
}

}  // namespace

int main(int argc, char** argv)
{
    return engine::RunBenchmarkMain(argc, argv, &g_bOnce, &Register);
}
