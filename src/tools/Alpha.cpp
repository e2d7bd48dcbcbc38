/*
 * Orders playlist paths by song name, ignoring letter case, and builds the sort keys that go with
 * them. sortOrder writes folded keys into one shared buffer, sorts spans that refer to it and
 * returns the old positions; Alpha then calls makeKey for those positions in that order. The key
 * layout is built separately in makeKey and sortOrder, so a change to the name rule or the order
 * of the parts must be made in both.
 */
#include "tools/Alpha.h"

#include "platform/SongTypes.h"
#include "playlist/Playlist.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace SortKeys {

QString sortName(const QString &path)
{
    return SongTypes::withoutExtension(Playlist::fileNameOf(path)).toString();
}

SortKey makeKey(const QString &path, int position)
{
    SortKey k;
    k.name = sortName(path);
    k.position = position;
    k.path = path;
    const QString number = QString::number(position);
    k.text.reserve(k.name.size() + number.size() + path.size() + 10);
    k.text += k.name;
    k.text += QLatin1String(NameMarker);
    k.text += number;
    k.text += QLatin1String(PathMarker);
    k.text += path;
    return k;
}

} // namespace SortKeys

namespace {
// Keys are kept as big-endian UTF-16, so that memcmp orders them as QString compares code
// units.
void push(std::vector<char16_t> &out, char16_t u)
{
    // On a little-endian machine U+0061 would otherwise lie in memory as 61 00 and sort after
    // U+0100, stored as 00 01.
    out.push_back(char16_t((u >> 8) | (u << 8)));
}

// Appends text to out with its letter case folded, code point by code point as QString folds.
void appendFolded(std::vector<char16_t> &out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            push(out, u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            // A pair is folded as one code point, and the extra step of i skips its low half. A
            // surrogate without its partner takes the last branch by itself.
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            push(out, QChar::highSurrogate(folded));
            push(out, QChar::lowSurrogate(folded));
            ++i;
        } else {
            push(out, QChar::toCaseFolded(u));
        }
    }
}

void appendAscii(std::vector<char16_t> &out, const char *begin, const char *end)
{
    for (const char *c = begin; c != end; ++c)
        push(out, char16_t(*c));
}

struct Span
{
    // Offset and length count UTF-16 units, not bytes; an offset stays valid if the buffer moves
    // while it grows.
    size_t start;
    size_t length;
    int position;
};
} // namespace

QList<int> sortOrder(const QStringList &paths)
{
    const int n = int(paths.size());
    // Every folded key in one buffer: a full list is sorted without an allocation per entry.
    std::vector<char16_t> text;
    std::vector<Span> spans;
    spans.reserve(size_t(n));
    size_t total = 0;
    for (const QString &p : paths)
        total += size_t(p.size()) * 2 + 16;
    text.reserve(total);
    const size_t markers = std::strlen(SortKeys::NameMarker);
    for (int p = 0; p < n; ++p) {
        const QString &path = paths.at(p);
        const size_t start = text.size();
        // With no separator lastIndexOf gives -1, so the slice starts at 0 and takes the whole
        // path.
        const QStringView file = QStringView(path).sliced(path.lastIndexOf(QLatin1Char('/')) + 1);
        appendFolded(text, SongTypes::withoutExtension(file));
        appendAscii(text, SortKeys::NameMarker, SortKeys::NameMarker + markers);
        char digits[12];
        appendAscii(text, digits, std::to_chars(digits, digits + sizeof digits, p).ptr);
        appendAscii(text, SortKeys::PathMarker, SortKeys::PathMarker + markers);
        appendFolded(text, path);
        spans.push_back({ start, text.size() - start, p });
    }
    // Taken after the last append, since growth could move the buffer.
    const char16_t *base = text.data();
    std::sort(spans.begin(), spans.end(), [base](const Span &a, const Span &b) {
        const int c = std::memcmp(base + a.start, base + b.start, std::min(a.length, b.length) * 2);
        if (c != 0)
            return c < 0;
        if (a.length != b.length)
            return a.length < b.length;
        // Equal keys keep their order, as in a list that inserts after its equals.
        return a.position < b.position;
    });
    QList<int> order;
    order.reserve(n);
    for (const Span &s : spans)
        order.append(s.position);
    return order;
}

QList<SortKey> Alpha(const QStringList &paths)
{
    QList<SortKey> keys;
    keys.reserve(paths.size());
    for (int p : sortOrder(paths))
        keys.append(SortKeys::makeKey(paths.at(p), p));
    return keys;
}
