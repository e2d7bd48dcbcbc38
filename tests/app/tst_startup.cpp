/*
 * Drives start-up with a fake clock and scripted dialogs, and checks the choices it makes: the
 * switch that hides the window, the logo for the date, the settings it falls back on and how long
 * the splash stays. Tests that go through a whole start set up the fixture first: stored values,
 * expected dialogs, hooks, then a timer that moves the clock. Only then do they call run or show
 * the splash, because the waiting inside start-up ends by that timer. Afterwards they compare the
 * application state, the settings store and the windows.
 */
#include "app/CommandSwitches.h"
#include "app/SettingsKeys.h"
#include "session/StartUp.h"
#include "support/CoreFixture.h"
#include "support/TestMain.h"
#include "window/MainFrm.h"
#include "window/NumberField.h"
#include "window/Splash.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>

namespace {
// Expected together wherever start-up runs through: none of those tests stores a list path, so
// there is no list to open. The line break is part of the text.
const QString NoFile = QStringLiteral("No file to open.\r\nChoose a file to open or create a new one.");
const QString Welcome
    = QStringLiteral("Welcome user, please enter a name for your first playlist or choose one to open.");

// Moves the fake clock on while start-up waits, as real time would.
struct ClockDriver
{
    // The timer fires only while events are processed, so the clock stands still until start-up
    // waits. With a step of 0.5, two seconds on the fake clock take about four ticks, some 20 ms
    // of real time. Declare it after the fixture, so that it is destroyed before the clock it
    // moves.
    ClockDriver(FakeClock &clock, double step)
        : clock(clock)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&clock, step] { clock.advance(step); });
        timer.start();
    }
    FakeClock &clock;
    QTimer timer;
};

// Records the Open window as start-up shows it.
void watchOpener(CoreFixture &f, bool &shown)
{
    // Both hooks share the caller's flag by reference, so it must live for as long as start-up may
    // call them. Once shown, the window counts as showing for good.
    f.core.ui.showOpener = [&shown](bool) { shown = true; };
    f.core.ui.openerShowing = [&shown] { return shown; };
}
} // namespace

// Qt Test runs each slot once per row of the slot with the same name and _data. The class has no
// fields, so nothing carries over from one test or row to the next.
class TestStartUp : public QObject
{
    Q_OBJECT
private slots:
    void minSwitch_data();
    void minSwitch();
    void dateLogos_data();
    void dateLogos();
    void firstRunGivesDefaults();
    void unwrittenValuesDoNotBreakStartUp();
    void savedLevellingIsRestored();
    void splashStaysUntilTwoSecondsPassed_data();
    void splashStaysUntilTwoSecondsPassed();
    void splashOpensMainWindowWithMenus();
};

void TestStartUp::minSwitch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("none") << QStringList() << false;
    QTest::newRow("-MIN") << QStringList { "-MIN" } << true;
    QTest::newRow("-min") << QStringList { "-min" } << true;
    QTest::newRow("-Min after other arguments") << QStringList { "--verbose", "-Min" } << true;
    QTest::newRow("start of a longer word") << QStringList { "x", "-MINIMISED" } << true;
    // The switch is found anywhere within one argument, whatever its case: "play-mine" contains
    // "-min". Arguments are not joined first, so "-MI" and "N" do not make it.
    QTest::newRow("inside a word") << QStringList { "play-mine" } << true;
    QTest::newRow("split over two arguments") << QStringList { "-MI", "N" } << false;
    QTest::newRow("without the dash") << QStringList { "MIN" } << false;
}

void TestStartUp::minSwitch()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, hidden);
    QCOMPARE(CommandSwitches::hasMinSwitch(arguments), hidden);
}

void TestStartUp::dateLogos_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("logo");
    QTest::newRow("25 March") << QDate(2027, 3, 25) << 0;
    QTest::newRow("25 December") << QDate(2026, 12, 25) << 1;
    QTest::newRow("1 January") << QDate(2027, 1, 1) << 2;
    // Day and month must both match. The day before Christmas and the 25th of another month give
    // -1, which stands for no special logo.
    QTest::newRow("24 December") << QDate(2026, 12, 24) << -1;
    QTest::newRow("25 January") << QDate(2027, 1, 25) << -1;
}

void TestStartUp::dateLogos()
{
    QFETCH(QDate, date);
    QFETCH(int, logo);
    QCOMPARE(Splash::dateLogoFor(date), logo);
    CoreFixture f;
    // Must come before the splash is built, since the logo is checked straight after construction.
    f.clock.setToday(date);
    Splash splash(f.core, {});
    splash.mainWindowTimer.stop(); // only the load is looked at here
    QCOMPARE(splash.logoIndex(), logo);
    // Holds for the rows with -1 as well: an ordinary day still has a picture.
    QVERIFY(!splash.logo().isNull());
    QCOMPARE(splash.version()->text(), QStringLiteral("Version 20.01.03"));
    QCOMPARE(splash.productName()->text(), QStringLiteral("Tarn Audio Player"));
    QCOMPARE(splash.platform()->text(), QStringLiteral("For Linux"));
}

void TestStartUp::firstRunGivesDefaults()
{
    CoreFixture f;
    bool opener = false;
    watchOpener(f, opener);
    f.dialogs.expect(NoFile);
    f.dialogs.expect(Welcome);
    // Has to exist before run, which returns only after its waits are over.
    ClockDriver drive(f.clock, 0.5);
    f.core.startUp->run({});
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    const AppState &s = f.core.state;
    QVERIFY(opener);
    QCOMPARE(s.currentListPath, QString());
    QCOMPARE(int(s.playMode), 0);
    QCOMPARE(s.introductionMode, false);
    QCOMPARE(s.defaultPlay, 0);
    QCOMPARE(s.cleanClose, true);
    QCOMPARE(s.autoUpdateCheck, true);
    QCOMPARE(int(s.levelling), int(LevellingMode::Off));
    QCOMPARE(s.startingUp, false);
    QCOMPARE(s.banFilePath, f.home() + QStringLiteral("Banned.Ini"));
    // The state keeps what was found at the start, true by default, while the store already says
    // False for the session now running.
    QCOMPARE(f.settings.readSetting("Close", "Close", ""), QStringLiteral("False"));
    QCOMPARE(f.core.display.status(), QString());
    QCOMPARE(f.player.fileName(), QString());
}

void TestStartUp::unwrittenValuesDoNotBreakStartUp()
{
    CoreFixture f;
    bool opener = false;
    watchOpener(f, opener);
    // Each value is present but unusable: 7 is out of range, the words are not recognised and one
    // text is empty. Every one must end up as the same default a missing value gives.
    f.settings.writeSetting("Default", "Play", "7");
    f.settings.writeSetting("Mode", "PMode", "x");
    f.settings.writeSetting("Mode", "IMode", "maybe");
    f.settings.writeSetting("Close", "Close", "perhaps");
    f.settings.writeSetting("Update", "Auto", "");
    f.settings.writeSetting("ReplayGain", "Mode", "Loud");
    f.dialogs.expect(NoFile);
    f.dialogs.expect(Welcome);
    ClockDriver drive(f.clock, 0.5);
    f.core.startUp->run({});
    QCOMPARE(int(f.core.state.playMode), 0);
    QCOMPARE(f.core.state.defaultPlay, 0);
    QCOMPARE(f.core.state.introductionMode, false);
    QCOMPARE(f.core.state.cleanClose, true);
    QCOMPARE(f.core.state.autoUpdateCheck, true);
    QCOMPARE(int(f.core.state.levelling), int(LevellingMode::Off));
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
}

// The volume levelling the last run chose is the one this run starts with.
void TestStartUp::savedLevellingIsRestored()
{
    CoreFixture f;
    bool opener = false;
    watchOpener(f, opener);
    // Differs from the default, Off, so the check passes only if the stored value was read.
    f.settings.writeSetting("ReplayGain", "Mode", "Album");
    f.dialogs.expect(NoFile);
    f.dialogs.expect(Welcome);
    ClockDriver drive(f.clock, 0.5);
    f.core.startUp->run({});
    QCOMPARE(int(f.core.state.levelling), int(LevellingMode::Album));
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
}

void TestStartUp::splashStaysUntilTwoSecondsPassed_data()
{
    QTest::addColumn<double>("start");
    QTest::newRow("morning") << 36000.2;
    // Starts 0.6 seconds before midnight. Closing 2.1 seconds later happens at 1.5 on the clock,
    // and 1.5 - 86399.4 is negative, so the elapsed time is right only with a day of 86400 seconds
    // added.
    QTest::newRow("across midnight") << 86399.4;
}

void TestStartUp::splashStaysUntilTwoSecondsPassed()
{
    QFETCH(double, start);
    CoreFixture f;
    bool opener = false;
    watchOpener(f, opener);
    f.dialogs.expect(NoFile);
    f.dialogs.expect(Welcome);
    f.clock.set(start);
    // Stays below the lower limit if the splash is never closed, so that case fails too.
    double closedAfter = -1;
    f.core.ui.closeSplash = [&] {
        closedAfter = StartUp::secondsSince(f.core.state.startTime, f.clock.secondsSinceMidnight());
    };
    // The clock wraps to 0 at midnight, as the real one does.
    QTimer tick;
    tick.setInterval(5);
    connect(&tick, &QTimer::timeout, [&] {
        // Small steps keep the measurement fine: the first reading past 2 is about 2.1, which
        // leaves some five ticks before the limit of 2.6.
        double t = f.clock.secondsSinceMidnight() + 0.1;
        if (t >= 86400)
            t -= 86400;
        f.clock.set(t);
    });
    tick.start();
    f.core.startUp->run({});
    QVERIFY(closedAfter > 2);
    QVERIFY2(closedAfter < 2.6, qPrintable(QString::number(closedAfter)));
}

void TestStartUp::splashOpensMainWindowWithMenus()
{
    CoreFixture f;
    f.dialogs.expect(NoFile);
    f.dialogs.expect(Welcome);
    // A date with a logo of its own, so the tray picture compared below is the special one.
    f.clock.setToday(QDate(2026, 12, 25));
    ClockDriver drive(f.clock, 0.5);
    Splash splash(f.core, {});
    splash.show();
    QSignalSpy shown(&splash, &Splash::mainWindowShown);
    // Waits for a signal sent from the event loop; one sent before this call would not end the
    // wait.
    QVERIFY(shown.wait(30000));
    MainFrm *main = splash.mainWindow();
    QVERIFY(main);
    QVERIFY(!splash.isVisible());
    QCOMPARE(main->trayPicture().toImage(), splash.logo().toImage());
    QStringList menus;
    for (QAction *a : main->menuBar()->actions())
        menus << a->text();
    QCOMPARE(
        menus, QStringList({ "&List", "&Directory", "&Songs", "&Play Mode", "&Help", "&Misc", "E&xit" }));
    QCOMPARE(main->menus.removeSelectedSongs->text(), QStringLiteral("R&emove Selected Songs"));
    QCOMPARE(main->menus.createCopyFile->text(), QStringLiteral("&Create Copy File"));
    QCOMPARE(main->menus.automaticUpdateCheck->text(), QStringLiteral("&Automatically Check For Updates"));
    // Nothing was stored in this fixture, so these checked entries are the defaults.
    QVERIFY(main->menus.repeatAll->isChecked());
    QVERIFY(main->menus.playFromCurrentPosition->isChecked());
    QVERIFY(main->menus.automaticUpdateCheck->isChecked());
    QVERIFY(!main->windowIcon().isNull());
    QCOMPARE(main->listCountField->text(), QStringLiteral("0"));
}

TARN_TEST_MAIN(TestStartUp)
#include "tst_startup.moc"
