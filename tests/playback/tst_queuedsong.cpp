#include "support/TestMain.h"

#include "PlaybackRig.h"
#include "app/LongCommand.h"
#include "support/MediaFixtures.h"

#include <QSignalSpy>

#include <thread>

namespace {
// The real player, noting every file the program opens itself: a song that follows without a gap
// is never one of them.
class OpeningPlayer : public GstMediaPlayer
{
public:
    QStringList opened;
    void setFileName(const QString &path) override
    {
        opened << path;
        GstMediaPlayer::setFileName(path);
    }
};
using Rig = BasicPlaybackRig<OpeningPlayer>;

// The song that plays when the program is asked for the one to follow it, in every test; the
// question is answered by the song advance, then the test does its part.
void startPlaying(Rig &rig, int from)
{
    rig.state().currentSong = qint16(from);
    rig.transport().pressButton(Transport::PlayButton);
    rig.advance().loadCurrent();
    rig.advance().enableTick(true);
    rig.player.opened.clear();
}
} // namespace

// The song that follows without a gap, on the real player into the fake sink: chosen as the song
// advance chooses at the end of a song, the change of song made when it is heard, and given up,
// so that the song ends and the next one opens as before, whenever something changes what should
// come next.
class TestQueuedSong : public QObject
{
    Q_OBJECT

private:
    QStringList m_songs; // three playable songs

private slots:
    void initTestCase()
    {
        const QString dir = MediaFixtures::folder();
        // Long enough to be playing when the player asks for the song to follow: a shorter file
        // is read to its end while it opens.
        m_songs = { MediaFixtures::tone(dir, "wav", 3.0), MediaFixtures::tone(dir, "wav", 3.2),
            MediaFixtures::tone(dir, "wav", 3.4) };
        for (const QString &s : m_songs)
            QVERIFY(!s.isEmpty());
    }

    // The song that follows is the one the song advance would choose, and the change is the one
    // it would make: the history, the song, the settings, the state of the buttons.
    void followsAsTheSongAdvanceChooses_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected"); // -1: Random Play, drawn from the same seed
        QTest::newRow("Repeat All, middle") << 0 << 3 << 1 << 2;
        QTest::newRow("Repeat All, last to first") << 0 << 3 << 2 << 0;
        QTest::newRow("Repeat One") << 1 << 3 << 1 << 1;
        QTest::newRow("Once Through, middle") << 2 << 3 << 0 << 1;
        QTest::newRow("Random Play, one entry") << 3 << 1 << 0 << 0;
        QTest::newRow("Random Play, three entries") << 3 << 3 << 0 << -1;
    }
    void followsAsTheSongAdvanceChooses()
    {
        QFETCH(int, mode);
        QFETCH(int, count);
        QFETCH(int, from);
        QFETCH(int, expected);
        Rig rig;
        rig.setList(m_songs.mid(0, count), true);
        rig.state().playMode = PlayMode(mode);
        rig.random.seed(1234.5);
        LcgRandom same;
        same.seed(1234.5);
        if (expected == -1)
            expected = int(float(count) * same.next());
        startPlaying(rig, from);
        QSignalSpy followed(&rig.player, &MediaPlayer::queuedFileStarted);
        QSignalSpy ended(&rig.player, &MediaPlayer::endOfStream);

        QVERIFY(followed.wait(10000));
        QCOMPARE(rig.state().currentSong, qint16(expected));
        QCOMPARE(rig.state().songHistory[0], qint16(from));
        QCOMPARE(rig.player.fileName(), m_songs.at(expected));
        // Heard from its start, never opened by the program, no end in between.
        QVERIFY(rig.player.opened.isEmpty());
        QCOMPARE(ended.count(), 0);
        QVERIFY(rig.player.currentPosition() < 0.5);
        QVERIFY(rig.transport().pressed(Transport::PlayButton));
        QCOMPARE(rig.settings.readSetting("Mode", "PMode", "unset"), QString::number(mode));
        QVERIFY(rig.dialogs.shown().isEmpty());
        // The tick takes the new song's length.
        QTRY_COMPARE(rig.state().songLength.toDouble(), rig.player.duration());
        QVERIFY(qAbs(rig.player.duration() - QFileInfo(m_songs.at(expected)).size() / (44100.0 * 4)) < 0.01);
    }

    // Where the end of a song goes nowhere by itself, or the next file cannot be played, it all
    // goes as it went before: the end, then what the song advance does at an end.
    void endsAsBefore_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("Once Through's last song") << "last";
        QTest::newRow("Introduction") << "intro";
        QTest::newRow("an unplayable song follows") << "unplayable";
        QTest::newRow("the file that follows vanished") << "vanished";
        QTest::newRow("the window's thread held busy") << "busy";
    }
    void endsAsBefore()
    {
        QFETCH(QString, situation);
        QTemporaryDir dir;
        QStringList songs = m_songs;
        if (situation == "unplayable")
            songs[1] = MediaFixtures::corrupt(dir.path());
        if (situation == "vanished") {
            songs[1] = dir.filePath("gone.wav");
            QVERIFY(QFile::copy(m_songs.at(1), songs[1]));
        }
        Rig rig;
        rig.setList(songs, true);
        rig.state().playMode = situation == "last" ? PlayMode::OnceThrough : PlayMode::RepeatAll;
        rig.state().introductionMode = situation == "intro";
        QSignalSpy followed(&rig.player, &MediaPlayer::queuedFileStarted);
        QSignalSpy ended(&rig.player, &MediaPlayer::endOfStream);
        if (situation == "busy") {
            // When the question comes, the window's thread is held far longer than the bound:
            // the player stops waiting, nothing follows the song, and it ends as before.
            rig.player.setNextFileQuestion([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                return rig.advance().nextSongToQueue();
            });
        }
        startPlaying(rig, situation == "last" ? 2 : 0);
        if (situation == "vanished")
            QVERIFY(QFile::remove(songs[1]));

        QVERIFY(ended.wait(10000) || ended.count() > 0);
        if (situation == "last") {
            QTRY_VERIFY(rig.transport().pressed(Transport::StopButton));
            QCOMPARE(rig.state().currentSong, qint16(3));
            QCOMPARE(rig.player.fileName(), songs.at(2));
            QVERIFY(rig.player.opened.isEmpty());
        } else if (situation == "unplayable" || situation == "vanished") {
            // The program opens it, finds no length, and the tick goes on to the one after.
            QTRY_COMPARE(rig.state().currentSong, qint16(2));
            QCOMPARE(followed.count(), 0);
            QCOMPARE(rig.player.opened.mid(0, 2), (QStringList { songs.at(1), songs.at(2) }));
            QCOMPARE(rig.state().songHistory[0], qint16(1));
            QCOMPARE(rig.state().songHistory[1], qint16(0));
            QTRY_VERIFY(rig.player.currentPosition() > 0.1);
        } else {
            QTRY_COMPARE(rig.state().currentSong, qint16(1));
            QCOMPARE(followed.count(), 0);
            QCOMPARE(rig.player.opened.value(0), songs.at(1));
            QCOMPARE(rig.state().songHistory[0], qint16(0));
            QTRY_VERIFY(rig.player.currentPosition() > 0.1);
        }
        QVERIFY(rig.dialogs.shown().isEmpty());
    }

    // Once the song to follow is named, anything that changes what should come next gives it up:
    // the song the user chose plays, or the song plays to its end and the song advance goes on
    // from there as it does without a song named; the history is as the song advance leaves it.
    void givenUpWhenWhatComesNextChanges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("then"); // "at once": the action changes the song; "end": the
                                           // song ends, then the advance; "rests": it waits
        QTest::addColumn<int>("song"); // currentSong then
        QTest::addColumn<int>("history"); // songHistory[0] then
        QTest::newRow("Next") << "next" << "at once" << 2 << 1;
        QTest::newRow("Previous") << "previous" << "at once" << 0 << 0;
        QTest::newRow("a double click") << "double click" << "at once" << 0 << 0;
        QTest::newRow("another play mode") << "repeat one" << "end" << 1 << 1;
        QTest::newRow("Introduction switched on") << "intro" << "end" << 2 << 1;
        QTest::newRow("an entry added") << "add" << "end" << 2 << 1;
        QTest::newRow("an entry removed") << "remove" << "end" << 0 << 1;
        QTest::newRow("an entry moved") << "move" << "end" << 2 << 1;
        QTest::newRow("a list opened") << "open" << "end" << 2 << 1;
        QTest::newRow("a seek") << "seek" << "end" << 2 << 1;
        QTest::newRow("Stop") << "stop" << "rests" << 1 << 0;
        QTest::newRow("Pause") << "pause" << "rests" << 1 << 0;
        // The window's thread held until the song named to follow is heard: the change is not
        // told yet, and the song shown rests at its end.
        QTest::newRow("Pause once the next song is heard, before it is told") << "pause late"
                                                                              << "rests" << 1 << 0;
        // The player is kept silent while it runs, and the song advance does nothing.
        QTest::newRow("a media search begins") << "search" << "rests" << 1 << 0;
    }
    void givenUpWhenWhatComesNextChanges()
    {
        QFETCH(QString, action);
        QFETCH(QString, then);
        QFETCH(int, song);
        QFETCH(int, history);
        Rig rig;
        rig.setList(m_songs, true);
        rig.state().playMode = PlayMode::RepeatAll;
        rig.state().songHistory[0] = 0;
        startPlaying(rig, 1);
        QSignalSpy followed(&rig.player, &MediaPlayer::queuedFileStarted);
        QSignalSpy ended(&rig.player, &MediaPlayer::endOfStream);
        // Asked again once the song that plays was opened afresh, the song advance may name a
        // song again: the first one heard that way must be the one chosen after the action.
        QString firstFollowed;
        connect(&rig.player, &MediaPlayer::queuedFileStarted, this, [&] {
            if (firstFollowed.isEmpty())
                firstFollowed = rig.player.fileName();
        });
        bool done = false;
        double before = -1;
        double after = -1;
        QString named;
        // The action comes right after the song to follow was named, before the message that
        // its stream reached the sink (and so before the change of song), or, held, after it
        // was heard: whatever the machine's speed.
        rig.player.setNextFileQuestion([&] {
            named = rig.advance().nextSongToQueue();
            const double left = rig.player.duration() - rig.player.currentPosition();
            QTimer::singleShot(0, [&, left] {
                if (action == "pause late")
                    std::this_thread::sleep_for(std::chrono::milliseconds(qint64(left * 1000) + 300));
                before = rig.player.currentPosition();
                if (action == "next")
                    rig.advance().nextSong();
                else if (action == "previous")
                    rig.advance().previousSong();
                else if (action == "double click") {
                    rig.core.playlist->setCurrent(0);
                    rig.transport().playCurrentEntry();
                } else if (action == "repeat one")
                    rig.advance().choosePlayModeItem(1);
                else if (action == "intro")
                    rig.advance().choosePlayModeItem(5);
                else if (action == "add")
                    rig.core.playlist->appendPaths({ m_songs.at(0) });
                else if (action == "remove")
                    rig.core.model.removeAt(2);
                else if (action == "move")
                    rig.core.model.move(0, 2);
                else if (action == "open")
                    rig.core.model.setPaths(m_songs);
                else if (action == "stop")
                    rig.transport().pressButton(Transport::StopButton);
                else if (action == "pause" || action == "pause late")
                    rig.transport().pressButton(Transport::PauseButton);
                else if (action == "seek")
                    rig.player.setCurrentPosition(0.3);
                else if (action == "search")
                    rig.core.longCommand->begin({}, LongCommand::Holds::ListAndPlayer);
                after = rig.player.currentPosition();
                // Asked again later, the song advance answers as usual.
                rig.player.setNextFileQuestion([&] { return rig.advance().nextSongToQueue(); });
                done = true;
            });
            return named;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(named, m_songs.at(2));
        if (then == "end") {
            // The song plays to its end (from where the seek put it) without the song named;
            // then the song advance goes on from there.
            if (action == "seek")
                QVERIFY2(after < 0.5, qPrintable(QString::number(after)));
            QTRY_VERIFY_WITH_TIMEOUT(
                rig.state().songHistory[0] == history && rig.state().currentSong == song, 10000);
            QCOMPARE(rig.player.fileName(), rig.core.playlist->songPath(song));
            QVERIFY(firstFollowed.isEmpty() || firstFollowed == rig.core.playlist->songPath(song));
        } else if (then == "rests") {
            QTest::qWait(1500);
            QCOMPARE(followed.count(), 0);
            QVERIFY(!rig.playing());
            QCOMPARE(rig.player.fileName(), m_songs.at(1));
            // Where the user left it, in the song that played, not in the next one. (A search
            // silences the player at the next tick, or the song reaches its end first.)
            if (action != "search") {
                QCOMPARE(ended.count(), 0);
                const double rested = rig.player.currentPosition();
                QVERIFY2(action != "stop" ? qAbs(rested - before) < 0.1 : rested == 0,
                    qPrintable(QStringLiteral("%1 then %2").arg(before).arg(rested)));
            }
            // Its end, where the next song was heard; never that song's place in this one.
            if (action == "pause late")
                QVERIFY2(before > rig.player.duration() - 0.05, qPrintable(QString::number(before)));
            QVERIFY(rig.player.opened.isEmpty());
        }
        QCOMPARE(rig.state().currentSong, qint16(song));
        QCOMPARE(rig.state().songHistory[0], qint16(history));
        if (then == "at once") {
            QCOMPARE(followed.count(), 0);
            QCOMPARE(rig.player.opened.value(0), rig.core.playlist->songPath(song));
            QCOMPARE(rig.player.fileName(), rig.core.playlist->songPath(song));
        }
        QVERIFY(rig.dialogs.shown().isEmpty());
        if (action == "pause" || action == "pause late") {
            // Played on, it reaches its end, and the song advance goes on as it does at an end.
            rig.transport().pressButton(Transport::PlayButton);
            QTRY_VERIFY_WITH_TIMEOUT(rig.state().currentSong == 2, 10000);
            QCOMPARE(rig.player.fileName(), m_songs.at(2));
            QCOMPARE(rig.state().songHistory[0], qint16(1));
        }
    }
};

TARN_TEST_MAIN(TestQueuedSong)
#include "tst_queuedsong.moc"
