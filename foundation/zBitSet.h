#pragma once
// Growable bit set with a text form.
//
// Capacity is a multiple of 32 bits, at least 32; a set of 32 bits keeps
// its one word inline and needs no allocation. Bit i lives in word i / 32
// under mask 1 << (i mod 32).
//
// Text form: "[" the set bits in ascending order separated by one space
// "]", e.g. [1 5 7]; reading also accepts commas ([1, 5, 7]) and a single
// bare number. Bit numbers read from text are limited to kMaxTextBit, so a
// damaged saved game cannot make the set allocate without bound.
#include <cstdint>
#include <iosfwd>

#include "zErrHandling.h"

class zBitSet : public zErrHandling {
public:
    // Largest bit number accepted from any text form.
    static constexpr uint32_t kMaxTextBit = 65535;

    zBitSet();
    // A set built from a list text such as "3-6, 10" (see zBitSet.cpp);
    // nMinSize bits at least (0 means 32). The empty text gives an empty set.
    zBitSet(const char* text, uint32_t nMinSize);
    zBitSet(const zBitSet& other);
    ~zBitSet() override;

    zBitSet& operator=(const zBitSet& other);

    uint32_t BitCount() const { return m_nBits; }

    bool Test(uint32_t bit) const
    {
        return bit < m_nBits && (Words()[bit >> 5] & (1u << (bit & 31))) != 0;
    }
    // Set and Clear of a bit inside the capacity (callers test first).
    void Set(uint32_t bit)
    {
        if (bit < m_nBits)
            Words()[bit >> 5] |= 1u << (bit & 31);
    }
    void Clear(uint32_t bit)
    {
        if (bit < m_nBits)
            Words()[bit >> 5] &= ~(1u << (bit & 31));
    }
    void ClearAll();

    // Resize to bit + 1 bits, then set the bit.
    void GrowAndSet(uint32_t bit);
    // Grows the storage to hold n bits (never shrinks); new words are zero.
    // Returns false when memory runs out ("Out of memory", 12).
    bool Resize(uint32_t n);

    uint32_t Word(uint32_t i) const { return i < m_nBits / 32 ? Words()[i] : 0; }

private:
    uint32_t* Words() { return m_nBits == 32 ? &m_nInline : m_pWords; }
    const uint32_t* Words() const { return m_nBits == 32 ? &m_nInline : m_pWords; }
    void FreeStorage();

    uint32_t m_nBits;
    union {
        uint32_t m_nInline;
        uint32_t* m_pWords;
    };
};

// Text output: [1 5 7], [] for an empty set.
std::ostream& operator<<(std::ostream& out, const zBitSet& set);
// Text input: the list form or one bare number; bits read are added to the
// set. A malformed list, a number above zBitSet::kMaxTextBit, or one that
// overflows marks the stream failed.
std::istream& operator>>(std::istream& in, zBitSet& set);
