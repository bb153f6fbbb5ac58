// The probe's start, its time limit and what its end says.
#include "libfile/TrialOpen.h"

#include "runtime/ChildProgram.h"
#include "runtime/RegularFile.h"
#include "runtime/StopSignals.h"
#include "runtime/ThreadFailure.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace libfile {

namespace {

constexpr const char* kProbeName = "libprobe";
// The probe's report is one short line; the loader's words are cut here.
constexpr std::size_t kReportMax = 4096;
// The descriptors the probe writes its report to and opens the library from.
constexpr int kReportFd = 3;
constexpr int kLibraryFd = 4;
// The name under which the probe opens the library it inherits.
const std::string kProbeLibraryName = "/proc/self/fd/" + std::to_string(kLibraryFd);
// How often the wait looks at a probe whose end it cannot watch through a
// process descriptor.
constexpr int kPollMs = 10;
// At most this many reads of a pipe after its probe ended (a process the
// library started and that left the probe's group may still write).
constexpr int kDrainReads = 16;

using Clock = std::chrono::steady_clock;

bool IsProgram(const std::string& path)
{
    struct stat st{};
    // Judged as the start will judge it: by the effective user (a program
    // whose effective user is not its real one is refused nothing it may run).
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string Seconds(uint32_t nMs)
{
    if (nMs % 1000 == 0)
        return std::to_string(nMs / 1000) + " s";
    return std::to_string(nMs) + " ms";
}

// The probe's words with the library named by its path: without the name
// it starts them with, and with every other mention of the name the probe
// opened it by replaced with the path.
std::string InTermsOf(const std::string& path, std::string words)
{
    if (words.rfind(kProbeLibraryName + ": ", 0) == 0)
        words.erase(0, kProbeLibraryName.size() + 2);
    for (std::size_t at = words.find(kProbeLibraryName); at != std::string::npos;
         at = words.find(kProbeLibraryName, at + path.size()))
        words.replace(at, kProbeLibraryName.size(), path);
    return words;
}

// What the probe wrote on standard error as one line of at most
// kProbeOutputMax bytes: line ends become spaces, other control bytes "?".
std::string OneLine(const std::string& path, const std::string& raw)
{
    std::string line;
    for (char c : InTermsOf(path, raw)) {
        const bool space = c == '\n' || c == '\r' || c == '\t';
        if (space && (line.empty() || line.back() == ' '))
            continue;
        line += space ? ' ' : (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    if (line.size() > kProbeOutputMax) {
        line.resize(kProbeOutputMax);
        line += "...";
    }
    return line;
}

// Milliseconds left until `end` (0 when past).
int MsLeft(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A descriptor copied to 10 or above (so that placing the probe's
// descriptors 2 to 4 never overwrites another source); the original closed
// when asked.
int High(int fd, bool closeOriginal)
{
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    if (closeOriginal)
        ::close(fd);
    return high;
}

// One probe at work.
struct Run {
    pid_t m_nPid = -1;
    int m_nPidFd = -1;   // the process descriptor (-1: polled)
    int m_nReport = -1;  // read ends of the report pipe and of standard error
    int m_nOutput = -1;
    std::string m_strReport;
    std::string m_strOutput;
    bool m_bEnded = false;
    bool m_bLost = false;
    int m_nLostErrno = 0;
    int m_nStatus = 0;
    TrialOpen m_Result;  // kNotStarted with its reason when it never ran
};

void CloseFd(int* fd)
{
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
}

// One read of the pipe into `text` (kept up to `max` bytes, the rest
// dropped) -> false at its end or on an error (the pipe is then closed).
bool ReadSome(int* fd, std::string* text, std::size_t max)
{
    char buffer[4096];
    const ssize_t n = ::read(*fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return errno == EINTR;
    if (n <= 0) {
        CloseFd(fd);
        return false;
    }
    if (text->size() < max)
        text->append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), max - text->size()));
    return true;
}

void Drain(int* fd, std::string* text, std::size_t max)
{
    for (int i = 0; i < kDrainReads && *fd >= 0 && ReadSome(fd, text, max); ++i) {
    }
    CloseFd(fd);
}

// Starts the probe on one request; on failure m_Result says why.
Run Start(const std::string& probe, const TrialRequest& request)
{
    Run run;
    auto notStarted = [&](const std::string& why, const std::string& after = "") {
        run.m_Result.m_Status = TrialOpenStatus::kNotStarted;
        run.m_Result.m_strReason =
            why + ", so it was not opened" + (after.empty() ? "" : "." + after);
        return std::move(run);
    };
    int reportPipe[2], outputPipe[2];
    if (::pipe2(reportPipe, O_CLOEXEC) != 0)
        return notStarted(std::string("no pipe for the library probe: ") + std::strerror(errno));
    if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(reportPipe[0]);
        ::close(reportPipe[1]);
        return notStarted(std::string("no pipe for the library probe: ") + std::strerror(error));
    }
    run.m_nReport = reportPipe[0];
    run.m_nOutput = outputPipe[0];
    ::fcntl(run.m_nReport, F_SETFL, O_NONBLOCK);
    ::fcntl(run.m_nOutput, F_SETFL, O_NONBLOCK);
    const int reportFd = High(reportPipe[1], true);
    const int outputFd = High(outputPipe[1], true);
    const int libraryFd = High(request.m_nFd, false);
    if (reportFd < 0 || outputFd < 0 || libraryFd < 0) {
        const int error = errno;
        for (int fd : {reportFd, outputFd, libraryFd})
            if (fd >= 0)
                ::close(fd);
        CloseFd(&run.m_nReport);
        CloseFd(&run.m_nOutput);
        return notStarted(std::string("no descriptor for the library probe: ") +
                          std::strerror(error));
    }
    // Standard input and output go nowhere; standard error comes back (the
    // loader's words when one of its own checks fails), the report on
    // descriptor 3, the library on 4. Default signal handling and no blocked
    // signal in the probe, whatever the program set for itself; a process
    // group of its own, so that what the library starts is ended with it;
    // and it ends with the program, also one ended by SIGKILL.
    crt::ChildProgram child;
    child.sProgram = probe;
    child.args = {probe, std::to_string(kReportFd), kProbeLibraryName};
    child.args.insert(child.args.end(), request.m_Exports.begin(), request.m_Exports.end());
    child.bNullInputOutput = true;
    child.placed = {{outputFd, 2}, {reportFd, kReportFd}, {libraryFd, kLibraryFd}};
    const int spawned = crt::StartChildProgram(child, &run.m_nPid);
    ::close(reportFd);
    ::close(outputFd);
    ::close(libraryFd);
    if (spawned != 0) {
        run.m_nPid = -1;
        CloseFd(&run.m_nReport);
        CloseFd(&run.m_nOutput);
        // A probe that could not be made says nothing of the library: the
        // likely cause is named (a limit on processes).
        const std::string cause = crt::ProcessStartFailureCause(spawned);
        return notStarted("the library probe " + probe + " could not be started: " +
                              std::strerror(spawned),
                          cause.empty() ? "" : " " + cause);
    }
#ifdef SYS_pidfd_open
    run.m_nPidFd = static_cast<int>(::syscall(SYS_pidfd_open, run.m_nPid, 0));
    if (run.m_nPidFd >= 0)
        ::fcntl(run.m_nPidFd, F_SETFD, FD_CLOEXEC);
#endif
    return run;
}

// Ends the probe's group (also what the library started in it) and the
// probe, and collects the probe's status.
void EndGroupAndReap(Run* run)
{
    ::kill(-run->m_nPid, SIGKILL);
    ::kill(run->m_nPid, SIGKILL);
    while (::waitpid(run->m_nPid, &run->m_nStatus, 0) < 0 && errno == EINTR) {
    }
}

// Whether the probe has ended; it is then reaped, its group ended first
// (while the probe, not yet reaped, keeps its number from being reused).
bool CheckEnded(Run* run)
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(run->m_nPid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == EINTR)
            return false;
        run->m_bLost = true;
        run->m_nLostErrno = errno;
    } else if (info.si_pid != run->m_nPid) {
        return false;
    } else {
        ::kill(-run->m_nPid, SIGKILL);
        while (::waitpid(run->m_nPid, &run->m_nStatus, 0) < 0 && errno == EINTR) {
        }
    }
    run->m_bEnded = true;
    Drain(&run->m_nReport, &run->m_strReport, kReportMax);
    Drain(&run->m_nOutput, &run->m_strOutput, kProbeOutputMax * 4);
    CloseFd(&run->m_nPidFd);
    return true;
}

// Why a probe was ended before its own end.
enum class CutShort { kNo, kTimedOut, kStopped };

// Waits for every started probe until the deadline or a stop signal,
// reading their pipes; those still running then are killed with their
// groups (-> why in *pCut).
void WaitAll(std::vector<Run>& runs, Clock::time_point end, std::vector<CutShort>* pCut)
{
    for (;;) {
        std::vector<pollfd> watched;
        std::vector<std::pair<std::size_t, int>> owners;  // run, 0 pid, 1 report, 2 output
        bool polledOnly = false;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            Run& run = runs[i];
            if (run.m_nPid < 0 || run.m_bEnded || CheckEnded(&run))
                continue;
            if (run.m_nPidFd >= 0) {
                watched.push_back({run.m_nPidFd, POLLIN, 0});
                owners.emplace_back(i, 0);
            } else {
                polledOnly = true;
            }
            if (run.m_nReport >= 0) {
                watched.push_back({run.m_nReport, POLLIN, 0});
                owners.emplace_back(i, 1);
            }
            if (run.m_nOutput >= 0) {
                watched.push_back({run.m_nOutput, POLLIN, 0});
                owners.emplace_back(i, 2);
            }
        }
        const bool anyRunning = std::any_of(runs.begin(), runs.end(), [](const Run& r) {
            return r.m_nPid >= 0 && !r.m_bEnded;
        });
        if (!anyRunning)
            return;
        const int left = MsLeft(end);
        // A stop signal ends the program at once: no probe is left running
        // behind it, and none is waited for.
        const bool stopped = crt::StopSignal() != 0;
        if (left == 0 || stopped) {
            for (std::size_t i = 0; i < runs.size(); ++i) {
                Run& run = runs[i];
                if (run.m_nPid < 0 || run.m_bEnded)
                    continue;
                EndGroupAndReap(&run);
                run.m_bEnded = true;
                (*pCut)[i] = stopped ? CutShort::kStopped : CutShort::kTimedOut;
                CloseFd(&run.m_nReport);
                CloseFd(&run.m_nOutput);
                CloseFd(&run.m_nPidFd);
            }
            return;
        }
        // The stop signal's descriptor wakes the wait whichever thread the
        // signal interrupted; without it, the wait looks in slices.
        const int stopFd = crt::StopSignalDescriptor();
        if (stopFd >= 0) {
            watched.push_back({stopFd, POLLIN, 0});
            owners.emplace_back(runs.size(), 3);
        }
        const int wait = polledOnly || stopFd < 0 ? std::min(left, kPollMs) : left;
        const int ready = ::poll(watched.data(), watched.size(), wait);
        if (ready <= 0)
            continue;
        for (std::size_t k = 0; k < watched.size(); ++k) {
            if (watched[k].revents == 0 || owners[k].second == 3)
                continue;
            Run& run = runs[owners[k].first];
            if (owners[k].second == 1 && run.m_nReport >= 0)
                ReadSome(&run.m_nReport, &run.m_strReport, kReportMax);
            else if (owners[k].second == 2 && run.m_nOutput >= 0)
                ReadSome(&run.m_nOutput, &run.m_strOutput, kProbeOutputMax * 4);
        }
    }
}

// What the probe's end says.
TrialOpen Verdict(const std::string& probe, const TrialRequest& request, const Run& run,
                  CutShort cut, uint32_t nTimeoutMs)
{
    TrialOpen out;
    out.m_strOutput = OneLine(request.m_strPath, run.m_strOutput);
    // What the probe wrote, when it wrote something, after a reason.
    const std::string wrote =
        out.m_strOutput.empty() ? std::string() : "; it wrote: " + out.m_strOutput;
    if (run.m_bLost) {
        out.m_Status = TrialOpenStatus::kOtherEnd;
        out.m_strReason = "the end of the process that opened it (" + probe +
                          ") could not be learnt: " + std::strerror(run.m_nLostErrno);
        return out;
    }
    if (cut == CutShort::kStopped) {
        out.m_Status = TrialOpenStatus::kStopped;
        out.m_strReason = "opening it in a separate process (" + probe +
                          ") was cut short by signal " + std::to_string(crt::StopSignal()) +
                          ", which ends the program; that process was ended";
        return out;
    }
    if (cut == CutShort::kTimedOut) {
        out.m_Status = TrialOpenStatus::kTimedOut;
        out.m_strReason = "opening it in a separate process (" + probe + ") did not end within " +
                          Seconds(nTimeoutMs) + "; that process was ended" + wrote;
        return out;
    }
    const int status = run.m_nStatus;
    if (WIFSIGNALED(status)) {
        out.m_Status = TrialOpenStatus::kSignal;
        out.m_nSignal = WTERMSIG(status);
        out.m_strReason = "opening it in a separate process ended that process by " +
                          SignalName(out.m_nSignal) +
                          ": the system's loader or the library's own start-up fails on it" + wrote;
        return out;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string& report = run.m_strReport;
    if (code == 0 && report == "opened\n") {
        out.m_Status = TrialOpenStatus::kOpened;
        return out;
    }
    std::string words = report;
    if (!words.empty() && words.back() == '\n')
        words.pop_back();
    if (code == 1 && report.rfind("refused ", 0) == 0) {
        words = words.substr(8);
        out.m_Status = TrialOpenStatus::kLoaderRefused;
        out.m_strLoaderText = InTermsOf(request.m_strPath, words);
        words = InTermsOf(request.m_strPath, words);
        out.m_strReason = "the system's loader refused it: " +
                          (words.empty() ? std::string("no reason given") : words);
        return out;
    }
    if (code == 3 && report.rfind("export ", 0) == 0) {
        words = words.substr(7);
        const std::size_t space = words.find(' ');
        out.m_Status = TrialOpenStatus::kExportRefused;
        out.m_strReason = "damaged: its export \"" + words.substr(0, space) + "\" " +
                          (space == std::string::npos ? std::string() : words.substr(space + 1)) +
                          ", so it cannot be called";
        return out;
    }
    out.m_Status = TrialOpenStatus::kOtherEnd;
    out.m_strReason = "opening it in a separate process ended that process with status " +
                      std::to_string(code) + " before the library was opened and closed" + wrote;
    return out;
}

std::atomic<uint32_t> s_nLimitMs{kTrialOpenTimeoutMs};

}  // namespace

uint32_t TrialOpenLimitMs()
{
    return s_nLimitMs.load();
}

void SetTrialOpenLimitMs(uint32_t nMs)
{
    s_nLimitMs.store(nMs);
}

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

std::vector<TrialOpen> TryOpenAllInChildren(const std::string& probe,
                                            const std::vector<TrialRequest>& requests,
                                            uint32_t nTimeoutMs)
{
    std::vector<Run> runs;
    runs.reserve(requests.size());
    for (const TrialRequest& request : requests)
        runs.push_back(Start(probe, request));
    std::vector<CutShort> cut(runs.size(), CutShort::kNo);
    WaitAll(runs, Clock::now() + std::chrono::milliseconds(nTimeoutMs), &cut);
    std::vector<TrialOpen> results;
    results.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
        results.push_back(runs[i].m_nPid < 0
                              ? runs[i].m_Result
                              : Verdict(probe, requests[i], runs[i], cut[i], nTimeoutMs));
    return results;
}

TrialOpen TryOpenInChildWith(const std::string& probe, const std::string& path,
                             uint32_t nTimeoutMs)
{
    std::string why;
    const int fd = crt::OpenRegularFile(path, &why);
    if (fd < 0) {
        TrialOpen out;
        out.m_strReason = why + ", so it was not opened";
        return out;
    }
    TrialRequest request;
    request.m_nFd = fd;
    request.m_strPath = path;
    TrialOpen out = TryOpenAllInChildren(probe, {request}, nTimeoutMs).front();
    ::close(fd);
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

}  // namespace libfile
