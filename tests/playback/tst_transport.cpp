/*
 * Qt Test cases that press buttons, pick list entries and let songs end, then compare the pressed
 * button, the player's file and position, the displayed texts and the saved settings. Most cases
 * come in pairs: the _data slot lists rows, and the slot of the same name runs once per row. The
 * playing tests build a fresh PlaybackRig for each run, so no button or list carries over; the
 * generated tone files are shared through the path members. Where a song is needed, the order is
 * setList, then load, then a button. A running player is checked with waits and margins, a halted
 * one for exact positions.
 */
#include "support/TestMain.h"

#include "PlaybackRig.h"
#include "support/MediaFixtures.h"
#include "support/SinkMonitor.h"

#include <QLocale>
#include <QSignalSpy>

// The transport buttons, the song information refresh, choosing a song in the list and the
// player's two events, on the real player into the fake sink.
class TestTransport : public QObject
{
    Q_OBJECT

private:
    QString m_dir;
    QString m_short; // 0.5 s
    QString m_three; // 3 s
    // Stays empty until doSngInfFormat first needs it, so a run without that test never makes the
    // file.
    QString m_long; // a bit over 216 s, for positions with many digits

    // The buttons as the window would show them, kept from buttonChanged alone.
    struct Mirror
    {
        // Starts as "nothing pressed" and changes only through the signal, so a Mirror has to
        // exist before the first press it should see.
        std::array<bool, 5> shown {};
        explicit Mirror(Transport &t)
        {
            // The lambda keeps this Mirror's address, so a Mirror must not be copied or moved
            // while t can still emit.
            QObject::connect(&t, &Transport::buttonChanged, &t, [this](int i, bool p) { shown[i] = p; });
        }
    };

    // Gives the index of the pressed button, -1 for none and -2 for more than one. No test row
    // expects -2, so two pressed buttons fail any comparison.
    static int pressedButton(const Transport &t)
    {
        int found = -1;
        for (int i = 0; i < Transport::ButtonCount; ++i) {
            if (t.pressed(i)) {
                if (found != -1)
                    return -2; // two pressed: never allowed
                found = i;
            }
        }
        return found;
    }

private slots:
    // Qt Test runs this before the first test, and a failure here keeps the tests from running at
    // all, so they can rely on both paths being set.
    void initTestCase()
    {
        m_dir = MediaFixtures::folder();
        m_short = MediaFixtures::tone(m_dir, "wav", 0.5);
        m_three = MediaFixtures::tone(m_dir, "wav", 3.0);
        QVERIFY(!m_short.isEmpty() && !m_three.isEmpty());
    }

    void changePOptsPressesOneButton_data()
    {
        // The test presses "before", then "n"; "expected" is the button left pressed and
        // "popChecks" the handler calls caused by the second press alone.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("popChecks");
        QTest::newRow("none from Play") << 1 << -1 << -1 << 0;
        // Valid numbers are 0 to 4, so 5 acts like -1: Play is released, nothing is pressed and no
        // handler runs.
        QTest::newRow("out of range") << 1 << 5 << -1 << 0;
        QTest::newRow("rewind") << 1 << 0 << 0 << 1;
        // Pressing the pressed button again still counts as a press: it ends pressed and its
        // handler runs once more.
        QTest::newRow("Play again") << 1 << 1 << 1 << 1;
        QTest::newRow("Pause") << 1 << 2 << 2 << 1;
        QTest::newRow("Stop") << 2 << 3 << 3 << 1;
        QTest::newRow("fast forward") << -1 << 4 << 4 << 1;
    }

    void changePOptsPressesOneButton()
    {
        QFETCH(int, before);
        QFETCH(int, n);
        QFETCH(int, expected);
        QFETCH(int, popChecks);
        PlaybackRig rig;
        Mirror mirror(rig.transport());
        rig.transport().pressButton(before);
        int pops = 0;
        // Hooked in after the first press, so pops counts only what the second press causes.
        rig.core.ui.updatePopupChecks = [&] { ++pops; };

        rig.transport().pressButton(n);

        QCOMPARE(pressedButton(rig.transport()), expected);
        for (int i = 0; i < Transport::ButtonCount; ++i)
            QCOMPARE(mirror.shown[i], rig.transport().pressed(i));
        // The click handler ran once for the pressed button, never for the released ones.
        QCOMPARE(pops, popChecks);
        // A guard left set would make the transport refuse later clicks, as guardBlocksClicks
        // shows.
        QVERIFY(!rig.transport().changingButtons);
        QVERIFY(rig.dialogs.shown().isEmpty());
    }

    // Each button's action on a song that plays at about 0.5 s.
    void clickActions_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("playsOn");
        QTest::addColumn<bool>("backToZero");
        QTest::newRow("Play") << 1 << true << false;
        QTest::newRow("Pause keeps the place") << 2 << false << false;
        QTest::newRow("Stop") << 3 << false << true;
        // Pressing rewind or fast forward does not halt the player by itself, so both rows expect
        // the position to keep growing.
        QTest::newRow("rewind waits for the tick") << 0 << true << false;
        QTest::newRow("fast forward waits for the tick") << 4 << true << false;
    }

    void clickActions()
    {
        QFETCH(int, button);
        QFETCH(bool, playsOn);
        QFETCH(bool, backToZero);
        PlaybackRig rig;
        Mirror mirror(rig.transport());
        rig.setList({ m_three });
        rig.load(0);
        rig.transport().pressButton(1);
        QTRY_VERIFY(rig.player.currentPosition() > 0.4);
        // Puts a position other than "0" on the display first; otherwise finding "0" after Stop
        // would prove nothing.
        rig.transport().showSongTimes();
        QVERIFY(rig.core.display.position() != QLatin1String("0"));

        rig.transport().userClicked(button, true);

        QCOMPARE(pressedButton(rig.transport()), button);
        QVERIFY(mirror.shown[button]);
        // Stop shows "0" at once, before any tick reads the position back.
        QCOMPARE(rig.core.display.position() == QLatin1String("0"), backToZero);
        QCOMPARE(rig.playing(), playsOn);
        const double at = rig.player.currentPosition();
        if (backToZero)
            QCOMPARE(at, 0.0);
        else
            QVERIFY(at > 0.3);
        // In 250 ms a playing song must gain more than 0.1 s, while a halted one must stand at
        // exactly the same position. The 3 s tone cannot run out meanwhile.
        QTest::qWait(250);
        if (playsOn)
            QVERIFY(rig.player.currentPosition() > at + 0.1);
        else
            QCOMPARE(rig.player.currentPosition(), at);
    }

    void playWhilePlayPressedPlaysAgain()
    {
        PlaybackRig rig;
        Mirror mirror(rig.transport());
        rig.setList({ m_three });
        rig.load(0);
        rig.transport().pressButton(1);
        QTRY_VERIFY(rig.player.currentPosition() > 0.2);
        // Goes to the player directly, past the transport, so Play stays pressed while nothing
        // plays.
        rig.player.pause(); // the player stopped on its own
        const double at = rig.player.currentPosition();

        // The user's click releases the pressed button; the handler presses it again.
        rig.transport().userClicked(1, false);

        QVERIFY(rig.transport().pressed(1));
        QVERIFY(mirror.shown[1]);
        QTRY_VERIFY(rig.player.currentPosition() > at + 0.2);
    }

    // With no list set and nothing loaded, Play still becomes the pressed button, but the player
    // stays idle and no dialog appears.
    void playWithoutFileShowsPressedOnly()
    {
        PlaybackRig rig;
        rig.transport().userClicked(1, true);
        QVERIFY(rig.transport().pressed(1));
        QVERIFY(rig.player.fileName().isEmpty());
        QVERIFY(!rig.playing());
        QVERIFY(rig.dialogs.shown().isEmpty());
    }

    void guardBlocksClicks()
    {
        PlaybackRig rig;
        Mirror mirror(rig.transport());
        rig.setList({ m_three });
        rig.load(0);
        rig.transport().pressButton(2);
        QVERIFY(!rig.playing());

        // A click while the guard is set does nothing, and the window shows it refused.
        rig.transport().changingButtons = true;
        mirror.shown[1] = true; // what the click drew
        rig.transport().userClicked(1, true);
        rig.transport().changingButtons = false;
        QCOMPARE(pressedButton(rig.transport()), 2);
        // Only buttonChanged(1, false) can clear this entry, so the check proves that a refused
        // click tells the window to undo what it drew.
        QVERIFY(!mirror.shown[1]);
        QVERIFY(!rig.playing());

        // A click that arrives while pressButton releases the buttons is refused as well.
        bool clicked = false;
        const auto c = connect(&rig.transport(), &Transport::buttonChanged, this, [&](int i, bool p) {
            // Button 2 is the pressed one, so its release happens inside pressButton(3). The flag
            // is set before the nested click, so signals sent by the refusal cannot start another
            // click.
            if (i == 2 && !p && !clicked) {
                clicked = true;
                rig.transport().userClicked(1, true);
            }
        });
        rig.transport().pressButton(3);
        // The lambda refers to clicked, a local, so the connection is cut before that goes out of
        // scope.
        disconnect(c);
        QVERIFY(clicked);
        QCOMPARE(pressedButton(rig.transport()), 3);
        QVERIFY(!rig.playing());
        QCOMPARE(rig.player.currentPosition(), 0.0);
    }

    void doSngInfFormat_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("position");
        QTest::addColumn<QString>("shown");
        // Four decimals are kept: 215.34567 times 10000 is 2153456.7, which rounds to 2153457 and
        // reads "215.3457".
        QTest::newRow("four decimals, last rounded up") << "en_US" << 215.34567 << "215.3457";
        QTest::newRow("trailing zero dropped") << "en_US" << 12.50 << "12.5";
        QTest::newRow("whole: no separator") << "en_US" << 30.0 << "30";
        QTest::newRow("zero") << "en_US" << 0.0 << "0";
        QTest::newRow("comma locale") << "de_DE" << 215.34567 << "215,3457";
        QTest::newRow("comma locale, whole") << "de_DE" << 30.0 << "30";
    }

    void doSngInfFormat()
    {
        QFETCH(QString, locale);
        QFETCH(double, position);
        QFETCH(QString, shown);
        // Made once and reused by the later rows. At 216.5 s it is longer than the largest
        // position tested, 215.34567, so each seek lands inside the song.
        if (m_long.isEmpty())
            m_long = MediaFixtures::tone(m_dir, "mp3", 216.5);
        QVERIFY(!m_long.isEmpty());
        const QLocale before;
        // Set before the rig is built, so everything in the rig starts under the row's locale.
        QLocale::setDefault(QLocale(locale));
        PlaybackRig rig;
        rig.setList({ m_long });
        rig.load(0);
        // Pause keeps the position where the next line puts it; a playing song would move on
        // before it is shown.
        rig.transport().pressButton(2);
        rig.player.setCurrentPosition(position);

        rig.transport().showSongTimes();
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the row's locale to the following tests. The last check therefore builds its
        // QLocale from the row.
        QLocale::setDefault(before);

        QCOMPARE(rig.core.display.position(), shown);
        QCOMPARE(rig.state().songPosition, Fixed4::fromDouble(position));
        // The expected length is the player's own duration, not 216.5, so the test does not depend
        // on the exact length of the mp3.
        QCOMPARE(rig.state().songLength, Fixed4::fromDouble(rig.player.duration()));
        QCOMPARE(
            rig.core.display.duration(), rig.state().songLength.toText(QLocale(locale).decimalPoint().front()));
    }

    // A double click or Enter on one entry plays it, whatever button was pressed before.
    void chooseEntry_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("key"); // 0: a double click
        QTest::addColumn<bool>("plays");
        QTest::newRow("double click while paused") << 2 << QList<int> { 1 } << 0 << true;
        QTest::newRow("double click while stopped") << 3 << QList<int> { 1 } << 0 << true;
        QTest::newRow("double click, nothing pressed") << -1 << QList<int> { 1 } << 0 << true;
        QTest::newRow("Enter on one entry") << 2 << QList<int> { 1 } << 13 << true;
        // Enter needs exactly one selected entry: with two, neither plays, entry 0 stays loaded
        // and Pause stays pressed.
        QTest::newRow("Enter on two entries") << 2 << QList<int> { 1, 2 } << 13 << false;
        QTest::newRow("another key") << 2 << QList<int> { 1 } << 32 << false;
    }

    void chooseEntry()
    {
        QFETCH(int, before);
        QFETCH(QList<int>, selected);
        QFETCH(int, key);
        QFETCH(bool, plays);
        PlaybackRig rig;
        // Only entry 1 uses the 3 s tone, so the file name alone tells whether the chosen entry
        // was loaded.
        const QStringList paths { m_short, m_three, m_short };
        rig.setList(paths);
        rig.load(0);
        rig.transport().pressButton(before);
        // Halts the player whatever button the row pressed, so movement seen later comes from the
        // choice under test.
        rig.player.pause();
        // The keyboard focus stays on entry 0; the selection decides what Enter plays.
        rig.core.playlist->setCurrent(0, false);
        // Cleared after setCurrent and filled again, so the selection holds exactly the row's
        // entries.
        rig.core.selection.clearSelection();
        for (int row : selected)
            rig.core.selection.select(rig.core.model.index(row), QItemSelectionModel::Select);
        // playCurrentEntry takes no row, so the double-clicked entry has to be made current first.
        if (key == 0)
            rig.core.playlist->setCurrent(selected.front(), false);

        if (key == 0)
            rig.transport().playCurrentEntry();
        else
            rig.transport().playSelectedOnEnter(key);

        if (plays) {
            QCOMPARE(rig.state().currentSong, qint16(1));
            QCOMPARE(rig.player.fileName(), m_three);
            QCOMPARE(pressedButton(rig.transport()), 1);
            // The line counts from one, so entry 1 shows as "2."; the 3.0 s tone is named by its
            // 3000 ms.
            QCOMPARE(rig.core.display.songLine(), QStringLiteral("2. tone-3000ms"));
            QTRY_VERIFY(rig.player.currentPosition() > 0.2);
            // saveSettings wrote the settings.
            QCOMPARE(rig.settings.readSetting("Mode", "PMode", "unset"), QStringLiteral("0"));
        } else {
            QCOMPARE(rig.state().currentSong, qint16(0));
            QCOMPARE(rig.player.fileName(), m_short);
            QCOMPARE(pressedButton(rig.transport()), before);
            // "unset" is the fallback passed in, so getting it back means a refused choice saved
            // nothing.
            QCOMPARE(rig.settings.readSetting("Mode", "PMode", "unset"), QStringLiteral("unset"));
        }
    }

    // The end of a song advances only while Play is pressed.
    void endOfSong_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("advances");
        QTest::newRow("Play") << 1 << true;
        QTest::newRow("Pause") << 2 << false;
        QTest::newRow("Stop") << 3 << false;
        QTest::newRow("rewind") << 0 << false;
        QTest::newRow("fast forward") << 4 << false;
        QTest::newRow("none") << -1 << false;
    }

    void endOfSong()
    {
        QFETCH(int, button);
        QFETCH(bool, advances);
        PlaybackRig rig;
        rig.setList({ m_short, m_three });
        rig.load(0);
        rig.transport().pressButton(button);
        rig.player.play(); // whatever the button, the song runs to its end
        QSignalSpy ended(&rig.player, &MediaPlayer::endOfStream);
        QVERIFY(ended.wait(3000));

        // Compared without another wait, so the change of song must be complete by the time the
        // wait for endOfStream returns.
        QCOMPARE(rig.state().currentSong, qint16(advances ? 1 : 0));
        QCOMPARE(rig.player.fileName(), advances ? m_three : m_short);
        // Advancing leaves Play pressed, which lets the end of the next song advance too.
        QCOMPARE(pressedButton(rig.transport()), button);
        if (advances)
            QTRY_VERIFY(rig.player.currentPosition() > 0.2);
    }

    // Every way the program leaves a song loaded and not playing: after five seconds of waiting,
    // the Play button is heard at once (through the test run's sound server only).
    void playIsHeardAtOnceAfterASongWaited_data()
    {
        // The test picks its steps from this text: a leading "stop" presses Stop, otherwise Pause;
        // a trailing "next" then calls nextSong. So "stopped next" does both, and "stop" only
        // halts.
        QTest::addColumn<QString>("way");
        QTest::newRow("next while paused") << "next";
        QTest::newRow("previous while paused") << "previous";
        QTest::newRow("next while stopped") << "stopped next";
        QTest::newRow("stopped") << "stop";
        QTest::newRow("default play state Stop") << "default stop";
    }
    void playIsHeardAtOnceAfterASongWaited()
    {
        if (qgetenv("TARN_AUDIO_SINK") != "pulse")
            QSKIP("heard through the test run's sound server (the @pulse entry)");
        QFETCH(QString, way);
        const QString longer = MediaFixtures::tone(m_dir, "wav", 20);
        PlaybackRig rig;
        // Starting at the middle entry leaves room for a step either way, and both steps land on
        // the 20 s tone.
        rig.setList({ longer, m_three, longer });
        rig.load(1);
        if (way == "default stop") {
            // As start-up and an opened list leave it with the default play state Stop.
            rig.player.pause();
            rig.transport().pressButton(Transport::PauseButton);
        } else {
            rig.transport().pressButton(Transport::PlayButton);
            QTRY_VERIFY_WITH_TIMEOUT(rig.player.currentPosition() > 0.3, 30000);
            rig.transport().pressButton(
                way.startsWith("stop") ? Transport::StopButton : Transport::PauseButton);
            if (way.endsWith("next"))
                rig.advance().nextSong();
            else if (way == "previous")
                rig.advance().previousSong();
        }
        QVERIFY(!rig.playing());
        const double shown = rig.player.currentPosition();
        QTest::qWait(5000);

        SinkMonitor monitor;
        QVERIFY2(monitor.start(), "parec does not record the sink's monitor");
        // The frame count just before the press is the zero point for the measurements below, so
        // anything recorded earlier is left out.
        const qint64 atPlay = monitor.frames();
        rig.transport().pressButton(Transport::PlayButton);
        QTRY_VERIFY_WITH_TIMEOUT(monitor.firstSoundFrom(atPlay) >= 0, 30000);
        // Frames divided by frames per second give seconds: a gap of Rate / 10 frames is 0.1 s and
        // passes, one of Rate / 2 is 0.5 s and fails.
        const double silence = double(monitor.firstSoundFrom(atPlay) - atPlay) / SinkMonitor::Rate;
        QVERIFY2(silence < 0.3, qPrintable(QStringLiteral("%1 s of silence after Play").arg(silence)));
        // Waits for over a second of sound, so the comparison below covers a real stretch of
        // playing.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.soundSeconds(atPlay, monitor.frames()) > 1.0, 30000);
        // Both read at one moment: the recording taken up to now, then the position at once.
        const qint64 now = monitor.frames();
        const double moved = rig.player.currentPosition() - shown;
        const double heard = monitor.soundSeconds(atPlay, now);
        // The position must advance in step with the sound: 1.1 s moved against 1.0 s heard
        // passes, while 1.3 s against 1.0 s fails.
        QVERIFY2(qAbs(moved - heard) < 0.2,
            qPrintable(QStringLiteral("the position moved %1 s, %2 s were heard").arg(moved).arg(heard)));
    }

    void newStreamRefreshesIcon()
    {
        PlaybackRig rig;
        int icons = 0;
        rig.core.ui.updateTrayTooltip = [&] { ++icons; };
        rig.setList({ m_short, m_three });
        // Created before load, so the first newStream cannot be missed.
        QSignalSpy started(&rig.player, &MediaPlayer::newStream);
        rig.load(0);
        QVERIFY(started.wait(2000));
        // The counter was hooked in before setList, so exactly 1 also shows that setting the list
        // alone refreshes nothing.
        QCOMPARE(icons, 1);
        // Next Song, the button beside Play, loads the next entry and so a new stream.
        rig.transport().pressNextSong();
        QVERIFY(started.wait(2000));
        QCOMPARE(icons, 2);
        QCOMPARE(rig.state().currentSong, qint16(1));
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output must be included below, after the
// class definition.
TARN_TEST_MAIN(TestTransport)
#include "tst_transport.moc"
