#pragma once

#include <QTimer>

// A timer for a duty that waits for start-up to end. Fired while start-up runs, it stops rather
// than look again every millisecond (a wake-up each time, for the whole splash), and resume()
// starts it again once start-up has ended.
class HeldTimer : public QTimer
{
public:
    using QTimer::QTimer;

    // True when the duty must wait: the timer is then stopped until resume().
    bool holdWhile(bool startingUp)
    {
        if (!startingUp)
            return false;
        stop();
        m_held = true;
        return true;
    }
    void resume()
    {
        if (!m_held)
            return;
        m_held = false;
        start();
    }

private:
    bool m_held = false;
};
