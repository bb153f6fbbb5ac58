#include "Framework/SavedText.h"

#include "Module/EngineInterface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

std::string ReadSavedString(MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return {};
    // A text never holds more characters than its length word counts
    // (0xFFFF at most) nor than the record has bytes left, so that many
    // bytes and a terminator keep it whole.
    const uint32_t nMost = std::min<uint32_t>(g_pEngine->GetMessageBytesLeft(hRead), 0xFFFF);
    std::vector<char> sText(static_cast<size_t>(nMost) + 1, '\0');
    const uint32_t nKept =
        g_pEngine->ReadString(hRead, sText.data(), static_cast<uint32_t>(sText.size()));
    return std::string(sText.data(), strnlen(sText.data(), nKept));
}

CString ReadSavedCString(MessageHandle hRead)
{
    return CString(ReadSavedString(hRead).c_str());
}
