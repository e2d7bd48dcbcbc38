/*
 * Thins out title changes with a one-shot timer: show() sets the title and starts the timer, or
 * while it runs only keeps the newest caption, which refreshEnded sets before starting it again.
 */
#include "window/ScreenRateTitle.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

ScreenRateTitle::ScreenRateTitle(QWidget &window)
    : QObject(&window)
    , m_window(window)
{
    m_refresh.setSingleShot(true);
    m_refresh.setTimerType(Qt::PreciseTimer);
    connect(&m_refresh, &QTimer::timeout, this, &ScreenRateTitle::refreshEnded);
}

void ScreenRateTitle::show(const QString &caption)
{
    if (m_refresh.isActive()) {
        m_pending = caption;
        // A flag of its own, since the waiting caption may be an empty text.
        m_due = true;
        return;
    }
    m_window.setWindowTitle(caption);
    m_refresh.start(refreshMs());
}

void ScreenRateTitle::refreshEnded()
{
    if (!m_due)
        return;
    m_due = false;
    m_window.setWindowTitle(m_pending);
    m_pending.clear();
    m_refresh.start(refreshMs());
}

int ScreenRateTitle::refreshMs() const
{
    const QScreen *screen = m_window.screen();
    const double rate = screen ? screen->refreshRate() : 60.0;
    // Rounded up, so 60 Hz (16.67 ms) waits 17 ms. A rate of 0 counts as 60, and the clamp keeps
    // the wait between 5 and 42 ms.
    return int(std::ceil(1000.0 / std::clamp(rate > 0 ? rate : 60.0, 24.0, 240.0)));
}
