#pragma once

#include <QByteArray>

#include <memory>
#include <sys/types.h>

class QSocketNotifier;

// A small file that is rewritten many times a second (the playback state file), kept open
// between writes. Replacing it through a temporary file would create, rename and free an inode
// on every write, which costs ext4 a flush of the data each time; even a plain write costs a
// journalled update of the file's times. So the file's first page stays mapped, and the usual
// change (a few digits of the position) goes into the page in one 16-byte store, with no call
// into the kernel at all. When the text grows, the file is lengthened before the store; when it
// shrinks, cut after it. Anything else (a first write, a wider change, a text under 16 bytes,
// and every 64th write, which puts right whatever someone else did to the file in place) is one
// write at offset 0, followed by a truncation when the text is shorter.
//
// A kill cannot split a single store, and the kernel copies a write that fits in one page whole
// or not at all, so a crash leaves the old text, the new one, the new one followed by a tail of
// the old (before a cut), or the old one followed by zero bytes (after a lengthening). Readers of
// such a file take its first lines and ignore the rest. A page that is gone because someone cut
// the file to nothing under us is caught (SIGBUS) and the text written instead.
//
// If the file is replaced, removed, renamed or changed in its attributes, the open file is let
// go and the file at the path opened again, or written anew through ByteFiles::writeWhole when
// it is missing or not a regular file. An inotify watch tells of such a change: read by the
// event loop where the thread has one, so a write made before the loop has turned still goes to
// the old file; read once per write where it has none; without inotify, the path is looked up
// on every write.
class RewrittenFile
{
public:
    RewrittenFile();
    RewrittenFile(const RewrittenFile &) = delete;
    RewrittenFile &operator=(const RewrittenFile &) = delete;
    ~RewrittenFile();

    // Writes bytes as the whole content of the file at path; 0 or the errno of the failure.
    int write(const QByteArray &path, const QByteArray &bytes);
    // Lets the file go; the next write opens it again.
    void close();

private:
    bool stillTheFile(const QByteArray &path);
    int open(const QByteArray &path);
    void watch(const QByteArray &path);
    bool takeEvents();
    bool storeInPlace(const QByteArray &bytes);
    int writeInPlace(const QByteArray &bytes);
    int cutTo(off_t size);

    int m_fd = -1;
    int m_notify = -1; // the inotify descriptor, made at the first open
    int m_watch = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_changed = false; // the event loop saw an event of the current watch
    QByteArray m_path;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    off_t m_size = 0; // as the last write left it
    char *m_page = nullptr; // the file's first page, shared with the file
    QByteArray m_text; // what the file holds, while m_textKnown
    bool m_textKnown = false;
    int m_stores = 0; // since the last whole write
};
