#pragma once
// The check of a shared library file before it is handed to the system's
// loader (dlopen). The loader trusts the file's program headers and maps
// every loadable segment from the file: a segment that lies past the end of
// a file cut short (an interrupted copy) is mapped all the same, and the
// first touch of it kills the program with SIGBUS, without a word. So every
// program that loads a library checks it here first and refuses a damaged
// one with the reason.
//
// What is checked, in these steps, each field read on its own at its fixed
// offset, little-endian, every offset and size checked against the file's
// size before it is used:
//   - the ELF header (64 bytes): the magic, class 64-bit, data little-endian,
//     version 1, type ET_DYN (a shared object), machine x86-64, the header
//     and program header entry sizes of ELF64; the program header table
//     (at least one entry) inside the file;
//   - the segments in the file: the file range of every segment inside the
//     file, and for every PT_LOAD, also one without file bytes, the page
//     that holds its offset (the loader maps that page whatever the
//     segment's file size); at least one PT_LOAD;
//   - the segments the loader reads in memory: PT_DYNAMIC, PT_PHDR and
//     PT_TLS each inside the memory of one PT_LOAD;
//   - the TLS segment (at most one), by which the loader sizes, aligns and
//     fills each thread's copy of the library's thread-local data: no more
//     file bytes than memory bytes; aligned to 0, 1 or a power of two, no
//     more than the PT_LOAD that holds it (or a page); its address a
//     multiple of that, its file offset where that PT_LOAD maps its address,
//     its initial data inside that PT_LOAD's file bytes; the sections of
//     thread-local data (SHF_TLS) in it when the section headers list them
//     (".tdata" in its initial data, ".tbss" in the rest), every defined
//     thread-local symbol inside its memory, and none of either without one
//     (or with an empty one, which the loader passes over);
//   - the section header table, when the header names one: its entry size and
//     the table inside the file; every allocated section with file bytes
//     inside a loaded segment's file bytes at its address (a segment cut
//     short in its header leaves the end of a section as zeros in memory);
//   - what the loader reads through the dynamic section (read at its
//     address, ending with its end entry, no tag read here given twice): the
//     constructor, destructor and relocation tables, the string table, the
//     symbol hash tables and the symbol table each with its address and size,
//     in whole entries, inside a loaded segment's file bytes and as large as
//     the section made for it; the start-up and end functions and every
//     defined function symbol in executable loaded memory, other symbols in
//     loaded memory; the names of needed libraries inside the string table;
//     every relocation writing inside loaded memory and naming a symbol the
//     table holds (none for a type that takes none), a GLOB_DAT, DTPMOD64
//     and DTPOFF64 writing inside ".got" when the section headers list it,
//     each GLOB_DAT and each jump slot naming a symbol of its own, a jump
//     slot naming no data, a thread-local type naming no symbol only in a
//     library with a TLS segment; each thread-local pair of ".got" that the
//     code passes to __tls_get_addr (its general- and local-dynamic
//     sequences, found in the executable sections) written by a DTPMOD64 and
//     a DTPOFF64 or none; the hash tables with buckets and chains inside
//     their segment;
//   - where the file keeps its own symbol table (.symtab): every export at
//     the value .symtab gives its name;
//   - the protection the linker gave its memory: the stack not executable
//     (PT_GNU_STACK without PF_X, and present beside a PT_GNU_RELRO, as a
//     linker writes them: without it the loader makes the stack
//     executable); no loadable segment both writable and executable, and
//     (when the section headers list them) each executable one holding
//     code; at most one PT_GNU_RELRO, inside a writable loadable segment,
//     whose whole pages hold the sections a linker puts under it (".got",
//     ".dynamic", ".data.rel.ro", the constructor and destructor tables,
//     ".got.plt" when the library binds every symbol at its load) that lie
//     in that segment.
// Not covered: the code itself (beyond the sequences that read thread-local
// pairs) and what the constructors do (the probe, TrialOpen.h, opens the
// library in a process of its own for that).
// Only a regular file is opened, without blocking (a named pipe would hold
// the program for ever). The file may still change between this check and
// the load; the check is against damage, not against an attacker racing the
// loader.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace libfile {

// The result of a check: ok, or why the file must not be loaded.
struct LibraryCheck {
    bool m_bOk = false;
    // Empty when ok; else a sentence without the file's name, e.g. "cut
    // short: loadable segment 3 (file bytes 20480 to 24576) ends past the
    // end of the file (20000 bytes)".
    std::string m_strReason;
};

// Reads `size` bytes at `offset` into `out` -> true when all of them came.
using ReadAt = std::function<bool(uint64_t offset, uint8_t* out, std::size_t size)>;

// The checks on a file of `fileSize` bytes read through `read`.
LibraryCheck CheckSharedLibrary(uint64_t fileSize, const ReadAt& read);
// The same on bytes in memory.
LibraryCheck CheckSharedLibraryBytes(const uint8_t* data, std::size_t size);
// The same on the file of that path (a file that cannot be opened is refused
// with the system's reason, one that is not a regular file with what it is:
// "is a named pipe, not a regular file").
LibraryCheck CheckSharedLibraryFile(const std::string& path);

// The same on a file already opened for reading (its descriptor stays open).
LibraryCheck CheckSharedLibraryDescriptor(int fd);

// "<path>: <reason>" when the file must not be loaded, empty when it may.
std::string SharedLibraryProblem(const std::string& path);

}  // namespace libfile
