#include "platform/PathCodec.h"

namespace PathCodec {

namespace {
// Length of the valid UTF-8 sequence starting at i, or 0 when the byte there starts none.
int validSequence(const unsigned char *s, qsizetype i, qsizetype n)
{
    const unsigned char c = s[i];
    int len;
    char32_t cp;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > n)
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return 0;
    return len;
}
} // namespace

QString decodePath(const QByteArray &bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        qsizetype start = i;
        // Decode the longest valid run in one go; it is the common case.
        while (i < n) {
            const int len = validSequence(s, i, n);
            if (len == 0)
                break;
            i += len;
        }
        // fromUtf8 drops a byte order mark at the start of what it is given: a name that begins
        // with one keeps it.
        while (i - start >= 3 && s[start] == 0xEF && s[start + 1] == 0xBB && s[start + 2] == 0xBF) {
            out += QChar(char16_t(0xFEFF));
            start += 3;
        }
        if (i > start)
            out += QString::fromUtf8(bytes.constData() + start, i - start);
        if (i < n) {
            out += QChar(char16_t(0xDC00 + s[i]));
            ++i;
        }
    }
    return out;
}

QByteArray encodePath(const QString &path)
{
    QByteArray out;
    out.reserve(path.size());
    qsizetype runStart = 0;
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path.at(i).unicode();
        const bool escaped
            = u >= 0xDC80 && u <= 0xDCFF && (i == 0 || !QChar::isHighSurrogate(path.at(i - 1).unicode()));
        if (!escaped)
            continue;
        out += QStringView(path).mid(runStart, i - runStart).toUtf8();
        out += char(u - 0xDC00);
        runStart = i + 1;
    }
    out += QStringView(path).mid(runStart).toUtf8();
    return out;
}

} // namespace PathCodec
