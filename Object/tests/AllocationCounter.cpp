#include "tests/AllocationCounter.h"

#include <atomic>
#include <cstddef>

// Under AddressSanitizer the sanitizer owns the heap: memory taken from the
// C library's allocator behind its back would be freed by the sanitizer's
// free. There the counter is a malloc hook of the sanitizer's allocator,
// which counts but cannot make an allocation fail.
#if defined(__SANITIZE_ADDRESS__)
#define ALLOC_COUNT_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOC_COUNT_SANITIZER 1
#endif
#endif

#ifdef ALLOC_COUNT_SANITIZER
#include <sanitizer/allocator_interface.h>
#else
// The C library's own allocator entry points (glibc exports them).
extern "C" void* __libc_malloc(size_t nBytes);
extern "C" void* __libc_calloc(size_t nCount, size_t nBytes);
extern "C" void* __libc_realloc(void* p, size_t nBytes);
#endif

namespace {

std::atomic<int> s_nScopes{0};
std::atomic<uint64_t> s_nAllocations{0};
std::atomic<bool> s_bFailing{false};

// Counts an allocation -> false when it is to fail.
inline bool Count()
{
    if (s_nScopes.load(std::memory_order_relaxed) > 0)
        s_nAllocations.fetch_add(1, std::memory_order_relaxed);
    return !s_bFailing.load(std::memory_order_relaxed);
}

}  // namespace

namespace alloc_count {

uint64_t Total()
{
    return s_nAllocations.load(std::memory_order_relaxed);
}
void Begin()
{
    s_nScopes.fetch_add(1, std::memory_order_relaxed);
}
void End()
{
    s_nScopes.fetch_sub(1, std::memory_order_relaxed);
}
void SetFailing(bool bFail)
{
    s_bFailing.store(bFail, std::memory_order_relaxed);
}

}  // namespace alloc_count

#ifdef ALLOC_COUNT_SANITIZER

namespace {
void OnMalloc(const volatile void*, size_t)
{
    Count();
}
void OnFree(const volatile void*) {}
const int s_nHooks = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
}  // namespace

bool alloc_count::CanFail()
{
    return false;
}

#else

bool alloc_count::CanFail()
{
    return true;
}

extern "C" void* malloc(size_t nBytes)
{
    return Count() ? __libc_malloc(nBytes) : nullptr;
}

extern "C" void* calloc(size_t nCount, size_t nBytes)
{
    return Count() ? __libc_calloc(nCount, nBytes) : nullptr;
}

extern "C" void* realloc(void* p, size_t nBytes)
{
    return Count() ? __libc_realloc(p, nBytes) : nullptr;
}

#endif
