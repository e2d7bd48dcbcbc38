#include "banlist/BanList.h"

#include "app/AppState.h"
#include "platform/ByteFiles.h"
#include "platform/Dialogs.h"
#include "platform/PathCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends lines; a last line left without its line end gets one first, so that the new path
// does not run into it. 0 or errno.
int appendLines(const QByteArray &path, const QByteArray &lines)
{
    const int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    QByteArray data = lines;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = 0;
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n' && last != '\r')
            data.prepend("\r\n");
    }
    if (const int e = ByteFiles::writeAll(fd, data); e != 0) {
        ::close(fd);
        return e;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

} // namespace

BanList::BanList(AppState &state, Dialogs &dialogs)
    : m_state(state)
    , m_dialogs(dialogs)
{
}

int BanList::lastBanIndex() const
{
    return int(m_state.bannedSongs.size()) - 1;
}

int BanList::find(const QString &path)
{
    if (m_index.isEmpty() && !m_state.bannedSongs.isEmpty())
        reindex();
    const auto it = m_index.constFind(path);
    return it == m_index.constEnd() ? -1 : it->first;
}

void BanList::reindex()
{
    m_index.clear();
    const QStringList &list = m_state.bannedSongs;
    m_index.reserve(list.size());
    for (int i = 0; i < list.size(); ++i)
        indexAdd(list[i], i);
}

void BanList::indexAdd(const QString &path, int position)
{
    auto it = m_index.find(path);
    if (it == m_index.end()) {
        m_index.insert(path, { position, 1 });
        return;
    }
    it->first = std::min(it->first, position);
    ++it->count;
}

void BanList::indexRemove(const QString &path, int position)
{
    auto it = m_index.find(path);
    if (it == m_index.end())
        return;
    if (--it->count == 0) {
        m_index.erase(it);
        return;
    }
    if (it->first != position)
        return;
    // The first of several equal entries went: look for the next one (duplicates are rare).
    const QStringList &list = m_state.bannedSongs;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i] == path) {
            it->first = i;
            return;
        }
    }
}

void BanList::indexMoved(const QString &path, int from, int to)
{
    auto it = m_index.find(path);
    if (it == m_index.end())
        return;
    if (it->first == from || to < it->first)
        it->first = to;
}

void BanList::loadBanList()
{
    QStringList &list = m_state.bannedSongs;
    list.clear();
    m_index.clear();
    m_fileUnreadable = false;
    const QByteArray file = PathCodec::encodePath(m_state.banFilePath);
    QByteArray bytes;
    int err = ByteFiles::readAll(file, bytes);
    if (err == ENOENT) {
        // Create it empty, but never over a file that is there and merely unreadable.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::close(fd);
        err = ByteFiles::readAll(file, bytes);
    }
    if (err != 0) {
        struct stat st
        {
        };
        m_fileUnreadable = ::stat(file.constData(), &st) == 0;
        m_dialogs.message(
            QStringLiteral("The ban file (%1) cannot be read: %2.\r\nThe ban list starts empty.")
                .arg(m_state.banFilePath, QString::fromLocal8Bit(std::strerror(err))),
            {}, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
        return;
    }
    list = BanFormat::parse(bytes);
    reindex();
}

bool BanList::mayAdd(const QString &path)
{
    const int found = find(path);
    if (found < 0)
        return true;
    AppState &s = m_state;
    if (s.askBeforeAddingBanned) {
        if (m_dialogs.message(stillAddQuestion(path), QStringLiteral("Add?"), Dialogs::Buttons::YesNo,
                Dialogs::Icon::Question)
            != Dialogs::Answer::Yes)
            return false;
    } else if (!s.addBannedWithoutAsking) {
        return false;
    }
    if (m_dialogs.message(
            removeQuestion(path), QStringLiteral("Add?"), Dialogs::Buttons::YesNo, Dialogs::Icon::Question)
        == Dialogs::Answer::Yes)
        removeAt(found);
    return true;
}

void BanList::saveBanList()
{
    if (m_fileUnreadable) {
        // What is in memory lacks the file's own entries: keep the file (additions were
        // appended to it already).
        return;
    }
    const int err
        = ByteFiles::writeWhole(PathCodec::encodePath(m_state.banFilePath), BanFormat::format(m_state.bannedSongs));
    if (err != 0)
        reportWriteFailure(err);
    else
        m_writeFailureShown = false;
}

void BanList::addToBanList(const QString &path)
{
    if (find(path) >= 0)
        return;
    appendUnchecked({ path });
}

void BanList::appendUnchecked(const QStringList &given)
{
    // A name with a line break would be two lines of the file, banning two other names. No
    // playlist can take such a name either, so it has nothing to be kept out of.
    QStringList paths;
    for (const QString &p : given)
        if (!p.contains(QLatin1Char('\n')) && !p.contains(QLatin1Char('\r')))
            paths.append(p);
    if (paths.isEmpty())
        return;
    appendToFile(paths);
    // Memory is the authority while the program runs: even when the file could not take the
    // lines, the songs are banned now and saveBanList writes them later.
    QStringList &list = m_state.bannedSongs;
    if (m_index.isEmpty() && !list.isEmpty())
        reindex();
    for (const QString &p : paths) {
        list.append(p);
        indexAdd(p, int(list.size()) - 1);
    }
}

bool BanList::appendToFile(const QStringList &paths)
{
    QByteArray lines;
    for (const QString &p : paths) {
        lines += PathCodec::encodePath(p);
        lines += "\r\n";
    }
    const int err = appendLines(PathCodec::encodePath(m_state.banFilePath), lines);
    if (err != 0) {
        reportWriteFailure(err);
        return false;
    }
    m_writeFailureShown = false;
    return true;
}

void BanList::reportWriteFailure(int error)
{
    // Once until a write succeeds again: a loop of additions must not raise a box per song.
    if (m_writeFailureShown)
        return;
    m_writeFailureShown = true;
    m_dialogs.message(QStringLiteral("The ban file (%1) cannot be written: %2.")
                          .arg(m_state.banFilePath, QString::fromLocal8Bit(std::strerror(error))),
        {}, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
}

void BanList::removeAt(int i)
{
    QStringList &list = m_state.bannedSongs;
    const int last = int(list.size()) - 1;
    if (i < 0 || i > last)
        return;
    if (m_index.isEmpty())
        reindex();
    const QString removed = list[i];
    if (last >= 1) {
        const QString moved = list[last];
        list[i] = moved;
        list.removeLast();
        indexRemove(removed, i);
        if (i != last)
            indexMoved(moved, last, i);
    } else {
        // The only entry: position 0 stays in use, empty.
        list[0] = QString();
        indexRemove(removed, 0);
        indexAdd(QString(), 0);
    }
}

void BanList::removeEntries(QList<int> positions)
{
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // From the last to the first: an entry moved by a removal comes from above every position
    // still to be handled.
    for (auto it = positions.crbegin(); it != positions.crend(); ++it)
        removeAt(*it);
    saveBanList();
}

QString BanList::stillAddQuestion(const QString &path)
{
    return QStringLiteral("Song (") + path + QStringLiteral(") is on banned list, still add it?");
}

QString BanList::removeQuestion(const QString &path)
{
    return QStringLiteral("Adding song (") + path + QStringLiteral(") remove it from the banned list?");
}
