// Libraries that pass the library check and still cannot be opened, one
// source built three times:
//   BAD_LIBRARY_CRASH    its constructor kills the process by SIGSEGV
//   BAD_LIBRARY_HANG     its constructor waits for an hour
//   BAD_LIBRARY_UNBOUND  it calls a function no library defines, so the
//                        loader refuses it when every symbol is bound at load
#include <csignal>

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
#endif
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int BadLibraryExport()
{
    return 1;
}
