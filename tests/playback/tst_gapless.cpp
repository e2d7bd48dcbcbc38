#include "support/TestMain.h"

#include "PlaybackRig.h"
#include "support/MediaFixtures.h"
#include "support/SinkMonitor.h"

#include <QSignalSpy>

#include <chrono>
#include <thread>

namespace {
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Songs played one after the other in Repeat All through the test run's private sound server (the
// @pulse entry), as a listener hears them: its sink's monitor recorded, the silence between the
// songs measured in the server's own samples. The songs are one continuous tone cut into files,
// so that any gap, click or change of speed at a change of song shows in the recording.
class TestGapless : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qgetenv("TARN_AUDIO_SINK") != "pulse" || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("runs against the test run's private sound server (the @pulse entry)");
    }

    void silenceBetweenSongs_data()
    {
        QTest::addColumn<QStringList>("songs");
        // The longest silence allowed between two songs, in seconds.
        QTest::addColumn<double>("allowed");
        const QString dir = MediaFixtures::folder();
        const QString wav = MediaFixtures::tone(dir, "wav", 4);
        QTest::newRow("wav") << QStringList { wav, wav, wav } << 0.001;
        const QString flac = MediaFixtures::tone(dir, "flac", 4);
        QTest::newRow("flac") << QStringList { flac, flac, flac } << 0.001;
        // One frame of mp3 (1152 samples), the most a decoder that honours the LAME tag leaves.
        const QString mp3 = MediaFixtures::lameMp3(dir, 4);
        QTest::newRow("mp3 with a LAME header") << QStringList { mp3, mp3, mp3 } << 0.027;
        // The sink takes the new rate: a short pause is allowed there, never a click or a wrong speed.
        const QString fast = MediaFixtures::toneAtRate(dir, "wav", 4, 48000);
        QTest::newRow("44.1 kHz then 48 kHz") << QStringList { wav, fast, wav } << 0.25;
    }
    void silenceBetweenSongs()
    {
        QFETCH(QStringList, songs);
        QFETCH(double, allowed);
        // A change of format closes the sink's stream and opens another, in the server's real time.
        if (const QString why = SinkMonitor::realTimeUnfit();
            !why.isEmpty() && QTest::currentDataTag() == QLatin1String("44.1 kHz then 48 kHz"))
            QSKIP(qPrintable(why));
        for (const QString &song : songs)
            if (song.isEmpty())
                QSKIP("the fixture could not be made here (an encoder is missing)");

        PlaybackRig rig;
        rig.setList(songs);
        rig.state().playMode = PlayMode::RepeatAll;
        SinkMonitor monitor;
        QVERIFY2(monitor.start(), "parec does not record the sink's monitor");
        monitor.noteWhenTaken();
        const qint64 start = monitor.frames();
        QSignalSpy started(&rig.player, &MediaPlayer::newStream);
        // When each change of song was told (the caption, the tooltip and the media controls
        // follow it at once), on the steady clock: reading the recording there would hold up the
        // window's thread and count what was heard while it read.
        QList<double> toldAt;
        connect(&rig.player, &MediaPlayer::queuedFileStarted, this, [&] { toldAt << steadySeconds(); });
        rig.transport().pressButton(Transport::PlayButton);
        rig.state().currentSong = 0;
        rig.advance().loadCurrent();
        rig.advance().enableTick(true);
        // The first song, then three changes of song.
        QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 4, 90000);
        QTest::qWait(500);
        const qint64 end = monitor.frames();
        const qint64 firstSound = monitor.firstSoundFrom(start);
        QVERIFY(firstSound >= 0);

        const double gap = monitor.longestQuietRunWithin(firstSound, end);
        // The tone's own largest step, in the middle of the first song, against the largest anywhere.
        const int ownStep = monitor.largestStepWithin(firstSound + SinkMonitor::Rate, firstSound + 2 * SinkMonitor::Rate);
        const int largestStep = monitor.largestStepWithin(firstSound + SinkMonitor::WindowFrames, end);
        double lowest = 1e9;
        double highest = 0;
        for (qint64 from = firstSound + SinkMonitor::Rate / 10; from + SinkMonitor::Rate < end; from += SinkMonitor::Rate) {
            const double hz = monitor.frequencyWithin(from, from + SinkMonitor::Rate);
            lowest = qMin(lowest, hz);
            highest = qMax(highest, hz);
        }
        qInfo("%s: longest silence %.2f ms, largest step %d (the tone's own %d), %.1f to %.1f Hz",
            QTest::currentDataTag(), gap * 1000, largestStep, ownStep, lowest, highest);
        // Songs of one length that join without a gap: the k-th change is heard k lengths after
        // the first sound. The change is told within a generous margin of that (a busy machine
        // may be late to tell it; never early by more than the recording's own delay).
        if (allowed < 0.01) {
            const qint64 songFrames = qint64(rig.player.duration() * SinkMonitor::Rate + 0.5);
            for (int k = 0; k < toldAt.size(); ++k) {
                const double late = toldAt.at(k) - monitor.heardAt(firstSound + (k + 1) * songFrames);
                qInfo("%s: change %d told %.1f ms after it was heard", QTest::currentDataTag(), k + 1, late * 1000);
                QVERIFY2(late > -0.1 && late < 1.0, qPrintable(QString::number(late)));
            }
            QCOMPARE(toldAt.size(), 3);
        }
        QVERIFY2(gap <= allowed, qPrintable(QStringLiteral("%1 ms of silence between songs").arg(gap * 1000)));
        // No click: nothing moves much further in one frame than the tone itself does.
        QVERIFY2(largestStep < ownStep * 2,
            qPrintable(QStringLiteral("a step of %1 where the tone moves %2").arg(largestStep).arg(ownStep)));
        // The right speed throughout: every second of it is the fixtures' 440 Hz.
        QVERIFY2(lowest > 435 && highest < 445, qPrintable(QStringLiteral("%1 to %2 Hz").arg(lowest).arg(highest)));
    }

    // The change of song is told when the new song's first sample is heard, with the server's
    // short buffer and with the long one of a hidden window. Told, the player reports the new
    // song's place, which puts the moment its first sample was heard on the steady clock; the
    // recording puts the same moment there from its own frames (the k-th change is heard k songs
    // after the first sound). The two agree however late a busy machine is to tell it.
    void changeToldWhenHeard_data()
    {
        QTest::addColumn<bool>("longBuffer");
        QTest::newRow("short buffer") << false;
        QTest::newRow("long buffer") << true;
    }
    void changeToldWhenHeard()
    {
        QFETCH(bool, longBuffer);
        if (const QString why = SinkMonitor::realTimeUnfit(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString wav = MediaFixtures::tone(MediaFixtures::folder(), "wav", 4);
        PlaybackRig rig;
        rig.setList({ wav, wav, wav });
        rig.state().playMode = PlayMode::RepeatAll;
        rig.player.setLongBuffer(longBuffer);
        SinkMonitor monitor;
        QVERIFY2(monitor.start(), "parec does not record the sink's monitor");
        monitor.noteWhenTaken();
        const qint64 start = monitor.frames();
        // When each change was told, on the steady clock, and where the player said the new
        // song was then.
        QList<double> toldAt;
        QList<double> placeThen;
        connect(&rig.player, &MediaPlayer::queuedFileStarted, this, [&] {
            toldAt << steadySeconds();
            placeThen << rig.player.currentPosition();
        });
        rig.transport().pressButton(Transport::PlayButton);
        rig.state().currentSong = 0;
        rig.advance().loadCurrent();
        rig.advance().enableTick(true);
        QTRY_VERIFY_WITH_TIMEOUT(toldAt.size() >= 3, 60000);
        QTest::qWait(300);
        const qint64 firstSound = monitor.firstSoundFrom(start);
        QVERIFY(firstSound >= 0);
        const qint64 songFrames = qint64(rig.player.duration() * SinkMonitor::Rate + 0.5);
        for (int k = 0; k < toldAt.size(); ++k) {
            const double heard = monitor.heardAt(firstSound + (k + 1) * songFrames);
            const double startsThen = toldAt.at(k) - placeThen.at(k);
            qInfo(
                "%s: change %d told %.1f ms after it was heard, the player at %.1f ms of the new song, which "
                "puts its start %.1f ms from where the recording has it",
                QTest::currentDataTag(), k + 1, (toldAt.at(k) - heard) * 1000, placeThen.at(k) * 1000,
                (startsThen - heard) * 1000);
            // Never before the new song is heard (the recording may show it up to one of its
            // blocks late), and planned for that moment: the start the player's place implies
            // is the recording's, within the server's blocks and the player's own reading.
            QVERIFY2(toldAt.at(k) > heard - 0.02, qPrintable(QString::number(toldAt.at(k) - heard)));
            QVERIFY2(qAbs(startsThen - heard) < 0.05, qPrintable(QString::number(startsThen - heard)));
        }
    }

    // Pause in a song's last moments, once the song to follow was handed over and its stream has
    // reached the sink (the long buffer makes that two seconds before it is heard), while the
    // window's thread has not yet taken that in: the song the user chose rests where it was,
    // and the one that was to follow is never told.
    void pauseInTheLastMomentsKeepsTheSong()
    {
        const QString dir = MediaFixtures::folder();
        const QStringList songs
            = { MediaFixtures::tone(dir, "wav", 5.0), MediaFixtures::tone(dir, "wav", 5.2) };
        PlaybackRig rig;
        rig.setList(songs);
        rig.state().playMode = PlayMode::RepeatAll;
        rig.player.setLongBuffer(true);
        QSignalSpy followed(&rig.player, &MediaPlayer::queuedFileStarted);
        QSignalSpy ended(&rig.player, &MediaPlayer::endOfStream);
        double atQuestion = -1;
        double before = -1;
        bool paused = false;
        rig.player.setNextFileQuestion([&] {
            atQuestion = rig.player.currentPosition();
            const QString named = rig.advance().nextSongToQueue();
            QTimer::singleShot(0, [&] {
                // Held while the stream that follows reaches the sink; what it tells waits.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                before = rig.player.currentPosition();
                rig.transport().pressButton(Transport::PauseButton);
                paused = true;
            });
            return named;
        });
        rig.transport().pressButton(Transport::PlayButton);
        rig.state().currentSong = 0;
        rig.advance().loadCurrent();
        rig.advance().enableTick(true);
        QTRY_VERIFY_WITH_TIMEOUT(paused, 20000);
        // Asked with the long buffer still to play, and paused half a second on.
        QVERIFY2(atQuestion < rig.player.duration() - 1.0, qPrintable(QString::number(atQuestion)));
        QVERIFY2(before > atQuestion + 0.4 && before < rig.player.duration(),
            qPrintable(QStringLiteral("%1 then %2").arg(atQuestion).arg(before)));
        QTest::qWait(2500);
        QCOMPARE(followed.count(), 0);
        QCOMPARE(ended.count(), 0);
        QVERIFY(!rig.playing());
        QCOMPARE(rig.player.fileName(), songs.at(0));
        QCOMPARE(rig.state().currentSong, qint16(0));
        const double rested = rig.player.currentPosition();
        qInfo("asked at %.3f s, paused at %.3f s, rests at %.3f s of %.3f s", atQuestion, before, rested,
            rig.player.duration());
        QVERIFY2(
            qAbs(rested - before) < 0.1, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(rested)));
    }
};

TARN_TEST_MAIN(TestGapless)
#include "tst_gapless.moc"
