#include "runtime/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace crt {

void HoldClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as those below it are open.
        int nHeld = ::open("/dev/null", O_PATH);
        if (nHeld < 0)
            nHeld = ::open("/", O_PATH);
        if (nHeld >= 0 && nHeld != fd) {
            ::dup2(nHeld, fd);
            ::close(nHeld);
        }
    }
}

int CloseStandardOutput(const char* pszProgram, int nStatus)
{
    // std::cout writes through to stdout (synchronised with stdio), so its
    // failed writes show in stdout's error flag as well as its own.
    std::cout.flush();
    const bool bStreamFailed = std::cout.bad();
    // A write that failed earlier leaves its bytes in the buffer: flushing
    // again fails again and tells why.
    errno = 0;
    int nError = std::fflush(stdout) == EOF ? errno : 0;
    const bool bFailed = bStreamFailed || nError != 0 || std::ferror(stdout) != 0;
    // A write that failed at an explicit flush took its bytes, and its
    // reason, with it: an empty write still tells why where the output
    // refuses every write (a full device, a closed descriptor), and a pipe
    // whose reader is gone shows an error state.
    if (bFailed && nError == 0) {
        pollfd p{STDOUT_FILENO, 0, 0};
        if (::write(STDOUT_FILENO, "", 0) < 0)
            nError = errno;
        else if (::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0)
            nError = EPIPE;
    }
    // Some file systems report a write that did not get there only at the
    // close. A descriptor that was closed from the start (EBADF) and never
    // written to lost nothing.
    errno = 0;
    if (std::fclose(stdout) == EOF && nError == 0 && (bFailed || errno != EBADF))
        nError = errno;
    if (!bFailed && nError == 0)
        return nStatus;
    std::fprintf(stderr, "%s: standard output cannot be written: %s\n", pszProgram,
                 nError != 0 ? std::strerror(nError) : "a write to it failed");
    return nStatus == 0 ? 1 : nStatus;
}

}  // namespace crt
