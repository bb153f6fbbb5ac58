#pragma once
// The command line and main of the benchmark programs (Google Benchmark):
// "--once" runs each case once at its smallest size, untimed (what the test
// command runs, so the programs stay working); everything else goes to
// Google Benchmark. A flag that neither knows is refused with the usage and
// status 2 before anything runs, and so is a value that Google Benchmark
// does not take ("--help" lists Google Benchmark's flags). Results that
// cannot be written to standard output fail the run (status 1, said on
// standard error), and so does a file a case needs that cannot be written
// (a full temporary folder, the file-size limit): what a case measures on
// it would be no result.
#include <benchmark/benchmark.h>
#include <runtime/FileSizeSignal.h>
#include <runtime/StandardOutput.h>
#include <runtime/WholeFile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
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

// Ends the program with the reason, the usage and status 2.
[[noreturn]] inline void RefuseBenchCommandLine(const std::string& sWhy)
{
    std::fprintf(stderr, "%s: %s\n", g_pszBenchProgram, sWhy.c_str());
    PrintBenchUsage(stderr);
    std::exit(2);
}

// The value of the last "--<name>=<value>" among the arguments -> false
// when there is none.
inline bool LastBenchFlagValue(const std::vector<char*>& args, const std::string& sName,
                               std::string* pValue)
{
    const std::string sPrefix = "--" + sName + "=";
    bool bFound = false;
    for (const char* pArg : args)
        if (pArg != nullptr && std::strncmp(pArg, sPrefix.c_str(), sPrefix.size()) == 0) {
            *pValue = pArg + sPrefix.size();
            bFound = true;
        }
    return bFound;
}

// The command line Google Benchmark has just refused through its help
// printer: which flag's value it does not take, as it checks them.
inline std::string RejectedBenchValue(const std::vector<char*>& args)
{
    const struct {
        const char* sFlag;
        std::vector<std::string> taken;  // empty: any value but none
        const char* sTaken;
    } flags[] = {
        {"benchmark_format", {"console", "json", "csv"}, "console, json or csv"},
        {"benchmark_out_format", {"console", "json", "csv"}, "console, json or csv"},
        {"benchmark_time_unit", {"ns", "us", "ms", "s"}, "ns, us, ms or s"},
        {"benchmark_color", {}, "a value"},
    };
    for (const auto& flag : flags) {
        std::string sValue;
        if (!LastBenchFlagValue(args, flag.sFlag, &sValue))
            continue;
        const bool bTaken = flag.taken.empty() ? !sValue.empty()
                                               : std::find(flag.taken.begin(), flag.taken.end(),
                                                           sValue) != flag.taken.end();
        if (!bTaken)
            return std::string("--") + flag.sFlag + "=" + sValue + ": Google Benchmark takes " +
                   flag.sTaken;
    }
    return "Google Benchmark does not take a value given (--help lists its flags)";
}

// The arguments Google Benchmark is given, for its help printer.
inline std::vector<char*> g_BenchArgs;

// Google Benchmark's help printer: "--help" lists the flags (and the library
// ends the program with status 0); any other call is the library refusing a
// flag's value, which would end the program with status 0 too, as if it had
// run: refused with the reason and status 2 instead.
inline void PrintBenchHelpOrRefuse()
{
    for (const char* pArg : g_BenchArgs)
        if (pArg != nullptr &&
            (std::strcmp(pArg, "--help") == 0 || std::strncmp(pArg, "--help=", 7) == 0)) {
            PrintBenchHelp();
            return;
        }
    RefuseBenchCommandLine(RejectedBenchValue(g_BenchArgs));
}

// The filter's regular expression as Google Benchmark compiles it (a
// leading '-' leaves out what it matches) -> "" when it compiles, else why
// not. Checked before anything runs: the library would only say so and run
// nothing, and the program would end with status 0.
inline std::string BadBenchFilter(std::string sFilter)
{
    if (sFilter.empty() || sFilter == "all")
        return "";
    if (sFilter.front() == '-')
        sFilter.erase(0, 1);
    try {
        const std::regex re(sFilter, std::regex_constants::extended);
    } catch (const std::regex_error& e) {
        return e.what();
    }
    return "";
}

// The repetitions Google Benchmark is given (its flag, else its variable
// BENCHMARK_REPETITIONS) -> "" when it takes them, else why not: fewer
// than one passes its command line and ends the program by an assertion
// once the first case is due. A value that is no number is left to the
// library, which refuses it as a flag it does not know.
inline std::string BadBenchRepetitions(const std::vector<char*>& args)
{
    std::string sValue;
    std::string sGiven;
    if (LastBenchFlagValue(args, "benchmark_repetitions", &sValue)) {
        sGiven = "--benchmark_repetitions=" + sValue;
    } else if (const char* pszEnv = std::getenv("BENCHMARK_REPETITIONS"); pszEnv != nullptr) {
        sValue = pszEnv;
        sGiven = "BENCHMARK_REPETITIONS=" + sValue;
    } else {
        return "";
    }
    errno = 0;
    char* pEnd = nullptr;
    const long nRepetitions = std::strtol(sValue.c_str(), &pEnd, 10);
    if (sValue.empty() || *pEnd != '\0' || errno == ERANGE || nRepetitions >= 1)
        return "";
    return sGiven + ": Google Benchmark takes 1 repetition or more";
}

// Initialises Google Benchmark with the command line less "--once" ->
// whether "--once" was given. A flag or an argument that neither takes, or
// a value Google Benchmark does not take (--benchmark_format=xml, a filter
// that is no regular expression, fewer than one repetition), ends the
// program with the reason, the usage and status 2: a misspelt flag must not
// start a run that ignores it.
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
    // Initialize takes the arguments it knows out of the list.
    g_BenchArgs = args;
    int nArgs = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&nArgs, args.data(), &PrintBenchHelpOrRefuse);
    if (benchmark::ReportUnrecognizedArguments(nArgs, args.data())) {
        PrintBenchUsage(stderr);
        std::exit(2);
    }
    if (const std::string sWhy = BadBenchRepetitions(g_BenchArgs); !sWhy.empty())
        RefuseBenchCommandLine(sWhy);
    if (const std::string sWhy = BadBenchFilter(benchmark::GetBenchmarkFilter()); !sWhy.empty())
        RefuseBenchCommandLine("--benchmark_filter=" + benchmark::GetBenchmarkFilter() +
                               ": no regular expression: " + sWhy);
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

// Whether the run failed (FailBenchRun): its status is then 1.
inline bool g_bBenchRunFailed = false;

// Fails the run: "<program>: <why>" on standard error at once, and the
// program ends with status 1 once the cases ran (every case after this one
// is skipped, BenchRunFailed). The case in pState, when given, is reported
// as failed with the reason instead of with results.
inline void FailBenchRun(const std::string& sWhy, benchmark::State* pState = nullptr)
{
    std::fprintf(stderr, "%s: %s\n", g_pszBenchProgram, sWhy.c_str());
    g_bBenchRunFailed = true;
    if (pState != nullptr && !pState->error_occurred())
        pState->SkipWithError(sWhy.c_str());
}

// Whether the run has failed -> true, the case skipped with "the run has
// failed", when it has: a case asks before its loop and returns at once.
inline bool BenchRunFailed(benchmark::State& state)
{
    if (g_bBenchRunFailed && !state.error_occurred())
        state.SkipWithError("the run has failed (standard error says why)");
    return g_bBenchRunFailed;
}

// Writes a file a case needs whole (crt::WriteWholeFile) -> false, the run
// failed with "cannot write <path>: <reason>", when it could not be; a run
// that has failed writes nothing more.
inline bool WriteBenchFile(const std::filesystem::path& path, const std::string& sText)
{
    if (g_bBenchRunFailed)
        return false;
    std::string sWhy;
    if (crt::WriteWholeFile(path.string(), sText.data(), sText.size(), &sWhy))
        return true;
    FailBenchRun("cannot write " + sWhy);
    return false;
}

// Removes the scratch folder, when one was made; a folder that cannot be
// removed fails the run (it is left in the temporary folder).
inline void RemoveBenchScratch()
{
    if (g_BenchScratch.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(g_BenchScratch, ec);
    if (ec)
        FailBenchRun("cannot remove " + g_BenchScratch.string() + ": " + ec.message());
    g_BenchScratch.clear();
}

// The whole main: the command line (*pOnce set with "--once"), the
// program's cases registered, run (through pReporter when given, else
// Google Benchmark's own for --benchmark_format), its summary printed
// after them (pfnSummary, when given, unless "--once"); the scratch folder
// removed, standard output written out -> the program's status: 1 when
// the run failed (FailBenchRun) or the results could not be written.
inline int RunBenchmarkMain(int argc, char** argv, bool* pOnce, void (*pfnRegister)(),
                            void (*pfnSummary)() = nullptr,
                            benchmark::BenchmarkReporter* pReporter = nullptr)
{
    // Before anything opens a file: a closed standard output stays closed to
    // writes, and no file of the program's own takes its number.
    crt::HoldClosedStandardDescriptors();
    // A file past the file-size limit fails like one on a full disk (the
    // run fails, said) instead of ending the program by SIGXFSZ.
    crt::FailWritesPastFileSizeLimit();
    *pOnce = InitBenchmarks(argc, argv);
    pfnRegister();
    benchmark::RunSpecifiedBenchmarks(pReporter);
    benchmark::Shutdown();
    if (pfnSummary != nullptr && !*pOnce)
        pfnSummary();
    RemoveBenchScratch();
    return crt::CloseStandardOutput(g_pszBenchProgram, g_bBenchRunFailed ? 1 : 0);
}

}  // namespace engine
