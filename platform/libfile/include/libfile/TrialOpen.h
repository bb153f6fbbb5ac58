#pragma once
// Opening a shared library in a process of its own before a program maps it
// into itself. The library check (SharedLibraryCheck.h) reads the headers it
// knows of; the system's loader and the library's own start-up read far more
// (program header types and permissions, the dynamic section, relocations,
// constructors), and a library damaged or made there can kill the program
// that opens it by a signal. So the library is first opened by the small
// program "libprobe" (a program of its own, never forked from the caller,
// whose other threads may hold locks a forked child would wait on for ever),
// and only a library that the probe opened and closed again is loaded.
//
// The probe is given the very file the program opened (the descriptor,
// inherited, opened as "/proc/self/fd/4"), so what it opened is what the
// program checked and loads (LibraryLoad.h), whatever the library search
// path or a file put in its place meanwhile. It also looks up the exports
// the program will call: each one found must lie in an executable loaded
// segment; and it makes its thread's copy of the library's thread-local data,
// as the program's first use of that data does.
//
//     const libfile::TrialOpen trial = libfile::TryOpenInChild(sPath);
//     if (!trial.Opened()) -> "<path>: <trial.m_strReason>"
//
// The probe is looked for beside the running program, then where the build
// put it. It runs in a process group of its own with a time limit: its end
// is its exit (whatever the library started may still hold its pipes), and
// then its group is ended with it; a probe still running at the limit is
// killed with its group, as is one still running when a stop signal comes
// (StopSignals.h: the program is to end, and the wait ends at once). Several
// libraries are probed side by side within one limit.
#include <cstdint>
#include <string>
#include <vector>

namespace libfile {

enum class TrialOpenStatus {
    kOpened,         // the probe opened and closed the library
    kLoaderRefused,  // the system's loader refused it (its words)
    kSignal,         // the probe was ended by a signal while opening it
    kTimedOut,       // the probe did not end in time and was killed
    kStopped,        // a stop signal came during the wait: the probe was killed
    kNotStarted,     // the probe is missing or could not be started
    kOtherEnd,       // the probe ended without its report (the library ended
                     // it), or its end could not be learnt
    kExportRefused,  // an export the program will call lies where it cannot
                     // be called (a damaged symbol)
};

struct TrialOpen {
    TrialOpenStatus m_Status = TrialOpenStatus::kNotStarted;
    int m_nSignal = 0;           // with kSignal
    std::string m_strLoaderText;  // with kLoaderRefused: the loader's words
    // Empty when opened; else a sentence without the library's name, e.g.
    // "opening it in a separate process ended that process by SIGSEGV
    // (Segmentation fault): ...".
    std::string m_strReason;
    // The start of what the probe wrote on its standard error (the system's
    // loader writes there when one of its own checks fails), at most
    // kProbeOutputMax bytes, one line.
    std::string m_strOutput;
    bool Opened() const { return m_Status == TrialOpenStatus::kOpened; }
};

// How long the probe may take by default.
constexpr uint32_t kTrialOpenTimeoutMs = 10 * 1000;
// The limit the programs' probes get (kTrialOpenTimeoutMs until it is set;
// tests make it small).
uint32_t TrialOpenLimitMs();
void SetTrialOpenLimitMs(uint32_t nMs);
// How much of the probe's standard error a reason quotes.
constexpr std::size_t kProbeOutputMax = 400;

// One library for the probe: the file the program opened (the probe inherits
// the descriptor), its path for the reasons, and the exports to look up.
struct TrialRequest {
    int m_nFd = -1;
    std::string m_strPath;
    std::vector<std::string> m_Exports;
};

// Probes each library, side by side, all within one limit of nTimeoutMs;
// one result per request, in order.
std::vector<TrialOpen> TryOpenAllInChildren(const std::string& probe,
                                            const std::vector<TrialRequest>& requests,
                                            uint32_t nTimeoutMs);

// Opens the library of that path in the probe, waiting at most nTimeoutMs.
TrialOpen TryOpenInChild(const std::string& path, uint32_t nTimeoutMs = TrialOpenLimitMs());
// The same with the probe program given (for tests).
TrialOpen TryOpenInChildWith(const std::string& probe, const std::string& path,
                             uint32_t nTimeoutMs);

// The probe program's path: "libprobe" beside the running program when it is
// there, else the build's; empty with *pWhy when neither is there.
std::string LibraryProbeProgram(std::string* pWhy);

// "SIGSEGV (Segmentation fault)" for a signal number; "signal N" for one
// without a name.
std::string SignalName(int nSignal);

// The library check, then the trial in the probe: "<path>: <reason>" when the
// library must not be loaded, empty when it may. *pDamaged (when given)
// becomes true when the check refused it, the probe died by a signal or an
// export lies where it cannot be called.
std::string LoadProblem(const std::string& path, bool* pDamaged = nullptr);

}  // namespace libfile
