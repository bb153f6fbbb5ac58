#include "runtime/StandardOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child that closes the descriptors: what HoldClosedStandardDescriptors
// leaves -> 0 when every check holds, else the number of the first that
// failed.
int ChildWithClosed(const std::vector<int>& closed)
{
    int flags[3];
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        flags[fd] = ::fcntl(fd, F_GETFL);
    for (const int fd : closed)
        ::close(fd);
    crt::HoldClosedStandardDescriptors();
    // The program's own files never take a standard number.
    int fds[2];
    if (::pipe(fds) != 0 || fds[0] <= STDERR_FILENO || fds[1] <= STDERR_FILENO)
        return 10;
    for (const int fd : closed) {
        char c = 0;
        errno = 0;
        if (::read(fd, &c, 1) != -1 || errno != EBADF)
            return 20 + fd;
        errno = 0;
        if (::write(fd, "x", 1) != -1 || errno != EBADF)
            return 30 + fd;
    }
    // The open ones are left as they were.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        bool bClosed = false;
        for (const int c : closed)
            bClosed = bClosed || c == fd;
        if (!bClosed && ::fcntl(fd, F_GETFL) != flags[fd])
            return 40 + fd;
    }
    return 0;
}

// A program started with some of its standard descriptors closed (`<&- >&-`)
// keeps them closed to reads and writes, and its own files (a stop-signal
// pipe) land elsewhere: before, the pipe took 0 and 1 and the console went
// into it.
TEST(StandardDescriptors, ClosedOnesStayClosedAndTakeNoFileOfTheProgram)
{
    const std::vector<std::vector<int>> cases = {{0, 1}, {1}, {0}, {2}, {0, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        std::string sCase;
        for (const int fd : closed)
            sCase += std::to_string(fd) + " ";
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            ::_exit(ChildWithClosed(closed));
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "closed: " << sCase;
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "closed: " << sCase << "(10: a pipe took a standard number; 2n, 3n: a read or "
            << "write of n did not fail with EBADF; 4n: n open before, not now)";
    }
}

}  // namespace
