#include "support/TestMain.h"

#include "app/AppState.h"
#include "app/LongCommand.h"
#include "app/UiHooks.h"

#include <QSignalSpy>

class TestLongCommand : public QObject
{
    Q_OBJECT
private slots:
    void oneCommandAtATime();
    void requestsWaitAndAreServedInOrder();
    void requestThatBeginsACommandHoldsTheRest();
    void stopWindsTheCommandUpAtOnce();
    void ticketTellsAStepItsCommandIsOver();
    void strippedWindowComesBackAsItWas();
};

void TestLongCommand::oneCommandAtATime()
{
    AppState s;
    UiHooks ui;
    LongCommand c(s, ui);
    QVERIFY(c.begin());
    QVERIFY(!s.notBusy);
    QVERIFY(c.running());
    QVERIFY(!c.begin());
    QVERIFY(!s.notBusy);
    QSignalSpy ended(&c, &LongCommand::ended);
    c.end();
    QVERIFY(s.notBusy);
    QVERIFY(!c.running());
    QCOMPARE(ended.size(), 1);
    // A second end of the same command changes nothing.
    s.notBusy = false;
    c.end();
    QVERIFY(!s.notBusy);
    QCOMPARE(ended.size(), 1);

    // A command that holds the list alone leaves the songs playing, and still keeps others out.
    s.notBusy = true;
    QVERIFY(c.begin({}, LongCommand::Holds::ListOnly));
    QVERIFY(s.notBusy);
    QVERIFY(c.running());
    QVERIFY(!c.begin());
    c.end();
    QVERIFY(s.notBusy);
    QCOMPARE(ended.size(), 2);
}

void TestLongCommand::requestsWaitAndAreServedInOrder()
{
    AppState s;
    UiHooks ui;
    LongCommand c(s, ui);
    QStringList served;
    c.whenFree([&] { served << QStringLiteral("free"); });
    QCOMPARE(served, QStringList { "free" });

    QVERIFY(c.begin());
    c.whenFree([&] { served << QStringLiteral("a"); });
    c.whenFree([&] {
        served << QStringLiteral("b");
        QVERIFY(s.notBusy);
    });
    QCOMPARE(c.waiting(), 2);
    c.end();
    // Not inside the command's last step: from the event loop.
    QCOMPARE(served, QStringList { "free" });
    // One that comes before they were served queues behind them.
    c.whenFree([&] { served << QStringLiteral("c"); });
    QTRY_COMPARE(served, (QStringList { "free", "a", "b", "c" }));
    QCOMPARE(c.waiting(), 0);

    // Exit has no next turn of the loop: it lets them in at once.
    QVERIFY(c.begin());
    c.whenFree([&] { served << QStringLiteral("d"); });
    c.serveWaiting();
    QCOMPARE(c.waiting(), 1); // not while the command runs
    c.end();
    c.serveWaiting();
    QCOMPARE(served.last(), QStringLiteral("d"));
    QCOMPARE(c.waiting(), 0);
}

void TestLongCommand::requestThatBeginsACommandHoldsTheRest()
{
    AppState s;
    UiHooks ui;
    LongCommand c(s, ui);
    QStringList served;
    QVERIFY(c.begin());
    c.whenFree([&] {
        served << QStringLiteral("begins");
        QVERIFY(c.begin());
    });
    c.whenFree([&] { served << QStringLiteral("after"); });
    c.end();
    QTRY_COMPARE(served, QStringList { "begins" });
    QVERIFY(c.running());
    QCOMPARE(c.waiting(), 1);
    // A turn of the loop serves nothing while the new command runs.
    QTest::qWait(20);
    QCOMPARE(served, QStringList { "begins" });
    c.end();
    QTRY_COMPARE(served, (QStringList { "begins", "after" }));
}

void TestLongCommand::stopWindsTheCommandUpAtOnce()
{
    AppState s;
    UiHooks ui;
    LongCommand c(s, ui);
    // No command: nothing to stop.
    c.requestStop();
    QVERIFY(!c.stopRequested());

    int stops = 0;
    bool sawRequest = false;
    QVERIFY(c.begin([&] {
        ++stops;
        sawRequest = c.stopRequested();
        c.end();
    }));
    c.requestStop();
    QCOMPARE(stops, 1);
    QVERIFY(sawRequest);
    QVERIFY(!c.running());
    QVERIFY(!c.stopRequested());
    QVERIFY(s.notBusy);

    // A command without a stop function keeps running and sees the request at its next step.
    QVERIFY(c.begin());
    c.requestStop();
    c.requestStop();
    QVERIFY(c.stopRequested());
    QVERIFY(c.running());
    c.end();
    QVERIFY(!c.stopRequested());
    QCOMPARE(stops, 1);
}

TARN_TEST_MAIN(TestLongCommand)
void TestLongCommand::ticketTellsAStepItsCommandIsOver()
{
    AppState s;
    UiHooks ui;
    LongCommand c(s, ui);
    QVERIFY(c.begin());
    const quint64 first = c.ticket();
    QVERIFY(c.isCurrent(first));
    c.end();
    // A question of the first command that returns now finds it over, and so it does while a
    // second command runs.
    QVERIFY(!c.isCurrent(first));
    QVERIFY(c.begin());
    QVERIFY(!c.isCurrent(first));
    const quint64 second = c.ticket();
    c.requestStop();
    c.end();
    QVERIFY(!c.isCurrent(second));
}

void TestLongCommand::strippedWindowComesBackAsItWas()
{
    AppState s;
    UiHooks ui;
    QList<bool> menus { true, false, true };
    bool frames = true;
    ui.menuVisibility = [&] { return menus; };
    ui.setMenuVisibility = [&](const QList<bool> &shown) { menus = shown; };
    ui.showFrames = [&](bool on) { frames = on; };
    LongCommand c(s, ui);
    QVERIFY(c.begin());
    QVERIFY(!c.windowStripped());
    c.restoreWindow(); // not stripped: nothing changes
    QCOMPARE(menus, QList<bool>({ true, false, true }));
    c.stripWindow();
    QVERIFY(c.windowStripped());
    QCOMPARE(menus, QList<bool>({ false, false, false }));
    QVERIFY(!frames);
    c.stripWindow(); // twice keeps what the first saw
    c.restoreWindow();
    QVERIFY(!c.windowStripped());
    QCOMPARE(menus, QList<bool>({ true, false, true }));
    QVERIFY(frames);
    c.end();
}

#include "tst_longcommand.moc"
