#include "runtime/WindowSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace crt {

namespace {

bool IsSet(const char* sValue)
{
    return sValue != nullptr && *sValue != '\0';
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// The value of Qt's option sName ("-platform", "-display"; Qt takes
// "--platform" alike), the last one given -> "" when it is not given.
std::string QtOption(const std::vector<std::string>& qtArgs, std::string_view sName)
{
    std::string sValue;
    for (size_t i = 0; i < qtArgs.size(); ++i) {
        std::string_view arg = qtArgs[i];
        if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-')
            arg.remove_prefix(1);
        if (arg == sName && i + 1 < qtArgs.size()) {
            ++i;
            // Qt's X connection takes $DISPLAY for an empty "-display".
            if (!qtArgs[i].empty() || sName == "-platform")
                sValue = qtArgs[i];
        }
    }
    return sValue;
}

// ---- the X display's set-up ----------------------------------------------------------

// A socket of the family, closed on exec, that does not block.
int OpenSocket(int nFamily)
{
    return socket(nFamily, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// What ConnectLocal and ConnectDisplay give for a local socket that is there
// and whose queue of connections is full: a connect that blocks (libxcb's)
// would wait there until the server takes one, for ever when it hangs.
constexpr int kQueueFull = -2;

// Starts connecting fd to the address -> false when it was refused at once.
bool StartConnect(int fd, const sockaddr* pAddress, socklen_t nLength)
{
    if (connect(fd, pAddress, nLength) == 0)
        return true;
    return errno == EINPROGRESS || errno == EAGAIN || errno == EINTR;
}

// A socket connecting to the X server's socket file, or its abstract name
// (the same path after a zero byte) -> -1 when there is none to connect to,
// kQueueFull when it is there and takes no more connections.
int ConnectLocal(const std::string& sPath, bool bAbstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t nOffset = bAbstract ? 1 : 0;
    if (sPath.size() + nOffset >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path + nOffset, sPath.data(), sPath.size());
    const socklen_t nLength =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + nOffset + sPath.size() +
                               (bAbstract ? 0 : 1));
    const int fd = OpenSocket(AF_UNIX);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), nLength) == 0 ||
        errno == EINPROGRESS || errno == EINTR)
        return fd;
    // A local socket that does not block says EAGAIN for a full queue: the
    // server is there, and a connect that blocks would wait on it.
    const int nError = errno;
    close(fd);
    return nError == EAGAIN ? kQueueFull : -1;
}

// A socket connecting to the first address of the host that takes it.
int ConnectTcp(std::string sHost, unsigned nPort)
{
    if (sHost.size() >= 2 && sHost.front() == '[' && sHost.back() == ']')
        sHost = sHost.substr(1, sHost.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pFound = nullptr;
    const std::string sPort = std::to_string(nPort);
    if (getaddrinfo(sHost.empty() ? "localhost" : sHost.c_str(), sPort.c_str(), &hints, &pFound) !=
        0)
        return -1;
    int fd = -1;
    for (const addrinfo* p = pFound; p != nullptr && fd < 0; p = p->ai_next) {
        fd = OpenSocket(p->ai_family);
        if (fd >= 0 && !StartConnect(fd, p->ai_addr, p->ai_addrlen)) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(pFound);
    return fd;
}

// A socket connecting to the display as libxcb connects: "[protocol/]host:N[.S]";
// no host (or "unix") is the local socket, its abstract name first, else TCP
// port 6000 + N of the host -> -1 when nothing takes the connection,
// kQueueFull when the local socket libxcb would wait on takes no more.
int ConnectDisplay(const std::string& sDisplay)
{
    std::string sName = sDisplay, sProtocol;
    if (const size_t slash = sName.rfind('/'); slash != std::string::npos) {
        sProtocol = sName.substr(0, slash);
        sName.erase(0, slash + 1);
    }
    const size_t colon = sName.rfind(':');
    if (colon == std::string::npos)
        return -1;
    const std::string sHost = sName.substr(0, colon);
    const std::string sNumber = sName.substr(colon + 1, sName.find('.', colon) - colon - 1);
    if (sNumber.empty() || sNumber.size() > 5 ||
        sNumber.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const unsigned nDisplay = static_cast<unsigned>(std::stoul(sNumber));
    constexpr unsigned kX11TcpPort = 6000;
    if (sProtocol != "unix" && !sHost.empty() && sHost != "unix")
        return nDisplay <= 65535 - kX11TcpPort ? ConnectTcp(sHost, kX11TcpPort + nDisplay) : -1;
    const std::string sPath = "/tmp/.X11-unix/X" + std::to_string(nDisplay);
    int fd = ConnectLocal(sPath, true);
    if (fd == -1)
        fd = ConnectLocal(sPath, false);
    if (fd == -1 && sProtocol.empty() && sHost.empty() && nDisplay <= 65535 - kX11TcpPort)
        fd = ConnectTcp("", kX11TcpPort + nDisplay);
    return fd;
}

// The bytes of the display check's exchange with an X server, in order:
// what goes next and what is awaited next.
class Exchange {
public:
    // What is still to send now (empty: an answer is awaited).
    std::span<const unsigned char> ToSend() const
    {
        if (m_Phase == Phase::Setup)
            return std::span<const unsigned char>(kSetup).subspan(m_nDone);
        if (m_Phase == Phase::Request)
            return std::span<const unsigned char>(kRequest).subspan(m_nDone);
        return {};
    }
    void Sent(size_t nBytes)
    {
        m_nDone += nBytes;
        if (!ToSend().empty())
            return;
        m_Phase = m_Phase == Phase::Setup ? Phase::AnswerHeader : Phase::Reply;
        m_nDone = 0;
    }
    // True once the whole set-up request went.
    bool SetupSent() const { return m_Phase != Phase::Setup; }
    // True once the set-up succeeded and the request was answered: the
    // connection is one the server keeps as a client's.
    bool Replied() const { return m_bReplied; }
    // Where the next bytes of the answer go (never more than it has left).
    std::span<unsigned char> ToReceive()
    {
        if (m_Phase == Phase::AnswerRest)
            return std::span(m_Skipped).first(std::min(m_nLeft, sizeof m_Skipped));
        const size_t nWhole = m_Phase == Phase::AnswerHeader ? kAnswerHeader : kReply;
        return std::span(m_Piece).subspan(m_nDone, nWhole - m_nDone);
    }
    // nBytes more came into ToReceive() -> true when the exchange is whole.
    bool Received(size_t nBytes)
    {
        if (m_Phase == Phase::AnswerRest) {
            m_nLeft -= nBytes;
            return m_nLeft == 0 && SetupAnswered();
        }
        m_nDone += nBytes;
        if (m_Phase == Phase::AnswerHeader && m_nDone == kAnswerHeader) {
            // Bytes 6-7, in the byte order the request named: the length of
            // the rest in 4-byte units (at most 65535 of them; read through
            // a fixed buffer and let go).
            m_bSuccess = m_Piece[0] == 1;
            m_nLeft = (size_t{m_Piece[6]} | size_t{m_Piece[7]} << 8) * 4;
            m_Phase = Phase::AnswerRest;
            return m_nLeft == 0 && SetupAnswered();
        }
        if (m_Phase == Phase::Reply && m_nDone == kReply) {
            // A reply (1) or an error (0) whose bytes 2-3 name the request's
            // sequence number answers it. An event (any other first byte,
            // 32 bytes; one the server sends every client, as MappingNotify,
            // may come first) or an error of no request of the check's goes
            // before it and is passed over.
            m_nDone = 0;
            const unsigned nSequence = unsigned{m_Piece[2]} | unsigned{m_Piece[3]} << 8;
            m_bReplied = m_Piece[0] <= 1 && nSequence == kRequestSequence;
            return m_bReplied;
        }
        return false;
    }

private:
    // The set-up request: little-endian ('l'), protocol 11.0, no
    // authorisation name or data.
    static constexpr unsigned char kSetup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // GetInputFocus (opcode 43), one 4-byte unit long: it needs no
    // resource, and every X server replies to it at once.
    static constexpr unsigned char kRequest[4] = {43, 0, 1, 0};
    // The first request of a connection has the sequence number 1.
    static constexpr unsigned kRequestSequence = 1;
    static constexpr size_t kAnswerHeader = 8;
    static constexpr size_t kReply = 32;  // a reply, an error or an event

    enum class Phase { Setup, AnswerHeader, AnswerRest, Request, Reply };

    // The set-up answer is whole -> true when it refused (failed, or
    // authenticate): Qt is answered. After a success the request goes.
    bool SetupAnswered()
    {
        if (!m_bSuccess)
            return true;
        m_Phase = Phase::Request;
        m_nDone = 0;
        return false;
    }

    Phase m_Phase = Phase::Setup;
    size_t m_nDone = 0;  // bytes of the request sent, or of m_Piece received
    size_t m_nLeft = 0;  // bytes of the set-up answer's rest still to come
    bool m_bSuccess = false;
    bool m_bReplied = false;
    unsigned char m_Piece[kReply] = {};
    unsigned char m_Skipped[4096] = {};
};

}  // namespace

std::vector<std::string> QtPlatformsTried(const GetEnvironment& getEnv,
                                          const std::vector<std::string>& qtArgs)
{
    std::string sList = QtOption(qtArgs, "-platform");
    if (sList.empty() && IsSet(getEnv("QT_QPA_PLATFORM")))
        sList = getEnv("QT_QPA_PLATFORM");
    if (sList.empty()) {
        const char* sSession = getEnv("XDG_SESSION_TYPE");
        sList = IsSet(sSession) && std::string_view(sSession) == "wayland" ? "wayland;xcb" : "xcb";
    }
    std::vector<std::string> platforms;
    size_t at = 0;
    for (;;) {
        const size_t end = sList.find(';', at);
        std::string sEntry = sList.substr(at, end == std::string::npos ? end : end - at);
        sEntry = Lower(sEntry.substr(0, sEntry.find(':')));
        if (!sEntry.empty())
            platforms.push_back(sEntry);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return platforms;
}

std::string X11DisplayQtTries(const GetEnvironment& getEnv, const std::vector<std::string>& qtArgs)
{
    for (const std::string& sPlatform : QtPlatformsTried(getEnv, qtArgs)) {
        if (PlatformAlwaysStarts(sPlatform))
            return "";
        if (!PlatformMayConnectToX11(sPlatform, getEnv))
            continue;
        // Qt's "-display" is the xcb platform's; the others (their EGL or
        // Xlib) open $DISPLAY.
        std::string sDisplay = sPlatform == "xcb" ? QtOption(qtArgs, "-display") : "";
        if (sDisplay.empty() && IsSet(getEnv("DISPLAY")))
            sDisplay = getEnv("DISPLAY");
        // Without a display named the platform connects to none and fails,
        // or starts without X: the next of the list is Qt's next try.
        if (!sDisplay.empty())
            return sDisplay;
    }
    return "";
}

bool PlatformMayConnectToX11(std::string_view sPlatformName, const GetEnvironment& getEnv)
{
    const std::string sName = Lower(std::string(sPlatformName));
    for (const std::string_view sWithoutX :
         {"offscreen", "minimal", "linuxfb", "vnc", "vkkhrdisplay", "directfb", "wayland"})
        if (sName == sWithoutX)
            return false;
    if (sName.starts_with("wayland-"))
        return false;
    // eglfs takes the device integration named by $QT_QPA_EGLFS_INTEGRATION;
    // unnamed, its X11 one comes first while $DISPLAY is set.
    if (sName == "eglfs") {
        const char* sIntegration = getEnv("QT_QPA_EGLFS_INTEGRATION");
        return !IsSet(sIntegration) || Lower(sIntegration) == "eglfs_x11";
    }
    // xcb, minimalegl (whose EGL opens the default display, $DISPLAY's X
    // server under X) and any platform not known to stay away from X.
    return true;
}

WindowSystem WindowSystemOf(const GetEnvironment& getEnv, const std::vector<std::string>& qtArgs)
{
    for (const char* sName : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (IsSet(getEnv(sName)))
            return WindowSystem::Named;
    if (!QtOption(qtArgs, "-platform").empty() || !QtOption(qtArgs, "-display").empty())
        return WindowSystem::Named;
    return WindowSystem::None;
}

bool PlatformAlwaysStarts(std::string_view sPlatformName)
{
    const std::string sName = Lower(std::string(sPlatformName));
    return sName == "offscreen" || sName == "minimal";
}

bool PersonSeesPlatform(std::string_view sPlatformName)
{
    const std::string sName = Lower(std::string(sPlatformName));
    for (const std::string_view sSeen : {"xcb", "wayland", "eglfs", "linuxfb", "vnc", "directfb"})
        if (sName == sSeen)
            return true;
    return sName.starts_with("wayland-");
}

DisplayAnswer ProbeX11Display(const std::string& sDisplay, std::chrono::milliseconds nLimit,
                              const std::function<bool()>& stopAsked, int* pKeptConnection)
{
    if (pKeptConnection != nullptr)
        *pKeptConnection = -1;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + nLimit;
    const auto stopped = [&stopAsked] { return stopAsked && stopAsked(); };
    // The longest single wait: a stop signal that comes just before a wait
    // begins is seen after this at the latest.
    constexpr std::chrono::milliseconds kLookAgain{100};
    const auto waitMs = [&end, kLookAgain](std::chrono::milliseconds nAtMost) {
        const auto nLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()) +
            std::chrono::milliseconds(1);
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(
            0, std::min({nLeft, nAtMost, kLookAgain}).count()));
    };
    // A full queue may clear within the limit (a busy server takes its
    // connections late): the connect is made again until it does.
    constexpr std::chrono::milliseconds kConnectAgain{50};
    int fd = ConnectDisplay(sDisplay);
    while (fd == kQueueFull) {
        if (stopped())
            return DisplayAnswer::Stopped;
        if (Clock::now() >= end)
            return DisplayAnswer::NotTaken;
        poll(nullptr, 0, waitMs(kConnectAgain));
        fd = ConnectDisplay(sDisplay);
    }
    if (fd < 0)
        return DisplayAnswer::NotReached;
    // The exchange, as the X protocol has it: the set-up request (the
    // check's byte order, protocol 11.0, no authorisation); the server's
    // answer whole (its 8-byte header, then as many 4-byte units as its
    // bytes 6-7 say); after a success, one request every server answers at
    // once and its reply. A server that stops part way holds Qt's connect
    // there as one that never answers does. An answer that refuses (failed,
    // authenticate) or the connection closed means the server is there and
    // answers: Qt says why it cannot use it.
    DisplayAnswer answer = DisplayAnswer::Silent;
    Exchange exchange;
    bool bConnected = false;
    for (;;) {
        if (stopped()) {
            answer = DisplayAnswer::Stopped;
            break;
        }
        if (Clock::now() >= end) {
            // A connect still pending (a TCP display whose queue is full, or
            // whose network drops it) took no connection.
            answer = bConnected ? DisplayAnswer::Silent : DisplayAnswer::NotTaken;
            break;
        }
        pollfd p{fd, static_cast<short>(exchange.ToSend().empty() ? POLLIN : POLLOUT), 0};
        const int n = poll(&p, 1, waitMs(nLimit));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        if (n == 0)
            continue;
        if (!bConnected) {
            int nError = 0;
            socklen_t nSize = sizeof nError;
            if ((p.revents & POLLERR) != 0 ||
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &nError, &nSize) != 0 || nError != 0) {
                // The connection was refused after all.
                answer = DisplayAnswer::NotReached;
                break;
            }
            if ((p.revents & POLLHUP) != 0) {
                // Taken, then closed by the server before the set-up went
                // (a busy server answering at once): it is there and answers.
                answer = DisplayAnswer::Answered;
                break;
            }
            bConnected = true;
        }
        if (const std::span<const unsigned char> out = exchange.ToSend(); !out.empty()) {
            const ssize_t nWritten = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (nWritten > 0) {
                exchange.Sent(static_cast<size_t>(nWritten));
            } else if (nWritten < 0 && errno != EAGAIN && errno != EINTR) {
                // Refused while the set-up went; closed by the server once
                // it had answered the set-up.
                answer = exchange.SetupSent() ? DisplayAnswer::Answered : DisplayAnswer::NotReached;
                break;
            }
            continue;
        }
        const std::span<unsigned char> into = exchange.ToReceive();
        const ssize_t nRead = recv(fd, into.data(), into.size(), 0);
        if (nRead < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (nRead <= 0 || exchange.Received(static_cast<size_t>(nRead))) {
            // Closed (or reset) by the server, or the exchange is whole.
            answer = DisplayAnswer::Answered;
            break;
        }
    }
    if (pKeptConnection != nullptr && answer == DisplayAnswer::Answered && exchange.Replied())
        *pKeptConnection = fd;
    else
        close(fd);
    return answer;
}

GetEnvironment ProcessEnvironment()
{
    return [](const char* sName) { return std::getenv(sName); };
}

WindowSystem CurrentWindowSystem(const std::vector<std::string>& qtArgs)
{
    return WindowSystemOf(ProcessEnvironment(), qtArgs);
}

}  // namespace crt
