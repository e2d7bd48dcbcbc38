#include "support/TestMain.h"

#include "window/PlayerRun.h"

#include <climits>

// The real program on an X display of its own: what the window manager is told the windows
// are called, and a list line too long for any title.
class TestTitlesEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init() { SKIP_WITHOUT_X_TOOLS(); }
    void captionsStandAsTheProgramSetsThem();
    void messageBoxAndOpenWindowCaptions();
    void listLineLongerThanAnyPathDoesNotBreakTheDisplay();
};

void TestTitlesEndToEnd::captionsStandAsTheProgramSetsThem()
{
    XSession x;
    QVERIFY(x.start());
    PlayerRun r(x);
    r.setUp(r.songs({ "Song One", "Song Two" }));
    r.start();
    const QString caption = QStringLiteral("Tarn Audio Player -- Rock --- Song One");
    QVERIFY2(
        r.waitFor([&] { return !r.windowTitled(caption).isEmpty(); }), qPrintable(r.titles().join(" | ")));
    QCOMPARE(r.titles(), QStringList { caption });
}

void TestTitlesEndToEnd::messageBoxAndOpenWindowCaptions()
{
    XSession x;
    QVERIFY(x.start());
    PlayerRun r(x);
    r.setUp({}); // no list: start-up says so in two message boxes, then shows the Open window
    r.start();
    // Each box is answered as it comes; the Open window follows them.
    int boxes = 0;
    QVERIFY2(r.waitFor([&] {
        const QString box = r.windowTitled(QStringLiteral("Tarn Audio Player"));
        if (!box.isEmpty()) {
            ++boxes;
            r.x.run(QStringLiteral("xdotool"), { "windowfocus", "--sync", box });
            r.x.run(QStringLiteral("xdotool"), { "key", "--window", box, "Return" });
            QTest::qWait(500);
            return false;
        }
        // Every window still up carries its own caption alone.
        return r.titles() == QStringList { "Open" };
    }),
        qPrintable(r.titles().join(" | ")));
    QVERIFY(boxes >= 1);
}

void TestTitlesEndToEnd::listLineLongerThanAnyPathDoesNotBreakTheDisplay()
{
    XSession x;
    QVERIFY(x.start());
    PlayerRun r(x);
    // About 17 MB: more than the display accepts in one request.
    const QByteArray huge = "/" + QByteArray(17 * 1024 * 1024, 'n') + ".mp3";
    QByteArrayList lines { huge };
    lines += r.songs({ "After" });
    r.setUp(lines);
    r.start();
    // The entry cannot be played: the program goes on to the next, as with any unplayable file.
    const QString after = QStringLiteral("Tarn Audio Player -- Rock --- After");
    QVERIFY2(r.waitFor([&] {
        return !r.windowTitled(after).isEmpty() || r.player.state() == QProcess::NotRunning;
    }),
        qPrintable(r.titles().join(" | ").left(300)));
    QCOMPARE(r.player.state(), QProcess::Running);
    QVERIFY(huge.size() > PATH_MAX);
}

TARN_TEST_MAIN(TestTitlesEndToEnd)
#include "tst_titles_e2e.moc"
