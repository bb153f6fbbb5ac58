#pragma once
// For the tests of the programs' start: an X display that takes the
// connection and never answers (a hung X server, a forwarded display whose
// far end is gone). The kernel takes connections into the backlog; nobody
// reads them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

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

}  // namespace crt_testing
