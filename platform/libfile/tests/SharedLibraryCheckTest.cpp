// The check of a shared library before it is loaded: a real library passes,
// damaged copies of it (cut short as an interrupted copy leaves them, or
// changed in one field) are refused with their reason.
#include "libfile/SharedLibraryCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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

void Put16(Bytes& b, std::size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put64(Bytes& b, std::size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t Get64(const Bytes& b, std::size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// The file offset of the first PT_LOAD entry of the program header table.
std::size_t FirstLoadEntry(const Bytes& b)
{
    const std::size_t phoff = static_cast<std::size_t>(Get64(b, 32));
    const std::size_t phnum = b[56] | b[57] << 8;
    for (std::size_t i = 0; i < phnum; ++i) {
        const std::size_t entry = phoff + i * 56;
        if (b[entry] == 1 && b[entry + 1] == 0 && b[entry + 2] == 0 && b[entry + 3] == 0)
            return entry;
    }
    return 0;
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
    Bytes b = m_Library;
    b[4] = 1;
    cases.push_back({"wrong class", b, "wrong class: a 32-bit ELF file"});
    b = m_Library;
    b[5] = 2;
    cases.push_back({"big-endian", b, "wrong byte order"});
    b = m_Library;
    Put16(b, 18, 183);
    cases.push_back({"wrong machine", b, "wrong machine: ELF machine 183"});
    b = m_Library;
    Put16(b, 16, 2);
    cases.push_back({"an executable", b, "not a shared library: an executable"});
    const std::string script = "#!/bin/sh\necho not a library\n";
    cases.push_back({"not ELF", Bytes(script.begin(), script.end()), "no ELF header"});
    cases.push_back({"empty", Bytes(), "the file is empty"});
    b = m_Library;
    Put64(b, load + 8, m_Library.size() + 4096);
    const std::string pastEnd =
        "loadable segment 0 starts at byte " + std::to_string(m_Library.size() + 4096);
    cases.push_back({"segment offset past the end", b, pastEnd.c_str()});
    b = m_Library;
    Put64(b, 40, m_Library.size() - 10);
    cases.push_back({"section headers past the end", b, "the section header table"});
    b = m_Library;
    Put16(b, 56, 0);
    cases.push_back({"no program headers", b, "no program headers"});
    b = m_Library;
    Put16(b, 54, 32);
    cases.push_back({"wrong program header size", b, "program header size 32"});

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

TEST_F(SharedLibraryCheckTest, WhatIsNoFileIsRefusedWithTheSystemsReason)
{
    const std::string missing = (m_Folder / "missing.so").string();
    EXPECT_EQ(libfile::SharedLibraryProblem(missing), missing + ": No such file or directory");
    EXPECT_EQ(libfile::SharedLibraryProblem(m_Folder.string()),
              m_Folder.string() + ": not a regular file");
}

}  // namespace
