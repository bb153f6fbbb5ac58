// Fuzz target: a talent file as the server shell loads it: deciphered with
// the file key, read, and every definition added to the talent table. The
// first byte chooses the form of the rest: 0 the file's bytes as they are
// on disk (the deciphering's checks), any other value a text that is
// enciphered first (so that the reader sees the fuzzed text).
#include "Shell/TalentFiles.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellDefs.h"

#include <EncFile.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr const char* kKey = "tK9#";

// As the shell's callback: kept when the table takes it.
bool AddToTable(CBaseSpellDef* pDef, void*)
{
    return !InsertSpellDef(static_cast<CSpellDef*>(pDef));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    std::vector<uint8_t> file;
    if (pData[0] == 0) {
        file.assign(pData + 1, pData + nSize);
    } else if (encfile::EncipherBuffer(pData + 1, nSize - 1, kKey, &file) != encfile::ENC_OK) {
        return 0;
    }
    std::string sError;
    ReadTalentFile(file.data(), file.size(), kKey, &AddToTable, nullptr, &sError);
    g_SpellDefs.Clear();
    return 0;
}
