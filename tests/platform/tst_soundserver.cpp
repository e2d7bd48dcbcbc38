#include "support/MediaFixtures.h"
#include "support/SinkMonitor.h"
#include "support/StallFs.h"
#include "support/TestMain.h"

#include "platform/GstMediaPlayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cmath>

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

// How much sound the server holds for our stream, in seconds (its buffer latency), or -1.
double ourBufferSeconds()
{
    double seconds = -1;
    double latest = -1;
    bool ours = true;
    const auto take = [&] {
        if (ours && latest >= 0)
            seconds = latest;
        latest = -1;
        ours = true;
    };
    for (const QString &line : pactl({ QStringLiteral("list"), QStringLiteral("sink-inputs") }).split('\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("Sink Input #")))
            take();
        else if (t.startsWith(QLatin1String("Buffer Latency:")))
            latest = t.mid(15).trimmed().section(' ', 0, 0).toDouble() / 1e6;
        else if (t == QLatin1String("application.name = \"tarn-keep-awake\""))
            ours = false;
    }
    take();
    return seconds;
}

// A song that tells which place of it is heard: a 441 Hz tone whose loudness grows steadily, so
// that the loudest sample of any 10 ms of the recording gives the place played there (the end
// of that window) to within a few milliseconds, with no clock but the server's samples.
constexpr int RampStart = 2000;
constexpr int RampPerSecond = 1000;
constexpr int RampSeconds = 30;
// Louder than the song ever is at the smallest volume the tests set, quieter than its start.
constexpr int LoudPeak = RampStart - 100;

QString rampSong()
{
    const QString path = MediaFixtures::folder() + QStringLiteral("/ramp.wav");
    if (QFileInfo::exists(path))
        return path;
    constexpr int rate = 44100;
    constexpr qint64 frames = qint64(rate) * RampSeconds;
    QByteArray data(frames * 4, Qt::Uninitialized);
    char *out = data.data();
    for (qint64 i = 0; i < frames; ++i) {
        const double amplitude = RampStart + RampPerSecond * double(i) / rate;
        const auto sample = qint16(std::lround(amplitude * std::sin(2 * M_PI * double(i % 100) / 100)));
        qToLittleEndian(sample, out);
        qToLittleEndian(sample, out + 2);
        out += 4;
    }
    QByteArray header;
    const auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header += "RIFF";
    put32(quint32(36 + data.size()));
    header += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    header += "data";
    put32(quint32(data.size()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header + data) != header.size() + data.size())
        return QString();
    return path;
}

// The place of the ramp song heard in one window of the recording.
double heardPlace(int peak)
{
    return double(peak - RampStart) / RampPerSecond;
}

// What the recording says of the ramp song played from frame from on: the windows in which it
// was heard at full loudness, with the place of each.
struct Heard
{
    struct Window
    {
        qint64 frame;
        double place;
    };
    QList<Window> windows;

    Heard(SinkMonitor &monitor, qint64 from)
    {
        const qint64 last = monitor.frames() / SinkMonitor::WindowFrames;
        for (qint64 w = from / SinkMonitor::WindowFrames + 1; w < last; ++w) {
            const int peak = monitor.windowPeak(w);
            if (peak >= LoudPeak)
                windows.append({ w * SinkMonitor::WindowFrames, heardPlace(peak) });
        }
    }
    // Whether window i was heard from its start to its end: the windows on both sides were heard
    // too. Where the sound begins or ends inside a window, that window's peak is the part of a wave
    // it holds, so its place may read anywhere from the song's start up to the true place.
    bool whole(qsizetype i) const
    {
        return i > 0 && i + 1 < windows.size() && windows[i].frame - windows[i - 1].frame == SinkMonitor::WindowFrames
            && windows[i + 1].frame - windows[i].frame == SinkMonitor::WindowFrames;
    }
    // The first whole window.
    const Window *firstWhole() const
    {
        for (qsizetype i = 0; i < windows.size(); ++i)
            if (whole(i))
                return &windows[i];
        return nullptr;
    }
    // The last window before the first one whose place is at least place (all when none is).
    qsizetype lastBefore(double place) const
    {
        qsizetype i = 0;
        while (i < windows.size() && windows[i].place < place)
            ++i;
        return i - 1;
    }
    // The biggest jump of place from one whole window to the next, in seconds: how far the place
    // moved beyond (or short of) the time that passed between them.
    double biggestJump() const
    {
        double jump = 0;
        const Window *previous = nullptr;
        for (qsizetype i = 0; i < windows.size(); ++i) {
            if (!whole(i))
                continue;
            if (previous) {
                const double passed = double(windows[i].frame - previous->frame) / SinkMonitor::Rate;
                jump = qMax(jump, qAbs(windows[i].place - previous->place - passed));
            }
            previous = &windows[i];
        }
        return jump;
    }
};

// Asks the position as the program's tick does while a song plays.
struct Tick
{
    explicit Tick(MediaPlayer &player)
    {
        QObject::connect(&timer, &QTimer::timeout, [&player] { player.currentPosition(); });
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
        QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 0.2, 30000);
        const double start = player.currentPosition();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(1500);
        const double played = player.currentPosition() - start;
        const double elapsed = wall.elapsed() / 1000.0;
        // A loaded machine may starve the server for a while; never faster than the wall, though.
        QVERIFY2(played > 0.2 && played < elapsed + 0.3,
            qPrintable(QStringLiteral("played %1 s in %2 s").arg(played).arg(elapsed)));

        // Paused: the stream is corked and the position rests.
        player.pause();
        QTRY_COMPARE_WITH_TIMEOUT(streams(), QStringList { "yes" }, 30000);
        const double rested = player.currentPosition();
        QTest::qWait(500);
        QVERIFY(qAbs(player.currentPosition() - rested) < 0.05);

        // A seek while paused, then Play: uncorked, on from the new place.
        player.setCurrentPosition(8.0);
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(streams(), QStringList { "no" }, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 8.5, 30000);
        QVERIFY(player.currentPosition() < 12);

        // The same file opened again and moved on at once, as after a check: it plays from there.
        player.setFileName(song);
        player.setCurrentPosition(5.0);
        QTRY_COMPARE_WITH_TIMEOUT(streams(), QStringList { "no" }, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 5.5, 30000);
        QVERIFY(player.currentPosition() < 9);
        QVERIFY(player.playState() != 0 && player.playState() != 6);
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
            player.pause();
        } else if (way == "started") {
            player.setFileName(song);
            QTest::qWait(30);
            player.pause();
        } else if (way == "place") {
            player.setFileName(song);
            player.setCurrentPosition(6.0);
            player.pause();
        } else if (way == "another") {
            player.setFileName(shortSong);
            QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 0.3, 30000);
            player.pause();
            player.setFileName(song);
            player.pause();
        } else {
            QSignalSpy ended(&player, &MediaPlayer::endOfStream);
            player.setFileName(shortSong);
            QVERIFY(ended.wait(30000));
            player.setCurrentPosition(0);
        }
        const double shown = player.currentPosition();
        QTest::qWait(5000);
        QCOMPARE(player.currentPosition(), shown);

        // Recorded from now: a sink left idle so far (the @pulse-idle run) stays idle until Play.
        SinkMonitor monitor;
        QVERIFY2(monitor.start(), "parec does not record the sink's monitor");
        const qint64 atPlay = monitor.frames();
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(monitor.firstSoundFrom(atPlay) >= 0, 30000);
        const double silence = double(monitor.firstSoundFrom(atPlay) - atPlay) / SinkMonitor::Rate;
        QVERIFY2(silence < 0.3, qPrintable(QStringLiteral("%1 s of silence after Play").arg(silence)));

        // It plays on from the place shown: what was heard since is what the position moved by.
        // (The shortest song lasts a second: its sound fills 100 or 101 windows of the recording.)
        QTRY_VERIFY_WITH_TIMEOUT(monitor.soundSeconds(atPlay, monitor.frames()) > 0.8, 30000);
        // Both read at one moment: the recording taken up to now, then the position at once.
        const qint64 now = monitor.frames();
        const double moved = player.currentPosition() - shown;
        const double heard = monitor.soundSeconds(atPlay, now);
        QVERIFY2(qAbs(moved - heard) < 0.2,
            qPrintable(QStringLiteral("the position moved %1 s, %2 s were heard").arg(moved).arg(heard)));
    }

    // Out of sight, the server is given the sound in long stretches, and still every command is
    // heard at once: what was heard after the command (the recording, placed in the song by its
    // loudness) against the place the player reported as heard when the command came.
    void theLongBufferAnswersAtOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Pause") << "pause";
        QTest::newRow("a seek") << "seek";
        QTest::newRow("a volume change") << "volume";
        // The song has no gain tags: Track gives it the fallback gain.
        QTest::newRow("a change of levelling") << "levelling";
    }
    void theLongBufferAnswersAtOnce()
    {
        if (const QString why = SinkMonitor::realTimeUnfit(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QFETCH(QString, command);
        for (int attempt = 1; attempt <= 4; ++attempt) {
            bool serverKeptTime = false;
            answerOnce(command, serverKeptTime);
            if (QTest::currentTestFailed() || serverKeptTime)
                return;
            qInfo("the sound server fell behind the clock before the command: measured again");
        }
        QSKIP("the sound server never kept up with the clock on this busy machine");
    }

private:
    // One measurement of theLongBufferAnswersAtOnce; serverKeptTime says whether it counts.
    void answerOnce(const QString &command, bool &serverKeptTime)
    {
        const QString song = rampSong();
        QVERIFY(!song.isEmpty());
        SinkMonitor monitor;
        QVERIFY2(monitor.start(), "parec does not record the sink's monitor");
        const qint64 startFrame = monitor.frames();
        GstMediaPlayer player;
        Tick tick(player);
        player.setLongBuffer(true);
        player.setFileName(song);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 3.0, 30000);
        const double held = ourBufferSeconds();
        QVERIFY2(held > 1.0, qPrintable(QStringLiteral("the server holds %1 s of our sound").arg(held)));
        // The recording has caught up with the reported place.
        QTRY_VERIFY_WITH_TIMEOUT(!Heard(monitor, startFrame).windows.isEmpty()
                && Heard(monitor, startFrame).windows.last().place > player.currentPosition() - 0.2,
            30000);

        // A sound server held up by a busy machine plays on late, and its stream's time runs
        // ahead of what it plays until it has caught up: a measurement then says nothing of the
        // player. So the server's samples are counted against the clock for a second before.
        const qint64 framesBefore = monitor.frames();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(1000);
        const double recorded = double(monitor.frames() - framesBefore) / SinkMonitor::Rate;
        const double elapsed = wall.elapsed() / 1000.0;
        constexpr double seekTarget = 15.0;
        const double commanded = player.currentPosition();
        if (command == "pause")
            player.pause();
        else if (command == "seek")
            player.setCurrentPosition(seekTarget);
        else if (command == "volume")
            player.setVolume(0.05);
        else
            player.setLevelling(LevellingMode::Track, -20);
        // A second and a half of the server's time after the command.
        const qint64 atCommand = monitor.frames();
        QTRY_VERIFY_WITH_TIMEOUT(monitor.frames() - atCommand > SinkMonitor::Rate * 3 / 2, 30000);
        serverKeptTime = recorded > elapsed - 0.05;
        if (!serverKeptTime)
            return;

        const Heard heard(monitor, startFrame);
        // The old place went on this long in the song (and so in time) past the command.
        // After a seek, the window where the new place begins may hold only part of a wave of it
        // and read anywhere below the new place: the old sound is what reads within half a second
        // of the command's place (the bound below is a tenth of that).
        const qsizetype lastOld = heard.lastBefore(command == "seek" ? commanded + 0.5 : 1e9);
        QVERIFY(lastOld >= 0);
        // The window where a sound begins or ends holds only part of it, and may miss the peak
        // that tells its place: the old sound's end is the furthest place heard of it.
        double oldEnd = 0;
        for (qsizetype i = 0; i <= lastOld; ++i)
            oldEnd = qMax(oldEnd, heard.windows[i].place);
        const double after = oldEnd - commanded;
        const QString said
            = QStringLiteral("reported %1 s at the command, heard up to %2 s").arg(commanded).arg(oldEnd);
        // Heard on past the command within 100 ms; never heard short of the place reported, beyond
        // what a window of the recording and the report's own bound allow.
        qInfo("%s: heard %.3f s on past the command", qPrintable(command), after);
        QVERIFY2(after < 0.1 && after > -0.06, qPrintable(said));
        if (command == "pause") {
            // Paused, the position is where the sound stopped.
            const double rests = player.currentPosition();
            qInfo("pause: rests at %.3f s, heard up to %.3f s", rests, oldEnd);
            QVERIFY2(qAbs(rests - oldEnd) < 0.05,
                qPrintable(said + QStringLiteral(", the position rests at %1 s").arg(rests)));
            QCOMPARE(heard.windows.size(), lastOld + 1);
        } else if (command == "seek") {
            QVERIFY2(
                lastOld + 2 < heard.windows.size(), qPrintable(said + QStringLiteral(", nothing after")));
            const Heard::Window &first = heard.windows[lastOld + 1];
            // Where the first window of the new place ended, told by the next, whole one.
            const double newPlace
                = heard.windows[lastOld + 2].place - double(SinkMonitor::WindowFrames) / SinkMonitor::Rate;
            QVERIFY2(qAbs(newPlace - seekTarget) < 0.05,
                qPrintable(said + QStringLiteral(", then %1 s").arg(newPlace)));
            const double gap = double(first.frame - heard.windows[lastOld].frame) / SinkMonitor::Rate;
            qInfo("seek: the new place %.3f s heard %.3f s after the old sound", newPlace, gap);
            QVERIFY2(
                after + gap < 0.1, qPrintable(said + QStringLiteral(", %1 s later the new place").arg(gap)));
        } else {
            // Nothing at full loudness after the change.
            QCOMPARE(heard.windows.size(), lastOld + 1);
            if (command == "volume")
                QCOMPARE(player.volume(), 0.05);
        }
    }

private slots:
    // Showing the window and hiding it again while a song plays is not heard: no gap, no jump.
    void showingAndHidingIsNotHeard()
    {
        if (const QString why = SinkMonitor::realTimeUnfit(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString song = rampSong();
        QVERIFY(!song.isEmpty());
        SinkMonitor monitor;
        QVERIFY2(monitor.start(), "parec does not record the sink's monitor");
        const qint64 startFrame = monitor.frames();
        GstMediaPlayer player;
        Tick tick(player);
        player.setLongBuffer(true);
        player.setFileName(song);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 1.0, 30000);
        for (int i = 0; i < 8; ++i) {
            player.setLongBuffer(i % 2 == 0);
            QTest::qWait(300);
        }
        const qint64 end = monitor.frames();
        QTRY_VERIFY_WITH_TIMEOUT(monitor.frames() - end > SinkMonitor::Rate / 2, 30000);
        const Heard heard(monitor, startFrame);
        QVERIFY(heard.windows.size() > 200);
        const double silence = monitor.longestSilenceWithin(startFrame, monitor.frames());
        QVERIFY2(silence <= 0.02, qPrintable(QStringLiteral("%1 s of silence").arg(silence)));
        // From window to window the place moves with the time.
        QVERIFY2(heard.biggestJump() < 0.015, qPrintable(QString::number(heard.biggestJump())));
    }

    // The buffer follows the window at the next opening of the stream: Play after a pause, heard
    // at once and from where it paused.
    void playAfterAPauseTakesTheBufferThatFits()
    {
        if (const QString why = SinkMonitor::realTimeUnfit(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString song = rampSong();
        QVERIFY(!song.isEmpty());
        SinkMonitor monitor;
        QVERIFY2(monitor.start(), "parec does not record the sink's monitor");
        GstMediaPlayer player;
        Tick tick(player);
        player.setLongBuffer(true);
        player.setFileName(song);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() > 2.0, 30000);
        QVERIFY(ourBufferSeconds() > 1.0);
        player.pause();
        QTRY_COMPARE_WITH_TIMEOUT(streams(), QStringList { "yes" }, 30000);
        const double paused = player.currentPosition();

        player.setLongBuffer(false);
        const qint64 atPlay = monitor.frames();
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(monitor.soundSeconds(atPlay, monitor.frames()) > 0.5, 30000);
        const double silence = double(monitor.firstSoundFrom(atPlay) - atPlay) / SinkMonitor::Rate;
        QVERIFY2(silence < 0.3, qPrintable(QStringLiteral("%1 s of silence after Play").arg(silence)));
        const Heard heard(monitor, atPlay);
        const Heard::Window *wentOn = heard.firstWhole();
        QVERIFY(wentOn);
        QVERIFY2(qAbs(wentOn->place - paused) < 0.05,
            qPrintable(QStringLiteral("paused at %1 s, went on from %2 s").arg(paused).arg(wentOn->place)));
        const double held = ourBufferSeconds();
        QVERIFY2(held > 0 && held < 0.5, qPrintable(QStringLiteral("the server holds %1 s").arg(held)));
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
        QSignalSpy ended(&player, &MediaPlayer::endOfStream);
        player.setFileName(fs.mountPoint() + QLatin1Char('/') + name);
        const double duration = player.duration();
        QVERIFY2(qAbs(duration - 8.0) < 0.05, qPrintable(QString::number(duration)));
        // Opening the file read its end (tags); from here on the share stops at 3 s into the song.
        fs.stallReadsAfter(name, qint64(44 + 3 * WavBytesPerSecond));

        QTRY_VERIFY_WITH_TIMEOUT(fs.blockedCalls() > 0, 30000);
        // Everything the file gave is heard, then the position rests where the sound stopped.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.soundSeconds(startFrame, monitor.frames()) > 2.5, 30000);
        QTest::qWait(3000);
        const double rested = player.currentPosition();
        QVERIFY2(rested > 2.5 && rested < 3.5, qPrintable(QString::number(rested)));
        QCOMPARE(player.playState(), 2);
        const double heardBefore = monitor.soundSeconds(startFrame, monitor.frames());
        QVERIFY2(qAbs(heardBefore - rested) < 0.2,
            qPrintable(QStringLiteral("heard %1 s, the position says %2 s").arg(heardBefore).arg(rested)));
        QTest::qWait(500);
        QCOMPARE(player.currentPosition(), rested);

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
