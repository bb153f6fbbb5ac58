#pragma once
// Caps the process's address space a given number of bytes above what it
// uses now, so that a reader that allocates what a header claims instead of
// what a file holds fails at once (std::bad_alloc) rather than passing on a
// machine with memory to spare. Without effect under AddressSanitizer, whose
// shadow memory needs the address space (libFuzzer's -malloc_limit_mb takes
// its place there).
#include <cstddef>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KESMIR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESMIR_ADDRESS_SANITIZER 1
#endif
#endif

inline bool LimitAddressSpaceAbove(std::size_t nBytes)
{
#ifdef KESMIR_ADDRESS_SANITIZER
    (void)nBytes;
    return false;
#else
    // The first field of /proc/self/statm: the pages in use.
    unsigned long nPages = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return false;
    const bool bRead = std::fscanf(f, "%lu", &nPages) == 1;
    std::fclose(f);
    if (!bRead)
        return false;
    const rlim_t nLimit =
        static_cast<rlim_t>(nPages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + nBytes;
    const rlimit limit{nLimit, nLimit};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}
