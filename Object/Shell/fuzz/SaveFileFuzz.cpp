// Fuzz target of the saved-game and player-file readers: the whole-file
// check a load runs before the running world changes (header, checksum,
// blocks, world name, the delayed commands of block 2 and the random
// generator after them, the player file of block 3, the path graph of block
// 4) and the engine's check
// of the object data, on any bytes. Also a player file on its own. Nothing
// may crash, read out of bounds or allocate without bound; a file the
// checks pass must give blocks that lie inside it.
#include "AI/PathMgr.h"
#include "Module/ClassRegistry.h"
#include "Shell/SaveFiles.h"

#include <engine/Engine.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// One engine with the module's classes, for the object stream check.
engine::Engine& CheckEngine()
{
    static engine::Engine* s_pEngine = [] {
        auto* p = new engine::Engine();
        int nCount = 0;
        ClassRecord** ppRecords = BuildClassRecordArray(GetClassListHead(), &nCount);
        p->RegisterClasses(ppRecords, nCount);
        delete[] ppRecords;
        p->SetConsoleEcho(false);
        return p;
    }();
    return *s_pEngine;
}

void CheckObjects(const uint8_t* pData, size_t nLength)
{
    MemoryReadStream stream(pData, nLength);
    ClassHandle hClientClass = 0;
    const uint32_t nCheck = CheckEngine().Utility()->CheckObjectStream(&stream, &hClientClass);
    // The client's player class is named only for a stream that passed, and
    // it is a class the engine knows.
    if (hClientClass != 0 &&
        (nCheck != 0 || *CheckEngine().GetClassName(hClientClass) == '\0'))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::vector<uint8_t> bytes(pData, pData + nSize);
    CheckedSave save;
    if (CheckSaveBytes(bytes, &save) == SaveCheck::Ok) {
        // What passed must lie inside the file.
        if (save.m_nObjectsAt > bytes.size() || save.m_Header.m_sWorld.empty() ||
            save.m_Header.m_sWorld.size() > 255)
            std::abort();
        CheckObjects(bytes.data() + save.m_nObjectsAt, bytes.size() - save.m_nObjectsAt);
        if (!save.m_PlayerInit.empty()) {
            if (!CheckPlayerFileBytes(save.m_PlayerInit.data(), save.m_PlayerInit.size()))
                std::abort();  // block 3 is checked as a player file
            CheckObjects(save.m_PlayerInit.data() + kPlayerFileHeaderSize,
                         save.m_PlayerInit.size() - kPlayerFileHeaderSize);
        }
        // Block 4, the path graph: a block the check passes is restored
        // whole, within the manager's caps.
        static CPathMgr s_Graph;
        if (s_Graph.CheckGraph(save.m_PathGraph.data(), save.m_PathGraph.size())) {
            if (!s_Graph.RestoreGraph(save.m_PathGraph.data(), save.m_PathGraph.size()) ||
                static_cast<uint32_t>(s_Graph.GetNodeCount()) > s_Graph.GetMaxNodes() ||
                s_Graph.GetEdgeCount() > s_Graph.GetMaxEdges())
                std::abort();
        }
    }
    if (CheckPlayerFileBytes(pData, nSize))
        CheckObjects(pData + kPlayerFileHeaderSize, nSize - kPlayerFileHeaderSize);
    return 0;
}
