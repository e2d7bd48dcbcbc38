#include "support/CoreFixture.h"
#include "support/GainTaggedSongs.h"
#include "support/SinkRecorder.h"
#include "support/TestMain.h"

#include "session/Core.h"
#include "app/DisplayState.h"
#include "app/LevellingSetting.h"
#include "app/SettingsKeys.h"
#include "desktop/PlayerVolume.h"
#include "window/MainFrm.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

// Misc > Volume Levelling: where it sits, what the settings make of it, and a choice heard on the
// playing song, with the desktop's volume left as it was.
namespace {

QString readSetting(CoreFixture &f, const Keys::Key &k)
{
    return f.settings.readSetting(QLatin1String(k.section), QLatin1String(k.key), QStringLiteral("<none>"));
}

} // namespace

class TestLevellingMenu : public QObject
{
    Q_OBJECT
private slots:
    void modeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::newRow("Off") << "Off" << int(LevellingMode::Off);
        QTest::newRow("Track") << "Track" << int(LevellingMode::Track);
        QTest::newRow("Album") << "Album" << int(LevellingMode::Album);
        QTest::newRow("missing") << "" << int(LevellingMode::Off);
        QTest::newRow("other letter case") << "track" << int(LevellingMode::Off);
        QTest::newRow("with spaces") << " Album" << int(LevellingMode::Off);
        QTest::newRow("other word") << "Loud" << int(LevellingMode::Off);
        QTest::newRow("number") << "1" << int(LevellingMode::Off);
    }
    void modeTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QCOMPARE(int(LevellingSetting::modeFromText(text)), mode);
        if (LevellingSetting::modeFromText(text) != LevellingMode::Off || text == QLatin1String("Off"))
            QCOMPARE(LevellingSetting::modeText(LevellingMode(mode)), text);
    }

    void fallbackTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("gain");
        QTest::newRow("default") << "0" << 0.0;
        QTest::newRow("-6") << "-6" << -6.0;
        QTest::newRow("+2.5") << "+2.5" << 2.5;
        QTest::newRow("lowest") << "-20" << -20.0;
        QTest::newRow("highest") << "10" << 10.0;
        QTest::newRow("+40 is held to +10") << "40" << 10.0;
        QTest::newRow("-90 is held to -20") << "-90" << -20.0;
        QTest::newRow("nan") << "nan" << 0.0;
        QTest::newRow("inf") << "inf" << 0.0;
        QTest::newRow("text") << "loud" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("with dB") << "-6 dB" << 0.0;
    }
    void fallbackTexts()
    {
        QFETCH(QString, text);
        QFETCH(double, gain);
        QCOMPARE(LevellingSetting::fallbackFromText(text), gain);
    }

    // After the Misc items of old, a submenu of three items checked as a group, Off at first.
    void submenuFollowsTheMiscItems()
    {
        CoreFixture f;
        MainFrm w(f.core);
        const QList<QAction *> misc = w.menus.miscMenu->actions();
        QCOMPARE(misc.size(), 4);
        QCOMPARE(misc[0]->text(), QStringLiteral("&Default Play State"));
        QCOMPARE(misc[1]->text(), QStringLiteral("&Ban List Controls"));
        QCOMPARE(misc[2]->text(), QStringLiteral("L&ight Show"));
        QCOMPARE(misc[3]->text(), QStringLiteral("&Volume Levelling"));
        QCOMPARE(misc[3]->menu(), w.menus.levellingMenu);
        const QList<QAction *> items = w.menus.levellingMenu->actions();
        QCOMPARE(items.size(), 3);
        const QStringList captions { "&Off", "&Track", "&Album" };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(items[i]->text(), captions[i]);
            QVERIFY(items[i]->isCheckable());
            QVERIFY(items[i]->actionGroup());
            QVERIFY(items[i]->actionGroup()->isExclusive());
            QCOMPARE(items[i]->isChecked(), i == 0);
        }
        // Nothing is written until the user chooses.
        QCOMPARE(readSetting(f, Keys::ReplayGainMode), QStringLiteral("<none>"));
    }

    // The settings' choice at start, marked in the menu.
    void restoreMarksTheSavedChoice_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("checked");
        QTest::newRow("Track") << "Track" << 1;
        QTest::newRow("Album") << "Album" << 2;
        QTest::newRow("Off") << "Off" << 0;
        QTest::newRow("unknown") << "Loudest" << 0;
    }
    void restoreMarksTheSavedChoice()
    {
        QFETCH(QString, saved);
        QFETCH(int, checked);
        CoreFixture f;
        f.settings.writeSetting(
            QLatin1String(Keys::ReplayGainMode.section), QLatin1String(Keys::ReplayGainMode.key), saved);
        MainFrm w(f.core);
        LevellingSetting::restore(f.core.state, *f.core.appSettings, f.core.player);
        f.core.display.menusChanged();
        QCOMPARE(int(f.core.state.levelling), checked);
        const QAction *items[] = { w.menus.levellingOff, w.menus.levellingTrack, w.menus.levellingAlbum };
        for (int i = 0; i < 3; ++i)
            QCOMPARE(items[i]->isChecked(), i == checked);
    }

    // Track chosen from the menu while a song plays at half volume: the song's +6 dB is in the
    // samples at once and the choice is kept; the volume stays the desktop's, on the sink's own
    // volume (the sound server's stream) as before, whatever levelling does.
    void choosingWhilePlayingLevelsTheSongAndLeavesTheVolume()
    {
        // Before the player, which makes its sink as it starts.
        SinkRecorder recorder;
        CoreFixture f;
        const QString song = f.dir.filePath(QStringLiteral("plus6.flac"));
        QVERIFY(!GainTaggedSongs::makeSong(song, "flacenc", 0.1, { 6.0, {}, {} }, 4.0).isEmpty());
        // The menu is chosen in the window, which is in sight while the song plays.
        MainFrm w(f.core);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(PlayerVolume::set(f.core, 0.5));
        const QString volumeSetting = readSetting(f, Keys::Volume);
        f.player.setFileName(song);
        f.player.play();
        QTRY_VERIFY_WITH_TIMEOUT(f.player.currentPosition() >= 1.0, 30000);
        const double chosenAt = f.player.currentPosition();
        w.menus.levellingTrack->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedUpTo() >= chosenAt + 1.2, 30000);
        f.player.pause();

        QVERIFY(w.menus.levellingTrack->isChecked());
        QVERIFY(!w.menus.levellingOff->isChecked());
        QCOMPARE(readSetting(f, Keys::ReplayGainMode), QStringLiteral("Track"));
        QCOMPARE(f.player.volume(), 0.5);
        QCOMPARE(readSetting(f, Keys::Volume), volumeSetting);
        QVERIFY(std::abs(recorder.sinkVolume() - 0.5) < 0.001); // the sound server keeps it in its own steps
        const double tone = levelDb(0.1);
        const double before = recorder.rmsDb(0.3, chosenAt) - tone;
        const double after = recorder.rmsDb(chosenAt + 0.3, chosenAt + 1.2) - tone;
        qInfo("before %.2f dB, after %.2f dB", before, after);
        QVERIFY(std::abs(before) <= 0.5);
        QVERIFY(std::abs(after - 6.0) <= 0.5);
    }
};

TARN_TEST_MAIN(TestLevellingMenu)

#include "tst_levellingmenu.moc"
