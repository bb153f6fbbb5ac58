#pragma once
// Chat relay of the server shell: a chat text goes to every connected
// client but its sender (also used by the multiplayer shell for the host's
// texts).
#include <engine/EngineTypes.h>
#include <runtime/RateBucket.h>

#include <cstdint>

class EngineServer;
struct HostMessage;

// Buffers of the texts read from console requests (terminator included).
constexpr uint32_t kConsoleCommandSize = 1024;
constexpr uint32_t kConsoleObjectNameSize = 256;
constexpr uint32_t kConsoleObjectMsgSize = 1024;

// The chat one client may send: up to kChatBurstLines lines at once (lines
// that arrive bunched after a stall of the network), and kChatLinesPerSecond
// a second after that; what goes beyond is dropped. A burst of drops is
// reported once: it ends when a second has passed without a drop.
constexpr int32_t kChatLinesPerSecond = 5;
constexpr int32_t kChatBurstLines = 10;
constexpr uint32_t kChatQuietMs = 1000;

class CChatRate {
public:
    // A line at the tick (system milliseconds) -> true when it may go out.
    bool Take(uint32_t dwNowMs) { return m_Rate.Take(dwNowMs); }
    // A line was dropped at the tick -> true when the drop starts a burst
    // (the first drop, or the first after a second without one).
    bool StartsDropBurst(uint32_t dwNowMs);

private:
    crt::RateBucket m_Rate{kChatLinesPerSecond, kChatBurstLines};
    uint32_t m_dwLastDropMs = 0;
    bool m_bDropped = false;
};

// SMSG_CHAT with the text to every connected client except hExcept (0 = none
// left out), delivery flags 0.
void SendChatToOthers(const char* sText, ClientHandle hExcept);

// HOSTMSG_CONSOLE_TEXT with the text (at most kHostConsoleTextMax
// characters) to the host application (nothing when no message can be had);
// bAlsoOnEngineConsole: the text was printed on the engine's console as well.
void SendHostConsoleText(EngineServer* pServer, const char* sText,
                         bool bAlsoOnEngineConsole = false);

// The message in a message of its own size to the host application -> what
// SendToHostApp answered (kNoHostApp also when no message can be had).
uint32_t SendHostMessage(EngineServer* pServer, const HostMessage& msg);
