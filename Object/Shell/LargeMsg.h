#pragma once
// Large messages through the engine: the server side of the chunk form of
// Protocol/LargeMessage.h (layout, limits and reassembly live there, shared
// with the clients).
#include <engine/EngineServer.h>

#include "Protocol/LargeMessage.h"
#include "Protocol/MessageIds.h"

#include <cstdint>
#include <vector>

// Sends a payload to one client (0 = all) with the given id: as one plain
// message while length + 1 stays below 1024 bytes, otherwise deflated in
// chunks of kLargeChunkBytes with id SMSG_LARGE_CHUNK and the delivery flags
// with kLargeChunkFlag set. False when nothing or not everything went out
// (chunks already delivered stay delivered), or when the payload exceeds the
// limits every receiver applies (kLargeMaxPlain, kLargeMaxTotal).
bool SendLargeMessage(EngineServer* pServer, ClientHandle hClient, uint8_t nId, const void* pData,
                      uint32_t nLength, uint32_t dwFlags);

// Takes one CMSG_LARGE_CHUNK message (read from its current position) with
// the rules of TakeLargeChunk.
LargeChunkResult ReadLargeChunk(EngineServer* pServer, MessageHandle hRead, LargeChunkState* pState,
                                uint8_t* pId, LargePlain* pPlain,
                                const LargeMessageGate& gate = {});
