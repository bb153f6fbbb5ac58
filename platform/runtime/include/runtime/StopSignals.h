#pragma once
// SIGINT and SIGTERM ask a server program to end: instead of ending the
// process at once (its clients told nothing, its status death by the
// signal), they are noted here, and the program's loop ends its run the
// way it ends any run, then exits with status 0.
#include <chrono>

namespace crt {

// Notes SIGINT and SIGTERM from now on; a wait in progress is interrupted
// (no SA_RESTART). A program started with them blocked takes them all the
// same (one already pending is noted at once).
void CatchStopSignals();
// Notes SIGHUP and SIGQUIT the same way from now on: a server whose
// terminal goes, or that is told to quit, ends its run as on SIGTERM (its
// clients told) instead of dying at once. SIGHUP ignored at the start
// (nohup) stays ignored.
void CatchHangUpAndQuit();
// The signal that asked the run to end (0: none yet).
int StopSignal();

// The status of a program that a stop signal's grace ended.
inline constexpr int kStopGraceStatus = 3;

// From now on a program still running nGrace after the first stop signal
// (its own end held up where it cannot look at the signal: inside Qt, which
// waits for ever on a thread it could not make, or a call that does not
// come back) ends then: "PROGRAM: did not end within N s of signal S; ending
// the program." on standard error and status kStopGraceStatus. Takes
// SIGALRM for itself.
void EndWithinGraceOfStopSignal(const char* sProgram, std::chrono::seconds nGrace);

}  // namespace crt
