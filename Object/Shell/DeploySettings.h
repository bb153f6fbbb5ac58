#pragma once
// The deployment's secret settings: the values that the server shares with
// its clients and with the tools that prepare its data files, and that
// therefore are not part of the program.
//
// They are read from a plain attribute file (the text format of ButeMgr),
// by default "..\ServerKeys.txt", section "Keys":
//
//   [Keys]
//   ChecksumFactor  = <integer>    weight factor of the talent integrity checksum
//   TransformMul0   = <0-255>      talent integrity: multiplier of character k
//   ...                            (k = 0..7) for every talent key not listed
//   TransformMul7   = <0-255>      below
//   TransformAdd0   = <0-255>      ... and the addend of character k
//   ...
//   TransformAdd7   = <0-255>
//   ListedMul0..7   = <0-255>      the same two sets for the listed talents
//   ListedAdd0..7   = <0-255>
//   ListedKey0      = "<talent key>"   the thirteen talent keys that use the
//   ...                                listed set (exact, case matters)
//   ListedKey12     = "<talent key>"
//   FileKey0..3     = <0-255>      the four bytes of the key of the
//                                  enciphered data files
//   GameSpyKey      = "<6 chars>"  optional: the key under which the GameSpy
//                                  master knows the game (six printable
//                                  characters)
//
// Every other key must be present and every byte value within 0..255; a file
// that misses one is refused as a whole, with a message naming the key. A
// malformed GameSpyKey counts as absent (and is flagged); its value is never
// part of a message.
#include <cstdint>
#include <cstddef>
#include <string>

class CDeploySettings {
public:
    static constexpr const char* kDefaultPath = "..\\ServerKeys.txt";
    static constexpr const char* kSection = "Keys";
    static constexpr int kNumListedKeys = 13;
    static constexpr int kNumTransforms = 8;
    static constexpr int kFileKeyLength = 4;
    static constexpr size_t kGameSpyKeyLength = 6;

    // Reads the settings from `pszPath` (the file layer maps backslash paths).
    // On failure the object is left unchanged, false is returned and
    // GetLastError() tells why.
    bool Load(const char* pszPath);
    bool IsLoaded() const { return m_bLoaded; }
    const std::string& GetLastError() const { return m_sError; }

    // True when `pszSpellKey` is one of the thirteen listed talent keys.
    bool IsListedKey(const char* pszSpellKey) const;

    uint32_t m_nChecksumFactor = 0;
    // [0]: every talent not listed; [1]: the listed talents.
    uint8_t m_Mul[2][kNumTransforms] = {};
    uint8_t m_Add[2][kNumTransforms] = {};
    std::string m_ListedKeys[kNumListedKeys];
    uint8_t m_FileKey[kFileKeyLength] = {};
    std::string m_sGameSpyKey;            // empty when absent or malformed
    bool m_bGameSpyKeyMalformed = false;  // present but not six printable characters

private:
    bool m_bLoaded = false;
    std::string m_sError;
};

// A usable GameSpy key: exactly six characters from "!" to "~".
bool IsValidGameSpyKey(const std::string& sKey);

// The module's settings. The first call loads them from the default path
// unless LoadDeploySettings was called before; returns nullptr while no
// settings could be loaded (the talent integrity check then fails).
const CDeploySettings* GetDeploySettings();
// Why GetDeploySettings has none: the settings file's path as it was tried
// and the reason; empty while settings are loaded.
std::string DeploySettingsError();
// Loads the module's settings from an explicit path (tools, tests, a shell
// that knows better). On failure the previous settings stay.
bool LoadDeploySettings(const char* pszPath, std::string* pError = nullptr);
