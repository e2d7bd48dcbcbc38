#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include "platform/GstMediaPlayer.h"

#include <QElapsedTimer>
#include <QProcess>

// The player against a real sound server (the private PulseAudio the test run starts; this test
// runs only there): its sound reaches the server as one stream, which runs with the wall clock
// while playing and is corked, not gone, while paused; a seek while playing keeps it running.
namespace {

QString pactl(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return QStringLiteral("<timed out>");
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The corked states of the streams playing into the server, in its order; the fixture's own
// stream that keeps the sink awake is not one of ours.
QStringList streams()
{
    QStringList corked;
    QString state;
    bool ours = true;
    const auto take = [&] {
        if (!state.isEmpty() && ours)
            corked << state;
        state.clear();
        ours = true;
    };
    for (const QString &line : pactl({ QStringLiteral("list"), QStringLiteral("sink-inputs") }).split('\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("Sink Input #")))
            take();
        else if (t.startsWith(QLatin1String("Corked:")))
            state = t.mid(7).trimmed();
        else if (t == QLatin1String("application.name = \"tarn-keep-awake\""))
            ours = false;
    }
    take();
    return corked;
}

} // namespace

class TestSoundServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qgetenv("TARN_AUDIO_SINK") != "pulse" || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("runs against the test run's private sound server (the @pulse entry)");
        QVERIFY2(pactl({ QStringLiteral("info") }).contains(QLatin1String("tarn_null")),
            "the private sound server does not answer");
    }

    void playsThroughTheServer()
    {
        const QString song = MediaFixtures::tone(MediaFixtures::folder(), "wav", 20);
        QVERIFY(!song.isEmpty());
        GstMediaPlayer player;
        player.setFileName(song);
        QTRY_COMPARE_WITH_TIMEOUT(streams(), QStringList { "no" }, 30000);

        // With the wall clock: the sink's time moves on, no faster than real time.
        QTRY_VERIFY_WITH_TIMEOUT(player.CurrentPosition() > 0.2, 30000);
        const double start = player.CurrentPosition();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(1500);
        const double played = player.CurrentPosition() - start;
        const double elapsed = wall.elapsed() / 1000.0;
        // A loaded machine may starve the server for a while; never faster than the wall, though.
        QVERIFY2(played > 0.2 && played < elapsed + 0.3,
            qPrintable(QStringLiteral("played %1 s in %2 s").arg(played).arg(elapsed)));

        // Paused: the stream is corked and the position rests.
        player.Pause();
        QTRY_COMPARE_WITH_TIMEOUT(streams(), QStringList { "yes" }, 30000);
        const double rested = player.CurrentPosition();
        QTest::qWait(500);
        QVERIFY(qAbs(player.CurrentPosition() - rested) < 0.05);

        // A seek while paused, then Play: uncorked, on from the new place.
        player.setCurrentPosition(8.0);
        player.Play();
        QTRY_COMPARE_WITH_TIMEOUT(streams(), QStringList { "no" }, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(player.CurrentPosition() > 8.5, 30000);
        QVERIFY(player.CurrentPosition() < 12);

        // The same file opened again and moved on at once, as after a check: it plays from there.
        player.setFileName(song);
        player.setCurrentPosition(5.0);
        QTRY_COMPARE_WITH_TIMEOUT(streams(), QStringList { "no" }, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(player.CurrentPosition() > 5.5, 30000);
        QVERIFY(player.CurrentPosition() < 9);
        QVERIFY(player.PlayState() != 0 && player.PlayState() != 6);
    }
};

TARN_TEST_MAIN(TestSoundServer)
#include "tst_soundserver.moc"
