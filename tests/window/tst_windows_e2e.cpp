#include "support/TestMain.h"

#include "window/DesktopLook.h"
#include "window/PlayerRun.h"

// The program's windows under a real window manager (openbox), as a desktop user meets them.
class TestWindowsEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init() { SKIP_WITHOUT_X_TOOLS(); }
    void typingAfterTheWelcomeFillsTheNameBox();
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

TARN_TEST_MAIN(TestWindowsEndToEnd)
#include "tst_windows_e2e.moc"
