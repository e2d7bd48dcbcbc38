#include "platform/DurationProbe.h"
#include "platform/GstMediaPlayer.h"
#include "platform/PathCodec.h"
#include "support/CoreFixture.h"
#include "support/MediaFixtures.h"
#include "support/StallFs.h"
#include "support/TestMain.h"

#include "playlist/Playlist.h"
#include "tools/LengthCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gst/gst.h>

#include <filesystem>
#include <sys/stat.h>

namespace {
// An mp3 encoded with a variable bitrate; withHeader adds the Xing header that holds its length.
QString variableMp3(const QString &dir, bool withHeader)
{
    const QString path = dir + (withHeader ? QStringLiteral("/vbr-xing.mp3") : QStringLiteral("/vbr.mp3"));
    if (QFileInfo::exists(path))
        return path;
    // A rising tone, so that the frames really differ in size.
    const QByteArray description
        = QByteArray("audiotestsrc num-buffers=600 samplesperbuffer=441 wave=pink-noise volume=0.3 ")
        + "! audio/x-raw,rate=44100,channels=2 ! audioconvert ! " + "lamemp3enc target=quality quality=2 ! "
        + (withHeader ? "xingmux ! " : "") + "filesink location=" + QFile::encodeName(path);
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline || error) {
        g_clear_error(&error);
        return {};
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *msg = gst_bus_timed_pop_filtered(
        bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok ? path : QString();
}

// An mp3 as most are made: by the lame encoder, with the Info header that holds its length.
QString lameMp3(const QString &dir)
{
    const QString path = dir + QStringLiteral("/lame-cbr.mp3");
    if (QFileInfo::exists(path))
        return path;
    QProcess lame;
    lame.start(QStringLiteral("lame"), { QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"),
                                           MediaFixtures::tone(dir, "wav", 4), path });
    return lame.waitForFinished(60000) && lame.exitStatus() == QProcess::NormalExit && lame.exitCode() == 0
        ? path
        : QString();
}

// A copy of source beside it under a name of raw bytes, which Qt cannot spell in UTF-8.
QString rawCopy(const QString &source, const QByteArray &rawName)
{
    const QByteArray target = QFile::encodeName(QFileInfo(source).path()) + '/' + rawName;
    std::error_code ec;
    std::filesystem::copy_file(QFile::encodeName(source).toStdString(), target.toStdString(),
        std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? QString() : PathCodec::decodePath(target);
}

// Threads of this process right now.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Threads of this process that wait for an answer of a FUSE file system (the stalled share).
int threadsInTheShare()
{
    int n = 0;
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString &t : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile wchan(tasks + t + QStringLiteral("/wchan"));
        if (wchan.open(QIODevice::ReadOnly) && wchan.readAll() == "request_wait_answer")
            ++n;
    }
    return n;
}
} // namespace

// The probe must agree with the player to the last bit: the length check decides on it.
class TestDurationProbe : public QObject
{
    Q_OBJECT

private:
    QString m_dir;

private slots:
    void initTestCase()
    {
        m_dir = MediaFixtures::folder();
        QVERIFY(!m_dir.isEmpty());
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    }

    void sameDurationAsThePlayer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("playable");
        const QString d = m_dir;
        QTest::newRow("wav 2 s") << MediaFixtures::tone(d, "wav", 2) << true;
        QTest::newRow("wav 10 s") << MediaFixtures::tone(d, "wav", 10) << true;
        QTest::newRow("mp3 without header") << MediaFixtures::tone(d, "mp3", 3) << true;
        QTest::newRow("mp3 12 s") << MediaFixtures::tone(d, "mp3", 12) << true;
        QTest::newRow("mp3 variable rate") << variableMp3(d, false) << true;
        QTest::newRow("mp3 variable rate, header") << variableMp3(d, true) << true;
        QTest::newRow("mp3 from lame, header") << lameMp3(d) << true;
        QTest::newRow("wma") << MediaFixtures::tone(d, "wma", 2) << true;
        QTest::newRow("snd") << MediaFixtures::tone(d, "snd", 2) << true;
        QTest::newRow("mid") << MediaFixtures::midi(d) << true;
        QTest::newRow("mid, upper case") << rawCopy(MediaFixtures::midi(d), "NOTES.MID") << true;
        // Named as MIDI, but not: measured as the player opens it, by what it holds.
        QTest::newRow("mp3 named mid") << rawCopy(MediaFixtures::tone(d, "mp3", 3), "tone.mid") << true;
        QTest::newRow("corrupt named mid") << rawCopy(MediaFixtures::corrupt(d), "corrupt.midi") << false;
        // The formats music is kept in today.
        for (const char *ext : { "flac", "ogg", "oga", "opus", "m4a", "aac", "aif", "aiff", "wv", "au" }) {
            QTest::addRow("%s 2 s", ext) << MediaFixtures::tone(d, QLatin1String(ext), 2) << true;
            QTest::addRow("%s 12 s", ext) << MediaFixtures::tone(d, QLatin1String(ext), 12) << true;
        }
        QTest::newRow("midi") << rawCopy(MediaFixtures::midi(d), "notes.midi") << true;
        QTest::newRow("corrupt named flac") << rawCopy(MediaFixtures::corrupt(d), "corrupt.flac") << false;
        QTest::newRow("wav named opus") << rawCopy(MediaFixtures::tone(d, "wav", 2), "tone.opus") << true;
        QTest::newRow("garbage after header") << MediaFixtures::wavWithGarbage(d) << true;
        QTest::newRow("corrupt") << MediaFixtures::corrupt(d) << false;
        QTest::newRow("empty") << MediaFixtures::empty(d) << false;
        QTest::newRow("missing") << d + QStringLiteral("/no such file.mp3") << false;
        QTest::newRow("folder") << d << false;
        // Bytes that are not UTF-8 in the name.
        QTest::newRow("raw name") << rawCopy(MediaFixtures::tone(d, "wav", 2), "odd-\xff.wav") << true;
    }

    void sameDurationAsThePlayer()
    {
        QFETCH(QString, path);
        QFETCH(bool, playable);
        QVERIFY(!path.isEmpty());
        GstMediaPlayer player;
        DurationProbe probe;
        player.setFileName(path);
        const double expected = player.duration();
        player.setFileName(QString());
        const double measured = probe.duration(path);
        QVERIFY2(measured == expected,
            qPrintable(
                QStringLiteral("probe %1, player %2").arg(measured, 0, 'g', 17).arg(expected, 0, 'g', 17)));
        QCOMPARE(measured > 0, playable);
        // A second reading of the same file by the same pipeline gives the same again.
        QVERIFY(probe.duration(path) == measured);
    }

    void onePipelineGoesFromFileToFile()
    {
        // A failed file must not spoil the next one (playbin needs NULL after a failure).
        DurationProbe probe;
        const QString wav = MediaFixtures::tone(m_dir, "wav", 2);
        const QString mp3 = MediaFixtures::tone(m_dir, "mp3", 3);
        const double wavSeconds = probe.duration(wav);
        QVERIFY(wavSeconds > 1.9 && wavSeconds < 2.1);
        QCOMPARE(probe.duration(MediaFixtures::corrupt(m_dir)), 0.0);
        QVERIFY(probe.duration(mp3) > 2.9);
        QCOMPARE(probe.duration(MediaFixtures::empty(m_dir)), 0.0);
        QVERIFY(probe.duration(wav) == wavSeconds);
        QCOMPARE(probe.duration(QString()), 0.0);

        // Measured ahead on several pipelines, taken in any order.
        const double mp3Seconds = probe.duration(mp3);
        probe.start(mp3);
        probe.start(wav);
        probe.start(MediaFixtures::corrupt(m_dir));
        QVERIFY(probe.duration(wav) == wavSeconds);
        QCOMPARE(probe.duration(MediaFixtures::corrupt(m_dir)), 0.0);
        QVERIFY(probe.duration(mp3) == mp3Seconds);
        // Started and never asked for: the probe still answers what is asked next.
        probe.start(wav);
        probe.start(MediaFixtures::empty(m_dir));
        QVERIFY(probe.duration(mp3) == mp3Seconds);
    }

    void namedPipeDoesNotHang()
    {
        const QString fifo = m_dir + QStringLiteral("/pipe.mp3");
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        DurationProbe probe;
        QElapsedTimer clock;
        clock.start();
        // Nobody ever writes to the pipe: opening it would wait for good.
        QCOMPARE(probe.duration(fifo), 0.0);
        QVERIFY(clock.elapsed() < DurationProbe::WaitBoundMs + 1000);
        QVERIFY(probe.duration(MediaFixtures::tone(m_dir, "wav", 2)) > 1.9);
        QFile::remove(fifo);
    }

    // A share that stops answering: the length check over a dozen of its songs leaves at most
    // the cap of threads behind, each file costs at most the bound, and once the share answers
    // again the threads end and files measure as before.
    void stuckFilesLeaveAtMostTheCap_data()
    {
        QTest::addColumn<int>("stall");
        QTest::newRow("opens block") << int(StallFs::Open);
        QTest::newRow("reads block") << int(StallFs::Read);
    }

    void stuckFilesLeaveAtMostTheCap()
    {
        QFETCH(int, stall);
        if (const QString why = StallFs::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString wav = MediaFixtures::tone(m_dir, "wav", 2);
        QTemporaryDir backing;
        QStringList songs;
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("song %1.wav").arg(i);
            QVERIFY(QFile::copy(wav, backing.filePath(name)));
            songs << name;
        }
        StallFs fs;
        QVERIFY(fs.mount(backing.path()));
        QStringList paths;
        for (const QString &name : songs)
            paths << fs.mountPoint() + QLatin1Char('/') + name;
        // Every file measures while the share answers; GStreamer's own threads are up by then.
        {
            DurationProbe probe;
            QVERIFY(probe.duration(paths.first()) > 1.9);
        }
        // The last pipeline lets its file go after the probe is gone.
        QTRY_COMPARE_WITH_TIMEOUT(DurationProbe::stuckWorkers(), 0, 30000);
        const int before = threadCount();
        fs.stall(StallFs::Ops(stall));

        // A song on the local disk, after the share's: it is measured while the share is dead.
        const QString local = MediaFixtures::tone(m_dir, "wav", 12);
        CoreFixture f;
        f.core.model.setPaths(paths + QStringList { local });
        f.dialogs.expect(LengthCheck::firstQuestion(), QStringLiteral("Q?"), Dialogs::Buttons::YesNoCancel,
            Dialogs::Answer::No);
        f.dialogs.expect(QStringLiteral("Add removed songs to banned list?"), QStringLiteral("Q?"),
            Dialogs::Buttons::YesNoCancel, Dialogs::Answer::No);
        // The window's thread is never held longer than the bound at a time.
        qint64 longestGap = 0;
        QElapsedTimer sinceLast;
        QTimer ping;
        QObject::connect(&ping, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceLast.restart());
        });
        sinceLast.start();
        ping.start(20);
        f.core.lengthCheck->checkLengths();
        QTRY_VERIFY_WITH_TIMEOUT(f.core.state.notBusy, 120000);
        ping.stop();
        QCOMPARE(f.dialogs.failures(), QStringList());
        // The share's songs are unplayable, as the player finds them: all removed; the local one
        // stays.
        QVERIFY2(f.core.model.paths() == QStringList { local }, qPrintable(f.core.model.paths().join(QLatin1Char('|'))));
        QVERIFY2(longestGap < 1000, qPrintable(QStringLiteral("window held %1 ms").arg(longestGap)));
        QVERIFY(DurationProbe::stuckWorkers() <= DurationProbe::MaxStuckWorkers);
        // Each stuck file holds one thread in the share (the probe's own for an open, the
        // pipeline's streaming thread for a read, which the probe's thread waits for in turn).
        const int after = threadCount();
        qInfo("threads before %d, after %d, in the share %d, stuck probes %d", before, after, threadsInTheShare(),
            DurationProbe::stuckWorkers());
        QVERIFY2(threadsInTheShare() <= DurationProbe::MaxStuckWorkers,
            qPrintable(QStringLiteral("%1 threads wait in the share").arg(threadsInTheShare())));

        fs.release();
        QTRY_COMPARE_WITH_TIMEOUT(DurationProbe::stuckWorkers(), 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(threadsInTheShare(), 0, 30000);
        DurationProbe probe;
        QVERIFY(probe.duration(paths.last()) > 1.9);
    }
};

TARN_TEST_MAIN(TestDurationProbe)
#include "tst_durationprobe.moc"
