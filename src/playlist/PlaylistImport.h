#pragma once

#include <QString>
#include <QStringList>

// Playlists of other players (M3U, M3U8, PLS) given where songs are given: on the command line,
// from the file manager, in a drop or through the desktop's open request. May wait on the file
// system: callers run it off the window's thread.
namespace PlaylistImport {

// A name the readers take for such a playlist: ".m3u", ".m3u8" or ".pls", in any letter case.
bool isPlaylist(const QString &path);

struct Songs
{
    // The entries that are local media files, in the playlist's order, whether the file is
    // there or not: a missing one is unplayable when its turn comes, as a missing song of a
    // list is.
    QStringList songs;
    // Entries that are no local media file (a stream, another file, a folder).
    int others = 0;
    // The playlist itself could not be read.
    bool unreadable = false;
};
// Reads the playlist at the absolute path.
Songs read(const QString &path);

// What an open request does with a playlist named by argument (at path): its songs go to songs;
// a playlist that cannot be read goes to refused, as any other argument that cannot be added;
// its entries that are not local media files go there as one line that counts them.
void addTo(const QString &path, const QString &argument, QStringList &songs, QStringList &refused);
// That line.
QString othersNote(const QString &argument, int others);

// Longest playlist file read: a full list of long names is well below it.
constexpr qint64 MaxBytes = 256LL * 1024 * 1024;

} // namespace PlaylistImport
