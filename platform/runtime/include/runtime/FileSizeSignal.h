#pragma once
// A write past the process's file-size limit (`ulimit -f`, systemd's
// LimitFSIZE=) raises SIGXFSZ, whose default action ends the program at
// once: buffered lines are lost, a temporary file stays behind and nobody is
// told. With the signal ignored the write fails with EFBIG instead, and the
// program's writers report it like a full disk and go on. Every program that
// writes files calls this first thing in main; a library (the engine's
// server library) runs in its host's process and relies on the host's call.
namespace crt {

// -> false when the signal could not be set to be ignored (errno says why).
bool FailWritesPastFileSizeLimit();

}  // namespace crt
