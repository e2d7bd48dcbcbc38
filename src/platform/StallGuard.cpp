/*
 * Runs jobs that may hang on detached threads and counts the ones given up on, by mount. start()
 * refuses work when mayStart() says no; run() adds a bounded wait and abandons the worker when it
 * runs out. A thread that returns after being abandoned takes itself off the count, which opens
 * the mount for work again. Where both mutexes are needed, the worker's is taken before the
 * guard's, and that order must be kept to avoid a deadlock.
 */
#include "platform/StallGuard.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mntent.h>
#include <mutex>
#include <thread>

struct StallGuard::Shared
{
    mutable std::mutex mutex;
    // Threads left behind, by the mount they are stuck on.
    std::map<QByteArray, int> stuck;
    int total = 0;
};

// Held by the Worker and by its thread, so it lasts until both are done with it.
struct StallGuard::Worker::State
{
    std::shared_ptr<StallGuard::Shared> guard;
    QByteArray mount;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
};

bool StallGuard::Worker::finished() const
{
    std::lock_guard lock(d->mutex);
    return d->finished;
}

bool StallGuard::Worker::abandoned() const
{
    std::lock_guard lock(d->mutex);
    return d->abandoned;
}

// The worker's mutex settles the race with the thread's end: either the job has finished and
// nothing is counted, or the thread sees abandoned and undoes the count. A second call changes
// nothing.
void StallGuard::Worker::abandon(const QByteArray &mount)
{
    std::lock_guard lock(d->mutex);
    if (d->abandoned || d->finished)
        return;
    d->abandoned = true;
    if (!mount.isEmpty())
        d->mount = mount;
    std::lock_guard guardLock(d->guard->mutex);
    ++d->guard->stuck[d->mount];
    ++d->guard->total;
}

StallGuard::StallGuard()
    : m_shared(std::make_shared<Shared>())
{
}

StallGuard::~StallGuard() = default;

QByteArray StallGuard::mountOf(const QByteArray &path)
{
    // The kernel's own table: reading it never waits for any of the mounts it names.
    QByteArray best = "/";
    FILE *table = ::setmntent("/proc/self/mounts", "re");
    if (!table)
        return best;
    mntent entry {};
    char buffer[4096];
    while (::getmntent_r(table, &entry, buffer, sizeof buffer)) {
        const QByteArray dir(entry.mnt_dir);
        // The added slash keeps "/mnt/ab" from matching the mount "/mnt/a".
        const bool holds = dir == "/" || path == dir || path.startsWith(dir + '/');
        // The longest match wins, and between equals the later entry, which is mounted over the
        // earlier one.
        if (holds && dir.size() >= best.size())
            best = dir;
    }
    ::endmntent(table);
    return best;
}

bool StallGuard::mayStart(const QByteArray &mount) const
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->total >= MaxStuck)
        return false;
    const auto it = m_shared->stuck.find(mount);
    return it == m_shared->stuck.end() || it->second == 0;
}

bool StallGuard::isStuckOn(const QByteArray &mount) const
{
    std::lock_guard lock(m_shared->mutex);
    const auto it = m_shared->stuck.find(mount);
    return it != m_shared->stuck.end() && it->second > 0;
}

int StallGuard::stuck() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->total;
}

std::shared_ptr<StallGuard::Worker> StallGuard::start(const QByteArray &mount, std::function<void()> job)
{
    if (!mayStart(mount))
        return nullptr;
    auto worker = std::make_shared<Worker>();
    worker->d = std::make_shared<Worker::State>();
    worker->d->guard = m_shared;
    worker->d->mount = mount;
    // Captures the state and not the guard, which may be destroyed while the job still runs.
    std::thread([state = worker->d, job = std::move(job)] {
        job();
        std::lock_guard lock(state->mutex);
        state->finished = true;
        if (state->abandoned) {
            // Back at last: the mount answers again.
            std::lock_guard guardLock(state->guard->mutex);
            // Uses the mount as abandon() left it, so the entry lowered is the one that was
            // raised.
            if (--state->guard->stuck[state->mount] == 0)
                state->guard->stuck.erase(state->mount);
            --state->guard->total;
        }
        state->done.notify_all();
    }).detach();
    return worker;
}

bool StallGuard::run(const QByteArray &mount, std::function<void()> job, std::chrono::milliseconds bound)
{
    const std::shared_ptr<Worker> worker = start(mount, std::move(job));
    if (!worker)
        return false;
    {
        std::unique_lock lock(worker->d->mutex);
        // The predicate also covers a job that finished before the wait began, and spurious
        // wakeups.
        if (worker->d->done.wait_for(lock, bound, [&] { return worker->d->finished; }))
            return true;
    }
    // Must stay outside the block above: abandon() locks the same mutex. If the job finishes just
    // in between, nothing is counted, yet the answer is still false.
    worker->abandon();
    return false;
}
