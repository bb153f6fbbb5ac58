#pragma once
// What the WON stand-in recorded, and the switches tests set: the newest
// calls with their arguments, every data object passed with its type and
// bytes, the results each function returns and the start/stop counts.
//
// The module calls the directory at every join, leave and renewal for as
// long as a server runs, so the stand-in keeps only the newest kKeptCalls
// calls (a server's memory does not grow with the joins it served) and a
// count of them all.
//
// The stand-in checks each data object's length by its type (1: the game
// record, 60 bytes; 2: the player list, 4 + 68 n; 3: the rules blob, 36)
// and fails a directory call that carries a wrong one with a recorded error.
#include "won/WONAPI.h"

#include <cstdint>
#include <string>
#include <vector>

namespace won_standin {

struct DataObject {
    uint32_t m_nType = 0;  // the 4-byte type, little-endian
    std::vector<uint8_t> m_Bytes;
};

struct Call {
    std::string m_sFunction;  // "WONDirAddServiceA", ...
    std::vector<WONIPAddress> m_Servers;
    std::string m_sPath, m_sName, m_sDisplayName;
    WONIPAddress m_Address{};
    uint32_t m_nLifespan = 0;
    uint32_t m_nTimeoutMs = 0;
    // The remaining words as passed, in order (auth handle, flags, counts,
    // completion handle as 0 or 1).
    std::vector<int64_t> m_Words;
    std::vector<DataObject> m_Objects;
    WONError m_nResult = 0;
    std::string m_sError;  // why the stand-in failed the call, or empty
};

// The most calls kept: the oldest goes when a call past them comes.
constexpr size_t kKeptCalls = 64;

// Forgets every call and handle, sets every result back to success and
// the counts to 0.
void Reset();
// The calls kept, oldest first.
std::vector<Call> Calls();
// The calls made since the last Reset, those no longer kept included.
uint64_t CallCount();
// The calls of one function, in order.
std::vector<Call> CallsOf(const std::string& sFunction);
// The result the directory function of that name returns from now on.
void SetResult(const std::string& sFunction, WONError nResult);
// When set, WONDataObjectCreate fails (returns 0).
void SetCreateFails(bool bFails);
int InitializeCount();
int TerminateCount();
// Data objects and directory entities not closed yet.
int OpenObjects();

// The bytes of a little-endian 32-bit word at nOffset.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t nOffset);

}  // namespace won_standin
