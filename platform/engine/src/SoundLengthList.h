#pragma once
// The deployment's list of sound lengths: a plain text file
// "SoundLengths.txt" at the top of a resource folder that tells the engine
// how long each sound file plays, so that GetSoundLength and the end of a
// sound that does not loop work in runs as SetSoundLength makes them work in
// tests. The engine reads the first list its resource folders hold when a
// length is first needed; lengths set by the host side win over the list.
//
// Format, one entry per line:
//
//     # a comment
//     Sounds\Ambient\drip.wav   1.25
//
// - the sound file as the module names it (backslashes kept; compared
//   without regard to case), then blanks or tabs, then its length in
//   seconds: a decimal number from 0 to 86400;
// - the file is everything before the last blank-separated word, so it may
//   hold blanks; blank lines and lines whose first non-blank character is
//   '#' are skipped; a trailing '\r' is ignored;
// - a line longer than 1023 characters, without a length, with a length that
//   is not a number in range or with an empty or too long (over 259
//   characters) file is bad: it is reported ("<list>:<line>: <reason>") and
//   skipped, and reading goes on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

constexpr const char* kSoundLengthListFile = "SoundLengths.txt";
constexpr size_t kSoundLengthLineMax = 1023;
constexpr size_t kSoundLengthFileMax = 259;
constexpr float kSoundLengthMaxSeconds = 86400.0f;

struct SoundLengthEntry {
    std::string m_sFile;
    float m_fSeconds = 0.0f;
};

// Reads a whole list held in memory: the good entries in file order (a file
// listed twice keeps both; the later one wins when applied) and one error
// text per bad line, naming sName and the line number.
void ReadSoundLengthList(const char* sName, const uint8_t* pData, size_t nLength,
                         std::vector<SoundLengthEntry>* pEntries,
                         std::vector<std::string>* pErrors);

}  // namespace engine
