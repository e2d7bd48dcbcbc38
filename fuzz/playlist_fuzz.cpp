// The list file, the state file and the command file of a playlist.
#include "FuzzCheck.h"

#include "platform/CommandInterpreter.h"
#include "platform/PathCodec.h"
#include "playlist/PlaylistFormat.h"

#include <cstring>

namespace {

void checkList(const QByteArray &bytes)
{
    const QStringList paths = PlaylistFormat::parseList(bytes);
    for (const QString &p : paths) {
        FUZZ_CHECK(!p.isEmpty());
        FUZZ_CHECK(!p.contains(QLatin1Char('\r')) && !p.contains(QLatin1Char('\n')));
    }
    const QByteArray out = PlaylistFormat::formatList(paths);
    FUZZ_CHECK(PlaylistFormat::parseList(out) == paths);
    FUZZ_CHECK(PlaylistFormat::formatList(PlaylistFormat::parseList(out)) == out);
    if (canonicalLines(bytes))
        FUZZ_CHECK(out == bytes);
}

void checkState(const QByteArray &bytes)
{
    if (const auto st = PlaylistFormat::parseState(bytes)) {
        const QByteArray out = PlaylistFormat::formatState(*st);
        const auto again = PlaylistFormat::parseState(out);
        FUZZ_CHECK(again && *again == *st);
        FUZZ_CHECK(PlaylistFormat::formatState(*again) == out);
    }
    // Any state the program can hold, written and read back. Beyond 15 significant digits the
    // numbers pass through a double and cannot all come back; no song is that long.
    if (bytes.size() >= 18) {
        qint16 song;
        qint64 len, pos;
        std::memcpy(&song, bytes.constData(), 2);
        std::memcpy(&len, bytes.constData() + 2, 8);
        std::memcpy(&pos, bytes.constData() + 10, 8);
        constexpr qint64 Limit = 1'000'000'000'000'000;
        const PlaylistFormat::State st { song, Fixed4::fromRaw(len % Limit), Fixed4::fromRaw(pos % Limit) };
        const auto back = PlaylistFormat::parseState(PlaylistFormat::formatState(st));
        FUZZ_CHECK(back && *back == st);
    }
}

// The words of one line of sh, as sh splits them: blanks part words, single quotes keep
// everything up to the next one, a backslash outside them keeps the next character.
void shLines(const QByteArray &script, QList<QList<QByteArray>> &lines)
{
    QList<QByteArray> words;
    QByteArray word;
    bool inWord = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '\'') {
            const qsizetype end = script.indexOf('\'', i + 1);
            FUZZ_CHECK(end > i);
            word += script.mid(i + 1, end - i - 1);
            inWord = true;
            i = end;
        } else if (c == '\\' && i + 1 < script.size()) {
            word += script[++i];
            inWord = true;
        } else if (c == ' ' || c == '\n') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            if (c == '\n') {
                lines << words;
                words.clear();
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    FUZZ_CHECK(!inWord && words.isEmpty()); // every line ended
}

void checkCommandFile(const QByteArray &bytes)
{
    // Names cannot hold NUL: it parts the input into old backups, list, backup and command file.
    QList<QByteArray> parts = bytes.split('\0');
    while (parts.size() < 3)
        parts << QByteArray();
    const QByteArray command = parts.takeLast();
    const QByteArray backup = parts.takeLast();
    const QByteArray list = parts.takeLast();
    const QList<QByteArray> oldBackups
        = parts.size() == 1 && parts[0].isEmpty() ? QList<QByteArray>() : parts;
    const QByteArray script = PlaylistFormat::commandFile(oldBackups, list, backup, command);

    // Whatever the names hold, sh sees each as one word and runs only the four steps.
    QList<QList<QByteArray>> lines;
    shLines(script, lines);
    FUZZ_CHECK(lines.size() == 4);
    QList<QByteArray> remove { "/bin/rm", "-f", "--" };
    remove += oldBackups.isEmpty() ? QList<QByteArray> { backup } : oldBackups;
    FUZZ_CHECK(lines[0] == remove);
    FUZZ_CHECK(lines[1] == (QList<QByteArray> { "/bin/mv", "-f", "--", list, backup }));
    FUZZ_CHECK(lines[2] == (QList<QByteArray> { "printf", "* \\r\\n", ">", command }));
    FUZZ_CHECK(lines[3] == (QList<QByteArray> { "read", "-r", "_" }));

    PlaylistFormat::rotationDone(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    checkList(bytes);
    checkState(bytes);
    checkCommandFile(bytes);
    return 0;
}
