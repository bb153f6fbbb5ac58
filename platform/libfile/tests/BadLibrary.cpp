// Libraries that pass the library check and still cannot be opened, one
// source built three times:
//   BAD_LIBRARY_CRASH    its constructor kills the process by SIGSEGV
//   BAD_LIBRARY_HANG     its constructor waits for an hour
//   BAD_LIBRARY_UNBOUND  it calls a function no library defines, so the
//                        loader refuses it when every symbol is bound at load
//   BAD_LIBRARY_FORK     its constructor starts a child that keeps every
//                        descriptor and waits for two minutes; the child's
//                        number goes to the file $KESMIR_FORK_PID_FILE
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#if defined(BAD_LIBRARY_UNBOUND)
extern "C" void KesmirFunctionNoLibraryDefines();
#endif

namespace {

__attribute__((constructor)) void AtLoad()
{
#if defined(BAD_LIBRARY_CRASH)
    std::raise(SIGSEGV);
#elif defined(BAD_LIBRARY_HANG)
    sleep(3600);
#elif defined(BAD_LIBRARY_UNBOUND)
    KesmirFunctionNoLibraryDefines();
#elif defined(BAD_LIBRARY_FORK)
    const pid_t child = fork();
    if (child == 0) {
        sleep(120);
        _exit(0);
    }
    if (const char* file = std::getenv("KESMIR_FORK_PID_FILE")) {
        if (std::FILE* out = std::fopen(file, "w")) {
            std::fprintf(out, "%d\n", static_cast<int>(child));
            std::fclose(out);
        }
    }
#endif
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int BadLibraryExport()
{
    return 1;
}
