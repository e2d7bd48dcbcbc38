#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QThread>
#include <chrono>
#include <future>
#include <thread>

// A session bus of the test's own: a real dbus-daemon that lives as long as this object.
class SessionBus
{
public:
    SessionBus() = default;
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;
    ~SessionBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    // Starts the daemon and waits (at most 30 s) for its address; false when it gave none.
    bool start()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--print-address=1") });
        if (!m_daemon.waitForStarted(30000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!m_daemon.canReadLine() && t.elapsed() < 30000 && m_daemon.state() == QProcess::Running)
            m_daemon.waitForReadyRead(1000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// Runs f on a thread of its own while this thread's events keep running, and returns what it
// returned: a blocking D-Bus call to an object that lives on this thread would otherwise wait
// for itself.
template <typename F> auto onOtherThread(F f) -> decltype(f())
{
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    std::thread thread(std::move(task));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QEventLoop loop;
        loop.processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    thread.join();
    return result.get();
}
