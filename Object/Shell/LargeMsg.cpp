#include "Shell/LargeMsg.h"

namespace {

// A fresh 1024-byte message, or 0.
MessageHandle NewEngineMessage(EngineServer* pServer)
{
    MessageHandle hMsg = 0;
    if (pServer->Utility() == nullptr ||
        pServer->Utility()->NewMessage(&hMsg, kEngineMessageSize) != 0)
        return 0;
    return hMsg;
}

// One message with the bytes, delivered and released -> true when it went out.
bool Deliver(EngineServer* pServer, ClientHandle hClient, uint32_t nId, const void* pData,
             uint32_t nLength, uint32_t dwFlags)
{
    const MessageHandle hMsg = NewEngineMessage(pServer);
    if (hMsg == 0)
        return false;
    bool bSent = pServer->WriteData(hMsg, pData, nLength) == 0;
    bSent = bSent && pServer->DeliverToClient(hMsg, nId, hClient, dwFlags) == 0;
    pServer->ReleaseMessage(hMsg);
    return bSent;
}

}  // namespace

bool SendLargeMessage(EngineServer* pServer, ClientHandle hClient, uint8_t nId, const void* pData,
                      uint32_t nLength, uint32_t dwFlags)
{
    if (pServer == nullptr || (pData == nullptr && nLength != 0))
        return false;
    if (!IsLargePayload(nLength))
        return Deliver(pServer, hClient, nId, pData, nLength, dwFlags);

    std::vector<std::vector<uint8_t>> chunks;
    if (!SplitLargeMessage(nId, pData, nLength, &chunks))
        return false;
    for (const std::vector<uint8_t>& chunk : chunks) {
        if (!Deliver(pServer, hClient, SMSG_LARGE_CHUNK, chunk.data(),
                     static_cast<uint32_t>(chunk.size()), dwFlags | kLargeChunkFlag))
            return false;
    }
    return true;
}

LargeChunkResult ReadLargeChunk(EngineServer* pServer, MessageHandle hRead, LargeChunkState* pState,
                                uint8_t* pId, LargePlain* pPlain, const LargeMessageGate& gate)
{
    if (pServer == nullptr || pState == nullptr) {
        if (pState != nullptr)
            pState->Reset();
        return LargeChunkResult::Dropped;
    }
    std::vector<uint8_t> bytes(pServer->GetMessageBytesLeft(hRead));
    if (!bytes.empty() && pServer->ReadData(hRead, bytes.data(),
                                            static_cast<uint32_t>(bytes.size())) != bytes.size()) {
        pState->Reset();
        return LargeChunkResult::Dropped;
    }
    return TakeLargeChunk(bytes.data(), static_cast<uint32_t>(bytes.size()), CMSG_LARGE_CHUNK,
                          pState, pId, pPlain, nullptr, gate);
}
