#include "support/TestMain.h"

#include "ProgramHome.h"
#include "session/Shutdown.h"
#include "support/SessionBus.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The real program (its test build) started twice on the same home: one runs, the other hands
// its file over and ends. The test watches the one that runs over a session bus of its own.
namespace {
QString url(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

const QString Service = QStringLiteral("org.mpris.MediaPlayer2.tarnplayer");
// Someone else on the machine.
constexpr uid_t OtherUser = 65534;

// Takes path's lock as a running program would, creating the file with mode; -1 on failure.
int holdLock(const QString &path, mode_t mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd >= 0 && ::fchmod(fd, mode) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Names and bytes of the files under folder.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, readBytes(path));
    }
    return files;
}
} // namespace

class TestInstanceEndToEnd : public QObject
{
    Q_OBJECT

private:
    SessionBus m_bus;

private slots:
    void initTestCase() { QVERIFY2(m_bus.start(), "dbus-daemon did not start"); }

    void twoStartsAtOnce()
    {
        for (int round = 0; round < 20; ++round) {
            ProgramHome h;
            h.setUp();
            h.busAddress = m_bus.address();
            const QString fileA = h.song(QStringLiteral("Extra A")),
                          fileB = h.song(QStringLiteral("Extra B"));
            QProcess a, b;
            h.start(a, { fileA }, {}, QStringLiteral("a"));
            h.start(b, { fileB }, {}, QStringLiteral("b"));

            // The one that hands over ends; the other runs on.
            QTRY_VERIFY_WITH_TIMEOUT(
                a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 120000);
            const bool aEnded = a.state() == QProcess::NotRunning;
            QProcess &ended = aEnded ? a : b;
            QProcess &runs = aEnded ? b : a;
            const QString handed = aEnded ? fileA : fileB;
            const QString own = aEnded ? fileB : fileA;
            QVERIFY2(runs.state() == QProcess::Running, qPrintable(QStringLiteral("round %1").arg(round)));
            QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
            QCOMPARE(ended.exitCode(), 0);
            QCOMPARE(ended.readAllStandardError(), QByteArray());

            // The handed file plays in the one that runs.
            RemotePlayer player(m_bus.address(), QStringLiteral("round-%1").arg(round), Service);
            QTRY_VERIFY_WITH_TIMEOUT(player.registered(), 120000);
            QTRY_COMPARE_WITH_TIMEOUT(
                player.metadata().value(QStringLiteral("xesam:url")).toString(), url(handed), 30000);
            QCOMPARE(player.property("PlaybackStatus").toString(), QStringLiteral("Playing"));

            player.call("org.mpris.MediaPlayer2", "Quit");
            QVERIFY(runs.waitForFinished(60000));
            QDBusConnection::disconnectFromBus(QStringLiteral("round-%1").arg(round));
            const QString err = QString::fromLocal8Bit(runs.readAllStandardError());
            QVERIFY2(!err.contains(QLatin1String("dialog:")), qPrintable(err));
            QCOMPARE(runs.exitCode(), 0);
            // One list, with both starts' files; the state that of the song playing at the end.
            QCOMPARE(h.listed(), h.songs + QStringList({ own, handed }));
            QCOMPARE(PlaylistFormat::parseState(readBytes(h.state))->currentSong, qint16(4));
            QCOMPARE(h.setting("Close/Close"), QStringLiteral("True"));
        }
    }

    // Another user made the lock and the socket where the program used to look when it had no
    // runtime folder of its own: it neither opens nor follows them, and runs on its own files.
    void anotherUsersChannel_data()
    {
        QTest::addColumn<bool>("runtimeSet");
        QTest::newRow("runtime folder of another user") << true;
        QTest::newRow("no runtime folder") << false;
    }

    void anotherUsersChannel()
    {
        QFETCH(bool, runtimeSet);
        if (::geteuid() != 0)
            QSKIP("making files of another user needs root");
        ProgramHome h;
        h.setUp();
        h.busAddress = m_bus.address();
        // Their folder: the temporary folder, with the runtime folder Qt would pick there.
        const QString theirs = h.dir.path() + QStringLiteral("/theirs");
        QVERIFY(QDir().mkpath(theirs + QStringLiteral("/runtime-root")));
        QCOMPARE(::chmod(QFile::encodeName(theirs).constData(), 0777), 0);
        for (const QString &f : { theirs, theirs + QStringLiteral("/runtime-root") })
            QCOMPARE(::chown(QFile::encodeName(f).constData(), OtherUser, OtherUser), 0);
        const QByteArray where = QFile::encodeName(h.data) + '\n' + QFile::encodeName(h.config);
        const QString planted = theirs + QStringLiteral("/tarn-player-")
            + QString::fromLatin1(QCryptographicHash::hash(where, QCryptographicHash::Sha1).toHex().left(16));
        const int lock = holdLock(planted + QStringLiteral(".lock"), 0666);
        QVERIFY(lock >= 0);
        QCOMPARE(::fchown(lock, OtherUser, OtherUser), 0);
        QLocalServer trap;
        trap.setSocketOptions(QLocalServer::WorldAccessOption);
        QVERIFY(trap.listen(planted + QStringLiteral(".socket")));
        QCOMPARE(::chown(QFile::encodeName(trap.fullServerName()).constData(), OtherUser, OtherUser), 0);
        int caught = 0;
        connect(&trap, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket *s = trap.nextPendingConnection()) {
                ++caught;
                // Takes whatever comes and says yes, as the one it pretends to be would.
                connect(s, &QLocalSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write("A");
                });
            }
        });

        h.envAdded << qMakePair(QStringLiteral("TMPDIR"), theirs);
        if (runtimeSet)
            h.envAdded << qMakePair(QStringLiteral("XDG_RUNTIME_DIR"), theirs);
        else
            h.envRemoved << QStringLiteral("XDG_RUNTIME_DIR");
        const QString extra = h.song(QStringLiteral("Extra"));
        QProcess p;
        h.start(p, { extra }, {}, QStringLiteral("captured"));
        const QString connection = QStringLiteral("captured-%1").arg(runtimeSet);
        {
            RemotePlayer player(m_bus.address(), connection, Service);
            QTRY_VERIFY_WITH_TIMEOUT(player.registered() || p.state() == QProcess::NotRunning, 120000);
            QVERIFY2(p.state() == QProcess::Running, "the start handed its files to another user");
            QCOMPARE(caught, 0);
            QTRY_COMPARE_WITH_TIMEOUT(
                player.metadata().value(QStringLiteral("xesam:url")).toString(), url(extra), 30000);
            player.call("org.mpris.MediaPlayer2", "Quit");
        }
        QVERIFY(p.waitForFinished(60000));
        QDBusConnection::disconnectFromBus(connection);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(caught, 0);
        QCOMPARE(h.listed(), h.songs + QStringList { extra });
        ::close(lock);
    }

    // A start from an environment without a runtime folder (su, cron, a remote session) finds the
    // one that runs on the same files and hands over, rather than run beside it.
    void startWithoutRuntimeFolder()
    {
        ProgramHome h;
        h.setUp();
        h.busAddress = m_bus.address();
        QProcess first;
        h.start(first, {}, {}, QStringLiteral("first"));
        {
            RemotePlayer player(m_bus.address(), QStringLiteral("no-runtime"), Service);
            QTRY_VERIFY_WITH_TIMEOUT(player.registered(), 120000);

            const QString extra = h.song(QStringLiteral("Extra"));
            h.envRemoved << QStringLiteral("XDG_RUNTIME_DIR");
            QProcess second;
            h.start(second, { extra }, {}, QStringLiteral("second"));
            QVERIFY2(second.waitForFinished(60000), "the second start runs beside the first");
            QCOMPARE(second.exitCode(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(
                player.metadata().value(QStringLiteral("xesam:url")).toString(), url(extra), 30000);
            player.call("org.mpris.MediaPlayer2", "Quit");
            QVERIFY(first.waitForFinished(60000));
            QCOMPARE(first.exitCode(), 0);
            QCOMPARE(h.listed(), h.songs + QStringList { extra });
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("no-runtime"));
    }

    // The lock is held, but whoever holds it cannot be reached: the start says so once and ends
    // without touching a file.
    void heldButUnreachable()
    {
        ProgramHome h;
        h.setUp();
        const QString extra = h.song(QStringLiteral("Extra"));
        const int lock = holdLock(h.app + QStringLiteral("tarn-player.lock"), 0600);
        QVERIFY(lock >= 0);
        const auto before = snapshot(h.dir.path());
        QProcess p;
        h.start(p, { extra }, {}, QStringLiteral("unreachable"));
        QVERIFY2(p.waitForFinished(60000), "the start runs beside the lock's holder");
        QCOMPARE(p.exitCode(), 1);
        const QList<QByteArray> said = p.readAllStandardError().split('\n');
        QCOMPARE(std::count_if(said.begin(), said.end(),
                     [](const QByteArray &l) { return l.startsWith("tarn-player:"); }),
            1);
        auto after = snapshot(h.dir.path());
        after.remove(h.dir.path() + QStringLiteral("/unreachable.script")); // the test's own
        auto expected = before;
        expected.remove(h.dir.path() + QStringLiteral("/unreachable.script"));
        QCOMPARE(after.keys(), expected.keys());
        QVERIFY(after == expected);
        ::close(lock);
    }

    // Killed outright, the program leaves its socket file; the next start runs all the same, and
    // its crash guard asks about the song that was playing.
    void startAfterKill()
    {
        ProgramHome h;
        h.setUp(QStringLiteral("0"));
        h.busAddress = m_bus.address();
        QProcess first;
        h.start(first, {}, {}, QStringLiteral("first"));
        RemotePlayer player(m_bus.address(), QStringLiteral("after-kill"), Service);
        QTRY_VERIFY_WITH_TIMEOUT(player.registered(), 120000);
        first.kill(); // SIGKILL
        QVERIFY(first.waitForFinished(30000));
        QVERIFY(
            !QDir(h.runtime).entryList({ QStringLiteral("tarn-player-*.socket") }, QDir::System).isEmpty());

        const QString e = QStringLiteral("1. ") + h.songs[0];
        QProcess next;
        h.start(next, {}, { Shutdown::removeQuestion(e) + QStringLiteral("\tError!\tYesNo\tNo") },
            QStringLiteral("next"), true);
        QVERIFY(next.waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(next.readAllStandardError());
        QVERIFY2(!err.contains(QLatin1String("dialog:")), qPrintable(err));
        QCOMPARE(next.exitCode(), 0);
        QCOMPARE(h.setting("Close/Close"), QStringLiteral("True"));
        QCOMPARE(h.listed(), h.songs);
        QDBusConnection::disconnectFromBus(QStringLiteral("after-kill"));
    }
};

TARN_TEST_MAIN(TestInstanceEndToEnd)
#include "tst_instance_e2e.moc"
