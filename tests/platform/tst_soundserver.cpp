#include "support/MediaFixtures.h"
#include "support/SinkMonitor.h"
#include "support/StallFs.h"
#include "support/TestMain.h"

#include "platform/GstMediaPlayer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

// The player against a real sound server (the private PulseAudio the test run starts; this test
// runs only there): its sound reaches the server as one stream, which runs with the wall clock
// while playing and is corked, not gone, while paused; a seek while playing keeps it running.
// What the listener hears is the server's sink recorded, measured in the server's own samples.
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

constexpr double WavBytesPerSecond = 44100 * 4;

// Asks the position as the program's tick does while a song plays.
struct Tick
{
    explicit Tick(MediaPlayer &player)
    {
        QObject::connect(&timer, &QTimer::timeout, [&player] { player.CurrentPosition(); });
        timer.start(250);
    }
    QTimer timer;
};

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

    // However the song came to wait loaded, Play is heard at once, from the place shown.
    void playIsHeardAtOnceAfterTheSongWaited_data()
    {
        QTest::addColumn<QString>("way");
        // Default play state Stop, a list opened, a check or a search that ends, a song handed over.
        QTest::newRow("loaded and paused at once") << "loaded";
        // The automatic start ran a moment before Pause came.
        QTest::newRow("started, then paused") << "started";
        // Start-up from the current position.
        QTest::newRow("loaded at a saved place") << "place";
        // Next, Previous or a double click while paused.
        QTest::newRow("another song while paused") << "another";
        // The end of Once Through, then Stop.
        QTest::newRow("after the end") << "end";
    }
    void playIsHeardAtOnceAfterTheSongWaited()
    {
        QFETCH(QString, way);
        const QString song = MediaFixtures::tone(MediaFixtures::folder(), "wav", 20);
        const QString shortSong = MediaFixtures::tone(MediaFixtures::folder(), "wav", 1);
        QVERIFY(!song.isEmpty() && !shortSong.isEmpty());
        GstMediaPlayer player;
        if (way == "loaded") {
            player.setFileName(song);
            player.Pause();
        } else if (way == "started") {
            player.setFileName(song);
            QTest::qWait(30);
            player.Pause();
        } else if (way == "place") {
            player.setFileName(song);
            player.setCurrentPosition(6.0);
            player.Pause();
        } else if (way == "another") {
            player.setFileName(shortSong);
            QTRY_VERIFY_WITH_TIMEOUT(player.CurrentPosition() > 0.3, 30000);
            player.Pause();
            player.setFileName(song);
            player.Pause();
        } else {
            QSignalSpy ended(&player, &MediaPlayer::EndOfStream);
            player.setFileName(shortSong);
            QVERIFY(ended.wait(30000));
            player.setCurrentPosition(0);
        }
        const double shown = player.CurrentPosition();
        QTest::qWait(5000);
        QCOMPARE(player.CurrentPosition(), shown);

        // Recorded from now: a sink left idle so far (the @pulse-idle run) stays idle until Play.
        SinkMonitor monitor;
        QVERIFY2(monitor.start(), "parec does not record the sink's monitor");
        const qint64 atPlay = monitor.frames();
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(monitor.firstSoundFrom(atPlay) >= 0, 30000);
        const double silence = double(monitor.firstSoundFrom(atPlay) - atPlay) / SinkMonitor::Rate;
        QVERIFY2(silence < 0.3, qPrintable(QStringLiteral("%1 s of silence after Play").arg(silence)));

        // It plays on from the place shown: what was heard since is what the position moved by.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.soundSeconds(atPlay, monitor.frames()) > 1.0, 30000);
        // What was recorded is taken first: the position asked after it is at least that far on.
        const qint64 recorded = monitor.frames();
        const double moved = player.CurrentPosition() - shown;
        const double heard = monitor.soundSeconds(atPlay, recorded);
        QVERIFY2(qAbs(moved - heard) < 0.2,
            qPrintable(QStringLiteral("the position moved %1 s, %2 s were heard").arg(moved).arg(heard)));
    }

    // A file that stops delivering mid-song stops sound and position together; when it delivers
    // again the song goes on from there, and the player says Playing throughout.
    void aStalledSongGoesOnFromWhereItsSoundStopped()
    {
        if (const QString why = StallFs::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir backing;
        const QString source = MediaFixtures::tone(backing.path(), "wav", 8);
        QVERIFY(!source.isEmpty());
        StallFs fs;
        QVERIFY(fs.mount(backing.path()));
        const QString name = QFileInfo(source).fileName();

        SinkMonitor monitor;
        QVERIFY2(monitor.start(), "parec does not record the sink's monitor");
        const qint64 startFrame = monitor.frames();
        GstMediaPlayer player;
        Tick tick(player);
        QSignalSpy ended(&player, &MediaPlayer::EndOfStream);
        player.setFileName(fs.mountPoint() + QLatin1Char('/') + name);
        const double duration = player.Duration();
        QVERIFY2(qAbs(duration - 8.0) < 0.05, qPrintable(QString::number(duration)));
        // Opening the file read its end (tags); from here on the share stops at 3 s into the song.
        fs.stallReadsAfter(name, qint64(44 + 3 * WavBytesPerSecond));

        QTRY_VERIFY_WITH_TIMEOUT(fs.blockedCalls() > 0, 30000);
        // Everything the file gave is heard, then the position rests where the sound stopped.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.soundSeconds(startFrame, monitor.frames()) > 2.5, 30000);
        QTest::qWait(3000);
        const double rested = player.CurrentPosition();
        QVERIFY2(rested > 2.5 && rested < 3.5, qPrintable(QString::number(rested)));
        QCOMPARE(player.PlayState(), 2);
        const double heardBefore = monitor.soundSeconds(startFrame, monitor.frames());
        QVERIFY2(qAbs(heardBefore - rested) < 0.2,
            qPrintable(QStringLiteral("heard %1 s, the position says %2 s").arg(heardBefore).arg(rested)));
        QTest::qWait(500);
        QCOMPARE(player.CurrentPosition(), rested);

        fs.release();
        QVERIFY(ended.wait(30000));
        // The whole song was heard: nothing of it was skipped.
        const double heard = monitor.soundSeconds(startFrame, monitor.frames());
        QVERIFY2(heard > duration - 0.2 && heard < duration + 0.2,
            qPrintable(QStringLiteral("heard %1 s of a %2 s song").arg(heard).arg(duration)));
    }
};

TARN_TEST_MAIN(TestSoundServer)
#include "tst_soundserver.moc"
