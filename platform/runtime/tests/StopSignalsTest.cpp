#include "runtime/StopSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The file the stuck program is writing (held to be removed at a stop).
std::string HeldFileName()
{
    return (std::filesystem::temp_directory_path() /
            ("stop_signals_held_" + std::to_string(getpid()) + ".tmp"))
        .string();
}

// The forked child: a program whose end is held up where it cannot look at
// the stop signal. It notes the stop signals, holds a file it writes, arms a
// grace of 1 s, says on fdReady that it did, and then waits without ever
// looking. bSignalFirst: the signal comes before the grace is armed. sCause
// (when given): no signal, an end of that cause begins the grace.
[[noreturn]] void RunStuckProgram(int fdReady, int fdError, bool bSignalFirst,
                                  const std::string& sHeld, const char* sCause)
{
    dup2(fdError, STDERR_FILENO);
    crt::FileRemovedOnStop held;
    held.Hold(sHeld);
    close(open(sHeld.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    crt::CatchStopSignals();
    if (bSignalFirst)
        raise(SIGTERM);
    crt::EndWithinGraceOfStopSignal("stuck", std::chrono::seconds(1));
    if (sCause != nullptr)
        crt::BeginGraceOfEnd(sCause);
    [[maybe_unused]] const ssize_t nWritten = write(fdReady, "r", 1);
    for (;;)
        pause();
}

struct Ending {
    bool bEnded = false;
    int nStatus = 0;
    double fSeconds = 0;  // from the signal (or from the fork when the child sends it itself)
    std::string sSaid;    // the child's standard error
    bool bHeldLeft = false;  // the file it held is still there
};

// Forks the stuck program, sends it nSignal once it is ready (0: it raised
// SIGTERM itself, or began the grace for sCause) and waits for its end at
// most 20 s, then kills it.
Ending EndStuckProgram(int nSignal, const char* sCause)
{
    Ending e;
    int ready[2], error[2];
    if (pipe(ready) != 0 || pipe(error) != 0)
        return e;
    const Clock::time_point forked = Clock::now();
    const std::string sHeld = HeldFileName();
    const pid_t pid = fork();
    if (pid == 0)
        RunStuckProgram(ready[1], error[1], nSignal == 0 && sCause == nullptr, sHeld, sCause);
    close(ready[1]);
    close(error[1]);
    if (pid < 0)
        return e;
    char c = 0;
    [[maybe_unused]] const ssize_t nRead = read(ready[0], &c, 1);
    close(ready[0]);
    const Clock::time_point sent = nSignal != 0 ? Clock::now() : forked;
    if (nSignal != 0)
        kill(pid, nSignal);
    int nStatus = 0;
    for (int i = 0; i < 2000 && !e.bEnded; ++i) {
        e.bEnded = waitpid(pid, &nStatus, WNOHANG) == pid;
        if (!e.bEnded)
            usleep(10 * 1000);
    }
    e.fSeconds = std::chrono::duration<double>(Clock::now() - sent).count();
    if (!e.bEnded) {
        kill(pid, SIGKILL);
        waitpid(pid, &nStatus, 0);
    }
    e.nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    char buffer[512];
    for (ssize_t n = 0; (n = read(error[0], buffer, sizeof buffer)) > 0;)
        e.sSaid.append(buffer, static_cast<size_t>(n));
    close(error[0]);
    e.bHeldLeft = access(sHeld.c_str(), F_OK) == 0;
    unlink(sHeld.c_str());
    return e;
}

// A program that cannot look at the stop signal (stuck inside a library or
// a call that does not come back) ends its grace after the first stop
// signal: the line names it and the signal, the status is kStopGraceStatus,
// and the file it was writing is removed. A signal that came before the
// grace was armed has its grace from then. An end that no signal asked for
// (the display's) has the same grace, its line naming it.
TEST(StopSignals, AProgramThatDoesNotLookEndsAtTheEndOfItsGrace)
{
    struct Case {
        const char* name;
        int nSignal;  // 0: SIGTERM raised before the grace is armed, or sCause
        const char* sSaid;
        const char* sCause = nullptr;
    };
    const std::vector<Case> cases = {
        {"SIGTERM", SIGTERM, "stuck: did not end within 1 s of signal 15; ending the program.\n"},
        {"SIGINT", SIGINT, "stuck: did not end within 1 s of signal 2; ending the program.\n"},
        {"SIGTERM before the grace", 0,
         "stuck: did not end within 1 s of signal 15; ending the program.\n"},
        {"the display's end", 0,
         "stuck: did not end within 1 s of the display's end; ending the program.\n",
         "the display's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ending e = EndStuckProgram(c.nSignal, c.sCause);
        ASSERT_TRUE(e.bEnded) << "still running 20 s after the signal";
        EXPECT_EQ(e.nStatus, crt::kStopGraceStatus);
        EXPECT_EQ(e.sSaid, c.sSaid);
        EXPECT_FALSE(e.bHeldLeft) << "the file it was writing is left";
        // Not before its grace; well within the wait on a busy machine.
        EXPECT_GE(e.fSeconds, 0.9);
        EXPECT_LT(e.fSeconds, 15.0);
    }
}

// A handler put in place for a stop signal after the program noted it (a Qt
// platform's console handler, which ends the program at once with status 1)
// gives way to the program's own once taken back: the signal is noted and
// the program ends its own way. SIGHUP ignored at the start (nohup) stays
// ignored.
extern "C" void EndAtOnce(int)
{
    _exit(1);
}

TEST(StopSignals, TakenBackFromAHandlerPutInPlaceSince)
{
    for (const int nSignal : {SIGINT, SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(nSignal);
        const pid_t pid = fork();
        if (pid == 0) {
            std::signal(SIGHUP, SIG_IGN);
            crt::CatchStopSignals();
            crt::CatchHangUpAndQuit();
            for (const int n : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                std::signal(n, &EndAtOnce);
            crt::TakeBackStopSignals();
            struct sigaction hup {};
            sigaction(SIGHUP, nullptr, &hup);
            raise(nSignal);
            _exit(crt::StopSignal() != nSignal ? 2 : hup.sa_handler != &EndAtOnce ? 3 : 0);
        }
        ASSERT_GT(pid, 0);
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        // 1: the other handler ended it; 3: SIGHUP, ignored at the start, was taken.
        EXPECT_TRUE(WIFEXITED(nStatus)) << nStatus;
        EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    }
}

}  // namespace
