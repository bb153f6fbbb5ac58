#include "runtime/RegularFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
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

std::string ReadBack(const std::string& sPath)
{
    std::ifstream in(sPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Only a regular file is opened; a pipe (which would block a reader for ever),
// a folder, a device, a loop and a missing file are each refused at once
// with their status and what they are.
TEST(RegularFile, RefusesWhatIsNoRegularFile)
{
    Scratch s;
    const std::string sFile = (s.m_Dir / "file").string();
    std::ofstream(sFile) << "hello";
    const std::string sPipe = (s.m_Dir / "pipe").string();
    ASSERT_EQ(::mkfifo(sPipe.c_str(), 0600), 0);
    const std::string sLoop = (s.m_Dir / "loop").string();
    std::filesystem::create_symlink(sLoop, sLoop);
    using crt::FileStatus;
    struct Case {
        std::string m_sPath;
        FileStatus m_eStatus;
        const char* m_sWhy;
        const char* m_sKind;
    };
    for (const Case& c :
         {Case{sFile, FileStatus::Ok, "", ""},
          Case{sPipe, FileStatus::NotRegular, "is a named pipe, not a regular file",
               "a named pipe"},
          Case{s.m_Dir.string(), FileStatus::NotRegular, "is a folder, not a regular file",
               "a folder"},
          Case{"/dev/null", FileStatus::NotRegular, "is a character device, not a regular file",
               "a character device"},
          Case{sLoop, FileStatus::Error, "a loop of symbolic links", ""},
          Case{(s.m_Dir / "none").string(), FileStatus::Missing, "No such file or directory", ""},
          Case{sFile + "/under", FileStatus::Error, "Not a directory", ""}}) {
        SCOPED_TRACE(c.m_sPath);
        std::string sData = "kept";
        const crt::FileResult r = crt::ReadRegularFile(c.m_sPath, 1024, &sData);
        EXPECT_EQ(r.m_eStatus, c.m_eStatus);
        EXPECT_EQ(r.m_sWhy, c.m_sWhy);
        EXPECT_STREQ(r.m_pszKind, c.m_sKind);
        EXPECT_EQ(sData, r.Ok() ? "hello" : "kept");
        EXPECT_EQ(crt::CheckRegularFile(c.m_sPath).m_eStatus, c.m_eStatus);
        int fd = -1;
        EXPECT_EQ(crt::OpenRegularFile(c.m_sPath, &fd).m_eStatus, c.m_eStatus);
        EXPECT_EQ(fd >= 0, r.Ok());
        if (fd >= 0)
            ::close(fd);
    }
}

// A file over the limit is refused by its size, before it is read (a sparse
// file of 5 GiB is refused at once) and holds nothing; one of the limit is taken.
TEST(RegularFile, ReadsWholeUpToItsLimit)
{
    Scratch s;
    const std::string sFile = (s.m_Dir / "file").string();
    std::ofstream(sFile) << std::string(100, 'x');
    std::string sData;
    EXPECT_TRUE(crt::ReadRegularFile(sFile, 100, &sData).Ok());
    EXPECT_EQ(sData.size(), 100u);
    sData.clear();
    crt::FileResult r = crt::ReadRegularFile(sFile, 99, &sData);
    EXPECT_EQ(r.m_eStatus, crt::FileStatus::TooLarge);
    EXPECT_EQ(r.m_nSize, 100u);
    EXPECT_EQ(r.m_nLimit, 99u);
    EXPECT_EQ(r.m_sWhy, "100 bytes, more than the 99 bytes a file of its kind may hold");
    EXPECT_TRUE(sData.empty());

    const std::string sSparse = (s.m_Dir / "sparse").string();
    std::ofstream(sSparse).close();
    std::filesystem::resize_file(sSparse, 5ull << 30);
    r = crt::ReadRegularFile(sSparse, 1 << 20, &sData);
    EXPECT_EQ(r.m_eStatus, crt::FileStatus::TooLarge);
    EXPECT_EQ(r.m_nSize, 5ull << 30);
}

// A file opened for writing is looked at through its descriptor before it is
// cut or written: a named pipe (with or without a reader), a folder or a
// device in its place is refused at once and left as it was; a regular file
// is written in each mode as stdio would.
TEST(RegularFile, WritesOnlyARegularFile)
{
    Scratch s;
    const std::string sPipe = (s.m_Dir / "pipe").string();
    ASSERT_EQ(::mkfifo(sPipe.c_str(), 0600), 0);
    for (const std::string& sPath : {sPipe, s.m_Dir.string(), std::string("/dev/null")}) {
        for (const char* sMode : {"wb", "ab", "r+b", "w+b"}) {
            SCOPED_TRACE(sPath + " " + sMode);
            crt::FileResult r;
            std::FILE* f = crt::OpenRegularFileForWriting(sPath, sMode, &r);
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(r.m_eStatus, crt::FileStatus::NotRegular);
            if (f != nullptr)
                std::fclose(f);
        }
    }
    // With a reader waiting at the pipe, opening it would succeed: the
    // descriptor says what it is.
    const int nReader = ::open(sPipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(nReader, 0);
    crt::FileResult r;
    EXPECT_EQ(crt::OpenRegularFileForWriting(sPipe, "wb", &r), nullptr);
    EXPECT_EQ(r.m_sWhy, "is a named pipe, not a regular file");
    ::close(nReader);

    const std::string sFile = (s.m_Dir / "file").string();
    struct Step {
        const char* m_sMode;
        const char* m_sWrite;
        const char* m_sAfter;
    };
    for (const Step& step :
         {Step{"wb", "abc", "abc"}, Step{"ab", "de", "abcde"}, Step{"r+b", "X", "Xbcde"},
          Step{"w", "new", "new"}, Step{"a+b", "!", "new!"}, Step{"w+b", "", ""}}) {
        SCOPED_TRACE(step.m_sMode);
        std::FILE* f = crt::OpenRegularFileForWriting(sFile, step.m_sMode, &r);
        ASSERT_NE(f, nullptr) << r.m_sWhy;
        std::fputs(step.m_sWrite, f);
        std::fclose(f);
        EXPECT_EQ(ReadBack(sFile), step.m_sAfter);
    }
    EXPECT_EQ(crt::OpenRegularFileForWriting((s.m_Dir / "none").string(), "r+b", &r), nullptr);
    EXPECT_EQ(r.m_eStatus, crt::FileStatus::Missing);
}
