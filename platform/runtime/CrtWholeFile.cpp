#include "runtime/WholeFile.h"

#include "runtime/RegularFile.h"
#include "runtime/StopSignals.h"

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace crt {

namespace {

int SystemOpen(const char* sPath, int nFlags, mode_t nMode)
{
    return ::open(sPath, nFlags, nMode);
}

// Names tried for the temporary file before giving up.
constexpr int kTempNameTries = 100;

// Symbolic links followed from the path to the file before giving up (the
// system's own limit for a path).
constexpr int kMaxLinks = 40;

// Where a write of sPath goes: sPath, or the file its chain of symbolic
// links ends at (relative links read from the link's own folder), so that
// the link stays a link and the file it names gets the bytes. -> 0 with
// *pTarget and *pMode (0 when there is no file yet: a new file, or a link
// naming one still to be made), else the system's error number.
int FindTarget(const std::string& sPath, std::string* pTarget, mode_t* pMode)
{
    std::string s = sPath;
    for (int i = 0; i <= kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(s.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            *pTarget = s;
            *pMode = 0;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            *pTarget = s;
            *pMode = st.st_mode;
            return 0;
        }
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(s.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) >= link.size())
            return ENAMETOOLONG;  // the link grew since it was looked at
        const std::string sLink(link.data(), static_cast<std::size_t>(n));
        if (sLink.empty())
            return ENOENT;
        const std::size_t nSlash = s.rfind('/');
        s = sLink.front() == '/' || nSlash == std::string::npos ? sLink
                                                                : s.substr(0, nSlash + 1) + sLink;
    }
    return ELOOP;
}

// The most bytes the file system of sPath's folder takes for a name in it.
std::size_t NameMaxBeside(const std::string& sPath)
{
    const std::size_t nSlash = sPath.rfind('/');
    const std::string sFolder = nSlash == std::string::npos ? "." : sPath.substr(0, nSlash + 1);
    const long n = ::pathconf(sFolder.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<std::size_t>(n) : NAME_MAX;
}

// The temporary file beside sTarget for one try: "<file>.<process>.<n>.tmp".
// The file's own name is cut short (never within a UTF-8 character) where
// the whole would pass nNameMax, the most its folder's file system takes for
// a name: every file that can be written has a temporary name that can be
// made.
std::string TempFileName(const std::string& sTarget, std::size_t nNameMax, unsigned nTry)
{
    const std::size_t nSlash = sTarget.rfind('/');
    const std::size_t nNameAt = nSlash == std::string::npos ? 0 : nSlash + 1;
    const std::string sTail =
        "." + std::to_string(::getpid()) + "." + std::to_string(nTry) + ".tmp";
    std::size_t nKeep = sTarget.size() - nNameAt;
    if (nKeep + sTail.size() > nNameMax) {
        nKeep = nNameMax > sTail.size() ? nNameMax - sTail.size() : 0;
        while (nKeep > 0 && (static_cast<unsigned char>(sTarget[nNameAt + nKeep]) & 0xC0) == 0x80)
            --nKeep;
    }
    return sTarget.substr(0, nNameAt + nKeep) + sTail;
}

}  // namespace

const WholeFileCalls& SystemWholeFileCalls()
{
    static const WholeFileCalls calls = {SystemOpen, ::write, ::fsync, ::close, ::rename};
    return calls;
}

bool WriteWholeFile(const std::string& sPath, const void* pData, std::size_t nBytes,
                    std::string* pWhy, const WholeFileCalls& calls, mode_t nNewMode)
{
    std::string sTarget;
    mode_t nMode = 0;
    const int nFound = FindTarget(sPath, &sTarget, &nMode);
    // A write through a link names the file it reached as well.
    const std::string sPrefix =
        sPath + ": " + (nFound == 0 && sTarget != sPath ? "links to " + sTarget + ": " : "");
    auto fail = [&](const std::string& sReason) {
        if (pWhy != nullptr)
            *pWhy = sPrefix + sReason;
        return false;
    };
    if (nFound != 0)
        return fail(nFound == ELOOP ? "a loop of symbolic links" : std::strerror(nFound));
    // Only a regular file is replaced: a folder, a named pipe, a device or a
    // socket in its place is left as it is.
    if (nMode != 0 && !S_ISREG(nMode))
        return fail(std::string("is ") + FileKindName(nMode) + ", not a regular file");

    // A stop signal that ends the program removes the temporary file first.
    RemoveHeldFilesOnStop();
    // A name of its own beside the file: the rename stays within one file
    // system, and two writers of one file never share a temporary file.
    static std::atomic<unsigned> s_nNext{0};
    std::string sTemp;
    // Removed by a stop signal that ends the program before the rename.
    FileRemovedOnStop held;
    int fd = -1;
    const std::size_t nNameMax = NameMaxBeside(sTarget);
    for (int i = 0; i < kTempNameTries && fd < 0; ++i) {
        sTemp = TempFileName(sTarget, nNameMax, s_nNext++);
        held.Hold(sTemp);
        fd = calls.Open(sTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, nNewMode);
        if (fd < 0 && errno != EEXIST)
            return fail(std::strerror(errno));
    }
    if (fd < 0)
        return fail(std::strerror(EEXIST));
    // The new file takes the old one's place with the old one's permissions.
    if (nMode != 0)
        (void)::fchmod(fd, nMode & 07777);

    const auto* p = static_cast<const unsigned char*>(pData);
    std::size_t nDone = 0;
    int nError = 0;
    while (nError == 0 && nDone < nBytes) {
        const ssize_t n = calls.Write(fd, p + nDone, nBytes - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            nError = n < 0 ? errno : ENOSPC;
        else
            nDone += static_cast<std::size_t>(n);
    }
    // A file system may take the bytes and fail only when they go to the
    // disk, or when the file is closed.
    if (nError == 0 && calls.Sync(fd) != 0)
        nError = errno;
    if (calls.Close(fd) != 0 && nError == 0)
        nError = errno;
    if (nError == 0 && calls.Rename(sTemp.c_str(), sTarget.c_str()) != 0)
        nError = errno;
    if (nError == 0)
        return true;
    ::unlink(sTemp.c_str());
    return fail(std::strerror(nError));
}

}  // namespace crt
