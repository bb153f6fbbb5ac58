#include "runtime/StopSignals.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace crt {

namespace {

volatile std::sig_atomic_t g_nStopSignal = 0;

// The grace a program has after a stop signal (0: none armed), and the line
// that says it did not end within it: made before the signal can come, so
// that the handler only copies bytes and writes them.
std::atomic<unsigned> g_nGraceSeconds{0};
char g_sProgram[64] = {};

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
    AppendText(line, &n, sizeof line, " s of signal ");
    AppendNumber(line, &n, sizeof line, static_cast<unsigned>(g_nStopSignal));
    AppendText(line, &n, sizeof line, "; ending the program.\n");
    [[maybe_unused]] const ssize_t nWritten = write(STDERR_FILENO, line, n);
    _exit(kStopGraceStatus);
}

extern "C" void OnStopSignal(int nSignal)
{
    const bool bFirst = g_nStopSignal == 0;
    g_nStopSignal = nSignal;
    if (const unsigned nGrace = g_nGraceSeconds.load(); bFirst && nGrace != 0)
        alarm(nGrace);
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

int StopSignal()
{
    return g_nStopSignal;
}

}  // namespace crt
