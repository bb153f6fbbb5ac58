#pragma once
// The command line and main of the benchmark programs (Google Benchmark):
// "--once" runs each case once at its smallest size, untimed (what the test
// command runs, so the programs stay working); everything else goes to
// Google Benchmark. A flag that neither knows is refused with the usage and
// status 2 before anything runs ("--help" lists Google Benchmark's flags).
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace engine {

// The program's name for its usage (argv[0]).
inline const char* g_pszBenchProgram = "benchmark";

// The usage to the stream: the program's own flag, and where Google
// Benchmark's are listed.
inline void PrintBenchUsage(std::FILE* pOut)
{
    std::fprintf(pOut,
                 "usage: %s [--once] [Google Benchmark's flags]\n"
                 "  --once  each case once at its smallest size, untimed\n"
                 "  --help  this and Google Benchmark's flags\n",
                 g_pszBenchProgram);
}

// "--help": the usage, then Google Benchmark's flags.
inline void PrintBenchHelp()
{
    PrintBenchUsage(stdout);
    benchmark::PrintDefaultHelp();
}

// Initialises Google Benchmark with the command line less "--once" ->
// whether "--once" was given. A flag or an argument that neither takes ends
// the program with the usage and status 2: a misspelt flag must not start
// a run that ignores it.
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
    args.push_back(nullptr);
    if (argc > 0)
        g_pszBenchProgram = argv[0];
    int nArgs = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&nArgs, args.data(), &PrintBenchHelp);
    if (benchmark::ReportUnrecognizedArguments(nArgs, args.data())) {
        PrintBenchUsage(stderr);
        std::exit(2);
    }
    return bOnce;
}

// The folder a program's cases write their files to: made at the first
// call in the temporary folder ($TMPDIR, else /tmp) under a name of its own
// (mkdtemp), so runs at the same time never share one, and removed by
// RemoveBenchScratch at the end of the run. A folder that cannot be made
// ends the program with the reason and status 1.
inline std::filesystem::path g_BenchScratch;
inline const std::filesystem::path& BenchScratchFolder()
{
    if (g_BenchScratch.empty()) {
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        // Absolute: a case may change the working folder.
        std::string sName =
            (std::filesystem::absolute(ec ? std::filesystem::path("/tmp") : temp, ec) /
             (std::filesystem::path(g_pszBenchProgram).filename().string() + ".XXXXXX"))
                .string();
        if (::mkdtemp(sName.data()) == nullptr) {
            std::fprintf(stderr, "%s: cannot make a scratch folder %s: %s\n", g_pszBenchProgram,
                         sName.c_str(), std::strerror(errno));
            std::exit(1);
        }
        g_BenchScratch = sName;
    }
    return g_BenchScratch;
}

// Removes the scratch folder, when one was made.
inline void RemoveBenchScratch()
{
    if (g_BenchScratch.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(g_BenchScratch, ec);
    if (ec)
        std::fprintf(stderr, "%s: cannot remove %s: %s\n", g_pszBenchProgram,
                     g_BenchScratch.c_str(), ec.message().c_str());
    g_BenchScratch.clear();
}

// The whole main: the command line (*pOnce set with "--once"), the
// program's cases registered, run; the scratch folder removed.
inline int RunBenchmarkMain(int argc, char** argv, bool* pOnce, void (*pfnRegister)())
{
    *pOnce = InitBenchmarks(argc, argv);
    pfnRegister();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveBenchScratch();
    return 0;
}

}  // namespace engine
