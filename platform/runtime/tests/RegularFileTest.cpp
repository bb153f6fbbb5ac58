#include "runtime/RegularFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Scratch {
    std::filesystem::path m_Dir;
    Scratch()
    {
        char sTemplate[] = "/tmp/regular_file_XXXXXX";
        m_Dir = ::mkdtemp(sTemplate);
    }
    ~Scratch() { std::filesystem::remove_all(m_Dir); }
};

}  // namespace

// Only a regular file is opened; a pipe (which would block a reader for ever),
// a folder, a device, a loop and a missing file are each refused with what
// they are, at once.
TEST(RegularFile, RefusesWhatIsNoRegularFile)
{
    Scratch s;
    const std::string sFile = (s.m_Dir / "file").string();
    std::ofstream(sFile) << "hello";
    const std::string sPipe = (s.m_Dir / "pipe").string();
    ASSERT_EQ(::mkfifo(sPipe.c_str(), 0600), 0);
    const std::string sLoop = (s.m_Dir / "loop").string();
    std::filesystem::create_symlink(sLoop, sLoop);
    struct Case {
        std::string m_sPath;
        const char* m_sWhy;  // empty: taken
    };
    for (const Case& c : {Case{sFile, ""}, Case{sPipe, "is a named pipe, not a regular file"},
                          Case{s.m_Dir.string(), "is a folder, not a regular file"},
                          Case{"/dev/null", "is a character device, not a regular file"},
                          Case{sLoop, "a loop of symbolic links"},
                          Case{(s.m_Dir / "none").string(), "No such file or directory"}}) {
        SCOPED_TRACE(c.m_sPath);
        std::string sWhy, sData;
        const bool bTaken = crt::ReadRegularFile(c.m_sPath, 1024, &sData, &sWhy);
        EXPECT_EQ(bTaken, *c.m_sWhy == 0);
        EXPECT_EQ(sWhy, c.m_sWhy);
        EXPECT_EQ(crt::IsRegularFile(c.m_sPath), bTaken);
        const int fd = crt::OpenRegularFile(c.m_sPath, &sWhy);
        EXPECT_EQ(fd >= 0, bTaken);
        if (fd >= 0)
            ::close(fd);
    }
}

TEST(RegularFile, ReadsWholeUpToItsLimit)
{
    Scratch s;
    const std::string sFile = (s.m_Dir / "file").string();
    std::ofstream(sFile) << std::string(100, 'x');
    std::string sData, sWhy;
    EXPECT_TRUE(crt::ReadRegularFile(sFile, 100, &sData, &sWhy));
    EXPECT_EQ(sData.size(), 100u);
    sData.clear();
    EXPECT_FALSE(crt::ReadRegularFile(sFile, 99, &sData, &sWhy));
    EXPECT_EQ(sWhy, "larger than 99 bytes");
    EXPECT_TRUE(sData.empty());
}
