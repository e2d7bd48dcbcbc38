/*
 * Drives Ticker on a real event loop and counts or times its timeout signals. Ticks arrive only
 * while a loop turns, so each test either calls spin() for a fixed time or waits in a QTRY macro.
 * All but the GLib test run once for each kind that kinds_data() lists. Lower time limits are
 * tight, because a tick must not come early; upper ones are generous, because a loaded machine
 * delays timers.
 */
#include "platform/Ticker.h"
#include "support/TestMain.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>

// The playback tick's timer: repeats, starts its countdown anew on start(), never fires inside
// itself, and stops at once, whichever kind of timer carries it.
class TestTicker : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds a test's table by its name with _data added, so each test below has a slot of
    // that name forwarding to this one. A new kind needs a row only here.
    void kinds_data();
    void repeatsUntilStopped_data() { kinds_data(); }
    void repeatsUntilStopped();
    void startPutsTheNextTickOneIntervalAway_data() { kinds_data(); }
    void startPutsTheNextTickOneIntervalAway();
    void startInPutsOnlyTheNextTickThere_data() { kinds_data(); }
    void startInPutsOnlyTheNextTickThere();
    void doesNotTickInsideItself_data() { kinds_data(); }
    void doesNotTickInsideItself();
    void stopsFromInsideATick_data() { kinds_data(); }
    void stopsFromInsideATick();
    void goesAwayWhileRunning_data() { kinds_data(); }
    void goesAwayWhileRunning();
    void runsOnGlibLoopsOfItsOwn();
};

namespace {
// Runs a nested event loop for about ms milliseconds, so that timers can fire meanwhile; a plain
// sleep would hold them up.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

void TestTicker::kinds_data()
{
    QTest::addColumn<Ticker::Kind>("kind");
    QTest::newRow("automatic") << Ticker::Kind::Automatic;
    QTest::newRow("Qt timer") << Ticker::Kind::QtTimer;
}

void TestTicker::repeatsUntilStopped()
{
    QFETCH(Ticker::Kind, kind);
    Ticker ticker(10, kind);
    int ticks = 0;
    connect(&ticker, &Ticker::timeout, this, [&] { ++ticks; });
    // Five intervals without start(): constructing a ticker must not set it going.
    spin(50);
    QCOMPARE(ticks, 0);

    ticker.start();
    QVERIFY(ticker.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 5000);

    ticker.stop();
    QVERIFY(!ticker.isActive());
    const int stoppedAt = ticks;
    spin(60);
    QCOMPARE(ticks, stoppedAt);
}

void TestTicker::startPutsTheNextTickOneIntervalAway()
{
    QFETCH(Ticker::Kind, kind);
    Ticker ticker(100, kind);
    QElapsedTimer sinceRestart;
    qint64 firstTickAt = -1;
    connect(&ticker, &Ticker::timeout, this, [&] {
        // Keeps only the first tick; -1 means none yet.
        if (firstTickAt < 0)
            firstTickAt = sinceRestart.elapsed();
    });
    ticker.start();
    spin(60);
    // Would have ticked 40 ms from now; starting again puts the tick a whole interval away.
    sinceRestart.start();
    ticker.start();
    QTRY_VERIFY_WITH_TIMEOUT(firstTickAt >= 0, 5000);
    // Without the restart the tick would show up at about 40. 99 instead of 100 leaves a
    // millisecond for rounding.
    QVERIFY2(firstTickAt >= 99, qPrintable(QString::number(firstTickAt)));
}

void TestTicker::startInPutsOnlyTheNextTickThere()
{
    QFETCH(Ticker::Kind, kind);
    Ticker ticker(1000, kind);
    QElapsedTimer clock;
    QList<qint64> at;
    connect(&ticker, &Ticker::timeout, this, [&] { at << clock.elapsed(); });
    clock.start();
    ticker.startIn(30);
    QVERIFY(ticker.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(at.size(), 1, 5000);
    // Near the 30 ms asked for, not the interval of 1000.
    QVERIFY2(at[0] >= 29 && at[0] < 1000, qPrintable(QString::number(at[0])));
    // The ticks after it keep the interval.
    QTRY_COMPARE_WITH_TIMEOUT(at.size(), 2, 5000);
    QVERIFY2(at[1] - at[0] >= 999, qPrintable(QString::number(at[1] - at[0])));

    // 0: at the next turn of the event loop, also from inside a tick.
    at.clear();
    // The old handler must go first, or each tick would be noted twice.
    disconnect(&ticker, nullptr, this, nullptr);
    connect(&ticker, &Ticker::timeout, this, [&] {
        at << clock.elapsed();
        if (at.size() < 3)
            ticker.startIn(0);
    });
    clock.start();
    ticker.startIn(0);
    QTRY_COMPARE_WITH_TIMEOUT(at.size(), 3, 5000);
    // The first tick was asked for from outside, the next two from inside a tick. Had any of them
    // waited for the interval, the total would reach 1000.
    QVERIFY2(at[2] < 1000, qPrintable(QString::number(at[2])));
    ticker.stop();
}

void TestTicker::doesNotTickInsideItself()
{
    QFETCH(Ticker::Kind, kind);
    Ticker ticker(10, kind);
    int ticks = 0;
    int ticksDuringInner = -1;
    connect(&ticker, &Ticker::timeout, this, [&] {
        if (++ticks == 1) {
            // A message box in the tick runs an event loop of its own.
            spin(60);
            // Taken after six intervals in the inner loop: still 1 if no tick came in there. The
            // wait for a third tick below then shows that ticking resumes afterwards.
            ticksDuringInner = ticks;
        }
    });
    ticker.start();
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 5000);
    QCOMPARE(ticksDuringInner, 1);
}

void TestTicker::stopsFromInsideATick()
{
    QFETCH(Ticker::Kind, kind);
    Ticker ticker(10, kind);
    int ticks = 0;
    connect(&ticker, &Ticker::timeout, this, [&] {
        ++ticks;
        ticker.stop();
    });
    ticker.start();
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 5000);
    spin(60);
    QCOMPARE(ticks, 1);
    QVERIFY(!ticker.isActive());

    // And a tick that starts it again keeps it going.
    disconnect(&ticker, nullptr, this, nullptr);
    connect(&ticker, &Ticker::timeout, this, [&] {
        ++ticks;
        ticker.start();
    });
    ticker.start();
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 4, 5000);
}

void TestTicker::goesAwayWhileRunning()
{
    QFETCH(Ticker::Kind, kind);
    // Declared before the ticker, so it outlives it; the handler writes to it.
    int ticks = 0;
    auto ticker = std::make_unique<Ticker>(5, kind);
    connect(ticker.get(), &Ticker::timeout, this, [&] { ++ticks; });
    ticker->start();
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1, 5000);
    ticker.reset();
    const int before = ticks;
    // Eight intervals, enough for a tick left pending by the destroyed ticker to show.
    spin(40);
    QCOMPARE(ticks, before);
}

void TestTicker::runsOnGlibLoopsOfItsOwn()
{
    // Asked by class name at run time, since the event loop in use depends on the platform and on
    // how Qt was set up.
    if (!QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"))
        QSKIP("this event loop is not GLib's");
    QVERIFY(Ticker(10).native());
    QVERIFY(!Ticker(10, Ticker::Kind::QtTimer).native());
}

TARN_TEST_MAIN(TestTicker)
#include "tst_ticker.moc"
