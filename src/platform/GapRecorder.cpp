/*
 * Two threads measure the same silence through one mutex-guarded Shared: the timer's handler notes
 * each finished gap and restarts the count, while the watcher notes the gap still running and
 * writes the file. The constructor creates Shared only when a path is set; without it, start() and
 * the destructor return at once.
 */
#include "platform/GapRecorder.h"

#include "platform/ByteFiles.h"

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using SteadyClock = std::chrono::steady_clock;

struct GapRecorder::Shared
{
    QByteArray path;
    std::mutex mutex;
    std::condition_variable wake;
    SteadyClock::time_point lastAnswer;
    qint64 largestMs = 0;
    // Differs from the initial largestMs, so the first write() happens even with no gap noted.
    qint64 writtenMs = -1;
    bool quit = false;
    std::thread watcher;

    qint64 sinceLastAnswer(SteadyClock::time_point now) const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - lastAnswer).count();
    }
    // Called with the mutex held.
    void note(qint64 gapMs)
    {
        // 40 ms after an answer the gap is 40 - 100 = -60; largestMs starts at 0 and ignores it.
        if (gapMs > largestMs)
            largestMs = gapMs;
    }
    void write(std::unique_lock<std::mutex> &lock)
    {
        if (largestMs == writtenMs)
            return;
        writtenMs = largestMs;
        const QByteArray line = QByteArray::number(largestMs) + '\n';
        // Holding the mutex through a slow write would block the ping's handler and itself cause a
        // gap.
        lock.unlock();
        ByteFiles::writeWhole(path, line);
        lock.lock();
    }
};

GapRecorder::GapRecorder(QObject *parent)
    : QObject(parent)
{
    const QByteArray path = qgetenv("TARN_GAP_FILE");
    if (path.isEmpty())
        return;
    m_shared = std::make_shared<Shared>();
    m_shared->path = path;
    m_ping.setInterval(PingMs);
    m_ping.setTimerType(Qt::PreciseTimer);
    connect(&m_ping, &QTimer::timeout, this, [s = m_shared] {
        std::lock_guard lock(s->mutex);
        const auto now = SteadyClock::now();
        // The time between two answers, less the ping's own interval.
        s->note(s->sinceLastAnswer(now) - PingMs);
        s->lastAnswer = now;
    });
}

GapRecorder::~GapRecorder()
{
    if (!m_shared || !m_shared->watcher.joinable())
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->quit = true;
    }
    m_shared->wake.notify_all();
    m_shared->watcher.join();
}

void GapRecorder::start()
{
    // Assigning a second thread over a joinable watcher would terminate the program.
    if (!m_shared || m_ping.isActive())
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        // Set before the watcher runs, which would otherwise count from the clock's epoch.
        m_shared->lastAnswer = SteadyClock::now();
    }
    m_ping.start();
    m_shared->watcher = std::thread([s = m_shared] {
        std::unique_lock lock(s->mutex);
        s->write(lock);
        while (!s->quit) {
            s->wake.wait_for(lock, std::chrono::milliseconds(PingMs));
            // A gap still going on counts too: a window's thread that never comes back is seen.
            if (!s->quit)
                s->note(s->sinceLastAnswer(SteadyClock::now()) - PingMs);
            // Also runs after quit, so a gap noted by the last ping is still written.
            s->write(lock);
        }
    });
}
