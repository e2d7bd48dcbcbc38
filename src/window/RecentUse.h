#pragma once

// Whether the user's own use of a control (a scroll, a click, a key) was recent enough that the
// program leaves the control as the user put it. Times are the program clock's seconds since
// midnight: a use just before midnight still holds just after it.
class RecentUse
{
public:
    static constexpr double HoldSeconds = 5;
    static constexpr double SecondsPerDay = 24 * 60 * 60;

    void used(double now)
    {
        m_last = now;
        m_any = true;
    }
    // True less than HoldSeconds after the last use; never before the first.
    bool holds(double now) const
    {
        if (!m_any)
            return false;
        double since = now - m_last;
        if (since < 0)
            since += SecondsPerDay;
        return since < HoldSeconds;
    }

private:
    double m_last = 0;
    bool m_any = false;
};
