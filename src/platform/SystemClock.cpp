/*
 * Reads the system's local time, to the millisecond, and local date.
 */
#include "platform/Clock.h"

#include <QDateTime>

double SystemClock::secondsSinceMidnight() const
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

QDate SystemClock::today() const
{
    return QDate::currentDate();
}
