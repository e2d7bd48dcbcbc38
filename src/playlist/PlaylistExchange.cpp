/*
 * Translates between playlist bytes and lists of songs without touching the disk. The parsers cut
 * the bytes into lines with forEachLine and pass each entry to addEntry, which sorts it into local
 * paths or other things; PLS entries are first collected and ordered by number. writeM3u8 goes the
 * other way. Entries are examined as raw bytes and decoded through PathCodec, so names that are
 * not valid UTF-8 are left to that one codec.
 */
#include "playlist/PlaylistExchange.h"

#include "platform/PathCodec.h"

#include <QDir>
#include <algorithm>

namespace PlaylistExchange {

namespace {

// Splits on CRLF, LF or CR; a last line without its end counts.
template <typename F> void forEachLine(QByteArrayView bytes, F f)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const char *s = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != '\r' && s[i] != '\n')
            continue;
        // The view points into the caller's bytes, so it is valid only as long as they are. Empty
        // lines are passed on too, and callers skip them.
        f(QByteArrayView(s + start, i - start).trimmed());
        // CRLF is one line end: for "a\r\nb" the LF is stepped over here, and f gets "a" and "b"
        // with no empty line between.
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        f(QByteArrayView(s + start, n - start).trimmed());
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// "scheme://": a stream or a file somewhere else.
bool hasScheme(QByteArrayView entry)
{
    if (entry.isEmpty() || !isAsciiLetter(entry[0]))
        return false;
    for (qsizetype i = 1; i < entry.size(); ++i) {
        const char c = entry[i];
        // The "//" is required so that a file name with a colon stays a name: "Live: one.mp3" has
        // no scheme and is taken as a relative path.
        if (c == ':')
            return entry.sliced(i + 1).startsWith("//");
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// "C:\Music\a.mp3", "d:/x.mp3" or "\\server\share\x.mp3": a path of another system.
bool isForeignPath(QByteArrayView entry)
{
    if (entry.startsWith("\\\\"))
        return true;
    return entry.size() >= 3 && isAsciiLetter(entry[0]) && entry[1] == ':' && (entry[2] == '\\' || entry[2] == '/');
}

// One entry of a playlist: a local path (resolved against folder when relative) or another thing.
void addEntry(Entries &entries, QByteArrayView entry, const QString &folder, bool allowRelative)
{
    if (startsWithNoCase(entry, "file:")) {
        const QString path = pathOfFileUri(entry);
        if (path.isEmpty())
            entries.others << PathCodec::decodePath(entry.toByteArray());
        else
            entries.paths << path;
        return;
    }
    const QString text = PathCodec::decodePath(entry.toByteArray());
    if (hasScheme(entry) || isForeignPath(entry) || entry.contains('\0')) {
        entries.others << text;
        return;
    }
    if (text.startsWith(QLatin1Char('/')))
        entries.paths << text;
    else if (allowRelative)
        entries.paths << QDir::cleanPath(folder + QLatin1Char('/') + text);
    else
        entries.others << text;
}

} // namespace

Format formatOf(const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive)
        || fileName.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive))
        return Format::M3u;
    if (fileName.endsWith(QLatin1String(".pls"), Qt::CaseInsensitive))
        return Format::Pls;
    return Format::None;
}

QStringList mimeTypes()
{
    return { QStringLiteral("audio/x-mpegurl"), QStringLiteral("application/vnd.apple.mpegurl"),
        QStringLiteral("audio/x-scpls") };
}

Entries parseM3u(const QByteArray &bytes, const QString &folder)
{
    Entries entries;
    forEachLine(bytes, [&](QByteArrayView line) {
        if (!line.isEmpty() && !line.startsWith('#'))
            addEntry(entries, line, folder, true);
    });
    return entries;
}

Entries parsePls(const QByteArray &bytes, const QString &folder)
{
    struct Numbered
    {
        qint64 number;
        QByteArrayView value;
    };
    // The values are views into bytes, which outlives this list as both are used only within this
    // call.
    QList<Numbered> files;
    // Keys before any section header count as the playlist's: some writers leave it out.
    bool inPlaylist = true;
    forEachLine(bytes, [&](QByteArrayView line) {
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            return;
        if (line.startsWith('[')) {
            // Any other section header turns the keys off until a "[playlist]" header comes again.
            inPlaylist = line.compare("[playlist]", Qt::CaseInsensitive) == 0;
            return;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inPlaylist || eq < 0)
            return;
        const QByteArrayView key = line.first(eq).trimmed();
        const QByteArrayView value = line.sliced(eq + 1).trimmed();
        // The key needs at least one character after "file" and at most nine, so the number below
        // stays under 1000000000 and cannot overflow.
        if (!startsWithNoCase(key, "file") || key.size() == 4 || key.size() > 4 + 9 || value.isEmpty())
            return;
        qint64 number = 0;
        for (const char c : key.sliced(4)) {
            if (c < '0' || c > '9')
                return;
            number = number * 10 + (c - '0');
        }
        files.append({ number, value });
    });
    // Numbers are compared as values, so File10 follows File2. The stable sort keeps lines with an
    // equal number, such as File1 and File01, in the order they were written.
    std::stable_sort(files.begin(), files.end(),
        [](const Numbered &a, const Numbered &b) { return a.number < b.number; });
    Entries entries;
    for (const Numbered &f : files)
        addEntry(entries, f.value, folder, true);
    return entries;
}

Entries parse(Format format, const QByteArray &bytes, const QString &folder)
{
    switch (format) {
    case Format::M3u:
        return parseM3u(bytes, folder);
    case Format::Pls:
        return parsePls(bytes, folder);
    case Format::None:
        break;
    }
    return {};
}

Entries parseUriList(const QByteArray &bytes)
{
    Entries entries;
    forEachLine(bytes, [&](QByteArrayView line) {
        if (!line.isEmpty() && !line.startsWith('#'))
            addEntry(entries, line, QString(), false);
    });
    return entries;
}

QString pathOfFileUri(QByteArrayView uri)
{
    if (!startsWithNoCase(uri, "file:"))
        return {};
    QByteArrayView rest = uri.sliced(5);
    // What follows "?" or "#" is no part of the path: a "#" in a file's name is written "%23".
    const qsizetype end = std::min(rest.indexOf('?') < 0 ? rest.size() : rest.indexOf('?'),
        rest.indexOf('#') < 0 ? rest.size() : rest.indexOf('#'));
    rest = rest.first(end);
    if (rest.startsWith("//")) {
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf('/');
        const QByteArrayView host = slash < 0 ? rest : rest.first(slash);
        if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0)
            return {};
        rest = rest.sliced(host.size());
    }
    // Refuses relative forms such as "file:a.mp3" and a host with no path after it.
    if (!rest.startsWith('/'))
        return {};
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest.toByteArray());
    // No file name holds a NUL byte.
    if (bytes.contains('\0'))
        return {};
    return PathCodec::decodePath(bytes);
}

QByteArray writeM3u8(const QList<Song> &songs)
{
    QByteArray out("#EXTM3U\n");
    for (const Song &song : songs) {
        if (song.path.isEmpty() || song.path.contains(QLatin1Char('\n')) || song.path.contains(QLatin1Char('\r')))
            continue;
        QString title = song.title;
        // A line break in the title would end the "#EXTINF" line early and leave the remainder to
        // be read as an entry.
        title.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // 245.6 is written as 246. Negative, huge and NaN lengths all fail the comparisons and
        // become -1, which also keeps qRound64 within its range.
        const qint64 seconds = song.seconds >= 0 && song.seconds < 1e15 ? qRound64(song.seconds) : -1;
        out += "#EXTINF:" + QByteArray::number(seconds) + ',' + PathCodec::encodePath(title) + '\n';
        out += PathCodec::encodePath(song.path) + '\n';
    }
    return out;
}

} // namespace PlaylistExchange
