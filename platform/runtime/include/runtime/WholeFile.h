#pragma once
// Writing a file whole or not at all. The files the programs and tools
// write go through here, but for these, which write their own: a disk file
// a module opens for writing through the engine's OpenDiskFile (it writes
// as it goes; the engine's WriteDiskFile, which saved games use, comes
// here), the damage tool's scratch copies of a library (LibraryDamage.cpp)
// and the files the build makes (MakeResources.cpp, make_clientfx.cpp).
// The bytes go to a new temporary file in the
// file's own folder; every write, the flush to the disk (fsync) and the
// close are checked, and only then is the temporary file renamed over the
// old one. On any failure the old file stays as it was and the temporary
// file is removed.
//
// Only a regular file (or a new one) is written: a folder, a named pipe, a
// device or a socket in the file's place is refused with what it is and
// left alone. A symbolic link is written through: its chain of links is
// followed to the file it ends at, the temporary file is made beside that
// file and renamed over it, and the link stays a link.
//
// The stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) whose action is the
// default (ending the program) remove the temporary file before they end the
// program: the first write has them remove the files being written and then
// end the program as before (StopSignals.h). A program that notes or ignores
// them itself is left alone (its write then ends as any write does); the end
// of a stop signal's grace removes the file too. SIGKILL cannot be caught: it
// leaves the temporary file.
//
//     std::string sWhy;
//     if (!crt::WriteWholeFile(sPath, data.data(), data.size(), &sWhy))
//         -> sWhy is "<path>: <reason>", e.g. "<path>: No space left on device",
//            "<path>: is a named pipe, not a regular file", or, through a
//            link, "<path>: links to <file>: Permission denied"
#include <cstddef>
#include <string>

#include <sys/types.h>

namespace crt {

// The system calls a whole-file write goes through (tests replace one to
// make it fail).
struct WholeFileCalls {
    int (*Open)(const char* sPath, int nFlags, mode_t nMode);
    ssize_t (*Write)(int fd, const void* pData, size_t nBytes);
    int (*Sync)(int fd);
    int (*Close)(int fd);
    int (*Rename)(const char* sFrom, const char* sTo);
};

// The system's own calls.
const WholeFileCalls& SystemWholeFileCalls();

// Writes nBytes as the whole file at sPath (or the file its links name)
// -> true when the file holds them and they reached the disk. False with
// "<path>: <reason>" in *pWhy otherwise; the file at sPath is then as it was
// and no temporary file is left. A file written over keeps the permissions
// of the old one; a new file gets nNewMode less the umask (a store of one
// user's settings passes 0600).
bool WriteWholeFile(const std::string& sPath, const void* pData, std::size_t nBytes,
                    std::string* pWhy, const WholeFileCalls& calls = SystemWholeFileCalls(),
                    mode_t nNewMode = 0666);

}  // namespace crt
