#include "runtime/ChildProgram.h"

#include "ProcessEnd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A program ended by a signal it cannot catch (SIGKILL) while its child
// runs: the child ends with it instead of running on under another parent.
TEST(ChildProgram, EndsWithTheProgramThatStartedIt)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t nProgram = fork();
    if (nProgram == 0) {
        close(fds[0]);
        crt::ChildProgram child;
        child.sProgram = "/bin/sleep";
        child.args = {"sleep", "300"};
        pid_t nChild = 0;
        if (crt::StartChildProgram(child, &nChild) != 0)
            _exit(1);
        [[maybe_unused]] const ssize_t n = write(fds[1], &nChild, sizeof nChild);
        for (;;)
            pause();
    }
    ASSERT_GT(nProgram, 0);
    close(fds[1]);
    pid_t nChild = 0;
    const ssize_t n = read(fds[0], &nChild, sizeof nChild);
    close(fds[0]);
    kill(nProgram, SIGKILL);
    waitpid(nProgram, nullptr, 0);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof nChild)) << "the child did not start";
    const bool bGone = crt_testing::EndsSoon(nChild);
    EXPECT_TRUE(bGone) << "the child runs on after its program ended";
    if (!bGone)
        kill(nChild, SIGKILL);
}

// Whatever the program set for itself or was left by its parent: the child
// starts with every signal's default (SIGPIPE ignored here would keep a
// writer to a closed pipe running), in a process group of its own, and its
// end is learnt with SIGCHLD ignored; a program that cannot be run is the
// system's error, its child collected.
TEST(ChildProgram, StartsWithDefaultSignalsAndItsEndIsLearnt)
{
    struct sigaction childBefore {};
    std::signal(SIGPIPE, SIG_IGN);
    sigaction(SIGCHLD, nullptr, &childBefore);
    std::signal(SIGCHLD, SIG_IGN);
    crt::ChildProgram child;
    child.sProgram = "/bin/sh";
    // (the fifth field of its stat: its process group)
    child.args = {"sh", "-c",
                  "set -- $(cat /proc/$$/stat); [ \"$5\" = $$ ] || exit 3; kill -PIPE $$; exit 4"};
    pid_t pid = 0;
    ASSERT_EQ(crt::StartChildProgram(child, &pid), 0);
    int nStatus = 0;
    EXPECT_EQ(waitpid(pid, &nStatus, 0), pid) << std::strerror(errno);
    EXPECT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGPIPE) << nStatus;
    child.sProgram = "/nonexistent/program";
    EXPECT_EQ(crt::StartChildProgram(child, &pid), ENOENT);
    sigaction(SIGCHLD, &childBefore, nullptr);
    std::signal(SIGPIPE, SIG_DFL);
}

}  // namespace
