/*
 * Reads one folder at a time for the directory browser and keeps its songs, subfolders, selection
 * and matching drive. A folder change goes through setFolder, which has list read the disk on a
 * guarded thread, then stores the result, finds the drive again and emits changed; chooseDrive and
 * openFolder build on it. Folders and drive roots are matched as text, so a root other than / must
 * come without a trailing separator.
 */
#include "tools/Browser.h"

#include "platform/AppPaths.h"
#include "platform/Dialogs.h"
#include "platform/DriveList.h"
#include "platform/PathCodec.h"
#include "platform/SongTypes.h"
#include "platform/StallGuard.h"

#include <QDir>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {
constexpr QChar Separator = QLatin1Char('/');

bool byName(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

QString cleanFolder(const QString &folder)
{
    QString f = QDir::cleanPath(folder);
    if (f.isEmpty())
        return f;
    // A relative folder is taken from the working directory: music/ under /home/u becomes
    // /home/u/music.
    if (!f.startsWith(Separator))
        f = QDir::cleanPath(QDir::currentPath() + Separator + f);
    return f;
}

// One folder as the worker read it.
struct Listing
{
    bool opened = false;
    QStringList subfolders;
    QStringList files;
};

void list(const QByteArray &base, Listing &out)
{
    DIR *d = ::opendir(base.constData());
    if (!d)
        return;
    out.opened = true;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        // Hidden entries stay hidden, as a file manager shows a folder.
        if (name.startsWith('.'))
            continue;
        struct stat st
        {
        };
        const QByteArray full = base.endsWith('/') ? base + name : base + '/' + name;
        // stat follows links, so a link to a folder is listed as a folder and a dangling one is
        // skipped. The lookup uses the raw bytes of the name, not the decoded text.
        if (::stat(full.constData(), &st) != 0)
            continue;
        const QString decoded = PathCodec::decodePath(name);
        if (S_ISDIR(st.st_mode))
            out.subfolders.append(decoded);
        else if (S_ISREG(st.st_mode) && SongTypes::isSong(decoded))
            out.files.append(decoded);
    }
    ::closedir(d);
    std::sort(out.files.begin(), out.files.end(), byName);
    std::sort(out.subfolders.begin(), out.subfolders.end(), byName);
}

bool isUnder(const QString &folder, const QString &root)
{
    // Appending a separator to / would give // and miss ordinary folders. Below, the separator
    // keeps /mnt/cdrom from counting as part of /mnt/cd.
    if (root == QLatin1String("/"))
        return folder.startsWith(Separator);
    return folder == root || folder.startsWith(root + Separator);
}
} // namespace

Browser::Browser(Dialogs &dialogs, StallGuards &guards, QObject *parent)
    : QObject(parent)
    , m_dialogs(dialogs)
    , m_guards(guards)
{
    refreshDrives();
}

QString Browser::notAnsweringMessage(const QString &folder)
{
    return QStringLiteral("The folder %1 does not answer; it is shown empty.").arg(folder);
}

QString Browser::deviceUnavailableMessage()
{
    return QStringLiteral("Device unavailable (i.e. there is no CD in the CD drive or it cannot be read).");
}

void Browser::refreshDrives()
{
    QList<Drive> drives;
    const QString home = cleanFolder(AppPaths::userHome());
    drives.append({ home, home });
    QList<Drive> volumes;
    // A mount that does not answer within the bound is left out.
    for (const DriveList::Volume &v : DriveList::mountedVolumes(m_guards.drives, StallGuard::Bound)) {
        const QString &root = v.root;
        if (root == home)
            continue;
        const QString &name = v.name;
        volumes.append(
            { root, name.isEmpty() ? root : root + QStringLiteral(" [") + name + QLatin1Char(']') });
    }
    std::sort(volumes.begin(), volumes.end(), [](const Drive &a, const Drive &b) { return a.root < b.root; });
    drives += volumes;
    setDrives(drives);
}

void Browser::setDrives(QList<Drive> drives)
{
    m_drives = std::move(drives);
    m_drive = driveOf(m_folder);
    emit changed();
}

// The longest matching root wins: with / and /home/u listed, /home/u/music belongs to the second.
// A result of -1 means no root holds the folder.
int Browser::driveOf(const QString &folder) const
{
    int best = -1;
    for (int i = 0; i < m_drives.size(); ++i) {
        const QString &root = m_drives[i].root;
        if (isUnder(folder, root) && (best < 0 || root.size() > m_drives[best].root.size()))
            best = i;
    }
    return best;
}

// False means the folder is empty text or cannot be opened, and the view stays as it was. A folder
// that does not answer still gives true: it becomes the current one, with empty lists and a status
// text, so start-up tries no fallback for it.
bool Browser::setFolder(const QString &folder)
{
    const QString f = cleanFolder(folder);
    if (f.isEmpty())
        return false;
    // Listed on a thread of its own: a folder on a share that stopped answering holds that
    // thread, and the window waits for it at most the bound.
    const QByteArray path = PathCodec::encodePath(f);
    // The worker shares ownership of the listing and touches no member, so it can finish after
    // this call has given up waiting.
    auto listing = std::make_shared<Listing>();
    const bool answered
        = m_guards.folders.run(StallGuard::mountOf(path), [listing, path] { list(path, *listing); });
    // The answer is tested first because, without one, the worker may still be writing the
    // listing.
    if (answered && !listing->opened)
        return false;
    m_folder = f;
    m_drive = driveOf(m_folder);
    if (answered) {
        m_subfolders = listing->subfolders;
        m_files = listing->files;
        m_status.clear();
    } else {
        m_subfolders.clear();
        m_files.clear();
        m_status = notAnsweringMessage(f);
    }
    // Resets the model, which also clears the selection, so old flags do not land on new rows.
    m_fileModel.setStringList(m_files);
    emit changed();
    return true;
}

QStringList Browser::folderChain() const
{
    QStringList chain;
    if (m_folder.isEmpty())
        return chain;
    chain << QStringLiteral("/");
    qsizetype i = 0;
    // For /home/u/music the chain is /, then /home and /home/u from this loop, then the folder
    // itself.
    while ((i = m_folder.indexOf(Separator, i + 1)) > 0)
        chain << m_folder.left(i);
    if (m_folder != QLatin1String("/"))
        chain << m_folder;
    return chain;
}

bool Browser::isSelected(int i) const
{
    return m_fileSelection.isSelected(m_fileModel.index(i));
}

void Browser::setSelected(int i, bool value)
{
    if (i < 0 || i >= fileCount())
        return;
    m_fileSelection.select(
        m_fileModel.index(i), value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void Browser::setAllFilesSelected(bool value)
{
    if (fileCount() == 0)
        return;
    const QItemSelection all(m_fileModel.index(0), m_fileModel.index(fileCount() - 1));
    m_fileSelection.select(all, value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void Browser::chooseDrive(int index)
{
    // Choosing the drive already shown keeps the folder instead of jumping to the drive's root.
    if (index < 0 || index >= m_drives.size() || index == m_drive)
        return;
    const QString before = m_folder;
    if (setFolder(m_drives[index].root))
        return;
    m_dialogs.message(
        deviceUnavailableMessage(), QStringLiteral("Error"), Dialogs::Buttons::Ok, Dialogs::Icon::Critical);
    // Back to the drive and folder shown before.
    if (before.isEmpty() || !setFolder(before)) {
        // The folder is still the old one, but listeners are told again so that they can show its
        // drive in place of the failed choice.
        m_drive = driveOf(m_folder);
        emit changed();
    }
}

void Browser::openFolder(const QString &folder)
{
    // The result is dropped: a folder that cannot be opened leaves the shown one in place, without
    // a message.
    setFolder(folder);
}
