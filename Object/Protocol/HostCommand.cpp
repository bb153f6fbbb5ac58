#include "Protocol/HostCommand.h"

HostCommand ParseHostCommand(const uint8_t* pData, uint32_t nLength)
{
    HostCommand cmd;
    if (pData == nullptr || nLength == 0)
        return cmd;
    if (pData[0] == HOSTCMD_NEXT_LEVEL) {
        cmd.m_nKind = HostCommand::NextLevel;
        return cmd;
    }
    if (pData[0] != HOSTCMD_SELECT_LEVEL)
        return cmd;
    cmd.m_nKind = HostCommand::Refused;
    int64_t nValue = 0;
    uint32_t nDigits = 0;
    for (uint32_t i = 1; i < nLength && pData[i] != 0; ++i) {
        const uint8_t c = pData[i];
        if (c < '0' || c > '9') {
            cmd.m_sError = "the level index holds a character that is not a digit";
            return cmd;
        }
        nValue = nValue * 10 + (c - '0');
        if (nValue > INT32_MAX) {
            cmd.m_sError = "the level index is too large";
            return cmd;
        }
        ++nDigits;
    }
    if (nDigits == 0) {
        cmd.m_sError = "no level index";
        return cmd;
    }
    cmd.m_nKind = HostCommand::SelectLevel;
    cmd.m_nIndex = static_cast<int32_t>(nValue);
    return cmd;
}
