/*
 * Turns another player's playlist file into song paths. Control runs from addTo to read, which
 * loads the file whole, has PlaylistExchange parse it and sorts the paths with SongTypes. Songs
 * and refusals are appended, so one pair of lists can gather the results of several calls.
 */
#include "playlist/PlaylistImport.h"

#include "platform/ByteFiles.h"
#include "platform/PathCodec.h"
#include "platform/SongTypes.h"
#include "playlist/PlaylistExchange.h"

#include <sys/stat.h>

namespace PlaylistImport {

bool isPlaylist(const QString &path)
{
    return PlaylistExchange::formatOf(path) != PlaylistExchange::Format::None;
}

Songs read(const QString &path)
{
    Songs result;
    const QByteArray bytes = PathCodec::encodePath(path);
    struct stat st
    {
    };
    QByteArray content;
    // The stat comes before the read, so a folder, a pipe or an oversized file is turned down
    // without being opened here.
    if (::stat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxBytes
        || ByteFiles::readAll(bytes, content) != 0) {
        result.unreadable = true;
        return result;
    }
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    // "/music/a.m3u" gives "/music", without its last slash; a file directly under the root gives
    // "/", not an empty folder.
    const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    const PlaylistExchange::Entries entries
        = PlaylistExchange::parse(PlaylistExchange::formatOf(path), content, folder);
    result.others = int(entries.others.size());
    for (const QString &p : entries.paths) {
        if (SongTypes::isSong(p))
            result.songs.append(p);
        else
            ++result.others;
    }
    return result;
}

void addTo(const QString &path, const QString &argument, QStringList &songs, QStringList &refused)
{
    const Songs found = read(path);
    if (found.unreadable) {
        refused.append(argument);
        return;
    }
    songs += found.songs;
    // A playlist can both add songs and leave a line in refused.
    if (found.others > 0)
        refused.append(othersNote(argument, found.others));
}

QString othersNote(const QString &argument, int others)
{
    if (others == 1)
        return QStringLiteral("%1 (1 entry that is not a local media file)").arg(argument);
    return QStringLiteral("%1 (%2 entries that are not local media files)").arg(argument, QString::number(others));
}

} // namespace PlaylistImport
