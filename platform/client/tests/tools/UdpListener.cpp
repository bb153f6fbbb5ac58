// udp_listener <address> <port> <file> <seconds>: a stand-in for a master
// server in the network tests. Binds the UDP port and writes every datagram
// it receives to the file, one line each (flushed at once), until the
// seconds have passed. Exits 1 when it cannot bind.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: udp_listener <address> <port> <file> <seconds>\n");
        return 2;
    }
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    if (s < 0 || inet_pton(AF_INET, argv[1], &a.sin_addr) != 1 ||
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        std::perror("udp_listener");
        return 1;
    }
    std::FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[4]));
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[2048];
        const ssize_t n = recv(s, buffer, sizeof(buffer), 0);
        if (n < 0)
            continue;
        std::fwrite(buffer, 1, static_cast<size_t>(n), out);
        std::fputc('\n', out);
        std::fflush(out);
    }
    std::fclose(out);
    close(s);
    return 0;
}
