#pragma once
// The stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT), one mechanism for
// every program. They ask a server program to end: instead of ending the
// process at once (its clients told nothing, its status death by the
// signal), they are noted here, and the program's loop ends its run the
// way it ends any run, then exits with status 0. A program that ends by
// them (a tool, the launcher) has the files it is writing removed first.
#include <chrono>
#include <string>

#include <signal.h>

namespace crt {

// The stop signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT.
sigset_t StopSignalSet();

// Notes SIGINT and SIGTERM from now on; a wait in progress is interrupted
// (no SA_RESTART). A program started with them blocked takes them all the
// same (one already pending is noted at once).
void CatchStopSignals();
// Notes SIGHUP and SIGQUIT the same way from now on: a server whose
// terminal goes, or that is told to quit, ends its run as on SIGTERM (its
// clients told) instead of dying at once. SIGHUP ignored at the start
// (nohup) stays ignored.
void CatchHangUpAndQuit();
// Takes the stop signals noted back where something else put a handler of
// its own in place since (Qt's console handler on its linuxfb, eglfs and
// vkkhrdisplay platforms, which ends the program at once with status 1):
// the program's own end wins. Called once the Qt application is made. (Qt
// restores the console it took as its platform is torn down, at the
// program's orderly end.)
void TakeBackStopSignals();
// A program that the stop signals end by their actions as its parent left
// them (the launcher, which does not note them) unblocks them at its start:
// a mask its parent blocked passes across exec and would keep them from it
// (one already pending then ends it at once). Their actions stay.
void LetStopSignalsEnd();
// Sets at a program's start what it relies on, whatever its parent left:
// SIGCHLD at its default (ignored, the ends of its children would be
// discarded and every wait for one fail), SIGPIPE ignored (a write to a
// closed pipe fails with EPIPE, which the program reports, instead of ending
// it with status 141). Its children start with every signal's default and
// none blocked (ChildProgram.h: StartChildProgram, StartWithDefaultSignals).
void SetSignalsAtStart();
// The signal that asked the run to end (0: none yet).
int StopSignal();
// A descriptor that turns readable at the first stop signal noted and stays
// so (-1 before the program notes stop signals): a wait on descriptors
// (poll) watches it to end at once at a stop, whichever thread the signal
// interrupted.
int StopSignalDescriptor();
// Waits up to nLimit for a stop signal -> the signal, 0 at the limit (at
// once when the program does not note stop signals). A thread that waits
// here while the stop signals are blocked in every other thread is the one
// the signal interrupts.
int WaitForStopSignal(std::chrono::milliseconds nLimit);

// A file that is not to outlive the program when a stop signal ends it (a
// temporary file being written): while it is held, a stop signal whose
// action is the default (see RemoveHeldFilesOnStop) or the end of a stop
// signal's grace removes it first. Fixed slots, as a signal handler may only
// read memory and unlink: more held at once than there are slots is no
// error, the extra ones are only left out. A name the slot cannot hold is
// left out too.
class FileRemovedOnStop {
public:
    FileRemovedOnStop() = default;
    ~FileRemovedOnStop();
    FileRemovedOnStop(const FileRemovedOnStop&) = delete;
    FileRemovedOnStop& operator=(const FileRemovedOnStop&) = delete;
    // Holds this name from now on (in place of the one held before).
    void Hold(const std::string& sName);

private:
    int m_nSlot = -1;
};
// From now on a stop signal whose action is the default (ending the
// program) first removes the files held, then ends the program by itself as
// it would have. One the program notes or ignores is left to the program: it
// ends its run its own way.
void RemoveHeldFilesOnStop();

// The status of a program that a stop signal's grace ended.
inline constexpr int kStopGraceStatus = 3;

// From now on a program still running nGrace after the first stop signal
// (its own end held up where it cannot look at the signal: inside Qt, which
// waits for ever on a thread it could not make, or a call that does not
// come back) ends then: "PROGRAM: did not end within N s of signal S; ending
// the program." on standard error and status kStopGraceStatus. Takes
// SIGALRM for itself.
void EndWithinGraceOfStopSignal(const char* sProgram, std::chrono::seconds nGrace);
// Begins that grace for an end that no signal asked for (the display's):
// "PROGRAM: did not end within N s of CAUSE; ending the program." at its
// end. sCause is kept, not copied. Nothing when no grace is armed.
void BeginGraceOfEnd(const char* sCause);
// Removes the files held (FileRemovedOnStop) now, for an end that no
// signal asked for and that ends the program as a stop does.
void RemoveFilesHeldOnStop();

}  // namespace crt
