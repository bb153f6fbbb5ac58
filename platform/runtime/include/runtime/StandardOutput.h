#pragma once
// The end of a program whose results go to standard output: what it wrote
// there must have got there, else the run fails. A full device, a closed
// pipe where SIGPIPE is ignored, or a file system that refuses the data
// only when the file is closed all lose the results silently unless the
// program looks.
//
// And the start of every program: standard input, output and error stay the
// program's standard descriptors even when it was started with them closed.

namespace crt {

// Called first in main, before anything opens a file: each of descriptors
// 0, 1 and 2 that is closed is taken by "/dev/null" opened as a path only
// (O_PATH), so that no file, pipe or socket of the program's own lands there
// (a stop-signal pipe on 0 and 1 would take the console or the results as
// its own bytes), and every read or write there still fails with EBADF as on
// the closed descriptor: a closed standard output is the failure it always
// was, said on standard error, whether input was closed with it or not.
// (Falls back to "/" where /dev/null is missing.)
void HoldClosedStandardDescriptors();

// Writes out what the program left in standard output's buffers (C++
// streams and C stdio) and closes it -> nStatus when everything written
// there got there; else "<pszProgram>: standard output cannot be written:
// <reason>" on standard error and nStatus, or 1 for a run that was to end
// with status 0. A program calls it last: nothing goes to standard output
// afterwards. A standard output the program found closed and never wrote
// to is no failure.
int CloseStandardOutput(const char* pszProgram, int nStatus);

}  // namespace crt
