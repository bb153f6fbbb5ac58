#include "runtime/WholeFile.h"

#include "runtime/FileSizeSignal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path m_Dir;
    Scratch()
    {
        char sTemplate[] = "/tmp/whole_file_XXXXXX";
        m_Dir = ::mkdtemp(sTemplate);
    }
    ~Scratch() { fs::remove_all(m_Dir); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_Dir))
            names.push_back(e.path().filename().string());
        return names;
    }
};

std::string Contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The system's calls with one step failing as a file system can fail it.
crt::WholeFileCalls Failing(const char* sStep)
{
    crt::WholeFileCalls calls = crt::SystemWholeFileCalls();
    const std::string s = sStep;
    if (s == "create") {
        calls.Open = [](const char*, int, mode_t) {
            errno = EACCES;
            return -1;
        };
    } else if (s == "write") {
        // The first write takes a part, the next one finds the disk full.
        calls.Write = [](int fd, const void* p, size_t n) -> ssize_t {
            static int s_nCalls = 0;
            if (s_nCalls++ % 2 == 0)
                return ::write(fd, p, n / 2);
            errno = ENOSPC;
            return -1;
        };
    } else if (s == "write of nothing") {
        calls.Write = [](int, const void*, size_t) -> ssize_t { return 0; };
    } else if (s == "final flush") {
        calls.Sync = [](int) {
            errno = EIO;
            return -1;
        };
    } else if (s == "close") {
        calls.Close = [](int fd) {
            ::close(fd);
            errno = ENOSPC;
            return -1;
        };
    } else if (s == "rename") {
        calls.Rename = [](const char*, const char*) {
            errno = EXDEV;
            return -1;
        };
    }
    return calls;
}

}  // namespace

// A write that fails at any step (the temporary file's creation, a write, the
// final flush to the disk, the close, the rename) leaves the old file byte for
// byte and no temporary file, and says which file and why.
TEST(WholeFile, AnyFailedStepKeepsTheOldFile)
{
    const std::string sNew(6000, 'n');
    const struct Case {
        const char* sStep;
        int nError;
    } cases[] = {
        {"create", EACCES},   {"write", ENOSPC}, {"write of nothing", ENOSPC},
        {"final flush", EIO}, {"close", ENOSPC}, {"rename", EXDEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sStep);
        Scratch s;
        const fs::path file = s.m_Dir / "run1.sav";
        std::ofstream(file, std::ios::binary) << "OLD SAVE";
        std::string sWhy;
        EXPECT_FALSE(
            crt::WriteWholeFile(file.string(), sNew.data(), sNew.size(), &sWhy, Failing(c.sStep)));
        EXPECT_EQ(sWhy, file.string() + ": " + std::strerror(c.nError));
        EXPECT_EQ(Contents(file), "OLD SAVE");
        EXPECT_EQ(s.Names(), std::vector<std::string>{"run1.sav"});
    }
}

// The whole file replaces the old one, through writes that each take a part;
// a new file gets the mode a plain create gives.
TEST(WholeFile, WritesTheWholeFileInPlaceOfTheOld)
{
    Scratch s;
    const fs::path file = s.m_Dir / "run1.sav";
    std::ofstream(file, std::ios::binary) << "OLD SAVE";
    crt::WholeFileCalls calls = crt::SystemWholeFileCalls();
    calls.Write = [](int fd, const void* p, size_t n) { return ::write(fd, p, n < 100 ? n : 100); };
    std::string sNew(6000, '\0');
    for (size_t i = 0; i < sNew.size(); ++i)
        sNew[i] = static_cast<char>(i * 7);
    std::string sWhy;
    ASSERT_TRUE(crt::WriteWholeFile(file.string(), sNew.data(), sNew.size(), &sWhy, calls)) << sWhy;
    EXPECT_EQ(Contents(file), sNew);
    EXPECT_EQ(s.Names(), std::vector<std::string>{"run1.sav"});

    const fs::path fresh = s.m_Dir / "playerinit.sav";
    ASSERT_TRUE(crt::WriteWholeFile(fresh.string(), "abc", 3, &sWhy)) << sWhy;
    const mode_t nMask = ::umask(022);
    ::umask(nMask);
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~nMask);

    // A file written over keeps its permissions; a new one takes the mode
    // its writer asks for.
    ASSERT_EQ(::chmod(fresh.c_str(), 0640), 0);
    ASSERT_TRUE(crt::WriteWholeFile(fresh.string(), "abcd", 4, &sWhy)) << sWhy;
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    const fs::path own = s.m_Dir / "values";
    ASSERT_TRUE(crt::WriteWholeFile(own.string(), "x", 1, &sWhy, crt::SystemWholeFileCalls(), 0600))
        << sWhy;
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Past the process's file-size limit, a program that made the signal fail
// its writes goes on: the write fails with EFBIG, said with the path, and the
// old file stays without a temporary file beside it. (The child starts from
// the signal's default action, whatever its parent left.)
TEST(WholeFile, AWritePastTheFileSizeLimitFailsAndTheProgramGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Scratch s;
    const fs::path file = s.m_Dir / "run1.sav";
    std::ofstream(file, std::ios::binary) << "OLD SAVE";
    const auto child = [&] {
        std::signal(SIGXFSZ, SIG_DFL);
        if (!crt::FailWritesPastFileSizeLimit())
            std::_Exit(2);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            std::_Exit(3);
        const std::string sNew(3 * 4096, 'n');
        std::string sWhy;
        const bool bWritten = crt::WriteWholeFile(file.string(), sNew.data(), sNew.size(), &sWhy);
        const bool bSaid = sWhy == file.string() + ": " + std::strerror(EFBIG);
        std::_Exit(!bWritten && bSaid ? 0 : 4);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Contents(file), "OLD SAVE");
    EXPECT_EQ(s.Names(), std::vector<std::string>{"run1.sav"});
}
