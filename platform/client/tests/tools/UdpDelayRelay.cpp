// udp_delay_relay <port> <server port> <delay seconds> <seconds> [<loss> [<seed>]]:
// a slow link for the network tests. Listens on 127.0.0.1:<port>, passes
// what a client sends there straight to 127.0.0.1:<server port>, and holds
// what the server sends for the delay before it passes it on to the client
// (the last address that sent to the relay), until the seconds have passed.
// With a loss (a fraction from 0 to 1) it drops that share of the datagrams
// in both directions, chosen by a pseudo-random sequence of the seed (1
// without one), so a run with the same seed drops the same datagrams of the
// same sequence. At most 65,536 datagrams are held (more are dropped).
// Exits 1 when it cannot bind, 2 for a bad command line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: udp_delay_relay <port> <server port> <delay seconds> "
                             "<seconds> [<loss> [<seed>]]\n");
        return 2;
    }
    const double fLoss = argc > 5 ? std::atof(argv[5]) : 0.0;
    if (!(fLoss >= 0.0 && fLoss <= 1.0)) {
        std::fprintf(stderr, "udp_delay_relay: the loss must be a fraction from 0 to 1\n");
        return 2;
    }
    std::mt19937 random(argc > 6 ? static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10)) : 1u);
    std::bernoulli_distribution lost(fLoss);
    using Clock = std::chrono::steady_clock;
    const auto delay = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::atof(argv[3])));
    const auto end = Clock::now() + std::chrono::seconds(std::atoi(argv[4]));
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self{}, server{}, client{};
    self.sin_family = server.sin_family = AF_INET;
    self.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    server.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    inet_pton(AF_INET, "127.0.0.1", &self.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&self), sizeof(self)) != 0) {
        std::perror("udp_delay_relay");
        return 1;
    }
    constexpr size_t kMaxHeld = 65536;
    std::deque<std::pair<Clock::time_point, std::vector<char>>> held;
    bool bClient = false;
    while (Clock::now() < end) {
        pollfd p{s, POLLIN, 0};
        poll(&p, 1, 1);
        char buffer[4096];
        sockaddr_in from{};
        socklen_t nFrom = sizeof(from);
        ssize_t n;
        while ((n = recvfrom(s, buffer, sizeof buffer, MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &nFrom)) >= 0) {
            nFrom = sizeof(from);
            if (lost(random))
                continue;
            if (from.sin_addr.s_addr == server.sin_addr.s_addr && from.sin_port == server.sin_port) {
                if (held.size() < kMaxHeld)
                    held.emplace_back(Clock::now() + delay, std::vector<char>(buffer, buffer + n));
                continue;
            }
            client = from;
            bClient = true;
            sendto(s, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&server),
                   sizeof(server));
        }
        const auto now = Clock::now();
        while (!held.empty() && held.front().first <= now) {
            if (bClient)
                sendto(s, held.front().second.data(), held.front().second.size(), 0,
                       reinterpret_cast<sockaddr*>(&client), sizeof(client));
            held.pop_front();
        }
    }
    close(s);
    return 0;
}
