#include "MessageBuffer.h"

#include <algorithm>
#include <cstring>

namespace engine {

bool MessageBuffer::Write(const void* pData, uint32_t nBytes)
{
    if (nBytes == 0)
        return true;
    if (pData == nullptr)
        return false;
    const uint64_t end = static_cast<uint64_t>(m_nCursor) + nBytes;
    if (end > m_nCapacity)
        return false;
    // Bytes inside the buffer are overwritten, the rest appended: nothing is
    // zeroed only to be written over.
    const auto* pBytes = static_cast<const uint8_t*>(pData);
    const uint32_t nInside = static_cast<uint32_t>(
        std::min<uint64_t>(nBytes, m_Data.size() - std::min<size_t>(m_nCursor, m_Data.size())));
    if (nInside > 0)
        std::memcpy(m_Data.data() + m_nCursor, pBytes, nInside);
    m_Data.insert(m_Data.end(), pBytes + nInside, pBytes + nBytes);
    m_nCursor = static_cast<uint32_t>(end);
    return true;
}

bool MessageBuffer::WriteU16(uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return Write(b, 2);
}

bool MessageBuffer::WriteU32(uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return Write(b, 4);
}

bool MessageBuffer::WriteF32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return WriteU32(bits);
}

bool MessageBuffer::WriteString(const char* s)
{
    if (s == nullptr)
        s = "";
    const size_t len = std::min<size_t>(std::strlen(s), 0xFFFF);
    const uint64_t end = static_cast<uint64_t>(m_nCursor) + 2 + len;
    if (end > m_nCapacity)
        return false;  // refuse whole, never half a string
    WriteU16(static_cast<uint16_t>(len));
    return Write(s, static_cast<uint32_t>(len));
}

uint32_t MessageBuffer::Read(void* pOut, uint32_t nBytes)
{
    uint8_t* out = static_cast<uint8_t*>(pOut);
    const uint32_t n = std::min(nBytes, BytesLeft());
    if (n < nBytes)
        m_bOverran = true;
    if (n > 0 && out != nullptr)
        std::memcpy(out, m_Data.data() + m_nCursor, n);  // no output: skip
    if (nBytes > n && out != nullptr)
        std::memset(out + n, 0, nBytes - n);
    m_nCursor += n;
    return n;
}

uint8_t MessageBuffer::ReadU8()
{
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}

uint16_t MessageBuffer::ReadU16()
{
    uint8_t b[2];
    Read(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t MessageBuffer::ReadU32()
{
    uint8_t b[4];
    Read(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

float MessageBuffer::ReadF32()
{
    const uint32_t bits = ReadU32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

uint32_t MessageBuffer::ReadString(char* pOut, uint32_t nSize)
{
    const uint32_t len = ReadU16();
    const uint32_t avail = std::min(len, BytesLeft());
    if (avail < len)
        m_bOverran = true;
    const uint32_t keep = nSize == 0 ? 0 : std::min(avail, nSize - 1);
    if (pOut != nullptr && nSize > 0) {
        if (keep > 0)
            std::memcpy(pOut, m_Data.data() + m_nCursor, keep);
        pOut[keep] = 0;
    }
    m_nCursor += avail;  // the whole string is consumed
    return pOut != nullptr ? keep : 0;
}

std::string MessageBuffer::ReadStdString()
{
    const uint32_t len = ReadU16();
    const uint32_t avail = std::min(len, BytesLeft());
    if (avail < len)
        m_bOverran = true;
    if (avail == 0)
        return {};
    std::string s(reinterpret_cast<const char*>(m_Data.data() + m_nCursor), avail);
    m_nCursor += avail;
    return s;
}

}  // namespace engine
