#pragma once
// The end of a program whose results go to standard output: what it wrote
// there must have got there, else the run fails. A full device, a closed
// pipe where SIGPIPE is ignored, or a file system that refuses the data
// only when the file is closed all lose the results silently unless the
// program looks.

namespace crt {

// Writes out what the program left in standard output's buffers (C++
// streams and C stdio) and closes it -> nStatus when everything written
// there got there; else "<pszProgram>: standard output cannot be written:
// <reason>" on standard error and nStatus, or 1 for a run that was to end
// with status 0. A program calls it last: nothing goes to standard output
// afterwards. A standard output the program found closed and never wrote
// to is no failure.
int CloseStandardOutput(const char* pszProgram, int nStatus);

}  // namespace crt
