#pragma once

#include "platform/Clock.h"

// A clock the test sets and moves by hand.
class FakeClock : public Clock
{
public:
    double secondsSinceMidnight() const override { return m_seconds; }
    QDate today() const override { return m_today; }

    void set(double seconds) { m_seconds = seconds; }
    void advance(double seconds) { m_seconds += seconds; }
    void setToday(QDate d) { m_today = d; }

private:
    double m_seconds = 36000;
    QDate m_today = QDate(2026, 6, 15);
};
