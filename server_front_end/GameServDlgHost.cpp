// The game module's messages to the host, as the handler hands them over:
// status with the player table, level changes and console text.
#include "GameServDlg.h"
#include "Protocol/HostMessages.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kMaxHostText = 1024;
constexpr uint32_t kNameBuffer = 256;

}  // namespace

void CGameServDlg::HandleHostMessage(CEngineMessage* pMessage)
{
    pMessage->Rewind();
    const std::string sLastEngineLine = std::move(m_Shared.m_sLastEngineLine);
    m_Shared.m_sLastEngineLine.clear();
    switch (pMessage->ReadByte()) {
    case HOSTMSG_STATUS: ReadStatus(pMessage); break;
    case HOSTMSG_LEVEL_CHANGING: m_Shared.m_bLevelChanging = true; break;
    case HOSTMSG_LEVEL_STARTED: {
        const StartedWorld world = DecodeStartedWorld(pMessage->ReadDWord());
        m_Shared.m_bLevelChanging = false;
        // No world, or an index beyond any list: no marker.
        m_Shared.m_nCurrentLevel =
            world.m_bNone || world.m_nIndex > static_cast<uint32_t>(INT32_MAX)
                ? -1
                : static_cast<int32_t>(world.m_nIndex);
        m_Shared.m_bNoWorld = world.m_bNone;
        NoteStartProgress();
        break;
    }
    case HOSTMSG_CONSOLE_TEXT: {
        char sText[kMaxHostText + 1] = {};
        pMessage->ReadString(sText, sizeof sText);
        const bool bAlsoOnEngineConsole =
            pMessage->BytesLeft() > 0 && pMessage->ReadByte() == kAlsoOnEngineConsole;
        // The game prints some lines on the engine's console and sends them
        // to the host as well, marked so: such a copy of the engine's line
        // that just came is not shown twice. Any other line is shown.
        if (!(bAlsoOnEngineConsole && sLastEngineLine == sText))
            m_Shared.m_ConsoleQueue.emplace_back(sText);
        break;
    }
    default: break;
    }
}

void CGameServDlg::ReadStatus(CEngineMessage* pMessage)
{
    m_Shared.m_fLevelTime = pMessage->ReadFloat();
    m_Shared.m_fLevelProgress = pMessage->ReadFloat();
    if (pMessage->ReadByte() == 0)
        return;  // no list: the table stays as it was
    m_Shared.m_bNewPlayerTable = true;
    int n = 0;
    while (n < kMaxPlayerRecords && pMessage->BytesLeft() > 0 && pMessage->ReadByte() != 0) {
        PlayerRecord& r = m_Shared.m_Players[n];
        r = PlayerRecord();
        r.m_nClient = static_cast<int32_t>(pMessage->ReadDWord());
        char sName[kNameBuffer] = {};
        pMessage->ReadString(sName, sizeof sName);
        const size_t nName = std::min(std::strlen(sName), kMaxPlayerName);
        std::memcpy(r.m_sName, sName, nName);
        r.m_sName[nName] = 0;
        r.m_fPing = pMessage->ReadFloat();
        r.m_nFrags = static_cast<int16_t>(pMessage->ReadWord());
        r.m_nScore = static_cast<int16_t>(pMessage->ReadWord());
        ++n;
    }
    if (n < kMaxPlayerRecords)
        m_Shared.m_Players[n].m_nClient = -1;
}
