#include "runtime/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crt {

namespace {

std::string SystemReason(int nErr)
{
    if (nErr == ELOOP)
        return "a loop of symbolic links";
    return std::strerror(nErr);
}

std::string NotRegular(mode_t nMode)
{
    return std::string("is ") + FileKindName(nMode) + ", not a regular file";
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

int OpenRegularFile(const std::string& sPath, std::string* pWhy)
{
    // O_NONBLOCK: opening a named pipe with no writer must not wait for one.
    const int fd = ::open(sPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (pWhy)
            *pWhy = SystemReason(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int nErr = errno;
        if (pWhy)
            *pWhy = S_ISREG(st.st_mode) || st.st_mode == 0 ? SystemReason(nErr) : NotRegular(st.st_mode);
        ::close(fd);
        return -1;
    }
    const int nFlags = ::fcntl(fd, F_GETFL);
    if (nFlags >= 0)
        ::fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK);
    return fd;
}

std::FILE* OpenRegularFileStream(const std::string& sPath, std::string* pWhy)
{
    const int fd = OpenRegularFile(sPath, pWhy);
    if (fd < 0)
        return nullptr;
    std::FILE* pFile = ::fdopen(fd, "rb");
    if (pFile == nullptr) {
        if (pWhy)
            *pWhy = SystemReason(errno);
        ::close(fd);
    }
    return pFile;
}

bool IsRegularFile(const std::string& sPath, std::string* pWhy)
{
    struct stat st {};
    if (::stat(sPath.c_str(), &st) != 0) {
        if (pWhy)
            *pWhy = SystemReason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (pWhy)
            *pWhy = NotRegular(st.st_mode);
        return false;
    }
    return true;
}

bool ReadRegularFile(const std::string& sPath, std::size_t nMaxBytes, std::string* pOut,
                     std::string* pWhy)
{
    const int fd = OpenRegularFile(sPath, pWhy);
    if (fd < 0)
        return false;
    std::string sData;
    char buf[65536];
    bool bOk = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (pWhy)
                *pWhy = SystemReason(errno);
            bOk = false;
            break;
        }
        if (n == 0)
            break;
        if (sData.size() + static_cast<std::size_t>(n) > nMaxBytes) {
            if (pWhy)
                *pWhy = "larger than " + std::to_string(nMaxBytes) + " bytes";
            bOk = false;
            break;
        }
        sData.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (bOk && pOut)
        *pOut = std::move(sData);
    return bOk;
}

}  // namespace crt
