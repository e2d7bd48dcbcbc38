#pragma once

#include <QString>

#include <memory>
#include <vector>

// Measures the length of media files without playing them and without touching the media
// player: pipelines of its own, each prerolled on a thread of its own, read the way the player
// reads Duration, so both give the same number for the same file (0 when it cannot be opened).
// Opening a file can block for good (a named pipe, a stalled share): the caller waits at most the
// player's own bound, and a pipeline stuck that long is left to its thread, which is never waited
// for. Threads left so are capped, as the player caps its loaders: with MaxStuckWorkers of them
// still stuck on a mount, its files read as unplayable at once until one comes back; files on
// other mounts are still measured.
class DurationProbe
{
public:
    // The player's own limit for a file to preroll; a slower file counts as unplayable.
    static constexpr int PrerollTimeoutMs = 3000;
    // How long a caller waits for one answer before it gives the pipeline up: the player's bound
    // for its loader, the preroll limit and a grace for the thread to come back with the answer.
    static constexpr int WaitBoundMs = PrerollTimeoutMs + 500;
    // Threads given up in a file that never answered, on one mount, for all probes together.
    static constexpr int MaxStuckWorkers = 3;
    // Pipelines one probe keeps: one opens a file while another lets the last one go.
    static constexpr int Pipelines = 3;

    // The calls below wait (at most the bound): the window's thread asks through a worker of its
    // own, never directly.
    DurationProbe();
    ~DurationProbe();
    DurationProbe(const DurationProbe &) = delete;
    DurationProbe &operator=(const DurationProbe &) = delete;

    // Seconds; 0 for a file that does not play, is not a regular file or answers too late.
    // The file is opened only once every file asked for before it has been opened, so that at
    // most one file is being opened at any time, unless start() asked for more.
    double duration(const QString &path);
    // Begins measuring path on a free pipeline, without waiting; duration(path) then takes the
    // answer. Meant for files measured once already: they are opened beside the one asked for.
    void start(const QString &path);

    // Threads of all probes that were given up while still in a file and have not come back.
    static int stuckWorkers();

private:
    struct Worker;
    using WorkerPtr = std::shared_ptr<Worker>;
    WorkerPtr *workerFor(const QString &path);
    // A pipeline that may take path now, or none when the cap on threads stuck on its mount
    // forbids one.
    WorkerPtr *freeWorker(const QString &path, bool waitForOne);
    bool assign(WorkerPtr &worker, const QString &path);
    // Leaves a worker that did not come back in time to its thread.
    void abandon(WorkerPtr &worker);
    int busyWorkers() const;

    std::vector<WorkerPtr> m_workers;
};
