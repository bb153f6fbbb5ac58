// A shared library of more than 1 MiB (a table in its read-only data) that
// the checker's tests copy, cut short and damage. It has what the system's
// loader reads through the dynamic section: a constructor (the constructor
// table), calls into other libraries (two PLT relocations, one jump slot
// each), relocations and an exported function (the symbol and hash tables).
#include <cstddef>
#include <cstdlib>
#include <unistd.h>

namespace {
constexpr std::size_t kTableBytes = 1536 * 1024;
// Not all zero, so the table lies in the file, not in zero-filled memory.
extern const unsigned char kTable[kTableBytes];
const unsigned char kTable[kTableBytes] = {1, 2, 3};

// Set by the constructor: a library whose constructors did not run sums to
// nothing.
unsigned s_nStarted = 0;

__attribute__((constructor)) void AtLoad()
{
    s_nStarted = std::getenv("KESMIR_SAMPLE_NEVER_SET") == nullptr && ::getpid() > 0 ? 1 : 2;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned SampleSum(std::size_t n)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < n && i < kTableBytes; ++i)
        sum += kTable[i];
    return sum * s_nStarted;
}
