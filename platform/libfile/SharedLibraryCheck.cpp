#include "libfile/SharedLibraryCheck.h"

#include "runtime/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <utility>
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
    uint16_t m_nSectionNames = 0;  // the section holding the sections' names
};

// One entry of the program header table.
struct Segment {
    uint16_t m_nIndex = 0;
    uint32_t m_nType = 0;
    uint32_t m_nFlags = 0;
    uint64_t m_nOffset = 0;
    uint64_t m_nAddress = 0;
    uint64_t m_nFileBytes = 0;
    uint64_t m_nMemoryBytes = 0;
    uint64_t m_nAlign = 0;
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
    pOut->m_nSectionNames = U16(h + 62);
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
        s.m_nFlags = U32(p + 4);
        s.m_nOffset = U64(p + 8);
        s.m_nAddress = U64(p + 16);
        s.m_nFileBytes = U64(p + 32);
        s.m_nMemoryBytes = U64(p + 40);
        s.m_nAlign = U64(p + 48);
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

// The TLS segment as the loader takes it, reading no more of it than its
// address, sizes and alignment, and checking none of them: at the first use
// of the thread-local data in a thread it allocates that thread's copy (its
// memory bytes, and as many bytes more as its alignment asks), copies the
// file bytes at its address in and clears the rest. Initial data longer than
// the copy overruns it and clears on to the end of the address space (a
// SIGSEGV); an alignment past what one allocation gives ends the program
// with "cannot allocate memory for thread-local data". So a TLS segment (a
// library has at most one) holds no more file bytes than memory bytes, is
// aligned to 0, 1 or a power of two no larger than the loadable segment that
// holds it or a page (a linker aligns that segment to the most aligned of
// what it holds), starts at a multiple of its alignment, and lies at the
// file bytes that segment maps to its address, its initial data inside them.
Refusal CheckThreadLocalSegment(const std::vector<Segment>& segments)
{
    const Segment* tls = nullptr;
    for (const Segment& s : segments) {
        if (s.m_nType != kSegmentTls)
            continue;
        if (tls != nullptr)
            return "damaged: segment " + N(s.m_nIndex) + " is a second TLS segment (the first is " +
                   "segment " + N(tls->m_nIndex) + "); a library has one";
        tls = &s;
    }
    if (tls == nullptr)
        return std::nullopt;
    const std::string what = "the TLS segment (segment " + N(tls->m_nIndex) + ")";
    if (tls->m_nFileBytes > tls->m_nMemoryBytes)
        return "damaged: " + what + " holds " + N(tls->m_nFileBytes) +
               " bytes of initial data, more than the " + N(tls->m_nMemoryBytes) +
               " bytes of each thread's copy of its data";
    const uint64_t align = tls->m_nAlign;
    if ((align & (align - 1)) != 0)
        return "damaged: " + what + " is aligned to " + N(align) + " bytes, not to a power of two";
    // (The step before found the loadable segment that holds it.)
    const Segment* holder = nullptr;
    for (const Segment& l : segments)
        if (holder == nullptr && l.m_nType == kSegmentLoad && tls->m_nAddress >= l.m_nAddress &&
            Inside(tls->m_nAddress - l.m_nAddress, tls->m_nMemoryBytes, l.m_nMemoryBytes))
            holder = &l;
    if (holder == nullptr)
        return "damaged: " + what + " lies in no loadable segment";
    const std::string load =
        "the loadable segment that holds it (segment " + N(holder->m_nIndex) + ")";
    const uint64_t most = std::max(kPageSize, holder->m_nAlign);
    if (align > most)
        return "damaged: " + what + " is aligned to " + N(align) + " bytes, more than the " +
               N(most) + " of " + load +
               "; the loader allocates each thread's copy of its data with that many bytes more";
    if (align > 1 && tls->m_nAddress % align != 0)
        return "damaged: " + what + " starts at address " + N(tls->m_nAddress) +
               ", not a multiple of its alignment (" + N(align) + " bytes)";
    const uint64_t within = tls->m_nAddress - holder->m_nAddress;
    if (tls->m_nOffset != holder->m_nOffset + within)
        return "damaged: " + what + " starts at file byte " + N(tls->m_nOffset) + ", " + load +
               " maps its address " + N(tls->m_nAddress) + " from file byte " +
               N(holder->m_nOffset + within);
    if (!Inside(within, tls->m_nFileBytes, holder->m_nFileBytes))
        return "damaged: the initial data of " + what + " (" + N(tls->m_nFileBytes) +
               " bytes at address " + N(tls->m_nAddress) + ") runs past the file bytes of " + load;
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

// Reads through a window of the file, so that the walk over a table of many
// small entries reads the file in blocks, not entry by entry.
class BlockReader {
public:
    explicit BlockReader(const ReadAt& read) : m_Read(read) {}
    // The `size` (at most kBlock) bytes at `offset`, or null when they could
    // not be read.
    const uint8_t* At(uint64_t offset, std::size_t size)
    {
        if (m_bValid && offset >= m_nStart && offset - m_nStart + size <= m_Block.size())
            return m_Block.data() + (offset - m_nStart);
        m_Block.resize(kBlock);
        m_bValid = m_Read(offset, m_Block.data(), kBlock);
        if (!m_bValid) {
            // Near the end of the file: just what is asked.
            m_Block.resize(size);
            m_bValid = m_Read(offset, m_Block.data(), size);
        }
        m_nStart = offset;
        return m_bValid ? m_Block.data() : nullptr;
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    const ReadAt& m_Read;
    std::vector<uint8_t> m_Block;
    uint64_t m_nStart = 0;
    bool m_bValid = false;
};

constexpr uint32_t kFlagExecute = 1;  // PF_X
constexpr uint32_t kFlagWrite = 2;    // PF_W

// The loaded image as the loader lays it out: addresses of loaded segments
// and the file bytes behind them.
class Image {
public:
    Image(const std::vector<Segment>& segments, const ReadAt& read)
        : m_Segments(segments), m_Reader(read)
    {
    }
    // The file offset of `size` bytes at `address` when all of them lie in
    // the file bytes of one loaded segment (not in its zero-filled rest).
    std::optional<uint64_t> FileOffset(uint64_t address, uint64_t size) const
    {
        for (const Segment& l : m_Segments)
            if (l.m_nType == kSegmentLoad && address >= l.m_nAddress &&
                Inside(address - l.m_nAddress, size, l.m_nFileBytes))
                return l.m_nOffset + (address - l.m_nAddress);
        return std::nullopt;
    }
    // Whether `size` bytes at `address` lie in one loaded segment's memory
    // (an executable one when asked).
    bool InMemory(uint64_t address, uint64_t size, bool executable) const
    {
        for (const Segment& l : m_Segments)
            if (l.m_nType == kSegmentLoad && address >= l.m_nAddress &&
                Inside(address - l.m_nAddress, size, l.m_nMemoryBytes) &&
                (!executable || (l.m_nFlags & kFlagExecute) != 0))
                return true;
        return false;
    }
    // Whether `size` bytes at `address` lie in one writable loaded segment's
    // memory (the part made read-only after relocation included: the loader
    // writes it first).
    bool Writable(uint64_t address, uint64_t size) const
    {
        for (const Segment& l : m_Segments)
            if (l.m_nType == kSegmentLoad && (l.m_nFlags & kFlagWrite) != 0 &&
                address >= l.m_nAddress && Inside(address - l.m_nAddress, size, l.m_nMemoryBytes))
                return true;
        return false;
    }
    // The TLS segment when the library has thread-local data of its own
    // (null without one, or with an empty one, which the loader passes over:
    // the library then gets no module number).
    const Segment* ThreadLocalData() const
    {
        for (const Segment& s : m_Segments)
            if (s.m_nType == kSegmentTls)
                return s.m_nMemoryBytes != 0 ? &s : nullptr;
        return nullptr;
    }
    // Why the library has none, for a reason.
    std::string NoThreadLocalData() const
    {
        for (const Segment& s : m_Segments)
            if (s.m_nType == kSegmentTls)
                return "its TLS segment, segment " + N(s.m_nIndex) + ", is empty";
        return "no TLS segment";
    }
    // The bytes at a file offset (see BlockReader::At).
    const uint8_t* At(uint64_t offset, std::size_t size) { return m_Reader.At(offset, size); }

private:
    const std::vector<Segment>& m_Segments;
    BlockReader m_Reader;
};

// Tags of the dynamic section that the checks read.
enum : uint64_t {
    kDtNull = 0, kDtNeeded = 1, kDtPltRelSize = 2, kDtPltGot = 3, kDtHash = 4, kDtStrTab = 5, kDtSymTab = 6,
    kDtRela = 7, kDtRelaSize = 8, kDtRelaEnt = 9, kDtStrSize = 10, kDtSymEnt = 11, kDtInit = 12,
    kDtFini = 13, kDtSoName = 14, kDtRPath = 15, kDtRel = 17, kDtRelSize = 18, kDtRelEnt = 19,
    kDtPltRel = 20, kDtTextRel = 22, kDtJmpRel = 23, kDtInitArray = 25, kDtFiniArray = 26, kDtInitArraySize = 27,
    kDtFiniArraySize = 28, kDtRunPath = 29, kDtFlags = 30, kDtPreinitArray = 32, kDtPreinitArraySize = 33,
    kDtRelrSize = 35, kDtRelr = 36, kDtRelrEnt = 37, kDtGnuHash = 0x6ffffef5,
    kDtVerSym = 0x6ffffff0, kDtRelaCount = 0x6ffffff9, kDtRelCount = 0x6ffffffa, kDtFlags1 = 0x6ffffffb,
};
constexpr uint64_t kFlagTextRel = 4;  // DF_TEXTREL of DT_FLAGS
constexpr std::size_t kDynamicEntrySize = 16;
constexpr std::size_t kSymbolSize = 24;
constexpr std::size_t kRelaSize = 24;
constexpr std::size_t kRelSize = 16;

// The dynamic section's entries: the first value of each tag, and the
// string offsets of the names it gives.
struct Dynamic {
    std::vector<std::pair<uint64_t, uint64_t>> m_Values;
    std::vector<std::pair<uint64_t, uint64_t>> m_Names;  // tag, string offset
    std::optional<uint64_t> Get(uint64_t tag) const
    {
        for (const auto& [t, v] : m_Values)
            if (t == tag)
                return v;
        return std::nullopt;
    }
};

// Whether the checks read the value of that tag.
bool IsCheckedTag(uint64_t tag)
{
    switch (tag) {
    case kDtPltRelSize: case kDtPltGot: case kDtHash: case kDtStrTab: case kDtSymTab: case kDtRela:
    case kDtRelaSize: case kDtRelaEnt: case kDtStrSize: case kDtSymEnt: case kDtInit:
    case kDtFini: case kDtRel: case kDtRelSize: case kDtRelEnt: case kDtPltRel: case kDtJmpRel:
    case kDtInitArray: case kDtFiniArray: case kDtInitArraySize: case kDtFiniArraySize:
    case kDtPreinitArray: case kDtPreinitArraySize: case kDtRelrSize: case kDtRelr:
    case kDtRelrEnt: case kDtGnuHash: case kDtVerSym: case kDtRelaCount: case kDtRelCount:
        return true;
    default:
        return false;
    }
}

const char* NameKind(uint64_t tag)
{
    switch (tag) {
    case kDtNeeded: return "a needed library's name";
    case kDtSoName: return "the library's own name";
    default: return "a library search path";
    }
}

// Reads the dynamic section where the loader reads it (at its address, in
// the file bytes behind that address); it must end with its end entry.
Refusal ReadDynamic(const std::vector<Segment>& segments, Image& image, Dynamic* pOut)
{
    const Segment* dyn = nullptr;
    for (const Segment& s : segments)
        if (s.m_nType == kSegmentDynamic && dyn == nullptr)
            dyn = &s;
    if (dyn == nullptr)
        return std::nullopt;
    const std::optional<uint64_t> at = image.FileOffset(dyn->m_nAddress, dyn->m_nMemoryBytes);
    if (!at)
        return "damaged: the dynamic section (segment " + N(dyn->m_nIndex) + ", address " +
               N(dyn->m_nAddress) + ", " + N(dyn->m_nMemoryBytes) +
               " bytes) lies in no loadable segment's file bytes";
    const uint64_t entries = dyn->m_nMemoryBytes / kDynamicEntrySize;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* e = image.At(*at + i * kDynamicEntrySize, kDynamicEntrySize);
        if (e == nullptr)
            return "the dynamic section could not be read";
        const uint64_t tag = U64(e), value = U64(e + 8);
        if (tag == kDtNull)
            return std::nullopt;
        if (tag == kDtNeeded || tag == kDtSoName || tag == kDtRPath || tag == kDtRunPath) {
            pOut->m_Names.emplace_back(tag, value);
            continue;
        }
        // The loader keeps the last entry of a tag: a second one of a tag
        // these checks read (an entry whose tag changed) would replace what
        // was checked.
        if (pOut->Get(tag) && IsCheckedTag(tag))
            return "damaged: the dynamic section gives tag " + N(tag) + " twice (entry " + N(i) +
                   ")";
        pOut->m_Values.emplace_back(tag, value);
    }
    return "damaged: the dynamic section (" + N(entries) + " entries) has no end entry";
}

// A table the dynamic section places by its address and size.
struct Table {
    const char* m_sName;
    const char* m_sTag;
    uint64_t m_nAddressTag, m_nSizeTag;
    uint64_t m_nEntrySize;  // its size is a multiple of this
    bool m_bEntries;        // it must hold at least one entry when placed
    uint32_t m_nSectionType;  // the type of the section that holds it
};

const Table kTables[] = {
    {"the constructor table", "DT_INIT_ARRAY", kDtInitArray, kDtInitArraySize, 8, true, 14},
    {"the destructor table", "DT_FINI_ARRAY", kDtFiniArray, kDtFiniArraySize, 8, true, 15},
    {"the early constructor table", "DT_PREINIT_ARRAY", kDtPreinitArray, kDtPreinitArraySize, 8,
     true, 16},
    {"the relocation table", "DT_RELA", kDtRela, kDtRelaSize, kRelaSize, false, 4},
    {"the relocation table", "DT_REL", kDtRel, kDtRelSize, kRelSize, false, 9},
    {"the relocation table", "DT_RELR", kDtRelr, kDtRelrSize, 8, false, 19},
    {"the PLT relocation table", "DT_JMPREL", kDtJmpRel, kDtPltRelSize, 1, false, 4},
    {"the string table", "DT_STRTAB", kDtStrTab, kDtStrSize, 1, false, 3},
};

// The sections (type, address, size) that the section header table lists,
// when the file has one: the linker's record of its tables, which the loader
// does not read.
struct SectionSpan {
    uint32_t m_nType = 0;
    uint64_t m_nAddress = 0, m_nSize = 0;
    bool m_bGot = false;   // named ".got": the words that hold the symbols' addresses
    bool m_bWritable = false;  // SHF_WRITE
    std::string m_strName = {};  // its name, at most 15 characters (empty when unread)
    bool m_bCode = false;  // executable instructions (SHF_EXECINSTR)
    bool m_bThreadLocal = false;  // thread-local data (SHF_TLS)
    uint64_t m_nIndex = 0;        // in the section header table
};
using Sections = std::vector<SectionSpan>;
constexpr uint32_t kSectionNoBits = 8;  // SHT_NOBITS: zero-filled

// Every table the dynamic section places lies in the file bytes of a loaded
// segment, with its address and its size both given, in whole entries, and
// as large as the section the linker made for it (when the file lists it).
Refusal CheckTables(const Dynamic& d, Image& image, const Sections& sections)
{
    for (const Table& t : kTables) {
        const std::optional<uint64_t> address = d.Get(t.m_nAddressTag);
        const std::optional<uint64_t> size = d.Get(t.m_nSizeTag);
        const std::string what = std::string(t.m_sName) + " (" + t.m_sTag;
        if (!address && !size)
            continue;
        if (!address || !size)
            return "damaged: the dynamic section gives the " + std::string(address ? "address" : "size") +
                   " of " + what + ") without its " + (address ? "size" : "address");
        if (t.m_bEntries && *size == 0)
            return "damaged: " + what + ") holds no entries (0 bytes)";
        if (*size % t.m_nEntrySize != 0)
            return "damaged: " + what + ") is " + N(*size) + " bytes long, not a whole number of its " +
                   N(t.m_nEntrySize) + "-byte entries";
        if (!image.FileOffset(*address, *size))
            return "damaged: " + what + ", address " + N(*address) + ", " + N(*size) +
                   " bytes) lies in no loadable segment's file bytes";
        for (const SectionSpan& section : sections)
            if (section.m_nType == t.m_nSectionType && section.m_nAddress == *address &&
                section.m_nSize != *size)
                return "damaged: " + what + ") is " + N(*size) + " bytes long, its section " +
                       N(section.m_nSize);
    }
    const auto entrySize = [&d](uint64_t tag, uint64_t want, const char* what) -> Refusal {
        const std::optional<uint64_t> v = d.Get(tag);
        if (v && *v != want)
            return std::string("damaged: ") + what + " entries of " + N(*v) + " bytes, not " +
                   N(want);
        return std::nullopt;
    };
    if (Refusal r = entrySize(kDtRelaEnt, kRelaSize, "relocation (DT_RELAENT)"))
        return r;
    if (Refusal r = entrySize(kDtRelEnt, kRelSize, "relocation (DT_RELENT)"))
        return r;
    if (Refusal r = entrySize(kDtRelrEnt, 8, "relocation (DT_RELRENT)"))
        return r;
    if (Refusal r = entrySize(kDtSymEnt, kSymbolSize, "symbol (DT_SYMENT)"))
        return r;
    if (d.Get(kDtJmpRel)) {
        const std::optional<uint64_t> kind = d.Get(kDtPltRel);
        if (!kind || (*kind != kDtRela && *kind != kDtRel))
            return "damaged: the PLT relocations are of kind " +
                   (kind ? N(*kind) : std::string("none")) + ", not DT_RELA (7) or DT_REL (17)";
        if (*d.Get(kDtPltRelSize) % (*kind == kDtRela ? kRelaSize : kRelSize) != 0)
            return "damaged: the PLT relocation table (DT_JMPREL) is " +
                   N(*d.Get(kDtPltRelSize)) + " bytes long, not a whole number of its entries";
    }
    const auto count = [&d](uint64_t countTag, uint64_t sizeTag, uint64_t entry,
                            const char* what) -> Refusal {
        const std::optional<uint64_t> n = d.Get(countTag);
        const uint64_t entries = d.Get(sizeTag).value_or(0) / entry;
        if (n && *n > entries)
            return std::string("damaged: ") + what + " counts " + N(*n) +
                   " relative relocations, more than its " + N(entries) + " entries";
        return std::nullopt;
    };
    if (Refusal r = count(kDtRelaCount, kDtRelaSize, kRelaSize, "the relocation table (DT_RELA)"))
        return r;
    return count(kDtRelCount, kDtRelSize, kRelSize, "the relocation table (DT_REL)");
}

// The start-up and end functions lie in executable loaded memory.
Refusal CheckFunctions(const Dynamic& d, const Image& image)
{
    for (const auto& [tag, what] : {std::pair<uint64_t, const char*>{kDtInit, "the start-up function (DT_INIT)"},
                                    {kDtFini, "the end function (DT_FINI)"}}) {
        const std::optional<uint64_t> address = d.Get(tag);
        if (address && !image.InMemory(*address, 1, true))
            return std::string("damaged: ") + what + " at address " + N(*address) +
                   " lies in no executable loadable segment";
    }
    return std::nullopt;
}

// A string of the string table: it starts inside the table and ends there.
bool StringInside(Image& image, uint64_t tableOffset, uint64_t tableSize, uint64_t at)
{
    if (at >= tableSize)
        return false;
    for (uint64_t i = at; i < tableSize; ++i) {
        const uint8_t* c = image.At(tableOffset + i, 1);
        if (c == nullptr)
            return false;
        if (*c == 0)
            return true;
    }
    return false;
}

Refusal CheckNames(const Dynamic& d, Image& image)
{
    if (d.m_Names.empty())
        return std::nullopt;
    const std::optional<uint64_t> table = d.Get(kDtStrTab);
    if (!table)
        return "damaged: the dynamic section names libraries but gives no string table";
    const uint64_t size = *d.Get(kDtStrSize);
    const uint64_t offset = *image.FileOffset(*table, size);
    for (const auto& [tag, at] : d.m_Names)
        if (!StringInside(image, offset, size, at))
            return std::string("damaged: ") + NameKind(tag) + " (string " + N(at) +
                   ") lies outside the string table (" + N(size) + " bytes)";
    return std::nullopt;
}

// The number of symbols the hash tables reach (the symbol table holds at
// least these), after checking that the tables lie in the file bytes of a
// loaded segment and name no symbol they do not hold; *pTable becomes the
// size of the symbol table when DT_HASH gives it (its chain count).
Refusal CheckHashes(const Dynamic& d, Image& image, uint64_t* pSymbols, uint64_t* pTable)
{
    *pSymbols = 0;
    if (const std::optional<uint64_t> hash = d.Get(kDtHash)) {
        const std::optional<uint64_t> head = image.FileOffset(*hash, 8);
        const uint8_t* h = head ? image.At(*head, 8) : nullptr;
        if (h == nullptr)
            return "damaged: the symbol hash table (DT_HASH, address " + N(*hash) +
                   ") lies in no loadable segment's file bytes";
        const uint64_t buckets = U32(h), chains = U32(h + 4);
        if (buckets == 0)
            return std::string("damaged: the symbol hash table (DT_HASH) has no buckets");
        if (!image.FileOffset(*hash, 8 + 4 * (buckets + chains)))
            return "damaged: the symbol hash table (DT_HASH, " + N(buckets) + " buckets, " +
                   N(chains) + " chain entries) ends past its loadable segment's file bytes";
        *pSymbols = chains;
        *pTable = chains;
    }
    const std::optional<uint64_t> gnu = d.Get(kDtGnuHash);
    if (!gnu)
        return std::nullopt;
    const std::string what = "the symbol hash table (DT_GNU_HASH, address " + N(*gnu) + ")";
    const std::optional<uint64_t> head = image.FileOffset(*gnu, 16);
    const uint8_t* h = head ? image.At(*head, 16) : nullptr;
    if (h == nullptr)
        return "damaged: " + what + " lies in no loadable segment's file bytes";
    const uint64_t buckets = U32(h), first = U32(h + 4), bloomWords = U32(h + 8);
    if (buckets == 0 || bloomWords == 0)
        return "damaged: " + what + " has no " + (buckets == 0 ? "buckets" : "filter words");
    const uint64_t bucketsAt = *gnu + 16 + 8 * bloomWords;
    const std::optional<uint64_t> bucketFile = image.FileOffset(*gnu, 16 + 8 * bloomWords + 4 * buckets);
    if (!bucketFile)
        return "damaged: " + what + " (" + N(buckets) + " buckets) ends past its loadable segment's file bytes";
    const uint64_t bucketOffset = *bucketFile + (bucketsAt - *gnu);
    uint64_t last = 0;
    for (uint64_t i = 0; i < buckets; ++i) {
        const uint8_t* b = image.At(bucketOffset + 4 * i, 4);
        if (b == nullptr)
            return "damaged: " + what + " could not be read";
        const uint64_t symbol = U32(b);
        if (symbol != 0 && symbol < first)
            return "damaged: " + what + " starts a chain at symbol " + N(symbol) +
                   ", before its first hashed symbol " + N(first);
        last = std::max(last, symbol);
    }
    uint64_t symbols = first;
    if (last != 0) {
        // The chain of the last bucket runs to the entry with its low bit set.
        const uint64_t chainsAt = bucketsAt + 4 * buckets;
        for (uint64_t i = last;; ++i) {
            const std::optional<uint64_t> at = image.FileOffset(chainsAt + 4 * (i - first), 4);
            const uint8_t* c = at ? image.At(*at, 4) : nullptr;
            if (c == nullptr)
                return "damaged: the chains of " + what +
                       " run past its loadable segment's file bytes";
            if ((U32(c) & 1) != 0) {
                symbols = i + 1;
                break;
            }
        }
    }
    *pSymbols = std::max(*pSymbols, symbols);
    return std::nullopt;
}

constexpr uint16_t kSectionUndefined = 0;
constexpr uint16_t kSectionAbsolute = 0xFFF1;
constexpr uint8_t kSymbolFunction = 2;
constexpr uint8_t kSymbolTls = 6;
constexpr uint8_t kSymbolIndirect = 10;
constexpr uint8_t kBindLocal = 0;

// The symbol table holds the symbols the hash tables count, each named
// inside the string table; a defined function lies in executable loaded
// memory, another defined symbol in loaded memory.
Refusal CheckSymbols(const Dynamic& d, Image& image, uint64_t symbols)
{
    const std::optional<uint64_t> table = d.Get(kDtSymTab);
    if (!table)
        return symbols == 0 ? Refusal()
                            : Refusal("damaged: the dynamic section gives a symbol hash table but "
                                      "no symbol table");
    const std::optional<uint64_t> at = image.FileOffset(*table, std::max<uint64_t>(symbols, 1) * kSymbolSize);
    if (!at)
        return "damaged: the symbol table (DT_SYMTAB, address " + N(*table) + ", " + N(symbols) +
               " symbols) lies in no loadable segment's file bytes";
    const uint64_t strings = d.Get(kDtStrSize).value_or(0);
    for (uint64_t i = 1; i < symbols; ++i) {
        const uint8_t* s = image.At(*at + i * kSymbolSize, kSymbolSize);
        if (s == nullptr)
            return std::string("the symbol table could not be read");
        const uint64_t name = U32(s);
        const uint8_t type = s[4] & 0xF;
        const uint16_t section = U16(s + 6);
        const uint64_t value = U64(s + 8);
        if (name >= strings && name != 0)
            return "damaged: symbol " + N(i) + " is named at string " + N(name) +
                   ", outside the string table (" + N(strings) + " bytes)";
        // The loader binds a local symbol to the library itself: an
        // undefined one would take the library's own start for its address.
        if (section == kSectionUndefined && (s[4] >> 4) == kBindLocal)
            return "damaged: symbol " + N(i) +
                   " is undefined and local, so the loader would bind it to the library's start";
        // Thread-local data lies at an offset in each thread's copy of the
        // library's data, which the TLS segment sizes.
        if (type == kSymbolTls && section != kSectionUndefined) {
            const uint64_t size = U64(s + 16);
            const Segment* tls = image.ThreadLocalData();
            if (tls == nullptr)
                return "damaged: symbol " + N(i) + " is thread-local data (STT_TLS), and the " +
                       "library has none (" + image.NoThreadLocalData() + ")";
            if (!Inside(value, size, tls->m_nMemoryBytes))
                return "damaged: symbol " + N(i) + " (thread-local data, " + N(size) +
                       " bytes at offset " + N(value) + ") lies past the " +
                       N(tls->m_nMemoryBytes) + " bytes of the TLS segment (segment " +
                       N(tls->m_nIndex) + ")";
            continue;
        }
        if (section == kSectionUndefined || section == kSectionAbsolute || type == kSymbolTls)
            continue;
        const bool code = type == kSymbolFunction || type == kSymbolIndirect;
        if (!image.InMemory(value, code ? 1 : 0, code))
            return "damaged: symbol " + N(i) + " lies at address " + N(value) + ", in no " +
                   (code ? "executable " : "") + "loadable segment";
    }
    if (const std::optional<uint64_t> versions = d.Get(kDtVerSym);
        versions && !image.FileOffset(*versions, 2 * std::max<uint64_t>(symbols, 1)))
        return "damaged: the symbol versions (DT_VERSYM, address " + N(*versions) +
               ") lie in no loadable segment's file bytes";
    return std::nullopt;
}

// Whether a relocation type names a symbol.
enum class SymbolUse : uint8_t {
    kNeeds,  // symbol 0 would write the library's own base or 0
    kMay,
    kNever,  // the loader does not look at it: one named lost the type that used it
};

// What a relocation type writes at its place.
enum class Writes : uint8_t {
    kAddress,      // an address or a distance
    kThreadLocal,  // a thread-local symbol's module or offset: it names thread-local data
    kSize,         // a symbol's size, no address
    kCopy,         // a copy of the symbol's data
};

// A relocation type of x86-64 that the system's loader applies: what it
// writes and whether it names a symbol. `m_sNotHeld` says why a shared
// library of x86-64 holds none of that type (null for the types one holds):
// the loader applies these too, but a linker writes none into a library of
// position-independent code, so one there is an entry whose type changed.
struct RelocationType {
    uint32_t m_nType;
    const char* m_sName;
    uint8_t m_nBytes;   // written at its place
    uint8_t m_nAlign;   // its place a multiple of this
    SymbolUse m_Symbol;
    Writes m_Writes;
    const char* m_sNotHeld;
};

constexpr uint32_t kRelocNone = 0, kRelocAddress = 1, kRelocGlobDat = 6, kRelocJumpSlot = 7,
                   kRelocDtpMod = 16, kRelocDtpOff = 17, kRelocTlsDesc = 36, kRelocIRelative = 37;

constexpr const char* kSizeNotHeld =
    "a symbol's size, which a library's code takes from the linker";

const RelocationType kRelocationTypes[] = {
    {kRelocAddress, "R_X86_64_64", 8, 8, SymbolUse::kNeeds, Writes::kAddress, nullptr},
    {2, "R_X86_64_PC32", 4, 1, SymbolUse::kMay, Writes::kAddress,
     "a 4-byte distance, which a library's position-independent code leaves to the linker"},
    {5, "R_X86_64_COPY", 1, 1, SymbolUse::kNeeds, Writes::kCopy,
     "a copy of another library's data, which only a program takes"},
    {kRelocGlobDat, "R_X86_64_GLOB_DAT", 8, 8, SymbolUse::kNeeds, Writes::kAddress, nullptr},
    {kRelocJumpSlot, "R_X86_64_JUMP_SLOT", 8, 8, SymbolUse::kNeeds, Writes::kAddress, nullptr},
    {8, "R_X86_64_RELATIVE", 8, 8, SymbolUse::kNever, Writes::kAddress, nullptr},
    {10, "R_X86_64_32", 4, 1, SymbolUse::kMay, Writes::kAddress,
     "a 4-byte address, which a library's position-independent code leaves to the linker"},
    {kRelocDtpMod, "R_X86_64_DTPMOD64", 8, 8, SymbolUse::kMay, Writes::kThreadLocal, nullptr},
    {kRelocDtpOff, "R_X86_64_DTPOFF64", 8, 8, SymbolUse::kMay, Writes::kThreadLocal, nullptr},
    {18, "R_X86_64_TPOFF64", 8, 8, SymbolUse::kMay, Writes::kThreadLocal, nullptr},
    {32, "R_X86_64_SIZE32", 4, 1, SymbolUse::kMay, Writes::kSize, kSizeNotHeld},
    {33, "R_X86_64_SIZE64", 8, 8, SymbolUse::kMay, Writes::kSize, kSizeNotHeld},
    {kRelocTlsDesc, "R_X86_64_TLSDESC", 16, 8, SymbolUse::kMay, Writes::kThreadLocal, nullptr},
    {kRelocIRelative, "R_X86_64_IRELATIVE", 8, 8, SymbolUse::kNever, Writes::kAddress, nullptr},
};

const RelocationType* FindRelocationType(uint32_t type)
{
    for (const RelocationType& t : kRelocationTypes)
        if (t.m_nType == type)
            return &t;
    return nullptr;
}

// The name of an x86-64 relocation type the loader does not apply (the
// linker resolves these), for a reason: " (R_X86_64_...)", or empty.
std::string LinkerTypeName(uint32_t type)
{
    static const char* const kNames[] = {
        "NONE",         nullptr,    nullptr,      "GOT32",    "PLT32",           nullptr,
        nullptr,        nullptr,    nullptr,      "GOTPCREL", nullptr,           "32S",
        "16",           "PC16",     "8",          "PC8",      nullptr,           nullptr,
        nullptr,        "TLSGD",    "TLSLD",      "DTPOFF32", "GOTTPOFF",        "TPOFF32",
        "PC64",         "GOTOFF64", "GOTPC32",    "GOT64",    "GOTPCREL64",      "GOTPC64",
        "GOTPLT64",     "PLTOFF64", nullptr,      nullptr,    "GOTPC32_TLSDESC", "TLSDESC_CALL",
        nullptr,        nullptr,    "RELATIVE64", nullptr,    nullptr,           "GOTPCRELX",
        "REX_GOTPCRELX"};
    return type < std::size(kNames) && kNames[type] != nullptr
               ? std::string(" (R_X86_64_") + kNames[type] + ")"
               : std::string();
}

// One relocation table the dynamic section places.
struct RelocationTable {
    const char* m_sName;
    uint64_t m_nAddressTag, m_nSizeTag, m_nEntrySize;
    bool m_bPlt;
};

// The jump slots the PLT relocations fill: the table DT_PLTGOT names, whose
// first 3 words the loader keeps for itself, then one word per slot entry.
struct JumpSlots {
    uint64_t m_nFirst = 0;          // the address of slot 0
    std::vector<uint64_t> m_Writer;  // per slot: its entry's index + 1, 0 when none yet
};

// The slot entries of the PLT relocations (those that fill a jump slot),
// counted to size the table DT_PLTGOT names.
Refusal CountJumpSlots(Image& image, uint64_t offset, uint64_t entries, uint64_t entrySize,
                       uint64_t* pSlots)
{
    *pSlots = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* r = image.At(offset + i * entrySize, entrySize);
        if (r == nullptr)
            return std::string("the relocations could not be read");
        const uint32_t type = U32(r + 8);
        if (type == kRelocJumpSlot || type == kRelocIRelative)
            ++*pSlots;
    }
    return std::nullopt;
}

// The table of jump slots lies in writable loaded memory, and inside the
// section that holds its address when the file lists its sections.
Refusal PlaceJumpSlots(const Dynamic& d, const Image& image, const Sections& sections,
                       uint64_t slots, JumpSlots* pOut)
{
    const std::optional<uint64_t> got = d.Get(kDtPltGot);
    if (!got)
        return std::string("damaged: the dynamic section gives PLT relocations (DT_JMPREL) but no "
                           "table of jump slots (DT_PLTGOT)");
    constexpr uint64_t kReserved = 3;
    const uint64_t bytes = 8 * (kReserved + slots);
    const std::string what = "the table of jump slots (DT_PLTGOT, address " + N(*got) + ", " +
                             N(kReserved) + " reserved words and " + N(slots) + " slots)";
    if (*got % 8 != 0)
        return "damaged: " + what + " is not 8-aligned";
    if (!image.Writable(*got, bytes))
        return "damaged: " + what + " lies in no writable loadable segment";
    // (A zero-filled section such as the TLS one may share its addresses.)
    for (const SectionSpan& section : sections)
        if (section.m_nType != kSectionNoBits && *got >= section.m_nAddress &&
            *got - section.m_nAddress < section.m_nSize &&
            !Inside(*got - section.m_nAddress, bytes, section.m_nSize))
            return "damaged: " + what + " ends past its section (" + N(section.m_nSize) +
                   " bytes at address " + N(section.m_nAddress) + ")";
    pOut->m_nFirst = *got + 8 * kReserved;
    pOut->m_Writer.assign(static_cast<std::size_t>(slots), 0);
    return std::nullopt;
}

// A GLOB_DAT writes a symbol's address into a word of ".got", where the code
// reads it, and so do a DTPMOD64 and a DTPOFF64 the module and the offset of
// thread-local data (`reads` says what the code reads there): one whose place
// changed leaves the code's word as the linker left it and writes over
// another. Without the section headers, or without a ".got" among them, the
// words are not known and the place is not checked.
Refusal CheckInGot(const Sections& sections, uint64_t place, const std::string& writes,
                   const char* reads)
{
    const SectionSpan* got = nullptr;
    for (const SectionSpan& section : sections) {
        if (!section.m_bGot)
            continue;
        if (place >= section.m_nAddress && Inside(place - section.m_nAddress, 8, section.m_nSize))
            return std::nullopt;
        got = &section;
    }
    if (got == nullptr)
        return std::nullopt;
    return writes + ", outside .got (" + N(got->m_nSize) + " bytes at address " +
           N(got->m_nAddress) + "), where the code reads " + reads;
}

// The name of a dynamic symbol for a reason, as ' ("name")' (empty when it
// cannot be read; at most 200 characters of it).
std::string SymbolName(const Dynamic& d, Image& image, uint64_t symbolEntry)
{
    const std::optional<uint64_t> strings = d.Get(kDtStrTab);
    const uint8_t* s = image.At(symbolEntry, kSymbolSize);
    if (!strings || s == nullptr)
        return std::string();
    const uint64_t size = d.Get(kDtStrSize).value_or(0);
    const uint64_t at = U32(s);
    const std::optional<uint64_t> table = image.FileOffset(*strings, size);
    if (!table || !StringInside(image, *table, size, at))
        return std::string();
    std::string name;
    for (uint64_t i = at; i < size && name.size() < 200; ++i) {
        const uint8_t* c = image.At(*table + i, 1);
        if (c == nullptr || *c == 0)
            break;
        name.push_back(static_cast<char>(*c));
    }
    return " (\"" + name + "\")";
}

// A relocation that writes a symbol's address into a word of its own (a
// jump slot, a word of ".got"): the symbol it names, its table and entry.
struct SlotSymbol {
    uint64_t m_nSymbol;
    const char* m_sTable;
    uint64_t m_nEntry;
};

// What a symbol of that type is when it is no function (null for a
// function, an indirect function and a symbol without a type, which
// linkers give to functions written in assembly and to undefined ones).
const char* NoFunction(uint8_t type)
{
    switch (type) {
    case 1: return "a data object (STT_OBJECT)";
    case 3: return "a section (STT_SECTION)";
    case 4: return "a source file (STT_FILE)";
    case 5: return "common data (STT_COMMON)";
    case kSymbolTls: return "thread-local data (STT_TLS)";
    default: return nullptr;
    }
}

// The symbol's entry in the symbol table (its file offset), when it lies in
// loaded file bytes.
std::optional<uint64_t> SymbolEntry(const Dynamic& d, const Image& image, uint64_t symbol)
{
    const std::optional<uint64_t> table = d.Get(kDtSymTab);
    return table ? image.FileOffset(*table + symbol * kSymbolSize, kSymbolSize) : std::nullopt;
}

// What a symbol of that type is, for a reason.
std::string SymbolKind(uint8_t type)
{
    if (const char* what = NoFunction(type))
        return what;
    switch (type) {
    case 0: return "a symbol without a type (STT_NOTYPE)";
    case kSymbolFunction: return "a function (STT_FUNC)";
    case kSymbolIndirect: return "an indirect function (STT_GNU_IFUNC)";
    default: return "a symbol of type " + N(type);
    }
}

// The section ".got" when `bytes` bytes at `place` write into it (null when
// they do not, or when the section headers do not list it).
const SectionSpan* GotWritten(const Sections& sections, uint64_t place, uint64_t bytes)
{
    for (const SectionSpan& section : sections)
        if (section.m_bGot &&
            (place >= section.m_nAddress ? place - section.m_nAddress < section.m_nSize
                                         : section.m_nAddress - place < bytes))
            return &section;
    return nullptr;
}

// A relocation's type fits what it names and where it writes: a word of
// ".got", where the code reads an 8-byte address, written whole with an
// address (a narrower write or a size there is refused as such); a type that
// a shared library of x86-64 holds; a thread-local type naming thread-local
// data (or no symbol: the library's own, in a library with a TLS segment), an
// address naming none. A type changed on its own keeps the symbol and the
// place of the type it replaced, and the loader writes what the new type says
// there.
Refusal CheckTypeFits(const Dynamic& d, Image& image, const Sections& sections,
                      const std::string& which, const RelocationType& type, uint64_t symbol,
                      uint64_t place)
{
    // The symbol's entry in the symbol table (0: none, or not in loaded
    // file bytes).
    const uint64_t entry = symbol != 0 ? SymbolEntry(d, image, symbol).value_or(0) : 0;
    std::string what = which + " (" + type.m_sName;
    if (symbol != 0)
        what +=
            ", symbol " + N(symbol) + (entry != 0 ? SymbolName(d, image, entry) : std::string());
    what += ")";
    if ((type.m_nBytes < 8 && type.m_Writes == Writes::kAddress) || type.m_Writes == Writes::kSize)
        if (const SectionSpan* got = GotWritten(sections, place, type.m_nBytes))
            return what + " writes " +
                   (type.m_Writes == Writes::kSize ? std::string("a symbol's size")
                                                   : N(type.m_nBytes) + " bytes") +
                   " at address " + N(place) + ", inside .got (" + N(got->m_nSize) +
                   " bytes at address " + N(got->m_nAddress) +
                   "), where the code reads 8-byte addresses";
    if (type.m_sNotHeld != nullptr)
        return what + " is " + type.m_sNotHeld + "; a shared library of x86-64 holds none";
    // Naming no symbol, a thread-local type takes the library's own
    // thread-local data: one without any gets module number 0, which no
    // thread's data has.
    if (type.m_Writes == Writes::kThreadLocal && symbol == 0 && image.ThreadLocalData() == nullptr)
        return what +
               " names no symbol, so it takes the library's own thread-local data, and the "
               "library has none (" +
               image.NoThreadLocalData() + ")";
    if (const uint8_t* s = entry != 0 ? image.At(entry, kSymbolSize) : nullptr) {
        const uint8_t kind = s[4] & 0xF;
        if (type.m_Writes == Writes::kThreadLocal && kind != kSymbolTls)
            return what + ": its symbol is " + SymbolKind(kind) +
                   ", not thread-local data (STT_TLS), which its type takes";
        // (A jump slot naming data is refused with the other slots.)
        if (type.m_Writes == Writes::kAddress && kind == kSymbolTls &&
            type.m_nType != kRelocJumpSlot)
            return what +
                   ": its symbol is thread-local data (STT_TLS), which has no address to write; a "
                   "thread-local type takes it";
    }
    return std::nullopt;
}

// A linker gives a symbol one word of each kind (`words`, e.g. "jump
// slots"): two naming one symbol (a symbol index changed) give the code that
// reads the other word this symbol's address where another's was meant.
// `words` sorted by symbol, in table order.
Refusal NamedTwice(const Dynamic& d, Image& image, const std::vector<SlotSymbol>& words,
                   const char* what, const char* one)
{
    for (std::size_t k = 1; k < words.size(); ++k) {
        const SlotSymbol &before = words[k - 1], &word = words[k];
        if (before.m_nSymbol != word.m_nSymbol)
            continue;
        const std::optional<uint64_t> entry = SymbolEntry(d, image, word.m_nSymbol);
        return "damaged: " +
               (before.m_sTable == word.m_sTable
                    ? "relocations " + N(before.m_nEntry) + " and " + N(word.m_nEntry) + " of " +
                          word.m_sTable
                    : "relocation " + N(before.m_nEntry) + " of " + before.m_sTable +
                          " and relocation " + N(word.m_nEntry) + " of " + word.m_sTable) +
               " fill two " + what + " with symbol " + N(word.m_nSymbol) +
               (entry ? SymbolName(d, image, *entry) : std::string()) + "; a linker gives a symbol one " +
               one;
    }
    return std::nullopt;
}

void SortBySymbol(std::vector<SlotSymbol>* pWords)
{
    std::stable_sort(pWords->begin(), pWords->end(), [](const SlotSymbol& a, const SlotSymbol& b) {
        return a.m_nSymbol < b.m_nSymbol;
    });
}

// Each jump slot and each word of ".got" names a symbol of its own; a jump
// slot names a function: a slot naming data makes a call jump into data.
Refusal CheckSlotSymbols(const Dynamic& d, Image& image, std::vector<SlotSymbol> slots,
                         std::vector<SlotSymbol> gotWords)
{
    SortBySymbol(&slots);
    SortBySymbol(&gotWords);
    if (Refusal r = NamedTwice(d, image, slots, "jump slots", "slot"))
        return r;
    if (Refusal r = NamedTwice(d, image, gotWords, "words of .got", "word"))
        return r;
    for (const SlotSymbol& slot : slots) {
        const std::optional<uint64_t> entry = SymbolEntry(d, image, slot.m_nSymbol);
        const uint8_t* s = entry ? image.At(*entry, kSymbolSize) : nullptr;
        if (const char* what = s != nullptr ? NoFunction(s[4] & 0xF) : nullptr)
            return "damaged: relocation " + N(slot.m_nEntry) + " of " + slot.m_sTable +
                   " (R_X86_64_JUMP_SLOT) fills a jump slot with symbol " + N(slot.m_nSymbol) +
                   SymbolName(d, image, *entry) + ", " + what + ", not a function";
    }
    return std::nullopt;
}

// A relocation writing into ".got": its place, type, symbol, table and entry.
struct GotWrite {
    uint64_t m_nAddress;
    uint32_t m_nType;
    uint64_t m_nSymbol;
    const char* m_sTable;
    uint64_t m_nEntry;
};

// The name of a relocation type the loader applies, or of R_X86_64_NONE.
std::string RelocationName(uint32_t type)
{
    const RelocationType* known = FindRelocationType(type);
    return known != nullptr     ? known->m_sName
           : type == kRelocNone ? "R_X86_64_NONE"
                                : "type " + N(type);
}

// Where the code reads a thread-local pair of ".got" (a tls_index: the
// module's number, then the offset in its thread-local data).
struct PairRead {
    uint64_t m_nCode;  // the address of the sequence that reads it
    uint64_t m_nPair;  // the pair's address
    bool m_bLocal;     // local-dynamic: the library's own module, offset 0
};

constexpr uint64_t kCodeWindow = 32 * 1024;
constexpr uint64_t kLongestPairRead = 16;

bool Starts(const uint8_t* p, std::initializer_list<uint8_t> bytes)
{
    return std::equal(bytes.begin(), bytes.end(), p);
}

// Calls `found` for each read of a thread-local pair in the code (the
// executable sections), stopping at its first refusal. The code reaches
// thread-local data of a module through __tls_get_addr, given the address
// of its pair in %rdi, in the sequences the x86-64 TLS ABI fixes so that a
// linker can rewrite them:
//   general-dynamic  66 48 8d 3d <pair>  data16 lea pair(%rip), %rdi
//                    66 66 48 e8 <rel>   data16 data16 rex.W call __tls_get_addr@PLT
//                    (or 66 48 ff 15, call *__tls_get_addr@GOTPCREL(%rip); or 66 48 67 e8)
//   local-dynamic    48 8d 3d <pair>     lea pair(%rip), %rdi
//                    e8 <rel>            call __tls_get_addr@PLT (or ff 15 <rel>; or 67 e8)
// Only a pair of two whole, aligned words of ".got" counts (no other code
// takes the address of a word of ".got" and calls a function with it). The
// code is read in windows of the file, each byte of the file once (sections
// that share file bytes, which linkers do not write, are read where they
// first start); `found` reads through `image` only when it refuses (that
// moves the window, and the walk ends).
template <typename Found>
Refusal ForEachPairRead(Image& image, const Sections& sections, const Found& found)
{
    const auto inGot = [&sections](uint64_t pair) {
        for (const SectionSpan& got : sections)
            if (got.m_bGot && pair >= got.m_nAddress && pair % 8 == 0 &&
                Inside(pair - got.m_nAddress, 16, got.m_nSize))
                return true;
        return false;
    };
    // The code sections by their file offset (the steps before checked that
    // each lies in a loaded segment's file bytes; at most 65,535).
    std::vector<std::pair<uint64_t, const SectionSpan*>> codes;
    for (const SectionSpan& code : sections)
        if (code.m_bCode && code.m_nType != kSectionNoBits && code.m_nSize != 0)
            if (const std::optional<uint64_t> offset =
                    image.FileOffset(code.m_nAddress, code.m_nSize))
                codes.emplace_back(*offset, &code);
    std::sort(codes.begin(), codes.end());
    uint64_t readTo = 0;  // the file bytes before this were read
    for (const auto& [offset, section] : codes) {
        const SectionSpan& code = *section;
        const uint64_t first = readTo > offset ? readTo - offset : 0;
        readTo = std::max(readTo, offset + code.m_nSize);
        for (uint64_t start = first; start < code.m_nSize; start += kCodeWindow) {
            // From the byte before the window (a general-dynamic sequence's
            // first) to the end of the longest sequence that starts in it.
            const uint64_t from = start == 0 ? 0 : start - 1;
            const uint64_t n = std::min(code.m_nSize - from, kCodeWindow + 1 + kLongestPairRead);
            const uint8_t* w = image.At(offset + from, static_cast<std::size_t>(n));
            if (w == nullptr)
                return std::string("the code could not be read");
            const uint64_t end = std::min(start + kCodeWindow, code.m_nSize) - from;
            for (uint64_t i = start - from; i < end; ++i) {
                if (w[i] != 0x48 || n - i < 12 || w[i + 1] != 0x8d || w[i + 2] != 0x3d)
                    continue;
                const uint8_t* call = w + i + 7;
                const uint64_t left = n - i - 7;
                const bool general = i > 0 && w[i - 1] == 0x66 && left >= 8 &&
                                     (Starts(call, {0x66, 0x66, 0x48, 0xe8}) ||
                                      Starts(call, {0x66, 0x48, 0xff, 0x15}) ||
                                      Starts(call, {0x66, 0x48, 0x67, 0xe8}));
                const bool local =
                    !general && (call[0] == 0xe8 || (left >= 6 && (Starts(call, {0xff, 0x15}) ||
                                                                   Starts(call, {0x67, 0xe8}))));
                if (!general && !local)
                    continue;
                const uint64_t next = code.m_nAddress + from + i + 7;
                const auto distance = static_cast<int32_t>(U32(w + i + 3));
                const uint64_t pair = next + static_cast<uint64_t>(int64_t{distance});
                if (!inGot(pair))
                    continue;
                if (Refusal r = found(
                        PairRead{code.m_nAddress + from + i - (general ? 1 : 0), pair, local}))
                    return r;
            }
        }
    }
    return std::nullopt;
}

// Each thread-local pair the code reads (see ForEachPairRead) is written as
// such: its module word by a DTPMOD64 (naming no symbol for the library's
// own data, local-dynamic), its offset word by a DTPOFF64 or by none (the
// linker's own offset; 0 for local-dynamic). The loader writes what another
// type says there (0, the library's base, an offset, a descriptor), and the
// first read of the data ends the program by SIGSEGV or by the loader's
// assertion. `writes` are the relocations writing into ".got".
Refusal CheckThreadLocalPairs(const Dynamic& d, Image& image, const Sections& sections,
                              std::vector<GotWrite> writes)
{
    if (std::none_of(sections.begin(), sections.end(),
                     [](const SectionSpan& s) { return s.m_bGot; }))
        return std::nullopt;
    std::stable_sort(writes.begin(), writes.end(), [](const GotWrite& a, const GotWrite& b) {
        return a.m_nAddress < b.m_nAddress;
    });
    const auto at = [&writes](uint64_t address) {
        return std::equal_range(
            writes.begin(), writes.end(), GotWrite{address, 0, 0, nullptr, 0},
            [](const GotWrite& a, const GotWrite& b) { return a.m_nAddress < b.m_nAddress; });
    };
    const auto writer = [&d, &image](const GotWrite& w) {
        std::string named;
        if (w.m_nSymbol != 0) {
            const std::optional<uint64_t> entry = SymbolEntry(d, image, w.m_nSymbol);
            named = ", symbol " + N(w.m_nSymbol) +
                    (entry ? SymbolName(d, image, *entry) : std::string());
        }
        return "damaged: relocation " + N(w.m_nEntry) + " of " + w.m_sTable + " (" +
               RelocationName(w.m_nType) + named + ") writes at address " + N(w.m_nAddress) +
               " of .got";
    };
    return ForEachPairRead(image, sections, [&](const PairRead& read) -> Refusal {
        const std::string pair =
            "a thread-local pair the code at address " + N(read.m_nCode) + " reads" +
            (read.m_bLocal ? " for the library's own data (local-dynamic)" : " (general-dynamic)");
        const auto [first, last] = at(read.m_nPair);
        const auto module =
            std::find_if(first, last, [](const GotWrite& w) { return w.m_nType == kRelocDtpMod; });
        if (module == last)
            return (first == last
                        ? "damaged: no relocation writes at address " + N(read.m_nPair) + " of .got"
                        : writer(*first)) +
                   ", the module word of " + pair +
                   ", which takes the module's number (R_X86_64_DTPMOD64)";
        if (read.m_bLocal && module->m_nSymbol != 0)
            return writer(*module) + ", the module word of " + pair +
                   ", which takes the library's own module (no symbol)";
        const auto [second, end] = at(read.m_nPair + 8);
        const auto offset = std::find_if(second, end, [&read](const GotWrite& w) {
            return read.m_bLocal || w.m_nType != kRelocDtpOff;
        });
        if (offset != end)
            return writer(*offset) + ", the offset word of " + pair + ", which " +
                   (read.m_bLocal
                        ? "holds the 0 the linker wrote there (no relocation)"
                        : "takes an offset in the module's thread-local data (R_X86_64_DTPOFF64, "
                          "or none: the linker wrote it)");
        return std::nullopt;
    });
}

// Every relocation is of a type the loader applies and writes where it can:
// inside writable loaded memory (also memory made read-only after the
// relocations; any loaded memory for a library with text relocations),
// aligned as its type needs, naming a symbol the symbol table holds where its
// type needs one (`symbols` is the table's size, 0 when not known). The PLT
// relocations fill the jump slots of the table DT_PLTGOT names, one each,
// every slot once: a slot left unwritten holds the linker's address, not the
// function's, and the first call through it ends the program.
Refusal CheckRelocations(const Dynamic& d, Image& image, const Sections& sections,
                         uint64_t symbols)
{
    // Every place a relocation writes: two writing one place leave another
    // place as the linker left it.
    struct Place {
        uint64_t m_nAddress;
        const char* m_sTable;
        uint64_t m_nEntry;
    };
    std::vector<Place> places;
    std::vector<SlotSymbol> slotSymbols, gotSymbols;
    std::vector<GotWrite> gotWrites;
    const bool pltRela = d.Get(kDtPltRel).value_or(kDtRela) == kDtRela;
    const bool textRelocations =
        d.Get(kDtTextRel) || (d.Get(kDtFlags).value_or(0) & kFlagTextRel) != 0;
    for (const RelocationTable& t :
         {RelocationTable{"the relocation table (DT_RELA)", kDtRela, kDtRelaSize, kRelaSize, false},
          RelocationTable{"the relocation table (DT_REL)", kDtRel, kDtRelSize, kRelSize, false},
          RelocationTable{"the PLT relocation table (DT_JMPREL)", kDtJmpRel, kDtPltRelSize,
                          pltRela ? kRelaSize : kRelSize, true}}) {
        const std::optional<uint64_t> address = d.Get(t.m_nAddressTag);
        if (!address)
            continue;
        const uint64_t size = *d.Get(t.m_nSizeTag);
        const uint64_t offset = *image.FileOffset(*address, size);
        const uint64_t entries = size / t.m_nEntrySize;
        const bool rela = t.m_nEntrySize == kRelaSize;
        JumpSlots slots;
        // The first slot written twice: the slot, its first and second writers.
        std::optional<std::tuple<std::size_t, uint64_t, uint64_t>> twice;
        if (t.m_bPlt) {
            uint64_t count = 0;
            if (Refusal r = CountJumpSlots(image, offset, entries, t.m_nEntrySize, &count))
                return r;
            if (Refusal r = PlaceJumpSlots(d, image, sections, count, &slots))
                return r;
        }
        for (uint64_t i = 0; i < entries; ++i) {
            const uint8_t* r = image.At(offset + i * t.m_nEntrySize, t.m_nEntrySize);
            if (r == nullptr)
                return std::string("the relocations could not be read");
            const uint64_t place = U64(r), symbol = U64(r + 8) >> 32;
            const uint32_t typeNumber = U32(r + 8);
            const std::string which = "damaged: relocation " + N(i) + " of " + t.m_sName;
            if (GotWritten(sections, place, 1) != nullptr)
                gotWrites.push_back({place, typeNumber, symbol, t.m_sName, i});
            // R_X86_64_NONE changes nothing; the linker leaves such entries
            // blank. One that still names a symbol lost the type that wrote
            // the symbol's address, and its place keeps what the linker put.
            if (typeNumber == kRelocNone && !t.m_bPlt && symbol != 0)
                return which + " is of type 0 (R_X86_64_NONE) and still names symbol " + N(symbol);
            if (typeNumber == kRelocNone && !t.m_bPlt)
                continue;
            const RelocationType* type = FindRelocationType(typeNumber);
            if (type == nullptr)
                return which + " is of type " + N(typeNumber) + LinkerTypeName(typeNumber) +
                       (typeNumber == kRelocNone ? ", which fills no jump slot"
                                                 : ", which the loader does not know");
            const bool slot = typeNumber == kRelocJumpSlot || typeNumber == kRelocIRelative;
            if (t.m_bPlt && !slot && typeNumber != kRelocTlsDesc)
                return which + " is of type " + N(typeNumber) + " (" + type->m_sName +
                       "), not a jump slot's (R_X86_64_JUMP_SLOT or R_X86_64_IRELATIVE)";
            const std::string writes = which + " (" + type->m_sName + ") writes at address " +
                                       N(place);
            if (!image.InMemory(place, type->m_nBytes, false))
                return writes + ", in no loadable segment";
            if (!textRelocations && !image.Writable(place, type->m_nBytes))
                return writes + ", in no writable loadable segment";
            if (place % type->m_nAlign != 0)
                return writes + ", not " + N(type->m_nAlign) + "-aligned";
            if (type->m_Symbol == SymbolUse::kNeeds && symbol == 0)
                return which + " (" + type->m_sName + ") names no symbol";
            if (symbols != 0 && symbol >= symbols)
                return which + " names symbol " + N(symbol) + " of " + N(symbols);
            if (typeNumber == kRelocIRelative && rela &&
                !image.InMemory(U64(r + 16), 1, true))
                return which + " (R_X86_64_IRELATIVE) calls its resolver at address " +
                       N(U64(r + 16)) + ", in no executable loadable segment";
            // A linker writes a type that takes no symbol with symbol 0; the
            // loader does not look at one named: the entry lost the type that
            // wrote the symbol's address (a RELATIVE writes the library's
            // base plus its addend instead).
            if (type->m_Symbol == SymbolUse::kNever && symbol != 0)
                return which + " (" + type->m_sName + ") names symbol " + N(symbol) +
                       ", though its type takes none";
            if (Refusal refusal = CheckTypeFits(d, image, sections, which, *type, symbol, place))
                return refusal;
            if (typeNumber == kRelocGlobDat || typeNumber == kRelocDtpMod ||
                typeNumber == kRelocDtpOff)
                if (Refusal refusal = CheckInGot(
                        sections, place, writes,
                        typeNumber == kRelocGlobDat ? "the symbols' addresses"
                                                    : "the module and offset of thread-local data"))
                    return refusal;
            if (typeNumber == kRelocGlobDat)
                gotSymbols.push_back({symbol, t.m_sName, i});
            if (typeNumber == kRelocJumpSlot)
                slotSymbols.push_back({symbol, t.m_sName, i});
            places.push_back({place, t.m_sName, i});
            if (!t.m_bPlt || !slot)
                continue;
            const uint64_t count = slots.m_Writer.size();
            if (place < slots.m_nFirst || (place - slots.m_nFirst) / 8 >= count)
                return writes + ", outside the " + N(count) +
                       " jump slots of the table DT_PLTGOT names (addresses " +
                       N(slots.m_nFirst) + " to " + N(slots.m_nFirst + 8 * count) + ")";
            const std::size_t k = static_cast<std::size_t>((place - slots.m_nFirst) / 8);
            if (slots.m_Writer[k] != 0 && !twice)
                twice = {k, slots.m_Writer[k] - 1, i};
            slots.m_Writer[k] = i + 1;
        }
        // As many slots as slot entries: a slot written twice leaves another
        // unwritten.
        if (twice) {
            const auto [k, first, second] = *twice;
            std::size_t never = 0;
            while (never < slots.m_Writer.size() && slots.m_Writer[never] != 0)
                ++never;
            return "damaged: jump slot " + N(k) + " (address " + N(slots.m_nFirst + 8 * k) +
                   ") is filled by relocations " + N(first) + " and " + N(second) + " of " +
                   t.m_sName + ", jump slot " + N(never) + " (address " +
                   N(slots.m_nFirst + 8 * never) + ") by none";
        }
    }
    std::sort(places.begin(), places.end(),
              [](const Place& a, const Place& b) { return a.m_nAddress < b.m_nAddress; });
    for (std::size_t k = 1; k < places.size(); ++k)
        if (places[k].m_nAddress == places[k - 1].m_nAddress)
            return "damaged: relocation " + N(places[k - 1].m_nEntry) + " of " +
                   places[k - 1].m_sTable + " and relocation " + N(places[k].m_nEntry) + " of " +
                   places[k].m_sTable + " both write at address " + N(places[k].m_nAddress);
    if (Refusal r = CheckSlotSymbols(d, image, std::move(slotSymbols), std::move(gotSymbols)))
        return r;
    return CheckThreadLocalPairs(d, image, sections, std::move(gotWrites));
}

// The section header entry `index` (null when it lies past the table or
// cannot be read; the header's step checked that the table's first entry
// lies inside the file).
const uint8_t* SectionEntry(const Header& header, BlockReader& reader, uint64_t index)
{
    if (header.m_nSectionOffset == 0 || index >= header.m_nSectionEntries)
        return nullptr;
    return reader.At(header.m_nSectionOffset + index * kSectionEntrySize, kSectionEntrySize);
}

// The name at `at` of the section names' table (file bytes `offset`, `size`
// bytes), cut at 15 characters; empty when it lies outside the table.
std::string SectionName(const ReadAt& read, uint64_t offset, uint64_t size, uint64_t at)
{
    char name[16] = {};
    if (at >= size)
        return std::string();
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(sizeof name - 1, size - at));
    if (!read(offset + at, reinterpret_cast<uint8_t*>(name), n))
        return std::string();
    return std::string(name, ::strnlen(name, n));
}

// The allocated sections the section header table lists (none without
// one; the header's step checked that the table lies inside the file),
// with ".got" known by its name when the table of the sections' names lies
// inside the file.
Sections ReadSections(const Header& header, uint64_t fileSize, const ReadAt& read)
{
    Sections sections;
    BlockReader reader(read);
    uint64_t namesOffset = 0, namesSize = 0;
    if (const uint8_t* names = SectionEntry(header, reader, header.m_nSectionNames);
        names != nullptr && header.m_nSectionNames != 0 && Inside(U64(names + 24), U64(names + 32), fileSize)) {
        namesOffset = U64(names + 24);
        namesSize = U64(names + 32);
    }
    for (uint64_t i = 1; i < header.m_nSectionEntries; ++i) {
        const uint8_t* s = SectionEntry(header, reader, i);
        if (s == nullptr || (U64(s + 8) & 2) == 0)  // SHF_ALLOC
            continue;
        SectionSpan section{U32(s + 4), U64(s + 16), U64(s + 32)};
        section.m_strName = SectionName(read, namesOffset, namesSize, U32(s));
        section.m_bGot = section.m_strName == ".got";
        section.m_bWritable = (U64(s + 8) & 1) != 0;  // SHF_WRITE
        section.m_bCode = (U64(s + 8) & 4) != 0;  // SHF_EXECINSTR
        section.m_bThreadLocal = (U64(s + 8) & 0x400) != 0;  // SHF_TLS
        section.m_nIndex = i;
        sections.push_back(section);
    }
    return sections;
}

// The size of the dynamic symbol table as its section gives it (0 when no
// section of that kind lies at its address).
uint64_t SymbolTableSection(const Sections& sections, uint64_t address)
{
    constexpr uint32_t kSectionDynamicSymbols = 11;  // SHT_DYNSYM
    for (const SectionSpan& section : sections)
        if (section.m_nType == kSectionDynamicSymbols && section.m_nAddress == address)
            return section.m_nSize / kSymbolSize;
    return 0;
}

// Reads `size` bytes at file offset `offset` (the caller checked that they
// lie inside the file) -> false when they could not be read.
bool ReadWhole(const ReadAt& read, uint64_t offset, uint64_t size, std::string* pOut)
{
    pOut->assign(static_cast<std::size_t>(size), '\0');
    return size == 0 || read(offset, reinterpret_cast<uint8_t*>(pOut->data()), pOut->size());
}

// The string at `at` of a string table read whole (empty when it starts
// outside it; cut at the table's end).
std::string_view StringAt(const std::string& table, uint64_t at)
{
    if (at >= table.size())
        return std::string_view();
    const char* start = table.data() + at;
    return std::string_view(start, ::strnlen(start, table.size() - at));
}

// The file's own symbol table (.symtab, the first section of type
// SHT_SYMTAB) and the string table it links: the file bytes of each, when
// both lie inside the file and the table is in whole 24-byte entries.
struct FileSymbols {
    uint64_t m_nOffset = 0, m_nSize = 0, m_nStringsOffset = 0, m_nStringsSize = 0;
};

std::optional<FileSymbols> FindFileSymbols(const Header& header, uint64_t fileSize,
                                           const ReadAt& read)
{
    constexpr uint32_t kSectionSymbols = 2, kSectionStrings = 3;  // SHT_SYMTAB, SHT_STRTAB
    BlockReader reader(read);
    for (uint64_t i = 1; i < header.m_nSectionEntries; ++i) {
        const uint8_t* s = SectionEntry(header, reader, i);
        if (s == nullptr || U32(s + 4) != kSectionSymbols)
            continue;
        FileSymbols symbols{U64(s + 24), U64(s + 32), 0, 0};
        const uint64_t link = U32(s + 40), entrySize = U64(s + 56);
        if (entrySize != kSymbolSize || symbols.m_nSize % kSymbolSize != 0 ||
            !Inside(symbols.m_nOffset, symbols.m_nSize, fileSize))
            return std::nullopt;
        const uint8_t* strings = SectionEntry(header, reader, link);
        if (strings == nullptr || U32(strings + 4) != kSectionStrings)
            return std::nullopt;
        symbols.m_nStringsOffset = U64(strings + 24);
        symbols.m_nStringsSize = U64(strings + 32);
        if (!Inside(symbols.m_nStringsOffset, symbols.m_nStringsSize, fileSize))
            return std::nullopt;
        return symbols;
    }
    return std::nullopt;
}

// Where the file keeps its own symbol table (.symtab, which the loader does
// not read), the linker wrote every export there too: an export whose
// dynamic symbol's value is none of the values .symtab gives its name (a
// value changed) sends the program's calls to another place of the code.
// Exports that .symtab does not name are not compared; a name's versions
// ("name@VERSION") count as the name.
Refusal CheckExportsAgainstFileSymbols(const Header& header, uint64_t fileSize,
                                       const ReadAt& read, const Dynamic& d, Image& image,
                                       uint64_t symbols)
{
    const std::optional<FileSymbols> file = FindFileSymbols(header, fileSize, read);
    const std::optional<uint64_t> table = d.Get(kDtSymTab);
    const std::optional<uint64_t> stringsAt = d.Get(kDtStrTab);
    if (!file || !table || !stringsAt || symbols < 2)
        return std::nullopt;
    // (The steps before checked that both lie in loaded file bytes.)
    const uint64_t tableOffset = *image.FileOffset(*table, symbols * kSymbolSize);
    const uint64_t stringsSize = d.Get(kDtStrSize).value_or(0);
    std::string dynamicNames, fileNames;
    if (!ReadWhole(read, *image.FileOffset(*stringsAt, stringsSize), stringsSize, &dynamicNames) ||
        !ReadWhole(read, file->m_nStringsOffset, file->m_nStringsSize, &fileNames))
        return std::string("the symbol tables could not be read");
    // The defined exports by name, and whether .symtab gives each its value.
    struct Export {
        uint64_t m_nIndex, m_nValue;
        std::string_view m_Name;
        bool m_bSame = false;
    };
    struct Name {
        std::vector<std::size_t> m_Exports;
        std::optional<uint64_t> m_nFileValue;  // the first value .symtab gives it
    };
    std::vector<Export> exports;
    std::unordered_map<std::string_view, Name> names;
    for (uint64_t i = 1; i < symbols; ++i) {
        const uint8_t* s = image.At(tableOffset + i * kSymbolSize, kSymbolSize);
        if (s == nullptr)
            return std::string("the symbol table could not be read");
        if ((s[4] >> 4) == kBindLocal || U16(s + 6) == kSectionUndefined)
            continue;
        const std::string_view name = StringAt(dynamicNames, U32(s));
        if (name.empty())
            continue;
        names[name].m_Exports.push_back(exports.size());
        exports.push_back({i, U64(s + 8), name});
    }
    BlockReader reader(read);
    for (uint64_t i = 1; i < file->m_nSize / kSymbolSize; ++i) {
        const uint8_t* s = reader.At(file->m_nOffset + i * kSymbolSize, kSymbolSize);
        if (s == nullptr)
            return std::string("the symbol table (.symtab) could not be read");
        if ((s[4] >> 4) == kBindLocal || U16(s + 6) == kSectionUndefined)
            continue;
        std::string_view name = StringAt(fileNames, U32(s));
        name = name.substr(0, name.find('@'));
        const auto found = names.find(name);
        if (found == names.end())
            continue;
        const uint64_t value = U64(s + 8);
        if (!found->second.m_nFileValue)
            found->second.m_nFileValue = value;
        for (std::size_t e : found->second.m_Exports)
            exports[e].m_bSame = exports[e].m_bSame || exports[e].m_nValue == value;
    }
    for (const Export& e : exports)
        if (const std::optional<uint64_t> value = names[e.m_Name].m_nFileValue; value && !e.m_bSame)
            return "damaged: symbol " + N(e.m_nIndex) + " (\"" +
                   std::string(e.m_Name.substr(0, 200)) + "\") lies at address " + N(e.m_nValue) +
                   ", the file's own symbol table (.symtab) puts it at " + N(*value);
    return std::nullopt;
}

// The sections the linker made of the thread-local data (SHF_TLS: ".tdata"
// with initial values, ".tbss" without) lie in the TLS segment, those with
// file bytes in its initial data, the zero-filled ones in the rest of its
// memory: a TLS segment whose sizes shrank gives each thread a copy that the
// code reads and writes past, or one whose initial data grew copies other
// bytes over what starts as zeros. A library whose TLS segment is gone or
// empty gets no module number, and its code's first use of the data ends the
// program. The loader does not read the section headers; without them this
// is not checked.
Refusal CheckThreadLocalSections(const Image& image, const Sections& sections)
{
    const Segment* tls = image.ThreadLocalData();
    for (const SectionSpan& section : sections) {
        if (!section.m_bThreadLocal || section.m_nSize == 0)
            continue;
        const bool zeros = section.m_nType == kSectionNoBits;
        const std::string what = "section " + N(section.m_nIndex) + " (thread-local data " +
                                 (zeros ? "starting as zeros, " : "with initial values, ") +
                                 N(section.m_nSize) + " bytes at address " + N(section.m_nAddress) +
                                 ")";
        if (tls == nullptr)
            return "damaged: " + what + " lies in no TLS segment (" + image.NoThreadLocalData() +
                   ")";
        // (The TLS segment's step checked that its file bytes are no more
        // than its memory bytes.)
        const uint64_t from = tls->m_nAddress + (zeros ? tls->m_nFileBytes : 0);
        const uint64_t size = zeros ? tls->m_nMemoryBytes - tls->m_nFileBytes : tls->m_nFileBytes;
        if (section.m_nAddress < from || !Inside(section.m_nAddress - from, section.m_nSize, size))
            return "damaged: " + what + " lies outside the " +
                   (zeros ? "zero-filled rest" : "initial data") + " of the TLS segment (segment " +
                   N(tls->m_nIndex) + ": " + N(size) + " bytes at address " + N(from) + ")";
    }
    return std::nullopt;
}

constexpr uint32_t kSegmentStack = 0x6474E551;  // PT_GNU_STACK
constexpr uint32_t kSegmentRelro = 0x6474E552;  // PT_GNU_RELRO

// The sections a linker puts under the read-only-after-relocation segment:
// the words and tables that relocations fill and that the code then only
// reads (".got.plt" too when the library binds every symbol at its load).
bool MadeReadOnlyAfterRelocation(const SectionSpan& section, bool bindNow)
{
    for (const char* name : {".got", ".dynamic", ".data.rel.ro", ".init_array", ".fini_array",
                             ".preinit_array"})
        if (section.m_strName == name)
            return true;
    return bindNow && section.m_strName == ".got.plt";
}

std::string SectionForReason(const SectionSpan& section)
{
    return "section " + N(section.m_nIndex) + " (\"" + section.m_strName + "\", addresses " +
           N(section.m_nAddress) + " to " + N(section.m_nAddress + section.m_nSize) + ")";
}

// The protection the linker gave the library's memory, which the loader
// takes from the program headers as they stand:
//   - the stack (PT_GNU_STACK) is not executable: a library that asks for an
//     executable stack has the loader give every thread's stack execute
//     permission, and so does one without that header (the default of
//     x86-64); every linker that writes the read-only-after-relocation
//     header writes that one too, so a library with the first and without
//     the second lost it (one made by a linker script may have neither);
//   - no loadable segment is both writable and executable (code that can be
//     written, data that can be run), and, where the section headers list
//     the sections, every executable one holds code (an executable section);
//   - the read-only-after-relocation segment (PT_GNU_RELRO, at most one; the
//     loader takes the last) lies in a writable loadable segment, and the
//     sections a linker puts under it that lie in that loadable segment lie
//     in the whole pages the loader makes read-only (from its start rounded
//     down to a page to its end rounded down): a region shrunk by a few bytes
//     leaves the last page, which holds ".got", writable.
Refusal CheckProtection(const std::vector<Segment>& segments, const Sections& sections,
                        const Dynamic& d)
{
    const Segment* stack = nullptr;
    const Segment* relro = nullptr;
    for (const Segment& s : segments) {
        if (s.m_nType == kSegmentStack) {
            stack = &s;
            if ((s.m_nFlags & kFlagExecute) != 0)
                return "damaged: segment " + N(s.m_nIndex) +
                       " (PT_GNU_STACK) asks for an executable stack; the loader would give every "
                       "thread's stack execute permission";
        }
        if (s.m_nType == kSegmentRelro) {
            if (relro != nullptr)
                return "damaged: segment " + N(s.m_nIndex) +
                       " is a second read-only-after-relocation segment (PT_GNU_RELRO; the first "
                       "is segment " + N(relro->m_nIndex) + "); a library has one";
            relro = &s;
        }
    }
    if (relro != nullptr && stack == nullptr)
        return "damaged: the library has a read-only-after-relocation segment (segment " +
               N(relro->m_nIndex) +
               ") and no PT_GNU_STACK segment, which a linker writes beside it; without it the "
               "loader gives every thread's stack execute permission";
    for (const Segment& l : segments) {
        if (l.m_nType != kSegmentLoad || (l.m_nFlags & kFlagExecute) == 0)
            continue;
        bool code = false, listed = false;
        for (const SectionSpan& section : sections) {
            const bool inside = section.m_nSize != 0 && section.m_nAddress >= l.m_nAddress &&
                                Inside(section.m_nAddress - l.m_nAddress, section.m_nSize,
                                       l.m_nMemoryBytes);
            listed = listed || inside;
            code = code || (inside && section.m_bCode);
        }
        const std::string what = "damaged: loadable segment " + N(l.m_nIndex);
        if ((l.m_nFlags & kFlagWrite) != 0)
            return what + " is both writable and executable, so " +
                   (!listed ? std::string("what it holds could be changed and run")
                    : code  ? std::string("its code could be changed while it runs")
                            : std::string("its data could be run"));
        if (listed && !code)
            return what + " is executable and holds no code (no executable section), so its " +
                   "data could be run";
    }
    if (relro == nullptr)
        return std::nullopt;
    const uint64_t start = relro->m_nAddress, size = relro->m_nMemoryBytes;
    const std::string what = "the read-only-after-relocation segment (segment " +
                             N(relro->m_nIndex) + ", PT_GNU_RELRO, " + N(size) +
                             " bytes at address " + N(start) + ")";
    const Segment* holder = nullptr;
    for (const Segment& l : segments)
        if (holder == nullptr && l.m_nType == kSegmentLoad && (l.m_nFlags & kFlagWrite) != 0 &&
            start >= l.m_nAddress && Inside(start - l.m_nAddress, size, l.m_nMemoryBytes))
            holder = &l;
    if (holder == nullptr)
        return "damaged: " + what + " lies in no writable loadable segment";
    const bool bindNow = (d.Get(kDtFlags).value_or(0) & 8) != 0 ||  // DF_BIND_NOW
                         (d.Get(kDtFlags1).value_or(0) & 1) != 0;   // DF_1_NOW
    const uint64_t from = start & ~(kPageSize - 1), to = (start + size) & ~(kPageSize - 1);
    for (const SectionSpan& section : sections) {
        if (section.m_nSize == 0 || !MadeReadOnlyAfterRelocation(section, bindNow) ||
            section.m_nAddress < holder->m_nAddress ||
            !Inside(section.m_nAddress - holder->m_nAddress, section.m_nSize,
                    holder->m_nMemoryBytes))
            continue;
        if (section.m_nAddress < from || !Inside(section.m_nAddress - from, section.m_nSize,
                                                 to - from))
            return "damaged: " + what + " leaves " + SectionForReason(section) +
                   " writable: the loader makes read-only the whole pages from address " + N(from) +
                   " to " + N(to) + " only";
    }
    return std::nullopt;
}

// What the loader reads through the dynamic section: its tables in the file
// bytes of loaded segments, the functions it calls in executable memory, the
// names, hash tables, symbols and relocations inside their tables.
Refusal CheckDynamic(const Header& header, uint64_t fileSize,
                     const std::vector<Segment>& segments, const ReadAt& read)
{
    Image image(segments, read);
    const Sections sections = ReadSections(header, fileSize, read);
    Dynamic d;
    Refusal refusal = CheckThreadLocalSections(image, sections);
    if (!refusal)
        refusal = ReadDynamic(segments, image, &d);
    if (!refusal)
        refusal = CheckTables(d, image, sections);
    if (!refusal)
        refusal = CheckFunctions(d, image);
    if (!refusal)
        refusal = CheckNames(d, image);
    uint64_t symbols = 0, table = 0;
    if (!refusal)
        refusal = CheckHashes(d, image, &symbols, &table);
    if (!refusal && table == 0 && d.Get(kDtSymTab))
        table = SymbolTableSection(sections, *d.Get(kDtSymTab));
    if (!refusal)
        refusal = CheckSymbols(d, image, std::max(symbols, table));
    if (!refusal)
        refusal = CheckRelocations(d, image, sections, table != 0 ? table : symbols);
    if (!refusal)
        refusal = CheckExportsAgainstFileSymbols(header, fileSize, read, d, image,
                                                 table != 0 ? table : symbols);
    if (!refusal)
        refusal = CheckProtection(segments, sections, d);
    return refusal;
}

constexpr uint64_t kSectionAlloc = 2;

// Every section the loader maps with file bytes (allocated, not zero-filled)
// lies in the file bytes of a loaded segment at its address: a segment cut
// short in its header (16 bytes fewer file bytes than its sections hold)
// leaves the end of a section as zeros in memory. The loader does not read
// the section headers; a library without them is checked without this step.
Refusal CheckSectionsInSegments(const Header& header, const std::vector<Segment>& segments,
                                const ReadAt& read)
{
    if (header.m_nSectionOffset == 0)
        return std::nullopt;
    BlockReader reader(read);
    for (uint64_t i = 1; i < header.m_nSectionEntries; ++i) {
        const uint8_t* s = reader.At(header.m_nSectionOffset + i * kSectionEntrySize, kSectionEntrySize);
        if (s == nullptr)
            return std::string("the section header table could not be read");
        const uint32_t type = U32(s + 4);
        const uint64_t flags = U64(s + 8), address = U64(s + 16), offset = U64(s + 24),
                       size = U64(s + 32);
        if ((flags & kSectionAlloc) == 0 || type == kSectionNoBits || size == 0)
            continue;
        bool placed = false;
        for (const Segment& l : segments)
            placed = placed || (l.m_nType == kSegmentLoad && offset >= l.m_nOffset &&
                                Inside(offset - l.m_nOffset, size, l.m_nFileBytes) &&
                                address - l.m_nAddress == offset - l.m_nOffset);
        if (!placed)
            return "damaged: section " + N(i) + " (file bytes " + N(offset) + ", " + N(size) +
                   " bytes at address " + N(address) +
                   ") lies in no loadable segment's file bytes";
    }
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
        refusal = CheckThreadLocalSegment(segments);
    if (!refusal)
        refusal = CheckSectionTable(header, fileSize);
    if (!refusal)
        refusal = CheckSectionsInSegments(header, segments, read);
    if (!refusal)
        refusal = CheckDynamic(header, fileSize, segments, read);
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
