#pragma once
// Why the system could not make a thread, as a sentence its user can act
// on. pthread_create (and so std::thread and QThread) answers EAGAIN both
// when a limit on processes and threads is reached (the user's ulimit -u, a
// service's TasksMax=) and when no room is left for the thread's stack,
// which under a memory limit on the process (ulimit -v) is the usual cause;
// the process's limit and size tell the two apart.
//
//     catch (const std::system_error& e)
//         -> "... cannot be made (" + e.code().message() + "). " +
//            crt::ThreadFailureCause(e.code().value())
#include <cstdint>
#include <string>

namespace crt {

// What a process has and may have, as a new thread is refused.
struct ThreadRoom {
    std::uint64_t nAddressLimit;  // bytes the process may map (UINT64_MAX: no limit)
    std::uint64_t nMapped;        // bytes it has mapped
    std::uint64_t nStack;         // a new thread's stack
};

// The process's own room, now.
ThreadRoom ProcessThreadRoom();

// The likely cause of a thread refused with nError, a sentence -> "" when
// the system's words for nError say all that is known. A memory limit is
// named when it leaves less than a new thread's stack and an allocation
// arena (64 MiB) above what is mapped.
std::string ThreadFailureCause(int nError, const ThreadRoom& room);
std::string ThreadFailureCause(int nError);  // in the process's own room

// The likely cause of a process refused with nError (fork, posix_spawn),
// a sentence -> "" when the system's words say all that is known: for
// EAGAIN the limit on processes and threads, for ENOMEM the system's memory.
std::string ProcessStartFailureCause(int nError);

}  // namespace crt
