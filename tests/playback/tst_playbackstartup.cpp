/*
 * Runs the start-up sequence against a home folder prepared on disk and checks the playback state
 * it leaves. Each data row varies the default play state and the song index and length held in the
 * state file. Playlist, state file and settings must all be written before run(), which gets an
 * empty argument and so depends on them to find the list.
 */
#include "support/TestMain.h"

#include "PlaybackRig.h"
#include "app/SettingsKeys.h"
#include "platform/PathCodec.h"
#include "playlist/PlaylistFiles.h"
#include "session/StartUp.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QTimer>

// The whole start-up sequence with a playlist and its state file on disk, as far as it
// concerns playback: the default play state and the tick.
class TestPlaybackStartUp : public QObject
{
    Q_OBJECT

private:
    QString m_three; // 3 s, read back as exactly 3

    // A failed check returns from this helper only; the test is marked failed but its caller
    // carries on. The file is closed when f goes out of scope, so the bytes are on disk before
    // start-up reads them.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }

private slots:
    void initTestCase()
    {
        m_three = MediaFixtures::tone(MediaFixtures::folder(), "wav", 3.0);
        // A failure here makes Qt Test skip every data row.
        QVERIFY(!m_three.isEmpty());
    }

    void defaultPlayState_data()
    {
        QTest::addColumn<int>("defPlay");
        QTest::addColumn<int>("savedSong");
        QTest::addColumn<double>("savedLen");
        QTest::addColumn<double>("expectedPos");
        QTest::addColumn<int>("button");
        QTest::newRow("0: same duration resumes") << 0 << 0 << 3.0 << 1.5 << 1;
        // 3.0001 against the real 3.0000 is enough to drop the saved 1.5 s and start at 0.
        QTest::newRow("0: duration differs in the fourth decimal") << 0 << 0 << 3.0001 << 0.0 << 1;
        QTest::newRow("0: saved song past the end starts entry 0") << 0 << 1 << 2.0 << 0.0 << 1;
        QTest::newRow("1: from the start") << 1 << 0 << 3.0 << 0.0 << 1;
        QTest::newRow("2: stopped at 0") << 2 << 0 << 3.0 << 0.0 << 3;
    }

    void defaultPlayState()
    {
        QFETCH(int, defPlay);
        QFETCH(int, savedSong);
        QFETCH(double, savedLen);
        QFETCH(double, expectedPos);
        QFETCH(int, button);
        PlaybackRig rig;
        const QString list = rig.state().homeFolder + QStringLiteral("Songs.Npl");
        writeFile(list, PlaylistFormat::formatList({ m_three }));
        // The saved position is 1.5 in every row, so resuming and starting afresh lie far outside
        // the 0.1 s tolerance below.
        writeFile(PlaylistFiles::statePath(list),
            PlaylistFormat::formatState(
                { qint16(savedSong), Fixed4::fromDouble(savedLen), Fixed4::fromDouble(1.5) }));
        writeFile(rig.state().homeFolder + QStringLiteral("Banned.Ini"), {});
        rig.settings.writeSetting("List", "List", list);
        rig.settings.writeSetting("Default", "Play", QString::number(defPlay));
        rig.settings.writeSetting("Close", "Close", "True");
        rig.settings.writeSetting("Update", "Auto", "False");
        // The splash wait ends once the clock passes the start time by two seconds.
        QTimer clockHand;
        // Fires only while run() processes events, hence started before the call.
        connect(&clockHand, &QTimer::timeout, this, [&] { rig.clock.advance(1); });
        clockHand.start(5);

        rig.core.startUp->run({});
        clockHand.stop();

        QVERIFY2(rig.dialogs.shown().isEmpty(), qPrintable(rig.dialogs.shown().value(0).text));
        QCOMPARE(rig.state().currentSong, qint16(0));
        QCOMPARE(rig.player.fileName(), m_three);
        QCOMPARE(rig.state().defaultPlay, defPlay);
        // Exactly one button may be down.
        for (int i = 0; i < Transport::ButtonCount; ++i)
            QCOMPARE(rig.transport().pressed(i), i == button);
        // Read once, since a playing song moves on: a resumed song read at 1.52 passes, then has
        // to get beyond 1.72.
        const double at = rig.player.currentPosition();
        QVERIFY2(qAbs(at - expectedPos) < 0.1, qPrintable(QString::number(at)));
        // The song information was refreshed and the tick runs.
        QCOMPARE(rig.core.display.duration(), QStringLiteral("3"));
        QVERIFY(rig.advance().tickEnabled());
        QVERIFY(!rig.state().startingUp);
        if (button == 3) {
            QCOMPARE(at, 0.0);
            QCOMPARE(rig.core.display.position(), QStringLiteral("0"));
            // A song still playing would have moved about 0.2 s by then.
            QTest::qWait(200);
            QCOMPARE(rig.player.currentPosition(), 0.0);
        } else {
            QTRY_VERIFY(rig.player.currentPosition() > at + 0.2);
        }
        rig.advance().enableTick(false);
    }
};

TARN_TEST_MAIN(TestPlaybackStartUp)
#include "tst_playbackstartup.moc"
