// The stalling file system the other tests use: each kind of call blocks when asked, only where
// asked, and goes on when released; the rest of the tree keeps answering meanwhile.
#include "support/StallFs.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

// Builds size bytes whose value depends on their offset, so data read from a wrong place does not
// compare equal. The product alone repeats every 256 bytes; adding i / 251 shifts each later
// stretch. Byte 0 is 0, while byte 256 is (1792 + 1) & 0xff = 1 and byte 4096 is 16.
QByteArray pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

// A call made on a thread of its own, so that the test sees whether it has come back.
class Call
{
public:
    explicit Call(std::function<bool()> call)
        : m_thread([this, call] {
            m_ok = call();
            // Set last: once done() returns true, ok() holds the final result, and whatever the
            // call wrote before returning can be read by the test's thread.
            m_done = true;
        })
    {
    }
    // Waits for the call to come back. A Call still held by a stalled file system would wait here
    // for ever, so the StallFs has to be released or destroyed before its Calls are.
    ~Call() { m_thread.join(); }
    bool done() const { return m_done; }
    bool ok() const { return m_ok; }

private:
    std::atomic<bool> m_done { false };
    std::atomic<bool> m_ok { false };
    // Must stay the last member: members are initialised in order of declaration, and the thread
    // writes both flags as soon as it starts.
    std::thread m_thread;
};

} // namespace

// All tests share one backing folder, filled once, and each mounts a StallFs of its own over it. A
// test that adds a file has to remove it again, because others compare or count the entries of
// "folder".
class TestStallFs : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_backing;
    QByteArray m_songData = pattern(200 * 1024);

private slots:
    void initTestCase()
    {
        // Skipping here skips every test of the class, so a machine that cannot mount the file
        // system reports no failures.
        if (const QString why = StallFs::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(m_backing.isValid());
        QDir(m_backing.path()).mkpath(QStringLiteral("folder/inner"));
        QFile song(m_backing.filePath(QStringLiteral("song.bin")));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.write(m_songData);
        song.close();
        QFile other(m_backing.filePath(QStringLiteral("folder/other.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("other");
        QFile deep(m_backing.filePath(QStringLiteral("folder/inner/deep.txt")));
        // Left empty: the tests only look this file up, for the walk through "folder/inner".
        QVERIFY(deep.open(QIODevice::WriteOnly));
    }

    void mirrorsTheBackingFolder()
    {
        StallFs fs;
        QVERIFY(fs.mount(m_backing.path()));
        QFile song(fs.mountPoint() + QStringLiteral("/song.bin"));
        QVERIFY(song.open(QIODevice::ReadOnly));
        QCOMPARE(song.readAll(), m_songData);
        QCOMPARE(QDir(fs.mountPoint() + QStringLiteral("/folder")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList({ QStringLiteral("inner"), QStringLiteral("other.txt") }));
        // Writes reach the backing folder.
        QFile made(fs.mountPoint() + QStringLiteral("/folder/made.txt"));
        QVERIFY(made.open(QIODevice::WriteOnly));
        QCOMPARE(made.write("made"), 4);
        // Closing hands QFile's buffered bytes to the mounted file before the rename; the 4
        // returned by write() may only have reached that buffer.
        made.close();
        QVERIFY(QFile::rename(made.fileName(), fs.mountPoint() + QStringLiteral("/folder/renamed.txt")));
        QFile backing(m_backing.filePath(QStringLiteral("folder/renamed.txt")));
        QVERIFY(backing.open(QIODevice::ReadOnly));
        QCOMPARE(backing.readAll(), QByteArray("made"));
        // Takes "folder" back to its two entries, the number the "readdir" row counts on.
        QVERIFY(backing.remove());

        const QString mountPoint = fs.mountPoint();
        fs.unmount();
        QVERIFY(!QFileInfo::exists(mountPoint + QStringLiteral("/song.bin")));
    }

    void readsBlockAfterALimitUntilReleased()
    {
        // Declared before the fixture, so that a failing check releases them before they are joined.
        std::atomic<qint64> got { 0 };
        // Filled by the reader's thread without a lock, so the test looks at it only after done()
        // is true. Progress in the meantime is taken from the atomic got.
        QByteArray read;
        std::unique_ptr<Call> reader, other;
        StallFs fs;
        QVERIFY(fs.mount(m_backing.path()));
        // 64 KiB is 16 of the reader's 4096-byte buffers, and well short of the 200 KiB song, so
        // the stall falls in the middle of the file.
        fs.stallReadsAfter(QStringLiteral("song.bin"), 64 * 1024);
        const QByteArray path = QFile::encodeName(fs.mountPoint() + QStringLiteral("/song.bin"));
        reader = std::make_unique<Call>([&] {
            const int fd = ::open(path.constData(), O_RDONLY);
            if (fd < 0)
                return false;
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0) {
                read.append(buf, n);
                got = read.size();
            }
            ::close(fd);
            // 0 is the end of the file; a read that failed gives -1 and makes the call not ok.
            return n == 0;
        });
        QTRY_COMPARE(fs.blockedCalls(), 1);
        // got is updated before the next read starts, so with the reader held in that read it
        // shows exactly what was let through: 65536 bytes.
        QCOMPARE(got.load(), 64 * 1024);
        QVERIFY(!reader->done());
        // Another file of the same tree still answers while that read waits.
        const QString otherPath = fs.mountPoint() + QStringLiteral("/folder/other.txt");
        other = std::make_unique<Call>([otherPath] {
            QFile file(otherPath);
            return file.open(QIODevice::ReadOnly) && file.readAll() == "other";
        });
        QTRY_VERIFY(other->done());
        QVERIFY(other->ok());

        fs.release();
        QTRY_VERIFY(reader->done());
        QVERIFY(reader->ok());
        QCOMPARE(read, m_songData);
        QCOMPARE(fs.blockedCalls(), 0);
    }

    void callBlocksUntilReleased_data()
    {
        QTest::addColumn<int>("ops");
        QTest::addColumn<QString>("stalledPath");
        QTest::addColumn<QString>("callPath"); // relative to the mount point
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("freePath"); // a call on it must still answer

        QTest::newRow("open") << int(StallFs::Open) << "song.bin" << "song.bin" << "open" << "folder/other.txt";
        QTest::newRow("read") << int(StallFs::Read) << "song.bin" << "song.bin" << "read" << "folder/other.txt";
        QTest::newRow("statfs") << int(StallFs::Statfs) << "" << "" << "statfs" << "folder/other.txt";
        QTest::newRow("readdir") << int(StallFs::Readdir) << "folder" << "folder" << "list" << "song.bin";
        // A stalled lookup holds up the other lookups in its folder (the kernel's lock), not elsewhere.
        QTest::newRow("stat") << int(StallFs::Getattr) << "folder/other.txt" << "folder/other.txt" << "stat" << "song.bin";
        // The stalled folder is not the path asked for: looking up deep.txt has to pass through
        // "inner" first, and waits there.
        QTest::newRow("below a stalled folder") << int(StallFs::Getattr) << "folder/inner" << "folder/inner/deep.txt" << "stat" << "song.bin";
        QTest::newRow("every path") << int(StallFs::AllOps) << "" << "folder/other.txt" << "stat" << "";
        // The "create" call never writes any bytes. It makes a file and unlinks it, so this row
        // expects a Write stall to hold changes to the folder as well.
        QTest::newRow("write") << int(StallFs::Write) << "folder" << "folder/new.txt" << "create" << "song.bin";
    }

    void callBlocksUntilReleased()
    {
        QFETCH(int, ops);
        QFETCH(QString, stalledPath);
        QFETCH(QString, callPath);
        QFETCH(QString, call);
        QFETCH(QString, freePath);

        // Declared before fs, so they are destroyed after it; a failing check then ends the stall
        // before the destructors join the threads.
        std::unique_ptr<Call> blocked, free;
        StallFs fs;
        QVERIFY(fs.mount(m_backing.path()));
        const QByteArray path = QFile::encodeName(fs.mountPoint() + QLatin1Char('/') + callPath);
        // Set before the thread starts, or the call could get through before there is anything to
        // stall it.
        fs.stall(StallFs::Ops(ops), stalledPath);
        blocked = std::make_unique<Call>([path, call] {
            if (call == QLatin1String("open") || call == QLatin1String("read")) {
                const int fd = ::open(path.constData(), O_RDONLY);
                char buf[16];
                // For "open" the descriptor is enough; "read" must also fill all 16 bytes, which
                // the song is long enough to give.
                const bool ok = fd >= 0 && (call == QLatin1String("open") || ::read(fd, buf, sizeof buf) == sizeof buf);
                if (fd >= 0)
                    ::close(fd);
                return ok;
            }
            if (call == QLatin1String("statfs")) {
                struct statvfs st;
                return ::statvfs(path.constData(), &st) == 0;
            }
            // "inner" and "other.txt". A listing that failed would come back empty and not count
            // as ok.
            if (call == QLatin1String("list"))
                return QDir(QFile::decodeName(path)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size() == 2;
            if (call == QLatin1String("create")) {
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0)
                    return false;
                ::close(fd);
                // Removes the new file again, so that "folder" keeps its two entries for the other
                // rows.
                return ::unlink(path.constData()) == 0;
            }
            struct stat st;
            return ::stat(path.constData(), &st) == 0;
        });
        QTRY_VERIFY(fs.blockedCalls() >= 1);
        QVERIFY(!blocked->done());
        if (!freePath.isEmpty()) {
            const QString other = fs.mountPoint() + QLatin1Char('/') + freePath;
            // Made on a thread as well: should this path stall too, the test fails by timeout
            // instead of hanging.
            free = std::make_unique<Call>([other] { return QFileInfo::exists(other); });
            QTRY_VERIFY(free->done());
            QVERIFY(free->ok());
        }
        // Checked again because answering the free path must not have let the stalled call go.
        QVERIFY(!blocked->done());
        fs.release();
        QTRY_VERIFY(blocked->done());
        QVERIFY(blocked->ok());
        // Released for good: the same call answers at once now.
        struct stat st;
        // Runs on the test's own thread, so a stall left in place would hang here.
        QCOMPARE(::stat(QFile::encodeName(fs.mountPoint() + QStringLiteral("/song.bin")).constData(), &st), 0);
    }

    // Ending the fixture while calls wait lets them go and leaves nothing mounted, at once.
    void destructionWhileBlockedUnmounts()
    {
        QString mountPoint;
        QElapsedTimer elapsed;
        std::unique_ptr<Call> blocked;
        {
            // The inner scope ends the fixture while blocked lives on outside it, so the open is
            // still waiting when the destructor of fs runs.
            StallFs fs;
            QVERIFY(fs.mount(m_backing.path()));
            mountPoint = fs.mountPoint();
            const QByteArray path = QFile::encodeName(mountPoint + QStringLiteral("/song.bin"));
            fs.stall(StallFs::Open);
            blocked = std::make_unique<Call>([path] {
                const int fd = ::open(path.constData(), O_RDONLY);
                if (fd >= 0)
                    ::close(fd);
                // True whether or not the open succeeded: only its coming back matters here.
                return true;
            });
            QTRY_VERIFY(fs.blockedCalls() >= 1);
            // Started as the last statement of the scope, so the time measured is that of the
            // destructor.
            elapsed.start();
        }
        QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
        QTRY_VERIFY(blocked->done());
        // The mount point itself has to be gone, not just the files under it.
        QVERIFY(!QFileInfo::exists(mountPoint));
    }
};

TARN_TEST_MAIN(TestStallFs)
#include "tst_stallfs.moc"
