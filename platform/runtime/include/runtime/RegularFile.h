#pragma once
// Opening and reading files that are to be read whole, checked or written.
// Only a regular file is taken: a named pipe or a device would block the
// reader or the writer (or never end), and a folder or a loop of symbolic
// links cannot be read. The file is opened without blocking, looked at
// through its descriptor (so what is looked at is what is read or written),
// and refused with what it is.
//
// Every opening and reading says what became of the file in a FileResult:
// callers switch on its status (a missing optional file is often no error)
// and print its text beside the path:
//
//     std::string sText;
//     const crt::FileResult r = crt::ReadRegularFile(sPath, kMaxBytes, &sText);
//     switch (r.m_eStatus) {
//     case crt::FileStatus::Ok: ...use sText...
//     case crt::FileStatus::Missing: ...optional: say nothing...
//     default: "<path>: <r.m_sWhy>", e.g. "is a named pipe, not a regular file"
//     }
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/types.h>

namespace crt {

enum class FileStatus {
    Ok,          // opened, read whole or looked at: a regular file
    Missing,     // no entry of that name, or a folder of its path is missing (ENOENT)
    NotRegular,  // a folder, a named pipe, a device or a socket: m_pszKind says which
    TooLarge,    // holds more than its reader takes: m_nSize of m_nLimit
    Error,       // the system refused it (no permission, a loop of links, a file
                 // in the place of one of its folders, a read error): m_nErrno
};

struct FileResult {
    FileStatus m_eStatus = FileStatus::Ok;
    int m_nErrno = 0;            // Missing, Error: the system's error number
    const char* m_pszKind = "";  // NotRegular: "a named pipe", ... (FileKindName)
    uint64_t m_nSize = 0;        // TooLarge: the bytes it holds (at least)
    uint64_t m_nLimit = 0;       // TooLarge: the bytes its reader takes
    // The reason as the system or this reader says it, "" when Ok:
    // "No such file or directory", "Permission denied", "a loop of symbolic
    // links", "is a named pipe, not a regular file", "70000 bytes, more than
    // the 65536 bytes a file of its kind may hold".
    std::string m_sWhy;

    bool Ok() const { return m_eStatus == FileStatus::Ok; }
};

// What a file of this mode is, for a message: "a folder", "a named pipe",
// "a character device", "a block device", "a socket", "a regular file".
const char* FileKindName(mode_t nMode);

// Whether the path names a regular file now (following links), without
// opening it -> Ok, Missing, NotRegular or Error.
FileResult CheckRegularFile(const std::string& sPath);
// The same as a yes or no, with the reason in *pWhy (when given).
bool IsRegularFile(const std::string& sPath, std::string* pWhy = nullptr);

// Opens the regular file for reading -> Ok with its descriptor in *pFd
// (blocking reads, close on exec), else the status with *pFd -1.
FileResult OpenRegularFile(const std::string& sPath, int* pFd);
// The same with the reason in *pWhy -> the descriptor, or -1.
int OpenRegularFile(const std::string& sPath, std::string* pWhy);
// The same as a stdio stream opened "rb" -> nullptr when refused.
std::FILE* OpenRegularFileStream(const std::string& sPath, FileResult* pResult = nullptr);

// Opens a file for writing with a stdio mode ("wb", "ab", "r+b", "w+b",
// "a+b", "w", "a"; "r+" modes need the file to exist, the others make it).
// The file is opened without blocking and without being cut, looked at
// through its descriptor, and only then cut for a "w" mode: a named pipe, a
// device or a folder in its place is refused (and left as it was) instead of
// holding the writer -> the stream, or nullptr with *pResult (when given).
std::FILE* OpenRegularFileForWriting(const std::string& sPath, const char* sMode,
                                     FileResult* pResult = nullptr);

// Reads the whole regular file of at most nMaxBytes into *pOut (only on
// success) -> Ok, Missing, NotRegular, TooLarge (refused by its size before
// anything is read; a file that grows while it is read is refused once it
// passes the limit) or Error.
FileResult ReadRegularFile(const std::string& sPath, std::size_t nMaxBytes, std::string* pOut);

}  // namespace crt
