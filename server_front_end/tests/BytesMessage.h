#pragma once
// A host message over bytes, read the engine's way (little-endian numbers,
// strings as a 16-bit length and the characters; past the end zeros and
// empty strings): the scripted server library's messages and the fuzz
// target's input.
#include <engine/ServerLibrary.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

class BytesMessage final : public CEngineMessage {
public:
    explicit BytesMessage(std::vector<uint8_t> bytes)
        : m_Bytes(std::move(bytes))
    {
    }
    void Rewind() override { m_nAt = 0; }
    uint8_t ReadByte() override { return static_cast<uint8_t>(Read(1)); }
    uint16_t ReadWord() override { return static_cast<uint16_t>(Read(2)); }
    uint32_t ReadDWord() override { return static_cast<uint32_t>(Read(4)); }
    float ReadFloat() override
    {
        const uint32_t v = ReadDWord();
        float f = 0.0f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    uint32_t ReadString(char* sBuffer, uint32_t nSize) override
    {
        const uint32_t nLength = std::min<uint32_t>(ReadWord(), BytesLeft());
        const uint32_t nKeep = nSize == 0 ? 0 : std::min(nLength, nSize - 1);
        if (nSize > 0) {
            std::memcpy(sBuffer, m_Bytes.data() + m_nAt, nKeep);
            sBuffer[nKeep] = 0;
        }
        m_nAt += nLength;
        return nKeep;
    }
    uint32_t BytesLeft() override { return static_cast<uint32_t>(m_Bytes.size() - m_nAt); }

private:
    uint64_t Read(size_t n)
    {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t b = m_nAt < m_Bytes.size() ? m_Bytes[m_nAt] : 0;
            if (m_nAt < m_Bytes.size())
                ++m_nAt;
            v |= b << (8 * i);
        }
        return v;
    }
    std::vector<uint8_t> m_Bytes;
    size_t m_nAt = 0;
};
