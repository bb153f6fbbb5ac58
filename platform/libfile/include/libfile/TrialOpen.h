#pragma once
// Opening a shared library in a process of its own before a program maps it
// into itself. The library check (SharedLibraryCheck.h) reads the headers it
// knows of; the system's loader and the library's own start-up read far more
// (program header types and permissions, the dynamic section, relocations,
// constructors), and a library damaged or made there can kill the program
// that opens it by a signal. So the library is first opened by the small
// program "libprobe" (started with the path, never forked from the caller,
// whose other threads may hold locks a forked child would wait on for ever),
// and only a library that the probe opened and closed again is loaded.
//
//     const libfile::TrialOpen trial = libfile::TryOpenInChild(sPath);
//     if (!trial.Opened()) -> "<path>: <trial.m_strReason>"
//
// The probe is looked for beside the running program, then where the build
// put it. It runs with a time limit; a probe still running then is killed.
#include <cstdint>
#include <string>

namespace libfile {

enum class TrialOpenStatus {
    kOpened,         // the probe opened and closed the library
    kLoaderRefused,  // the system's loader refused it (its words)
    kSignal,         // the probe was ended by a signal while opening it
    kTimedOut,       // the probe did not end in time and was killed
    kNotStarted,     // the probe is missing or could not be started
    kOtherEnd,       // the probe ended without its report (the library ended
                     // it), or its end could not be learnt
};

struct TrialOpen {
    TrialOpenStatus m_Status = TrialOpenStatus::kNotStarted;
    int m_nSignal = 0;           // with kSignal
    std::string m_strLoaderText;  // with kLoaderRefused: the loader's words
    // Empty when opened; else a sentence without the library's name, e.g.
    // "opening it in a separate process ended that process by SIGSEGV
    // (Segmentation fault): ...".
    std::string m_strReason;
    bool Opened() const { return m_Status == TrialOpenStatus::kOpened; }
};

// How long the probe may take by default.
constexpr uint32_t kTrialOpenTimeoutMs = 10 * 1000;

// Opens the library of that path in the probe, waiting at most nTimeoutMs.
TrialOpen TryOpenInChild(const std::string& path, uint32_t nTimeoutMs = kTrialOpenTimeoutMs);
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
// becomes true when the check refused it or the probe died by a signal.
std::string LoadProblem(const std::string& path, bool* pDamaged = nullptr);

}  // namespace libfile
