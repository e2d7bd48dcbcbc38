#include "search/MediaSearch.h"

#include "app/AppState.h"
#include "app/LongCommand.h"
#include "app/UiHooks.h"
#include "platform/Dialogs.h"
#include "platform/PathCodec.h"
#include "platform/SongTypes.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistModel.h"
#include "tools/AddRemove.h"
#include "tools/Browser.h"
#include "tools/DuplicateCheck.h"

#include "platform/StallGuard.h"

#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
using Answer = Dialogs::Answer;
using Buttons = Dialogs::Buttons;

const QString Title = QStringLiteral("Q?");

// The browser's order: letter case ignored first, then counted.
bool byName(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

using SteadyClock = std::chrono::steady_clock;

// The mount points, from the kernel's table (reading it touches none of them).
std::set<QByteArray> mountPoints()
{
    std::set<QByteArray> dirs;
    if (FILE *table = ::setmntent("/proc/self/mounts", "re")) {
        mntent entry {};
        char buffer[4096];
        while (::getmntent_r(table, &entry, buffer, sizeof buffer))
            dirs.insert(QByteArray(entry.mnt_dir));
        ::endmntent(table);
    }
    return dirs;
}

bool isDigits(const QString &s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// The desktop's trash folders: $XDG_DATA_HOME/Trash, and on other volumes .Trash-<uid> or
// .Trash/<uid>.
bool isTrash(const QString &folder)
{
    static const QString home
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/");
    if (folder == home)
        return true;
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    const QString &name = parts.last();
    if (name.startsWith(QLatin1String(".Trash-")) && isDigits(name.mid(7)))
        return true;
    return parts.size() >= 2 && parts[parts.size() - 2] == QLatin1String(".Trash") && isDigits(name);
}
} // namespace

// One drive's walk, shared by the window's thread and the walk's thread. The folders still to
// walk are a stack, so that a new thread can go on where one stuck on a folder left off.
struct MediaSearch::Walk
{
    struct Folder
    {
        QByteArray path; // ends with '/'
        QString text; // as the status line names it, ends with '/'
    };
    struct Found
    {
        QString text;
        QStringList files; // names, in the file list's order
    };

    explicit Walk(const StallGuard &walks)
        : guard(walks)
    {
    }

    const StallGuard guard; // the walks' guard, kept by the thread that may outlive the search
    std::mutex mutex;
    MediaSearch *owner = nullptr; // null once the search has let go of this walk
    std::set<QByteArray> mounts;
    std::vector<Folder> stack;
    // The drive's file system, known once its root is open; folders entered on it.
    bool deviceKnown = false;
    dev_t device = 0;
    QSet<ino_t> visited;
    std::deque<Found> found;
    bool ended = false;
    bool stop = false;
    // The thread that may walk; an earlier one left behind reports nothing.
    int generation = 0;
    std::shared_ptr<StallGuard::Worker> worker;
    bool busy = false;
    QByteArray busyMount;
    SteadyClock::time_point since;

    QByteArray mountOf(const QByteArray &folder) const
    {
        QByteArray best = "/";
        for (const QByteArray &m : mounts)
            if ((folder.startsWith(m + '/') || m == "/") && m.size() >= best.size())
                best = m;
        return best;
    }

    // Tells the window's thread that there is news. Called with the mutex held.
    void post(const std::shared_ptr<Walk> &self)
    {
        if (owner)
            QMetaObject::invokeMethod(
                owner, [o = owner, self] { o->takeFolders(); }, Qt::QueuedConnection);
        (void)self;
    }

    static void run(const std::shared_ptr<Walk> &w, int generation);
};

namespace {

struct Listing
{
    bool opened = false;
    dev_t device = 0;
    ino_t inode = 0;
    QStringList files;
    struct Sub
    {
        QString name;
        QByteArray raw;
    };
    QList<Sub> folders;
};

// Reads one folder: the calls that may wait for the file system.
Listing readFolder(const QByteArray &path, const std::set<QByteArray> &mounts)
{
    Listing out;
    DIR *d = ::opendir(path.constData());
    if (!d)
        return out;
    const int fd = ::dirfd(d);
    struct stat self
    {
    };
    if (::fstat(fd, &self) != 0) {
        ::closedir(d);
        return out;
    }
    out.opened = true;
    out.device = self.st_dev;
    out.inode = self.st_ino;
    while (const dirent *e = ::readdir(d)) {
        const char *name = e->d_name;
        // Hidden entries stay hidden, as in the folder and file lists ("." and ".." too).
        if (name[0] == '.')
            continue;
        const size_t length = std::strlen(name);
        unsigned char type = e->d_type;
        struct stat st
        {
        };
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR
                : S_ISLNK(st.st_mode)  ? DT_LNK
                : S_ISREG(st.st_mode)  ? DT_REG
                                       : DT_UNKNOWN;
        }
        const QByteArray raw(name, qsizetype(length));
        if (type == DT_DIR) {
            // Another volume is a drive of its own: a mount point is never entered (nor asked
            // anything, so that a share that stopped answering below the drive holds nobody).
            const QByteArray full = path + raw;
            if (mounts.count(full) == 0)
                out.folders.append({ PathCodec::decodePath(raw), raw });
            continue;
        }
        if (!SongTypes::isSongName(name, length))
            continue;
        // A link to a file is listed as the file list shows it; a link to a folder never is.
        if (type == DT_LNK && (::fstatat(fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
            continue;
        if (type == DT_REG || type == DT_LNK)
            out.files.append(PathCodec::decodePath(raw));
    }
    ::closedir(d);
    std::sort(out.files.begin(), out.files.end(), byName);
    std::sort(out.folders.begin(), out.folders.end(),
        [](const Listing::Sub &a, const Listing::Sub &b) { return byName(a.name, b.name); });
    return out;
}

} // namespace

void MediaSearch::Walk::run(const std::shared_ptr<Walk> &w, int generation)
{
    const StallGuard &guard = w->guard;
    std::unique_lock lock(w->mutex);
    for (;;) {
        if (w->stop || generation != w->generation)
            return;
        if (w->stack.empty()) {
            w->ended = true;
            w->post(w);
            return;
        }
        const Folder folder = w->stack.back();
        w->stack.pop_back();
        const QByteArray mount = w->mountOf(folder.path);
        // A mount on which an earlier thread is stuck is passed over with all its folders.
        if (guard.isStuckOn(mount))
            continue;
        w->busy = true;
        w->busyMount = mount;
        w->since = SteadyClock::now();
        const std::set<QByteArray> &mounts = w->mounts; // fixed for the walk
        lock.unlock();
        const Listing listing = readFolder(folder.path, mounts);
        lock.lock();
        if (w->stop || generation != w->generation)
            return;
        w->busy = false;
        // A folder that cannot be read adds nothing and has nothing below it; a folder on
        // another volume or met again (a folder mounted twice) is not walked.
        if (!listing.opened)
            continue;
        if (!w->deviceKnown) {
            w->deviceKnown = true;
            w->device = listing.device;
        }
        if (listing.device != w->device || w->visited.contains(listing.inode))
            continue;
        w->visited.insert(listing.inode);
        for (auto sub = listing.folders.crbegin(); sub != listing.folders.crend(); ++sub)
            w->stack.push_back({ folder.path + sub->raw + '/', folder.text + sub->name + QLatin1Char('/') });
        const bool wasEmpty = w->found.empty();
        w->found.push_back({ folder.text, listing.files });
        if (wasEmpty)
            w->post(w);
    }
}

// The message about names a playlist file cannot keep, held over the whole search.
struct MediaSearch::Refusals
{
    explicit Refusals(AddRemove &adder)
        : hold(adder)
    {
    }
    AddRemove::HoldRefusals hold;
};

MediaSearch::MediaSearch(AppState &state, UiHooks &ui, Dialogs &dialogs, PlaylistModel &model,
    Playlist &playlist, LongCommand &longCommand, AddRemove &addRemove, DuplicateCheck &dupCheck,
    StallGuard &walks)
    : m_state(state)
    , m_ui(ui)
    , m_dialogs(dialogs)
    , m_model(model)
    , m_playlist(playlist)
    , m_longCommand(longCommand)
    , m_addRemove(addRemove)
    , m_dupCheck(dupCheck)
    , m_walks(walks)
{
    m_watch.setInterval(std::chrono::milliseconds(StallGuard::Bound) / 4);
    connect(&m_watch, &QTimer::timeout, this, &MediaSearch::watchWalker);
}

MediaSearch::~MediaSearch()
{
    if (m_walk) {
        std::lock_guard lock(m_walk->mutex);
        m_walk->stop = true;
        m_walk->owner = nullptr;
    }
}

QString MediaSearch::driveQuestion(const QString &driveText)
{
    return QStringLiteral("Search drive ") + driveText
        + QStringLiteral("? Do not search removable or read-only drives.");
}

bool MediaSearch::addsNoFilesOfItsOwn(const QString &folder)
{
    const QString trimmed = folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
    const QString name = trimmed.section(QLatin1Char('/'), -1);
    if (name.compare(QLatin1String("recycled"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("_restore"), Qt::CaseInsensitive) == 0)
        return true;
    // The trashed files themselves lie in the trash's "files" folder.
    if (isTrash(trimmed + QLatin1Char('/')))
        return true;
    return name == QLatin1String("files") && isTrash(trimmed.left(trimmed.size() - 5));
}

void MediaSearch::searchDrives()
{
    if (m_running)
        return;
    // Exit stops the command at once; another long command keeps it from starting.
    if (!m_longCommand.begin([this] { stop(); }))
        return;
    AppState &s = m_state;
    Dialogs &dialogs = m_dialogs;
    m_running = true;
    m_full = false;

    bool asked = false;
    m_checkDuplicates = false;
    switch (dialogs.message(QStringLiteral("Check for duplicate songs after search?"), Title,
        Buttons::YesNoCancel, Dialogs::Icon::Question)) {
    case Answer::Yes:
        m_checkDuplicates = true;
        asked = true;
        break;
    case Answer::No:
        asked = true;
        break;
    default:
        break;
    }
    if (!m_running)
        return;
    if (asked) {
        switch (dialogs.message(QStringLiteral("Ask before adding songs that are on the banned list?"), Title,
            Buttons::YesNoCancel, Dialogs::Icon::Question)) {
        case Answer::Yes:
            s.askBeforeAddingBanned = true;
            break;
        case Answer::No:
            s.askBeforeAddingBanned = false;
            s.addBannedWithoutAsking
                = dialogs.message(
                      QStringLiteral("Automatically add them to the list and remove them from banned list?"),
                      Title, Buttons::YesNo, Dialogs::Icon::Question)
                == Answer::Yes;
            break;
        default:
            asked = false;
            break;
        }
        if (!m_running)
            return;
    }
    if (!asked) {
        end(false);
        return;
    }

    m_longCommand.stripWindow();
    // The browser never moves during the walk, so it shows the same drive, folder and
    // selection afterwards. The drives are read once, before the first question.
    m_drives.clear();
    m_driveTexts.clear();
    for (const Browser::Drive &drive : m_addRemove.browser().drives()) {
        m_drives << drive.root;
        m_driveTexts << drive.text;
    }
    m_nextDrive = 0;
    // Names the playlist cannot keep are counted over the whole walk and told once.
    m_refusals = std::make_unique<Refusals>(m_addRemove);
    askNextDrive();
}

void MediaSearch::askNextDrive()
{
    while (m_running) {
        if (m_full || m_nextDrive >= m_drives.size()) {
            end(true);
            return;
        }
        const int i = m_nextDrive++;
        m_ui.showSearchStatus(true);
        const Answer a = m_dialogs.message(
            driveQuestion(m_driveTexts[i]), Title, Buttons::YesNoCancel, Dialogs::Icon::Question);
        if (!m_running)
            return;
        if (a == Answer::Yes) {
            searchFolder(m_drives[i]);
            return;
        }
        if (a != Answer::No) {
            end(true);
            return;
        }
    }
}

void MediaSearch::searchFolder(const QString &folder)
{
    if (!m_running)
        return;
    const QString text = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    auto walk = std::make_shared<Walk>(m_walks);
    walk->owner = this;
    walk->mounts = mountPoints();
    walk->stack.push_back({ PathCodec::encodePath(text), text });
    m_walk = walk;
    m_sinceStatus.invalidate();
    startWalker();
    if (m_walk)
        m_watch.start();
}

void MediaSearch::startWalker()
{
    const std::shared_ptr<Walk> walk = m_walk;
    std::unique_lock lock(walk->mutex);
    const int generation = ++walk->generation;
    walk->busy = false;
    // Counted, when it gets stuck, against the mount it is stuck on.
    walk->worker = m_walks.start(QByteArray(), [walk, generation] { Walk::run(walk, generation); });
    if (!walk->worker) {
        // Too many walks stuck already: the rest of this drive is passed over.
        walk->stack.clear();
        walk->ended = true;
        lock.unlock();
        QMetaObject::invokeMethod(this, &MediaSearch::takeFolders, Qt::QueuedConnection);
    }
}

void MediaSearch::watchWalker()
{
    const std::shared_ptr<Walk> walk = m_walk;
    if (!walk)
        return;
    std::unique_lock lock(walk->mutex);
    if (!walk->busy || SteadyClock::now() - walk->since < StallGuard::Bound)
        return;
    // The folder does not answer: its thread is left behind, and a new one goes on with the
    // folders still to walk, passing over that mount.
    const std::shared_ptr<StallGuard::Worker> stuck = walk->worker;
    const QByteArray mount = walk->busyMount;
    ++walk->generation;
    walk->busy = false;
    lock.unlock();
    if (stuck)
        stuck->abandon(mount);
    startWalker();
}

void MediaSearch::takeFolders()
{
    // A question of the ban check is up inside addSongs: the outer call goes on.
    if (m_taking)
        return;
    const std::shared_ptr<Walk> walk = m_walk;
    if (!walk || !m_running)
        return;
    m_taking = true;
    QElapsedTimer slice;
    slice.start();
    bool ended = false;
    bool more = false;
    for (;;) {
        if (!m_running || walk != m_walk)
            break;
        Walk::Found found;
        {
            std::lock_guard lock(walk->mutex);
            if (walk->found.empty()) {
                ended = walk->ended;
                break;
            }
            found = std::move(walk->found.front());
            walk->found.pop_front();
        }
        if (!addsNoFilesOfItsOwn(found.text)) {
            m_status = QStringLiteral("Searching : ") + found.text;
            if (!found.files.isEmpty()) {
                for (QString &f : found.files)
                    f.prepend(found.text);
                // A full list refuses with one message; the walk ends there.
                const bool wasFull = m_model.isFull();
                const int added = m_addRemove.addSongs(found.files);
                if (!m_running || walk != m_walk)
                    break;
                if (wasFull || (m_model.isFull() && added < found.files.size())) {
                    m_full = true;
                    ended = true;
                    break;
                }
            }
        }
        if (!m_sinceStatus.isValid() || m_sinceStatus.elapsed() >= StatusIntervalMs) {
            m_ui.setSearchStatus(m_status);
            emit searching(m_status);
            m_sinceStatus.start();
        }
        // Events run between slices, so that a big tree keeps the window answering.
        if (slice.elapsed() >= StatusIntervalMs) {
            more = true;
            break;
        }
    }
    m_taking = false;
    if (!m_running || walk != m_walk)
        return;
    if (more) {
        QMetaObject::invokeMethod(this, &MediaSearch::takeFolders, Qt::QueuedConnection);
        return;
    }
    if (ended)
        walkEnded();
}

void MediaSearch::walkEnded()
{
    m_watch.stop();
    if (m_walk) {
        std::lock_guard lock(m_walk->mutex);
        m_walk->stop = true;
        m_walk->owner = nullptr;
    }
    m_walk.reset();
    askNextDrive();
}

void MediaSearch::stop()
{
    if (m_running)
        end(false);
}

void MediaSearch::end(bool completed)
{
    AppState &s = m_state;
    m_running = false;
    m_watch.stop();
    if (m_walk) {
        std::unique_lock lock(m_walk->mutex);
        m_walk->stop = true;
        m_walk->owner = nullptr;
        // A thread still inside a folder's calls is left behind, and counted until it is back.
        const std::shared_ptr<StallGuard::Worker> busy = m_walk->busy ? m_walk->worker : nullptr;
        const QByteArray mount = m_walk->busyMount;
        lock.unlock();
        if (busy)
            busy->abandon(mount);
    }
    m_walk.reset();
    if (m_refusals) {
        // Stopped by Exit: nothing more is asked or said.
        if (!completed)
            m_refusals->hold.dropUnsaid();
        m_refusals.reset();
    }
    const bool stripped = m_longCommand.windowStripped();
    if (stripped) {
        s.askBeforeAddingBanned = false;
        s.addBannedWithoutAsking = false;
        m_playlist.showListCount();
        m_longCommand.restoreWindow();
    }
    // The duplicate check is a long command of its own: the search gives its place up first.
    m_longCommand.end();
    if (stripped && completed && m_checkDuplicates)
        m_dupCheck.checkForDuplicates();
    m_ui.showSearchStatus(false);
    emit finished();
}
