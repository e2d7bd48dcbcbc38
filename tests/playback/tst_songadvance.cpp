#include "support/TestMain.h"

#include "PlaybackRig.h"
#include "app/SettingsKeys.h"
#include "playlist/PlaylistFiles.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

namespace {
// The real player, noting what the state file holds at the moment it is given a file: a file
// that hangs or crashes the player while opening must already be named there.
class StateWatchingPlayer : public GstMediaPlayer
{
public:
    QString stateFile;
    // The file name given, and the state file's content then (nullopt: none or damaged).
    QList<std::pair<QString, std::optional<PlaylistFormat::State>>> given;

    void setFileName(const QString &path) override
    {
        std::optional<PlaylistFormat::State> st;
        QFile f(stateFile);
        if (f.open(QIODevice::ReadOnly))
            st = PlaylistFormat::parseState(f.readAll());
        given.append({ path, st });
        GstMediaPlayer::setFileName(path);
    }
};

// The real player, noting what it is told of the window: whether it may use a long buffer.
class BufferWatchingPlayer : public GstMediaPlayer
{
public:
    QList<bool> longBuffer;
    void setLongBuffer(bool on) override
    {
        longBuffer.append(on);
        GstMediaPlayer::setLongBuffer(on);
    }
};
} // namespace

// Song advance under each play mode, the history, the menus and the playback tick, on the real
// player into the fake sink.
class TestSongAdvance : public QObject
{
    Q_OBJECT

private:
    QString m_dir;
    QStringList m_songs; // three playable songs of different lengths
    QString m_three; // 3 s
    QString m_intro; // a little longer than the Introduction time

    static QStringList threeSongs(const QString &dir)
    {
        return { MediaFixtures::tone(dir, "wav", 1.0), MediaFixtures::tone(dir, "wav", 1.5),
            MediaFixtures::tone(dir, "wav", 2.0) };
    }

private slots:
    void initTestCase()
    {
        m_dir = MediaFixtures::folder();
        m_songs = threeSongs(m_dir);
        m_three = MediaFixtures::tone(m_dir, "wav", 3.0);
        m_intro = MediaFixtures::tone(m_dir, "wav", 10.8);
        for (const QString &s : m_songs + QStringList { m_three, m_intro })
            QVERIFY(!s.isEmpty());
    }

    void nextSongByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected"); // -1: Random Play, drawn from the same seed
        QTest::addColumn<bool>("stops");
        QTest::newRow("Repeat All, middle") << 0 << 3 << 1 << 2 << false;
        QTest::newRow("Repeat All, last to first") << 0 << 3 << 2 << 0 << false;
        QTest::newRow("Repeat All, past a shortened list") << 0 << 3 << 7 << 0 << false;
        QTest::newRow("Repeat One") << 1 << 3 << 1 << 1 << false;
        QTest::newRow("unknown mode repeats") << 9 << 3 << 2 << 2 << false;
        QTest::newRow("Once Through, middle") << 2 << 3 << 0 << 1 << false;
        QTest::newRow("Once Through, last") << 2 << 3 << 2 << 3 << true;
        QTest::newRow("Once Through, already past the end") << 2 << 3 << 3 << 3 << true;
        QTest::newRow("Random Play, one entry") << 3 << 1 << 0 << 0 << false;
        QTest::newRow("Random Play, three entries") << 3 << 3 << 0 << -1 << false;
    }

    void nextSongByMode()
    {
        QFETCH(int, mode);
        QFETCH(int, count);
        QFETCH(int, from);
        QFETCH(int, expected);
        QFETCH(bool, stops);
        PlaybackRig rig;
        rig.setList(m_songs.mid(0, count));
        rig.state().playMode = PlayMode(mode);
        rig.load(qMin(from, count - 1));
        rig.state().currentSong = qint16(from);
        rig.transport().pressButton(1);
        QTRY_VERIFY(rig.player.currentPosition() > 0.3);
        const QString before = rig.player.fileName();
        rig.random.seed(1234.5);
        LcgRandom same;
        same.seed(1234.5);
        if (expected == -1)
            expected = int(float(count) * same.next());
        QSignalSpy started(&rig.player, &MediaPlayer::newStream);

        rig.advance().nextSong();

        QCOMPARE(rig.state().currentSong, qint16(expected));
        QCOMPARE(rig.state().songHistory[0], qint16(from));
        QVERIFY(rig.dialogs.shown().isEmpty());
        if (stops) {
            // Stop pressed at 0, the last file still loaded, nothing written.
            QVERIFY(rig.transport().pressed(Transport::StopButton));
            QCOMPARE(rig.player.fileName(), before);
            QCOMPARE(rig.player.currentPosition(), 0.0);
            QVERIFY(!rig.playing());
            QCOMPARE(rig.settings.readSetting("Mode", "PMode", "unset"), QStringLiteral("unset"));
        } else {
            // The chosen file is loaded afresh (Repeat One too) and plays from the start.
            QVERIFY(rig.transport().pressed(Transport::PlayButton));
            QCOMPARE(rig.player.fileName(), m_songs.at(expected));
            QVERIFY(started.wait(2000));
            QVERIFY(rig.player.currentPosition() < 0.3);
            QTRY_VERIFY(rig.player.currentPosition() > 0.1);
            QCOMPARE(rig.settings.readSetting("Mode", "PMode", "unset"), QString::number(mode));
        }
    }

    // Next and Previous load the song; it plays only when Play is pressed.
    void nextKeepsButton_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("previous");
        QTest::newRow("Next while paused") << 2 << false;
        QTest::newRow("Next while stopped") << 3 << false;
        QTest::newRow("Next while playing") << 1 << false;
        QTest::newRow("Previous while paused") << 2 << true;
        QTest::newRow("Previous while playing") << 1 << true;
    }

    void nextKeepsButton()
    {
        QFETCH(int, button);
        QFETCH(bool, previous);
        PlaybackRig rig;
        rig.setList(m_songs);
        rig.load(1);
        rig.transport().pressButton(button);
        if (previous)
            rig.advance().previousSong();
        else
            rig.advance().nextSong();

        QCOMPARE(rig.state().currentSong, qint16(previous ? 0 : 2));
        QVERIFY(rig.transport().pressed(button));
        QTest::qWait(300);
        QCOMPARE(rig.player.currentPosition() > 0.1, button == 1);
    }

    void previousRetracesNext()
    {
        PlaybackRig rig;
        rig.setList(m_songs);
        rig.load(0);
        rig.transport().pressButton(2);
        rig.advance().nextSong();
        rig.advance().nextSong();
        QCOMPARE(rig.state().currentSong, qint16(2));
        rig.advance().previousSong();
        QCOMPARE(rig.state().currentSong, qint16(1));
        rig.advance().previousSong();
        QCOMPARE(rig.state().currentSong, qint16(0));
        QCOMPARE(rig.player.fileName(), m_songs.at(0));
        // The songs gone back over wait at the far end of the history.
        QCOMPARE(rig.state().songHistory[98], qint16(2));
        QCOMPARE(rig.state().songHistory[99], qint16(1));
    }

    void historyIsARingOf101()
    {
        PlaybackRig rig;
        rig.setList(m_songs);
        rig.load(2);
        rig.transport().pressButton(2);
        rig.state().songHistory.fill(0);
        rig.state().songHistory[0] = 1;
        for (int i = 1; i <= 101; ++i) {
            rig.advance().previousSong();
            const qint16 expected = i == 1 ? 1 : i == 101 ? 2 : 0;
            QCOMPARE(rig.state().currentSong, expected);
        }
        QCOMPARE(rig.player.fileName(), m_songs.at(2));
        QCOMPARE(rig.state().songHistory[0], qint16(1));
        QCOMPARE(rig.state().songHistory[1], qint16(0));
    }

    // Every change of song names the new song in the state file before the player opens it,
    // with no length and no position yet.
    void stateFileNamesSongBeforeItOpens_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("button");
        QTest::newRow("Next, playing") << "next" << 1;
        QTest::newRow("Next, paused") << "next" << 2;
        QTest::newRow("Previous") << "previous" << 1;
        QTest::newRow("double click") << "double click" << 3;
        QTest::newRow("Enter") << "enter" << 2;
        QTest::newRow("first entry after a sort") << "set" << 1;
        QTest::newRow("a check opening each song") << "file" << 1;
    }

    void stateFileNamesSongBeforeItOpens()
    {
        QFETCH(QString, how);
        QFETCH(int, button);
        BasicPlaybackRig<StateWatchingPlayer> rig;
        rig.setList({ m_songs[0], m_songs[1], m_three }, true);
        rig.player.stateFile = PlaylistFiles::statePath(rig.state().currentListPath);
        rig.load(1);
        rig.transport().pressButton(button);
        rig.player.setCurrentPosition(0.5);
        // The tick has recorded song 1 at 0.5 s of 1.5.
        rig.advance().playbackTick();
        rig.state().songHistory[0] = 0;
        rig.player.given.clear();

        int expected = 2;
        if (how == "next") {
            rig.advance().nextSong();
        } else if (how == "previous") {
            expected = 0;
            rig.advance().previousSong();
        } else if (how == "double click" || how == "enter") {
            rig.core.selection.clearSelection();
            rig.core.selection.select(rig.core.model.index(2), QItemSelectionModel::Select);
            rig.core.playlist->setCurrent(2, false);
            if (how == "enter")
                rig.transport().playSelectedOnEnter(13);
            else
                rig.transport().playCurrentEntry();
        } else if (how == "set") {
            expected = 0;
            rig.advance().startFromFirstSong();
        } else {
            rig.state().currentSong = 2;
            rig.advance().loadCurrentFile();
        }

        QCOMPARE(rig.player.given.size(), 1);
        const auto &[path, st] = rig.player.given.front();
        QCOMPARE(path, expected == 2 ? m_three : m_songs.at(expected));
        QVERIFY(st.has_value());
        QCOMPARE(st->currentSong, qint16(expected));
        QCOMPARE(st->songLength, Fixed4());
        QCOMPARE(st->songPosition, Fixed4());
        QCOMPARE(rig.state().currentSong, qint16(expected));
        QVERIFY(rig.dialogs.shown().isEmpty());
    }

    // Nothing moves with an empty list, nor while a long operation holds notBusy false.
    void nothingToAdvance_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("empty playlist") << true;
        QTest::newRow("not busy") << false;
    }

    void nothingToAdvance()
    {
        QFETCH(bool, empty);
        PlaybackRig rig;
        if (!empty) {
            rig.setList(m_songs);
            rig.load(1);
            rig.state().notBusy = false;
        }
        rig.transport().pressButton(2);
        rig.state().currentSong = 1;
        rig.state().songHistory[0] = 2;
        const QString file = rig.player.fileName();

        rig.advance().nextSong();
        rig.advance().previousSong();
        rig.advance().playbackTick();

        QCOMPARE(rig.state().currentSong, qint16(1));
        QCOMPARE(rig.state().songHistory[0], qint16(2));
        QCOMPARE(rig.player.fileName(), file);
        QCOMPARE(rig.settings.readSetting("Mode", "PMode", "unset"), QStringLiteral("unset"));
        QVERIFY(rig.dialogs.shown().isEmpty());
    }

    // While a media search runs, the tick pauses a playing song at 0 and keeps it there.
    void notBusyTickKeepsPlayerSilent()
    {
        PlaybackRig rig;
        rig.setList(m_songs);
        rig.load(2);
        rig.transport().pressButton(1);
        QTRY_VERIFY(rig.player.currentPosition() > 0.3);
        rig.state().notBusy = false;
        rig.advance().playbackTick();
        QVERIFY(!rig.playing());
        QCOMPARE(rig.player.currentPosition(), 0.0);
        QCOMPARE(rig.core.display.position(), QStringLiteral("0"));
        rig.player.play();
        rig.advance().playbackTick();
        QVERIFY(!rig.playing());
        QCOMPARE(rig.state().currentSong, qint16(2));
    }

    // Rewind and fast forward move one second per tick, paused, within the song.
    void windPerTick_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("afterOne");
        QTest::addColumn<double>("afterTwo");
        QTest::newRow("rewind from 2.25") << 0 << 2.25 << 1.25 << 0.25;
        QTest::newRow("rewind at 0.5 stops at 0") << 0 << 0.5 << 0.0 << 0.0;
        QTest::newRow("fast forward from 0.5") << 4 << 0.5 << 1.5 << 2.5;
        QTest::newRow("fast forward near the end") << 4 << 2.5 << 2.9 << 2.9;
    }

    void windPerTick()
    {
        QFETCH(int, button);
        QFETCH(double, start);
        QFETCH(double, afterOne);
        QFETCH(double, afterTwo);
        PlaybackRig rig;
        rig.setList({ m_three }, true);
        rig.load(0);
        rig.transport().pressButton(1);
        rig.player.setCurrentPosition(start);
        // Pressing the button changes nothing yet: the song plays on until the tick.
        rig.transport().pressButton(button);
        QVERIFY(rig.playing());

        // The song moved on a few ms between the seek and the tick.
        rig.advance().playbackTick();
        QVERIFY(!rig.playing());
        QVERIFY2(qAbs(rig.player.currentPosition() - afterOne) < 0.05,
            qPrintable(QString::number(rig.player.currentPosition())));
        QCOMPARE(rig.state().songPosition, Fixed4::fromDouble(rig.player.currentPosition()));
        rig.advance().playbackTick();
        const double two = rig.player.currentPosition();
        QVERIFY2(qAbs(two - afterTwo) < 0.05, qPrintable(QString::number(two)));
        // Paused where the tick put it.
        QTest::qWait(200);
        QCOMPARE(rig.player.currentPosition(), two);
        QCOMPARE(rig.state().currentSong, qint16(0));
        QVERIFY(rig.transport().pressed(button));
    }

    // The running tick writes the state file with what it shows.
    void tickWritesStateFile()
    {
        PlaybackRig rig;
        rig.setList(m_songs, true);
        rig.load(1);
        rig.transport().pressButton(2);
        rig.player.setCurrentPosition(0.75);
        rig.advance().enableTick(true);
        QVERIFY(rig.advance().tickEnabled());
        const QString stateFile = PlaylistFiles::statePath(rig.state().currentListPath);
        QTRY_VERIFY(QFile::exists(stateFile));
        QTest::qWait(100);
        rig.advance().enableTick(false);
        QVERIFY(!rig.advance().tickEnabled());
        QFile f(stateFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto parsed = PlaylistFormat::parseState(f.readAll());
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->currentSong, qint16(1));
        QCOMPARE(parsed->songLength, Fixed4::fromDouble(1.5));
        QCOMPARE(parsed->songPosition, Fixed4::fromDouble(0.75));
        QCOMPARE(rig.core.display.duration(), QStringLiteral("1.5"));
    }

    void sight_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("window shown") << true;
        QTest::newRow("window out of sight") << false;
    }

    // Out of sight (hidden, in the tray, minimised: the song information cannot be seen) the
    // player may hand the sound over in long stretches; in sight it may not.
    void longBufferFollowsSight()
    {
        BasicPlaybackRig<BufferWatchingPlayer> rig;
        // Before the window first shows, nobody watches.
        QCOMPARE(rig.player.longBuffer, QList<bool> { true });
        rig.core.display.setShown(true);
        rig.core.display.setShown(false);
        rig.core.display.setShown(true);
        QCOMPARE(rig.player.longBuffer, (QList<bool> { true, false, true, false }));
    }

    // During plain playback the tick runs only as often as the position field (in sight) or
    // the state file (out of sight) needs it.
    void tickSleepsDuringPlainPlayback_data() { sight_data(); }
    void tickSleepsDuringPlainPlayback()
    {
        QFETCH(bool, shown);
        PlaybackRig rig;
        rig.setList({ m_intro }, true);
        rig.core.display.setShown(shown);
        rig.load(0);
        rig.transport().pressButton(1);
        rig.advance().enableTick(true);
        QTRY_VERIFY(rig.player.currentPosition() > 0.5);

        QSignalSpy positions(&rig.core.display, &DisplayState::positionChanged);
        QElapsedTimer t;
        t.start();
        QTest::qWait(2000);
        const qint64 ms = t.elapsed();
        const int interval = shown ? SongAdvance::ShownIntervalMs : SongAdvance::StateIntervalMs;
        // A loaded machine can only make the ticks rarer.
        QVERIFY2(positions.count() >= 2 && positions.count() <= ms / interval + 1,
            qPrintable(QStringLiteral("%1 positions in %2 ms").arg(positions.count()).arg(ms)));
        QVERIFY(rig.player.currentPosition() < 5);
        rig.advance().enableTick(false);
    }

    // The state file follows plain playback within a quarter of a second, holds the exact place
    // at once after the user pauses, stops or winds, and winding runs at the fast rate.
    void stateFileFollowsPlayback_data() { sight_data(); }
    void stateFileFollowsPlayback()
    {
        QFETCH(bool, shown);
        PlaybackRig rig;
        rig.setList({ m_intro }, true);
        rig.core.display.setShown(shown);
        rig.load(0);
        rig.transport().pressButton(1);
        rig.advance().enableTick(true);
        const QString file = PlaylistFiles::statePath(rig.state().currentListPath);
        const auto saved = [&] {
            QFile f(file);
            std::optional<PlaylistFormat::State> st;
            if (f.open(QIODevice::ReadOnly))
                st = PlaylistFormat::parseState(f.readAll());
            return st.value_or(PlaylistFormat::State { -1, Fixed4(), Fixed4::fromDouble(-100) });
        };
        const auto exact = [&] { return Fixed4::fromDouble(rig.player.currentPosition()); };
        QTRY_VERIFY(rig.player.currentPosition() > 0.3);

        double worst = 0;
        // How late this loop's own waits came back: the tick's timer can be as late as that.
        qint64 lateness = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1500) {
            const double file = saved().songPosition.toDouble();
            worst = qMax(worst, rig.player.currentPosition() - file);
            QElapsedTimer wait;
            wait.start();
            QTest::qWait(20);
            lateness = qMax(lateness, wait.elapsed() - 20);
        }
        // Out of sight the file is written every 250 ms: just before a write it is that old, plus
        // the few ms the tick itself takes and a timer that comes late.
        QVERIFY2(worst <= 0.25 + 0.025 + lateness / 1000.0,
            qPrintable(QStringLiteral("%1 s behind, waits up to %2 ms late").arg(worst).arg(lateness)));
        QCOMPARE(saved().currentSong, qint16(0));
        QCOMPARE(saved().songLength, Fixed4::fromDouble(10.8));

        rig.transport().pressButton(Transport::PauseButton);
        QTRY_COMPARE(saved().songPosition, exact());
        rig.transport().pressButton(Transport::StopButton);
        QTRY_COMPARE(saved().songPosition, Fixed4());
        QCOMPARE(exact(), Fixed4());

        // From 0 to a tenth of a second before the end is eleven ticks of winding: at the rate
        // of plain playback that would take close to three seconds.
        rig.transport().pressButton(Transport::FastForward);
        QTRY_VERIFY_WITH_TIMEOUT(rig.player.currentPosition() > 10.6, 2000);
        rig.transport().pressButton(Transport::PauseButton);
        QTRY_COMPARE(saved().songPosition, exact());
        QCOMPARE(saved().songPosition, Fixed4::fromDouble(10.7));
        rig.advance().enableTick(false);
    }

    // Introduction: the tick moves on once the position reaches 10 seconds.
    void introductionCut_data()
    {
        QTest::addColumn<bool>("intro");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        QTest::newRow("Introduction, Repeat All") << true << 0 << 1;
        QTest::newRow("Introduction, Repeat One plays the start again") << true << 1 << 0;
        QTest::newRow("without Introduction") << false << 0 << 0;
    }

    void introductionCut()
    {
        QFETCH(bool, intro);
        QFETCH(int, mode);
        QFETCH(int, expected);
        PlaybackRig rig;
        rig.setList({ m_intro, m_three }, true);
        rig.state().introductionMode = intro;
        rig.state().playMode = PlayMode(mode);
        rig.load(0);
        rig.transport().pressButton(1);
        rig.player.setCurrentPosition(9.7);
        QSignalSpy started(&rig.player, &MediaPlayer::newStream);
        started.wait(1000); // the first file's own start
        started.clear();
        rig.advance().enableTick(true);

        if (intro) {
            QVERIFY(started.wait(2000));
            QCOMPARE(rig.state().currentSong, qint16(expected));
            QCOMPARE(rig.player.fileName(), expected == 0 ? m_intro : m_three);
            QTRY_VERIFY(rig.player.currentPosition() > 0.1);
            QVERIFY(rig.player.currentPosition() < 5);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(rig.player.currentPosition() > 10.2, 3000);
            QCOMPARE(rig.state().currentSong, qint16(0));
        }
        rig.advance().enableTick(false);
    }

    // Unplayable files are skipped one per tick, without a message; good files still play.
    void unplayableSongsAreSkipped()
    {
        PlaybackRig rig;
        const QString missing = m_dir + QStringLiteral("/no such song.mp3");
        // Named as the formats of today, but none of them.
        const QString noFlac = m_dir + QStringLiteral("/no flac.flac");
        const QString noOpus = m_dir + QStringLiteral("/no opus.OPUS");
        QFile::remove(noFlac);
        QVERIFY(QFile::copy(MediaFixtures::corrupt(m_dir), noFlac));
        writeBytes(noOpus, "OggS and no more than this");
        rig.setList({ MediaFixtures::tone(m_dir, "wav", 0.5), MediaFixtures::corrupt(m_dir),
                        MediaFixtures::empty(m_dir), missing, noFlac, noOpus, m_three },
            true);
        rig.load(0);
        rig.transport().pressButton(1);
        rig.advance().enableTick(true);
        // The short song ends, the bad ones go by, the last one plays.
        QTRY_COMPARE_WITH_TIMEOUT(rig.state().currentSong, qint16(6), 5000);
        QTRY_VERIFY(rig.player.currentPosition() > 0.3);
        QVERIFY(rig.transport().pressed(Transport::PlayButton));
        QVERIFY(rig.dialogs.shown().isEmpty());
        rig.advance().enableTick(false);
    }

    void allUnplayableWalksOn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("Repeat All goes round") << 0;
        QTest::newRow("Once Through stops past the end") << 2;
    }

    void allUnplayableWalksOn()
    {
        QFETCH(int, mode);
        PlaybackRig rig;
        rig.setList({ MediaFixtures::corrupt(m_dir), MediaFixtures::empty(m_dir),
                        m_dir + QStringLiteral("/gone.wav") },
            true);
        rig.state().playMode = PlayMode(mode);
        rig.load(0);
        rig.transport().pressButton(1);
        QSet<int> seen;
        for (int tick = 0; tick < 12; ++tick) {
            rig.advance().playbackTick();
            seen.insert(rig.state().currentSong);
        }
        QVERIFY(rig.dialogs.shown().isEmpty());
        if (mode == 0) {
            QCOMPARE(seen, (QSet<int> { 0, 1, 2 }));
        } else {
            QCOMPARE(rig.state().currentSong, qint16(3));
            QVERIFY(rig.transport().pressed(Transport::StopButton));
        }
        // The running timer survives it as well.
        rig.advance().enableTick(true);
        QTest::qWait(200);
        rig.advance().enableTick(false);
        QVERIFY(rig.dialogs.shown().isEmpty());
    }

    // The Play Mode and Default Play State menus; the new mode reaches the settings at the
    // next change of song.
    void menus()
    {
        PlaybackRig rig;
        QSignalSpy checks(&rig.core.display, &DisplayState::checksChanged);
        rig.advance().choosePlayModeItem(3);
        QCOMPARE(rig.state().playMode, PlayMode::RandomPlay);
        rig.advance().choosePlayModeItem(5);
        QVERIFY(rig.state().introductionMode);
        QCOMPARE(rig.state().playMode, PlayMode::RandomPlay);
        rig.advance().choosePlayModeItem(5);
        QVERIFY(!rig.state().introductionMode);
        rig.advance().choosePlayModeItem(4); // the separator
        QCOMPARE(rig.state().playMode, PlayMode::RandomPlay);
        rig.advance().chooseDefaultPlay(2);
        QCOMPARE(rig.state().defaultPlay, 2);
        rig.advance().chooseDefaultPlay(0);
        QCOMPARE(rig.state().defaultPlay, 0);
        QCOMPARE(checks.count(), 5);
        QCOMPARE(rig.settings.readSetting("Mode", "PMode", "unset"), QStringLiteral("unset"));

        rig.setList(m_songs);
        rig.load(0);
        rig.advance().nextSong();
        QCOMPARE(rig.settings.readSetting("Mode", "PMode", "unset"), QStringLiteral("3"));
        QCOMPARE(rig.settings.readSetting("Default", "Play", "unset"), QStringLiteral("0"));
    }

    // After sorting, entry 0 starts even though Stop is pressed.
    void setSngStartsFirstEntry()
    {
        PlaybackRig rig;
        rig.setList(m_songs);
        rig.load(2);
        rig.transport().pressButton(3);
        rig.advance().startFromFirstSong();
        QCOMPARE(rig.state().currentSong, qint16(0));
        QCOMPARE(rig.player.fileName(), m_songs.at(0));
        QVERIFY(rig.transport().pressed(Transport::StopButton));
        QTRY_VERIFY(rig.player.currentPosition() > 0.2);
        QCOMPARE(rig.settings.readSetting("Mode", "PMode", "unset"), QStringLiteral("0"));
    }
};

TARN_TEST_MAIN(TestSongAdvance)
#include "tst_songadvance.moc"
