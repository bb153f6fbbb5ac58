#pragma once
// The main of the benchmark programs (Google Benchmark): "--once" is taken
// out of the arguments and reported through *pOnce (each case at its
// smallest size, once, untimed: what the test command runs); then the
// program's cases are registered and run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace engine {

inline int RunBenchmarkMain(int argc, char** argv, bool* pOnce, void (*pfnRegister)())
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0)
            *pOnce = true;
        else
            args.push_back(argv[i]);
    }
    int nArgs = static_cast<int>(args.size());
    benchmark::Initialize(&nArgs, args.data());
    pfnRegister();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace engine
