// A shared library of more than 1 MiB (a table in its read-only data) that
// the checker's tests copy and cut short.
#include <cstddef>

namespace {
constexpr std::size_t kTableBytes = 1536 * 1024;
// Not all zero, so the table lies in the file, not in zero-filled memory.
extern const unsigned char kTable[kTableBytes];
const unsigned char kTable[kTableBytes] = {1, 2, 3};
}  // namespace

extern "C" __attribute__((visibility("default"))) unsigned SampleSum(std::size_t n)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < n && i < kTableBytes; ++i)
        sum += kTable[i];
    return sum;
}
