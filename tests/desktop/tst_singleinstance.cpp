#include "support/TestMain.h"

#include "desktop/SingleInstance.h"
#include "support/SessionBus.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
        QTemporaryDir dir;
        SingleInstance first(dir.path(), QStringLiteral("home-a"));
        QCOMPARE(first.claim({}), SingleInstance::Outcome::First);
        SingleInstance other(dir.path(), QStringLiteral("home-b"));
        QCOMPARE(other.claim({}, 5000), SingleInstance::Outcome::First);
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
