#include "runtime/ThreadFailure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

namespace {

constexpr std::uint64_t kMiB = 1ull << 20;

}  // namespace

// EAGAIN is a memory limit only when the limit leaves no room for a thread's
// stack and arena above what the process has mapped, else a limit on
// processes and threads; ENOMEM is memory; other errors have no cause to add.
TEST(ThreadFailure, TheCauseFollowsTheErrorAndTheRoomLeft)
{
    const char* const sMemoryLimit =
        "A memory limit on the process (ulimit -v, LimitAS=) may be too low.";
    const char* const sProcessLimit =
        "A limit on processes and threads may be reached: the user's (ulimit -u, LimitNPROC=), "
        "the service's (TasksMax=) or the system's (kernel.threads-max).";
    const char* const sOutOfMemory = "The system may be out of memory.";
    const struct Case {
        const char* sWhat;
        int nError;
        crt::ThreadRoom room;
        const char* sCause;
    } cases[] = {
        {"no memory limit", EAGAIN, {UINT64_MAX, 900 * kMiB, 8 * kMiB}, sProcessLimit},
        {"a memory limit far above", EAGAIN, {4096 * kMiB, 900 * kMiB, 8 * kMiB}, sProcessLimit},
        {"a memory limit just above", EAGAIN, {950 * kMiB, 900 * kMiB, 8 * kMiB}, sMemoryLimit},
        {"a memory limit reached", EAGAIN, {900 * kMiB, 910 * kMiB, 8 * kMiB}, sMemoryLimit},
        {"a large stack", EAGAIN, {1500 * kMiB, 900 * kMiB, 600 * kMiB}, sMemoryLimit},
        {"ENOMEM without a limit", ENOMEM, {UINT64_MAX, 900 * kMiB, 8 * kMiB}, sOutOfMemory},
        {"ENOMEM at a limit", ENOMEM, {950 * kMiB, 900 * kMiB, 8 * kMiB}, sMemoryLimit},
        {"another error", EINVAL, {950 * kMiB, 900 * kMiB, 8 * kMiB}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        EXPECT_EQ(crt::ThreadFailureCause(c.nError, c.room), c.sCause);
    }
}
