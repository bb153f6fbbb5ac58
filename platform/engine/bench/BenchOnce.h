#pragma once
// The command line of the benchmark programs: "--once" runs each benchmark
// once at its smallest size, untimed (the test command does that so the
// programs stay working); everything else goes to Google Benchmark.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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
