#pragma once
// Opening a file that is to be read whole or checked. Only a regular file is
// taken: a named pipe or a device would block the reader (or never end), and
// a folder or a loop of symbolic links cannot be read. The file is opened
// without blocking, looked at through its descriptor (so what is looked at is
// what is read), and refused with what it is.
//
//     std::string sWhy;
//     const int fd = crt::OpenRegularFile(sPath, &sWhy);
//     if (fd < 0) -> "<path>: <sWhy>", e.g. "is a named pipe, not a regular file"
#include <cstddef>
#include <cstdio>
#include <string>

#include <sys/types.h>

namespace crt {

// What a file of this mode is, for a message: "a folder", "a named pipe",
// "a character device", "a block device", "a socket", "a regular file".
const char* FileKindName(mode_t nMode);

// Opens the regular file for reading -> its descriptor (blocking reads, close
// on exec), or -1 with *pWhy (the system's reason, "a loop of symbolic links",
// or "is a named pipe, not a regular file").
int OpenRegularFile(const std::string& sPath, std::string* pWhy);

// The same as a stdio stream opened "rb" -> nullptr with *pWhy.
std::FILE* OpenRegularFileStream(const std::string& sPath, std::string* pWhy);

// Whether the path names a regular file now (following links), without opening
// it; *pWhy (when given) says what it is otherwise.
bool IsRegularFile(const std::string& sPath, std::string* pWhy = nullptr);

// Reads the whole regular file of at most nMaxBytes into *pOut -> false with
// *pWhy when it cannot be opened, is no regular file, is larger
// ("larger than N bytes") or cannot be read.
bool ReadRegularFile(const std::string& sPath, std::size_t nMaxBytes, std::string* pOut,
                     std::string* pWhy);

}  // namespace crt
