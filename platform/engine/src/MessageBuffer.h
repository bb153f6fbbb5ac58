#pragma once
// A bounded message buffer: fields are written and read in order, little-
// endian, with fixed widths. One cursor serves reads and writes, so a field
// can be overwritten in place after a rewind. Writes that do not fit the
// capacity are refused whole; reads past the end give zero values (and an
// empty string) and never touch memory outside the buffer.
//
// Encoding: byte 1, word 2, dword 4, float 4 (IEEE), string = word length +
// characters (no terminator, at most 65535), vector 3 floats, rotation 4
// floats, object handle dword, sub-message = dword length + bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class MessageBuffer {
public:
    explicit MessageBuffer(uint32_t nCapacity = 0)
        : m_nCapacity(nCapacity)
    {
    }

    uint32_t Capacity() const { return m_nCapacity; }
    uint32_t Length() const { return static_cast<uint32_t>(m_Data.size()); }
    uint32_t Cursor() const { return m_nCursor; }
    uint32_t BytesLeft() const { return Length() - m_nCursor; }
    const std::vector<uint8_t>& Data() const { return m_Data; }

    // True once a read asked for more than was left (since the last Clear).
    bool Overran() const { return m_bOverran; }

    // Room for nBytes (at most the capacity) taken at once, so that writes up
    // to there do not allocate again.
    void Reserve(uint32_t nBytes) { m_Data.reserve(nBytes < m_nCapacity ? nBytes : m_nCapacity); }

    void Rewind() { m_nCursor = 0; }
    void SetCursor(uint32_t n) { m_nCursor = n <= Length() ? n : Length(); }
    // Reads again from byte n as from a fresh buffer (no overrun so far).
    void ReadAgainFrom(uint32_t n)
    {
        SetCursor(n);
        m_bOverran = false;
    }
    void Clear()
    {
        m_Data.clear();
        m_nCursor = 0;
        m_bOverran = false;
    }

    // -> false (nothing written) when the bytes do not fit.
    bool Write(const void* pData, uint32_t nBytes);
    bool WriteU8(uint8_t v) { return Write(&v, 1); }
    bool WriteU16(uint16_t v);
    bool WriteU32(uint32_t v);
    bool WriteF32(float v);
    bool WriteString(const char* s);

    // -> bytes actually read; the rest of the output is zero-filled. A null
    // output skips the bytes.
    uint32_t Read(void* pOut, uint32_t nBytes);
    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    float ReadF32();
    // Reads a whole string; stores at most nSize - 1 characters and a
    // terminator (nothing for nSize 0) -> characters stored.
    uint32_t ReadString(char* pOut, uint32_t nSize);
    std::string ReadStdString();

private:
    std::vector<uint8_t> m_Data;
    uint32_t m_nCapacity;
    uint32_t m_nCursor = 0;
    bool m_bOverran = false;
};

}  // namespace engine
