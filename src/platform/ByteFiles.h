#pragma once

#include <QByteArray>

// Whole-file reads and writes on byte paths (see PathCodec), for the program's own text files.
// Each returns 0 or the errno of the failure.
namespace ByteFiles {
// The whole file into out; a folder is EISDIR.
int readAll(const QByteArray &path, QByteArray &out);
// Writes to a hidden temporary file beside the target and renames it over the target, so a
// crash leaves the old file or the new one, never half of one. No fsync: the state file is
// rewritten many times a second. A symbolic link at path is replaced, not followed: callers
// that write through links pass finalTarget(path).
int writeWhole(const QByteArray &path, const QByteArray &bytes);
// The file a path names once symbolic links in its last component are followed (a link to a
// link too, and one whose file does not exist yet); path itself when it is no link.
QByteArray finalTarget(const QByteArray &path);
// Writes all of data to an open descriptor, going on after interrupted writes.
int writeAll(int fd, const QByteArray &data);
} // namespace ByteFiles
