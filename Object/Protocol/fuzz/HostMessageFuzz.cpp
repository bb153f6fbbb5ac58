// Fuzz target: the host messages a host program reads. The reader stays
// within the length, and a message it accepts reads back the same after
// being written again.
#include "Protocol/HostMessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // A copy of exactly nSize bytes, so that a read past the end is caught.
    std::vector<uint8_t> bytes(pData, pData + nSize);
    HostMessage msg;
    std::string sError;
    if (!DecodeHostMessage(bytes.empty() ? nullptr : bytes.data(), nSize, &msg, &sError)) {
        if (sError.empty())
            std::abort();
        return 0;
    }
    const std::vector<uint8_t> again = EncodeHostMessage(msg);
    HostMessage back;
    if (!DecodeHostMessage(again.data(), again.size(), &back) || EncodeHostMessage(back) != again)
        std::abort();
    return 0;
}
