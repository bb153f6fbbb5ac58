#pragma once
// A program started as a child that is not to outlive the program that
// started it: the server front end's set-up program, the library probe.
// Each runs in a process group of its own (so that what it starts can be
// ended with it), starts with every signal's action the default and none
// blocked (whatever the starting program set for itself, SIGPIPE ignored
// included), and is ended by SIGKILL when the thread that started it ends:
// a program ended by a signal it does not catch (SIGKILL too) leaves no
// such child running behind it.
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

namespace crt {

struct ChildProgram {
    std::string sProgram;           // the file run (the PATH is not searched)
    std::vector<std::string> args;  // its arguments, its name first
    // Standard input and output (0 and 1) on /dev/null.
    bool bNullInputOutput = false;
    // Standard input (0) alone on /dev/null.
    bool bNullInput = false;
    // Descriptors placed in the child (source, target), after the above;
    // a source must not be a target of another pair.
    std::vector<std::pair<int, int>> placed;
    // A terminal whose foreground process group the child's group becomes
    // before the program runs (-1: none), see TerminalToHand.
    int nTerminal = -1;
};

// Starts the program -> 0 with *pPid, or the error number: of the process's
// making (EAGAIN at a limit on processes) or of the program's start (ENOENT,
// EACCES, ENOEXEC, ...; the child is then collected). SIGCHLD ignored in
// this program is set to its default first: the child's end is to be learnt.
int StartChildProgram(const ChildProgram& child, pid_t* pPid);

// Sets SIGCHLD to its default when it is ignored (a parent's SIG_IGN passes
// across exec): ignored, the system discards the ends of this program's
// children, and every wait for one fails with ECHILD.
void LearnChildEnds();

// The controlling terminal, when this program's process group is its
// foreground group (a program run from a shell on it) -> an open
// descriptor of it (close-on-exec) to give a child's group the terminal
// with, or -1.
int TerminalToHand();
// Whether this program's standard input is its controlling terminal while
// another process group is the terminal's foreground (a program started in
// the background, `program &`): a child reading it there would be stopped by
// SIGTTIN, in a process group no shell knows.
bool InputIsTerminalOfOthers();
// Gives the terminal's foreground back to this program's process group when
// the group nGroup still holds it or is gone (its program ended), with
// SIGTTOU held back for the call -> whether this program's group has it.
bool TakeTerminal(int nTerminal, pid_t nGroup);
// TakeTerminal, then closes nTerminal (-1: nothing).
void TakeTerminalBack(int nTerminal, pid_t nGroup);
// Gives the terminal's foreground to the process group nGroup when this
// program's group has it -> whether it was given.
bool HandTerminal(int nTerminal, pid_t nGroup);

// Notes from its making to its end each SIGCONT this program gets (a shell's
// "fg" or "bg" after the program was stopped): a program that holds a
// stopped child while it is stopped itself learns that it goes on. One at a
// time; the action before is restored at the end.
class ContinueWatch {
public:
    ContinueWatch();
    ~ContinueWatch();
    ContinueWatch(const ContinueWatch&) = delete;
    ContinueWatch& operator=(const ContinueWatch&) = delete;
    // Whether SIGCONT came since the last call (or the making).
    bool Continued();

private:
    struct sigaction m_Before {};
    unsigned m_nSeen = 0;
};

// Sets the attributes of a posix_spawn so that the program it starts has
// every signal's action the default and none blocked, whatever this program
// set for itself or was left by its parent (SIGPIPE or SIGXFSZ ignored,
// SIGHUP ignored by nohup, a blocked mask passed across exec), as a
// StartChildProgram child does. The other flags set stay.
void StartWithDefaultSignals(posix_spawnattr_t* pAttributes);

}  // namespace crt
