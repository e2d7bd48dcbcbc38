#include "playlist/PlaylistFormat.h"

#include "app/NumberText.h"
#include "platform/CommandInterpreter.h"
#include "platform/PathCodec.h"

namespace PlaylistFormat {

namespace {
// Splits on CRLF, LF or CR; a last line without its end counts, an empty tail does not.
template <typename F> void forEachLine(const QByteArray &bytes, F f)
{
    const char *s = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != '\r' && s[i] != '\n')
            continue;
        f(QByteArrayView(s + start, i - start));
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        f(QByteArrayView(s + start, n - start));
}

// A line of the state file that must begin with a number (blanks ignored).
std::optional<double> stateNumber(QByteArrayView line)
{
    const QString text = QString::fromLatin1(line).remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('.'))
        ++i;
    if (i >= text.size() || !text[i].isDigit() || text[i].unicode() >= 128)
        return std::nullopt;
    return NumberText::leadingNumber(text);
}

} // namespace

QStringList parseList(const QByteArray &bytes)
{
    QStringList paths;
    forEachLine(bytes, [&](QByteArrayView line) {
        if (!line.isEmpty())
            paths << PathCodec::decodePath(line.toByteArray());
    });
    return paths;
}

QByteArray formatList(const QStringList &paths)
{
    QByteArray out;
    qsizetype size = 0;
    for (const QString &p : paths)
        size += p.size() + 2;
    out.reserve(size + size / 8);
    for (const QString &p : paths) {
        out += PathCodec::encodePath(p);
        out += "\r\n";
    }
    return out;
}

std::optional<State> parseState(const QByteArray &bytes)
{
    QList<QByteArrayView> lines;
    forEachLine(bytes, [&](QByteArrayView line) {
        if (lines.size() < 3)
            lines << line;
    });
    if (lines.size() < 3)
        return std::nullopt;
    const auto song = stateNumber(lines[0]);
    const auto len = stateNumber(lines[1]);
    const auto pos = stateNumber(lines[2]);
    if (!song || !len || !pos)
        return std::nullopt;
    const double s = NumberText::roundHalfEven(*song);
    if (s < -32768 || s > 32767)
        return std::nullopt;
    if (!Fixed4::fits(*len) || !Fixed4::fits(*pos))
        return std::nullopt;
    return State { qint16(s), Fixed4::fromDouble(*len), Fixed4::fromDouble(*pos) };
}

QByteArray formatState(const State &state)
{
    // One blank before each number, or its minus sign in the blank's place; one blank after.
    char buf[3 * (Fixed4::MaxText + 4)];
    int n = 0;
    const auto put = [&](Fixed4 value) {
        if (value.raw() >= 0)
            buf[n++] = ' ';
        n += value.writeTo(buf + n);
        buf[n++] = ' ';
        buf[n++] = '\r';
        buf[n++] = '\n';
    };
    put(Fixed4::fromRaw(qint64(state.currentSong) * Fixed4::Scale));
    put(state.songLength);
    put(state.songPosition);
    return QByteArray(buf, n);
}

QByteArray recreatedState()
{
    return QByteArrayLiteral("0\r\n0\r\n0\r\n");
}

QByteArray commandFile(const QList<QByteArray> &oldBackups, const QByteArray &listFile,
    const QByteArray &backup, const QByteArray &commandFilePath)
{
    using CommandInterpreter::quote;
    // Commands by their full path, so that the environment's PATH cannot change what runs.
    QByteArray out = "/bin/rm -f --";
    for (const QByteArray &b : oldBackups)
        out += ' ' + quote(b);
    if (oldBackups.isEmpty())
        out += ' ' + quote(backup);
    out += '\n';
    out += "/bin/mv -f -- " + quote(listFile) + ' ' + quote(backup) + '\n';
    // Like every text file of the program, its one line ends with CRLF.
    out += "printf '* \\r\\n' > " + quote(commandFilePath) + '\n';
    // Waits for a key; stdin is /dev/null, so it ends at once.
    out += "read -r _\n";
    return out;
}

bool rotationDone(const QByteArray &commandFileStart)
{
    QByteArrayView first(commandFileStart);
    const qsizetype end = first.indexOf('\n');
    if (end >= 0)
        first = first.first(end);
    const qsizetype cr = first.indexOf('\r');
    if (cr >= 0)
        first = first.first(cr);
    return first.trimmed() == "*";
}

} // namespace PlaylistFormat
