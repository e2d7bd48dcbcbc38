#include "platform/DriveList.h"

#include "platform/PathCodec.h"
#include "platform/StallGuard.h"

#include <QStorageInfo>

#include <condition_variable>
#include <cstdio>
#include <mntent.h>
#include <mutex>
#include <vector>

namespace DriveList {
namespace {

using Clock = std::chrono::steady_clock;

struct Mount
{
    QByteArray dir;
    QByteArray type;
};

bool isUnder(const QByteArray &dir, const char *parent)
{
    const QByteArray p(parent);
    return dir == p || dir.startsWith(p + '/');
}

// The mount table as the kernel keeps it, without the system's own pseudo file systems (the
// same ones QStorageInfo::mountedVolumes() leaves out). Reading it touches none of the mounts.
std::vector<Mount> mountTable()
{
    std::vector<Mount> mounts;
    FILE *table = ::setmntent("/proc/self/mounts", "re");
    if (!table)
        return mounts;
    mntent entry {};
    char buffer[4096];
    while (::getmntent_r(table, &entry, buffer, sizeof buffer)) {
        const QByteArray dir(entry.mnt_dir);
        if (isUnder(dir, "/dev") || isUnder(dir, "/proc") || isUnder(dir, "/sys") || isUnder(dir, "/var/run")
            || isUnder(dir, "/var/lock"))
            continue;
        if (qstrcmp(entry.mnt_type, "rootfs") == 0)
            continue;
        mounts.push_back({ dir, QByteArray(entry.mnt_type) });
    }
    ::endmntent(table);
    return mounts;
}

// One question per mount; threads take the next unasked mount in turn, so that a second thread
// can go on past a mount on which the first is stuck.
struct Job
{
    enum class Answer { None, Asking, Listed, Left };
    struct Asker
    {
        int at = -1;
        Clock::time_point since;
        std::shared_ptr<StallGuard::Worker> worker;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Mount> mounts;
    std::vector<Answer> answers;
    std::vector<Volume> volumes;
    std::vector<std::shared_ptr<Asker>> askers;
    size_t next = 0;
    size_t answered = 0;
    bool over = false;
};

void ask(const std::shared_ptr<Job> &job, const std::shared_ptr<Job::Asker> &me)
{
    std::unique_lock lock(job->mutex);
    while (!job->over && job->next < job->mounts.size()) {
        const size_t i = job->next++;
        if (job->answers[i] != Job::Answer::None)
            continue;
        job->answers[i] = Job::Answer::Asking;
        me->at = int(i);
        me->since = Clock::now();
        const QString root = PathCodec::decodePath(job->mounts[i].dir);
        lock.unlock();
        // Reads the volume's size: this is the call that waits for the file system.
        const QStorageInfo info(root);
        const bool listed
            = info.isValid() && (info.bytesTotal() > 0 || info.rootPath() == QLatin1String("/"));
        const Volume volume { info.rootPath(), info.name() };
        lock.lock();
        me->at = -1;
        if (job->over)
            break;
        job->answers[i] = listed ? Job::Answer::Listed : Job::Answer::Left;
        if (listed)
            job->volumes[i] = volume;
        ++job->answered;
        job->changed.notify_all();
    }
}

} // namespace

QList<Volume> mountedVolumes(StallGuard &guard, std::chrono::milliseconds bound)
{
    auto job = std::make_shared<Job>();
    job->mounts = mountTable();
    job->answers.assign(job->mounts.size(), Job::Answer::None);
    job->volumes.resize(job->mounts.size());
    // A thread stuck on one mount this long is passed by a new one for the mounts after it.
    const auto patience = bound / 4;
    const auto deadline = Clock::now() + bound;

    std::unique_lock lock(job->mutex);
    const auto startAsker = [&]() -> bool {
        while (job->next < job->mounts.size() && job->answers[job->next] != Job::Answer::None)
            ++job->next;
        if (job->next >= job->mounts.size())
            return false;
        // Counted against the mount it asks first.
        auto asker = std::make_shared<Job::Asker>();
        asker->worker = guard.start(job->mounts[job->next].dir, [job, asker] { ask(job, asker); });
        if (!asker->worker)
            return false;
        job->askers.push_back(asker);
        return true;
    };
    // Mounts on which an earlier thread is still stuck are left out without asking.
    for (size_t i = 0; i < job->mounts.size(); ++i)
        if (guard.isStuckOn(job->mounts[i].dir)) {
            job->answers[i] = Job::Answer::Left;
            ++job->answered;
        }
    startAsker();
    while (job->answered < job->mounts.size() && Clock::now() < deadline) {
        job->changed.wait_until(lock, std::min(deadline, Clock::now() + patience / 2));
        bool allStuck = !job->askers.empty();
        for (const auto &a : job->askers)
            if (a->at < 0 || Clock::now() - a->since < patience)
                allStuck = false;
        if (allStuck)
            startAsker();
    }
    job->over = true;
    QList<Volume> volumes;
    for (size_t i = 0; i < job->mounts.size(); ++i)
        if (job->answers[i] == Job::Answer::Listed)
            volumes.append(job->volumes[i]);
    std::vector<std::pair<std::shared_ptr<StallGuard::Worker>, QByteArray>> stuck;
    for (const auto &a : job->askers)
        stuck.emplace_back(a->worker, a->at >= 0 ? job->mounts[size_t(a->at)].dir : QByteArray());
    lock.unlock();
    // Whoever is still asking is stuck on a mount that did not answer.
    for (const auto &[worker, mount] : stuck)
        worker->abandon(mount);
    return volumes;
}

} // namespace DriveList
