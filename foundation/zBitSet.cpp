#include "zBitSet.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

zBitSet::zBitSet()
    : zErrHandling(&g_zBitSetErrors),
      m_nBits(32),
      m_nInline(0)
{
}

zBitSet::zBitSet(const zBitSet& other)
    : zErrHandling(&g_zBitSetErrors),
      m_nBits(32),
      m_nInline(0)
{
    *this = other;
}

zBitSet::~zBitSet()
{
    FreeStorage();
}

void zBitSet::FreeStorage()
{
    if (m_nBits != 32)
        std::free(m_pWords);
    m_nBits = 32;
    m_nInline = 0;
}

void zBitSet::ClearAll()
{
    std::memset(Words(), 0, m_nBits / 8);
}

bool zBitSet::Resize(uint32_t n)
{
    uint64_t nWords = (static_cast<uint64_t>(n) + 31) / 32;
    if (nWords <= m_nBits / 32)
        return true;
    uint32_t* p =
        static_cast<uint32_t*>(std::calloc(static_cast<size_t>(nWords), sizeof(uint32_t)));
    if (!p) {
        Raise(ZMSG_NOMEM, ZERR_NOMEM);
        return false;
    }
    std::memcpy(p, Words(), m_nBits / 8);
    FreeStorage();
    m_pWords = p;
    m_nBits = static_cast<uint32_t>(nWords * 32);
    return true;
}

void zBitSet::GrowAndSet(uint32_t bit)
{
    if (bit == UINT32_MAX) {
        Raise(ZMSG_RANGE, ZERR_RANGE);
        return;
    }
    if (Resize(bit + 1))
        Set(bit);
}

zBitSet& zBitSet::operator=(const zBitSet& other)
{
    if (this == &other)
        return *this;
    if (m_nBits != other.m_nBits) {
        FreeStorage();
        if (other.m_nBits > 32) {
            uint32_t* p = static_cast<uint32_t*>(std::malloc(other.m_nBits / 8));
            if (!p) {
                Raise(ZMSG_NOMEM, ZERR_NOMEM);
                return *this;  // stays an empty 32-bit set
            }
            m_pWords = p;
            m_nBits = other.m_nBits;
        }
    }
    std::memcpy(Words(), other.Words(), m_nBits / 8);
    return *this;
}

namespace {

// Reads decimal digits at *pp into *pValue; false when the number exceeds
// zBitSet::kMaxTextBit.
bool ReadBitNumber(const char** pp, uint32_t* pValue)
{
    const char* p = *pp;
    uint32_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + static_cast<uint32_t>(*p - '0');
        if (v > zBitSet::kMaxTextBit)
            return false;
        ++p;
    }
    *pp = p;
    *pValue = v;
    return true;
}

}  // namespace

// Text of a list: numbers separated by spaces and at most one "," or "-"
// each; "a-b" also sets the bits between a and b.
zBitSet::zBitSet(const char* text, uint32_t nMinSize)
    : zErrHandling(&g_zBitSetErrors),
      m_nBits(32),
      m_nInline(0)
{
    if (nMinSize == 0)
        nMinSize = 32;
    if (!text) {
        Raise(ZMSG_NULLPTR, ZERR_INVAL);
        return;
    }
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == 0) {
        Resize(nMinSize);
        return;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        Raise(ZMSG_BADARG, ZERR_INVAL);
        return;
    }

    // First pass: check the form and find the largest number.
    const char* start = p;
    uint32_t nMax = 0;
    for (;;) {
        uint32_t v;
        if (!ReadBitNumber(&p, &v)) {
            Raise(ZMSG_BADARG, ZERR_INVAL);
            return;
        }
        if (v > nMax)
            nMax = v;
        int nSeparators = 0;
        for (;;) {
            if (*p == ' ') {
                ++p;
            } else if (*p == ',' || *p == '-') {
                if (++nSeparators > 1) {
                    Raise(ZMSG_BADARG, ZERR_INVAL);
                    return;
                }
                ++p;
            } else {
                break;
            }
        }
        if (*p == 0)
            break;
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            Raise(ZMSG_BADARG, ZERR_INVAL);
            return;
        }
    }

    if (!Resize(nMinSize > nMax + 1 ? nMinSize : nMax + 1))
        return;

    // Second pass: set the bits.
    p = start;
    uint32_t nPrev = 0;
    bool bRange = false;
    while (*p) {
        uint32_t v = 0;
        ReadBitNumber(&p, &v);
        if (bRange) {
            uint32_t lo = nPrev < v ? nPrev : v;
            uint32_t hi = nPrev < v ? v : nPrev;
            for (uint32_t b = lo + 1; b <= hi; ++b)
                Set(b);
        } else {
            Set(v);
        }
        bRange = false;
        while (*p == ' ' || *p == ',' || *p == '-') {
            if (*p == '-')
                bRange = true;
            ++p;
        }
        nPrev = v;
    }
}

std::ostream& operator<<(std::ostream& out, const zBitSet& set)
{
    out << '[';
    bool bFirst = true;
    for (uint32_t w = 0; w < set.BitCount() / 32; ++w) {
        uint32_t word = set.Word(w);
        for (uint32_t b = 0; word && b < 32; ++b) {
            if (word & (1u << b)) {
                if (!bFirst)
                    out << ' ';
                out << (w * 32 + b);
                bFirst = false;
                word &= ~(1u << b);
            }
        }
    }
    out << ']';
    return out;
}

namespace {

// Reads one unsigned decimal number from the stream, limited to
// zBitSet::kMaxTextBit; false (stream failed) otherwise.
bool ReadStreamBit(std::istream& in, uint32_t* pValue)
{
    in >> std::ws;
    int c = in.peek();
    if (c == std::char_traits<char>::eof() || !std::isdigit(c)) {
        in.setstate(std::ios::failbit);
        return false;
    }
    uint32_t v = 0;
    while ((c = in.peek()) != std::char_traits<char>::eof() && std::isdigit(c)) {
        in.get();
        v = v * 10 + static_cast<uint32_t>(c - '0');
        if (v > zBitSet::kMaxTextBit) {
            in.setstate(std::ios::failbit);
            return false;
        }
    }
    *pValue = v;
    return true;
}

bool SetReadBit(zBitSet& set, uint32_t bit)
{
    if (bit >= set.BitCount() && !set.Resize(bit + 1))
        return false;
    set.Set(bit);
    return true;
}

}  // namespace

std::istream& operator>>(std::istream& in, zBitSet& set)
{
    char c;
    if (!(in >> c))
        return in;
    if (c != '[') {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            in.setstate(std::ios::failbit);
            return in;
        }
        in.putback(c);
        uint32_t v;
        if (ReadStreamBit(in, &v) && !SetReadBit(set, v))
            in.setstate(std::ios::failbit);
        return in;
    }

    in >> std::ws;
    if (in.peek() == ']') {  // the empty set
        in.get();
        return in;
    }
    for (;;) {
        uint32_t v;
        if (!ReadStreamBit(in, &v))
            return in;
        if (!SetReadBit(set, v)) {
            in.setstate(std::ios::failbit);
            return in;
        }
        if (!(in >> c))
            return in;  // end of input inside the list: failed
        if (c == ',')
            continue;
        if (c == ']')
            return in;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            in.putback(c);
            continue;
        }
        in.putback(c);
        in.setstate(std::ios::failbit);
        return in;
    }
}
