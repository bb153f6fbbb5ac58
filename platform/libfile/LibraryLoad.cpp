// One open file for the check, the probe and the system's loader.
#include "libfile/LibraryLoad.h"

#include "libfile/SharedLibraryCheck.h"
#include "runtime/RegularFile.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace libfile {

namespace {

std::string DescriptorName(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// The loader knows a library it loaded by the name it was given and never
// forgets that name while the library stays loaded (also after dlclose, for
// a library that cannot be unloaded): a later dlopen of the same name gives
// that library without opening anything. So the descriptor a library was
// loaded through stays open, naming that same file, until the loader no
// longer knows the name; and a file loaded again is loaded through the
// descriptor it was loaded through before.
struct Pinned {
    dev_t m_nDevice = 0;
    ino_t m_nInode = 0;
    int m_nFd = -1;
    void* m_pLibrary = nullptr;
    int m_nRefs = 0;
};

std::mutex& PinnedLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Pinned>& PinnedFiles()
{
    static std::vector<Pinned> files;
    return files;
}

// The loader's words with the library named by its path instead of the
// descriptor's name.
std::string LoaderWords(const std::string& name, const std::string& path, const char* error)
{
    std::string words = error != nullptr ? error : "";
    if (words.rfind(name + ": ", 0) == 0)
        words.erase(0, name.size() + 2);
    for (std::size_t at = words.find(name); at != std::string::npos;
         at = words.find(name, at + path.size()))
        words.replace(at, name.size(), path);
    return words.empty() ? std::string("the system's loader refused it") : words;
}

}  // namespace

PreparedLibrary::~PreparedLibrary()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

PreparedLibrary::PreparedLibrary(PreparedLibrary&& other) noexcept
    : m_strPath(std::move(other.m_strPath)),
      m_nFd(std::exchange(other.m_nFd, -1)),
      m_bOk(other.m_bOk),
      m_bDamaged(other.m_bDamaged),
      m_bUntried(other.m_bUntried),
      m_strReason(std::move(other.m_strReason))
{
}

PreparedLibrary& PreparedLibrary::operator=(PreparedLibrary&& other) noexcept
{
    if (this != &other) {
        if (m_nFd >= 0)
            ::close(m_nFd);
        m_strPath = std::move(other.m_strPath);
        m_nFd = std::exchange(other.m_nFd, -1);
        m_bOk = other.m_bOk;
        m_bDamaged = other.m_bDamaged;
        m_bUntried = other.m_bUntried;
        m_strReason = std::move(other.m_strReason);
    }
    return *this;
}

void* PreparedLibrary::Load(std::string* pWhy, int nFlags)
{
    auto fail = [pWhy](const std::string& why) -> void* {
        if (pWhy != nullptr)
            *pWhy = why;
        return nullptr;
    };
    if (!m_bOk || m_nFd < 0)
        return fail(m_bOk ? "it was loaded already" : m_strReason);
    struct stat st{};
    if (::fstat(m_nFd, &st) != 0)
        return fail("the opened file could not be looked at");
    std::lock_guard<std::mutex> hold(PinnedLock());
    std::vector<Pinned>& pinned = PinnedFiles();
    auto same = std::find_if(pinned.begin(), pinned.end(), [&st](const Pinned& p) {
        return p.m_nDevice == st.st_dev && p.m_nInode == st.st_ino;
    });
    const std::string name = DescriptorName(same != pinned.end() ? same->m_nFd : m_nFd);
    ::dlerror();
    void* library = ::dlopen(name.c_str(), nFlags);
    if (library == nullptr)
        return fail(LoaderWords(name, m_strPath, ::dlerror()));
    if (same != pinned.end()) {
        same->m_pLibrary = library;
        ++same->m_nRefs;
    } else {
        pinned.push_back({st.st_dev, st.st_ino, std::exchange(m_nFd, -1), library, 1});
    }
    return library;
}

void CloseLibrary(void* pLibrary)
{
    if (pLibrary == nullptr)
        return;
    std::lock_guard<std::mutex> hold(PinnedLock());
    ::dlclose(pLibrary);
    std::vector<Pinned>& pinned = PinnedFiles();
    auto it = std::find_if(pinned.begin(), pinned.end(), [pLibrary](const Pinned& p) {
        return p.m_pLibrary == pLibrary && p.m_nRefs > 0;
    });
    if (it == pinned.end() || --it->m_nRefs > 0)
        return;
    // Still known by its descriptor's name (not unloadable, or loaded by
    // another too): the descriptor stays.
    const std::string name = DescriptorName(it->m_nFd);
    if (void* still = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        ::dlclose(still);
        return;
    }
    ::close(it->m_nFd);
    pinned.erase(it);
}

std::vector<PreparedLibrary> PrepareLibraries(const std::vector<std::string>& paths,
                                              const std::vector<std::string>& exports,
                                              uint32_t nTimeoutMs)
{
    std::vector<PreparedLibrary> libraries(paths.size());
    std::vector<TrialRequest> requests;
    std::vector<std::size_t> probed;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        PreparedLibrary& lib = libraries[i];
        lib.m_strPath = paths[i];
        // Opened without blocking and refused unless it is a regular file:
        // a named pipe would hold the program for ever.
        std::string why;
        lib.m_nFd = crt::OpenRegularFile(paths[i], &why);
        if (lib.m_nFd < 0) {
            lib.m_strReason = why;
            continue;
        }
        // A segment past the end of a cut-short file would be mapped all the
        // same and end the program with SIGBUS at its first touch.
        const LibraryCheck check = CheckSharedLibraryDescriptor(lib.m_nFd);
        if (!check.m_bOk) {
            lib.m_strReason = check.m_strReason;
            lib.m_bDamaged = true;
            continue;
        }
        requests.push_back({lib.m_nFd, paths[i], exports});
        probed.push_back(i);
    }
    if (requests.empty())
        return libraries;
    std::string why;
    const std::string probe = LibraryProbeProgram(&why);
    if (probe.empty()) {
        for (std::size_t i : probed) {
            libraries[i].m_strReason = why + ", so it was not opened";
            libraries[i].m_bUntried = true;
        }
        return libraries;
    }
    // What the check cannot see and kills the loader or the library's
    // start-up by a signal ends the probe, not the program.
    const std::vector<TrialOpen> trials = TryOpenAllInChildren(probe, requests, nTimeoutMs);
    for (std::size_t k = 0; k < probed.size(); ++k) {
        PreparedLibrary& lib = libraries[probed[k]];
        const TrialOpen& trial = trials[k];
        lib.m_bOk = trial.Opened();
        lib.m_strReason = trial.m_strReason;
        lib.m_bDamaged = trial.m_Status == TrialOpenStatus::kSignal ||
                         trial.m_Status == TrialOpenStatus::kExportRefused;
        lib.m_bUntried = trial.m_Status == TrialOpenStatus::kNotStarted;
    }
    return libraries;
}

PreparedLibrary PrepareLibrary(const std::string& path, const std::vector<std::string>& exports,
                               uint32_t nTimeoutMs)
{
    return std::move(PrepareLibraries({path}, exports, nTimeoutMs).front());
}

std::string LoadProblem(const std::string& path, bool* pDamaged)
{
    const PreparedLibrary lib = PrepareLibrary(path);
    if (pDamaged != nullptr)
        *pDamaged = lib.Damaged();
    return lib.Problem();
}

}  // namespace libfile
