#include "Multiplayer/StringTable.h"

#include "Module/EngineInterface.h"
#include "Protocol/MessageIds.h"
#include "Protocol/NetGameMessages.h"
#include "Protocol/WireBytes.h"
#include "Shell/ServerShell.h"

#include <cstring>

namespace {
constexpr size_t kMinEnteredLength = 3;
constexpr uint32_t kEntryFlags = 0x80;
}  // namespace

uint16_t CStringTableServer::GetStringId(const char* sName)
{
    if (sName == nullptr)
        return STRTAB_NONE;
    const auto it = m_Ids.find(sName);
    if (it != m_Ids.end())
        return it->second;
    const size_t nLength = std::strlen(sName);
    if (nLength < kMinEnteredLength || m_Names.size() >= kMaxStringTableEntries)
        return STRTAB_NONE;

    const uint16_t nId = static_cast<uint16_t>(m_Names.size());
    EngineServer* e = g_pEngine;
    MessageHandle hMsg = 0;
    if (e == nullptr || e->Utility() == nullptr ||
        e->Utility()->NewMessage(&hMsg, static_cast<uint32_t>(nLength) + 10) != 0 || hMsg == 0)
        return STRTAB_NONE;
    const bool bWritten = e->WriteWord(hMsg, nId) == 0 && e->WriteString(hMsg, sName) == 0;
    if (bWritten) {
        m_Ids.emplace(sName, nId);
        m_Names.emplace_back(sName);
        e->DeliverToClient(hMsg, SMSG_STRING_ENTRY, 0, kEntryFlags);
    }
    e->ReleaseMessage(hMsg);
    return bWritten ? nId : STRTAB_NONE;
}

std::vector<uint8_t> CStringTableServer::TablePayload() const
{
    ByteWriter out;
    out.U16(static_cast<uint16_t>(m_Names.size()));
    for (size_t i = 0; i < m_Names.size(); ++i) {
        out.U16(static_cast<uint16_t>(i));
        out.String(m_Names[i]);
    }
    return out.Bytes();
}

bool CStringTableServer::SendTable(ClientHandle hClient) const
{
    if (g_pServerShell == nullptr || hClient == 0)
        return false;
    const std::vector<uint8_t> payload = TablePayload();
    return g_pServerShell->SendLargeMessage(hClient, SMSG_STRING_TABLE, payload.data(),
                                            static_cast<uint32_t>(payload.size()), kEntryFlags);
}

void CStringTableServer::Clear()
{
    m_Ids.clear();
    m_Names.clear();
}
