// pending_signal <signal number> <program> [argument...]: blocks the signal,
// sends it to itself, so that it waits, and runs the program in its place.
// The program starts with the signal blocked and waiting: it arrives as soon
// as the program takes it. For the tests of a stop signal that comes before
// a program is ready.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: pending_signal <signal number> <program> [argument...]\n");
        return 2;
    }
    char* end = nullptr;
    const long number = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || number < 1 || number >= NSIG) {
        std::fprintf(stderr, "pending_signal: no signal number: %s\n", argv[1]);
        return 2;
    }
    const int sig = static_cast<int>(number);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0 || kill(getpid(), sig) != 0) {
        std::fprintf(stderr, "pending_signal: %s\n", std::strerror(errno));
        return 2;
    }
    execv(argv[2], argv + 2);
    std::fprintf(stderr, "pending_signal: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
