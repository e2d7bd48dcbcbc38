#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The playlist files other players read and write (M3U, M3U8, PLS) and the list of files a file
// manager drops (text/uri-list): bytes in, bytes out, no I/O. Paths keep the bytes the file
// system has (PathCodec), in the file as on the disk.
namespace PlaylistExchange {

enum class Format { None, M3u, Pls };
// By the name's extension, in any letter case: ".m3u" and ".m3u8" are M3U, ".pls" is PLS.
Format formatOf(const QString &fileName);
// The desktop's MIME types of the formats read: M3U, M3U8 and PLS.
QStringList mimeTypes();

struct Entries
{
    // The entries that name a local file, in the playlist's order, as absolute paths.
    QStringList paths;
    // The entries that name no local file (a stream's address, a file on another host or on
    // another system's drive), as written.
    QStringList others;
};

// folder: the playlist's own folder, against which relative entries resolve. A byte order
// mark at the start is skipped; CRLF, LF and CR all end a line; blanks around an entry are not
// part of it.
// M3U and M3U8: every line that is neither empty nor a comment ("#", which includes the
// "#EXTM3U" and "#EXTINF" lines) is an entry.
Entries parseM3u(const QByteArray &bytes, const QString &folder);
// PLS: the "FileN=" keys (any letter case) of the "[playlist]" section, in the order of N.
Entries parsePls(const QByteArray &bytes, const QString &folder);
Entries parse(Format format, const QByteArray &bytes, const QString &folder);
// A file manager's drop: one URI a line, "#" lines are comments. A line that is an absolute
// path (some programs drop those) stands for itself.
Entries parseUriList(const QByteArray &bytes);

// The path of a "file:" URI ("file:///x", "file://localhost/x", "file:/x"), its
// percent-encoded bytes decoded as the file system has them; "" when uri names no local file.
QString pathOfFileUri(QByteArrayView uri);

struct Song
{
    QString path; // absolute
    QString title;
    double seconds = -1; // below 0: not known
};
// UTF-8 M3U8: "#EXTM3U", then for each song "#EXTINF:<whole seconds, -1 when not known>,<title>"
// and its path, each line ended by LF. Bytes of a path or title that are not UTF-8 are written
// as they are. A song whose path holds a line break cannot be written as one line and is left
// out.
QByteArray writeM3u8(const QList<Song> &songs);

} // namespace PlaylistExchange
