#include "support/TestMain.h"

#include "window/DesktopLook.h"
#include "window/PlayerRun.h"

#include <QDebug>
#include <QElapsedTimer>

// The program's windows under a real window manager (openbox), as a desktop user meets them.
class TestWindowsEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init() { SKIP_WITHOUT_X_TOOLS(); }
    void typingAfterTheWelcomeFillsTheNameBox();
    void windowsWithoutControlBoxCloseOnlyThroughTheirButton_data();
    void windowsWithoutControlBoxCloseOnlyThroughTheirButton();
    void maximiseCoversTheWorkAreaEveryTime_data();
    void maximiseCoversTheWorkAreaEveryTime();
};

void TestWindowsEndToEnd::typingAfterTheWelcomeFillsTheNameBox()
{
    XSession x;
    QVERIFY(x.start());
    QVERIFY(x.startWindowManager());
    PlayerRun r(x);
    r.setUp({}); // a first run: no list, so start-up welcomes the user and shows the Open window
    r.start();
    // Each message is answered as it comes, as a user would, with the Return key.
    QVERIFY2(r.waitFor([&] {
        const QString box = r.windowTitled(QStringLiteral("Tarn Audio Player"));
        if (!box.isEmpty()) {
            x.run(QStringLiteral("xdotool"), { "windowactivate", "--sync", box });
            x.run(QStringLiteral("xdotool"), { "key", "--window", box, "Return" });
            QTest::qWait(500);
            return false;
        }
        return !r.windowTitled(QStringLiteral("Open")).isEmpty();
    }),
        qPrintable(r.titles().join(" | ")));
    // The user types at once, to whatever has the keyboard, then goes on to the button beside
    // the box and presses it.
    QVERIFY(r.waitFor([&] {
        return x.run(QStringLiteral("xdotool"), { "getactivewindow" }).trimmed()
            == r.windowTitled(QStringLiteral("Open"));
    }));
    x.run(QStringLiteral("xdotool"), { "type", "--delay", "60", "First" });
    x.run(QStringLiteral("xdotool"), { "key", "--delay", "200", "Tab", "space" });
    QVERIFY2(r.waitFor([&] { return QFile::exists(r.app + QStringLiteral("First.Npl")); }, 30000),
        qPrintable(QDir(r.app).entryList(QDir::Files).join(" | ")));
}

void TestWindowsEndToEnd::windowsWithoutControlBoxCloseOnlyThroughTheirButton_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("menuKeys"); // after the Help menu opened
    QTest::addColumn<QPoint>("ownButton"); // a point on the window's Close button, in its client area
    QTest::newRow("Help") << QStringLiteral("Help") << QStringList { "Return" } << QPoint(280, 408);
    QTest::newRow("About") << QStringLiteral("About") << QStringList { "Down", "Return" } << QPoint(590, 92);
}

void TestWindowsEndToEnd::windowsWithoutControlBoxCloseOnlyThroughTheirButton()
{
    QFETCH(QString, caption);
    QFETCH(QStringList, menuKeys);
    QFETCH(QPoint, ownButton);
    XSession x;
    QVERIFY(x.start());
    QVERIFY(x.startWindowManager());
    PlayerRun r(x);
    r.setUp(r.songs({ "Song One" }));
    r.start();
    const QString mainCaption = QStringLiteral("Tarn Audio Player -- Rock --- Song One");
    QVERIFY2(r.waitFor([&] { return !r.windowTitled(mainCaption).isEmpty(); }),
        qPrintable(r.titles().join(" | ")));
    const QString main = r.windowTitled(mainCaption);
    QString window;
    QVERIFY2(r.waitFor([&] {
        window = r.windowTitled(caption);
        if (!window.isEmpty())
            return true;
        x.run(QStringLiteral("xdotool"), { "windowactivate", "--sync", main });
        x.run(QStringLiteral("xdotool"), QStringList { "key", "--delay", "300", "alt+h" } + menuKeys);
        return r.waitFor([&] { return !(window = r.windowTitled(caption)).isEmpty(); }, 5000);
    }),
        qPrintable(r.titles().join(" | ")));

    // What the window asks of the manager: moving only, no close, minimise or maximise
    // (the Motif hints: flags, functions, decorations; 1 all functions, 8 minimise,
    // 16 maximise, 32 close).
    const QStringList hints = DesktopLook::property(x, window, QStringLiteral("_MOTIF_WM_HINTS"));
    QVERIFY2(hints.size() >= 3, qPrintable(hints.join(", ")));
    const uint flags = hints[0].toUInt(nullptr, 0);
    const uint functions = hints[1].toUInt(nullptr, 0);
    QVERIFY2(flags & 1, qPrintable(hints.join(", "))); // the functions are given
    QVERIFY2(!(functions & (1 | 8 | 16 | 32)), qPrintable(hints.join(", ")));
    // What the manager offers: no maximise (a fixed size) and nothing the hints refuse
    // beyond what openbox keeps on every titled window (close and minimise).
    const QStringList actions = DesktopLook::property(x, window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    QVERIFY2(!actions.isEmpty(), "the window manager manages the window");
    QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ"))
            && !actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT"))
            && !actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")),
        qPrintable(actions.join(", ")));

    // The manager's close (its close box, Alt+F4) leaves the window where it is...
    QVERIFY(x.closeWindow(window));
    QVERIFY(!r.waitFor([&] { return r.windowTitled(caption).isEmpty(); }, 3000));
    QCOMPARE(r.player.state(), QProcess::Running);
    // ...and its own Close button closes it.
    x.run(QStringLiteral("xdotool"),
        { "mousemove", "--window", window, QString::number(ownButton.x()), QString::number(ownButton.y()),
            "click", "1" });
    QVERIFY2(
        r.waitFor([&] { return r.windowTitled(caption).isEmpty(); }), qPrintable(r.titles().join(" | ")));
    QVERIFY(!r.windowTitled(mainCaption).isEmpty());
}

void TestWindowsEndToEnd::maximiseCoversTheWorkAreaEveryTime_data()
{
    QTest::addColumn<bool>("panel");
    QTest::newRow("no panel: the screen less its bottom band") << false;
    QTest::newRow("a panel at the bottom: the area it leaves") << true;
}

void TestWindowsEndToEnd::maximiseCoversTheWorkAreaEveryTime()
{
    QFETCH(bool, panel);
    XSession x;
    QVERIFY(x.start());
    QVERIFY(x.startWindowManager());
    if (panel)
        QVERIFY(x.startTray());
    PlayerRun r(x);
    r.setUp(r.songs({ "Song One" }));
    r.start();
    const QString caption = QStringLiteral("Tarn Audio Player -- Rock --- Song One");
    QVERIFY2(
        r.waitFor([&] { return !r.windowTitled(caption).isEmpty(); }), qPrintable(r.titles().join(" | ")));
    const QString main = r.windowTitled(caption);

    // The program's own maximised size: the area the desktop leaves free of its panels, or with no
    // panel the screen less a band of 400 twips (27 pixels) at its bottom.
    const QRect screen(0, 0, 1280, 1024);
    QRect expected;
    QVERIFY(r.waitFor([&] {
        const QRect area = DesktopLook::workArea(x);
        expected = area == screen ? screen.adjusted(0, 0, 0, -27) : area;
        return area.isValid() && (!panel || area != screen);
    }));
    const auto maximisedState = [&] {
        return DesktopLook::property(x, main, QStringLiteral("_NET_WM_STATE"))
            .filter(QStringLiteral("MAXIMIZED"))
            .join(QLatin1Char(' '));
    };
    const auto where = [&] {
        QString text;
        QDebug(&text) << DesktopLook::outerGeometry(x, main) << maximisedState() << "expected" << expected;
        return text;
    };
    // Start-up leaves the window covering the area.
    QVERIFY2(r.waitFor([&] { return DesktopLook::outerGeometry(x, main) == expected; }), qPrintable(where()));

    // The first maximise from a smaller window somewhere inside the screen (asked again while
    // the program still holds the start-up's maximise).
    QVERIFY2(r.waitFor([&] {
        x.run(QStringLiteral("wmctrl"), { "-i", "-r", main, "-e", "0,200,150,600,400" });
        return r.waitFor([&] { return DesktopLook::outerGeometry(x, main).width() < 1000; }, 1000);
    }),
        qPrintable(where()));
    for (int round = 1; round <= 20; ++round) {
        x.run(QStringLiteral("wmctrl"), { "-i", "-r", main, "-b", "add,maximized_vert,maximized_horz" });
        // The window manager maximises; the program turns that into a normal window that covers
        // the area, whatever order the events of the two come in, and it stays there: the
        // rectangle holds for a second on end (passing states on the way do not count).
        QElapsedTimer steady;
        QVERIFY2(r.waitFor([&] {
            if (DesktopLook::outerGeometry(x, main) != expected || !maximisedState().isEmpty()) {
                steady.invalidate();
                return false;
            }
            if (!steady.isValid())
                steady.start();
            return steady.elapsed() >= 1000;
        }),
            qPrintable(QStringLiteral("round %1: %2").arg(round).arg(where())));
    }
}

TARN_TEST_MAIN(TestWindowsEndToEnd)
#include "tst_windows_e2e.moc"
