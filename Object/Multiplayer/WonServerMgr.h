#pragma once
// The WON directory listing: the multiplayer server enters itself as a
// service in the WON directory through the WONDLL client library, with
// three data objects (the game record, the player list and the rules blob),
// renews the entry every minute and at once after a world start or a player
// change, and removes it when the shell goes.
//
// Every record is written field by field, little-endian, into the layout
// the directory's readers expect; Write returns the bytes written, or 0
// when the buffer is missing or too small.
#include <won/WONAPI.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

constexpr size_t kWonNameSize = 40;  // every name field: at most 39 characters and a zero
constexpr size_t kWonPathMax = 38;
constexpr size_t kWonGameRecordSize = 60;
constexpr size_t kWonPlayerRecordSize = 68;
constexpr int32_t kWonMaxDirectoryServers = 16;
constexpr int32_t kWonModuleServers = 8;  // the directory servers the settings name
// Data object types.
constexpr uint32_t kWonObjectGame = 1;
constexpr uint32_t kWonObjectPlayers = 2;
constexpr uint32_t kWonObjectBlob = 3;

struct WonAddress {
    bool m_bValid = false;
    WONIPAddress m_Address{};

    void Clear() { *this = WonAddress(); }
    void CopyFrom(const WonAddress& other) { *this = other; }
    // Fills the address from a dotted address or a host name and a port.
    void Set(const char* sText, uint16_t nPort);
    // 4-byte address as held, then the 16-bit port.
    size_t Write(uint8_t* pBuffer, size_t nSize) const;
};

struct WonGameRecord {
    bool m_bValid = false;
    int32_t m_nFirstWord = 0;
    int32_t m_nSecondWord = 1;
    int32_t m_nPlayers = 0;
    int32_t m_nMaxPlayers = 8;
    int32_t m_nGameType = 1;
    char m_sMapName[kWonNameSize] = {};

    void Clear() { *this = WonGameRecord(); }
    void CopyFrom(const WonGameRecord& other) { *this = other; }
    // The map name, cut to 39 characters.
    void SetMapName(const char* sName);
    size_t Write(uint8_t* pBuffer, size_t nSize) const;
};

struct WonPlayerRecord {
    bool m_bValid = false;
    int32_t m_Words[7] = {};  // frags at 2, ping in milliseconds at 5
    char m_sName[kWonNameSize] = {};

    void Clear() { *this = WonPlayerRecord(); }
    void CopyFrom(const WonPlayerRecord& other) { *this = other; }
    // The player as the shell lists it: name cut to 39 characters.
    void Set(const char* sName, int32_t nFrags, int32_t nPingMs);
    size_t Write(uint8_t* pBuffer, size_t nSize) const;
};

struct WonPlayerList {
    bool m_bValid = false;
    std::vector<WonPlayerRecord> m_Players;

    void Clear() { *this = WonPlayerList(); }
    void CopyFrom(const WonPlayerList& other) { *this = other; }
    size_t WrittenSize() const { return 4 + kWonPlayerRecordSize * m_Players.size(); }
    size_t Write(uint8_t* pBuffer, size_t nSize) const;
};

struct WonBlob {
    bool m_bValid = false;
    int32_t m_nType = 0;
    std::vector<uint8_t> m_Bytes;

    void Clear() { *this = WonBlob(); }
    void CopyFrom(const WonBlob& other) { *this = other; }
    void Set(int32_t nType, const uint8_t* pData, size_t nLength);
    size_t WrittenSize() const { return 4 + m_Bytes.size(); }
    size_t Write(uint8_t* pBuffer, size_t nSize) const;
};

// A WONDLL data object: its handle, type and a copy of its bytes.
class WonDataObject {
public:
    WonDataObject() = default;
    ~WonDataObject() { Clear(); }
    WonDataObject(const WonDataObject&) = delete;
    WonDataObject& operator=(const WonDataObject&) = delete;

    // Closes any handle held, then makes one of the type and bytes -> false
    // when WONDLL cannot.
    bool Make(uint32_t nType, const std::vector<uint8_t>& bytes);
    void Clear();
    HWONDATAOBJECT Handle() const { return m_hObject; }
    uint32_t Type() const { return m_nType; }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    HWONDATAOBJECT m_hObject = nullptr;
    uint32_t m_nType = 0;
    std::vector<uint8_t> m_Bytes;
};

// One directory entry and its data objects.
struct WonServiceRecord {
    bool m_bValid = false;
    int32_t m_nUserWord = 0;
    char m_sServiceName[kWonNameSize] = {};
    char m_sDisplayName[kWonNameSize] = {};
    WonAddress m_Address;
    WonGameRecord m_Game;
    WonPlayerList m_Players;
    WonBlob m_Blob;
    WonDataObject m_Objects[3];  // game record, player list, blob
    HWONDIRENTITY m_hEntity = nullptr;

    WonServiceRecord() = default;
    ~WonServiceRecord() { Clear(); }
    WonServiceRecord(const WonServiceRecord&) = delete;
    WonServiceRecord& operator=(const WonServiceRecord&) = delete;

    // Closes the entity and the data objects and empties every field.
    void Clear();
    // The values of another record (its handles stay its own).
    void CopyFrom(const WonServiceRecord& other);
    // The player count from the list, then the three data objects from the
    // written records -> false when one cannot be made.
    bool MakeDataObjects();
    HWONDATAOBJECT* ObjectHandles(HWONDATAOBJECT (&handles)[3]) const;
};

class CWonServerMgr {
public:
    using Clock = std::function<uint32_t()>;  // milliseconds

    CWonServerMgr() = default;
    virtual ~CWonServerMgr();
    CWonServerMgr(const CWonServerMgr&) = delete;
    CWonServerMgr& operator=(const CWonServerMgr&) = delete;

    // -> 0; 1 for a missing or empty path or name. Starts WONDLL (once for
    // all managers of the module).
    virtual int Init(const char* sPath, const char* sServiceName, int32_t nRenewSeconds,
                     int32_t nUserWord);
    // Frees the record, leaves WONDLL and clears every field -> 0.
    virtual int Term();
    // -> 0; 1 when 16 are held.
    virtual int AddDirectoryServer(const WonAddress& address);
    // A new record of copies of the arguments -> 0; 1 when one is missing
    // or invalid.
    virtual int SetService(const char* sDisplayName, const WonAddress* pAddress,
                           const WonGameRecord* pGame, const WonPlayerList* pPlayers,
                           const WonBlob* pBlob);
    // Enters the record in the directory -> 0; 1 without a record or a
    // directory server, when the data objects cannot be made or the
    // directory refuses.
    virtual int AddService(uint32_t nLifespan, uint32_t nTimeoutMs);
    // -> 0 with *ppRecord the current record; 1 when there is none.
    virtual int GetService(WonServiceRecord** ppRecord);
    virtual int SetRenewInterval(int32_t nSeconds);
    virtual int SetNextRenewTime(uint32_t nMilliseconds);
    // The next Update renews.
    virtual int ForceRenew();
    // Renews the entry and replaces its data objects -> 0; 1 without a valid
    // record or when the data objects cannot be made.
    virtual int Renew(uint32_t nTimeoutMs);
    // Removes the entry and frees the record -> 0 when the directory removed
    // it; 1 without a record or when the directory refused.
    virtual int RemoveService(uint32_t nTimeoutMs);
    // Renews when the renewal is due -> 0.
    virtual int Update(uint32_t nTimeoutMs);

    // The milliseconds the renewals count in (the system's by default).
    void SetClock(Clock clock) { m_Clock = std::move(clock); }
    bool IsInitialised() const { return m_bInitialised; }
    int32_t DirectoryServerCount() const { return m_nServers; }
    const char* Path() const { return m_sPath; }
    const char* ServiceName() const { return m_sServiceName; }
    uint32_t NextRenewTime() const { return m_nNextRenewMs; }

private:
    uint32_t Now() const;

    int32_t m_nUserWord = 0;
    char m_sPath[kWonNameSize] = {};
    char m_sServiceName[kWonNameSize] = {};
    WONIPAddress m_Servers[kWonMaxDirectoryServers] = {};
    int32_t m_nServers = 0;
    uint32_t m_nLifespan = 0;
    uint32_t m_nNextRenewMs = 0;
    uint32_t m_nRenewIntervalMs = 0;
    std::unique_ptr<WonServiceRecord> m_pRecord;
    bool m_bInitialised = false;
    Clock m_Clock;
};

// The directory servers the settings name, read once per loaded module so
// that a later shell reuses them: entry i (0-based) for "ServerAddr<i+1>".
WonAddress (&WonDirectoryServerTable())[kWonModuleServers];
// Forgets the table and the players' countdown (a fresh module).
void ResetWonModuleState();
// The module-wide countdown of the player list's rebuild, in seconds.
float& WonPlayerCountdown();
