#pragma once
// What the module's fuzz targets that run objects share: one in-process
// engine for the whole run with the module connected to it through its
// entry points (as the server program connects the loaded module), and an
// engine stream over bytes in memory.
#include "Module/EngineInterface.h"
#include "Module/ModuleExports.h"

#include <engine/Engine.h>
#include <engine/ModuleLoader.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz_world {

// The engine with the module connected; made on first use.
inline engine::Engine& TheEngine()
{
    static engine::Engine* s_pEngine = [] {
        auto* pEngine = new engine::Engine;
        const engine::ModuleExports exports{&SetInstanceHandle, &ObjectDLLSetup,
                                            &GetServerShellVersion, &GetServerShellFunctions};
        engine::ModuleInfo info;
        std::string sError;
        if (engine::ConnectModule(*pEngine, exports, &info, &sError) != 0)
            std::abort();
        return pEngine;
    }();
    return *s_pEngine;
}

// Drops what the engine keeps for tests to look at (console lines, captured
// messages), which would otherwise grow over a long campaign.
inline void ForgetCaptures(engine::Engine& e)
{
    e.ClearConsoleLines();
    e.ClearCaptures();
}

// A read/write stream over a byte vector (released with Release).
class MemoryStream final : public CEngineStream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes)
        : m_Bytes(std::move(bytes))
    {
    }
    uint32_t Length() override { return static_cast<uint32_t>(m_Bytes.size()); }
    uint32_t Tell() override { return m_nPos; }
    uint32_t Seek(uint32_t nPos) override
    {
        if (nPos > m_Bytes.size())
            return 1;
        m_nPos = nPos;
        return 0;
    }
    uint32_t Read(void* pBuffer, uint32_t nBytes) override
    {
        const uint32_t n = std::min<uint32_t>(nBytes, Length() - m_nPos);
        if (n > 0)
            std::memcpy(pBuffer, m_Bytes.data() + m_nPos, n);
        m_nPos += n;
        return n;
    }
    uint32_t Write(const void* pData, uint32_t nBytes) override
    {
        const auto* p = static_cast<const uint8_t*>(pData);
        if (m_nPos + nBytes > m_Bytes.size())
            m_Bytes.resize(m_nPos + nBytes);
        std::memcpy(m_Bytes.data() + m_nPos, p, nBytes);
        m_nPos += nBytes;
        return nBytes;
    }
    void Release() override { delete this; }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
    uint32_t m_nPos = 0;
};

}  // namespace fuzz_world
