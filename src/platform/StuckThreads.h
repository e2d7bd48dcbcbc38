#pragma once

#include <QByteArray>

#include <map>
#include <mutex>

// Threads left behind in a call on a file that never returned (a share that stopped answering),
// counted by the mount of the file. A mount with perMount of them is taken as dead: work on its
// files is not started, while files on other mounts (the local disk) still are. The total is
// bounded as well, so that many dead mounts cannot grow the thread count without end.
class StuckThreads
{
public:
    StuckThreads(int perMount, int total)
        : m_perMount(perMount)
        , m_maxTotal(total)
    {
    }

    // A thread given up on in a file at path; pass the same mount to remove() when it is back.
    QByteArray add(const QByteArray &path);
    void remove(const QByteArray &mount);

    // Whether work on the file at path may start, with `inFlight` more threads of the same kind
    // already in files that may yet get stuck. An empty path: only the total counts.
    bool mayStart(const QByteArray &path, int inFlight = 0) const;

    int total() const;

private:
    const int m_perMount;
    const int m_maxTotal;
    mutable std::mutex m_mutex;
    std::map<QByteArray, int> m_byMount;
    int m_total = 0;
};
