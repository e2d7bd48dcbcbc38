// The player on a share that stops answering: whatever is asked of it while the current song's
// reads wait for the file system, the window's thread goes back to its event loop within the
// preroll bound, and the player keeps its visible behaviour.
#include "platform/GstMediaPlayer.h"
#include "support/MediaFixtures.h"
#include "support/StallFs.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The longest the window's thread may be held: the preroll bound (3 s and half a second of grace),
// and half a second more for a loaded machine to come back to the event loop.
constexpr qint64 kBoundMs = 4000;

// The largest gap between the runs of a 100 ms timer on the window's thread.
class GapMeter
{
public:
    GapMeter()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_largest = qMax(m_largest, m_since.restart()); });
        m_since.start();
        m_timer.start(100);
    }
    qint64 largest()
    {
        // A gap still open counts too.
        return qMax(m_largest, m_since.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_largest = 0;
};

// Lets the share answer again once the test has waited far too long, so that a player that waits
// for it fails the test instead of hanging it.
class Releaser
{
public:
    Releaser(StallFs &fs, int seconds)
        : m_thread([this, &fs, seconds] {
            std::unique_lock lock(m_mutex);
            if (!m_stopped.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_stop; }))
                fs.release();
        })
    {
    }
    ~Releaser()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_stopped.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;
};

bool isPlaying(int state)
{
    return state != 0 && state != 6;
}

} // namespace

class TestMediaPlayerStall : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_share;
    QString m_localSong;

private slots:
    void initTestCase()
    {
        if (const QString why = StallFs::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(m_share.isValid());
        // Songs on the share: long enough that they never end during a case.
        const QString song = MediaFixtures::tone(m_share.path(), "wav", 20.0);
        QVERIFY(!song.isEmpty());
        QVERIFY(QFile::copy(song, m_share.filePath(QStringLiteral("song.wav"))));
        QVERIFY(QFile::copy(song, m_share.filePath(QStringLiteral("other.wav"))));
        m_localSong = MediaFixtures::tone(MediaFixtures::folder(), "wav", 3.0);
        QVERIFY(!m_localSong.isEmpty());
    }

    // A song plays for a moment, then its reads block past what it has read; the next command
    // comes while its streaming thread waits for the share.
    void commandWhileReadsBlock_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("next song") << "next song";
        QTest::newRow("next song on the same share") << "next song on the share";
        QTest::newRow("seek") << "seek";
        QTest::newRow("seek, then next song") << "seek, then next song";
        QTest::newRow("pause and play") << "pause and play";
        QTest::newRow("closing the file") << "close";
        QTest::newRow("end of the player") << "destroy";
    }

    void commandWhileReadsBlock()
    {
        QFETCH(QString, command);
        StallFs fs;
        QVERIFY(fs.mount(m_share.path()));
        auto player = std::make_unique<GstMediaPlayer>();
        QSignalSpy newStream(player.get(), &MediaPlayer::newStream);
        QSignalSpy ended(player.get(), &MediaPlayer::endOfStream);
        player->setFileName(fs.mountPoint() + QStringLiteral("/song.wav"));
        QVERIFY(player->duration() > 19);
        QVERIFY(newStream.wait(3000));
        QTRY_VERIFY(player->currentPosition() > 0.2);
        fs.stallReadsAfter(QStringLiteral("song.wav"), 64 * 1024);
        QTRY_VERIFY_WITH_TIMEOUT(fs.blockedCalls() > 0, 10000);

        Releaser releaser(fs, 15);
        GapMeter gaps;
        if (command == QLatin1String("next song") || command == QLatin1String("next song on the share")) {
            const QString next = command == QLatin1String("next song") ? m_localSong
                                                                          : fs.mountPoint() + QStringLiteral("/other.wav");
            player->setFileName(next);
            QCOMPARE(player->fileName(), next);
            QVERIFY2(player->duration() > 2.9, qPrintable(QString::number(player->duration())));
            QVERIFY(newStream.wait(3000));
            QTRY_VERIFY(player->currentPosition() > 0.3);
            QVERIFY(isPlaying(player->playState()));
        } else if (command == QLatin1String("seek")) {
            player->setCurrentPosition(12.0);
            QCOMPARE(player->currentPosition(), 12.0);
            QVERIFY(isPlaying(player->playState()));
            QTest::qWait(500);
            // Still waiting for the share: the position stays where it was put.
            QCOMPARE(player->currentPosition(), 12.0);
            QCOMPARE(ended.count(), 0);
        } else if (command == QLatin1String("seek, then next song")) {
            player->setCurrentPosition(12.0);
            player->setFileName(m_localSong);
            QVERIFY(player->duration() > 2.9);
            QTRY_VERIFY(player->currentPosition() > 0.3);
            QVERIFY(player->currentPosition() < 3.0);
        } else if (command == QLatin1String("pause and play")) {
            player->pause();
            QCOMPARE(player->playState(), 6);
            QTest::qWait(200);
            player->play();
            QVERIFY(isPlaying(player->playState()));
            QTest::qWait(200);
        } else if (command == QLatin1String("close")) {
            player->setFileName(QString());
            QCOMPARE(player->duration(), 0.0);
            QCOMPARE(player->playState(), 0);
            QCOMPARE(player->currentPosition(), 0.0);
        } else if (command == QLatin1String("destroy")) {
            player.reset();
        }
        QTest::qWait(300);
        const qint64 gap = gaps.largest();
        qInfo("%s: the window's thread was held at most %lld ms", qPrintable(command), gap);
        QVERIFY2(gap < kBoundMs, qPrintable(QStringLiteral("held %1 ms").arg(gap)));
        QCOMPARE(ended.count(), 0);
    }

    // A file whose reads block before it has prerolled is unplayable within the preroll bound,
    // and its pipeline, which cannot stop while the read waits, is not waited for.
    void fileThatStallsWhilePrerollingIsUnplayable()
    {
        StallFs fs;
        QVERIFY(fs.mount(m_share.path()));
        fs.stallReadsAfter(QStringLiteral("song.wav"), 100);
        Releaser releaser(fs, 15);
        GstMediaPlayer player;
        QSignalSpy newStream(&player, &MediaPlayer::newStream);
        GapMeter gaps;
        player.setFileName(fs.mountPoint() + QStringLiteral("/song.wav"));
        QCOMPARE(player.duration(), 0.0);
        QCOMPARE(player.playState(), 0);
        QTest::qWait(300);
        const qint64 gap = gaps.largest();
        qInfo("the window's thread was held at most %lld ms", gap);
        QVERIFY2(gap < kBoundMs, qPrintable(QStringLiteral("held %1 ms").arg(gap)));

        // The next song plays as if nothing had happened.
        player.setFileName(m_localSong);
        QVERIFY(player.duration() > 2.9);
        QTRY_VERIFY(player.currentPosition() > 0.3);
        QCOMPARE(newStream.count(), 1);
    }

    // Every song of a dead share given up on leaves a thread behind, but never more than three:
    // then the share's songs are refused at once, and the thread count stays where it is, while
    // songs on the local disk still play.
    void threadsLeftOnADeadShareAreCapped()
    {
        auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
        StallFs fs;
        QVERIFY(fs.mount(m_share.path()));
        GstMediaPlayer player;
        player.setFileName(m_localSong);
        QTRY_VERIFY(player.currentPosition() > 0.1);
        const qsizetype before = threads();
        fs.stall(StallFs::AllOps);
        Releaser releaser(fs, 60);
        for (int i = 0; i < 6; ++i) {
            GapMeter gaps;
            player.setFileName(fs.mountPoint() + (i % 2 ? QStringLiteral("/song.wav") : QStringLiteral("/other.wav")));
            QCOMPARE(player.duration(), 0.0);
            QVERIFY2(gaps.largest() < kBoundMs, qPrintable(QString::number(gaps.largest())));
        }
        // Three workers stuck, each with its pipeline's threads; a seventh and eighth add none.
        const qsizetype capped = threads();
        for (int i = 0; i < 2; ++i) {
            player.setFileName(fs.mountPoint() + QStringLiteral("/song.wav"));
            QCOMPARE(player.duration(), 0.0);
        }
        QCOMPARE(threads(), capped);
        qInfo("threads: %lld before the share stopped answering, %lld with it stuck", qlonglong(before), qlonglong(capped));

        // The local disk answers: its song plays, and the share's songs after it are still
        // refused at once, leaving no further thread behind.
        player.setFileName(m_localSong);
        QVERIFY(player.duration() > 2.9);
        QTRY_VERIFY(player.currentPosition() > 0.1);
        QVERIFY(isPlaying(player.playState()));
        player.setFileName(fs.mountPoint() + QStringLiteral("/song.wav"));
        const qsizetype refused = threads();
        for (int i = 0; i < 3; ++i) {
            GapMeter gaps;
            player.setFileName(fs.mountPoint() + (i % 2 ? QStringLiteral("/song.wav") : QStringLiteral("/other.wav")));
            QCOMPARE(player.duration(), 0.0);
            QVERIFY2(gaps.largest() < kBoundMs, qPrintable(QString::number(gaps.largest())));
        }
        QCOMPARE(threads(), refused);

        // Once the share answers again, its songs play again.
        fs.release();
        QTRY_VERIFY_WITH_TIMEOUT((player.setFileName(m_localSong), player.duration() > 2.9), 15000);
        QTRY_VERIFY(player.currentPosition() > 0.1);
    }
};

TARN_TEST_MAIN(TestMediaPlayerStall)
#include "tst_mediaplayerstall.moc"
