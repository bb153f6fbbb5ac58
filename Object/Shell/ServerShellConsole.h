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

// SMSG_CHAT with the text to every connected client except hExcept (0 = none
// left out), delivery flags 0.
void SendChatToOthers(const char* sText, ClientHandle hExcept);

// HOSTMSG_CONSOLE_TEXT with the text (at most kHostConsoleTextMax
// characters) to the host application (nothing when no message can be had).
void SendHostConsoleText(EngineServer* pServer, const char* sText);

// The message in a message of its own size to the host application -> what
// SendToHostApp answered (kNoHostApp also when no message can be had).
uint32_t SendHostMessage(EngineServer* pServer, const HostMessage& msg);
