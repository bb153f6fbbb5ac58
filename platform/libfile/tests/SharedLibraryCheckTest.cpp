// The check of a shared library before it is loaded: a real library passes,
// damaged copies of it (cut short as an interrupted copy leaves them, or
// changed in one field) are refused with their reason.
#include "libfile/LibraryLoad.h"
#include "libfile/SharedLibraryCheck.h"
#include "libfile/TrialOpen.h"
#include "runtime/StopSignals.h"

#include "../../runtime/tests/ProcessEnd.h"
#include "WithoutProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <future>
#include <iterator>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// One field of `width` bytes at `at` given `value`.
struct Change {
    std::size_t at, width;
    uint64_t value;
};

// The bytes with those fields changed.
Bytes Changed(Bytes b, const std::vector<Change>& changes)
{
    for (const Change& change : changes)
        Set(&b, change.at, change.width, change.value);
    return b;
}

std::size_t FirstLoadEntry(const Bytes& b)
{
    return SegmentEntry(b, 1);
}

uint32_t Get32(const Bytes& b, std::size_t at)
{
    return static_cast<uint32_t>(Get64(b, at) & 0xFFFFFFFFu);
}

// The file offset of an address in a loaded segment's file bytes (0: none).
std::size_t OffsetOf(const Bytes& b, uint64_t address)
{
    const std::size_t phoff = static_cast<std::size_t>(Get64(b, 32));
    const std::size_t phnum = b[56] | b[57] << 8;
    for (std::size_t i = 0; i < phnum; ++i) {
        const std::size_t e = phoff + i * 56;
        const uint64_t vaddr = Get64(b, e + 16), filesz = Get64(b, e + 32);
        if (Get32(b, e) == 1 && address >= vaddr && address < vaddr + filesz)
            return static_cast<std::size_t>(Get64(b, e + 8) + (address - vaddr));
    }
    return 0;
}

// The file offset of the dynamic entry with that tag (0: none).
std::size_t DynamicEntry(const Bytes& b, uint64_t tag)
{
    const std::size_t dyn = SegmentEntry(b, 2);
    if (dyn == 0)
        return 0;
    for (std::size_t at = OffsetOf(b, Get64(b, dyn + 16)); at != 0 && Get64(b, at) != 0; at += 16)
        if (Get64(b, at) == tag)
            return at;
    return 0;
}

// The file offset of the dynamic symbol of that name (0: none), through the
// symbol table's section and the string table it links.
std::size_t DynamicSymbol(const Bytes& b, const std::string& name)
{
    const std::size_t shoff = static_cast<std::size_t>(Get64(b, 40));
    const std::size_t shnum = b[60] | b[61] << 8;
    for (std::size_t i = 0; i < shnum; ++i) {
        const std::size_t sh = shoff + i * 64;
        if (Get32(b, sh + 4) != 11)  // SHT_DYNSYM
            continue;
        const std::size_t strings = static_cast<std::size_t>(Get64(b, shoff + Get32(b, sh + 40) * 64 + 24));
        const std::size_t table = static_cast<std::size_t>(Get64(b, sh + 24));
        for (std::size_t k = 0; k < Get64(b, sh + 32) / 24; ++k) {
            const std::size_t sym = table + k * 24;
            if (std::strcmp(reinterpret_cast<const char*>(b.data() + strings + Get32(b, sym)),
                            name.c_str()) == 0)
                return sym;
        }
    }
    return 0;
}

// The file offset of the section header of the section of that name (0:
// none).
std::size_t SectionNamed(const Bytes& b, const std::string& name)
{
    const std::size_t shoff = static_cast<std::size_t>(Get64(b, 40));
    const std::size_t shnum = b[60] | b[61] << 8, shstrndx = b[62] | b[63] << 8;
    const std::size_t names = static_cast<std::size_t>(Get64(b, shoff + shstrndx * 64 + 24));
    for (std::size_t i = 1; i < shnum; ++i)
        if (reinterpret_cast<const char*>(b.data() + names + Get32(b, shoff + i * 64)) == name)
            return shoff + i * 64;
    return 0;
}

// The file offset of the relocation entry of the table that dynamic tag
// places whose type is `type` (any type when 0), the `nth` of them (0: none).
std::size_t RelocationEntry(const Bytes& b, uint64_t tableTag, uint64_t sizeTag, uint32_t type,
                            std::size_t nth = 0)
{
    const std::size_t table = DynamicEntry(b, tableTag), size = DynamicEntry(b, sizeTag);
    if (table == 0 || size == 0)
        return 0;
    const std::size_t first = OffsetOf(b, Get64(b, table + 8));
    for (std::size_t at = first; first != 0 && at < first + Get64(b, size + 8); at += 24)
        if ((type == 0 || Get32(b, at + 8) == type) && nth-- == 0)
            return at;
    return 0;
}

// The processes this process started that are still there (their numbers).
std::vector<pid_t> OwnChildren()
{
    std::vector<pid_t> children;
    DIR* tasks = ::opendir("/proc/self/task");
    while (tasks != nullptr) {
        const dirent* task = ::readdir(tasks);
        if (task == nullptr)
            break;
        std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
        long pid = 0;
        while (list >> pid)
            children.push_back(static_cast<pid_t>(pid));
    }
    if (tasks != nullptr)
        ::closedir(tasks);
    return children;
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
    void ThreadLocalPairsHoldWhatTheCodeReadsIn(const std::string& library);
    // The check refuses the bytes with a reason that starts with `reason`,
    // and the programs refuse them as damaged, named by the path of `file`.
    void ExpectRefusedAsDamaged(const Bytes& b, const std::string& reason, const std::string& file)
    {
        const libfile::LibraryCheck check = libfile::CheckSharedLibraryBytes(b.data(), b.size());
        EXPECT_FALSE(check.m_bOk);
        EXPECT_EQ(check.m_strReason.rfind(reason, 0), 0u) << check.m_strReason;
        const std::string path = Write(file, b);
        bool damaged = false;
        EXPECT_EQ(libfile::LoadProblem(path, &damaged), path + ": " + check.m_strReason);
        EXPECT_TRUE(damaged);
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
    // The loader does not read the section headers: a library without them
    // passes (what the check reads of them is not checked then).
    Bytes withoutSections = m_Library;
    Set(&withoutSections, 40, 8, 0);
    Set(&withoutSections, 60, 4, 0);
    const libfile::LibraryCheck stripped =
        libfile::CheckSharedLibraryBytes(withoutSections.data(), withoutSections.size());
    EXPECT_TRUE(stripped.m_bOk) << stripped.m_strReason;
    // Linked libraries of the corpus: jump slots naming undefined symbols
    // without a type (as linkers leave them for assembly), exports the
    // file's own symbol table names too.
    for (const char* file : {"relocations", "file_symbols", "thread_local_pairs"}) {
        const libfile::LibraryCheck linked =
            libfile::CheckSharedLibraryFile(std::string(LIBRARY_CORPUS) + "/" + file);
        EXPECT_TRUE(linked.m_bOk) << file << ": " << linked.m_strReason;
    }
}

// Linkers lay a zero-filled section (the TLS one) over the addresses of
// what follows it: the jump slots lie in the section with file bytes there.
TEST_F(SharedLibraryCheckTest, AZeroFilledSectionOverTheJumpSlotsPasses)
{
    const std::size_t pltGot = DynamicEntry(m_Library, 3);  // DT_PLTGOT
    ASSERT_NE(pltGot, 0u);
    const std::size_t shoff = static_cast<std::size_t>(Get64(m_Library, 40));
    const std::size_t shnum = m_Library[60] | m_Library[61] << 8;
    std::size_t zeroFilled = 0;
    for (std::size_t i = 1; i < shnum && zeroFilled == 0; ++i)
        if (Get32(m_Library, shoff + i * 64 + 4) == 8)  // SHT_NOBITS
            zeroFilled = shoff + i * 64;
    ASSERT_NE(zeroFilled, 0u);
    Bytes b = m_Library;
    Set(&b, zeroFilled + 16, 8, Get64(m_Library, pltGot + 8) - 8);
    Set(&b, zeroFilled + 32, 8, 16);
    const libfile::LibraryCheck check = libfile::CheckSharedLibraryBytes(b.data(), b.size());
    EXPECT_TRUE(check.m_bOk) << check.m_strReason;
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
// it is mapped (dlopen of the first dies by SIGBUS, of the second by SIGSEGV);
// the others are opened and then end the program that uses them.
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
               "loadable segment"},
          // Linked libraries of the corpus with one field of their
          // relocations or symbols changed (the loader takes each and the
          // program then jumps or reads wrongly).
          Case{"relative_naming_a_symbol",
               "damaged: relocation 0 of the relocation table (DT_RELA) (R_X86_64_RELATIVE) names "
               "symbol 3, though its type takes none"},
          Case{"two_jump_slots_one_symbol",
               "damaged: relocations 0 and 1 of the PLT relocation table (DT_JMPREL) fill two jump "
               "slots with symbol 1 (\"ext\"); a linker gives a symbol one slot"},
          Case{"jump_slot_naming_data",
               "damaged: relocation 1 of the PLT relocation table (DT_JMPREL) (R_X86_64_JUMP_SLOT) "
               "fills a jump slot with symbol 2 (\"other\"), a data object (STT_OBJECT), not a "
               "function"},
          Case{"glob_dat_outside_got",
               "damaged: relocation 0 of the relocation table (DT_RELA) (R_X86_64_GLOB_DAT) writes "
               "at address 1120, outside .got (8 bytes at address 1112), where the code reads the "
               "symbols' addresses"},
          Case{
              "thread_local_type_naming_data",
              "damaged: relocation 0 of the relocation table (DT_RELA) (R_X86_64_DTPMOD64, symbol "
              "3 (\"data\")): its symbol is a symbol without a type (STT_NOTYPE), not thread-local "
              "data (STT_TLS), which its type takes"},
          Case{"size_into_got",
               "damaged: relocation 0 of the relocation table (DT_RELA) (R_X86_64_SIZE64, symbol 3 "
               "(\"data\")) writes a symbol's size at address 1112, inside .got (8 bytes at "
               "address 1112), where the "
               "code reads 8-byte addresses"},
          Case{
              "thread_local_module_word_retyped",
              "damaged: relocation 0 of the relocation table (DT_RELA) (R_X86_64_RELATIVE) writes "
              "at address 5048 of .got, the module word of a thread-local pair the code at address "
              "612 reads (general-dynamic), which takes the module's number (R_X86_64_DTPMOD64)"},
          // A TLS segment whose header the loader follows into the end of
          // the program at the thread-local data's first use.
          Case{"thread_local_initial_data_past_memory",
               "damaged: the TLS segment (segment 3) holds 9 bytes of initial data, more than the "
               "8 bytes of each thread's copy of its data"},
          Case{"thread_local_aligned_past_its_segment",
               "damaged: the TLS segment (segment 3) is aligned to 9223372036854775808 bytes, more "
               "than the 4096 of the loadable segment that holds it (segment 1); the loader "
               "allocates each thread's copy of its data with that many bytes more"},
          Case{"export_moved_from_its_file_symbol",
               "damaged: symbol 2 (\"f\") lies at address 350, the file's own symbol table "
               "(.symtab) puts it at 349"}}) {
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

// A probe the system refuses to start at a limit on processes names that
// limit as the likely cause: the library was not at fault. The limit binds
// only a user other than root, so a child process becomes one (nobody) with
// no process left to it; where the tests do not run as root there is no way
// to become another user and the test is skipped.
TEST(LibraryProbeStart, AProbeRefusedAtALimitOnProcessesNamesTheLimit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run as another user under a limit of no processes";
    const int library = ::open(SAMPLE_LIBRARY, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(library, 0) << SAMPLE_LIBRARY;
    const std::string said = libfile_testing::WithoutProcesses([library] {
        libfile::TrialRequest request;
        request.m_nFd = library;
        request.m_strPath = SAMPLE_LIBRARY;
        const libfile::TrialOpen trial =
            libfile::TryOpenAllInChildren(LIBRARY_PROBE, {request}, 5000).front();
        return std::to_string(static_cast<int>(trial.m_Status)) + " " + trial.m_strReason;
    });
    ::close(library);
    const std::string notStarted =
        std::to_string(static_cast<int>(libfile::TrialOpenStatus::kNotStarted)) + " ";
    EXPECT_EQ(said.rfind(notStarted, 0), 0u) << said;
    EXPECT_NE(said.find("could not be started: Resource temporarily unavailable, so it was not "
                        "opened. A limit on processes and threads may be reached"),
              std::string::npos)
        << said;
}

// The programs' way of loading (the check, then the probe) marks a library
// whose probe could not be started as untried, not as damaged: the file is
// not at fault, and no other file is to be put in its place. The probe is
// one only root may run (a copy of it, mode 0700, in its place in a mount
// namespace of the child's own), wherever the build folder lies: the child's
// real user may not run it, its effective (file-system) user, which starts
// it, may, and the probe counts as there.
TEST(LibraryProbeStart, ALibraryWhoseProbeCouldNotStartIsUntried)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run as another user under a limit of no processes";
    namespace fs = std::filesystem;
    char folder[] = "/tmp/probe_root_only_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const fs::path rootOnly = fs::path(folder) / "libprobe";
    fs::copy_file(LIBRARY_PROBE, rootOnly);
    fs::permissions(rootOnly, fs::perms::owner_all);
    const std::string said = libfile_testing::WithoutProcesses(
        [] {
            const libfile::PreparedLibrary library = libfile::PrepareLibrary(SAMPLE_LIBRARY);
            return std::string(library.Ok() ? "ok" : "not ok") +
                   (library.Untried() ? ", untried" : ", tried") +
                   (library.Damaged() ? ", damaged: " : ", not damaged: ") + library.Problem();
        },
        [&rootOnly] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(rootOnly.c_str(), LIBRARY_PROBE, nullptr, MS_BIND, nullptr) != 0)
                return std::string("no mount namespace with the probe root's alone: ") +
                       std::strerror(errno);
            return std::string();
        });
    fs::remove_all(folder);
    if (said.rfind("no mount namespace", 0) == 0)
        GTEST_SKIP() << said;
    EXPECT_EQ(said.rfind("not ok, untried, not damaged: " + std::string(SAMPLE_LIBRARY) +
                             ": the library probe ",
                         0),
              0u)
        << said;
    EXPECT_NE(said.find("could not be started: Resource temporarily unavailable, so it was not "
                        "opened."),
              std::string::npos)
        << said;
}

// A stop signal during the wait for the probe ends the wait at once, the
// probe with its group: the program that is to end leaves nothing running
// behind it (here the library's start-up waits for an hour). The signal
// interrupts another thread than the one that waits.
TEST(LibraryProbeStop, AStopSignalEndsTheWaitAndTheProbe)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const auto child = [] {
        crt::CatchStopSignals();
        std::thread signaller([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(::getpid(), SIGTERM);
        });
        const auto start = std::chrono::steady_clock::now();
        const libfile::TrialOpen trial =
            libfile::TryOpenInChildWith(LIBRARY_PROBE, HANGING_LIBRARY, 30 * 1000);
        const auto took = std::chrono::steady_clock::now() - start;
        signaller.join();
        // The probe is ended and collected: no child of this process is left.
        const bool noChild = ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
        std::fprintf(stderr, "%s\n", trial.m_strReason.c_str());
        std::_Exit(trial.m_Status == libfile::TrialOpenStatus::kStopped && noChild &&
                           took < std::chrono::seconds(10)
                       ? 0
                       : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0),
                "was cut short by signal 15, which ends the program; that process was ended");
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

// One field of one program header changed: opening any of these kills the
// process inside the system's loader or the library's start-up. None is
// opened by the probe, whatever the check makes of it.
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

    struct HeaderChange {
        std::size_t entry;
        Field field;
        uint64_t value;
    };
    struct Case {
        const char* name;
        std::vector<HeaderChange> changes;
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
        for (const HeaderChange& change : c.changes)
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

// The protection the linker gave the library's memory, taken by the loader
// from the program headers as they stand: a header that makes the stack
// executable, code writable or data executable, or that shrinks the region
// made read-only after the relocations so that ".got" stays writable, is
// refused with its reason; changes that keep the protection pass.
TEST_F(SharedLibraryCheckTest, AHeaderThatLosesTheLibrarysProtectionIsRefused)
{
    constexpr uint32_t kLoad = 1, kStack = 0x6474E551, kRelro = 0x6474E552;
    constexpr std::size_t kType = 0, kFlags = 4, kVaddr = 16, kMemsz = 40;
    const Bytes& b = m_Library;
    const std::size_t phoff = static_cast<std::size_t>(Get64(b, 32));
    const std::size_t phnum = b[56] | b[57] << 8;
    const auto index = [phoff](std::size_t entry) { return std::to_string((entry - phoff) / 56); };
    // The loadable segments: the code (executable), the read-only data after
    // it, the writable data.
    std::size_t code = 0, readOnly = 0, data = 0;
    for (std::size_t e = phoff; e < phoff + 56 * phnum; e += 56) {
        if (Get32(b, e) != kLoad)
            continue;
        const uint32_t flags = Get32(b, e + kFlags);
        if ((flags & 1) != 0)
            code = e;
        else if ((flags & 2) != 0)
            data = e;
        else if (code != 0 && readOnly == 0)
            readOnly = e;
    }
    const std::size_t stack = SegmentEntry(b, kStack), relro = SegmentEntry(b, kRelro);
    const std::size_t gotPlt = SectionNamed(b, ".got.plt"),
                      initArray = SectionNamed(b, ".init_array");
    ASSERT_NE(code, 0u);
    ASSERT_NE(readOnly, 0u);
    ASSERT_NE(data, 0u);
    ASSERT_NE(stack, 0u);
    ASSERT_NE(relro, 0u);
    ASSERT_NE(gotPlt, 0u);
    ASSERT_NE(initArray, 0u);
    const uint64_t start = Get64(b, relro + kVaddr), size = Get64(b, relro + kMemsz);
    ASSERT_EQ((start + size) % 4096, 0u) << "a linker ends the region at a page";
    const std::size_t shoff = static_cast<std::size_t>(Get64(b, 40));
    const auto section = [&](std::size_t header, const char* name) {
        const uint64_t at = Get64(b, header + 16);
        return "section " + std::to_string((header - shoff) / 64) + " (\"" + name +
               "\", addresses " + std::to_string(at) + " to " +
               std::to_string(at + Get64(b, header + 32)) + ") writable";
    };
    const auto region = [&](uint64_t from, uint64_t bytes) {
        return "damaged: the read-only-after-relocation segment (segment " + index(relro) +
               ", PT_GNU_RELRO, " + std::to_string(bytes) + " bytes at address " +
               std::to_string(from) + ") ";
    };
    const auto pages = [](uint64_t from, uint64_t to) {
        return ": the loader makes read-only the whole pages from address " +
               std::to_string(from / 4096 * 4096) + " to " + std::to_string(to / 4096 * 4096) +
               " only";
    };
    // The first end entry of the dynamic section, with another after it.
    std::size_t end = DynamicEntry(b, 0x6ffffff9);  // DT_RELACOUNT, the last before it
    ASSERT_NE(end, 0u);
    end += 16;
    ASSERT_EQ(Get64(b, end), 0u);
    ASSERT_EQ(Get64(b, end + 16), 0u);
    const uint32_t codeFlags = Get32(b, code + kFlags), dataFlags = Get32(b, data + kFlags);
    // DF_1_NOW in DT_FLAGS_1 binds every symbol at the load as DF_BIND_NOW in
    // DT_FLAGS does: set in the library's entry, or in one added at the end.
    constexpr uint64_t kDtFlags1 = 0x6ffffffb;
    const std::size_t flags1 = DynamicEntry(b, kDtFlags1);
    const std::vector<Change> nowByFlags1 =
        flags1 != 0 ? std::vector<Change>{{flags1 + 8, 8, Get64(b, flags1 + 8) | 1}}
                    : std::vector<Change>{{end, 8, kDtFlags1}, {end + 8, 8, 1}};
    struct Case {
        const char* name;
        std::vector<Change> changes;
        std::string reason;  // empty: it passes
    };
    const std::vector<Case> cases = {
        {"an executable stack",
         {{stack + kFlags, 4, Get32(b, stack + kFlags) | 1}},
         "damaged: segment " + index(stack) +
             " (PT_GNU_STACK) asks for an executable stack; the loader would give every "
             "thread's stack execute permission"},
        {"no stack header (the loader's default is an executable stack)",
         {{stack + kType, 4, 0}},
         "damaged: the library has a read-only-after-relocation segment (segment " + index(relro) +
             ") and no PT_GNU_STACK segment, which a linker writes beside it"},
        {"writable code",
         {{code + kFlags, 4, codeFlags | 2}},
         "damaged: loadable segment " + index(code) +
             " is both writable and executable, so its code could be changed while it runs"},
        {"executable writable data",
         {{data + kFlags, 4, dataFlags | 1}},
         "damaged: loadable segment " + index(data) +
             " is both writable and executable, so its data could be run"},
        {"executable writable data, without section headers",
         {{data + kFlags, 4, dataFlags | 1}, {40, 8, 0}, {60, 2, 0}},
         "damaged: loadable segment " + index(data) +
             " is both writable and executable, so what it holds could be changed and run"},
        {"executable read-only data",
         {{readOnly + kFlags, 4, Get32(b, readOnly + kFlags) | 1}},
         "damaged: loadable segment " + index(readOnly) +
             " is executable and holds no code (no executable section), so its data could be run"},
        // (Its one page then ends before it: all it holds stays writable.)
        {"the region 16 bytes shorter",
         {{relro + kMemsz, 8, size - 16}},
         region(start, size - 16) + "leaves " + section(initArray, ".init_array") +
             pages(start, start + size - 16)},
        {"the region a page later",
         {{relro + kVaddr, 8, start + 4096}},
         region(start + 4096, size) + "lies in no writable loadable segment"},
        {"the region past the library's memory",
         {{relro + kMemsz, 8, size + (uint64_t{1} << 20)}},
         region(start, size + (uint64_t{1} << 20)) + "lies in no writable loadable segment"},
        {"a second region (the stack header retyped)",
         {{stack + kType, 4, kRelro}},
         "damaged: segment " + index(relro) +
             " is a second read-only-after-relocation segment (PT_GNU_RELRO; the first is "
             "segment " + index(stack) + "); a library has one"},
        {"every symbol bound at the load, its jump slots past the region",
         {{end, 8, 30}, {end + 8, 8, 8}},  // DT_FLAGS: DF_BIND_NOW
         region(start, size) + "leaves " + section(gotPlt, ".got.plt") +
             pages(start, start + size)},
        {"every symbol bound at the load by DF_1_NOW alone, its jump slots past the region",
         nowByFlags1,
         region(start, size) + "leaves " + section(gotPlt, ".got.plt") +
             pages(start, start + size)},
        {"the region 16 bytes longer (the same pages)", {{relro + kMemsz, 8, size + 16}}, ""},
        {"a stack without its write permission", {{stack + kFlags, 4, 4}}, ""},
        {"read-only data without its read permission", {{readOnly + kFlags, 4, 0}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes damaged = Changed(b, c.changes);
        if (c.reason.empty()) {
            const libfile::LibraryCheck check =
                libfile::CheckSharedLibraryBytes(damaged.data(), damaged.size());
            EXPECT_TRUE(check.m_bOk) << check.m_strReason;
            continue;
        }
        ExpectRefusedAsDamaged(damaged, c.reason, "protection.so");
    }
}

// One field of what the system's loader reads through the dynamic section
// changed: each of these passes the probe's opening of old (no constructor
// runs, a relocation reads zeros, a lookup divides by zero or calls data) and
// then ends the program; the check refuses each with its reason, before
// anything is mapped.
TEST_F(SharedLibraryCheckTest, DamagesTheLoaderReadsAreRefusedWithTheirReason)
{
    constexpr uint64_t kInitArray = 25, kInitArraySize = 27, kGnuHash = 0x6ffffef5, kRela = 7,
                       kRelaSize = 8, kJmpRel = 23, kPltRelSize = 2, kStrSize = 10, kNeeded = 1,
                       kRelaCount = 0x6ffffff9;
    const std::size_t initArray = DynamicEntry(m_Library, kInitArray);
    const std::size_t initArraySize = DynamicEntry(m_Library, kInitArraySize);
    const std::size_t gnuHash = DynamicEntry(m_Library, kGnuHash);
    const std::size_t rela = DynamicEntry(m_Library, kRela);
    const std::size_t relaSize = DynamicEntry(m_Library, kRelaSize);
    const std::size_t pltRelSize = DynamicEntry(m_Library, kPltRelSize);
    const std::size_t strSize = DynamicEntry(m_Library, kStrSize);
    const std::size_t needed = DynamicEntry(m_Library, kNeeded);
    const std::size_t relaCount = DynamicEntry(m_Library, kRelaCount);
    const std::size_t sum = DynamicSymbol(m_Library, "SampleSum");
    const std::size_t firstLoad = FirstLoadEntry(m_Library);
    for (std::size_t at : {initArray, initArraySize, gnuHash, rela, relaSize, pltRelSize, strSize,
                           needed, relaCount, sum, DynamicEntry(m_Library, kJmpRel)})
        ASSERT_NE(at, 0u) << "the sample library lacks what the cases change";
    // The sample calls two functions of other libraries: two jump slots.
    constexpr uint32_t kGlobDat = 6, kJumpSlot = 7;
    constexpr uint64_t kPltGot = 3;
    const std::size_t slot0 = RelocationEntry(m_Library, kJmpRel, kPltRelSize, kJumpSlot, 0);
    const std::size_t slot1 = RelocationEntry(m_Library, kJmpRel, kPltRelSize, kJumpSlot, 1);
    const std::size_t globDat = RelocationEntry(m_Library, kRela, kRelaSize, kGlobDat);
    const std::size_t globDat2 = RelocationEntry(m_Library, kRela, kRelaSize, kGlobDat, 1);
    const std::size_t getenv = DynamicSymbol(m_Library, "getenv");
    const std::size_t pltGot = DynamicEntry(m_Library, kPltGot);
    for (std::size_t at : {slot0, slot1, globDat, globDat2, getenv, pltGot})
        ASSERT_NE(at, 0u) << "the sample library lacks the relocations the cases change";
    ASSERT_EQ(RelocationEntry(m_Library, kJmpRel, kPltRelSize, 0, 2), 0u);
    const uint64_t pltGotAt = Get64(m_Library, pltGot + 8);
    // The dynamic symbol the first jump slot names, and its name.
    const std::size_t dynsym = SectionNamed(m_Library, ".dynsym");
    const std::size_t dynstr = SectionNamed(m_Library, ".dynstr");
    const std::size_t got = SectionNamed(m_Library, ".got");
    const std::size_t bss = SectionNamed(m_Library, ".bss");
    for (std::size_t at : {dynsym, dynstr, got, bss, SectionNamed(m_Library, ".symtab")})
        ASSERT_NE(at, 0u) << "the sample library lacks the sections the cases change";
    const std::size_t slotSymbol =
        static_cast<std::size_t>(Get64(m_Library, dynsym + 24) + 24 * Get32(m_Library, slot0 + 12));
    const std::string slotName = reinterpret_cast<const char*>(
        m_Library.data() + Get64(m_Library, dynstr + 24) + Get32(m_Library, slotSymbol));
    const uint64_t gotEnd = Get64(m_Library, got + 16) + Get64(m_Library, got + 32);
    const uint64_t bssWord = (Get64(m_Library, bss + 16) + 7) / 8 * 8;
    ASSERT_LE(bssWord + 8, Get64(m_Library, bss + 16) + Get64(m_Library, bss + 32))
        << "the sample library's .bss holds no 8-aligned word";
    const std::size_t hashTable = OffsetOf(m_Library, Get64(m_Library, gnuHash + 8));
    const std::size_t firstRela = OffsetOf(m_Library, Get64(m_Library, rela + 8));
    const std::size_t globDatEntry = (globDat - firstRela) / 24;
    const std::size_t globDatEntry2 = (globDat2 - firstRela) / 24;
    // An address in the first loaded segment (the headers): loaded, not
    // executable.
    const uint64_t table = Get64(m_Library, firstLoad + 16) + 64;
    constexpr uint64_t kFar = uint64_t{1} << 40;

    struct Case {
        const char* name;
        std::vector<Change> changes;
        std::string reason;  // a part of the reason
    };
    const uint64_t strings = Get64(m_Library, strSize + 8);
    const uint64_t segmentBytes = Get64(m_Library, firstLoad + 32);
    const std::vector<Case> cases = {
        {"the constructor table's entry retyped", {{initArray, 8, kNeeded}},
         "gives the size of the constructor table (DT_INIT_ARRAY) without its address"},
        {"the constructor table's size 0", {{initArraySize + 8, 8, 0}},
         "the constructor table (DT_INIT_ARRAY) holds no entries"},
        {"the constructor table far away", {{initArray + 8, 8, kFar}},
         "the constructor table (DT_INIT_ARRAY, address 1099511627776"},
        {"a loaded segment 16 bytes short", {{firstLoad + 32, 8, segmentBytes - 16}},
         "lies in no loadable segment's file bytes"},
        {"a loaded segment 16 bytes short, without section headers",
         {{firstLoad + 32, 8, segmentBytes - 16}, {40, 8, 0}, {60, 2, 0}},
         "the PLT relocation table (DT_JMPREL"},
        {"the symbol hash without buckets", {{hashTable, 4, 0}},
         "the symbol hash table (DT_GNU_HASH, address"},
        {"the symbol hash far away", {{gnuHash + 8, 8, kFar}},
         "the symbol hash table (DT_GNU_HASH, address 1099511627776)"},
        {"an export's address in data", {{sum + 8, 8, table}},
         "in no executable loadable segment"},
        {"the relocations far away", {{rela + 8, 8, kFar}}, "the relocation table (DT_RELA"},
        {"the relocations not whole", {{relaSize + 8, 8, Get64(m_Library, relaSize + 8) - 1}},
         "not a whole number of its 24-byte entries"},
        {"a relocation writing far away", {{firstRela, 8, kFar}}, "writes at address"},
        {"more relative relocations than relocations", {{relaCount + 8, 8, 1000}},
         "counts 1000 relative relocations"},
        {"the PLT relocations past their segment", {{pltRelSize + 8, 8, kFar}},
         "the PLT relocation table (DT_JMPREL"},
        {"the string table past its segment", {{strSize + 8, 8, kFar}},
         "the string table (DT_STRTAB"},
        {"a needed library named outside the string table", {{needed + 8, 8, strings + 100}},
         "a needed library's name"},
        // The PLT relocations as the loader fills the jump slots.
        {"a jump slot of type 0", {{slot0 + 8, 4, 0}},
         "of the PLT relocation table (DT_JMPREL) is of type 0 (R_X86_64_NONE)"},
        {"a jump slot of a type the loader does not know", {{slot0 + 8, 4, 99}},
         "is of type 99, which the loader does not know"},
        {"a jump slot made relative", {{slot0 + 8, 4, 8}},
         "(R_X86_64_RELATIVE), not a jump slot's"},
        {"a jump slot at an odd address", {{slot0, 8, Get64(m_Library, slot0) + 1}},
         "(R_X86_64_JUMP_SLOT) writes at address " + std::to_string(Get64(m_Library, slot0) + 1) +
             ", not 8-aligned"},
        {"a jump slot in the loader's reserved words", {{slot0, 8, pltGotAt}},
         "outside the 2 jump slots of the table DT_PLTGOT names"},
        {"a jump slot past the slots", {{slot0, 8, pltGotAt + 8 * 5}},
         "outside the 2 jump slots of the table DT_PLTGOT names"},
        {"one jump slot written twice, another never", {{slot1, 8, Get64(m_Library, slot0)}},
         "is filled by relocations 0 and 1 of the PLT relocation table (DT_JMPREL), jump slot"},
        {"a jump slot without a symbol", {{slot0 + 12, 4, 0}},
         "(R_X86_64_JUMP_SLOT) names no symbol"},
        {"a jump slot naming a symbol past the table", {{slot0 + 12, 4, 100000}},
         "names symbol 100000 of"},
        {"a jump slot made an IRELATIVE without a resolver", {{slot0 + 8, 4, 37}},
         "(R_X86_64_IRELATIVE) calls its resolver at address 0"},
        {"no table of jump slots", {{pltGot, 8, 21}}, "but no table of jump slots (DT_PLTGOT)"},
        {"the table of jump slots far away", {{pltGot + 8, 8, kFar}},
         "the table of jump slots (DT_PLTGOT, address 1099511627776, 3 reserved words and 2 "
         "slots) lies in no writable loadable segment"},
        {"a symbol's address written into read-only memory", {{globDat, 8, table}},
         "(R_X86_64_GLOB_DAT) writes at address " + std::to_string(table) +
             ", in no writable loadable segment"},
        {"a symbol's address without a symbol", {{globDat + 12, 4, 0}},
         "(R_X86_64_GLOB_DAT) names no symbol"},
        {"a relocation of a type the loader does not know", {{firstRela + 8, 4, 99}},
         "relocation 0 of the relocation table (DT_RELA) is of type 99"},
        {"a symbol's address that lost its type", {{globDat + 8, 4, 0}},
         "is of type 0 (R_X86_64_NONE) and still names symbol"},
        {"a symbol's address written over another's", {{globDat, 8, Get64(m_Library, globDat2)}},
         "both write at address " + std::to_string(Get64(m_Library, globDat2))},
        {"an imported function made local", {{getenv + 4, 1, 0x02}},
         "is undefined and local, so the loader would bind it to the library's start"},
        // What the loader takes as it stands and the program then calls or
        // reads wrongly.
        {"a symbol's address made a relative relocation, its symbol kept", {{globDat + 8, 4, 8}},
         "(R_X86_64_RELATIVE) names symbol " + std::to_string(Get32(m_Library, globDat + 12)) +
             ", though its type takes none"},
        {"a jump slot naming the other slot's symbol",
         {{slot1 + 12, 4, Get32(m_Library, slot0 + 12)}},
         "relocations 0 and 1 of the PLT relocation table (DT_JMPREL) fill two jump slots with "
         "symbol " + std::to_string(Get32(m_Library, slot0 + 12))},
        {"a word of .got naming the other word's symbol",
         {{globDat2 + 12, 4, Get32(m_Library, globDat + 12)}},
         "relocations " + std::to_string(globDatEntry) + " and " + std::to_string(globDatEntry2) +
             " of the relocation table (DT_RELA) fill two words of .got with symbol " +
             std::to_string(Get32(m_Library, globDat + 12))},
        {"a jump slot naming a data symbol", {{slotSymbol + 4, 1, 0x11}},
         "(R_X86_64_JUMP_SLOT) fills a jump slot with symbol " +
             std::to_string(Get32(m_Library, slot0 + 12)) + " (\"" + slotName +
             "\"), a data object (STT_OBJECT), not a function"},
        {"a jump slot naming thread-local data", {{slotSymbol + 4, 1, 0x16}},
         "thread-local data (STT_TLS), not a function"},
        {"a symbol's address written right past .got", {{globDat, 8, gotEnd}},
         "(R_X86_64_GLOB_DAT) writes at address " + std::to_string(gotEnd) + ", outside .got"},
        {"a symbol's address written into .bss", {{globDat, 8, bssWord}},
         "(R_X86_64_GLOB_DAT) writes at address " + std::to_string(bssWord) + ", outside .got"},
        {"an export moved inside the code", {{sum + 8, 8, Get64(m_Library, sum + 8) + 16}},
         "(\"SampleSum\") lies at address " + std::to_string(Get64(m_Library, sum + 8) + 16) +
             ", the file's own symbol table (.symtab) puts it at " +
             std::to_string(Get64(m_Library, sum + 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b = Changed(m_Library, c.changes);
        const libfile::LibraryCheck check = libfile::CheckSharedLibraryBytes(b.data(), b.size());
        EXPECT_FALSE(check.m_bOk);
        EXPECT_NE(check.m_strReason.find(c.reason), std::string::npos) << check.m_strReason;
        // The programs refuse it as damaged, with that reason.
        const std::string path = Write("damaged.so", b);
        bool damaged = false;
        EXPECT_EQ(libfile::LoadProblem(path, &damaged), path + ": " + check.m_strReason);
        EXPECT_TRUE(damaged);
    }
}

// A relocation's type changed, its symbol and place kept: the loader applies
// each type that does not fit what the entry names or where it writes (a
// thread-local type naming data, a copy relocation, 4 bytes or a size
// written into a word of .got), and the program then reads a wrong word and
// dies. Each is refused with the entry, its type and symbol and why; the
// types that fit pass.
TEST_F(SharedLibraryCheckTest, RelocationTypesThatDoNotFitAreRefused)
{
    constexpr uint64_t kRela = 7, kRelaSize = 8;
    constexpr uint32_t kGlobDat = 6, kRelative = 8;
    const std::size_t globDat = RelocationEntry(m_Library, kRela, kRelaSize, kGlobDat);
    // A relative relocation of the constructor table: a word outside .got.
    const std::size_t relative = RelocationEntry(m_Library, kRela, kRelaSize, kRelative);
    const std::size_t rela = DynamicEntry(m_Library, kRela);
    const std::size_t dynsym = SectionNamed(m_Library, ".dynsym");
    const std::size_t dynstr = SectionNamed(m_Library, ".dynstr");
    const std::size_t got = SectionNamed(m_Library, ".got");
    for (std::size_t at : {globDat, relative, rela, dynsym, dynstr, got})
        ASSERT_NE(at, 0u) << "the sample library lacks what the cases change";
    const uint64_t gotAt = Get64(m_Library, got + 16), gotSize = Get64(m_Library, got + 32);
    ASSERT_FALSE(Get64(m_Library, relative) >= gotAt &&
                 Get64(m_Library, relative) < gotAt + gotSize);
    const uint32_t symbol = Get32(m_Library, globDat + 12);
    const std::size_t symbolEntry =
        static_cast<std::size_t>(Get64(m_Library, dynsym + 24) + 24 * symbol);
    ASSERT_EQ(m_Library[symbolEntry + 4] & 0xF, 0) << "the first GLOB_DAT's symbol has a type";
    const std::string name = reinterpret_cast<const char*>(
        m_Library.data() + Get64(m_Library, dynstr + 24) + Get32(m_Library, symbolEntry));
    const uint8_t binding = m_Library[symbolEntry + 4] & 0xF0;
    const std::size_t firstRela = OffsetOf(m_Library, Get64(m_Library, rela + 8));
    const auto entry = [&](std::size_t at) {
        return "damaged: relocation " + std::to_string((at - firstRela) / 24) +
               " of the relocation table (DT_RELA)";
    };
    const std::string named = ", symbol " + std::to_string(symbol) + " (\"" + name + "\"))";
    const std::string inGot = " at address " + std::to_string(Get64(m_Library, globDat)) +
                              ", inside .got (" + std::to_string(gotSize) + " bytes at address " +
                              std::to_string(gotAt) + "), where the code reads 8-byte addresses";
    const std::string notHeld = "; a shared library of x86-64 holds none";
    const std::string notTls =
        ": its symbol is a symbol without a type (STT_NOTYPE), not thread-local data (STT_TLS)";
    const std::string glob = entry(globDat) + " (";
    struct Case {
        std::size_t at;      // the relocation entry
        uint32_t type;       // its type made this
        uint8_t symbolType;  // the first GLOB_DAT's symbol's type (its binding kept)
        std::string reason;  // the start of the reason; empty: it passes
    };
    for (const Case& c : std::vector<Case>{
             {globDat, 16, 0, glob + "R_X86_64_DTPMOD64" + named + notTls},
             {globDat, 17, 0, glob + "R_X86_64_DTPOFF64" + named + notTls},
             {globDat, 18, 0, glob + "R_X86_64_TPOFF64" + named + notTls},
             {globDat, 36, 1,
              glob + "R_X86_64_TLSDESC" + named +
                  ": its symbol is a data object (STT_OBJECT), not thread-local data"},
             {globDat, kGlobDat, 6,
              glob + "R_X86_64_GLOB_DAT" + named +
                  ": its symbol is thread-local data (STT_TLS), which has no "
                  "address to write"},
             {globDat, 1, 6, glob + "R_X86_64_64" + named + ": its symbol is thread-local data"},
             {globDat, 5, 0,
              glob + "R_X86_64_COPY" + named +
                  " is a copy of another library's data, which only a program "
                  "takes" +
                  notHeld},
             {globDat, 10, 0, glob + "R_X86_64_32" + named + " writes 4 bytes" + inGot},
             {globDat, 2, 0, glob + "R_X86_64_PC32" + named + " writes 4 bytes" + inGot},
             {globDat, 33, 0, glob + "R_X86_64_SIZE64" + named + " writes a symbol's size" + inGot},
             {globDat, 32, 0, glob + "R_X86_64_SIZE32" + named + " writes a symbol's size" + inGot},
             {relative, 10, 0, entry(relative) + " (R_X86_64_32) is a 4-byte address"},
             {relative, 2, 0, entry(relative) + " (R_X86_64_PC32) is a 4-byte distance"},
             {relative, 33, 0, entry(relative) + " (R_X86_64_SIZE64) is a symbol's size"},
             {relative, 32, 0, entry(relative) + " (R_X86_64_SIZE32) is a symbol's size"},
             {globDat, 9, 0,
              entry(globDat) + " is of type 9 (R_X86_64_GOTPCREL), which the loader does not know"},
             // What a linker writes: a thread-local type naming thread-local
             // data, an address naming data.
             {globDat, 16, 6, ""},
             {globDat, 17, 6, ""},
             {globDat, 18, 6, ""},
             {globDat, kGlobDat, 1, ""},
         }) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " at byte " + std::to_string(c.at) +
                     ", symbol type " + std::to_string(c.symbolType));
        Bytes b = m_Library;
        Set(&b, c.at + 8, 4, c.type);
        Set(&b, symbolEntry + 4, 1, binding | c.symbolType);
        const libfile::LibraryCheck check = libfile::CheckSharedLibraryBytes(b.data(), b.size());
        EXPECT_EQ(check.m_bOk, c.reason.empty()) << check.m_strReason;
        EXPECT_EQ(check.m_strReason.substr(0, c.reason.size()), c.reason);
        if (c.reason.empty())
            continue;
        // The programs refuse it as damaged, named by its path.
        const std::string path = Write("retyped.so", b);
        bool damaged = false;
        EXPECT_EQ(libfile::LoadProblem(path, &damaged), path + ": " + check.m_strReason);
        EXPECT_TRUE(damaged);
    }
    // A thread-local type without a symbol is the library's own thread-local
    // data (as linkers write it for data local to the library): this library
    // has none, and the loader would write module number 0, which no
    // thread's data has (the linked ones are in ThreadLocalPairsHoldWhatTheCodeReads).
    Bytes own = m_Library;
    Set(&own, globDat + 8, 4, 16);
    Set(&own, globDat + 12, 4, 0);
    const libfile::LibraryCheck ownCheck = libfile::CheckSharedLibraryBytes(own.data(), own.size());
    EXPECT_FALSE(ownCheck.m_bOk);
    EXPECT_EQ(
        ownCheck.m_strReason,
        entry(globDat) +
            " (R_X86_64_DTPMOD64) names no symbol, so it takes the library's own thread-local "
            "data, and the library has none (no TLS segment)");
}

// The code reads thread-local data through pairs of words of .got (the
// module's number and the offset in its data) that the loader fills: a
// module word whose relocation's type changed gets 0, the library's base,
// an offset or a descriptor, and the first read of the data ends the program
// by SIGSEGV or by the loader's assertion. Each such change, and a pair's
// word left to no relocation or given one that does not fit, is refused
// naming the relocation and what the code reads there; the library as
// linked passes.
// The library is built with each call form of __tls_get_addr: through the
// PLT, and through its word of .got (-fno-plt).
TEST_F(SharedLibraryCheckTest, ThreadLocalPairsHoldWhatTheCodeReads)
{
    for (const char* library : {THREAD_LOCAL_LIBRARY, THREAD_LOCAL_NO_PLT_LIBRARY}) {
        SCOPED_TRACE(library);
        ThreadLocalPairsHoldWhatTheCodeReadsIn(library);
    }
}

void SharedLibraryCheckTest::ThreadLocalPairsHoldWhatTheCodeReadsIn(const std::string& library)
{
    constexpr uint64_t kRela = 7, kRelaSize = 8;
    constexpr uint32_t kModule = 16, kOffset = 17;
    const Bytes tls = ReadAll(library);
    const libfile::LibraryCheck linked = libfile::CheckSharedLibraryBytes(tls.data(), tls.size());
    EXPECT_TRUE(linked.m_bOk) << linked.m_strReason;
    // Its module words: two of its own (naming no symbol: one read
    // general-dynamic, one local-dynamic) and one naming its export, whose
    // offset word a DTPOFF64 writes.
    std::vector<std::size_t> own;
    std::size_t exported = 0;
    for (std::size_t k = 0, at; (at = RelocationEntry(tls, kRela, kRelaSize, kModule, k)) != 0;
         ++k) {
        if (Get32(tls, at + 12) == 0)
            own.push_back(at);
        else
            exported = at;
    }
    const std::size_t offsetWord = RelocationEntry(tls, kRela, kRelaSize, kOffset);
    ASSERT_EQ(own.size(), 2u) << "the thread-local library lacks what the cases change";
    ASSERT_NE(exported, 0u);
    ASSERT_NE(offsetWord, 0u);
    ASSERT_EQ(Get64(tls, offsetWord), Get64(tls, exported) + 8);
    const std::size_t got = SectionNamed(tls, ".got");
    ASSERT_NE(got, 0u);
    const uint64_t gotEnd = Get64(tls, got + 16) + Get64(tls, got + 32);
    const std::size_t firstRela = OffsetOf(tls, Get64(tls, DynamicEntry(tls, kRela) + 8));
    const auto entry = [&](std::size_t at, const std::string& type) {
        return "damaged: relocation " + std::to_string((at - firstRela) / 24) +
               " of the relocation table (DT_RELA) (" + type;
    };
    const auto place = [&](std::size_t at, uint64_t plus = 0) {
        return " writes at address " + std::to_string(Get64(tls, at) + plus) + " of .got, the ";
    };
    const std::string module = "module word of a thread-local pair the code at address ";
    const std::string number = ", which takes the module's number (R_X86_64_DTPMOD64)";
    struct Case {
        std::string name;
        std::vector<Change> changes;
        std::vector<std::string> reason;  // parts of the reason, in order; none: it passes
    };
    std::vector<Case> cases;
    const std::pair<uint32_t, const char*> types[] = {{0, "R_X86_64_NONE"},
                                                      {8, "R_X86_64_RELATIVE"},
                                                      {17, "R_X86_64_DTPOFF64"},
                                                      {18, "R_X86_64_TPOFF64"},
                                                      {36, "R_X86_64_TLSDESC"}};
    for (std::size_t at : own) {
        for (const auto& [type, name] : types)
            cases.push_back({"own module word made " + std::string(name),
                             {{at + 8, 4, type}},
                             {entry(at, name) + ")" + place(at) + module, number}});
        cases.push_back({"own module word moved onto its offset word",
                         {{at, 8, Get64(tls, at) + 8}},
                         {"damaged: no relocation writes at address " +
                              std::to_string(Get64(tls, at)) + " of .got, the " + module,
                          number}});
        cases.push_back({"own module word moved past .got",
                         {{at, 8, gotEnd}},
                         {entry(at, "R_X86_64_DTPMOD64") + ") writes at address " +
                              std::to_string(gotEnd) + ", outside .got (",
                          "), where the code reads the module and offset of thread-local data"}});
    }
    const std::string symbolOf = ", symbol " + std::to_string(Get32(tls, exported + 12)) +
                                 " (\"g_nThreadLocalExport\")";
    cases.push_back(
        {"exported module word made R_X86_64_DTPOFF64",
         {{exported + 8, 4, kOffset}},
         {entry(exported, "R_X86_64_DTPOFF64") + symbolOf + ")" + place(exported) + module,
          " (general-dynamic)" + number}});
    cases.push_back({"exported offset word made R_X86_64_TPOFF64",
                     {{offsetWord + 8, 4, 18}},
                     {entry(offsetWord, "R_X86_64_TPOFF64") + symbolOf + ")" + place(offsetWord) +
                          "offset word of a thread-local pair the code at address ",
                      " (general-dynamic), which takes an offset in the module's thread-local data "
                      "(R_X86_64_DTPOFF64, or none: the linker wrote it)"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " (relocation at byte " + std::to_string(c.changes[0].at) + ")");
        const Bytes b = Changed(tls, c.changes);
        const libfile::LibraryCheck check = libfile::CheckSharedLibraryBytes(b.data(), b.size());
        EXPECT_FALSE(check.m_bOk);
        std::size_t from = 0;
        for (const std::string& part : c.reason) {
            const std::size_t found = check.m_strReason.find(part, from);
            EXPECT_TRUE(found != std::string::npos && (from != 0 || found == 0))
                << "\"" << part << "\" in: " << check.m_strReason;
            from = found == std::string::npos ? from : found + part.size();
        }
        // The programs refuse it as damaged, named by its path.
        const std::string path = Write("thread-local.so", b);
        bool damaged = false;
        EXPECT_EQ(libfile::LoadProblem(path, &damaged), path + ": " + check.m_strReason);
        EXPECT_TRUE(damaged);
    }
    // The library's own module word read local-dynamic names no symbol; the
    // one read general-dynamic may name its data.
    std::vector<std::string> named;
    for (std::size_t at : own) {
        Bytes b = tls;
        Set(&b, at + 12, 4, Get32(tls, exported + 12));
        named.push_back(libfile::CheckSharedLibraryBytes(b.data(), b.size()).m_strReason);
    }
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named[0], "");
    EXPECT_NE(named[1].find("for the library's own data (local-dynamic), which takes the library's "
                            "own module (no symbol)"),
              std::string::npos)
        << named[1];
}

// The loader takes the TLS segment's address, sizes and alignment as they
// stand: each thread's copy of the library's thread-local data is allocated
// by them (its size plus its alignment), its initial data copied in and the
// rest cleared, at the data's first use. Initial data past the copy's size
// ends the program by SIGSEGV there, an alignment of 2^63 by the loader's
// abort, a copy smaller than the data the code reads and writes by a
// corrupted heap, initial data over what starts as zeros with wrong values.
// Each field of the header that the loader reads or that places the segment
// changed is refused with its reason.
TEST_F(SharedLibraryCheckTest, ADamagedThreadLocalSegmentIsRefusedWithItsReason)
{
    constexpr uint32_t kTls = 7, kStack = 0x6474E551;
    constexpr std::size_t kType = 0, kOffset = 8, kVaddr = 16, kFilesz = 32, kMemsz = 40,
                          kAlign = 48;
    const Bytes tls = ReadAll(THREAD_LOCAL_LIBRARY);
    const std::size_t segment = SegmentEntry(tls, kTls);
    const std::size_t stack = SegmentEntry(tls, kStack);
    const std::size_t initial = SectionNamed(tls, ".tdata"), zeros = SectionNamed(tls, ".tbss");
    const std::size_t exported = DynamicSymbol(tls, "g_nThreadLocalExport");
    ASSERT_NE(segment, 0u);
    ASSERT_NE(stack, 0u);
    ASSERT_NE(initial, 0u);
    ASSERT_NE(zeros, 0u);
    ASSERT_NE(exported, 0u);
    const uint64_t address = Get64(tls, segment + kVaddr), offset = Get64(tls, segment + kOffset),
                   fileBytes = Get64(tls, segment + kFilesz),
                   memoryBytes = Get64(tls, segment + kMemsz);
    const std::size_t phoff = static_cast<std::size_t>(Get64(tls, 32));
    const std::string index = std::to_string((segment - phoff) / 56);
    const std::string what = "damaged: the TLS segment (segment " + index + ")";
    const std::size_t shoff = static_cast<std::size_t>(Get64(tls, 40));
    const auto section = [&](std::size_t header, const char* kind) {
        return "damaged: section " + std::to_string((header - shoff) / 64) +
               " (thread-local data " + kind + ", " + std::to_string(Get64(tls, header + 32)) +
               " bytes at address " + std::to_string(Get64(tls, header + 16)) + ") lies ";
    };
    const std::string initialData = section(initial, "with initial values");
    const std::string zeroData = section(zeros, "starting as zeros");
    ASSERT_EQ(Get64(tls, zeros + 16), address + fileBytes) << "the zeros follow the initial data";
    ASSERT_GT(stack, segment);
    // The loadable segment that holds it, with zeros past its file bytes.
    std::size_t load = 0;
    for (std::size_t l = phoff; l < phoff + 56 * (tls[56] | tls[57] << 8); l += 56)
        if (Get32(tls, l) == 1 && Get64(tls, l + 16) <= address &&
            address < Get64(tls, l + 16) + Get64(tls, l + 40))
            load = l;
    ASSERT_NE(load, 0u);
    const uint64_t within = address - Get64(tls, load + 16);
    ASSERT_GT(Get64(tls, load + 40), Get64(tls, load + 32));
    const uint64_t pastFileBytes = Get64(tls, load + 40) - within;
    const std::string symbol =
        "damaged: symbol " +
        std::to_string((exported - OffsetOf(tls, Get64(tls, DynamicEntry(tls, 6) + 8))) / 24);
    struct Case {
        const char* name;
        std::vector<Change> changes;
        std::string reason;  // its start
    };
    const std::vector<Case> cases = {
        {"initial data past its memory (its file size 1 more than its memory size)",
         {{segment + kFilesz, 8, memoryBytes + 1}},
         what + " holds " + std::to_string(memoryBytes + 1) +
             " bytes of initial data, more than the " + std::to_string(memoryBytes) +
             " bytes of each thread's copy of its data"},
        {"aligned to 2^63",
         {{segment + kAlign, 8, uint64_t{1} << 63}},
         what + " is aligned to 9223372036854775808 bytes, more than the 4096 of the loadable "
                "segment that holds it"},
        {"aligned to 2^16", {{segment + kAlign, 8, 1u << 16}}, what + " is aligned to 65536 bytes"},
        {"aligned to 12",
         {{segment + kAlign, 8, 12}},
         what + " is aligned to 12 bytes, not to a power of two"},
        {"its address off its alignment",
         {{segment + kVaddr, 8, address + 2}},
         what + " starts at address " + std::to_string(address + 2) +
             ", not a multiple of its alignment"},
        {"its address moved",
         {{segment + kVaddr, 8, address + 16}},
         what + " starts at file byte " + std::to_string(offset) +
             ", the loadable segment that holds it"},
        {"its file offset moved",
         {{segment + kOffset, 8, offset - 16}},
         what + " starts at file byte " + std::to_string(offset - 16) + ", the loadable segment"},
        {"initial data past the loadable segment's file bytes",
         {{segment + kFilesz, 8, pastFileBytes}, {segment + kMemsz, 8, pastFileBytes}},
         "damaged: the initial data of the TLS segment (segment " + index + ") (" +
             std::to_string(pastFileBytes) + " bytes at address " + std::to_string(address) +
             ") runs past the file bytes of the loadable segment that holds it"},
        {"initial data over the zeros (file size 1 more)",
         {{segment + kFilesz, 8, fileBytes + 1}},
         zeroData + "outside the zero-filled rest of the TLS segment"},
        {"initial data shorter than its section",
         {{segment + kFilesz, 8, fileBytes - 4}},
         initialData + "outside the initial data of the TLS segment"},
        {"memory shorter than the zeros",
         {{segment + kMemsz, 8, memoryBytes - 4}},
         zeroData + "outside the zero-filled rest of the TLS segment"},
        {"no TLS segment",
         {{segment + kType, 4, 0}},
         initialData + "in no TLS segment (no TLS segment)"},
        {"an empty TLS segment",
         {{segment + kFilesz, 8, 0}, {segment + kMemsz, 8, 0}},
         initialData + "in no TLS segment (its TLS segment, segment " + index + ", is empty)"},
        {"a second TLS segment",
         {{stack + kType, 4, kTls}},
         "damaged: segment " + std::to_string((stack - phoff) / 56) +
             " is a second TLS segment (the first is segment " + index + ")"},
        // Without section headers the exported data still bounds the segment.
        {"without section headers, an export past the TLS segment",
         {{40, 8, 0}, {60, 2, 0}, {exported + 8, 8, memoryBytes - 2}},
         symbol + " (thread-local data, 4 bytes at offset " + std::to_string(memoryBytes - 2) +
             ") lies past the " + std::to_string(memoryBytes) + " bytes of the TLS segment"},
        {"without section headers, an export and no TLS segment",
         {{40, 8, 0}, {60, 2, 0}, {segment + kType, 4, 0}},
         symbol + " is thread-local data (STT_TLS), and the library has none (no TLS segment)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusedAsDamaged(Changed(tls, c.changes), c.reason, "thread-local.so");
    }
}

// A child process loads the library and uses its thread-local data in its
// first thread and in another: ThreadLocalSum(1) as its status when both
// give the same (255 when not, 254 when the library cannot be loaded), 128
// and the signal's number when one ends it.
int UseThreadLocalData(const std::string& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        using SumFn = unsigned (*)(std::size_t);
        const auto sum = reinterpret_cast<SumFn>(
            library != nullptr ? ::dlsym(library, "ThreadLocalSum") : nullptr);
        if (sum == nullptr)
            ::_exit(254);
        unsigned other = 0;
        std::thread([&other, sum] { other = sum(1); }).join();
        const unsigned first = sum(1);
        ::_exit(first == other && first < 254 ? static_cast<int>(first) : 255);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Every single-bit flip of the TLS segment's header: each one the check
// passes (in its flags and physical address, which the loader does not read,
// or a larger memory inside its loadable segment, or no alignment) loads,
// and its thread-local data gives what the library as linked gives in each
// thread. The others end the program at that use or change its data.
TEST_F(SharedLibraryCheckTest, EveryBitFlipOfTheThreadLocalSegmentThatPassesIsHarmless)
{
    const Bytes tls = ReadAll(THREAD_LOCAL_LIBRARY);
    const std::size_t segment = SegmentEntry(tls, 7);
    ASSERT_NE(segment, 0u);
    ASSERT_EQ(UseThreadLocalData(THREAD_LOCAL_LIBRARY), 9);
    std::size_t passed = 0;
    for (std::size_t bit = 0; bit < 56 * 8; ++bit) {
        Bytes b = tls;
        b[segment + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        if (!libfile::CheckSharedLibraryBytes(b.data(), b.size()).m_bOk)
            continue;
        ++passed;
        EXPECT_EQ(UseThreadLocalData(Write("flipped.so", b)), 9)
            << "bit " << bit % 8 << " of byte " << bit / 8 << " of the header";
    }
    EXPECT_GT(passed, 0u);
}

// The probe makes the library's thread-local data as the program's first use
// of it does: a TLS segment that the loader cannot follow ends the probe
// (here without the check before it), not the program at that first use.
TEST_F(SharedLibraryCheckTest, TheProbeMakesTheThreadLocalData)
{
    const Bytes tls = ReadAll(THREAD_LOCAL_LIBRARY);
    const std::size_t segment = SegmentEntry(tls, 7);
    ASSERT_NE(segment, 0u);
    Bytes aligned = tls, longer = tls;
    Set(&aligned, segment + 48, 8, uint64_t{1} << 63);
    Set(&longer, segment + 32, 8, Get64(tls, segment + 40) + 1);
    const libfile::TrialOpen whole =
        libfile::TryOpenInChildWith(LIBRARY_PROBE, THREAD_LOCAL_LIBRARY, 60000);
    EXPECT_TRUE(whole.Opened()) << whole.m_strReason;
    const libfile::TrialOpen alignedTrial =
        libfile::TryOpenInChildWith(LIBRARY_PROBE, Write("aligned.so", aligned), 60000);
    EXPECT_EQ(alignedTrial.m_Status, libfile::TrialOpenStatus::kOtherEnd)
        << alignedTrial.m_strReason;
    EXPECT_NE(alignedTrial.m_strReason.find("ended that process with status 127"),
              std::string::npos)
        << alignedTrial.m_strReason;
    EXPECT_NE(alignedTrial.m_strOutput.find("cannot allocate memory for thread-local data"),
              std::string::npos)
        << alignedTrial.m_strOutput;
    const libfile::TrialOpen longerTrial =
        libfile::TryOpenInChildWith(LIBRARY_PROBE, Write("longer.so", longer), 60000);
    EXPECT_EQ(longerTrial.m_Status, libfile::TrialOpenStatus::kSignal) << longerTrial.m_strReason;
}

// The probe looks up the exports the program will call: one whose address
// lies in data is refused (calling it would kill the program), one the
// library lacks is left to the program, which names it itself.
TEST_F(SharedLibraryCheckTest, TheProbeRefusesAnExportThatIsNoCode)
{
    const std::size_t sum = DynamicSymbol(m_Library, "SampleSum");
    ASSERT_NE(sum, 0u);
    Bytes b = m_Library;
    Set(&b, sum + 8, 8, Get64(m_Library, FirstLoadEntry(m_Library) + 16) + 64);
    const std::string path = Write("data-export.so", b);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::vector<libfile::TrialOpen> trials = libfile::TryOpenAllInChildren(
        LIBRARY_PROBE,
        {{fd, path, {"SampleSum"}}, {fd, path, {}}, {fd, path, {"NoSuchExport"}}}, 10000);
    ::close(fd);
    ASSERT_EQ(trials.size(), 3u);
    EXPECT_EQ(trials[0].m_Status, libfile::TrialOpenStatus::kExportRefused) << trials[0].m_strReason;
    EXPECT_EQ(trials[0].m_strReason,
              "damaged: its export \"SampleSum\" lies in a loaded segment that is not executable, "
              "so it cannot be called");
    EXPECT_TRUE(trials[1].Opened()) << trials[1].m_strReason;
    EXPECT_TRUE(trials[2].Opened()) << trials[2].m_strReason;
}

// The check, the probe and the loader open one file: a name without a folder
// is the file of the current folder (not one of the library path, which the
// probe inherits), and a file put in the path's place after the probe is not
// what is loaded.
TEST_F(SharedLibraryCheckTest, WhatIsLoadedIsTheFileThatWasCheckedAndProbed)
{
    using SumFn = unsigned (*)(std::size_t);
    auto sumOf = [](void* library) {
        auto fn = reinterpret_cast<SumFn>(::dlsym(library, "SampleSum"));
        return fn != nullptr ? fn(3) : 0u;
    };
    const fs::path other = m_Folder / "other";
    fs::create_directories(other);
    fs::copy_file(CRASHING_LIBRARY, other / "bare.so");
    fs::copy_file(SAMPLE_LIBRARY, m_Folder / "bare.so");
    const fs::path before = fs::current_path();
    const char* oldPath = std::getenv("LD_LIBRARY_PATH");
    const std::string keptPath = oldPath != nullptr ? oldPath : "";
    ::setenv("LD_LIBRARY_PATH", other.c_str(), 1);
    fs::current_path(m_Folder);
    libfile::PreparedLibrary bare = libfile::PrepareLibrary("bare.so", {"SampleSum"});
    fs::current_path(before);
    if (oldPath != nullptr)
        ::setenv("LD_LIBRARY_PATH", keptPath.c_str(), 1);
    else
        ::unsetenv("LD_LIBRARY_PATH");
    ASSERT_TRUE(bare.Ok()) << bare.Problem();
    std::string why;
    void* first = bare.Load(&why);
    ASSERT_NE(first, nullptr) << why;
    EXPECT_EQ(sumOf(first), 6u);

    // Replaced by a library the loader refuses between the probe and the load.
    const std::string path = (m_Folder / "replaced.so").string();
    fs::copy_file(SAMPLE_LIBRARY, path);
    libfile::PreparedLibrary replaced = libfile::PrepareLibrary(path);
    ASSERT_TRUE(replaced.Ok()) << replaced.Problem();
    fs::copy_file(UNBOUND_LIBRARY, m_Folder / "unbound.so");
    fs::rename(m_Folder / "unbound.so", path);
    void* second = replaced.Load(&why);
    ASSERT_NE(second, nullptr) << why;
    EXPECT_EQ(sumOf(second), 6u);
    libfile::CloseLibrary(second);
    libfile::CloseLibrary(first);

    // What the loader refuses is named by its path, not by the descriptor.
    libfile::PreparedLibrary unbound = libfile::PrepareLibrary(path);
    EXPECT_FALSE(unbound.Ok());
    EXPECT_EQ(unbound.Problem().rfind(path + ": the system's loader refused it: ", 0), 0u)
        << unbound.Problem();
    EXPECT_EQ(unbound.Problem().find("/proc/self/fd"), std::string::npos) << unbound.Problem();
}

// The probe's end is its exit: a child the library's constructor started
// holds the probe's pipes and would hold the program until the limit; it
// ends with the probe.
TEST_F(SharedLibraryCheckTest, WhatTheLibraryStartsEndsWithTheProbe)
{
    const std::string pidFile = (m_Folder / "child.pid").string();
    ::setenv("KESMIR_FORK_PID_FILE", pidFile.c_str(), 1);
    const libfile::TrialOpen trial = libfile::TryOpenInChildWith(LIBRARY_PROBE, FORK_LIBRARY, 20000);
    ::unsetenv("KESMIR_FORK_PID_FILE");
    EXPECT_EQ(trial.m_Status, libfile::TrialOpenStatus::kOpened) << trial.m_strReason;
    std::ifstream in(pidFile);
    long pid = 0;
    ASSERT_TRUE(in >> pid) << "the library's constructor did not name its child";
    EXPECT_TRUE(crt_testing::EndsSoon(static_cast<pid_t>(pid)))
        << "the library's child " << pid << " runs on";
}

// When the system's loader fails one of its own checks it writes why and
// ends its process with status 127: the reason quotes its words.
TEST_F(SharedLibraryCheckTest, TheLoadersOwnWordsAreQuoted)
{
    const std::size_t relaEntry = DynamicEntry(m_Library, 9);  // DT_RELAENT
    ASSERT_NE(relaEntry, 0u);
    Bytes b = m_Library;
    Set(&b, relaEntry + 8, 8, 0);
    const std::string path = Write("relaent.so", b);
    const libfile::TrialOpen trial = libfile::TryOpenInChildWith(LIBRARY_PROBE, path, 60000);
    EXPECT_EQ(trial.m_Status, libfile::TrialOpenStatus::kOtherEnd) << trial.m_strReason;
    EXPECT_NE(trial.m_strReason.find("ended that process with status 127"), std::string::npos)
        << trial.m_strReason;
    EXPECT_NE(trial.m_strReason.find("; it wrote: " + trial.m_strOutput), std::string::npos)
        << trial.m_strReason;
    EXPECT_NE(trial.m_strOutput.find("ld.so"), std::string::npos) << trial.m_strOutput;
    EXPECT_LE(trial.m_strOutput.size(), libfile::kProbeOutputMax + 3);
}

// Libraries probed together share one limit: four that hang take that limit
// once, not four times.
TEST_F(SharedLibraryCheckTest, ProbesRunSideBySideWithinOneLimit)
{
    const int fd = ::open(HANGING_LIBRARY, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::vector<libfile::TrialRequest> requests(4, {fd, HANGING_LIBRARY, {}});
    const auto start = std::chrono::steady_clock::now();
    const std::vector<libfile::TrialOpen> trials =
        libfile::TryOpenAllInChildren(LIBRARY_PROBE, requests, 1500);
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(fd);
    EXPECT_LT(took, std::chrono::milliseconds(4500));
    ASSERT_EQ(trials.size(), 4u);
    for (const libfile::TrialOpen& trial : trials)
        EXPECT_EQ(trial.m_Status, libfile::TrialOpenStatus::kTimedOut) << trial.m_strReason;
}

// The limit holds: a probe that hangs is ended at its limit. Watched from
// here with a generous bound, so that a probe that is never ended fails this
// test instead of holding it (its processes are then ended from here).
TEST_F(SharedLibraryCheckTest, AHangingProbeIsEndedAtItsLimit)
{
    std::promise<libfile::TrialOpen> done;
    std::future<libfile::TrialOpen> result = done.get_future();
    std::thread trial([&done] {
        done.set_value(libfile::TryOpenInChildWith(LIBRARY_PROBE, HANGING_LIBRARY, 500));
    });
    const bool ended = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended)
        for (pid_t child : OwnChildren()) {
            ::kill(-child, SIGKILL);
            ::kill(child, SIGKILL);
        }
    trial.join();
    ASSERT_TRUE(ended) << "the hanging probe was not ended at its limit of 500 ms";
    const libfile::TrialOpen hang = result.get();
    EXPECT_EQ(hang.m_Status, libfile::TrialOpenStatus::kTimedOut);
    EXPECT_NE(hang.m_strReason.find("did not end within 500 ms"), std::string::npos)
        << hang.m_strReason;
}

}  // namespace
