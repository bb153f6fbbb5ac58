#pragma once
// A limit on the size of the files the process writes, for as long as it
// lives: a write past it fails with EFBIG (the signal it would raise is
// ignored meanwhile), as a write onto a full disk fails. 0: no limit set.
#include <csignal>

#include <sys/resource.h>

namespace engine_test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t nBytes)
    {
        if (nBytes == 0 || ::getrlimit(RLIMIT_FSIZE, &m_Old) != 0)
            return;
        m_pOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_Old;
        limit.rlim_cur = nBytes;
        m_bSet = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_bSet)
            ::setrlimit(RLIMIT_FSIZE, &m_Old);
        if (m_pOldHandler != SIG_ERR)
            std::signal(SIGXFSZ, m_pOldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_Old{};
    void (*m_pOldHandler)(int) = SIG_ERR;
    bool m_bSet = false;
};

}  // namespace engine_test
