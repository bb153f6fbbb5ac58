#include "tests/AllocationCounter.h"

#include <atomic>
#include <cstddef>

// The C library's own allocator entry points (glibc exports them).
extern "C" void* __libc_malloc(size_t nBytes);
extern "C" void* __libc_calloc(size_t nCount, size_t nBytes);
extern "C" void* __libc_realloc(void* p, size_t nBytes);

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
