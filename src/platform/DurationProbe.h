#pragma once

#include <QString>

#include <memory>

// Measures the length of media files without playing them and without touching the media
// player: a pipeline of its own, prerolled on a thread of its own, read the way the player reads
// Duration, so both give the same number for the same file (0 when it cannot be opened).
// Opening a file can block for good (a named pipe, a stalled share): the caller waits at most
// WaitBoundMs, letting events run meanwhile, and a pipeline stuck that long is given up.
class DurationProbe
{
public:
    // The player's own limit for a file to preroll; a slower file counts as unplayable.
    static constexpr int PrerollTimeoutMs = 3000;
    // How long a caller waits for one answer before it gives the pipeline up.
    static constexpr int WaitBoundMs = PrerollTimeoutMs + 2000;

    DurationProbe();
    ~DurationProbe();
    DurationProbe(const DurationProbe &) = delete;
    DurationProbe &operator=(const DurationProbe &) = delete;

    // Seconds; 0 for a file that does not play, is not a regular file or answers too late.
    // The file is opened only once every file asked for before it has been opened, so that at
    // most one file is being opened at any time, unless start() asked for more.
    double duration(const QString &path);
    // Begins measuring path on a free pipeline, without waiting; duration(path) then takes the
    // answer. Meant for files measured once already: two files are opened at the same time.
    void start(const QString &path);

private:
    struct Worker;
    std::shared_ptr<Worker> &workerFor(const QString &path);
    std::shared_ptr<Worker> *freeWorker();
    void assign(std::shared_ptr<Worker> &worker, const QString &path);

    // Two pipelines: one opens a file while the other lets the last one go.
    std::shared_ptr<Worker> m_workers[2];
    int m_next = 0;
};
