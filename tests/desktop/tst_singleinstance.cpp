#include "support/TestMain.h"

#include "desktop/SingleInstance.h"
#include "support/SessionBus.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Someone else on the machine.
constexpr uid_t OtherUser = 65534;

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A raw connection to path, as any program of the user could make.
int connectTo(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    qstrncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof addr.sun_path);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Sends bytes until they are all sent or the other end hangs up; how many went.
qint64 sendAll(int fd, const QByteArray &bytes)
{
    qint64 sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    return sent;
}

// Waits up to ms for the other end to hang up.
bool hungUp(int fd, int ms)
{
    timeval tv { ms / 1000, (ms % 1000) * 1000 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c;
    for (;;) {
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return true;
        if (n < 0)
            return false; // timed out
    }
}

QByteArray announce(quint32 size)
{
    QByteArray head;
    QDataStream(&head, QIODevice::WriteOnly) << size;
    return head;
}
} // namespace

// The lock and the socket that keep one running program per home folder. Each claim here stands
// for one start of the program; the one that runs answers from this thread's event loop, so a
// later start claims from a thread of its own.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    static SingleInstance::Outcome claimElsewhere(
        const QString &folder, const QString &key, const QByteArray &request, int timeoutMs = 30000)
    {
        return onOtherThread([=] {
            SingleInstance later(folder, key);
            return later.claim(request, timeoutMs);
        });
    }

    // A process that takes the lock as a program would, and keeps it until it is killed.
    static bool holdLock(QProcess &p, const QString &lockPath)
    {
        p.start(QStringLiteral("python3"),
            { QStringLiteral("-c"),
                QStringLiteral("import fcntl, sys, time\n"
                               "f = open(sys.argv[1], 'w')\n"
                               "fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                               "print('locked', flush=True)\n"
                               "time.sleep(300)\n"),
                lockPath });
        if (!p.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!p.canReadLine() && p.state() == QProcess::Running && t.elapsed() < 30000)
            p.waitForReadyRead(1000);
        return p.readLine().trimmed() == "locked";
    }

private slots:
    void laterStartHandsOver()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), QStringLiteral("k"));
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.claim("mine"), SingleInstance::Outcome::First);
        QCOMPARE(claimElsewhere(dir.path(), QStringLiteral("k"), "files of the second"),
            SingleInstance::Outcome::HandedOver);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0][0].toByteArray(), QByteArray("files of the second"));
        // An empty request is a request all the same.
        QCOMPARE(claimElsewhere(dir.path(), QStringLiteral("k"), {}), SingleInstance::Outcome::HandedOver);
        QCOMPARE(received.size(), 2);
    }

    // Two homes are two programs.
    void otherHomeRunsOnItsOwn()
    {
        QTemporaryDir a, b, runtime;
        SingleInstance first(a.path(), runtime.path(), QStringLiteral("home-a"));
        QCOMPARE(first.claim({}), SingleInstance::Outcome::First);
        SingleInstance other(b.path(), runtime.path(), QStringLiteral("home-b"));
        QCOMPARE(other.claim({}, 5000), SingleInstance::Outcome::First);
        QVERIFY(first.socketPath() != other.socketPath());
    }

    // The program that ran has ended: its place is free, whatever files it left.
    void endedProgramLeavesItsPlace()
    {
        QTemporaryDir dir;
        {
            SingleInstance first(dir.path(), QStringLiteral("k"));
            QCOMPARE(first.claim({}), SingleInstance::Outcome::First);
        }
        SingleInstance next(dir.path(), QStringLiteral("k"));
        QCOMPARE(next.claim({}, 5000), SingleInstance::Outcome::First);
        QCOMPARE(claimElsewhere(dir.path(), QStringLiteral("k"), "x"), SingleInstance::Outcome::HandedOver);
    }

    // A program killed outright leaves its socket file behind; the lock went with it.
    void staleSocketDoesNotBlock()
    {
        QTemporaryDir dir;
        SingleInstance next(dir.path(), QStringLiteral("k"));
        const QByteArray socketPath = QFile::encodeName(next.socketPath());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, socketPath.constData(), sizeof addr.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::close(fd); // the file stays, nobody listens
        QVERIFY(QFile::exists(next.socketPath()));

        QCOMPARE(next.claim({}, 5000), SingleInstance::Outcome::First);
        QCOMPARE(claimElsewhere(dir.path(), QStringLiteral("k"), "x"), SingleInstance::Outcome::HandedOver);
    }

    // One holds the lock but never answers (it hangs, or died between lock and socket): the
    // later start gives up after its bound; once the holder is killed, it starts.
    void holderThatNeverAnswers()
    {
        QTemporaryDir dir;
        SingleInstance later(dir.path(), QStringLiteral("k"));
        QProcess holder;
        QVERIFY(holdLock(holder, later.lockPath()));
        QCOMPARE(later.claim("x", 1500), SingleInstance::Outcome::NoAnswer);
        holder.kill(); // SIGKILL
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(later.claim("x", 5000), SingleInstance::Outcome::First);
    }

    // What another user made is not ours: the program neither opens nor follows it, and starts
    // nowhere rather than beside the one that may run.
    void anotherUsersObjects_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("the lock, held, open to all") << QStringLiteral("lock");
        QTest::newRow("the data folder") << QStringLiteral("folder");
        QTest::newRow("a data folder others can write") << QStringLiteral("writable folder");
    }

    void anotherUsersObjects()
    {
        QFETCH(QString, planted);
        if (::geteuid() != 0)
            QSKIP("making files of another user needs root");
        QTemporaryDir dir;
        const QString data = dir.path() + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(data));
        SingleInstance later(data, dir.path(), QStringLiteral("k"));
        int held = -1;
        if (planted == QLatin1String("lock")) {
            held = ::open(QFile::encodeName(later.lockPath()).constData(), O_RDWR | O_CREAT, 0666);
            QVERIFY(held >= 0);
            QCOMPARE(::fchmod(held, 0666), 0);
            QCOMPARE(::fchown(held, OtherUser, OtherUser), 0);
            QCOMPARE(::flock(held, LOCK_EX), 0);
            QVERIFY(::write(held, "/tmp/theirs.socket", 18) == 18);
        } else {
            QCOMPARE(::chown(QFile::encodeName(data).constData(),
                         planted == QLatin1String("folder") ? OtherUser : 0, 0),
                0);
            QCOMPARE(::chmod(QFile::encodeName(data).constData(),
                         planted == QLatin1String("folder") ? 0700 : 0777),
                0);
        }
        QCOMPARE(later.claim("mine", 5000), SingleInstance::Outcome::Refused);
        QVERIFY(!later.problem().isEmpty());
        QVERIFY(!QFile::exists(later.socketPath()));
        if (held >= 0)
            ::close(held);
    }

    // The runtime folder is where the program listens when it is ours alone; a later start from an
    // environment without one finds the socket through the lock all the same.
    void socketFoundThroughTheLock_data()
    {
        QTest::addColumn<bool>("runtimeOurs");
        QTest::newRow("runtime folder ours") << true;
        QTest::newRow("runtime folder another user's") << false;
    }

    void socketFoundThroughTheLock()
    {
        QFETCH(bool, runtimeOurs);
        if (!runtimeOurs && ::geteuid() != 0)
            QSKIP("making files of another user needs root");
        QTemporaryDir dir;
        const QString data = dir.path() + QStringLiteral("/data"),
                      runtime = dir.path() + QStringLiteral("/run");
        QVERIFY(QDir().mkpath(runtime));
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), runtimeOurs ? 0700 : 0777), 0);
        if (!runtimeOurs)
            QCOMPARE(::chown(QFile::encodeName(runtime).constData(), OtherUser, OtherUser), 0);
        SingleInstance first(data, runtime, QStringLiteral("k"));
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::First);
        // The data folder is made for us alone.
        QCOMPARE(QFileInfo(data).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(first.socketPath()).path(), runtimeOurs ? runtime : data);
        const auto outcome = onOtherThread([&] {
            SingleInstance later(data, QString(), QStringLiteral("k"));
            return later.claim("no runtime folder", 30000);
        });
        QCOMPARE(outcome, SingleInstance::Outcome::HandedOver);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0][0].toByteArray(), QByteArray("no runtime folder"));
    }

    // Requests announcing 64 MB and sending 60 MB: each is dropped as soon as it says so, and
    // what the program holds stays small.
    void oversizedRequests()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), QStringLiteral("k"));
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::First);
        const qint64 before = residentKb();
        QVERIFY(before > 0);
        std::atomic<qint64> peak { before };
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] { peak = qMax(peak.load(), residentKb()); });
        watch.start(10);
        const QString path = first.socketPath();
        const QList<qint64> sent = onOtherThread([path, &peak] {
            const QByteArray chunk(1024 * 1024, 'x');
            std::vector<std::future<qint64>> senders;
            for (int i = 0; i < 4; ++i) {
                senders.push_back(std::async(std::launch::async, [&] {
                    const int fd = connectTo(path);
                    if (fd < 0)
                        return qint64(-1);
                    qint64 total = sendAll(fd, announce(64 * 1024 * 1024));
                    for (int mb = 0; mb < 60 && total > 0; ++mb) {
                        const qint64 n = sendAll(fd, chunk);
                        total += n;
                        if (n < chunk.size())
                            break;
                    }
                    // Whatever was taken, the program hangs up.
                    const bool dropped = hungUp(fd, 30000);
                    ::close(fd);
                    return dropped ? total : qint64(-2);
                }));
            }
            QList<qint64> totals;
            for (auto &s : senders)
                totals << s.get();
            peak = qMax(peak.load(), residentKb());
            return totals;
        });
        watch.stop();
        for (qint64 total : sent) {
            QVERIFY2(total >= 0, "not dropped");
            QVERIFY2(total < 60LL * 1024 * 1024, "all 60 MB were taken");
        }
        QVERIFY2(peak - before < 32 * 1024,
            qPrintable(QStringLiteral("resident memory grew by %1 kB").arg(peak - before)));
        QCOMPARE(received.size(), 0);
        QCOMPARE(claimElsewhere(dir.path(), QStringLiteral("k"), "x"), SingleInstance::Outcome::HandedOver);
    }

    // A request that does not come whole is dropped at its deadline, however little it asks; a
    // crowd of such connections takes only a few places, and a later start still gets through.
    void slowAndManyConnections()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), QStringLiteral("k"));
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::First);
        int mostServed = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] { mostServed = qMax(mostServed, first.served()); });
        watch.start(1);
        QList<int> fds;
        for (int i = 0; i < 30; ++i) {
            const int fd = connectTo(first.socketPath());
            QVERIFY(fd >= 0);
            // Ten bytes of the hundred announced; the rest never comes.
            QCOMPARE(sendAll(fd, announce(100) + QByteArray(10, 'x')), qint64(14));
            fds << fd;
        }
        const bool allDropped = onOtherThread([&] {
            for (int fd : fds) {
                if (!hungUp(fd, 30000))
                    return false;
            }
            return true;
        });
        QVERIFY2(allDropped, "a connection outlived its deadline by far");
        for (int fd : fds)
            ::close(fd);
        QTRY_COMPARE_WITH_TIMEOUT(first.served(), 0, 10000);
        watch.stop();
        QVERIFY(mostServed >= 1);
        QVERIFY2(mostServed <= SingleInstance::MaxConnections, qPrintable(QString::number(mostServed)));
        QCOMPARE(received.size(), 0);
        QCOMPARE(claimElsewhere(dir.path(), QStringLiteral("k"), "x"), SingleInstance::Outcome::HandedOver);
        QCOMPARE(received.size(), 1);
    }

    // Something else on the socket is dropped; the program goes on answering.
    void strangerOnTheSocket()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), QStringLiteral("k"));
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::First);
        const bool dropped = onOtherThread([&] {
            QLocalSocket s;
            s.connectToServer(first.socketPath());
            if (!s.waitForConnected(10000))
                return false;
            s.write(QByteArray("\xff\xff\xff\xff garbage", 12));
            s.waitForBytesWritten(10000);
            // The program hangs up rather than wait for four gigabytes.
            return s.waitForDisconnected(20000) || s.state() == QLocalSocket::UnconnectedState;
        });
        QVERIFY(dropped);
        QCOMPARE(received.size(), 0);
        QCOMPARE(claimElsewhere(dir.path(), QStringLiteral("k"), "x"), SingleInstance::Outcome::HandedOver);
    }
};

TARN_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
