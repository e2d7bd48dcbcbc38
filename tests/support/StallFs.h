#pragma once

#include <QFlags>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <mutex>

// A mounted copy of a folder whose file-system calls block on demand until released: a stand-in
// for a network share or a pulled disk that stops answering.
//
//     if (const QString why = StallFs::unavailableReason(); !why.isEmpty())
//         QSKIP(qPrintable(why));
//     StallFs fs;
//     QVERIFY(fs.mount(backingDir));                 // mounted at a fresh temporary folder
//     const QString song = fs.mountPoint() + "/song.mp3";
//     fs.stallReadsAfter("song.mp3", 64 * 1024);     // reads of song.mp3 block past 64 KB
//     fs.stall(StallFs::Statfs);                     // statfs on the mount blocks
//     fs.stall(StallFs::Readdir, "folder");          // listing "folder" (or below it) blocks
//     QTRY_VERIFY(fs.blockedCalls() > 0);            // something waits in the file system now
//     fs.release();                                  // everything blocked goes on, rules dropped
//
// Paths are relative to the top of the tree; a path covers everything below it; an empty path
// covers every path. Files open for reading and writing (writes, creation, removal and renames
// pass to the backing folder). The kernel caches nothing, so every call reaches the rules.
// Looking a name up goes through Getattr, so stalling Getattr on a file also blocks opening it;
// and while a lookup in a folder is stalled, the kernel lets no other lookup into that folder
// (stall names in a folder of their own when the rest of the tree must keep answering).
// The destructor releases everything and unmounts lazily (whatever still uses the tree gets
// errors), then ends the helper process; if the test process dies, the helper notices, releases,
// unmounts and ends by itself. The helper is multi-threaded: one blocked call does not hold up
// others, and control goes through a socket outside the tree, so it never stalls. stall(),
// stallReadsAfter(), release() and blockedCalls() may be called from any thread.
class StallFs {
public:
    enum Op {
        Open = 0x1,
        Read = 0x2,
        Statfs = 0x4,
        Readdir = 0x8, // opendir and readdir
        Getattr = 0x10, // stat, lookups, readlink
        Write = 0x20, // write, create, mkdir, unlink, rmdir, rename, truncate, chmod, utimens, fsync
        AllOps = 0x3f,
    };
    Q_DECLARE_FLAGS(Ops, Op)

    StallFs();
    ~StallFs();
    StallFs(const StallFs &) = delete;
    StallFs &operator=(const StallFs &) = delete;

    // Empty when a FUSE file system can be mounted here; otherwise why not (for QSKIP).
    static QString unavailableReason();

    // Mounts a mirror of backingDir at a fresh temporary folder and waits until it is mounted.
    bool mount(const QString &backingDir);
    QString mountPoint() const;

    // From now on, calls of these kinds on relativePath (or on every path) block until release().
    void stall(Ops ops, const QString &relativePath = {});
    // Reads of this file return data up to `bytes` from its start, then block until release().
    void stallReadsAfter(const QString &relativePath, qint64 bytes);
    // Everything blocked goes on, and every stall is dropped.
    void release();
    // How many calls wait in the file system right now.
    int blockedCalls();

    // Unmounts now (also done by the destructor).
    void unmount();

private:
    QString command(const QString &line);

    std::mutex m_commandMutex; // any thread may release (a test's own watchdog, say)
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_helper;
    QString m_mountPoint;
    int m_control = -1;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(StallFs::Ops)
