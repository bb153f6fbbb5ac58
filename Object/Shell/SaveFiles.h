#pragma once
// Saved-game files and player carry-over files: the checks of file names
// that clients send, the 936-byte header, the checksum, and the whole-file
// check a load runs before the running world changes.
//
// Saved game (little-endian): the header (its bytes 540-935 zero), then five
// blocks: uint32 n + n bytes of the client's data; uint32 n + n bytes of the
// delayed commands (CCommandMgr's stored form) followed by the game's random
// generator (see kSaveRandomMark); uint32 n + n bytes of the player's
// restart file (n = 0 without one);
// uint32 n + n bytes of the level's path graph (CPathMgr's stored form); the
// engine's object data to the end of the file.
//
// Player file ("player.sav", "playerinit.sav"): uint16 magic 0xF1F1,
// uint32 version 11, the engine's object data of the player.
#include <engine/EngineServer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t SAVEGAME_MAGIC = 0xF1F1;
constexpr uint32_t SAVEGAME_VERSION = 11;
constexpr uint32_t kSaveHeaderSize = 936;
constexpr uint32_t kSaveChecksumOffset = 536;
// The game's random generator (the runtime's `rand`) as it stood at the
// save, appended to the block of delayed commands after the manager's own
// part: uint32 mark "RAND", uint32 state, so that the random choices after a
// load follow the unsaved game's. A block without them (a save made before
// the field) loads with the generator as the world's start seeds it.
constexpr uint32_t kSaveRandomMark = 0x444E4152;  // "RAND"
constexpr uint32_t kSaveRandomSize = 8;
// Saves of the build before kept the mark and the state in the header's
// zero tail, at 540 and 544: read there (once; the next save writes them
// the new way).
constexpr uint32_t kSaveRandomMarkOffset = 540;
constexpr uint32_t kSaveRandomStateOffset = 544;
constexpr uint32_t kPlayerFileHeaderSize = 6;
// A saved game larger than this is refused unread.
constexpr uint32_t kMaxSaveFileSize = 64u << 20;
// The most bytes the delayed commands' block of a saved game holds (the
// random generator's state included): far above what 100 commands of a
// statement's length and the held texts' bound take. A save whose block
// would take more is refused, and so is a load of a block that holds more.
constexpr uint32_t kMaxSaveCommandsSize = 8u << 20;
// The most the command manager's own part of that block takes: the room
// left for the generator's state after it. A save refuses more, and a load
// refuses more too (also in a block without the state, which a save could
// not write back).
constexpr uint32_t kMaxSavedCommandsPart = kMaxSaveCommandsSize - kSaveRandomSize;
// Longest file name a client may give (characters).
constexpr size_t kMaxSaveNameLength = 256;
// The folder every saved game lies in.
constexpr const char* kSaveFolder = "Save";

struct SaveGameHeader {
    uint32_t m_nDifficulty = 0;
    std::string m_sWorld;  // at most 255 characters
    std::string m_sTitle;  // at most 127 characters
    uint32_t m_nTime = 0;
    uint32_t m_nStartLevel = 0;
    // Read only: the random generator's state the file holds, after the
    // delayed commands in their block or, in a save of the build before, in
    // the header's tail (BuildSaveHeader writes the tail zero).
    bool m_bHasRandom = false;
    uint32_t m_nRandomState = 0;
};

// The header bytes (checksum 0, bytes 540-935 zero).
std::vector<uint8_t> BuildSaveHeader(const SaveGameHeader& header);

// Appends the random generator's mark and state to a block.
void AppendRandomState(std::vector<uint8_t>* pBlock, uint32_t nState);
// What follows the manager's part of the commands block -> false when it is
// neither nothing (*pHas false) nor the mark and a state (*pHas true, the
// state in *pState).
bool ReadRandomState(const uint8_t* pData, size_t nLength, bool* pHas, uint32_t* pState);

// The sum over every byte at index i of i + the byte, with the four bytes at
// the checksum offset counted as zero when bSkipField.
uint32_t SaveChecksum(const uint8_t* pData, size_t nLength, bool bSkipField);

// A client's save name made into the disk path inside the save folder
// ("Save\<name>.sav") -> false when the name is refused: not a relative
// name of parts of letters, digits, '_', '-', '.' and blank separated by
// '\' or '/', an empty, "." or ".." part, a drive, more than 256
// characters, or "player.sav" / "playerinit.sav".
bool ResolveSaveName(const char* sName, std::string* pPath);

// What a saved game holds, once checked.
struct CheckedSave {
    SaveGameHeader m_Header;
    std::vector<uint8_t> m_ClientData, m_Commands, m_PlayerInit, m_PathGraph;
    size_t m_nObjectsAt = 0;  // offset of the object data
};

enum class SaveCheck { Ok, BadMagic, BadVersion, BadHeaderSize, BadChecksum, Damaged };

// The file's own checks (all but the object data: the delayed commands'
// block and what follows them included) -> Ok with *pOut filled;
// otherwise why the file is refused, said of the file ("is cut short: ..."),
// in *pWhy when given.
SaveCheck CheckSaveBytes(const std::vector<uint8_t>& bytes, CheckedSave* pOut,
                         std::string* pWhy = nullptr);

// A player file's header and its object data offset -> false when its
// magic is wrong or it is too short.
bool CheckPlayerFileBytes(const uint8_t* pData, size_t nLength);

// A read-only stream over bytes the caller keeps (for the engine's object
// reader and its check).
class MemoryReadStream final : public CEngineStream {
public:
    MemoryReadStream(const uint8_t* pData, size_t nLength)
        : m_pData(pData),
          m_nLength(static_cast<uint32_t>(nLength))
    {
    }
    ~MemoryReadStream() override = default;
    uint32_t Length() override { return m_nLength; }
    uint32_t Tell() override { return m_nPos; }
    uint32_t Seek(uint32_t nPos) override;
    uint32_t Read(void* pBuffer, uint32_t nBytes) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    void Release() override {}

private:
    const uint8_t* m_pData;
    uint32_t m_nLength;
    uint32_t m_nPos = 0;
};

// Reads a whole engine disk file of at most nMax bytes -> false when it is
// missing, larger or unreadable, with why (said of the file) in *pWhy when
// given.
bool ReadDiskFile(EngineServer* pServer, const char* sName, uint32_t nMax,
                  std::vector<uint8_t>* pOut, std::string* pWhy = nullptr);
// Writes a whole engine disk file in place of the old one -> false when it
// could not be written whole (the engine says why on the console; the old
// file is then kept).
bool WriteDiskFile(EngineServer* pServer, const char* sName, const std::vector<uint8_t>& bytes);
