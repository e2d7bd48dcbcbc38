#include "platform/GstMediaPlayer.h"
#include "platform/PathCodec.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <gst/gst.h>

#include <filesystem>

// Real playback through playbin into the fake sink, which keeps real time.
class TestMediaPlayer : public QObject
{
    Q_OBJECT

private:
    QString m_dir;
    // Names that Qt cannot remove losslessly, removed by bytes at the end.
    QList<QByteArray> m_rawCopies;

    static bool isPlaying(int state) { return state != 0 && state != 6; }

    struct Progress
    {
        double moved; // seconds of playback
        double elapsed; // seconds of wall clock
        // Moving at all, and never ahead of the clock (a sink that does not sync races ahead).
        bool realTime() const { return moved > 0.1 && moved <= elapsed + 0.05; }
    };

    static Progress progressOver(const MediaPlayer &player, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        const double from = player.CurrentPosition();
        QTest::qWait(ms);
        const double to = player.CurrentPosition();
        return { to - from, clock.elapsed() / 1000.0 };
    }

    // A copy of a fixture under a name made of raw bytes, which may not be valid UTF-8.
    QString copyAs(const QString &source, const QByteArray &rawName)
    {
        const QByteArray target = QFile::encodeName(m_dir) + '/' + rawName;
        std::error_code ec;
        std::filesystem::remove(target.toStdString(), ec);
        std::filesystem::copy_file(QFile::encodeName(source).toStdString(), target.toStdString(), ec);
        m_rawCopies << target;
        return ec ? QString() : PathCodec::decodePath(target);
    }

    // How many file sources GStreamer still holds, counted by its leak tracer.
    static int liveFileSources()
    {
        int count = -1;
        GList *tracers = gst_tracing_get_active_tracers();
        for (GList *t = tracers; t; t = t->next) {
            if (g_strcmp0(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") != 0)
                continue;
            GstStructure *info = nullptr;
            g_signal_emit_by_name(t->data, "get-live-objects", &info);
            // Kept: the tracer hands its list over without the references it names, and freeing it
            // would take one from each element still in use.
            if (info)
                count = int(gst_value_list_get_size(gst_structure_get_value(info, "live-objects-list")));
        }
        g_list_free_full(tracers, gst_object_unref);
        return count;
    }

private slots:
    void initTestCase()
    {
        // Before anything starts GStreamer: count the file sources it keeps alive.
        QVERIFY(!gst_is_initialized());
        qputenv("GST_TRACERS", "leaks(filters=GstFileSrc)");
        m_dir = MediaFixtures::folder();
        QVERIFY(!m_dir.isEmpty());
    }

    void cleanupTestCase()
    {
        std::error_code ec;
        for (const QByteArray &raw : m_rawCopies)
            std::filesystem::remove(raw.toStdString(), ec);
    }

    void playsAndSeeksEachFormat_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("length");
        // Long enough that 1% covers the few tens of ms of padding mp3 and wma encoders add.
        QTest::newRow("wav") << MediaFixtures::tone(m_dir, "wav", 6.0) << 6.0;
        QTest::newRow("mp3") << MediaFixtures::tone(m_dir, "mp3", 6.0) << 6.0;
        QTest::newRow("wma") << MediaFixtures::tone(m_dir, "wma", 6.0) << 6.0;
        QTest::newRow("snd") << MediaFixtures::tone(m_dir, "snd", 6.0) << 6.0;
        QTest::newRow("mid") << MediaFixtures::midi(m_dir) << MediaFixtures::midiSeconds();
    }

    void playsAndSeeksEachFormat()
    {
        QFETCH(QString, path);
        QFETCH(double, length);
        QVERIFY2(!path.isEmpty(), "fixture could not be made");
        GstMediaPlayer player;
        QSignalSpy newStream(&player, &MediaPlayer::NewStream);
        QSignalSpy ended(&player, &MediaPlayer::EndOfStream);

        player.setFileName(path);
        // Valid as soon as the write returns, before any event has run.
        QCOMPARE(player.FileName(), path);
        QVERIFY2(qAbs(player.Duration() - length) <= length * 0.01,
            qPrintable(QString::number(player.Duration())));
        QCOMPARE(player.CurrentPosition(), 0.0);

        // It starts by itself and the position follows real time.
        QVERIFY(newStream.wait(2000));
        QVERIFY(isPlaying(player.PlayState()));
        const Progress playing = progressOver(player, 400);
        QVERIFY2(playing.realTime(), qPrintable(QString::number(playing.moved)));

        // A seek lands where asked and playback goes on from there (au files once ended at once).
        const double target = length / 3;
        player.setCurrentPosition(target);
        QVERIFY(qAbs(player.CurrentPosition() - target) < 0.05);
        const Progress afterSeek = progressOver(player, 300);
        QVERIFY2(afterSeek.realTime(), qPrintable(QString::number(afterSeek.moved)));
        QVERIFY(isPlaying(player.PlayState()));
        QCOMPARE(ended.count(), 0);
        QCOMPARE(newStream.count(), 1);
    }

    void endOfStreamIsRaisedOnce_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("wav") << MediaFixtures::tone(m_dir, "wav", 0.5);
        QTest::newRow("mp3") << MediaFixtures::tone(m_dir, "mp3", 0.5);
        QTest::newRow("snd") << MediaFixtures::tone(m_dir, "snd", 0.5);
        QTest::newRow("mid") << MediaFixtures::midi(m_dir);
    }

    void endOfStreamIsRaisedOnce()
    {
        QFETCH(QString, path);
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::EndOfStream);
        player.setFileName(path);
        QVERIFY(ended.wait(4000));
        QTest::qWait(300);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!isPlaying(player.PlayState()));
        QVERIFY(player.Duration() > 0);

        // Moved back from the end, it plays again and reaches the end once more.
        player.setCurrentPosition(player.Duration() - 0.3);
        player.Play();
        QVERIFY(isPlaying(player.PlayState()));
        QVERIFY(ended.wait(4000));
        QCOMPARE(ended.count(), 2);
    }

    // Read on every tick, as the program does: the position keeps pace with the sound, never
    // steps back, stops at the end, and lands where a seek put it.
    void positionReadEveryTickFollowsTheSound()
    {
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::EndOfStream);
        QSignalSpy newStream(&player, &MediaPlayer::NewStream);
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 3.0));
        QVERIFY(newStream.wait(2000));

        const auto readFor = [&](int ms, double *from, double *to) {
            QElapsedTimer clock;
            clock.start();
            *from = player.CurrentPosition();
            double last = *from;
            bool forward = true;
            while (clock.elapsed() < ms && ended.isEmpty()) {
                QTest::qWait(16);
                const double now = player.CurrentPosition();
                forward = forward && now >= last;
                last = now;
            }
            *to = last;
            return std::make_pair(forward, clock.elapsed() / 1000.0);
        };

        double from = 0, to = 0;
        auto [forward, elapsed] = readFor(800, &from, &to);
        QVERIFY(forward);
        QVERIFY2(qAbs((to - from) - elapsed) < 0.06,
            qPrintable(QStringLiteral("%1 in %2").arg(to - from).arg(elapsed)));

        player.setCurrentPosition(0.5);
        QVERIFY(qAbs(player.CurrentPosition() - 0.5) < 0.05);
        std::tie(forward, elapsed) = readFor(400, &from, &to);
        QVERIFY(forward);
        QVERIFY(from < 0.56);
        QVERIFY2(qAbs((to - from) - elapsed) < 0.06,
            qPrintable(QStringLiteral("%1 in %2").arg(to - from).arg(elapsed)));

        player.setCurrentPosition(2.7);
        std::tie(forward, elapsed) = readFor(2000, &from, &to);
        QVERIFY(forward);
        QCOMPARE(ended.count(), 1);
        QVERIFY(to <= player.Duration());
        QVERIFY(to > 2.9);
    }

    void pauseRightAfterOpenStaysAtStart()
    {
        GstMediaPlayer player;
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 3.0));
        player.Pause();
        QTest::qWait(300);
        QCOMPARE(player.CurrentPosition(), 0.0);
        QCOMPARE(player.PlayState(), 6);

        // Play resumes from the position it was given while paused.
        player.setCurrentPosition(1.0);
        QCOMPARE(player.PlayState(), 6);
        player.Play();
        QVERIFY(isPlaying(player.PlayState()));
        QTest::qWait(300);
        QVERIFY(player.CurrentPosition() > 1.1);
        QVERIFY(player.CurrentPosition() < 2.0);
        player.Pause();
        const double kept = player.CurrentPosition();
        QTest::qWait(200);
        QCOMPARE(player.CurrentPosition(), kept);
    }

    void unplayableFileLeavesNothingOpen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("random bytes") << MediaFixtures::corrupt(m_dir);
        QTest::newRow("empty") << MediaFixtures::empty(m_dir);
        QTest::newRow("missing") << m_dir + "/no such file.mp3";
        QTest::newRow("folder") << m_dir;
    }

    void unplayableFileLeavesNothingOpen()
    {
        QFETCH(QString, path);
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::EndOfStream);
        QSignalSpy newStream(&player, &MediaPlayer::NewStream);
        player.setFileName(path);
        QCOMPARE(player.FileName(), path);
        QCOMPARE(player.Duration(), 0.0);
        QCOMPARE(player.PlayState(), 0);
        player.Play();
        player.setCurrentPosition(1.0);
        QTest::qWait(200);
        QCOMPARE(player.CurrentPosition(), 0.0);
        QCOMPARE(player.PlayState(), 0);

        // The next file plays as if nothing had happened.
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 2.0));
        QVERIFY(player.Duration() > 1.9);
        QTest::qWait(300);
        QVERIFY(player.CurrentPosition() > 0.1);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(newStream.count(), 1);
    }

    // Every change of song once left the previous file's elements behind, held by its messages.
    void earlierFilesAreReleased()
    {
        const QString files[2]
            = { MediaFixtures::tone(m_dir, "wav", 0.5), MediaFixtures::tone(m_dir, "wav", 0.6) };
        {
            GstMediaPlayer player;
            QSignalSpy ended(&player, &MediaPlayer::EndOfStream);
            for (int i = 0; i < 20; ++i) {
                player.setFileName(files[i % 2]);
                if (i % 4 == 0)
                    QVERIFY(ended.wait(3000)); // played to its end, as in a list
                else
                    player.Pause();
                QCoreApplication::processEvents();
            }
            // The file open now, and perhaps the one before it while it winds down.
            const int live = liveFileSources();
            QVERIFY2(live >= 1 && live <= 2, qPrintable(QString::number(live)));
        }
        QTRY_COMPARE(liveFileSources(), 0);
    }

    void garbageAfterHeaderEndsEarly()
    {
        // The header promises 10 s but the data runs out: the end of the data is the end of the song.
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::EndOfStream);
        player.setFileName(MediaFixtures::wavWithGarbage(m_dir));
        QVERIFY(ended.wait(3000));
        QVERIFY(!isPlaying(player.PlayState()));
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 2.0));
        QTest::qWait(300);
        QVERIFY(player.CurrentPosition() > 0.1);
        QCOMPARE(ended.count(), 1);
    }

    void endOfPreviousFileNeverReachesTheNext()
    {
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::EndOfStream);
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 0.2));
        QCoreApplication::processEvents(); // the automatic start
        // Block the event loop past the end, so the end-of-stream is waiting when the next file opens.
        QThread::msleep(500);
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 3.0));
        QTest::qWait(300);
        QCOMPARE(ended.count(), 0);
        QVERIFY(isPlaying(player.PlayState()));
    }

    void emptyNameClosesTheFile()
    {
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::EndOfStream);
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 0.5));
        QTest::qWait(100);
        player.setFileName(QString());
        QCOMPARE(player.FileName(), QString());
        QCOMPARE(player.Duration(), 0.0);
        QCOMPARE(player.PlayState(), 0);
        QTest::qWait(700);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(player.CurrentPosition(), 0.0);
    }

    void oddFileNamesPlay_data()
    {
        QTest::addColumn<QByteArray>("rawName");
        QTest::newRow("uri characters") << QByteArray("a #1 100% why?.wav");
        QTest::newRow("not utf-8") << QByteArray("caf\xe9 song.wav");
    }

    void oddFileNamesPlay()
    {
        QFETCH(QByteArray, rawName);
        const QString path = copyAs(MediaFixtures::tone(m_dir, "wav", 2.0), rawName);
        QVERIFY(!path.isEmpty());
        GstMediaPlayer player;
        player.setFileName(path);
        QCOMPARE(player.FileName(), path);
        QVERIFY(qAbs(player.Duration() - 2.0) < 0.02);
        QTest::qWait(300);
        QVERIFY(player.CurrentPosition() > 0.1);
    }
};

TARN_TEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
