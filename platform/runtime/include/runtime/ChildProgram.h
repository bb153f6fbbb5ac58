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

#include <sys/types.h>

namespace crt {

struct ChildProgram {
    std::string sProgram;           // the file run (the PATH is not searched)
    std::vector<std::string> args;  // its arguments, its name first
    // Standard input and output (0 and 1) on /dev/null.
    bool bNullInputOutput = false;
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
// Gives the terminal's foreground back to this program's process group when
// the group nGroup still holds it or is gone (its program ended), with
// SIGTTOU held back for the call, and closes nTerminal (-1: nothing).
void TakeTerminalBack(int nTerminal, pid_t nGroup);

}  // namespace crt
