#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Calls that can wait for a file system (a share that stopped answering, a pulled disk) run on
// threads of their own, so that the window's thread never waits for them longer than a bound.
// A thread that has not come back in time is left behind and ends by itself when its call
// returns. One guard per kind of work: it leaves at most MaxStuck threads behind at once, and
// while one of them is stuck on a mount, further work on that mount is not started at all (it
// counts as not answering), so a dead share costs one thread, not one per click.
class StallGuard
{
public:
    static constexpr int MaxStuck = 3;
    // How long the window's thread waits for the file system.
    static constexpr std::chrono::milliseconds Bound { 1000 };

    // A thread started by the guard. Shared between the caller and the thread.
    class Worker
    {
    public:
        // The thread's call has returned.
        bool finished() const;
        // Given up on: counted as stuck (on mount, when given, else on the mount it was started
        // for) until its call returns. Whatever it answers later is the caller's to drop.
        void abandon(const QByteArray &mount = {});
        bool abandoned() const;

    private:
        friend class StallGuard;
        struct State;
        std::shared_ptr<State> d;
    };

    // The mount point that holds path (by the mount table, without touching the mount).
    static QByteArray mountOf(const QByteArray &path);

    // Runs job on a thread of its own and waits for it at most bound: true when it returned in
    // time. job must own or share everything it touches, since it may outlive the caller. When
    // the guard is full, or a thread is stuck on mount already, nothing runs and the answer is
    // false at once.
    bool run(const QByteArray &mount, std::function<void()> job, std::chrono::milliseconds bound = Bound);
    // Starts job without waiting for it; null when it may not start (as for run). The caller
    // abandons it when it stops answering.
    std::shared_ptr<Worker> start(const QByteArray &mount, std::function<void()> job);
    // Whether work on mount may start now.
    bool mayStart(const QByteArray &mount) const;
    // Whether a thread of this kind is stuck on mount.
    bool isStuckOn(const QByteArray &mount) const;

    // Threads of this kind left behind and not yet back.
    int stuck() const;

    StallGuard();
    ~StallGuard();
    // A copy is a handle on the same guard: a thread that may outlive the guard's owner keeps one.
    StallGuard(const StallGuard &) = default;
    StallGuard &operator=(const StallGuard &) = default;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// The guards of the kinds of work the program has, one of each; the session owns them.
struct StallGuards
{
    StallGuard drives; // reading the drive list
    StallGuard folders; // listing a folder of the directory browser
    StallGuard walks; // the media search's walk over a tree
};
