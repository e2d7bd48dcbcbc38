#pragma once

#include <QByteArray>
#include <QStringList>

// The ban file's format, bytes in and bytes out.
namespace BanFormat {
// One entry a line, empty lines kept; CRLF, LF and CR all end a line; a last line without its
// line end counts. Paths keep undecodable bytes (PathCodec).
QStringList parse(const QByteArray &bytes);
// Every entry that is not empty, each ended by CRLF.
QByteArray format(const QStringList &entries);
} // namespace BanFormat
