#include "Protocol/JoinProtocol.h"

#include <iterator>

std::string JoinStepName(uint8_t nStep)
{
    static const char* const kNames[] = {"HELLO",      "ACCEPTED",  "STRING_LIST",  "READY",
                                         "FAILED",     "KEEPALIVE", "SEND_TALENTS", "UPLOAD_TALENT",
                                         "TALENT_DEF", "RULES",     "TALENT_NAMES", "DECK_NAMES",
                                         "RESYNC"};
    return nStep < std::size(kNames) ? kNames[nStep] : std::to_string(nStep);
}
