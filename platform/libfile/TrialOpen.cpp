// The probe's start, its time limit and what its end says.
#include "libfile/TrialOpen.h"

#include "libfile/SharedLibraryCheck.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace libfile {

namespace {

constexpr const char* kProbeName = "libprobe";
// The probe's report is one short line; the loader's words are cut here.
constexpr std::size_t kReportMax = 4096;
// The descriptor the probe writes its report to.
constexpr int kReportFd = 3;

using Clock = std::chrono::steady_clock;

bool IsProgram(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string Seconds(uint32_t nMs)
{
    if (nMs % 1000 == 0)
        return std::to_string(nMs / 1000) + " s";
    return std::to_string(nMs) + " ms";
}

// The words of the loader without the path it starts them with.
std::string WithoutPath(const std::string& path, std::string words)
{
    if (words.rfind(path + ": ", 0) == 0)
        words.erase(0, path.size() + 2);
    return words;
}

// Milliseconds left until `end` (0 when past).
int MsLeft(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads the report until the probe closes its end (or the pipe fails) ->
// false when the time ran out first.
bool ReadReport(int fd, Clock::time_point end, std::string* pReport)
{
    char buffer[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MsLeft(end));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready < 0;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        if (pReport->size() < kReportMax)
            pReport->append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n),
                                                          kReportMax - pReport->size()));
    }
}

enum class WaitEnd { kEnded, kTimedOut, kLost };

// Waits for the probe up to `end`; kEnded with *pStatus, kLost when the
// system no longer knows the child (*pError: why).
WaitEnd WaitUntil(pid_t pid, Clock::time_point end, int* pStatus, int* pError)
{
    for (;;) {
        const pid_t r = ::waitpid(pid, pStatus, WNOHANG);
        if (r == pid)
            return WaitEnd::kEnded;
        if (r < 0 && errno != EINTR) {
            *pError = errno;
            return WaitEnd::kLost;
        }
        if (Clock::now() >= end)
            return WaitEnd::kTimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

std::string SignalName(int nSignal)
{
    const char* sAbbrev = sigabbrev_np(nSignal);
    if (sAbbrev == nullptr)
        return "signal " + std::to_string(nSignal);
    const char* sText = strsignal(nSignal);
    return std::string("SIG") + sAbbrev + (sText != nullptr ? std::string(" (") + sText + ")" : "");
}

std::string LibraryProbeProgram(std::string* pWhy)
{
    std::string tried;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, static_cast<std::size_t>(n));
        beside.erase(beside.rfind('/') + 1);
        beside += kProbeName;
        if (IsProgram(beside))
            return beside;
        tried = beside;
    }
#ifdef KESMIR_LIBPROBE_BUILD_PATH
    if (IsProgram(KESMIR_LIBPROBE_BUILD_PATH))
        return KESMIR_LIBPROBE_BUILD_PATH;
    tried += (tried.empty() ? "" : " nor ") + std::string(KESMIR_LIBPROBE_BUILD_PATH);
#endif
    if (pWhy != nullptr)
        *pWhy = "the library probe \"" + std::string(kProbeName) + "\" is missing (not at " +
                tried + ")";
    return "";
}

TrialOpen TryOpenInChildWith(const std::string& probe, const std::string& path,
                             uint32_t nTimeoutMs)
{
    TrialOpen out;
    auto notStarted = [&](const std::string& why) {
        out.m_Status = TrialOpenStatus::kNotStarted;
        out.m_strReason = why + ", so it was not opened";
        return out;
    };
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return notStarted(std::string("no pipe for the library probe: ") + std::strerror(errno));
    // The probe's standard streams go nowhere (a library's start-up may
    // write); its report comes on descriptor 3.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kReportFd);
    // Default signal handling and no blocked signal in the probe, whatever the
    // program set for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string fdText = std::to_string(kReportFd);
    char* argv[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(fdText.c_str()),
                    const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, probe.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return notStarted("the library probe " + probe + " could not be started: " +
                          std::strerror(spawned));
    }
    const auto end = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
    std::string report;
    const bool readAll = ReadReport(pipeFds[0], end, &report);
    ::close(pipeFds[0]);
    int status = 0, waitError = 0;
    const WaitEnd waited = readAll ? WaitUntil(pid, end, &status, &waitError) : WaitEnd::kTimedOut;
    if (waited == WaitEnd::kLost) {
        out.m_Status = TrialOpenStatus::kOtherEnd;
        out.m_strReason = "the end of the process that opened it (" + probe +
                          ") could not be learnt: " + std::strerror(waitError);
        return out;
    }
    if (waited == WaitEnd::kTimedOut) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        out.m_Status = TrialOpenStatus::kTimedOut;
        out.m_strReason = "opening it in a separate process (" + probe + ") did not end within " +
                          Seconds(nTimeoutMs) + "; that process was ended";
        return out;
    }
    if (WIFSIGNALED(status)) {
        out.m_Status = TrialOpenStatus::kSignal;
        out.m_nSignal = WTERMSIG(status);
        out.m_strReason = "opening it in a separate process ended that process by " +
                          SignalName(out.m_nSignal) +
                          ": the system's loader or the library's own start-up fails on it";
        return out;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0 && report == "opened\n") {
        out.m_Status = TrialOpenStatus::kOpened;
        return out;
    }
    if (code == 1 && report.rfind("refused ", 0) == 0) {
        std::string words = report.substr(8);
        if (!words.empty() && words.back() == '\n')
            words.pop_back();
        out.m_Status = TrialOpenStatus::kLoaderRefused;
        out.m_strLoaderText = words;
        words = WithoutPath(path, words);
        out.m_strReason = "the system's loader refused it: " +
                          (words.empty() ? std::string("no reason given") : words);
        return out;
    }
    out.m_Status = TrialOpenStatus::kOtherEnd;
    out.m_strReason = "opening it in a separate process ended that process with status " +
                      std::to_string(code) + " before the library was opened and closed";
    return out;
}

TrialOpen TryOpenInChild(const std::string& path, uint32_t nTimeoutMs)
{
    std::string why;
    const std::string probe = LibraryProbeProgram(&why);
    if (probe.empty()) {
        TrialOpen out;
        out.m_strReason = why + ", so it was not opened";
        return out;
    }
    return TryOpenInChildWith(probe, path, nTimeoutMs);
}

std::string LoadProblem(const std::string& path, bool* pDamaged)
{
    if (pDamaged != nullptr)
        *pDamaged = false;
    const LibraryCheck check = CheckSharedLibraryFile(path);
    if (!check.m_bOk) {
        if (pDamaged != nullptr)
            *pDamaged = true;
        return path + ": " + check.m_strReason;
    }
    const TrialOpen trial = TryOpenInChild(path);
    if (trial.Opened())
        return "";
    if (pDamaged != nullptr)
        *pDamaged = trial.m_Status == TrialOpenStatus::kSignal;
    return path + ": " + trial.m_strReason;
}

}  // namespace libfile
