#pragma once
// The engine's server library ("server.dll") as a host program drives it:
// the two exports, the server interface the host calls and the handler the
// library calls back. A host loads the library, makes the server with
// CreateServer (the version and the interface identifier below; anything
// else is refused), installs its handler and calls the operations by name.
// Every call into one server must come from one thread at a time (the host
// serialises them); the handler's callbacks arrive inside those calls, on
// the calling thread.
#include "engine/EngineRecords.h"

#include <cstdint>

// The version and the 16-byte identifier {3C533F80-46E9-11D4-A2BA-00010229388A}
// (in the identifier's memory order) that CreateServer accepts.
constexpr uint32_t kServerInterfaceVersion = 2;
inline constexpr uint8_t kServerInterfaceId[16] = {0x80, 0x3F, 0x53, 0x3C, 0xE9, 0x46, 0xD4, 0x11,
                                                   0xA2, 0xBA, 0x00, 0x01, 0x02, 0x29, 0x38, 0x8A};

// A message of the game module to its host, read with the engine's reads
// (little-endian numbers, strings as a 16-bit length and the characters).
// Reads past the end give zeros and empty strings.
class CEngineMessage {
public:
    virtual void Rewind() = 0;  // back to the first byte
    virtual uint8_t ReadByte() = 0;
    virtual uint16_t ReadWord() = 0;
    virtual uint32_t ReadDWord() = 0;
    virtual float ReadFloat() = 0;
    // Cuts to nSize - 1 characters and terminates; the whole string is
    // consumed. -> characters stored.
    virtual uint32_t ReadString(char* sBuffer, uint32_t nSize) = 0;
    virtual uint32_t BytesLeft() = 0;

protected:
    ~CEngineMessage() = default;
};

// What a host asks to host: the game port, a word the host leaves 0, the
// most players at once and the host's name.
struct HostGameRecord {
    uint32_t m_nPort = 0;
    uint32_t m_nReserved = 0;
    uint32_t m_nMaxPlayers = 0;
    char m_sHostName[4096] = {};
};

// One network service the library offers (GetServiceList): its handle, its
// flags and the next record (none at the end).
constexpr uint32_t NETSERVICE_USE = 1;  // bit 0: the service a host should use
struct NetServiceRecord {
    uint32_t m_hService = 0;
    uint32_t m_dwFlags = 0;
    char m_sName[128] = {};
    NetServiceRecord* m_pNext = nullptr;
};

// The host's callback object. Each operation returns 0.
class ServerAppHandler {
public:
    // A message of the game module (rewound and read by the handler).
    virtual int32_t OnShellMessage(CEngineMessage* pMessage) = 0;
    // A line of the engine's console.
    virtual int32_t OnConsoleText(const char* sText) = 0;
    // Memory ran out inside an update (which then fails).
    virtual int32_t OnOutOfMemory() = 0;
    // The fourth operation: three 32-bit values and a 16-bit value; the
    // library never calls it.
    virtual int32_t OnReserved(uint32_t a, uint32_t b, uint32_t c, uint16_t d) = 0;

protected:
    ~ServerAppHandler() = default;
};

// The server. Results of type uint8_t are 1 for success.
class ServerInterface {
public:
    virtual void SetAppHandler(ServerAppHandler* pHandler) = 0;  // null removes it
    // Runs a console line ("Say hi" sets the variable "Say").
    virtual void RunConsoleString(const char* sText) = 0;
    // Host command bytes to the game module's shell.
    virtual void SendToServerShell(const uint8_t* pData, uint32_t nLength) = 0;
    // Adds every folder of the list as a resource folder (a missing entry or
    // one that is no folder is skipped with a console line) -> 1 when one was
    // added.
    virtual uint8_t AddResources(const char* const* ppPaths, uint32_t nCount) = 0;
    // Loads the game object module "object.zko" found in the resources and
    // makes its server shell.
    virtual uint8_t LoadObjectModule() = 0;
    virtual void BootClient(uint32_t nClient) = 0;  // disconnects that client number
    // The text of the last error (cut to nSize - 1 characters).
    virtual void GetErrorString(char* sBuffer, uint32_t nSize) = 0;
    // One server frame (dwFlags 0): its length is the real time since the
    // last, 1 to 100 ms.
    virtual uint8_t Update(uint32_t dwFlags) = 0;
    virtual uint8_t InitNetworking(const char* sDriver, uint32_t dwFlags) = 0;
    virtual uint8_t GetServiceList(NetServiceRecord** ppList) = 0;
    virtual void FreeServiceList(NetServiceRecord* pList) = 0;
    virtual uint8_t SelectService(uint32_t hService) = 0;
    virtual void SetHostOption(const void* pValue, uint32_t nSize) = 0;
    virtual uint8_t HostGame(const HostGameRecord* pRecord) = 0;
    virtual uint8_t GetHostAddress(char* sBuffer, uint32_t nSize, uint16_t* pPort,
                                   uint32_t dwFlags) = 0;
    // Splits the next statement of pList->m_pInput into words -> 0, non-zero
    // when no statement is left or it does not fit.
    virtual uint32_t ParseCommandString(CWordList* pList) = 0;

protected:
    ~ServerInterface() = default;
};

// The exports (C linkage), found by these names.
extern "C" {
// -> 0 with *ppServer; non-zero for another version or identifier.
typedef int32_t (*CreateServerFn)(uint32_t nVersion, const uint8_t* pId,
                                  ServerInterface** ppServer);
typedef void (*DeleteServerFn)();
}
constexpr const char* kCreateServerExport = "CreateServer";
constexpr const char* kDeleteServerExport = "DeleteServer";
