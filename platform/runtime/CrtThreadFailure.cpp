#include "runtime/ThreadFailure.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace crt {

namespace {

// The address-space reservation of a thread's allocation arena (glibc's
// largest heap on a 64-bit system).
constexpr std::uint64_t kArenaBytes = 64ull << 20;

// The process's mapped bytes from /proc/self/statm (its first number, in
// pages) -> 0 when it cannot be read. Read without allocating: the caller
// may be short of memory.
std::uint64_t MappedBytes()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[64] = {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    const unsigned long long nPages = std::strtoull(buffer, nullptr, 10);
    const long nPageBytes = ::sysconf(_SC_PAGESIZE);
    return nPageBytes > 0 ? nPages * static_cast<std::uint64_t>(nPageBytes) : 0;
}

}  // namespace

ThreadRoom ProcessThreadRoom()
{
    ThreadRoom room{UINT64_MAX, MappedBytes(), 8ull << 20};
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        room.nAddressLimit = limit.rlim_cur;
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) == 0) {
        std::size_t nStack = 0;
        if (::pthread_attr_getstacksize(&attributes, &nStack) == 0 && nStack > 0)
            room.nStack = nStack;
        ::pthread_attr_destroy(&attributes);
    }
    return room;
}

std::string ThreadFailureCause(int nError, const ThreadRoom& room)
{
    const bool bMemoryLimit = room.nAddressLimit != UINT64_MAX &&
                              (room.nMapped >= room.nAddressLimit ||
                               room.nAddressLimit - room.nMapped < room.nStack + kArenaBytes);
    if ((nError == EAGAIN || nError == ENOMEM) && bMemoryLimit)
        return "A memory limit on the process (ulimit -v, LimitAS=) may be too low.";
    return ProcessStartFailureCause(nError);
}

std::string ProcessStartFailureCause(int nError)
{
    if (nError == EAGAIN)
        return "A limit on processes and threads may be reached: the user's (ulimit -u, "
               "LimitNPROC=), the service's (TasksMax=) or the system's (kernel.threads-max).";
    if (nError == ENOMEM)
        return "The system may be out of memory.";
    return "";
}

std::string ThreadFailureCause(int nError)
{
    return ThreadFailureCause(nError, ProcessThreadRoom());
}

}  // namespace crt
