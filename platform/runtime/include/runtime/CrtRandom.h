#pragma once
// The C runtime's random generator as the game's code expects it: a linear
// congruential generator whose results lie in 0..32767. The engine seeds it
// (123 at the start of a world); every random draw of the game goes through it
// so that runs are repeatable.
#include <cstdint>

namespace crt {

constexpr int kRandMax = 0x7FFF;

class Random {
public:
    explicit Random(uint32_t seed = 1)
        : m_state(seed)
    {
    }
    void Seed(uint32_t seed) { m_state = seed; }
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }
    uint32_t State() const { return m_state; }

private:
    uint32_t m_state;
};

// The process-wide generator (the runtime's `srand`/`rand`).
Random& GlobalRandom();
inline void SeedRandom(uint32_t seed)
{
    GlobalRandom().Seed(seed);
}
inline int Rand()
{
    return GlobalRandom().Next();
}

}  // namespace crt
