#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// How long the window's thread may go without answering: the file system's bound (a second), and
// as much again for a loaded machine's scheduling.
namespace WindowBound {
constexpr int Ms = 2000;
}

// The window's thread of this test program answers a ping every 100 ms for as long as the
// watchdog lives; the longest time between two answers is kept. A test checks it with
// VERIFY_WINDOW_ANSWERED at its end (or at any point).
class WindowWatchdog : public QObject
{
public:
    static constexpr int PingMs = 100;

    WindowWatchdog()
    {
        m_ping.setInterval(PingMs);
        m_ping.setTimerType(Qt::PreciseTimer);
        connect(&m_ping, &QTimer::timeout, this, [this] { answer(); });
        m_since.start();
        m_ping.start();
    }
    // The longest gap so far beyond the ping's own interval, in ms; a gap still going on counts.
    qint64 largestGapMs() { return qMax(m_largest, m_since.elapsed() - PingMs); }

private:
    void answer() { m_largest = qMax(m_largest, m_since.restart() - PingMs); }

    QTimer m_ping;
    QElapsedTimer m_since;
    qint64 m_largest = 0;
};

// The real program's own record of its window's thread (started with TARN_GAP_FILE): the longest
// gap from the end of its start-up on, as it last wrote it. Kept beside the runs of the program
// that a test makes: each run gets a record of its own, so that runs one after another or side by
// side do not write over each other, and one killed on purpose keeps what it wrote up to the kill.
// When it goes, the largest gap of all runs is printed, and a gap beyond the bound fails the test.
class ProgramGaps
{
public:
    explicit ProgramGaps(int boundMs = WindowBound::Ms)
        : m_boundMs(boundMs)
    {
    }
    ~ProgramGaps()
    {
        qint64 gap = -1;
        int recorded = 0;
        for (int run = 1; run <= m_runs; ++run) {
            const qint64 ms = gapOf(runPath(run));
            if (ms >= 0) {
                gap = qMax(gap, ms);
                ++recorded;
            }
        }
        if (recorded == 0)
            return;
        qInfo("largest gap of the program's window thread: %lld ms over %d run(s) (bound %d ms)", gap, recorded,
            m_boundMs);
        if (gap > m_boundMs)
            QTest::qFail(qPrintable(QStringLiteral("the program's window thread went %1 ms without answering "
                                                   "(bound %2 ms)")
                                        .arg(gap)
                                        .arg(m_boundMs)),
                __FILE__, __LINE__);
    }
    ProgramGaps(const ProgramGaps &) = delete;
    ProgramGaps &operator=(const ProgramGaps &) = delete;

    // Names a new run's own record in the environment it starts with.
    void addTo(QProcessEnvironment &env) const
    {
        env.insert(QStringLiteral("TARN_GAP_FILE"), runPath(++m_runs));
    }
    // The largest gap of every run so far; -1 while none has written anything (none has finished
    // starting up).
    qint64 largestGapMs() const
    {
        qint64 largest = -1;
        for (int run = 1; run <= m_runs; ++run)
            largest = qMax(largest, gapOf(runPath(run)));
        return largest;
    }
    // The same for the run started last alone.
    qint64 lastRunGapMs() const { return m_runs > 0 ? gapOf(runPath(m_runs)) : -1; }

private:
    QString runPath(int run) const { return m_dir.path() + QStringLiteral("/gaps-%1").arg(run); }
    static qint64 gapOf(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        bool ok = false;
        const qint64 ms = f.readAll().trimmed().toLongLong(&ok);
        return ok ? ms : -1;
    }

    QTemporaryDir m_dir;
    int m_boundMs;
    mutable int m_runs = 0;
};

// Fails the test when the window's thread went longer than the bound without answering; the
// gap is printed either way, so that a run shows how close it came.
#define VERIFY_WINDOW_ANSWERED(watch, boundMs)                                                               \
    do {                                                                                                     \
        const qint64 gap_ = (watch).largestGapMs();                                                          \
        qInfo("largest gap of the window's thread: %lld ms (bound %d ms)", gap_, int(boundMs));              \
        QVERIFY2(gap_ <= (boundMs),                                                                          \
            qPrintable(QStringLiteral("the window's thread went %1 ms without answering (bound %2 ms)")      \
                           .arg(gap_)                                                                        \
                           .arg(boundMs)));                                                                  \
    } while (false)
