#include "runtime/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crt {

namespace {

// The result of a call the system refused with nErr.
FileResult SystemFailure(int nErr)
{
    FileResult r;
    r.m_eStatus = nErr == ENOENT ? FileStatus::Missing : FileStatus::Error;
    r.m_nErrno = nErr;
    r.m_sWhy = nErr == ELOOP ? "a loop of symbolic links" : std::strerror(nErr);
    return r;
}

FileResult NotRegular(mode_t nMode)
{
    FileResult r;
    r.m_eStatus = FileStatus::NotRegular;
    r.m_pszKind = FileKindName(nMode);
    r.m_sWhy = std::string("is ") + r.m_pszKind + ", not a regular file";
    return r;
}

FileResult TooLarge(uint64_t nSize, uint64_t nLimit)
{
    FileResult r;
    r.m_eStatus = FileStatus::TooLarge;
    r.m_nSize = nSize;
    r.m_nLimit = nLimit;
    r.m_sWhy = std::to_string(nSize) + " bytes, more than the " + std::to_string(nLimit) +
               " bytes a file of its kind may hold";
    return r;
}

// Looks at an opened descriptor: Ok for a regular file (its size in
// *pSize); the descriptor is closed otherwise.
FileResult CheckDescriptor(int fd, uint64_t* pSize)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int nErr = errno;
        ::close(fd);
        return SystemFailure(nErr);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return NotRegular(st.st_mode);
    }
    if (pSize != nullptr)
        *pSize = static_cast<uint64_t>(st.st_size);
    return {};
}

// Opened without blocking (a named pipe without a peer must not wait for
// one); once it is known to be a regular file, its reads and writes block
// as usual.
FileResult OpenChecked(const std::string& sPath, int nFlags, int* pFd, uint64_t* pSize)
{
    *pFd = -1;
    const int fd = ::open(sPath.c_str(), nFlags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        // A folder opened for writing (EISDIR) or a named pipe without a
        // reader (ENXIO) is named with what it is.
        const int nErr = errno;
        struct stat st {};
        if (::stat(sPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return NotRegular(st.st_mode);
        return SystemFailure(nErr);
    }
    FileResult r = CheckDescriptor(fd, pSize);
    if (!r.Ok())
        return r;
    const int nOld = ::fcntl(fd, F_GETFL);
    if (nOld >= 0)
        ::fcntl(fd, F_SETFL, nOld & ~O_NONBLOCK);
    *pFd = fd;
    return r;
}

}  // namespace

const char* FileKindName(mode_t nMode)
{
    if (S_ISREG(nMode))
        return "a regular file";
    if (S_ISDIR(nMode))
        return "a folder";
    if (S_ISFIFO(nMode))
        return "a named pipe";
    if (S_ISCHR(nMode))
        return "a character device";
    if (S_ISBLK(nMode))
        return "a block device";
    if (S_ISSOCK(nMode))
        return "a socket";
    return "not a file";
}

FileResult CheckRegularFile(const std::string& sPath)
{
    struct stat st {};
    if (::stat(sPath.c_str(), &st) != 0)
        return SystemFailure(errno);
    if (!S_ISREG(st.st_mode))
        return NotRegular(st.st_mode);
    return {};
}

bool IsRegularFile(const std::string& sPath, std::string* pWhy)
{
    FileResult r = CheckRegularFile(sPath);
    if (pWhy != nullptr)
        *pWhy = std::move(r.m_sWhy);
    return r.Ok();
}

FileResult OpenRegularFile(const std::string& sPath, int* pFd)
{
    return OpenChecked(sPath, O_RDONLY, pFd, nullptr);
}

int OpenRegularFile(const std::string& sPath, std::string* pWhy)
{
    int fd = -1;
    FileResult r = OpenRegularFile(sPath, &fd);
    if (pWhy != nullptr)
        *pWhy = std::move(r.m_sWhy);
    return fd;
}

std::FILE* OpenRegularFileStream(const std::string& sPath, FileResult* pResult)
{
    int fd = -1;
    FileResult r = OpenRegularFile(sPath, &fd);
    std::FILE* pFile = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && pFile == nullptr) {
        r = SystemFailure(errno);
        ::close(fd);
    }
    if (pResult != nullptr)
        *pResult = std::move(r);
    return pFile;
}

std::FILE* OpenRegularFileForWriting(const std::string& sPath, const char* sMode,
                                     FileResult* pResult)
{
    FileResult r;
    std::FILE* pFile = nullptr;
    const bool bUpdate = sMode != nullptr && std::strchr(sMode, '+') != nullptr;
    const char cKind = sMode != nullptr ? sMode[0] : 0;
    if (cKind != 'w' && cKind != 'a' && !(cKind == 'r' && bUpdate)) {
        r = SystemFailure(EINVAL);
    } else {
        int nFlags = bUpdate ? O_RDWR : O_WRONLY;
        if (cKind != 'r')
            nFlags |= O_CREAT;
        if (cKind == 'a')
            nFlags |= O_APPEND;
        // Never O_TRUNC here: what is in the file's place is looked at first.
        int fd = -1;
        r = OpenChecked(sPath, nFlags, &fd, nullptr);
        if (fd >= 0 && cKind == 'w' && ::ftruncate(fd, 0) != 0) {
            r = SystemFailure(errno);
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0) {
            pFile = ::fdopen(fd, sMode);
            if (pFile == nullptr) {
                r = SystemFailure(errno);
                ::close(fd);
            }
        }
    }
    if (pResult != nullptr)
        *pResult = std::move(r);
    return pFile;
}

FileResult ReadRegularFile(const std::string& sPath, std::size_t nMaxBytes, std::string* pOut)
{
    int fd = -1;
    uint64_t nSize = 0;
    FileResult r = OpenChecked(sPath, O_RDONLY, &fd, &nSize);
    if (!r.Ok())
        return r;
    // Refused by its size before anything is read or held.
    if (nSize > nMaxBytes) {
        ::close(fd);
        return TooLarge(nSize, nMaxBytes);
    }
    std::string sData;
    sData.reserve(static_cast<std::size_t>(nSize));
    char buf[65536];
    for (;;) {
        // At most one byte past the limit is read: enough to refuse a file
        // that grew meanwhile.
        const std::size_t nRoom = nMaxBytes - std::min(nMaxBytes, sData.size());
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, nRoom + 1));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r = SystemFailure(errno);
            break;
        }
        if (n == 0)
            break;
        sData.append(buf, static_cast<std::size_t>(n));
        if (sData.size() > nMaxBytes) {
            r = TooLarge(sData.size(), nMaxBytes);
            break;
        }
    }
    ::close(fd);
    if (r.Ok() && pOut != nullptr)
        *pOut = std::move(sData);
    return r;
}

}  // namespace crt
