#pragma once
// Message payloads as bytes, written and read field by field in the engine's
// message encoding (little-endian): byte 1, word 2, dword 4, float 4 (IEEE),
// string = word length + characters without terminator. Reads past the end
// give zero values (and an empty string) and set Overran(); a block is read
// only into a buffer whose size the caller gives.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ByteWriter {
public:
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    uint32_t Length() const { return static_cast<uint32_t>(m_Bytes.size()); }

    void U8(uint8_t v) { m_Bytes.push_back(v); }
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void F32(float f)
    {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Data(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_Bytes.insert(m_Bytes.end(), b, b + n);
    }
    // Longer strings are cut at 65535 characters (the word length).
    void String(const std::string& s)
    {
        const size_t n = s.size() < 0xFFFF ? s.size() : 0xFFFF;
        U16(static_cast<uint16_t>(n));
        Data(s.data(), n);
    }

private:
    std::vector<uint8_t> m_Bytes;
};

class ByteReader {
public:
    ByteReader(const uint8_t* p, size_t n)
        : m_p(p),
          m_n(n)
    {
    }
    explicit ByteReader(const std::vector<uint8_t>& v)
        : ByteReader(v.data(), v.size())
    {
    }

    size_t Left() const { return m_n - m_at; }
    // Whether a field of n bytes announced by the message is there: a
    // reader checks an announced length with this before it sizes anything.
    bool HasLeft(uint64_t n) const { return n <= Left(); }
    bool Overran() const { return m_bOverran; }

    // Reads n bytes into the buffer of nSize bytes at pOut. -> false when
    // fewer than n bytes are left or n passes the buffer: then nothing is
    // copied, the buffer is zeroed, the rest of the message is passed over
    // and Overran() is set.
    bool Data(void* pOut, size_t nSize, size_t n)
    {
        if (n > Left() || n > nSize || (pOut == nullptr && n > 0)) {
            m_bOverran = true;
            if (pOut != nullptr && nSize > 0)
                std::memset(pOut, 0, nSize);
            m_at = m_n;
            return false;
        }
        if (n > 0)
            std::memcpy(pOut, m_p + m_at, n);
        m_at += n;
        return true;
    }
    // Passes over n bytes -> false (the rest passed over, Overran() set) when
    // fewer are left.
    bool Skip(size_t n)
    {
        if (n > Left()) {
            m_bOverran = true;
            m_at = m_n;
            return false;
        }
        m_at += n;
        return true;
    }
    uint8_t U8()
    {
        uint8_t b[1];
        Data(b, sizeof b, 1);
        return b[0];
    }
    uint16_t U16()
    {
        uint8_t b[2];
        Data(b, sizeof b, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    uint32_t U32()
    {
        uint8_t b[4];
        Data(b, sizeof b, 4);
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    float F32()
    {
        const uint32_t v = U32();
        float f = 0.0f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    std::string String()
    {
        const uint16_t n = U16();
        if (!HasLeft(n)) {
            Skip(n);  // a length past the end: overrun, nothing copied
            return std::string();
        }
        std::string s(n, '\0');
        Data(s.data(), s.size(), n);
        return s;
    }
    // A NUL-terminated string (the rest when no terminator follows).
    std::string CString()
    {
        const void* pEnd = std::memchr(m_p + m_at, 0, Left());
        const size_t n =
            pEnd != nullptr ? static_cast<const uint8_t*>(pEnd) - (m_p + m_at) : Left();
        std::string s(reinterpret_cast<const char*>(m_p + m_at), n);
        m_at += pEnd != nullptr ? n + 1 : n;
        return s;
    }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_at = 0;
    bool m_bOverran = false;
};
