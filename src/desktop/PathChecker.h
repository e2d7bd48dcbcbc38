#pragma once

#include "playlist/OpenRequest.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <set>

// Looks at the paths of the desktop's open requests off the window's thread (a file system that
// does not answer would hold the window), one request after another, in the order they came. A
// look that takes longer than stuckMs is given up: its request is refused and the next one goes
// on, on a thread of its own. At most MaxStuck threads are left waiting on such a file system;
// with that many, later requests wait until one of them comes back.
class PathChecker : public QObject
{
    Q_OBJECT
public:
    using Check = std::function<OpenRequest(const QStringList &)>;
    static constexpr int StuckMs = 5000;
    static constexpr int MaxStuck = 3;

    // check: what looking at the paths means; it runs on other threads.
    explicit PathChecker(Check check, QObject *parent = nullptr);
    // As a later start's command line would be looked at, without raising the window.
    explicit PathChecker(QObject *parent = nullptr);
    ~PathChecker() override;

    void add(const QStringList &paths);
    // Nothing waits to be looked at, and no look is under way.
    bool idle() const { return m_pending.empty() && !m_running; }
    int stuck() const { return m_stuck; }
    void setStuckMs(int ms) { m_watch.setInterval(ms); }

signals:
    // One request looked at, in the order of add().
    void checked(const OpenRequest &request);

private:
    void next();
    void done(quint64 look, const OpenRequest &request);
    void givenUp();

    Check m_check;
    std::deque<QStringList> m_pending;
    QStringList m_current;
    bool m_running = false;
    quint64 m_look = 0;
    std::set<quint64> m_abandoned;
    int m_stuck = 0;
    QTimer m_watch;
    // Tells the threads whether this object still waits for them.
    std::shared_ptr<PathChecker *> m_self;
};
