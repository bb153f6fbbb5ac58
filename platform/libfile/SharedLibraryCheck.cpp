#include "libfile/SharedLibraryCheck.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr uint32_t kSegmentLoad = 1;  // PT_LOAD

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

LibraryCheck Refuse(std::string reason)
{
    LibraryCheck check;
    check.m_strReason = std::move(reason);
    return check;
}

std::string N(uint64_t n)
{
    return std::to_string(n);
}

// True when [offset, offset + size) lies inside a file of fileSize bytes.
bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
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

}  // namespace

LibraryCheck CheckSharedLibrary(uint64_t fileSize, const ReadAt& read)
{
    if (fileSize == 0)
        return Refuse("the file is empty");
    uint8_t h[kHeaderSize];
    const std::size_t head = fileSize < kHeaderSize ? static_cast<std::size_t>(fileSize) : kHeaderSize;
    if (!read(0, h, head))
        return Refuse("the file could not be read");
    if (head < 4 || std::memcmp(h, "\x7F" "ELF", 4) != 0)
        return Refuse("not a shared library (no ELF header)");
    if (head < kHeaderSize)
        return Refuse("cut short: " + N(fileSize) + " bytes, less than the " + N(kHeaderSize) +
                      "-byte ELF header");
    if (h[4] != kClass64)
        return Refuse(h[4] == 1 ? "wrong class: a 32-bit ELF file, a 64-bit one is needed"
                                : "wrong class: ELF class " + N(h[4]) + ", 64-bit is needed");
    if (h[5] != kDataLittle)
        return Refuse("wrong byte order: ELF data " + N(h[5]) + ", little-endian is needed");
    if (h[6] != kVersionCurrent)
        return Refuse("unknown ELF version " + N(h[6]));
    const uint16_t type = U16(h + 16);
    const uint16_t machine = U16(h + 18);
    if (type != kTypeShared)
        return Refuse(std::string("not a shared library: ") + TypeName(type) + " (ELF type " +
                      N(type) + ")");
    if (machine != kMachineX8664)
        return Refuse("wrong machine: ELF machine " + N(machine) + ", x86-64 (62) is needed");
    const uint64_t phoff = U64(h + 32);
    const uint64_t shoff = U64(h + 40);
    const uint16_t ehsize = U16(h + 52);
    const uint16_t phentsize = U16(h + 54);
    const uint16_t phnum = U16(h + 56);
    const uint16_t shentsize = U16(h + 58);
    const uint16_t shnum = U16(h + 60);
    if (ehsize != kHeaderSize)
        return Refuse("damaged ELF header: header size " + N(ehsize) + ", not " + N(kHeaderSize));
    if (phnum == 0)
        return Refuse("damaged ELF header: no program headers");
    if (phentsize != kProgramEntrySize)
        return Refuse("damaged ELF header: program header size " + N(phentsize) + ", not " +
                      N(kProgramEntrySize));
    const uint64_t phBytes = uint64_t{phnum} * kProgramEntrySize;
    if (!Inside(phoff, phBytes, fileSize))
        return Refuse("cut short: the program header table (" + N(phnum) + " entries at byte " +
                      N(phoff) + ") ends past the end of the file (" + N(fileSize) + " bytes)");
    int loads = 0;
    for (uint16_t i = 0; i < phnum; ++i) {
        uint8_t p[kProgramEntrySize];
        if (!read(phoff + uint64_t{i} * kProgramEntrySize, p, sizeof p))
            return Refuse("the program header table could not be read");
        const uint32_t segmentType = U32(p);
        const uint64_t offset = U64(p + 8);
        const uint64_t fileBytes = U64(p + 32);
        const bool load = segmentType == kSegmentLoad;
        loads += load ? 1 : 0;
        if (fileBytes == 0 || Inside(offset, fileBytes, fileSize))
            continue;
        const std::string what = load ? "loadable segment " : "segment ";
        if (offset >= fileSize)
            return Refuse("cut short: " + what + N(i) + " starts at byte " + N(offset) +
                          ", past the end of the file (" + N(fileSize) + " bytes)");
        const std::string end =
            fileBytes > UINT64_MAX - offset ? std::string("beyond") : N(offset + fileBytes);
        return Refuse("cut short: " + what + N(i) + " (file bytes " + N(offset) + " to " + end +
                      ") ends past the end of the file (" + N(fileSize) + " bytes)");
    }
    if (loads == 0)
        return Refuse("damaged: no loadable segment");
    if (shoff != 0) {
        if (shentsize != kSectionEntrySize)
            return Refuse("damaged ELF header: section header size " + N(shentsize) + ", not " +
                          N(kSectionEntrySize));
        // With more sections than the header counts (0), the first entry
        // holds the count; that entry at least must be there.
        const uint64_t shBytes = uint64_t{shnum == 0 ? uint16_t{1} : shnum} * kSectionEntrySize;
        if (!Inside(shoff, shBytes, fileSize))
            return Refuse("cut short: the section header table (at byte " + N(shoff) +
                          ") ends past the end of the file (" + N(fileSize) + " bytes)");
    }
    LibraryCheck ok;
    ok.m_bOk = true;
    return ok;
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

LibraryCheck CheckSharedLibraryFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Refuse(std::strerror(errno));
    struct stat st;
    LibraryCheck check;
    if (::fstat(fd, &st) != 0) {
        check = Refuse(std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        check = Refuse("not a regular file");
    } else {
        check = CheckSharedLibrary(
            static_cast<uint64_t>(st.st_size), [fd](uint64_t offset, uint8_t* out, std::size_t n) {
                std::size_t done = 0;
                while (done < n) {
                    const ssize_t got =
                        ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
                    if (got < 0 && errno == EINTR)
                        continue;
                    if (got <= 0)
                        return false;
                    done += static_cast<std::size_t>(got);
                }
                return true;
            });
    }
    ::close(fd);
    return check;
}

std::string SharedLibraryProblem(const std::string& path)
{
    const LibraryCheck check = CheckSharedLibraryFile(path);
    return check.m_bOk ? std::string() : path + ": " + check.m_strReason;
}

}  // namespace libfile
