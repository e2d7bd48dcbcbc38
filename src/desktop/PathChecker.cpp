/*
 * Runs one look at a time on a detached thread and brings its answer back through the
 * application's event loop, so the checker has to live on the application's thread. add() queues a
 * request, next() starts it, and done() or givenUp() ends it, emits checked and calls next()
 * again. The look number tells a late answer from the current one.
 */
#include "desktop/PathChecker.h"

#include <QCoreApplication>
#include <thread>

PathChecker::PathChecker(Check check, QObject *parent)
    : QObject(parent)
    , m_check(std::move(check))
    , m_self(std::make_shared<PathChecker *>(this))
{
    m_watch.setSingleShot(true);
    m_watch.setInterval(StuckMs);
    connect(&m_watch, &QTimer::timeout, this, &PathChecker::givenUp);
}

PathChecker::PathChecker(QObject *parent)
    : PathChecker(
        [](const QStringList &paths) {
            OpenRequest r = OpenRequest::fromCommandLine(paths, QStringLiteral("/"));
            r.raise = false;
            return r;
        },
        parent)
{
}

PathChecker::~PathChecker()
{
    // Threads that come back later find nobody waiting. Only this thread reads or writes the
    // pointer: the threads hand it back through the event loop.
    *m_self = nullptr;
}

void PathChecker::add(const QStringList &paths)
{
    m_pending.push_back(paths);
    next();
}

void PathChecker::next()
{
    if (m_running || m_pending.empty() || m_stuck >= MaxStuck)
        return;
    m_current = std::move(m_pending.front());
    m_pending.pop_front();
    m_running = true;
    const quint64 look = ++m_look;
    m_watch.start();
    std::thread([check = m_check, paths = m_current, self = m_self, look] {
        OpenRequest r = check(paths);
        // Posted to the application object, not to this one, which may be destroyed while the
        // thread still runs; the thread itself holds only copies.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, look, r = std::move(r)] {
                if (PathChecker *checker = *self)
                    checker->done(look, r);
            },
            Qt::QueuedConnection);
    }).detach();
}

void PathChecker::done(quint64 look, const OpenRequest &request)
{
    if (m_abandoned.erase(look) > 0) {
        // Its request was refused when it was given up; the thread is free again.
        --m_stuck;
        next();
        return;
    }
    if (!m_running || look != m_look)
        return;
    m_watch.stop();
    // Cleared before the signal, so a slot that calls add() can start the next look at once; the
    // next() below then returns.
    m_running = false;
    emit checked(request);
    next();
}

void PathChecker::givenUp()
{
    if (!m_running)
        return;
    // m_look still numbers this look, so done() finds it here later and emits nothing twice.
    m_abandoned.insert(m_look);
    ++m_stuck;
    m_running = false;
    OpenRequest r;
    r.raise = false;
    r.refused = m_current;
    emit checked(r);
    next();
}
