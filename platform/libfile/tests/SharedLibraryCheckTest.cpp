// The check of a shared library before it is loaded: a real library passes,
// damaged copies of it (cut short as an interrupted copy leaves them, or
// changed in one field) are refused with their reason.
#include "libfile/SharedLibraryCheck.h"
#include "libfile/TrialOpen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint64_t Get64(const Bytes& b, std::size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// The file offset of the first entry of that segment type in the program
// header table (0: none), and of the last one.
std::size_t SegmentEntry(const Bytes& b, uint32_t type, bool last = false)
{
    const std::size_t phoff = static_cast<std::size_t>(Get64(b, 32));
    const std::size_t phnum = b[56] | b[57] << 8;
    std::size_t found = 0;
    for (std::size_t i = 0; i < phnum; ++i) {
        const std::size_t entry = phoff + i * 56;
        if ((Get64(b, entry) & 0xFFFFFFFFu) == type) {
            found = entry;
            if (!last)
                return found;
        }
    }
    return found;
}

// Writes the field of `width` bytes at `at`, little-endian.
void Set(Bytes* b, std::size_t at, std::size_t width, uint64_t value)
{
    for (std::size_t i = 0; i < width; ++i)
        (*b)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::size_t FirstLoadEntry(const Bytes& b)
{
    return SegmentEntry(b, 1);
}

class SharedLibraryCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Library = ReadAll(SAMPLE_LIBRARY);
        ASSERT_GT(m_Library.size(), 1u << 20) << "the sample library must be bigger than 1 MiB";
        m_Folder = fs::temp_directory_path() / ("libfile_check_" + std::to_string(::getpid()));
        fs::create_directories(m_Folder);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_Folder, ec);
    }
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (m_Folder / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    Bytes Cut(std::size_t size) const
    {
        return Bytes(m_Library.begin(), m_Library.begin() + static_cast<std::ptrdiff_t>(size));
    }

    Bytes m_Library;
    fs::path m_Folder;
};

TEST_F(SharedLibraryCheckTest, AWholeLibraryPasses)
{
    const libfile::LibraryCheck bytes =
        libfile::CheckSharedLibraryBytes(m_Library.data(), m_Library.size());
    EXPECT_TRUE(bytes.m_bOk) << bytes.m_strReason;
    EXPECT_TRUE(bytes.m_strReason.empty());
    EXPECT_EQ(libfile::SharedLibraryProblem(SAMPLE_LIBRARY), "");
}

TEST_F(SharedLibraryCheckTest, DamagedCopiesAreRefusedWithTheirReason)
{
    const std::size_t load = FirstLoadEntry(m_Library);
    ASSERT_NE(load, 0u);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;  // a part of the reason
    };
    std::vector<Case> cases;
    cases.push_back({"cut at 20 KB", Cut(20 * 1024), "ends past the end of the file (20480 bytes)"});
    cases.push_back({"cut at 1 MB", Cut(1 << 20), "cut short: loadable segment"});
    cases.push_back({"cut right after the header", Cut(64),
                     "cut short: the program header table"});
    cases.push_back({"cut inside the header", Cut(40), "less than the 64-byte ELF header"});
    // The whole library with one field of `width` bytes at `at` changed.
    auto changed = [this](std::size_t at, std::size_t width, uint64_t value) {
        Bytes b = m_Library;
        Set(&b, at, width, value);
        return b;
    };
    cases.push_back({"wrong class", changed(4, 1, 1), "wrong class: a 32-bit ELF file"});
    cases.push_back({"big-endian", changed(5, 1, 2), "wrong byte order"});
    cases.push_back({"wrong machine", changed(18, 2, 183), "wrong machine: ELF machine 183"});
    cases.push_back({"an executable", changed(16, 2, 2), "not a shared library: an executable"});
    const std::string script = "#!/bin/sh\necho not a library\n";
    cases.push_back({"not ELF", Bytes(script.begin(), script.end()), "no ELF header"});
    cases.push_back({"empty", Bytes(), "the file is empty"});
    const std::string pastEnd =
        "loadable segment 0 starts at byte " + std::to_string(m_Library.size() + 4096);
    cases.push_back({"segment offset past the end", changed(load + 8, 8, m_Library.size() + 4096),
                     pastEnd.c_str()});
    cases.push_back({"section headers past the end", changed(40, 8, m_Library.size() - 10),
                     "the section header table"});
    cases.push_back({"no program headers", changed(56, 2, 0), "no program headers"});
    cases.push_back({"wrong program header size", changed(54, 2, 32), "program header size 32"});
    // A loaded segment without file bytes is still mapped from the page of
    // its offset.
    const std::size_t lastLoad = SegmentEntry(m_Library, 1, true);
    Bytes emptyPastEnd = changed(lastLoad + 8, 8, m_Library.size() + 4096);
    Set(&emptyPastEnd, lastLoad + 32, 8, 0);
    cases.push_back({"empty loaded segment past the end", emptyPastEnd, "(its page at "});
    const std::size_t dynamic = SegmentEntry(m_Library, 2);
    ASSERT_NE(dynamic, 0u);
    cases.push_back({"dynamic section outside the loaded memory",
                     changed(dynamic + 16, 8, uint64_t{1} << 40),
                     "the dynamic section (segment"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const libfile::LibraryCheck inMemory =
            libfile::CheckSharedLibraryBytes(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(inMemory.m_bOk);
        EXPECT_NE(inMemory.m_strReason.find(c.reason), std::string::npos) << inMemory.m_strReason;
        // The file gives the same reason, after its path.
        const std::string path = Write("damaged.so", c.bytes);
        const libfile::LibraryCheck onDisk = libfile::CheckSharedLibraryFile(path);
        EXPECT_FALSE(onDisk.m_bOk);
        EXPECT_EQ(onDisk.m_strReason, inMemory.m_strReason);
        EXPECT_EQ(libfile::SharedLibraryProblem(path), path + ": " + inMemory.m_strReason);
    }
}

TEST_F(SharedLibraryCheckTest, EveryCutOfTheLibraryIsRefused)
{
    // Cut at every 4 KiB up to the whole: none passes, as each leaves a
    // loaded segment or a header table past the end.
    for (std::size_t size = 0; size < m_Library.size(); size += 4096) {
        const libfile::LibraryCheck check = libfile::CheckSharedLibraryBytes(m_Library.data(), size);
        EXPECT_FALSE(check.m_bOk) << "cut at " << size;
        EXPECT_FALSE(check.m_strReason.empty()) << "cut at " << size;
    }
}

// Small libraries made to stop the system's loader: each is refused before
// it is mapped (dlopen of the first dies by SIGBUS, of the second by SIGSEGV).
TEST_F(SharedLibraryCheckTest, LibrariesThatStopTheLoaderAreRefused)
{
    struct Case {
        const char* file;  // in the fuzz corpus
        const char* reason;
    };
    for (const Case& c :
         {Case{"load_without_file_bytes_past_end",
               "cut short: loadable segment 1 starts at byte 4112 (its page at 4096), past the end "
               "of the file (248 bytes)"},
          Case{"dynamic_outside_segments",
               "damaged: the dynamic section (segment 1, address 1048576, 16 bytes) lies in no "
               "loadable segment"}}) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(LIBRARY_CORPUS) + "/" + c.file;
        const libfile::LibraryCheck check = libfile::CheckSharedLibraryFile(path);
        EXPECT_FALSE(check.m_bOk);
        EXPECT_EQ(check.m_strReason, c.reason);
    }
}

TEST_F(SharedLibraryCheckTest, WhatIsNoFileIsRefusedWithTheSystemsReason)
{
    const std::string missing = (m_Folder / "missing.so").string();
    EXPECT_EQ(libfile::SharedLibraryProblem(missing), missing + ": No such file or directory");
    EXPECT_EQ(libfile::SharedLibraryProblem(m_Folder.string()),
              m_Folder.string() + ": is a folder, not a regular file");
    // A named pipe is refused with what it is. The test holds a writer, so
    // that a check that opens before it looks fails here rather than waits
    // (without a writer such an open never returns).
    const std::string pipe = (m_Folder / "pipe.so").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(libfile::SharedLibraryProblem(pipe), pipe + ": is a named pipe, not a regular file");
    ::close(writer);
}

// Opening in a process of its own: what the system's loader or the library's
// start-up cannot survive ends the probe, and says how.
TEST_F(SharedLibraryCheckTest, TheProbeSaysHowOpeningEnded)
{
    const std::string text = Write("text.so", Bytes(64, 'x'));
    using S = libfile::TrialOpenStatus;
    struct Case {
        const char* name;
        std::string path;
        S status;
        std::string reason;  // a part of the reason
    };
    for (const Case& c :
         {Case{"a whole library", SAMPLE_LIBRARY, S::kOpened, ""},
          Case{"a constructor that kills its process", CRASHING_LIBRARY, S::kSignal,
               "ended that process by SIGSEGV (Segmentation fault)"},
          Case{"a symbol no library defines", UNBOUND_LIBRARY, S::kLoaderRefused,
               "the system's loader refused it: undefined symbol: KesmirFunctionNoLibraryDefines"},
          Case{"no ELF file", text, S::kLoaderRefused, "the system's loader refused it: "}}) {
        SCOPED_TRACE(c.name);
        const libfile::TrialOpen trial = libfile::TryOpenInChild(c.path);
        EXPECT_EQ(trial.m_Status, c.status) << trial.m_strReason;
        EXPECT_NE(trial.m_strReason.find(c.reason), std::string::npos) << trial.m_strReason;
        EXPECT_EQ(trial.m_strReason.empty(), c.status == S::kOpened) << trial.m_strReason;
        // The loader's words come once, without the path before them.
        EXPECT_EQ(trial.m_strReason.find(c.path + ":"), std::string::npos) << trial.m_strReason;
    }
    const libfile::TrialOpen crash = libfile::TryOpenInChild(CRASHING_LIBRARY);
    EXPECT_EQ(crash.m_nSignal, SIGSEGV);
}

TEST_F(SharedLibraryCheckTest, AProbeThatHangsOrIsMissingIsNoOpening)
{
    const auto start = std::chrono::steady_clock::now();
    const libfile::TrialOpen hang = libfile::TryOpenInChildWith(LIBRARY_PROBE, HANGING_LIBRARY, 300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(hang.m_Status, libfile::TrialOpenStatus::kTimedOut);
    EXPECT_NE(hang.m_strReason.find("did not end within 300 ms"), std::string::npos)
        << hang.m_strReason;

    const std::string missing = (m_Folder / "libprobe").string();
    const libfile::TrialOpen none = libfile::TryOpenInChildWith(missing, SAMPLE_LIBRARY, 1000);
    EXPECT_EQ(none.m_Status, libfile::TrialOpenStatus::kNotStarted);
    EXPECT_EQ(none.m_strReason, "the library probe " + missing +
                                    " could not be started: No such file or directory, so it "
                                    "was not opened");
}

TEST_F(SharedLibraryCheckTest, TheLoadProblemIsTheCheckThenTheProbe)
{
    bool damaged = false;
    EXPECT_EQ(libfile::LoadProblem(SAMPLE_LIBRARY, &damaged), "");
    EXPECT_FALSE(damaged);
    const std::string cut = Write("cut.so", Cut(20 * 1024));
    EXPECT_EQ(libfile::LoadProblem(cut, &damaged), libfile::SharedLibraryProblem(cut));
    EXPECT_TRUE(damaged);
    EXPECT_EQ(libfile::LoadProblem(CRASHING_LIBRARY, &damaged).rfind(
                  std::string(CRASHING_LIBRARY) + ": opening it in a separate process ended that "
                                                  "process by SIGSEGV",
                  0),
              0u);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(libfile::LoadProblem(UNBOUND_LIBRARY, &damaged).rfind(
                  std::string(UNBOUND_LIBRARY) + ": the system's loader refused it: ", 0),
              0u);
    EXPECT_FALSE(damaged);
}

// One field of one program header changed: the check passes each of these
// (it reads sizes and ranges, not types and permissions), and opening any of
// them kills the process inside the system's loader or the library's
// start-up. None is opened by the probe.
TEST_F(SharedLibraryCheckTest, OneProgramHeaderFieldChangedIsNotOpened)
{
    constexpr uint32_t kLoad = 1, kDynamic = 2, kNote = 4, kRelro = 0x6474E552,
                       kProperty = 0x6474E553;
    // Fields of a program header entry: offset in the entry and width.
    struct Field {
        std::size_t at, width;
    };
    constexpr Field kType{0, 4}, kFlags{4, 4}, kVaddr{16, 8}, kPaddr{24, 8}, kFilesz{32, 8},
        kMemsz{40, 8}, kAlign{48, 8};
    std::vector<std::size_t> loads;
    const std::size_t phoff = static_cast<std::size_t>(Get64(m_Library, 32));
    const std::size_t phnum = m_Library[56] | m_Library[57] << 8;
    for (std::size_t i = 0; i < phnum; ++i)
        if ((Get64(m_Library, phoff + i * 56) & 0xFFFFFFFFu) == kLoad)
            loads.push_back(phoff + i * 56);
    ASSERT_GE(loads.size(), 2u);
    uint64_t end = 0;
    for (std::size_t l : loads)
        end = std::max(end, Get64(m_Library, l + 16) + Get64(m_Library, l + 40));
    const std::size_t note = SegmentEntry(m_Library, kNote);
    const std::size_t dynamic = SegmentEntry(m_Library, kDynamic);
    const std::size_t relro = SegmentEntry(m_Library, kRelro);
    ASSERT_NE(note, 0u);
    ASSERT_NE(dynamic, 0u);
    ASSERT_NE(relro, 0u);
    std::size_t code = 0, holder = 0;
    const uint64_t dynamicAt = Get64(m_Library, dynamic + 16);
    for (std::size_t l : loads) {
        if ((m_Library[l + 4] & 1) != 0 && code == 0)
            code = l;
        if (Get64(m_Library, l + 16) <= dynamicAt &&
            dynamicAt < Get64(m_Library, l + 16) + Get64(m_Library, l + 40))
            holder = l;
    }
    ASSERT_NE(code, 0u);
    ASSERT_NE(holder, 0u);

    struct Change {
        std::size_t entry;
        Field field;
        uint64_t value;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
    };
    const std::vector<Case> cases = {
        {"note retyped as a property outside the library",
         {{note, kType, kProperty}, {note, kVaddr, 1u << 30}, {note, kPaddr, 1u << 30},
          {note, kFilesz, 0x40}, {note, kMemsz, 0x40}, {note, kAlign, 8}}},
        {"code without its execute bit", {{code, kFlags, m_Library[code + 4] & ~1u}}},
        {"the first loadable segment retyped", {{loads[0], kType, 0}}},
        {"the dynamic section's segment without permissions", {{holder, kFlags, 0}}},
        {"read-only after relocation past the library's memory",
         {{relro, kMemsz, end + 0x1000 - Get64(m_Library, relro + 16)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = m_Library;
        for (const Change& change : c.changes)
            Set(&b, change.entry + change.field.at, change.field.width, change.value);
        const std::string path = Write("one-field.so", b);
        const libfile::TrialOpen trial = libfile::TryOpenInChild(path);
        EXPECT_FALSE(trial.Opened());
        EXPECT_TRUE(trial.m_Status == libfile::TrialOpenStatus::kSignal ||
                    trial.m_Status == libfile::TrialOpenStatus::kLoaderRefused)
            << trial.m_strReason;
        EXPECT_FALSE(trial.m_strReason.empty());
    }
}

}  // namespace
