#include "support/TestMain.h"

#include "ProgramHome.h"
#include "app/Shutdown.h"
#include "support/SessionBus.h"

#include <QUrl>

// The real program (its test build) started twice on the same home: one runs, the other hands
// its file over and ends. The test watches the one that runs over a session bus of its own.
namespace {
QString url(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

const QString Service = QStringLiteral("org.mpris.MediaPlayer2.tarnplayer");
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
            QCOMPARE(PlaylistFormat::parseState(readBytes(h.state))->CurSong, qint16(4));
            QCOMPARE(h.setting("Close/Close"), QStringLiteral("True"));
        }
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
