#pragma once
// Runs a test's part where no process can be started: in a child process
// that has become the user nobody with a limit of no processes (the limit
// binds only a user other than root; so it needs root). The child keeps
// root's access to files (its file-system user stays root): the build folder
// may lie where only its owner may go (a clone in a folder of mkdtemp's),
// and the part reads the libraries and looks for the probe there.
#include <functional>
#include <string>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace libfile_testing {

// What `part` returned in that child, or why the child could not become
// that user. `asRoot`, when given, runs first in the child, still root, and
// returns why it could not do its part ("" when it did).
inline std::string WithoutProcesses(const std::function<std::string()>& part,
                                    const std::function<std::string()>& asRoot = {})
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
        std::string said = asRoot ? asRoot() : std::string();
        if (!said.empty()) {
            (void)!::write(fds[1], said.data(), said.size());
            ::_exit(0);
        }
        said = "the child could not become a user under a limit of no processes";
        // Real and effective user nobody, root kept as the saved one so that
        // the file-system user may stay root.
        if (::setrlimit(RLIMIT_NPROC, &none) == 0 && ::setgid(65534) == 0 &&
            ::setresuid(65534, 65534, 0) == 0) {
            ::setfsuid(0);
            said = ::setfsuid(static_cast<uid_t>(-1)) == 0
                       ? part()
                       : "the child could not keep root's access to files";
        }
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
