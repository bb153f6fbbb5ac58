// Fuzz target: the command bytes a host program sends to the multiplayer
// shell. The parser reads only within the length; an accepted index is
// never negative, and a refusal always says why.
#include "Protocol/HostCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // A copy of exactly nSize bytes, so that a read past the end is caught.
    std::vector<uint8_t> bytes(pData, pData + nSize);
    const HostCommand cmd =
        ParseHostCommand(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(nSize));
    if (cmd.m_nKind == HostCommand::SelectLevel && cmd.m_nIndex < 0)
        std::abort();
    if (cmd.m_nKind == HostCommand::Refused && cmd.m_sError.empty())
        std::abort();
    return 0;
}
