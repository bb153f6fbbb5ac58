#include "runtime/StopSignals.h"

#include <csignal>

namespace crt {

namespace {

volatile std::sig_atomic_t g_nStopSignal = 0;

extern "C" void OnStopSignal(int nSignal)
{
    g_nStopSignal = nSignal;
}

// Notes the two signals as stop signals and unblocks them.
void CatchAsStops(int nFirst, int nSecond)
{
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
    if (before.sa_handler == SIG_IGN)
        std::signal(SIGHUP, SIG_IGN);
}

int StopSignal()
{
    return g_nStopSignal;
}

}  // namespace crt
