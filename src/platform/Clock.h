#pragma once

#include <QDate>

// The clock as the program sees it: seconds since midnight and today's date.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double secondsSinceMidnight() const = 0;
    virtual QDate today() const = 0;
};

class SystemClock : public Clock
{
public:
    double secondsSinceMidnight() const override;
    QDate today() const override;
};
