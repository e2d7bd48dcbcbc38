/*
 * Splits the ban file's bytes into paths and joins paths back into bytes, leaving file access to
 * the caller.
 */
#include "banlist/BanFormat.h"

#include "platform/PathCodec.h"

namespace BanFormat {

QStringList parse(const QByteArray &bytes)
{
    QStringList lines;
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.append(PathCodec::decodePath(bytes.mid(start, i - start)));
            // CRLF is stepped over as one end, so "a\r\nb" gives two entries with no empty one
            // between.
            i += (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(PathCodec::decodePath(bytes.mid(start)));
    return lines;
}

QByteArray format(const QStringList &entries)
{
    QByteArray out;
    for (const QString &e : entries) {
        // Removing the only entry leaves an empty one in the list; it must not become a line.
        if (e.isEmpty())
            continue;
        out += PathCodec::encodePath(e);
        out += "\r\n";
    }
    return out;
}

} // namespace BanFormat
