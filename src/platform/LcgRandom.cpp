#include "platform/Random.h"

#include <cstring>

float LcgRandom::next()
{
    m_state = (m_state * 1140671485u + 12820163u) & 0xFFFFFFu;
    return float(m_state) / float(0x1000000);
}

void LcgRandom::seed(double value)
{
    // Mix the bits of the seed so that nearby clock readings give unrelated sequences.
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t mixed = uint32_t(bits ^ (bits >> 24) ^ (bits >> 48));
    m_state = ((mixed & 0xFFFFu) << 8 ^ (m_state & 0xFFu) ^ (mixed >> 16)) & 0xFFFFFFu;
}
