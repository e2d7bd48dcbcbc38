/*
 * Counts stuck threads by mount and in total under one mutex; add() returns the key that remove()
 * needs.
 */
#include "platform/StuckThreads.h"

#include "platform/StallGuard.h"

QByteArray StuckThreads::add(const QByteArray &path)
{
    // The mount table is read without touching any mount.
    const QByteArray mount = path.isEmpty() ? QByteArray() : StallGuard::mountOf(path);
    std::lock_guard lock(m_mutex);
    ++m_byMount[mount];
    ++m_total;
    return mount;
}

void StuckThreads::remove(const QByteArray &mount)
{
    std::lock_guard lock(m_mutex);
    if (--m_byMount[mount] <= 0)
        m_byMount.erase(mount);
    --m_total;
}

bool StuckThreads::mayStart(const QByteArray &path, int inFlight) const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_total + inFlight >= m_maxTotal)
            return false;
        // With nothing stuck, no mount has a count to look up, so the mount table is not read.
        if (m_total == 0 || path.isEmpty())
            return inFlight < m_perMount;
    }
    const QByteArray mount = StallGuard::mountOf(path);
    std::lock_guard lock(m_mutex);
    const auto it = m_byMount.find(mount);
    // Threads in flight count as if all were on this mount: with a limit of 2, one stuck and one
    // in flight refuse.
    return (it == m_byMount.end() ? 0 : it->second) + inFlight < m_perMount;
}

int StuckThreads::total() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}
