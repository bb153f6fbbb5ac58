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

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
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

namespace {

// What is at the path, not following a link: "file", "link", "folder",
// "pipe", "socket", "missing".
std::string KindAt(const fs::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (S_ISREG(st.st_mode))
        return "file";
    if (S_ISDIR(st.st_mode))
        return "folder";
    if (S_ISFIFO(st.st_mode))
        return "pipe";
    if (S_ISSOCK(st.st_mode))
        return "socket";
    return "other";
}

// A socket file at the path, its descriptor kept open while the test runs.
int MakeSocketFile(const fs::path& p)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, p.c_str(), sizeof(addr.sun_path) - 1);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Only a regular file is replaced: a folder, a named pipe or a socket in the
// file's place, or at the end of its link, is refused with what it is and
// left as it was (a pipe or a device replaced by a file would break what
// reads it; a pipe written to would hold the writer), and nothing is made
// beside it.
TEST(WholeFile, WhatIsNoRegularFileIsRefusedAndLeftAlone)
{
    struct Case {
        const char* sWhat;
        const char* sKind;  // KindAt of the entry the write names, kept
        const char* sWhy;   // after "<path>: "
    } cases[] = {
        {"folder", "folder", "is a folder, not a regular file"},
        {"pipe", "pipe", "is a named pipe, not a regular file"},
        {"socket", "socket", "is a socket, not a regular file"},
        {"link to a pipe", "link", "links to @/pipe: is a named pipe, not a regular file"},
        {"link to a link to a folder", "link",
         "links to @/folder: is a folder, not a regular file"},
        {"loop of links", "link", "a loop of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        Scratch s;
        const fs::path dir = s.m_Dir;
        fs::create_directory(dir / "folder");
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        const int nSocket = MakeSocketFile(dir / "socket");
        ASSERT_GE(nSocket, 0);
        fs::create_symlink("pipe", dir / "link to a pipe");
        fs::create_symlink("folder", dir / "to folder");
        fs::create_symlink(dir / "to folder", dir / "link to a link to a folder");
        fs::create_symlink("loop of links", dir / "loop of links");
        const std::vector<std::string> before = s.Names();

        const fs::path out = dir / c.sWhat;
        std::string sWhy;
        EXPECT_FALSE(crt::WriteWholeFile(out.string(), "new", 3, &sWhy));
        std::string sExpected = c.sWhy;
        if (const size_t nAt = sExpected.find('@'); nAt != std::string::npos)
            sExpected.replace(nAt, 1, dir.string());
        EXPECT_EQ(sWhy, out.string() + ": " + sExpected);
        EXPECT_EQ(KindAt(out), c.sKind);
        EXPECT_EQ(s.Names(), before);
        EXPECT_TRUE(fs::is_empty(dir / "folder"));
        ::close(nSocket);
    }
}

// A symbolic link is written through: it stays a link (the same text), the
// file its chain of links ends at gets the bytes with its own permissions,
// or is made when it is missing, and no temporary file stays in either
// folder. A relative link is read from the link's own folder.
TEST(WholeFile, ALinkIsWrittenThroughToTheFileItNames)
{
    struct Case {
        const char* sWhat;
        const char* sLink;    // the link at "home/values", relative to "home"
        const char* sTarget;  // the file the bytes reach, relative to the scratch folder
        bool bTargetExists;
    } cases[] = {
        {"relative link", "../dots/values", "dots/values", true},
        {"absolute link", "@/dots/values", "dots/values", true},
        {"link to a link", "chain", "dots/values", true},
        {"link to a file still to be made", "../dots/new", "dots/new", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        Scratch s;
        fs::create_directories(s.m_Dir / "home");
        fs::create_directories(s.m_Dir / "dots");
        std::ofstream(s.m_Dir / "dots" / "values") << "OLD";
        ASSERT_EQ(::chmod((s.m_Dir / "dots" / "values").c_str(), 0640), 0);
        fs::create_symlink("../dots/values", s.m_Dir / "home" / "chain");
        std::string sLink = c.sLink;
        if (sLink[0] == '@')
            sLink.replace(0, 1, s.m_Dir.string());
        const fs::path link = s.m_Dir / "home" / "values";
        fs::create_symlink(sLink, link);

        std::string sWhy;
        ASSERT_TRUE(crt::WriteWholeFile(link.string(), "NEW VALUES", 10, &sWhy)) << sWhy;
        EXPECT_EQ(KindAt(link), "link");
        EXPECT_EQ(fs::read_symlink(link).string(), sLink);
        const fs::path target = s.m_Dir / c.sTarget;
        EXPECT_EQ(KindAt(target), "file");
        EXPECT_EQ(Contents(target), "NEW VALUES");
        if (c.bTargetExists) {
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
            EXPECT_EQ(Contents(s.m_Dir / "dots" / "values"), "NEW VALUES");
        } else {
            EXPECT_EQ(Contents(s.m_Dir / "dots" / "values"), "OLD");
        }
        size_t nEntries = 0;
        for (const auto& e : fs::recursive_directory_iterator(s.m_Dir)) {
            EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
            ++nEntries;
        }
        EXPECT_EQ(nEntries, c.bTargetExists ? 5u : 6u);
    }
}

namespace {

std::string g_sOpened;  // the last temporary file OpenNoted made

int OpenNoted(const char* sPath, int nFlags, mode_t nMode)
{
    g_sOpened = sPath;
    return ::open(sPath, nFlags, nMode);
}

}  // namespace

// A name as long as the file system takes (255 bytes) is written: the
// temporary file's name beside it cuts the file's name short to fit, never
// within a UTF-8 character, and is gone after the write.
TEST(WholeFile, ANameAsLongAsTheFileSystemTakesIsWritten)
{
    std::string sTwoByteChars;
    for (int i = 0; i < 127; ++i)
        sTwoByteChars += "\xc3\xa9";  // U+00E9
    const struct Case {
        const char* sWhat;
        std::string sName;
        std::size_t nLead;       // single-byte characters before the others
        std::size_t nCharBytes;  // of the others
    } cases[] = {
        // Between them the two-byte names put the cut on either side of a
        // character's second byte, whatever the length of the rest.
        {"single-byte characters", std::string(255, 'a'), 0, 1},
        {"two-byte characters", sTwoByteChars + "a", 0, 2},
        {"one single-byte, then two-byte characters", "a" + sTwoByteChars, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        ASSERT_EQ(c.sName.size(), 255u);
        Scratch s;
        const fs::path file = s.m_Dir / c.sName;
        crt::WholeFileCalls calls = crt::SystemWholeFileCalls();
        calls.Open = &OpenNoted;
        std::string sWhy;
        for (const char* sData : {"first", "second"}) {
            ASSERT_TRUE(crt::WriteWholeFile(file.string(), sData, std::strlen(sData), &sWhy, calls))
                << sWhy;
            EXPECT_EQ(Contents(file), sData);
            EXPECT_EQ(s.Names(), std::vector<std::string>{c.sName});
        }
        const std::string sTemp = fs::path(g_sOpened).filename().string();
        EXPECT_LE(sTemp.size(), 255u);
        const std::size_t nKept = sTemp.find('.');
        ASSERT_NE(nKept, std::string::npos) << sTemp;
        EXPECT_EQ(sTemp.substr(0, nKept), c.sName.substr(0, nKept));
        EXPECT_EQ((nKept - c.nLead) % c.nCharBytes, 0u) << "cut within a character: " << sTemp;
        EXPECT_GT(nKept, 200u);
    }
}

namespace {

int g_nSignalInWrite = 0;
volatile std::sig_atomic_t g_nCaught = 0;

// Writes half of what it is given, then receives the signal.
ssize_t WriteThenSignal(int fd, const void* p, size_t n)
{
    const ssize_t nDone = ::write(fd, p, n / 2 + 1);
    ::raise(g_nSignalInWrite);
    return nDone;
}

extern "C" void NoteSignal(int nSignal)
{
    g_nCaught = nSignal;
}

}  // namespace

// A stop signal that ends the program during the write (a user's Ctrl-C, a
// service manager's SIGTERM, a closed terminal's SIGHUP, Ctrl-\) removes the
// temporary file first: the program ends by the signal, the old file is as
// it was and nothing else is beside it. A program that handles the signal
// itself keeps its handler: it is told, and the write goes on to its end.
TEST(WholeFile, AStopSignalDuringTheWriteLeavesNoTemporaryFile)
{
    // Forked, not run again: the child writes in this test's scratch folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string sNew(1 << 20, 'n');
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(nSignal);
        Scratch s;
        const fs::path file = s.m_Dir / "big.enc";
        std::ofstream(file, std::ios::binary) << "OLD";
        g_nSignalInWrite = nSignal;
        const auto child = [&] {
            std::signal(nSignal, SIG_DFL);
            const rlimit noCore{0, 0};  // SIGQUIT's default dumps a core
            ::setrlimit(RLIMIT_CORE, &noCore);
            crt::WholeFileCalls calls = crt::SystemWholeFileCalls();
            calls.Write = &WriteThenSignal;
            std::string sWhy;
            crt::WriteWholeFile(file.string(), sNew.data(), sNew.size(), &sWhy, calls);
            std::_Exit(3);  // not reached: the signal ends the program
        };
        EXPECT_EXIT(child(), ::testing::KilledBySignal(nSignal), "");
        EXPECT_EQ(Contents(file), "OLD");
        EXPECT_EQ(s.Names(), std::vector<std::string>{"big.enc"});

        const auto handled = [&] {
            struct sigaction action {};
            action.sa_handler = &NoteSignal;
            sigemptyset(&action.sa_mask);
            ::sigaction(nSignal, &action, nullptr);
            crt::WholeFileCalls calls = crt::SystemWholeFileCalls();
            calls.Write = &WriteThenSignal;
            std::string sWhy;
            const bool bWritten =
                crt::WriteWholeFile(file.string(), sNew.data(), sNew.size(), &sWhy, calls);
            struct sigaction now {};
            ::sigaction(nSignal, nullptr, &now);
            std::_Exit(bWritten && g_nCaught == nSignal && now.sa_handler == &NoteSignal ? 0 : 4);
        };
        EXPECT_EXIT(handled(), ::testing::ExitedWithCode(0), "");
        EXPECT_TRUE(Contents(file) == sNew)
            << "the file holds " << Contents(file).size() << " bytes";
        EXPECT_EQ(s.Names(), std::vector<std::string>{"big.enc"});
    }
}
