#pragma once
// Chat relay of the server shell: a chat text goes to every connected
// client but its sender (also used by the multiplayer shell for the host's
// texts).
#include <engine/EngineTypes.h>

#include <cstdint>

class EngineServer;
struct HostMessage;

// Buffers of the texts read from console requests (terminator included).
constexpr uint32_t kConsoleCommandSize = 1024;
constexpr uint32_t kConsoleObjectNameSize = 256;
constexpr uint32_t kConsoleObjectMsgSize = 1024;

// The chat one client may send: up to kChatBurstLines lines at once, and
// kChatLinesPerSecond a second after that; what goes beyond is dropped.
constexpr int32_t kChatLinesPerSecond = 5;
constexpr int32_t kChatBurstLines = 5;
class CChatRate {
public:
    // A line at the tick (system milliseconds) -> true when it may go out.
    bool Take(uint32_t dwNowMs);
    // True from the first line dropped until a line goes out again: the
    // drop of a burst is reported once.
    bool m_bDropping = false;

private:
    static constexpr uint32_t kLineCostMs = 1000 / kChatLinesPerSecond;
    static constexpr uint32_t kFullCreditMs = kLineCostMs * kChatBurstLines;
    uint32_t m_dwLastMs = 0;
    uint32_t m_nCreditMs = kFullCreditMs;
    bool m_bStarted = false;
};

// SMSG_CHAT with the text to every connected client except hExcept (0 = none
// left out), delivery flags 0.
void SendChatToOthers(const char* sText, ClientHandle hExcept);

// HOSTMSG_CONSOLE_TEXT with the text (at most kHostConsoleTextMax
// characters) to the host application (nothing when no message can be had).
void SendHostConsoleText(EngineServer* pServer, const char* sText);

// The message in a message of its own size to the host application -> what
// SendToHostApp answered (kNoHostApp also when no message can be had).
uint32_t SendHostMessage(EngineServer* pServer, const HostMessage& msg);
