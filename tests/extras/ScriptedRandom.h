#pragma once

#include "platform/Random.h"

#include <QList>

// Draws the given values in turn, over and over, and records every seed.
class ScriptedRandom : public Random
{
public:
    explicit ScriptedRandom(QList<float> values = { 0.5f })
        : m_values(std::move(values))
    {
    }
    float next() override
    {
        ++draws;
        return m_values[(draws - 1) % m_values.size()];
    }
    void seed(double value) override { seeds.append(value); }
    void setValues(QList<float> values)
    {
        m_values = std::move(values);
        draws = 0;
    }

    // The largest float below 1.
    static constexpr float JustBelowOne = 1.0f - 1.0f / 16777216.0f;

    qsizetype draws = 0;
    QList<double> seeds;

private:
    QList<float> m_values;
};
