#pragma once

#include <cstdint>

// The program's one pseudo-random generator: draws r with 0 <= r < 1.
class Random
{
public:
    virtual ~Random() = default;
    virtual float next() = 0;
    virtual void seed(double value) = 0;
};

// A 24-bit linear congruential generator: small, fast and repeatable from a seed.
class LcgRandom : public Random
{
public:
    float next() override;
    void seed(double value) override;

private:
    uint32_t m_state = 0x50000;
};
