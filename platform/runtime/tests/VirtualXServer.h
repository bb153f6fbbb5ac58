#pragma once
// For the tests of a program whose display ends under it: an X server of the
// test's own (Xvfb, on the first free display number) that the test ends
// while the program runs, as an X session that closes or a forwarded
// display whose link is lost ends it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace crt_testing {

class VirtualXServer {
public:
    // Starts Xvfb and waits at most 30 s until it takes connections.
    VirtualXServer()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        // Xvfb writes the number of the display it took on descriptor 3 once
        // it takes connections.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const char* argv[] = {"Xvfb",    "-displayfd", "3",          "-nolisten", "tcp",
                              "-screen", "0",          "800x600x24", nullptr};
        if (posix_spawnp(&m_Pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_Pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string sNumber;
        char c = 0;
        for (pollfd p{fds[0], POLLIN, 0}; m_Pid > 0 && poll(&p, 1, 30000) == 1;) {
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            sNumber += c;
        }
        close(fds[0]);
        if (c == '\n' && !sNumber.empty())
            m_sDisplay = ":" + sNumber;
        else
            End();
    }
    VirtualXServer(const VirtualXServer&) = delete;
    VirtualXServer& operator=(const VirtualXServer&) = delete;
    ~VirtualXServer() { End(); }

    // False when Xvfb is not there or did not start.
    bool Running() const { return !m_sDisplay.empty(); }
    // Its display, ":N".
    const std::string& Display() const { return m_sDisplay; }
    // Ends the X server (SIGTERM, as a session's end does) and waits for it.
    void End()
    {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
        m_Pid = 0;
    }

private:
    pid_t m_Pid = 0;
    std::string m_sDisplay;
};

}  // namespace crt_testing
