#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

// For tests that start the program as a process: with TARN_GAP_FILE naming a file, the window's
// thread answers a ping every PingMs, and a thread of its own writes the longest time the window's
// thread went without answering (in whole milliseconds, one line) to that file whenever it grows,
// also while the window's thread is still away. Without the variable it does nothing at all.
class GapRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int PingMs = 100;

    explicit GapRecorder(QObject *parent = nullptr);
    ~GapRecorder() override;

    // Starts recording (from the end of start-up on).
    void start();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QTimer m_ping;
};
