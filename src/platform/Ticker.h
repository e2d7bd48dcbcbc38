#pragma once

#include <QObject>

class QTimer;
struct _GSource;
struct _GSourceFuncs;

// A repeating tick on the thread that makes it; start() puts the next tick a whole interval
// away. Where the thread's event loop is GLib's (the usual case on Linux) it is a GLib source of
// its own, whose countdown also starts anew at the end of each tick: firing it skips Qt's timer
// bookkeeping and event delivery, a good part of what a tick 62 times a second costs. Elsewhere
// it is a QTimer.
class Ticker : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Automatic, QtTimer };

    explicit Ticker(int intervalMs, Kind kind = Kind::Automatic, QObject *parent = nullptr);
    ~Ticker() override;

    // Starts the countdown anew, whether the tick was on or off.
    void start();
    // As start(), but the next tick comes ms from now (0: at the next turn of the event loop);
    // the ticks after it keep the interval unless told otherwise.
    void startIn(int ms);
    void stop();
    bool isActive() const { return m_active; }
    // True when the tick runs as a GLib source.
    bool native() const { return m_source != nullptr; }

signals:
    void timeout();

private:
    static int dispatch(_GSource *source, int (*)(void *), void *);
    static _GSourceFuncs s_funcs;
    void fire();

    const int m_intervalMs;
    bool m_active = false;
    bool m_restarted = false;
    _GSource *m_source = nullptr;
    QTimer *m_timer = nullptr;
};
