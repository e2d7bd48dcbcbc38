#include "support/TestMain.h"

#include "window/PlayerRun.h"

// The real program on an X display of its own, with a real notification area (an XEmbed one,
// trayer) and without any.
class TestTrayEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init() { SKIP_WITHOUT_X_TOOLS(); }
    void closeGoesToTheTrayAndDoubleClickRestores();
    void popupExitEndsTheProgramWithNoIconLeft();
    void minSwitchStartsInTheTray_data();
    void minSwitchStartsInTheTray();
    void withoutNotificationAreaNothingIsOutOfReach_data();
    void withoutNotificationAreaNothingIsOutOfReach();
};

namespace {
const QString Caption = QStringLiteral("Tarn Audio Player -- Rock --- Song One");

void click(const XSession &x, const QString &window, int button, int repeat = 1)
{
    x.run(QStringLiteral("xdotool"), { "mousemove", "--window", window, "8", "8" });
    x.run(QStringLiteral("xdotool"),
        { "click", "--repeat", QString::number(repeat), "--delay", "60", QString::number(button) });
}
} // namespace

void TestTrayEndToEnd::closeGoesToTheTrayAndDoubleClickRestores()
{
    XSession x;
    QVERIFY(x.start());
    QVERIFY(x.startTray());
    PlayerRun r(x);
    r.setUp(r.songs({ "Song One", "Song Two" }));
    r.start();
    QString main;
    QVERIFY(r.waitFor([&] { return !(main = r.windowTitled(Caption)).isEmpty(); }));
    QVERIFY(r.x.trayIcons(r.pid()).isEmpty());

    // The close box: no window left on the screen, one icon in the area.
    QVERIFY(x.closeWindow(main));
    QVERIFY2(r.waitFor([&] {
        return r.x.ordinaryWindows(r.pid()).isEmpty() && r.x.trayIcons(r.pid()).size() == 1;
    }),
        qPrintable(r.titles().join(" | ")));
    QCOMPARE(r.player.state(), QProcess::Running);
    const QString icon = r.x.trayIcons(r.pid()).first();

    // A single click does nothing.
    click(x, icon, 1);
    QTest::qWait(1000);
    QVERIFY(r.x.ordinaryWindows(r.pid()).isEmpty());

    // A double click brings the main window back, at the top left; the icon goes.
    click(x, icon, 1, 2);
    QVERIFY2(
        r.waitFor([&] { return !r.windowTitled(Caption).isEmpty(); }), qPrintable(r.titles().join(" | ")));
    QVERIFY(r.waitFor([&] { return r.x.trayIcons(r.pid()).isEmpty(); }));
    QVERIFY(r.waitFor([&] { return r.x.geometry(r.windowTitled(Caption)).topLeft() == QPoint(0, 0); }));
}

void TestTrayEndToEnd::popupExitEndsTheProgramWithNoIconLeft()
{
    XSession x;
    QVERIFY(x.start());
    QVERIFY(x.startTray());
    PlayerRun r(x);
    r.setUp(r.songs({ "Song One" }));
    r.start();
    QString main;
    QVERIFY(r.waitFor([&] { return !(main = r.windowTitled(Caption)).isEmpty(); }));
    QVERIFY(x.closeWindow(main));
    QVERIFY(r.waitFor([&] { return r.x.trayIcons(r.pid()).size() == 1; }));
    const QString icon = r.x.trayIcons(r.pid()).first();

    // The right button opens the popup; its Exit ends the program.
    click(x, icon, 3);
    QVERIFY2(r.waitFor([&] { return r.x.ordinaryWindows(r.pid()).size() == 1; }),
        qPrintable(r.titles().join(" | ")));
    x.run(QStringLiteral("xdotool"), { "key", "x" });
    QVERIFY(r.player.waitForFinished(60000));
    QCOMPARE(r.player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(r.player.exitCode(), 0);
    QVERIFY(x.allWindows(r.pid()).isEmpty());
    // An orderly end: the next start asks nothing.
    QSettings s(r.config + QStringLiteral("/TarnPlayer/TarnPlayer.ini"), QSettings::IniFormat);
    QCOMPARE(s.value(QStringLiteral("Close/Close")).toString(), QStringLiteral("True"));
}

void TestTrayEndToEnd::minSwitchStartsInTheTray_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("-MIN") << "-MIN";
    QTest::newRow("-min") << "-min";
}

void TestTrayEndToEnd::minSwitchStartsInTheTray()
{
    QFETCH(QString, argument);
    XSession x;
    QVERIFY(x.start());
    QVERIFY(x.startTray());
    PlayerRun r(x);
    r.setUp(r.songs({ "Song One" }));
    r.start({ argument });
    QVERIFY2(r.waitFor([&] {
        return r.x.trayIcons(r.pid()).size() == 1 && r.x.ordinaryWindows(r.pid()).isEmpty();
    }),
        qPrintable(r.titles().join(" | ")));
    // And stays so.
    QTest::qWait(1500);
    QVERIFY(r.x.ordinaryWindows(r.pid()).isEmpty());
    QCOMPARE(r.x.trayIcons(r.pid()).size(), 1);
}

void TestTrayEndToEnd::withoutNotificationAreaNothingIsOutOfReach_data()
{
    QTest::addColumn<bool>("minSwitch");
    QTest::newRow("close box") << false;
    QTest::newRow("-MIN") << true;
}

void TestTrayEndToEnd::withoutNotificationAreaNothingIsOutOfReach()
{
    QFETCH(bool, minSwitch);
    XSession x;
    QVERIFY(x.start());
    QVERIFY(x.startWindowManager()); // minimising needs a window manager to take the window
    PlayerRun r(x);
    r.setUp(r.songs({ "Song One" }));
    r.start(minSwitch ? QStringList { "-MIN" } : QStringList {});
    QString main;
    QVERIFY(r.waitFor([&] {
        for (const QString &w : r.x.allWindows(r.pid()))
            if (r.x.title(w) == Caption)
                main = w;
        return !main.isEmpty();
    }));
    if (!minSwitch) {
        QVERIFY(r.waitFor([&] { return r.x.wmState(main) == QLatin1String("Normal"); }));
        QVERIFY(x.closeWindow(main));
    }
    // Minimised to the task bar, where the desktop keeps it: not withdrawn, not gone.
    QVERIFY2(r.waitFor([&] { return r.x.wmState(main) == QLatin1String("Iconic"); }),
        qPrintable(r.x.wmState(main)));
    QTest::qWait(1000);
    QCOMPARE(r.x.wmState(main), QStringLiteral("Iconic"));
    QCOMPARE(r.player.state(), QProcess::Running);
    QVERIFY(r.x.trayIcons(r.pid()).isEmpty());
    // The window manager brings it back.
    x.run(QStringLiteral("xdotool"), { "windowactivate", main });
    QVERIFY(r.waitFor([&] { return r.x.wmState(main) == QLatin1String("Normal"); }));
}

TARN_TEST_MAIN(TestTrayEndToEnd)
#include "tst_tray_e2e.moc"
