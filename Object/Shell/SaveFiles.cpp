#include "Shell/SaveFiles.h"

#include "Framework/SavedCommands.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <runtime/PlainText.h>

namespace {

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutText(std::vector<uint8_t>& b, size_t at, size_t nField, const std::string& s)
{
    const size_t n = std::min(s.size(), nField - 1);
    std::memcpy(b.data() + at, s.data(), n);
}

bool IsNameChar(char c)
{
    return crt::IsAsciiAlnum(c) || c == '_' || c == '-' || c == '.' || c == ' ';
}

// Sets the reason (when asked for) and gives the result.
SaveCheck Refuse(std::string* pWhy, SaveCheck eCheck, std::string sWhy)
{
    if (pWhy != nullptr)
        *pWhy = std::move(sWhy);
    return eCheck;
}

// A block: uint32 n + n bytes, bounded by what is left.
bool ReadBlock(const std::vector<uint8_t>& bytes, size_t* pAt, std::vector<uint8_t>* pOut)
{
    if (bytes.size() - *pAt < 4)
        return false;
    const uint32_t n = GetU32(bytes.data() + *pAt);
    *pAt += 4;
    if (n > bytes.size() - *pAt)
        return false;
    pOut->assign(bytes.begin() + static_cast<std::ptrdiff_t>(*pAt),
                 bytes.begin() + static_cast<std::ptrdiff_t>(*pAt + n));
    *pAt += n;
    return true;
}

}  // namespace

std::vector<uint8_t> BuildSaveHeader(const SaveGameHeader& h)
{
    std::vector<uint8_t> b(kSaveHeaderSize, 0);
    PutU16(b, 0, SAVEGAME_MAGIC);
    PutU32(b, 4, kSaveHeaderSize);
    PutU32(b, 8, SAVEGAME_VERSION);
    PutU32(b, 12, h.m_nDifficulty);
    PutText(b, 16, 256, h.m_sWorld);
    PutText(b, 272, 128, h.m_sWorld);
    PutText(b, 400, 128, h.m_sTitle);
    PutU32(b, 528, h.m_nTime);
    PutU32(b, 532, h.m_nStartLevel);
    return b;
}

void AppendRandomState(std::vector<uint8_t>* pBlock, uint32_t nState)
{
    const size_t at = pBlock->size();
    pBlock->resize(at + kSaveRandomSize);
    PutU32(*pBlock, at, kSaveRandomMark);
    PutU32(*pBlock, at + 4, nState);
}

bool ReadRandomState(const uint8_t* pData, size_t nLength, bool* pHas, uint32_t* pState)
{
    *pHas = false;
    if (nLength == 0)
        return true;
    if (nLength != kSaveRandomSize || GetU32(pData) != kSaveRandomMark)
        return false;
    *pHas = true;
    *pState = GetU32(pData + 4);
    return true;
}

uint32_t SaveChecksum(const uint8_t* pData, size_t nLength, bool bSkipField)
{
    uint32_t nSum = 0;
    for (size_t i = 0; i < nLength; ++i) {
        const bool bField = bSkipField && i >= kSaveChecksumOffset && i < kSaveChecksumOffset + 4;
        nSum += static_cast<uint32_t>(i) + (bField ? 0u : pData[i]);
    }
    return nSum;
}

bool ResolveSaveName(const char* sName, std::string* pPath)
{
    if (!sName)
        return false;
    std::string s = sName;
    if (s.empty() || s.size() > kMaxSaveNameLength || s[0] == '/' || s[0] == '\\')
        return false;
    std::string part;
    std::vector<std::string> parts;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '/' || s[i] == '\\') {
            if (part.empty() || part == "." || part == "..")
                return false;
            parts.push_back(part);
            part.clear();
        } else if (!IsNameChar(s[i])) {
            return false;  // also the ':' of a drive
        } else {
            part += s[i];
        }
    }
    std::string& last = parts.back();
    if (last.size() < 4 || crt::CompareNoCase(last.c_str() + last.size() - 4, ".sav") != 0)
        last += ".sav";
    if (parts.size() == 1 && (crt::CompareNoCase(last.c_str(), "player.sav") == 0 ||
                              crt::CompareNoCase(last.c_str(), "playerinit.sav") == 0))
        return false;
    std::string path = kSaveFolder;
    for (const std::string& p : parts)
        path += "\\" + p;
    *pPath = path;
    return true;
}

SaveCheck CheckSaveBytes(const std::vector<uint8_t>& bytes, CheckedSave* pOut, std::string* pWhy)
{
    const std::string sSize = std::to_string(bytes.size()) + " bytes";
    if (bytes.size() < 16)
        return Refuse(pWhy, SaveCheck::Damaged,
                      "is cut short: " + sSize + ", less than a saved game's header");
    if ((bytes[0] | bytes[1] << 8) != SAVEGAME_MAGIC)
        return Refuse(pWhy, SaveCheck::BadMagic,
                      "is no saved game: it does not begin with the saved-game mark");
    if (const uint32_t nVersion = GetU32(bytes.data() + 8); nVersion != SAVEGAME_VERSION)
        return Refuse(pWhy, SaveCheck::BadVersion,
                      "is of version " + std::to_string(nVersion) + ", not " +
                          std::to_string(SAVEGAME_VERSION));
    if (const uint32_t nHeader = GetU32(bytes.data() + 4); nHeader != kSaveHeaderSize)
        return Refuse(pWhy, SaveCheck::BadHeaderSize,
                      "gives a header of " + std::to_string(nHeader) + " bytes, not " +
                          std::to_string(kSaveHeaderSize));
    if (bytes.size() < kSaveHeaderSize)
        return Refuse(pWhy, SaveCheck::BadHeaderSize,
                      "is cut short: " + sSize + ", less than its " +
                          std::to_string(kSaveHeaderSize) + "-byte header");
    if (SaveChecksum(bytes.data(), bytes.size(), true) !=
        GetU32(bytes.data() + kSaveChecksumOffset))
        return Refuse(pWhy, SaveCheck::BadChecksum,
                      "fails its checksum: its " + sSize + " were changed or cut short");
    SaveGameHeader& h = pOut->m_Header;
    h.m_nDifficulty = GetU32(bytes.data() + 12);
    const char* pWorld = reinterpret_cast<const char*>(bytes.data() + 16);
    const size_t nWorld = strnlen(pWorld, 256);
    const auto badWorld = [&] {
        return Refuse(pWhy, SaveCheck::Damaged, "is damaged: it names no world a game may run");
    };
    if (nWorld == 0 || nWorld == 256 || pWorld[0] == ' ')
        return badWorld();
    h.m_sWorld.assign(pWorld, nWorld);
    for (char c : h.m_sWorld)
        if (!IsNameChar(c) && c != '\\' && c != '/')
            return badWorld();
    const char* pTitle = reinterpret_cast<const char*>(bytes.data() + 400);
    h.m_sTitle.assign(pTitle, strnlen(pTitle, 128));
    h.m_nTime = GetU32(bytes.data() + 528);
    h.m_nStartLevel = GetU32(bytes.data() + 532);
    const uint32_t nMark = GetU32(bytes.data() + kSaveRandomMarkOffset);
    h.m_nRandomState = GetU32(bytes.data() + kSaveRandomStateOffset);
    if (nMark != kSaveRandomMark && (nMark != 0 || h.m_nRandomState != 0))
        return Refuse(pWhy, SaveCheck::Damaged,
                      "is damaged: its random generator field holds no state this game wrote");
    h.m_bHasRandom = nMark == kSaveRandomMark;
    size_t at = kSaveHeaderSize;
    const struct {
        std::vector<uint8_t>* pBlock;
        const char* sName;
    } blocks[] = {{&pOut->m_ClientData, "client data"},
                  {&pOut->m_Commands, "delayed commands"},
                  {&pOut->m_PlayerInit, "player restart file"},
                  {&pOut->m_PathGraph, "path graph"}};
    for (const auto& b : blocks) {
        if (!ReadBlock(bytes, &at, b.pBlock))
            return Refuse(pWhy, SaveCheck::Damaged,
                          std::string("is damaged: its block of ") + b.sName +
                              " runs past the end of the file");
    }
    // The delayed commands' block holds the manager's stored form to its
    // length, then nothing or the random generator's mark and state.
    const std::vector<uint8_t>& cmds = pOut->m_Commands;
    if (cmds.size() > kMaxSaveCommandsSize)
        return Refuse(pWhy, SaveCheck::Damaged,
                      "is damaged: its block of delayed commands holds " +
                          std::to_string(cmds.size()) + " bytes, more than the " +
                          std::to_string(kMaxSaveCommandsSize) + " a saved game holds");
    size_t nCmdsEnd = 0;
    std::string sCmdsWhy;
    if (!SavedCommandsEnd(cmds.data(), cmds.size(), &nCmdsEnd, &sCmdsWhy))
        return Refuse(pWhy, SaveCheck::Damaged,
                      "is damaged: its block of delayed commands " + sCmdsWhy);
    if (nCmdsEnd > kMaxSavedCommandsPart)
        return Refuse(pWhy, SaveCheck::Damaged,
                      "is damaged: its delayed commands take " + std::to_string(nCmdsEnd) +
                          " bytes, more than the " + std::to_string(kMaxSavedCommandsPart) +
                          " a saved game holds");
    bool bHasRandom = false;
    uint32_t nState = 0;
    if (!ReadRandomState(cmds.data() + nCmdsEnd, cmds.size() - nCmdsEnd, &bHasRandom, &nState) ||
        (bHasRandom && h.m_bHasRandom))
        return Refuse(pWhy, SaveCheck::Damaged,
                      "is damaged: its random generator field holds no state this game wrote");
    if (bHasRandom) {
        h.m_bHasRandom = true;
        h.m_nRandomState = nState;
    }
    if (!pOut->m_PlayerInit.empty() &&
        !CheckPlayerFileBytes(pOut->m_PlayerInit.data(), pOut->m_PlayerInit.size()))
        return Refuse(pWhy, SaveCheck::Damaged,
                      "is damaged: its player restart file is no player file");
    pOut->m_nObjectsAt = at;
    return SaveCheck::Ok;
}

bool CheckPlayerFileBytes(const uint8_t* pData, size_t nLength)
{
    return pData && nLength >= kPlayerFileHeaderSize &&
           (pData[0] | pData[1] << 8) == SAVEGAME_MAGIC;
}

uint32_t MemoryReadStream::Seek(uint32_t nPos)
{
    if (nPos > m_nLength)
        return 1;
    m_nPos = nPos;
    return 0;
}

uint32_t MemoryReadStream::Read(void* pBuffer, uint32_t nBytes)
{
    if (!pBuffer)
        return 0;
    const uint32_t n = std::min(nBytes, m_nLength - m_nPos);
    if (n)
        std::memcpy(pBuffer, m_pData + m_nPos, n);
    m_nPos += n;
    return n;
}

bool ReadDiskFile(EngineServer* pServer, const char* sName, uint32_t nMax,
                  std::vector<uint8_t>* pOut, std::string* pWhy)
{
    auto fail = [pWhy](std::string sWhy) {
        if (pWhy != nullptr)
            *pWhy = std::move(sWhy);
        return false;
    };
    CEngineStream* pStream = nullptr;
    if (!pServer || !pServer->Utility() ||
        pServer->Utility()->OpenDiskFile(sName, "rb", &pStream) != 0 || !pStream)
        return fail("does not exist or cannot be opened");
    const uint32_t nLength = pStream->Length();
    if (nLength > nMax) {
        pStream->Release();
        return fail("holds " + std::to_string(nLength) + " bytes, more than the " +
                    std::to_string(nMax) + " it may hold");
    }
    pOut->resize(nLength);
    const bool bRead = pStream->Read(pOut->data(), nLength) == nLength;
    pStream->Release();
    return bRead || fail("could not be read whole");
}

bool WriteDiskFile(EngineServer* pServer, const char* sName, const std::vector<uint8_t>& bytes)
{
    return pServer && pServer->Utility() &&
           pServer->Utility()->WriteDiskFile(sName, bytes.data(),
                                             static_cast<uint32_t>(bytes.size())) == 0;
}
