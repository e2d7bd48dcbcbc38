#include "search/MediaSearch.h"

#include "app/Core.h"
#include "platform/Dialogs.h"
#include "platform/PathCodec.h"
#include "playlist/Playlist.h"
#include "tools/AddRemove.h"
#include "tools/Browser.h"
#include "tools/DuplicateCheck.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

// The file list's pattern on the raw name, so that names that do not match are never decoded.
bool isMediaName(const char *name, size_t length)
{
    if (length < 4 || name[length - 4] != '.')
        return false;
    char ext[3];
    for (int i = 0; i < 3; ++i) {
        const char c = name[length - 3 + i];
        ext[i] = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    static const char *const extensions[] = { "mp3", "wav", "wma", "snd", "mid" };
    for (const char *e : extensions)
        if (ext[0] == e[0] && ext[1] == e[1] && ext[2] == e[2])
            return true;
    return false;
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

MediaSearch::MediaSearch(Core &core)
    : m_core(core)
{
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

void MediaSearch::Srch()
{
    AppState &s = m_core.state;
    Dialogs &dialogs = m_core.dialogs;
    s.NotBusy = false;

    bool checkDuplicates = false;
    bool asked = false;
    switch (dialogs.message(QStringLiteral("Check for duplicate songs after search?"), Title,
        Buttons::YesNoCancel, Dialogs::Icon::Question)) {
    case Answer::Yes:
        checkDuplicates = true;
        asked = true;
        break;
    case Answer::No:
        asked = true;
        break;
    default:
        break;
    }
    if (asked) {
        switch (dialogs.message(QStringLiteral("Ask before adding songs that are on the banned list?"), Title,
            Buttons::YesNoCancel, Dialogs::Icon::Question)) {
        case Answer::Yes:
            s.AskBanned = true;
            break;
        case Answer::No:
            s.AskBanned = false;
            s.AutoAddBanned
                = dialogs.message(
                      QStringLiteral("Automatically add them to the list and remove them from banned list?"),
                      Title, Buttons::YesNo, Dialogs::Icon::Question)
                == Answer::Yes;
            break;
        default:
            asked = false;
            break;
        }
    }

    if (asked) {
        const QList<bool> menus = m_core.ui.menuVisibility();
        m_core.ui.setMenuVisibility(QList<bool>(menus.size(), false));
        m_core.ui.showFrames(false);

        // The browser never moves during the walk, so it shows the same drive, folder and
        // selection afterwards.
        const QList<Browser::Drive> drives = m_core.addRemove->browser().drives();
        m_stop = false;
        // Names the playlist cannot keep are counted over the whole walk and told once.
        std::optional<AddRemove::HoldRefusals> hold(std::in_place, *m_core.addRemove);
        for (const Browser::Drive &drive : drives) {
            if (m_stop)
                break;
            s.NotBusy = false;
            m_core.ui.showSearchStatus(true);
            const Answer a = dialogs.message(
                driveQuestion(drive.text), Title, Buttons::YesNoCancel, Dialogs::Icon::Question);
            if (a == Answer::Yes)
                searchDrive(drive.root);
            else if (a != Answer::No)
                break;
        }

        hold.reset();
        m_core.ui.setMenuVisibility(menus);
        s.AskBanned = false;
        s.AutoAddBanned = false;
        m_core.playlist->DoCnt();
        m_core.ui.showFrames(true);
        if (checkDuplicates)
            m_core.dupCheck->ChkDups();
    }

    m_core.ui.showSearchStatus(false);
    s.NotBusy = true;
}

void MediaSearch::searchDrive(const QString &root)
{
    struct stat st
    {
    };
    // A drive that cannot be opened (a medium gone missing) is passed over.
    if (::stat(PathCodec::encodePath(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    m_device = st.st_dev;
    m_visited.clear();
    m_visited.insert(st.st_ino);
    m_sinceEvents.invalidate();
    Search(root);
}

void MediaSearch::Search(const QString &folder)
{
    const QString text = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    walk(PathCodec::encodePath(text), text);
}

void MediaSearch::walk(const QByteArray &path, const QString &text)
{
    if (m_stop)
        return;
    QStringList files;
    struct Sub
    {
        QString name;
        QByteArray raw;
    };
    QList<Sub> folders;
    // A folder that cannot be read adds nothing and has nothing below it; the walk goes on.
    if (DIR *d = ::opendir(path.constData())) {
        const int fd = ::dirfd(d);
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
            if (type == DT_UNKNOWN || type == DT_DIR) {
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR
                    : S_ISLNK(st.st_mode)  ? DT_LNK
                    : S_ISREG(st.st_mode)  ? DT_REG
                                           : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                // Another volume is a drive of its own; a folder met again is not walked twice.
                if (st.st_dev == m_device && !m_visited.contains(st.st_ino)) {
                    m_visited.insert(st.st_ino);
                    QByteArray raw(name, qsizetype(length));
                    folders.append({ PathCodec::decodePath(raw), raw });
                }
                continue;
            }
            if (!isMediaName(name, length))
                continue;
            // A link to a file is listed as the file list shows it; a link to a folder never is.
            if (type == DT_LNK && (::fstatat(fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
                continue;
            if (type == DT_REG || type == DT_LNK)
                files.append(PathCodec::decodePath(QByteArray(name, qsizetype(length))));
        }
        ::closedir(d);
    }

    if (!addsNoFilesOfItsOwn(text)) {
        m_status = QStringLiteral("Searching : ") + text;
        if (!files.isEmpty()) {
            std::sort(files.begin(), files.end(), byName);
            for (QString &f : files)
                f.prepend(text);
            // A full list refuses with one message; the walk ends there.
            const bool wasFull = m_core.model.isFull();
            const int added = m_core.addRemove->addSongs(files);
            if (wasFull || (m_core.model.isFull() && added < files.size()))
                m_stop = true;
        }
    }
    letEventsRun(false);

    std::sort(
        folders.begin(), folders.end(), [](const Sub &a, const Sub &b) { return byName(a.name, b.name); });
    for (const Sub &sub : folders) {
        if (m_stop)
            return;
        walk(path + sub.raw + '/', text + sub.name + QLatin1Char('/'));
    }
}

void MediaSearch::letEventsRun(bool now)
{
    if (!now && m_sinceEvents.isValid() && m_sinceEvents.elapsed() < EventIntervalMs)
        return;
    m_core.ui.setSearchStatus(m_status);
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}
