#pragma once
// The command line and main of the benchmark programs (Google Benchmark):
// "--once" runs each case once at its smallest size, untimed (what the test
// command runs, so the programs stay working); everything else goes to
// Google Benchmark.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace engine {

// Initialises Google Benchmark with the command line less "--once" ->
// whether "--once" was given.
inline bool InitBenchmarks(int argc, char** argv)
{
    bool bOnce = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0)
            bOnce = true;
        else
            args.push_back(argv[i]);
    }
    int nArgs = static_cast<int>(args.size());
    benchmark::Initialize(&nArgs, args.data());
    return bOnce;
}

// The whole main: the command line (*pOnce set with "--once"), the
// program's cases registered, run.
inline int RunBenchmarkMain(int argc, char** argv, bool* pOnce, void (*pfnRegister)())
{
    *pOnce = InitBenchmarks(argc, argv);
    pfnRegister();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace engine
