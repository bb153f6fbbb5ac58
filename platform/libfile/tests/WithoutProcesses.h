#pragma once
// Runs a test's part where no process can be started: in a child process
// that has become the user nobody with a limit of no processes (the limit
// binds only a user other than root; so it needs root).
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace libfile_testing {

// What `part` returned in that child, or why the child could not become
// that user.
inline std::string WithoutProcesses(const std::function<std::string()>& part)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe to the child";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "no child";
    }
    if (child == 0) {
        ::close(fds[0]);
        const rlimit none{0, 0};
        std::string said = "the child could not become a user under a limit of no processes";
        if (::setrlimit(RLIMIT_NPROC, &none) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
            said = part();
        (void)!::write(fds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return said;
}

}  // namespace libfile_testing
