#pragma once
// The talent files and the client-effect groups the server shell loads at
// start-up, and the fixed list of the built-in talent keys.
//
// Talent files: every ".ENC" file of the engine's "Talents" folder,
// "TALENTDEFS.ENC" among them, enciphered with the deployment's file key;
// their definitions fill the talent table (CServerShell::LoadTalentFiles).
//
// Effect groups: the binary file "..\clientfx.fxf" names the client effects
// and, per effect, the asset files it uses; the server keeps per group its
// name, its duration (the latest end time of its items) and the files to
// cache. The file's layout is in ClientFxFormat.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CBaseSpellDef;

// What reading one talent file gave.
enum ETalentFileResult {
    TALENTFILE_READ,      // every definition of the text was read
    TALENTFILE_DAMAGED,   // the bytes do not decipher (nothing read)
    TALENTFILE_BAD_TEXT,  // the text does not parse (definitions before the error were handed over)
};

// Deciphers a talent file's bytes with the file key text and reads the
// definitions of its text (CSpellDef objects), handing each to the
// callback, which returns true when it does not keep the definition. On a
// failure *pError holds the reason.
typedef bool (*TalentFileCallback)(CBaseSpellDef* pDef, void* pUser);
ETalentFileResult ReadTalentFile(const uint8_t* pCipher, size_t nLength, const char* sKey,
                                 TalentFileCallback pfnCallback, void* pUser, std::string* pError);

// The built-in talent keys, in their fixed order (one key appears twice).
constexpr int kNumRetailTalentKeys = 88;
extern const char* const s_RetailTalentKeys[kNumRetailTalentKeys];
// True when the key is one of the built-in talents (exact comparison).
bool IsRetailTalentKey(const char* sKey);

// Where the shell finds its talent files and effect groups.
constexpr const char* kTalentFolder = "Talents";
constexpr const char* kMainTalentFile = "TALENTDEFS.ENC";
constexpr const char* kClientFxFile = "..\\clientfx.fxf";
// Room for the deciphered text beyond the file's own length.
constexpr size_t kTalentTextSlack = 20000;
// The largest talent file the loader reads.
constexpr uint32_t kMaxTalentFileBytes = 16u << 20;

// One file to cache for an effect group.
struct ClientFxCacheItem {
    int32_t m_nType = 0;  // PRELOAD_MODEL, PRELOAD_SPRITE or PRELOAD_SOUND
    char m_sFile[128] = {};
};

// One named effect group.
struct ClientFxGroup {
    char m_sName[64] = {};                   // at most 63 characters; longer names are cut
    float m_fDuration = 0.0f;                // the largest end time of its items
    std::vector<ClientFxCacheItem> m_Items;  // in file order
};

// Bounds of the effect-group reader: a file that announces more stops the
// read there, keeping what was read before.
constexpr uint32_t kMaxClientFxGroups = 4096;
constexpr uint32_t kMaxClientFxItems = 1024;  // per group
constexpr uint32_t kMaxClientFxParams = 256;  // per item
constexpr size_t kMaxClientFxFileBytes = 64u << 20;

// The groups of the last load, in file order.
extern std::vector<ClientFxGroup> s_ClientFxGroups;

// Reads the groups of an effect-group file held in memory; the parameter
// names that cache a sound depend on the game kind. Every group read in
// full is appended to *pGroups; a file that ends early, or announces more
// than the bounds allow, ends the read there (false, with the reason).
bool ReadClientFxGroups(const uint8_t* pData, size_t nLength, bool bMultiplayer,
                        std::vector<ClientFxGroup>* pGroups, std::string* pError);

// The named group's duration (names compared without regard to case), 0.0
// when there is no such group.
float GetClientFxDuration(const char* sGroup);

// Splits a resource text "TYP|file" (longer than 4 characters, the bar
// fourth) into its three-letter type and the file -> false when it is not
// one.
bool SplitResourceText(const char* sText, char (&sType)[4], const char** ppFile);
