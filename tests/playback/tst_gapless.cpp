#include "support/TestMain.h"

#include "PlaybackRig.h"
#include "support/MediaFixtures.h"
#include "support/SinkMonitor.h"

#include <QSignalSpy>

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
        const qint64 start = monitor.frames();
        QSignalSpy started(&rig.player, &MediaPlayer::NewStream);
        // Where the recording stood when the change of song was told (the caption, the tooltip
        // and the media controls follow it at once).
        QList<qint64> toldAt;
        connect(&rig.player, &MediaPlayer::QueuedFileStarted, this, [&] { toldAt << monitor.frames(); });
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
            const qint64 songFrames = qint64(rig.player.Duration() * SinkMonitor::Rate + 0.5);
            for (int k = 0; k < toldAt.size(); ++k) {
                const double late = double(toldAt.at(k) - (firstSound + (k + 1) * songFrames)) / SinkMonitor::Rate;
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
};

TARN_TEST_MAIN(TestGapless)
#include "tst_gapless.moc"
