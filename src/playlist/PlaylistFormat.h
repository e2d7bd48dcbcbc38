#pragma once

#include "app/Fixed4.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The file formats, bytes in and bytes out, so that they can be tested without any I/O.
namespace PlaylistFormat {

// The list file: one path per line. Empty lines are skipped, a line of blanks is an entry;
// CRLF, LF and CR all end a line. Paths keep undecodable bytes (PathCodec).
QStringList parseList(const QByteArray &bytes);
// One path per line, each ended by CRLF.
QByteArray formatList(const QStringList &paths);

struct State
{
    qint16 currentSong = 0;
    Fixed4 songLength;
    Fixed4 songPosition;
    friend bool operator==(const State &, const State &) = default;
};

// The state file's three lines; nullopt when the file is damaged (fewer than three lines, a
// line that does not begin with a number, a first line outside a 16-bit integer).
std::optional<State> parseState(const QByteArray &bytes);
// Each number with a blank before it (a minus sign in its place when negative) and one after.
QByteArray formatState(const State &state);
// The state file that replaces a missing or damaged one.
QByteArray recreatedState();

// The four sh steps that turn the list file into the backup and then overwrite the command
// file with "*", a blank and CRLF. oldBackups: every existing name of the backup (letter case may
// differ).
QByteArray commandFile(const QList<QByteArray> &oldBackups, const QByteArray &listFile,
    const QByteArray &backup, const QByteArray &commandFilePath);
// True when the command file's first line, blanks trimmed, is "*": the rotation has run.
bool rotationDone(const QByteArray &commandFileStart);

} // namespace PlaylistFormat
