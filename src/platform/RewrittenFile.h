#pragma once

#include <QByteArray>

#include <sys/types.h>

// A small file that is rewritten many times a second (the playback state file), kept open
// between writes. Each new text goes over the old bytes in one write at offset 0, followed by a
// truncation when it is shorter. The kernel copies a write that fits in one page whole or not at
// all when the process is killed, so a crash leaves the old text, the new one, or the new one
// followed by a tail of the old (only between the write and the truncation). Readers of such a
// file take its first lines and ignore the rest. Replacing the file through a temporary file
// would create, rename and free an inode on every write, which costs ext4 a flush of the data
// each time.
//
// If the file is replaced, removed, renamed or changed in its attributes, the open descriptor is
// dropped and the file at the path is opened again, or written anew through
// ByteFiles::writeWhole when it is missing or not a regular file. An inotify watch tells of such
// a change with one cheap read per write, where looking the path up every time cost more than
// the write itself; without inotify the path is looked up on every write.
class RewrittenFile
{
public:
    RewrittenFile() = default;
    RewrittenFile(const RewrittenFile &) = delete;
    RewrittenFile &operator=(const RewrittenFile &) = delete;
    ~RewrittenFile();

    // Writes bytes as the whole content of the file at path; 0 or the errno of the failure.
    int write(const QByteArray &path, const QByteArray &bytes);
    // Lets the file go; the next write opens it again.
    void close();

private:
    int writeInPlace(const QByteArray &bytes);
    bool stillTheFile(const QByteArray &path);
    int open(const QByteArray &path);
    void watch(const QByteArray &path);

    int m_fd = -1;
    int m_notify = -1; // the inotify descriptor, made at the first open
    int m_watch = -1;
    QByteArray m_path;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    off_t m_size = 0; // as the last write left it
};
