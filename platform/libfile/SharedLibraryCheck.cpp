#include "libfile/SharedLibraryCheck.h"

#include "runtime/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

namespace libfile {

namespace {

// ELF64 layout (fixed offsets of the fields read).
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kProgramEntrySize = 56;
constexpr std::size_t kSectionEntrySize = 64;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kDataLittle = 1;
constexpr uint8_t kVersionCurrent = 1;
constexpr uint16_t kTypeShared = 3;  // ET_DYN
constexpr uint16_t kMachineX8664 = 62;
constexpr uint32_t kSegmentLoad = 1;     // PT_LOAD
constexpr uint32_t kSegmentDynamic = 2;  // PT_DYNAMIC
constexpr uint32_t kSegmentPhdr = 6;     // PT_PHDR
constexpr uint32_t kSegmentTls = 7;      // PT_TLS
// The loader maps a loaded segment from its offset rounded down to the
// system's page (4 KiB on x86-64).
constexpr uint64_t kPageSize = 4096;

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint64_t U64(const uint8_t* p)
{
    return uint64_t{U32(p)} | uint64_t{U32(p + 4)} << 32;
}

std::string N(uint64_t n)
{
    return std::to_string(n);
}

// True when [offset, offset + size) lies inside [0, total).
bool Inside(uint64_t offset, uint64_t size, uint64_t total)
{
    return offset <= total && size <= total - offset;
}

const char* TypeName(uint16_t type)
{
    switch (type) {
    case 0: return "no file type";
    case 1: return "a relocatable object";
    case 2: return "an executable";
    case 4: return "a core dump";
    default: return "an unknown ELF type";
    }
}

// The fields of the ELF header that the later steps use.
struct Header {
    uint64_t m_nProgramOffset = 0;
    uint64_t m_nSectionOffset = 0;
    uint16_t m_nProgramEntries = 0;
    uint16_t m_nSectionEntrySize = 0;
    uint16_t m_nSectionEntries = 0;
};

// One entry of the program header table.
struct Segment {
    uint16_t m_nIndex = 0;
    uint32_t m_nType = 0;
    uint64_t m_nOffset = 0;
    uint64_t m_nAddress = 0;
    uint64_t m_nFileBytes = 0;
    uint64_t m_nMemoryBytes = 0;
};

// A step's refusal: the reason, or nothing when the step passed.
using Refusal = std::optional<std::string>;

// The ELF header: an ELF64 little-endian shared object for x86-64 whose
// program header table lies inside the file.
Refusal CheckHeader(uint64_t fileSize, const ReadAt& read, Header* pOut)
{
    if (fileSize == 0)
        return "the file is empty";
    uint8_t h[kHeaderSize];
    const std::size_t head = fileSize < kHeaderSize ? static_cast<std::size_t>(fileSize) : kHeaderSize;
    if (!read(0, h, head))
        return "the file could not be read";
    if (head < 4 || std::memcmp(h, "\x7F" "ELF", 4) != 0)
        return "not a shared library (no ELF header)";
    if (head < kHeaderSize)
        return "cut short: " + N(fileSize) + " bytes, less than the " + N(kHeaderSize) +
               "-byte ELF header";
    if (h[4] != kClass64)
        return h[4] == 1 ? "wrong class: a 32-bit ELF file, a 64-bit one is needed"
                         : "wrong class: ELF class " + N(h[4]) + ", 64-bit is needed";
    if (h[5] != kDataLittle)
        return "wrong byte order: ELF data " + N(h[5]) + ", little-endian is needed";
    if (h[6] != kVersionCurrent)
        return "unknown ELF version " + N(h[6]);
    const uint16_t type = U16(h + 16);
    const uint16_t machine = U16(h + 18);
    if (type != kTypeShared)
        return std::string("not a shared library: ") + TypeName(type) + " (ELF type " + N(type) +
               ")";
    if (machine != kMachineX8664)
        return "wrong machine: ELF machine " + N(machine) + ", x86-64 (62) is needed";
    const uint16_t ehsize = U16(h + 52);
    const uint16_t phentsize = U16(h + 54);
    if (ehsize != kHeaderSize)
        return "damaged ELF header: header size " + N(ehsize) + ", not " + N(kHeaderSize);
    pOut->m_nProgramOffset = U64(h + 32);
    pOut->m_nSectionOffset = U64(h + 40);
    pOut->m_nProgramEntries = U16(h + 56);
    pOut->m_nSectionEntrySize = U16(h + 58);
    pOut->m_nSectionEntries = U16(h + 60);
    if (pOut->m_nProgramEntries == 0)
        return "damaged ELF header: no program headers";
    if (phentsize != kProgramEntrySize)
        return "damaged ELF header: program header size " + N(phentsize) + ", not " +
               N(kProgramEntrySize);
    const uint64_t phBytes = uint64_t{pOut->m_nProgramEntries} * kProgramEntrySize;
    if (!Inside(pOut->m_nProgramOffset, phBytes, fileSize))
        return "cut short: the program header table (" + N(pOut->m_nProgramEntries) +
               " entries at byte " + N(pOut->m_nProgramOffset) + ") ends past the end of the file (" +
               N(fileSize) + " bytes)";
    return std::nullopt;
}

// The program header table, read entry by entry (the header's step checked
// that it lies inside the file; at most 65,535 entries).
Refusal ReadSegments(const Header& header, const ReadAt& read, std::vector<Segment>* pOut)
{
    pOut->reserve(header.m_nProgramEntries);
    for (uint16_t i = 0; i < header.m_nProgramEntries; ++i) {
        uint8_t p[kProgramEntrySize];
        if (!read(header.m_nProgramOffset + uint64_t{i} * kProgramEntrySize, p, sizeof p))
            return "the program header table could not be read";
        Segment s;
        s.m_nIndex = i;
        s.m_nType = U32(p);
        s.m_nOffset = U64(p + 8);
        s.m_nAddress = U64(p + 16);
        s.m_nFileBytes = U64(p + 32);
        s.m_nMemoryBytes = U64(p + 40);
        pOut->push_back(s);
    }
    return std::nullopt;
}

// Every segment's file bytes lie inside the file, and so does the page the
// loader maps for a loaded segment, also one without file bytes (the loader
// maps the page holding its offset whatever its file size); at least one
// segment is loaded.
Refusal CheckSegmentsInFile(const std::vector<Segment>& segments, uint64_t fileSize)
{
    bool anyLoad = false;
    for (const Segment& s : segments) {
        const bool load = s.m_nType == kSegmentLoad;
        anyLoad = anyLoad || load;
        const std::string what = (load ? "loadable segment " : "segment ") + N(s.m_nIndex);
        const uint64_t page = s.m_nOffset & ~(kPageSize - 1);
        if (load && page >= fileSize)
            return "cut short: " + what + " starts at byte " + N(s.m_nOffset) + " (its page at " +
                   N(page) + "), past the end of the file (" + N(fileSize) + " bytes)";
        if (s.m_nFileBytes == 0 || Inside(s.m_nOffset, s.m_nFileBytes, fileSize))
            continue;
        if (s.m_nOffset >= fileSize)
            return "cut short: " + what + " starts at byte " + N(s.m_nOffset) +
                   ", past the end of the file (" + N(fileSize) + " bytes)";
        const std::string end = s.m_nFileBytes > UINT64_MAX - s.m_nOffset
                                    ? std::string("beyond")
                                    : N(s.m_nOffset + s.m_nFileBytes);
        return "cut short: " + what + " (file bytes " + N(s.m_nOffset) + " to " + end +
               ") ends past the end of the file (" + N(fileSize) + " bytes)";
    }
    if (!anyLoad)
        return "damaged: no loadable segment";
    return std::nullopt;
}

// The dynamic section, the program header table and the TLS segment lie in
// the memory of a loaded segment: the loader reads them where they are
// mapped, and one outside every loaded segment points it at no mapping.
Refusal CheckPlacedInLoadedMemory(const std::vector<Segment>& segments)
{
    for (const Segment& s : segments) {
        const char* what = s.m_nType == kSegmentDynamic ? "the dynamic section"
                           : s.m_nType == kSegmentPhdr  ? "the program header table"
                           : s.m_nType == kSegmentTls   ? "the TLS segment"
                                                        : nullptr;
        if (what == nullptr)
            continue;
        bool placed = false;
        for (const Segment& l : segments) {
            placed = placed || (l.m_nType == kSegmentLoad && s.m_nAddress >= l.m_nAddress &&
                                Inside(s.m_nAddress - l.m_nAddress, s.m_nMemoryBytes,
                                       l.m_nMemoryBytes));
        }
        if (!placed)
            return std::string("damaged: ") + what + " (segment " + N(s.m_nIndex) +
                   ", address " + N(s.m_nAddress) + ", " + N(s.m_nMemoryBytes) +
                   " bytes) lies in no loadable segment";
    }
    return std::nullopt;
}

// The section header table, when the header names one: its entry size and
// the table inside the file.
Refusal CheckSectionTable(const Header& header, uint64_t fileSize)
{
    if (header.m_nSectionOffset == 0)
        return std::nullopt;
    if (header.m_nSectionEntrySize != kSectionEntrySize)
        return "damaged ELF header: section header size " + N(header.m_nSectionEntrySize) +
               ", not " + N(kSectionEntrySize);
    // With more sections than the header counts (0), the first entry holds
    // the count; that entry at least must be there.
    const uint64_t entries = header.m_nSectionEntries == 0 ? 1 : header.m_nSectionEntries;
    if (!Inside(header.m_nSectionOffset, entries * kSectionEntrySize, fileSize))
        return "cut short: the section header table (at byte " + N(header.m_nSectionOffset) +
               ") ends past the end of the file (" + N(fileSize) + " bytes)";
    return std::nullopt;
}

LibraryCheck Verdict(const Refusal& refusal)
{
    LibraryCheck check;
    check.m_bOk = !refusal.has_value();
    if (refusal.has_value())
        check.m_strReason = *refusal;
    return check;
}

}  // namespace

LibraryCheck CheckSharedLibrary(uint64_t fileSize, const ReadAt& read)
{
    Header header;
    std::vector<Segment> segments;
    Refusal refusal = CheckHeader(fileSize, read, &header);
    if (!refusal)
        refusal = ReadSegments(header, read, &segments);
    if (!refusal)
        refusal = CheckSegmentsInFile(segments, fileSize);
    if (!refusal)
        refusal = CheckPlacedInLoadedMemory(segments);
    if (!refusal)
        refusal = CheckSectionTable(header, fileSize);
    return Verdict(refusal);
}

LibraryCheck CheckSharedLibraryBytes(const uint8_t* data, std::size_t size)
{
    return CheckSharedLibrary(size, [data, size](uint64_t offset, uint8_t* out, std::size_t n) {
        if (!Inside(offset, n, size))
            return false;
        if (n != 0)
            std::memcpy(out, data + offset, n);
        return true;
    });
}

// Reads through the descriptor at any offset, also after an interrupted read.
static bool ReadFromFile(int fd, uint64_t offset, uint8_t* out, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

LibraryCheck CheckSharedLibraryFile(const std::string& path)
{
    // Opened without blocking and refused unless it is a regular file: a
    // named pipe would hold the program for ever.
    std::string why;
    const int fd = crt::OpenRegularFile(path, &why);
    if (fd < 0)
        return Verdict(why);
    const LibraryCheck check = CheckSharedLibraryDescriptor(fd);
    ::close(fd);
    return check;
}

LibraryCheck CheckSharedLibraryDescriptor(int fd)
{
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0)
        return Verdict(std::string("its size could not be read"));
    return CheckSharedLibrary(static_cast<uint64_t>(size),
                              [fd](uint64_t offset, uint8_t* out, std::size_t n) {
                                  return ReadFromFile(fd, offset, out, n);
                              });
}

std::string SharedLibraryProblem(const std::string& path)
{
    const LibraryCheck check = CheckSharedLibraryFile(path);
    return check.m_bOk ? std::string() : path + ": " + check.m_strReason;
}

}  // namespace libfile
