#include "runtime/ChildProgram.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace crt {

namespace {

// The child between fork and exec: only calls that are safe after a fork in
// a program with threads (system calls), on memory made before the fork.
// Every signal is blocked as it comes here. A failure writes its error
// number to fdError.
[[noreturn]] void FailToBecome(int fdError, int nError)
{
    [[maybe_unused]] const ssize_t n = ::write(fdError, &nError, sizeof nError);
    ::_exit(127);
}

[[noreturn]] void BecomeProgram(const ChildProgram& child, char* const* argv, pid_t nParent,
                                int fdError)
{
    auto fail = [fdError](int nError) { FailToBecome(fdError, nError); };
    if (::setpgid(0, 0) != 0)
        fail(errno);
    // The child's group is not the terminal's foreground group: the call
    // would raise SIGTTOU, which is blocked here, so it is made.
    if (child.nTerminal >= 0)
        ::tcsetpgrp(child.nTerminal, ::getpid());
    if (child.bNullInputOutput || child.bNullInput) {
        const int fdNull = ::open("/dev/null", O_RDWR);
        if (fdNull < 0 || ::dup2(fdNull, 0) < 0 ||
            (child.bNullInputOutput && ::dup2(fdNull, 1) < 0))
            fail(errno);
        if (fdNull > 1)
            ::close(fdNull);
    }
    for (const auto& [from, to] : child.placed) {
        const int r = from == to ? ::fcntl(to, F_SETFD, 0) : ::dup2(from, to);
        if (r < 0)
            fail(errno);
    }
    // Ended with the thread that started it; a parent already gone (before
    // the request was made) ends it now.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() != nParent)
        ::_exit(127);
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    for (int nSignal = 1; nSignal < NSIG; ++nSignal)
        if (nSignal != SIGKILL && nSignal != SIGSTOP)
            ::sigaction(nSignal, &deflt, nullptr);  // the library's own refuse (EINVAL)
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(child.sProgram.c_str(), argv, environ);
    FailToBecome(fdError, errno);
}

}  // namespace

void LearnChildEnds()
{
    struct sigaction now {};
    if (::sigaction(SIGCHLD, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 &&
        now.sa_handler == SIG_IGN)
        std::signal(SIGCHLD, SIG_DFL);
}

int StartChildProgram(const ChildProgram& child, pid_t* pPid)
{
    LearnChildEnds();
    std::vector<char*> argv;
    for (const std::string& a : child.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child says on this pipe why its program did not start; a pipe
    // closed by the program's start says it started.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    // Above the descriptors the child places (0 to 9), so that no placing
    // closes the child's end.
    const int high[2] = {::fcntl(report[0], F_DUPFD_CLOEXEC, 10),
                         ::fcntl(report[1], F_DUPFD_CLOEXEC, 10)};
    const int nDupError = errno;
    for (int i = 0; i < 2; ++i) {
        ::close(report[i]);
        report[i] = high[i];
    }
    if (report[0] < 0 || report[1] < 0) {
        for (const int fd : report)
            if (fd >= 0)
                ::close(fd);
        return nDupError;
    }
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t nParent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        BecomeProgram(child, argv.data(), nParent, report[1]);
    }
    const int nForkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return nForkError;
    }
    int nError = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &nError, sizeof nError);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof nError) && nError != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return nError;
    }
    *pPid = pid;
    return 0;
}

int TerminalToHand()
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::tcgetpgrp(fd) != ::getpgrp()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool InputIsTerminalOfOthers()
{
    // Only the controlling terminal has a foreground group to ask for.
    const pid_t nForeground = ::tcgetpgrp(STDIN_FILENO);
    return nForeground > 0 && nForeground != ::getpgrp();
}

bool TakeTerminal(int nTerminal, pid_t nGroup)
{
    if (nTerminal < 0)
        return false;
    const pid_t nForeground = ::tcgetpgrp(nTerminal);
    const bool bGone = nForeground > 0 && ::kill(-nForeground, 0) != 0 && errno == ESRCH;
    if (nForeground == nGroup || bGone) {
        // Not in the foreground, this program's call raises SIGTTOU (which
        // would stop it) unless the signal is held back.
        sigset_t ttou, before;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::pthread_sigmask(SIG_BLOCK, &ttou, &before);
        ::tcsetpgrp(nTerminal, ::getpgrp());
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    return ::tcgetpgrp(nTerminal) == ::getpgrp();
}

void TakeTerminalBack(int nTerminal, pid_t nGroup)
{
    if (nTerminal < 0)
        return;
    TakeTerminal(nTerminal, nGroup);
    ::close(nTerminal);
}

bool HandTerminal(int nTerminal, pid_t nGroup)
{
    return nTerminal >= 0 && ::tcgetpgrp(nTerminal) == ::getpgrp() &&
           ::tcsetpgrp(nTerminal, nGroup) == 0;
}

namespace {

std::atomic<unsigned> g_nContinues{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "changed by a signal handler");

extern "C" void OnContinue(int)
{
    g_nContinues.fetch_add(1);
}

}  // namespace

ContinueWatch::ContinueWatch()
{
    m_nSeen = g_nContinues.load();
    struct sigaction action {};
    action.sa_handler = &OnContinue;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCONT, &action, &m_Before);
}

ContinueWatch::~ContinueWatch()
{
    ::sigaction(SIGCONT, &m_Before, nullptr);
}

bool ContinueWatch::Continued()
{
    const unsigned nNow = g_nContinues.load();
    const bool bContinued = nNow != m_nSeen;
    m_nSeen = nNow;
    return bContinued;
}

void StartWithDefaultSignals(posix_spawnattr_t* pAttributes)
{
    short nFlags = 0;
    posix_spawnattr_getflags(pAttributes, &nFlags);
    posix_spawnattr_setflags(
        pAttributes, static_cast<short>(nFlags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    // Every signal, those the C library keeps for itself included (sigfillset
    // leaves them out, and its start would leave them ignored in the
    // program); those that cannot have another action (SIGKILL, SIGSTOP)
    // are passed over by the start.
    sigset_t all, none;
    std::memset(&all, 0xff, sizeof all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(pAttributes, &all);
    posix_spawnattr_setsigmask(pAttributes, &none);
}

}  // namespace crt
