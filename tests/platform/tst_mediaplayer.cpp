#include "platform/GstMediaPlayer.h"
#include "platform/PathCodec.h"
#include "playback/SongAdvance.h"
#include "playback/Transport.h"
#include "playlist/Playlist.h"
#include "support/CoreFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gst/gst.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <list>
#include <thread>

namespace {

// A player that hands named pipes to GStreamer like any file, so that its source blocks in open().
class TrustingPlayer : public GstMediaPlayer
{
public:
    TrustingPlayer() { m_onlyRegularFiles = false; }
};

// A named pipe nobody writes to: whoever opens it to read waits for a writer.
struct Fifo
{
    QByteArray path;
    explicit Fifo(const QString &dir, const char *name)
        : path(QFile::encodeName(dir) + '/' + name)
    {
        ::unlink(path.constData());
        ok = ::mkfifo(path.constData(), 0600) == 0;
    }
    ~Fifo() { ::unlink(path.constData()); }
    QString name() const { return QFile::decodeName(path); }
    // Lets one reader blocked in open() go: it sees a writer come and leave, then the end. False
    // when nobody was waiting to read.
    bool releaseReader() const
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    // The pipe answers from now on, as a share that came back: lets every reader go, including
    // one that opens it again (a source opens a file more than once while it starts), until none
    // has come for a while.
    void releaseForGood() const
    {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(30);
        auto lastReader = steady_clock::now();
        while (steady_clock::now() - lastReader < milliseconds(500) && steady_clock::now() < deadline) {
            if (releaseReader())
                lastReader = steady_clock::now();
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
    bool ok = false;
};

// Frees whatever is stuck on the pipe once the test has waited far too long, so that a player that
// blocks fails the test instead of hanging it.
class Watchdog
{
public:
    Watchdog(const Fifo &fifo, int seconds)
        : m_fifo(fifo)
        , m_thread([this, &fifo, seconds] {
            for (int i = 0; i < seconds * 10 && !m_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            while (!m_stop) {
                if (fifo.releaseReader())
                    m_fired = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        })
    {
    }
    ~Watchdog()
    {
        m_stop = true;
        m_thread.join();
        // A case that failed half-way must not leave a source stuck on the pipe for the cases after
        // it: they would find the cap on stuck workers already used up.
        m_fifo.releaseForGood();
    }
    bool fired() const { return m_fired; }

private:
    const Fifo &m_fifo;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_fired { false };
    std::thread m_thread;
};

} // namespace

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
        const double from = player.currentPosition();
        QTest::qWait(ms);
        const double to = player.currentPosition();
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

    // The length of what a file decodes to, found by decoding all of it as fast as it goes.
    static double decodedSeconds(const QString &path)
    {
        const QByteArray description = "filesrc name=in ! decodebin ! fakesink name=out sync=false";
        GstElement *pipeline = gst_parse_launch(description.constData(), nullptr);
        if (!pipeline)
            return -1;
        GstElement *in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
        g_object_set(in, "location", QFile::encodeName(path).constData(), nullptr);
        gst_object_unref(in);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus *bus = gst_element_get_bus(pipeline);
        GstMessage *msg = gst_bus_timed_pop_filtered(
            bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        gint64 ns = -1;
        if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS)
            gst_element_query_position(pipeline, GST_FORMAT_TIME, &ns);
        if (msg)
            gst_message_unref(msg);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return double(ns) / GST_SECOND;
    }

private slots:
    void initTestCase()
    {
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
        // The formats music is kept in today.
        for (const char *ext : { "flac", "ogg", "oga", "opus", "m4a", "aac", "aif", "wv", "au" })
            QTest::newRow(ext) << MediaFixtures::tone(m_dir, QLatin1String(ext), 6.0) << 6.0;
    }

    void playsAndSeeksEachFormat()
    {
        QFETCH(QString, path);
        QFETCH(double, length);
        QVERIFY2(!path.isEmpty(), "fixture could not be made");
        GstMediaPlayer player;
        QSignalSpy newStream(&player, &MediaPlayer::newStream);
        QSignalSpy ended(&player, &MediaPlayer::endOfStream);

        player.setFileName(path);
        // Valid as soon as the write returns, before any event has run.
        QCOMPARE(player.fileName(), path);
        QVERIFY2(qAbs(player.duration() - length) <= length * 0.01,
            qPrintable(QString::number(player.duration())));
        QCOMPARE(player.currentPosition(), 0.0);

        // It starts by itself and the position follows real time.
        QVERIFY(newStream.wait(2000));
        QVERIFY(isPlaying(player.playState()));
        const Progress playing = progressOver(player, 400);
        QVERIFY2(playing.realTime(), qPrintable(QString::number(playing.moved)));

        // A seek lands where asked and playback goes on from there (au files once ended at once).
        const double target = length / 3;
        player.setCurrentPosition(target);
        QVERIFY(qAbs(player.currentPosition() - target) < 0.05);
        // It reads the target until the seek has settled, then moves on from there.
        QTRY_VERIFY(player.currentPosition() > target + 0.02);
        QVERIFY(player.currentPosition() < target + 1.0);
        const Progress afterSeek = progressOver(player, 300);
        QVERIFY2(afterSeek.realTime(), qPrintable(QString::number(afterSeek.moved)));
        QVERIFY(isPlaying(player.playState()));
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
        QTest::newRow("flac") << MediaFixtures::tone(m_dir, "flac", 0.5);
        QTest::newRow("opus") << MediaFixtures::tone(m_dir, "opus", 0.5);
        QTest::newRow("aac") << MediaFixtures::tone(m_dir, "aac", 0.5);
    }

    void endOfStreamIsRaisedOnce()
    {
        QFETCH(QString, path);
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::endOfStream);
        player.setFileName(path);
        QVERIFY(ended.wait(4000));
        QTest::qWait(300);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!isPlaying(player.playState()));
        QVERIFY(player.duration() > 0);

        // Moved back from the end, it plays again and reaches the end once more.
        player.setCurrentPosition(player.duration() - 0.3);
        player.play();
        QVERIFY(isPlaying(player.playState()));
        QVERIFY(ended.wait(4000));
        QCOMPARE(ended.count(), 2);
    }

    // Read on every tick, as the program does: the position keeps pace with the sound, never
    // steps back, stops at the end, and lands where a seek put it.
    void positionReadEveryTickFollowsTheSound()
    {
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::endOfStream);
        QSignalSpy newStream(&player, &MediaPlayer::newStream);
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 3.0));
        QVERIFY(newStream.wait(2000));

        const auto readFor = [&](int ms, double *from, double *to) {
            QElapsedTimer clock;
            clock.start();
            *from = player.currentPosition();
            double last = *from;
            bool forward = true;
            while (clock.elapsed() < ms && ended.isEmpty()) {
                QTest::qWait(16);
                const double now = player.currentPosition();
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
        QVERIFY(qAbs(player.currentPosition() - 0.5) < 0.05);
        QTRY_VERIFY(player.currentPosition() > 0.5);
        std::tie(forward, elapsed) = readFor(400, &from, &to);
        QVERIFY(forward);
        QVERIFY(from < 1.0);
        QVERIFY2(qAbs((to - from) - elapsed) < 0.06,
            qPrintable(QStringLiteral("%1 in %2").arg(to - from).arg(elapsed)));

        player.setCurrentPosition(2.7);
        std::tie(forward, elapsed) = readFor(2000, &from, &to);
        QVERIFY(forward);
        QCOMPARE(ended.count(), 1);
        QVERIFY(to <= player.duration());
        QVERIFY(to > 2.9);
    }

    // Its length is first guessed from the bitrate of its first frames: the guess is mended as it
    // plays, the position never runs past it, and at the end it is the real length.
    void lengthOfMp3WithoutHeaderIsKnownByItsEnd()
    {
        const QString path = MediaFixtures::vbrMp3WithoutHeader(m_dir, 6.0);
        QVERIFY(!path.isEmpty());
        // The encoder adds its delay and pads the last frame.
        const double length = decodedSeconds(path);
        QVERIFY2(length > 6.0 && length < 6.2, qPrintable(QString::number(length)));
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::endOfStream);
        player.setFileName(path);
        QVERIFY(player.duration() > 0);
        QElapsedTimer clock;
        clock.start();
        while (ended.isEmpty() && clock.elapsed() < 20000) {
            QTest::qWait(16);
            // Read in the tick's order.
            const double position = player.currentPosition();
            const double length = player.duration();
            QVERIFY2(position <= length, qPrintable(QStringLiteral("%1 of %2").arg(position).arg(length)));
        }
        QCOMPARE(ended.count(), 1);
        QVERIFY2(qAbs(player.duration() - length) <= length * 0.01,
            qPrintable(QStringLiteral("%1 of %2").arg(player.duration()).arg(length)));

        // The length holds when it plays again, and no place past it can be reached.
        player.setCurrentPosition(5.0);
        player.play();
        player.setCurrentPosition(100);
        QVERIFY(player.currentPosition() <= player.duration());
        QVERIFY(qAbs(player.duration() - length) <= length * 0.01);
    }

    void pauseRightAfterOpenStaysAtStart()
    {
        GstMediaPlayer player;
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 3.0));
        player.pause();
        QTest::qWait(300);
        QCOMPARE(player.currentPosition(), 0.0);
        QCOMPARE(player.playState(), 6);

        // Play resumes from the position it was given while paused.
        player.setCurrentPosition(1.0);
        QCOMPARE(player.playState(), 6);
        player.play();
        QVERIFY(isPlaying(player.playState()));
        QTRY_VERIFY(player.currentPosition() > 1.1);
        QVERIFY(player.currentPosition() < 2.0);
        player.pause();
        const double kept = player.currentPosition();
        QTest::qWait(200);
        QCOMPARE(player.currentPosition(), kept);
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
        QSignalSpy ended(&player, &MediaPlayer::endOfStream);
        QSignalSpy newStream(&player, &MediaPlayer::newStream);
        player.setFileName(path);
        QCOMPARE(player.fileName(), path);
        QCOMPARE(player.duration(), 0.0);
        QCOMPARE(player.playState(), 0);
        player.play();
        player.setCurrentPosition(1.0);
        QTest::qWait(200);
        QCOMPARE(player.currentPosition(), 0.0);
        QCOMPARE(player.playState(), 0);

        // The next file plays as if nothing had happened.
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 2.0));
        QVERIFY(player.duration() > 1.9);
        QTest::qWait(300);
        QVERIFY(player.currentPosition() > 0.1);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(newStream.count(), 1);
    }

    void namedPipeIsUnplayable()
    {
        Fifo fifo(m_dir, "pipe.mp3");
        QVERIFY(fifo.ok);
        Watchdog watchdog(fifo, 10);
        GstMediaPlayer player;
        QSignalSpy newStream(&player, &MediaPlayer::newStream);
        player.setFileName(fifo.name());
        QVERIFY2(!watchdog.fired(), "the player waited for a writer");
        QCOMPARE(player.fileName(), fifo.name());
        QCOMPARE(player.duration(), 0.0);
        QCOMPARE(player.playState(), 0);
        // Nobody was left waiting on the pipe.
        QVERIFY(!fifo.releaseReader());

        player.setFileName(MediaFixtures::tone(m_dir, "wav", 2.0));
        QVERIFY(player.duration() > 1.9);
        QTRY_VERIFY(player.currentPosition() > 0.1);
        QCOMPARE(newStream.count(), 1);
    }

    // Sources stuck in open() pile up no further than three left-behind loaders: then the next
    // song is refused at once as unplayable, and songs play again as soon as one comes back.
    void stuckLoadersAreCapped()
    {
        const Fifo fifos[3] = { Fifo(m_dir, "stuck 1.mp3"), Fifo(m_dir, "stuck 2.mp3"), Fifo(m_dir, "stuck 3.mp3") };
        std::list<Watchdog> watchdogs;
        for (const Fifo &fifo : fifos) {
            QVERIFY(fifo.ok);
            watchdogs.emplace_back(fifo, 60);
        }
        const QString song = MediaFixtures::tone(m_dir, "wav", 2.0);
        TrustingPlayer player;
        for (const Fifo &fifo : fifos) {
            player.setFileName(fifo.name());
            QCOMPARE(player.duration(), 0.0);
        }
        player.setFileName(song);
        QCOMPARE(player.duration(), 0.0);
        QCOMPARE(player.playState(), 0);

        // One source comes back; its next open of the pipe is answered at once too.
        QVERIFY(fifos[0].releaseReader());
        QTRY_VERIFY((fifos[0].releaseReader(), player.setFileName(song), player.duration() > 1.9));
        QTRY_VERIFY(player.currentPosition() > 0.1);

        for (const Fifo *fifo : { &fifos[1], &fifos[2] }) {
            QVERIFY(fifo->releaseReader());
            fifo->releaseForGood();
        }
        for (const Watchdog &w : watchdogs)
            QVERIFY(!w.fired());
    }

    // A source stuck in open() holds only the loader: the call returns within the preroll bound,
    // the next song plays, and the loader cleans up once its call returns; one still stuck at the
    // end of the program does not stop it from ending.
    void fileWhoseOpeningBlocksIsGivenUp()
    {
        Fifo fifo(m_dir, "stuck.mp3");
        QVERIFY(fifo.ok);
        Watchdog watchdog(fifo, 30);
        const QString song = MediaFixtures::tone(m_dir, "wav", 2.0);
        TrustingPlayer player;

        player.setFileName(fifo.name());
        QCOMPARE(player.duration(), 0.0);
        QCOMPARE(player.playState(), 0);
        player.setFileName(song);
        QVERIFY(player.duration() > 1.9);
        QTRY_VERIFY(player.currentPosition() > 0.1);

        // Let the stuck source go: its loader takes the pipeline down and the pipe has no reader left.
        QVERIFY(fifo.releaseReader());
        fifo.releaseForGood();

        // One left stuck to the end of the program, which still ends in order.
        player.setFileName(fifo.name());
        QCOMPARE(player.duration(), 0.0);
        QVERIFY(!watchdog.fired());
    }

    // A named pipe in a list is skipped like any unplayable song, and the program stays responsive.
    void namedPipeInAListIsSkipped()
    {
        Fifo fifo(m_dir, "listed pipe.mp3");
        QVERIFY(fifo.ok);
        Watchdog watchdog(fifo, 10);
        CoreFixture f;
        const QString last = MediaFixtures::tone(m_dir, "wav", 3.0);
        f.core.model.setPaths({ MediaFixtures::tone(m_dir, "wav", 0.5), fifo.name(), last });
        f.core.playlist->showListCount();
        f.core.state.currentSong = 0;
        f.player.setFileName(f.core.playlist->showCurrentSong());
        f.core.transport->pressButton(Transport::PlayButton);

        // The longest the event loop went without running a 20 ms timer.
        QElapsedTimer sinceBeat;
        qint64 longestGap = 0;
        QTimer beat;
        QObject::connect(
            &beat, &QTimer::timeout, [&] { longestGap = qMax(longestGap, sinceBeat.restart()); });
        sinceBeat.start();
        beat.start(20);
        f.core.advance->enableTick(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.core.state.currentSong, qint16(2), 15000);
        QTRY_VERIFY(f.player.currentPosition() > 0.3);
        f.core.advance->enableTick(false);
        QCOMPARE(f.player.fileName(), last);
        QVERIFY2(!watchdog.fired(), "the program waited for a writer");
        QVERIFY2(longestGap < 2000, qPrintable(QString::number(longestGap)));
    }

    void garbageAfterHeaderEndsEarly()
    {
        // The header promises 10 s but the data runs out: the end of the data is the end of the song.
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::endOfStream);
        player.setFileName(MediaFixtures::wavWithGarbage(m_dir));
        QVERIFY(ended.wait(3000));
        QVERIFY(!isPlaying(player.playState()));
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 2.0));
        QTest::qWait(300);
        QVERIFY(player.currentPosition() > 0.1);
        QCOMPARE(ended.count(), 1);
    }

    void endOfPreviousFileNeverReachesTheNext()
    {
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::endOfStream);
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 0.2));
        QCoreApplication::processEvents(); // the automatic start
        // Block the event loop past the end, so the end-of-stream is waiting when the next file opens.
        QThread::msleep(500);
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 3.0));
        QTest::qWait(300);
        QCOMPARE(ended.count(), 0);
        QVERIFY(isPlaying(player.playState()));
    }

    void emptyNameClosesTheFile()
    {
        GstMediaPlayer player;
        QSignalSpy ended(&player, &MediaPlayer::endOfStream);
        player.setFileName(MediaFixtures::tone(m_dir, "wav", 0.5));
        QTest::qWait(100);
        player.setFileName(QString());
        QCOMPARE(player.fileName(), QString());
        QCOMPARE(player.duration(), 0.0);
        QCOMPARE(player.playState(), 0);
        QTest::qWait(700);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(player.currentPosition(), 0.0);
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
        QCOMPARE(player.fileName(), path);
        QVERIFY(qAbs(player.duration() - 2.0) < 0.02);
        QTest::qWait(300);
        QVERIFY(player.currentPosition() > 0.1);
    }
};

TARN_TEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
