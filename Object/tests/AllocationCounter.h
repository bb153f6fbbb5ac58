#pragma once
// Counts the heap allocations the program makes (malloc, calloc, realloc,
// and with them every operator new) while a counting scope is open, so that
// tests and benchmarks can show that an operation allocates nothing; and
// makes them fail on demand.
//
//     AllocationCount count;
//     mgr.FindPath(a, b, &route);
//     EXPECT_EQ(count.Allocations(), 0u);
//
// Linking AllocationCounter.cpp into a program puts its malloc family in
// front of the C library's (which it calls); counting costs nothing while no
// scope is open.
#include <cstdint>

namespace alloc_count {

// Allocations counted since the process started, while a scope was open.
uint64_t Total();
// Opens and closes a counting scope (scopes nest).
void Begin();
void End();
// While on, every malloc, calloc and realloc fails (returns null), so that
// tests can show what code does when no memory is left.
void SetFailing(bool bFail);
// False where allocations cannot be made to fail (under AddressSanitizer,
// which owns the heap; counting still works there).
bool CanFail();

}  // namespace alloc_count

// Makes every allocation fail while it lives.
class AllocationFailure {
public:
    AllocationFailure() { alloc_count::SetFailing(true); }
    ~AllocationFailure() { alloc_count::SetFailing(false); }
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};

class AllocationCount {
public:
    AllocationCount()
        : m_nStart(alloc_count::Total())
    {
        alloc_count::Begin();
    }
    ~AllocationCount() { alloc_count::End(); }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Allocations since this scope opened.
    uint64_t Allocations() const { return alloc_count::Total() - m_nStart; }

private:
    uint64_t m_nStart;
};
