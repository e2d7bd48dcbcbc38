/*
 * Checks volume levelling in two layers: first the arithmetic that turns tag values into a gain in
 * decibels, then the sound that results. The arithmetic tests call VolumeLevelling directly with
 * numbers and tag lists. The sound tests play generated tones through GstMediaPlayer while a
 * SinkRecorder collects the samples, and compare their level with that of the untouched tone.
 * Songs are created in one temporary folder and shared by file name, so a name has to stand for
 * the same tone and tags wherever it is used.
 */
#include "platform/GstMediaPlayer.h"
#include "platform/VolumeLevelling.h"
#include "support/GainTaggedSongs.h"
#include "support/SinkRecorder.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <gst/gst.h>

#include <cmath>

// Loudness levelling heard where it matters: the samples the player hands its audio sink (the
// fake one, or the private sound server's under @pulse), from files the test tags itself.
namespace {

// Low enough that the largest gain in use, +10 dB, brings the peak only to about 0.32, so these
// songs show the gain alone without the limiter shaping them.
constexpr double kToneAmplitude = 0.1; // a sine at -20 dBFS peak
// At +10 dB this would peak near 2.8, far past full scale, so the limiter has to act; at -3 dB it
// stays below full scale.
constexpr double kLoudAmplitude = 0.89; // -1 dBFS

} // namespace

using namespace GainTaggedSongs;

class TestVolumeLevelling : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots, and a failure here keeps them from running.
    // GStreamer must be initialised before its elements can be looked up or a tag list parsed.
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        QVERIFY(m_dir.isValid());
        if (!gst_element_factory_find("rgvolume") || !gst_element_factory_find("rglimiter"))
            QFAIL("rgvolume and rglimiter are missing (gstreamer1.0-plugins-good)");
    }

    // A tag's gain as it is used: within the range, or none for what no real file has.
    void tagGainsAreHeldToTheRange_data()
    {
        QTest::addColumn<double>("tag");
        // Kept apart from the gain itself because a song with no usable tag differs from one
        // tagged 0 dB: only the former goes on to another tag or the fallback.
        QTest::addColumn<bool>("usable");
        QTest::addColumn<double>("used");
        QTest::newRow("+6 dB") << 6.0 << true << 6.0;
        QTest::newRow("-10 dB") << -10.0 << true << -10.0;
        // Two kinds of excess are told apart: a value somewhat outside -20 to +10 is moved to the
        // nearer end, while one as far out as +60 or -80 is dropped altogether.
        QTest::newRow("+15 dB is held to +10") << 15.0 << true << 10.0;
        QTest::newRow("-35 dB is held to -20") << -35.0 << true << -20.0;
        QTest::newRow("+60 dB is no tag") << 60.0 << false << 0.0;
        QTest::newRow("-80 dB is no tag") << -80.0 << false << 0.0;
        // NaN makes every ordered comparison false, so a range check can let it through unless it
        // is written with that in mind.
        QTest::newRow("NaN is no tag") << double(NAN) << false << 0.0;
        QTest::newRow("infinity is no tag") << double(INFINITY) << false << 0.0;
    }
    void tagGainsAreHeldToTheRange()
    {
        QFETCH(double, tag);
        QFETCH(bool, usable);
        QFETCH(double, used);
        const std::optional<double> gain = VolumeLevelling::usableGain(tag);
        QCOMPARE(gain.has_value(), usable);
        // For a rejected tag the optional is empty and must not be dereferenced; the 0.0 in those
        // rows is only a filler.
        if (usable)
            QCOMPARE(*gain, used);
    }

    // What a song's tag list gives each mode, the R128 gains of Opus files and a reference
    // loudness of the file's own included.
    void gainsFromTags_data()
    {
        QTest::addColumn<QString>("tags");
        QTest::addColumn<double>("off");
        QTest::addColumn<double>("track");
        QTest::addColumn<double>("album");
        // A fallback gain of -5 dB for the songs without tags.
        QTest::newRow("track and album") << "taglist, replaygain-track-gain=(double)6.0, "
                                            "replaygain-album-gain=(double)2.0"
                                         << 0.0 << 6.0 << 2.0;
        // With one gain missing, each mode borrows the other's: Track and Album both give -10
        // here, and the next row shows the same in the other direction.
        QTest::newRow("track only") << "taglist, replaygain-track-gain=(double)-10.0" << 0.0 << -10.0
                                    << -10.0;
        QTest::newRow("album only") << "taglist, replaygain-album-gain=(double)-4.0" << 0.0 << -4.0 << -4.0;
        QTest::newRow("no tags") << "taglist, title=(string)x" << 0.0 << -5.0 << -5.0;
        QTest::newRow("+60 dB") << "taglist, replaygain-track-gain=(double)60.0" << 0.0 << -5.0 << -5.0;
        // An unusable track gain counts as absent, so Track mode takes the album's 3.0 before it
        // would turn to the fallback of -5.
        QTest::newRow("out-of-range track, good album")
            << "taglist, replaygain-track-gain=(double)99.0, replaygain-album-gain=(double)3.0" << 0.0 << 3.0
            << 3.0;
        // ReplayGain's usual reference is 89 dB. A gain worked out against 84 dB is 5 dB short of
        // that, so 1.0 becomes 1.0 + (89 - 84) = 6.0.
        QTest::newRow("reference 84 dB") << "taglist, replaygain-track-gain=(double)1.0, "
                                            "replaygain-reference-level=(double)84.0"
                                         << 0.0 << 6.0 << 6.0;
        QTest::newRow("R128 track -10 dB")
            << "taglist, extended-comment=(string)\"R128_TRACK_GAIN=-2560\"" << 0.0 << -5.0 << -5.0;
        // R128 gains are stored in 1/256 dB against a target 5 dB quieter than ReplayGain's: 512 /
        // 256 = 2, and 2 + 5 = 7.
        QTest::newRow("R128 album") << "taglist, extended-comment=(string)\"R128_ALBUM_GAIN=512\"" << 0.0
                                    << 7.0 << 7.0;
        QTest::newRow("ReplayGain before R128")
            << "taglist, replaygain-track-gain=(double)-2.0, extended-comment=(string)\"R128_TRACK_GAIN=0\""
            << 0.0 << -2.0 << -2.0;
        QTest::newRow("R128 text") << "taglist, extended-comment=(string)\"R128_TRACK_GAIN=loud\"" << 0.0
                                   << -5.0 << -5.0;
    }
    void gainsFromTags()
    {
        QFETCH(QString, tags);
        QFETCH(double, off);
        QFETCH(double, track);
        QFETCH(double, album);
        GstTagList *list = gst_tag_list_new_from_string(tags.toUtf8().constData());
        QVERIFY(list);
        const SongGains gains = VolumeLevelling::gainsFromTags(list);
        // Released before the comparisons, because a failing QCOMPARE returns from the function
        // and would skip the release. The gains must therefore not depend on the list any more.
        gst_tag_list_unref(list);
        // Off gives 0 for every row, even with a fallback of -5 passed in: the fallback belongs to
        // the levelling modes only.
        QCOMPARE(VolumeLevelling::gainFor(LevellingMode::Off, gains, -5.0), off);
        QCOMPARE(VolumeLevelling::gainFor(LevellingMode::Track, gains, -5.0), track);
        QCOMPARE(VolumeLevelling::gainFor(LevellingMode::Album, gains, -5.0), album);
    }

    // Each file played in each mode, its level measured on the samples the sink is given: Off as
    // the file is, Track and Album moved by the tag's gain, nothing past full scale.
    void outputLevels_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("fallback");
        QTest::addColumn<double>("trackChange"); // expected change in dB; NAN: only held under full scale
        QTest::addColumn<double>("albumChange");
        // Encodes a song on first use and returns the existing file afterwards, as with the three
        // rows on notags.flac. Only the name is checked, so changed tags or amplitude need a new
        // name. An empty path means failure, which outputLevels() reports.
        const auto song = [this](const char *name, const char *encoder, double amplitude, const Tagging &t) {
            const QString path = m_dir.filePath(QString::fromLatin1(name));
            return QFile::exists(path) ? path : makeSong(path, encoder, amplitude, t);
        };
        // The braces hold the track gain, the album gain and raw comment texts; an empty pair of
        // braces leaves that tag out.
        QTest::newRow("+6 dB") << song("plus6.flac", "flacenc", kToneAmplitude, { 6.0, 2.0, {} })
                               << kToneAmplitude << 0.0 << 6.0 << 2.0;
        QTest::newRow("-10 dB") << song("minus10.flac", "flacenc", kToneAmplitude, { -10.0, -8.0, {} })
                                << kToneAmplitude << 0.0 << -10.0 << -8.0;
        QTest::newRow("album only") << song("albumonly.flac", "flacenc", kToneAmplitude, { {}, -4.0, {} })
                                    << kToneAmplitude << 0.0 << -4.0 << -4.0;
        QTest::newRow("track only") << song("trackonly.flac", "flacenc", kToneAmplitude, { 3.0, {}, {} })
                                    << kToneAmplitude << 0.0 << 3.0 << 3.0;
        QTest::newRow("no tags") << song("notags.flac", "flacenc", kToneAmplitude, {}) << kToneAmplitude
                                 << 0.0 << 0.0 << 0.0;
        QTest::newRow("no tags, fallback -6 dB")
            << song("notags.flac", "flacenc", kToneAmplitude, {}) << kToneAmplitude << -6.0 << -6.0 << -6.0;
        // The fallback is held to the same range as a tag's gain, but +40 is clamped to +10 here
        // where a tag of +60 is ignored.
        QTest::newRow("no tags, fallback +40 dB held to +10")
            << song("notags.flac", "flacenc", kToneAmplitude, {}) << kToneAmplitude << 40.0 << 10.0 << 10.0;
        QTest::newRow("+60 dB") << song("plus60.flac", "flacenc", kToneAmplitude, { 60.0, {}, {} })
                                << kToneAmplitude << 0.0 << 0.0 << 0.0;
        QTest::newRow("NaN") << song(
            "nan.flac", "flacenc", kToneAmplitude, { {}, {}, { "REPLAYGAIN_TRACK_GAIN=nan" } })
                             << kToneAmplitude << 0.0 << 0.0 << 0.0;
        QTest::newRow("text") << song("text.flac", "flacenc", kToneAmplitude,
            { {}, {}, { "REPLAYGAIN_TRACK_GAIN=loud", "REPLAYGAIN_ALBUM_GAIN=+lots dB" } })
                              << kToneAmplitude << 0.0 << 0.0 << 0.0;
        // -2560 / 256 = -10, and 5 dB more for the ReplayGain reference gives -5. With a fallback
        // of 0, that result can only have come from the tag.
        QTest::newRow("R128 opus -5 dB")
            << song("r128.opus", "opusenc", kToneAmplitude, { {}, {}, { "R128_TRACK_GAIN=-2560" } })
            << kToneAmplitude << 0.0 << -5.0 << -5.0;
        // Guards against a limiter that works on loud songs regardless: about -1 dBFS lowered by 3
        // dB must arrive at about -4 dBFS.
        QTest::newRow("loud song, -3 dB, not limited")
            << song("loudminus3.flac", "flacenc", kLoudAmplitude, { -3.0, -3.0, {} }) << kLoudAmplitude << 0.0
            << -3.0 << -3.0;
        // The limiter decides how much of the +10 dB survives, so no exact change is expected,
        // only a peak below full scale.
        QTest::newRow("loud song, +10 dB") << song("loud.flac", "flacenc", kLoudAmplitude, { 10.0, 10.0, {} })
                                           << kLoudAmplitude << 0.0 << double(NAN) << double(NAN);
    }
    void outputLevels()
    {
        QFETCH(QString, file);
        QFETCH(double, amplitude);
        QFETCH(double, fallback);
        QFETCH(double, trackChange);
        QFETCH(double, albumChange);
        QVERIFY2(!file.isEmpty(), "the test file could not be made");
        SinkRecorder recorder;
        // Declared after the recorder and so destroyed first, which keeps the recorder alive for
        // as long as the player exists.
        GstMediaPlayer player;
        const double level = levelDb(amplitude);
        const struct
        {
            LevellingMode mode;
            const char *name;
            double change;
        } modes[] = { { LevellingMode::Off, "Off", 0.0 }, { LevellingMode::Track, "Track", trackChange },
            { LevellingMode::Album, "Album", albumChange } };
        // One player serves all three modes in turn, so each pass also shows that nothing of the
        // previous mode's gain remains.
        for (const auto &m : modes) {
            player.setLevelling(m.mode, fallback);
            // Without this the previous mode's samples would still count, and the wait below could
            // end before the new mode had played.
            recorder.clear();
            player.setFileName(file);
            QVERIFY(player.duration() > 0);
            player.play();
            // Past the encoder's start, most of a second of the song.
            QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedUpTo() >= 1.0, 30000);
            player.pause();
            QVERIFY(recorder.sawSink());
            QVERIFY2(!recorder.unreadableFormat(),
                "the sink was given samples in a format the test does not read");
            double peak = 0;
            // The first 0.2 s are left out to avoid the encoder's start; the wait above made sure
            // that samples exist up to 1.0 s.
            const double measured = recorder.rmsDb(0.2, 1.0, &peak);
            qInfo("%s: %s %.2f dB (peak %.4f dB), expected %.2f dB", QTest::currentDataTag(), m.name,
                measured - level, levelDb(peak), m.change);
            // Stands before the NAN check so that it covers the limited song as well, for which it
            // is the main test.
            QVERIFY2(peak < 1.0, qPrintable(QStringLiteral("%1: a sample at full scale").arg(m.name)));
            if (std::isnan(m.change))
                continue;
            // For the +6 dB song in Track mode, the tone at -20 dB must measure between -14.5 and
            // -13.5 dB.
            QVERIFY2(std::abs(measured - level - m.change) <= 0.5,
                qPrintable(QStringLiteral("%1: moved by %2 dB, not %3")
                               .arg(m.name)
                               .arg(measured - level)
                               .arg(m.change)));
        }
    }

    // A change of mode while the song plays is heard from the next moment: the level the sink is
    // given changes within 200 ms of song time after the position the player gave at the change,
    // with no jump of the song's time (no seek, no gap).
    void switchingWhilePlayingChangesTheLevelAtOnce()
    {
        const QString file = m_dir.filePath(QStringLiteral("plus6.flac"));
        // The file is normally left by outputLevels_data(), but it is made here when this test
        // runs alone. The tags must match the ones given there, since whichever comes first is
        // kept.
        QVERIFY(
            QFile::exists(file) || !makeSong(file, "flacenc", kToneAmplitude, { 6.0, 2.0, {} }).isEmpty());
        SinkRecorder recorder;
        GstMediaPlayer player;
        player.setLevelling(LevellingMode::Off, 0);
        player.setFileName(file);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.currentPosition() >= 0.8, 30000);
        // The position right after the change: the change was made no later in the song, even
        // when this thread was held between the two calls.
        player.setLevelling(LevellingMode::Track, 0);
        const double switchedAt = player.currentPosition();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedUpTo() >= switchedAt + 1.0, 30000);
        player.setLevelling(LevellingMode::Off, 0);
        const double lateSwitchAt = player.currentPosition();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedUpTo() >= lateSwitchAt + 0.6, 30000);
        player.pause();

        const double level = levelDb(kToneAmplitude);
        double raisedFrom = -1;
        double loweredFrom = -1;
        double previousEnd = -1;
        // Walks the blocks in order through three stages: before the rise, raised, and lowered
        // again. A start of -1 means that the stage has not been reached. The time check comes
        // before the skipping below, so it covers the opening blocks too.
        for (const SinkRecorder::Block &b : recorder.blocks()) {
            if (previousEnd >= 0)
                QVERIFY2(std::abs(b.start - previousEnd) < 0.002, "the song's time jumped");
            previousEnd = b.end;
            // Leaves out the start of playback, and blocks without samples, which would divide by
            // zero.
            if (b.start < 0.3 || b.samples == 0)
                continue;
            // A sine's RMS is its peak divided by the square root of 2, so multiplying restores
            // the peak: 0.0707 becomes 0.1, or -20 dB, and db is then 0 for the unchanged tone.
            const double db = levelDb(std::sqrt(b.sumOfSquares / b.samples) * std::sqrt(2.0)) - level;
            // 3 dB lies halfway between the unchanged tone and the +6 dB track gain, so each
            // switch is dated by the first block past the midpoint.
            if (raisedFrom < 0 && db > 3.0)
                raisedFrom = b.start;
            else if (raisedFrom >= 0 && loweredFrom < 0 && db < 3.0)
                loweredFrom = b.start;
            // The block that sets raisedFrom is already exempt, but one at, say, 1 dB is not: the
            // change must not creep in over several blocks.
            if (raisedFrom < 0)
                QVERIFY2(std::abs(db) < 0.5, "the level moved before the change");
        }
        qInfo("Off to Track at %.3f s, heard from %.3f s (%.0f ms); back to Off at %.3f s, heard from %.3f s "
              "(%.0f ms)",
            switchedAt, raisedFrom, (raisedFrom - switchedAt) * 1000, lateSwitchAt, loweredFrom,
            (loweredFrom - lateSwitchAt) * 1000);
        // A change that was never heard leaves -1, which would pass the upper limits on the delay
        // below, so it has to be caught first.
        QVERIFY(raisedFrom > 0);
        QVERIFY(loweredFrom > 0);
        QVERIFY(raisedFrom - switchedAt < 0.2);
        QVERIFY(loweredFrom - lateSwitchAt < 0.2);
        // Keeps 50 ms away from both switches so that only the steady raised part is measured,
        // which must sit 6 dB above the plain tone.
        QVERIFY(std::abs(recorder.rmsDb(raisedFrom + 0.05, loweredFrom - 0.05) - level - 6.0) <= 0.5);
    }

private:
    // Lives as long as the test object, so songs made for one test remain for the next; the folder
    // and its files are removed with it.
    QTemporaryDir m_dir;
};

TARN_TEST_MAIN(TestVolumeLevelling)

#include "tst_volumelevelling.moc"
