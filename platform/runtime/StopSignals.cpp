#include "runtime/StopSignals.h"

#include "runtime/ChildProgram.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace crt {

namespace {

volatile std::sig_atomic_t g_nStopSignal = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The pipe a noted stop signal writes a byte to: its read end is the stop
// signal's descriptor (never read, so it stays readable). Made once, before
// the first signal is noted.
std::atomic<int> g_nStopRead{-1};
std::atomic<int> g_nStopWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");

void MakeStopPipe()
{
    static std::atomic<bool> s_bMade{false};
    if (s_bMade.exchange(true))
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // the waits then look at the signal alone
    g_nStopWrite.store(fds[1]);
    g_nStopRead.store(fds[0]);
}

// The files held to be removed at a stop: fixed slots, as the handler may
// only read memory and call unlink. A slot is free (0), being named (1) or
// names a file (2).
constexpr int kHeldSlots = 16;
constexpr std::size_t kHeldNameMax = 4096;
struct HeldSlot {
    std::atomic<int> nState{0};
    char sName[kHeldNameMax] = {};
};
HeldSlot g_HeldSlots[kHeldSlots];

void RemoveHeldFiles()
{
    for (HeldSlot& slot : g_HeldSlots)
        if (slot.nState.load() == 2)
            ::unlink(slot.sName);
}

// Removes the files held, then lets the signal do what it does by default:
// the program ends by it, as it would have.
extern "C" void RemoveHeldFilesAndStop(int nSignal)
{
    const int nSavedErrno = errno;
    RemoveHeldFiles();
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    ::sigaction(nSignal, &deflt, nullptr);
    // Blocked while this handler runs: delivered, with its default action,
    // as the handler returns.
    ::raise(nSignal);
    errno = nSavedErrno;
}

// The grace a program has after a stop signal (0: none armed), and the line
// that says it did not end within it: made before the signal can come, so
// that the handler only copies bytes and writes them.
std::atomic<unsigned> g_nGraceSeconds{0};
char g_sProgram[64] = {};
// What the grace counts from when no stop signal began it (null: a signal).
std::atomic<const char*> g_sGraceCause{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read by a signal handler");

void AppendNumber(char* pLine, size_t* pLength, size_t nSize, unsigned nValue)
{
    char digits[12];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0 && n < sizeof digits);
    while (n > 0 && *pLength + 1 < nSize)
        pLine[(*pLength)++] = digits[--n];
}

void AppendText(char* pLine, size_t* pLength, size_t nSize, const char* sText)
{
    for (; *sText != '\0' && *pLength + 1 < nSize; ++sText)
        pLine[(*pLength)++] = *sText;
}

extern "C" void OnGraceOver(int)
{
    char line[256];
    size_t n = 0;
    AppendText(line, &n, sizeof line, g_sProgram);
    AppendText(line, &n, sizeof line, ": did not end within ");
    AppendNumber(line, &n, sizeof line, g_nGraceSeconds.load());
    if (const char* sCause = g_sGraceCause.load(); sCause != nullptr) {
        AppendText(line, &n, sizeof line, " s of ");
        AppendText(line, &n, sizeof line, sCause);
    } else {
        AppendText(line, &n, sizeof line, " s of signal ");
        AppendNumber(line, &n, sizeof line, static_cast<unsigned>(g_nStopSignal));
    }
    AppendText(line, &n, sizeof line, "; ending the program.\n");
    RemoveHeldFiles();
    [[maybe_unused]] const ssize_t nWritten = write(STDERR_FILENO, line, n);
    _exit(kStopGraceStatus);
}

extern "C" void OnStopSignal(int nSignal)
{
    const int nSavedErrno = errno;
    const bool bFirst = g_nStopSignal == 0;
    g_nStopSignal = nSignal;
    if (const int fd = g_nStopWrite.load(); bFirst && fd >= 0) {
        const char c = 's';
        [[maybe_unused]] const ssize_t nWritten = ::write(fd, &c, 1);
    }
    errno = nSavedErrno;
    if (const unsigned nGrace = g_nGraceSeconds.load(); bFirst && nGrace != 0)
        alarm(nGrace);
}

// The signals this program notes as stops (bit n: signal n).
std::atomic<unsigned> g_nNoted{0};

// Notes the two signals as stop signals and unblocks them.
void CatchAsStops(int nFirst, int nSecond)
{
    MakeStopPipe();
    g_nNoted.fetch_or(1u << nFirst | 1u << nSecond);
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(nFirst, &action, nullptr);
    sigaction(nSecond, &action, nullptr);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, nFirst);
    sigaddset(&stops, nSecond);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

}  // namespace

void CatchStopSignals()
{
    CatchAsStops(SIGINT, SIGTERM);
}

void CatchHangUpAndQuit()
{
    // A program started with SIGHUP ignored (nohup) keeps it ignored.
    struct sigaction before {};
    sigaction(SIGHUP, nullptr, &before);
    CatchAsStops(SIGHUP, SIGQUIT);
    if (before.sa_handler == SIG_IGN) {
        std::signal(SIGHUP, SIG_IGN);
        g_nNoted.fetch_and(~(1u << SIGHUP));
    }
}

void TakeBackStopSignals()
{
    // Only the signals this program notes: one it left to its default or
    // ignores (nohup's SIGHUP) is not taken.
    for (const int nSignal : kStopSignals) {
        struct sigaction now {};
        if ((g_nNoted.load() & 1u << nSignal) == 0 || ::sigaction(nSignal, nullptr, &now) != 0 ||
            ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == &OnStopSignal))
            continue;
        struct sigaction action {};
        action.sa_handler = &OnStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(nSignal, &action, nullptr);
    }
}

void LetStopSignalsEnd()
{
    const sigset_t stops = StopSignalSet();
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

void SetSignalsAtStart()
{
    LearnChildEnds();
    std::signal(SIGPIPE, SIG_IGN);
}

void EndWithinGraceOfStopSignal(const char* sProgram, std::chrono::seconds nGrace)
{
    std::strncpy(g_sProgram, sProgram, sizeof g_sProgram - 1);
    struct sigaction action {};
    action.sa_handler = &OnGraceOver;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigset_t alarms;
    sigemptyset(&alarms);
    sigaddset(&alarms, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarms, nullptr);
    g_nGraceSeconds.store(static_cast<unsigned>(nGrace.count()));
    // A signal noted before has its grace from now.
    if (g_nStopSignal != 0)
        alarm(static_cast<unsigned>(nGrace.count()));
}

void BeginGraceOfEnd(const char* sCause)
{
    g_sGraceCause.store(sCause);
    if (const unsigned nGrace = g_nGraceSeconds.load(); nGrace != 0)
        alarm(nGrace);
}

void RemoveFilesHeldOnStop()
{
    RemoveHeldFiles();
}

int StopSignal()
{
    return g_nStopSignal;
}

sigset_t StopSignalSet()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int nSignal : kStopSignals)
        sigaddset(&stops, nSignal);
    return stops;
}

int StopSignalDescriptor()
{
    return g_nStopRead.load();
}

int WaitForStopSignal(std::chrono::milliseconds nLimit)
{
    if (g_nStopSignal != 0)
        return g_nStopSignal;
    const int nMs = static_cast<int>(std::min<long long>(nLimit.count(), 1 << 30));
    // Without the descriptor the wait ends at the limit, or earlier when the
    // signal interrupts this thread.
    pollfd stop{g_nStopRead.load(), POLLIN, 0};
    ::poll(stop.fd >= 0 ? &stop : nullptr, stop.fd >= 0 ? 1 : 0, nMs > 0 ? nMs : 0);
    return g_nStopSignal;
}

FileRemovedOnStop::~FileRemovedOnStop()
{
    if (m_nSlot >= 0)
        g_HeldSlots[m_nSlot].nState.store(0);
}

void FileRemovedOnStop::Hold(const std::string& sName)
{
    if (sName.size() >= kHeldNameMax) {
        if (m_nSlot >= 0)  // the name held before is no longer the file
            g_HeldSlots[m_nSlot].nState.store(1);
        return;
    }
    for (int i = 0; i < kHeldSlots && m_nSlot < 0; ++i) {
        int nFree = 0;
        if (g_HeldSlots[i].nState.compare_exchange_strong(nFree, 1))
            m_nSlot = i;
    }
    if (m_nSlot < 0)
        return;
    HeldSlot& slot = g_HeldSlots[m_nSlot];
    slot.nState.store(1);  // the handler passes it by while it is named
    std::memcpy(slot.sName, sName.c_str(), sName.size() + 1);
    slot.nState.store(2);
}

void RemoveHeldFilesOnStop()
{
    for (const int nSignal : kStopSignals) {
        struct sigaction old {};
        if (::sigaction(nSignal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
            old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = &RemoveHeldFilesAndStop;
        action.sa_mask = StopSignalSet();
        ::sigaction(nSignal, &action, nullptr);
    }
}

}  // namespace crt
