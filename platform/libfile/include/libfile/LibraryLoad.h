#pragma once
// Loading a shared library into the program: the file is opened once, and
// the check (SharedLibraryCheck.h), the probe (TrialOpen.h) and the system's
// loader all read that one open file. The loader is handed it as
// "/proc/self/fd/N", so a name without a folder is the file of the current
// folder (never one of the library search path), and a file put in the
// path's place after the check is not what gets loaded.
//
//     libfile::PreparedLibrary lib = libfile::PrepareLibrary(sPath, {"Export"});
//     if (!lib.Ok()) -> lib.Problem()            ("<path>: <reason>")
//     void* h = lib.Load(&why);                  (null: why, the loader's words)
//     ...
//     libfile::CloseLibrary(h);
//
// A library loaded so is closed with CloseLibrary, which also lets go of the
// open file once the system's loader no longer knows the library by its
// descriptor's name.
#include "libfile/TrialOpen.h"

#include <cstdint>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace libfile {

// A library file opened, checked and opened by the probe.
class PreparedLibrary {
public:
    PreparedLibrary() = default;
    ~PreparedLibrary();
    PreparedLibrary(PreparedLibrary&& other) noexcept;
    PreparedLibrary& operator=(PreparedLibrary&& other) noexcept;
    PreparedLibrary(const PreparedLibrary&) = delete;
    PreparedLibrary& operator=(const PreparedLibrary&) = delete;

    // Whether the check and the probe passed it.
    bool Ok() const { return m_bOk; }
    // Why not, without the path; empty when ok.
    const std::string& Reason() const { return m_strReason; }
    // "<path>: <reason>"; empty when ok.
    std::string Problem() const { return m_bOk ? std::string() : m_strPath + ": " + m_strReason; }
    // True when the check refused the file, the probe died by a signal or an
    // export lies where it cannot be called.
    bool Damaged() const { return m_bDamaged; }
    // True when it could not be tried, the file not at fault: the library
    // probe is missing or could not be started (a limit on processes).
    bool Untried() const { return m_bUntried; }
    const std::string& Path() const { return m_strPath; }

    // Maps the very file that was checked and probed (dlopen with those
    // flags) -> the handle (for dlsym, and CloseLibrary at the end), or null
    // with *pWhy: the reason when it was not ok, else the loader's words
    // with the library named by its path.
    void* Load(std::string* pWhy, int nFlags = RTLD_NOW | RTLD_LOCAL);

private:
    friend std::vector<PreparedLibrary> PrepareLibraries(
        const std::vector<std::string>& paths, const std::vector<std::string>& exports,
        uint32_t nTimeoutMs);
    std::string m_strPath;
    int m_nFd = -1;
    bool m_bOk = false;
    bool m_bDamaged = false;
    bool m_bUntried = false;
    std::string m_strReason;
};

// Opens, checks and probes each library (the probes side by side, all within
// one limit), looking up the same exports in each.
std::vector<PreparedLibrary> PrepareLibraries(const std::vector<std::string>& paths,
                                              const std::vector<std::string>& exports,
                                              uint32_t nTimeoutMs = TrialOpenLimitMs());
// The same for one library.
PreparedLibrary PrepareLibrary(const std::string& path,
                               const std::vector<std::string>& exports = {},
                               uint32_t nTimeoutMs = TrialOpenLimitMs());

// Closes a library that PreparedLibrary::Load gave (dlclose).
void CloseLibrary(void* pLibrary);

}  // namespace libfile
