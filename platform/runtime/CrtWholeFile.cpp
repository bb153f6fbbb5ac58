#include "runtime/WholeFile.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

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

}  // namespace

const WholeFileCalls& SystemWholeFileCalls()
{
    static const WholeFileCalls calls = {SystemOpen, ::write, ::fsync, ::close, ::rename};
    return calls;
}

bool WriteWholeFile(const std::string& sPath, const void* pData, std::size_t nBytes,
                    std::string* pWhy, const WholeFileCalls& calls, mode_t nNewMode)
{
    auto fail = [&](int nError) {
        if (pWhy != nullptr)
            *pWhy = sPath + ": " + std::strerror(nError);
        return false;
    };
    // A name of its own beside the file: the rename stays within one file
    // system, and two writers of one file never share a temporary file.
    static std::atomic<unsigned> s_nNext{0};
    std::string sTemp;
    int fd = -1;
    for (int i = 0; i < kTempNameTries && fd < 0; ++i) {
        sTemp = sPath + "." + std::to_string(::getpid()) + "." + std::to_string(s_nNext++) + ".tmp";
        fd = calls.Open(sTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, nNewMode);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);
    // The new file takes the old one's place with the old one's permissions.
    struct stat old {};
    if (::stat(sPath.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd, old.st_mode & 07777);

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
    if (nError == 0 && calls.Rename(sTemp.c_str(), sPath.c_str()) != 0)
        nError = errno;
    if (nError == 0)
        return true;
    ::unlink(sTemp.c_str());
    return fail(nError);
}

}  // namespace crt
