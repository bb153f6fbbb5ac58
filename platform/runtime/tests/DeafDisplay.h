#pragma once
// For the tests of the programs' start: an X display that takes the
// connection and never answers (a hung X server, a forwarded display whose
// far end is gone). The kernel takes connections into the backlog; nobody
// reads them. And one whose queue of connections is full, so that it takes
// no more; and the local display's socket, for a test's own server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace crt_testing {

// A listening TCP socket on 127.0.0.1 at port 6000 + N -> its descriptor
// and the X display "127.0.0.1:N" (-1 when no port of the range is free).
inline int ListenAsDisplay(std::string* pDisplay)
{
    for (int n = 200; n < 400; ++n) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + n));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            listen(fd, 8) == 0) {
            *pDisplay = "127.0.0.1:" + std::to_string(n);
            return fd;
        }
        close(fd);
    }
    return -1;
}

// The abstract socket address libxcb tries first for the local X display ":N".
inline socklen_t LocalDisplayAddress(int n, sockaddr_un* pAddress)
{
    const std::string sName = "/tmp/.X11-unix/X" + std::to_string(n);
    *pAddress = sockaddr_un{};
    pAddress->sun_family = AF_UNIX;
    std::memcpy(pAddress->sun_path + 1, sName.data(), sName.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + sName.size());
}

// A listening socket of a local X display ":N", N the first free one from
// nFirst, with a queue of nQueue connections -> its descriptor and
// ":N" (-1 when none of the 200 from nFirst is free).
inline int ListenAsLocalDisplay(int nFirst, int nQueue, std::string* pDisplay)
{
    for (int n = nFirst; n < nFirst + 200; ++n) {
        sockaddr_un address{};
        const socklen_t nLength = LocalDisplayAddress(n, &address);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), nLength) == 0 &&
            listen(fd, nQueue) == 0) {
            *pDisplay = ":" + std::to_string(n);
            return fd;
        }
        close(fd);
    }
    return -1;
}

// A local X display, by the abstract socket name libxcb tries first, that
// listens and whose queue of connections is full: a connect that does not
// block is refused with EAGAIN, one that blocks waits for ever.
class FullDisplay {
public:
    FullDisplay()
    {
        m_Listener = ListenAsLocalDisplay(400, 0, &m_sDisplay);
        if (m_Listener < 0)
            return;
        sockaddr_un address{};
        const socklen_t nLength = LocalDisplayAddress(std::stoi(m_sDisplay.substr(1)), &address);
        // Connections the server never takes, until the queue refuses one.
        for (int i = 0; i < 16; ++i) {
            const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (connect(c, reinterpret_cast<const sockaddr*>(&address), nLength) != 0) {
                close(c);
                break;
            }
            m_Queued.push_back(c);
        }
    }
    FullDisplay(const FullDisplay&) = delete;
    FullDisplay& operator=(const FullDisplay&) = delete;
    ~FullDisplay()
    {
        for (const int fd : m_Queued)
            close(fd);
        if (m_Listener >= 0)
            close(m_Listener);
    }
    // The listening socket (-1 when no display number of the range was free).
    int Listener() const { return m_Listener; }
    // The X display, ":N".
    const std::string& Display() const { return m_sDisplay; }

private:
    int m_Listener = -1;
    std::string m_sDisplay;
    std::vector<int> m_Queued;
};

}  // namespace crt_testing
