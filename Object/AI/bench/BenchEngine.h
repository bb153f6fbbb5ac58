#pragma once
// The AI benchmarks' engine: one in-process engine with the module connected
// (the program ends with a message when the module cannot be connected).
#include "Module/ModuleExports.h"

#include <engine/Engine.h>
#include <engine/ModuleLoader.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline engine::Engine* NewConnectedEngine()
{
    auto* pEngine = new engine::Engine();
    const engine::ModuleExports exports{&SetInstanceHandle, &ObjectDLLSetup, &GetServerShellVersion,
                                        &GetServerShellFunctions};
    engine::ModuleInfo info;
    std::string sError;
    if (engine::ConnectModule(*pEngine, exports, &info, &sError) != 0) {
        std::fprintf(stderr, "cannot connect the module: %s\n", sError.c_str());
        std::exit(1);
    }
    return pEngine;
}

// Whether a reported run stands for its case in a summary: a single run, or
// the median of repetitions.
inline bool StandsForTheCase(const benchmark::BenchmarkReporter::Run& run)
{
    return run.run_type != benchmark::BenchmarkReporter::Run::RT_Aggregate ||
           run.aggregate_name == "median";
}
