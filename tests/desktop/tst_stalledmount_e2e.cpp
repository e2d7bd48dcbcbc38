#include "ProgramHome.h"
#include "support/StallFs.h"
#include "support/TestMain.h"
#include "support/WindowWatchdog.h"

#include "platform/StallGuard.h"

#include <QElapsedTimer>
#include <QProcess>

// The real program started while a mounted file system stops answering.
namespace {

// Starts the program, which ends through Exit once its start-up is over. Returns how long its
// main window took to show (its record of gaps appears then), or -1 when it did not within a
// minute. Then the stall ends (a thread stuck in the file system holds the process's end until
// it answers), and the program is killed if it has not ended by itself.
qint64 timeToWindow(ProgramHome &home, StallFs &fs, const QString &name)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    home.start(p, {}, {}, name, true);
    qint64 shown = -1;
    while (t.elapsed() < 60000) {
        if (home.gaps.lastRunGapMs() >= 0) {
            shown = t.elapsed();
            break;
        }
        QTest::qWait(20);
    }
    fs.release();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(10000);
    }
    return shown;
}

} // namespace

class TestStalledMountE2e : public QObject
{
    Q_OBJECT
private slots:
    void startUpWithAStalledMountShowsTheWindow();
};

void TestStalledMountE2e::startUpWithAStalledMountShowsTheWindow()
{
    if (const QString why = StallFs::unavailableReason(); !why.isEmpty())
        QSKIP(qPrintable(why));
    ProgramHome home;
    home.setUp();
    QTemporaryDir backing;
    StallFs fs;
    QVERIFY(fs.mount(backing.path()));

    const qint64 usual = timeToWindow(home, fs, QStringLiteral("usual"));
    QVERIFY2(usual >= 0, "the program did not start at all");
    // Every mount's size is read for the drive list: this one now never answers.
    fs.stall(StallFs::Statfs);
    const qint64 stalled = timeToWindow(home, fs, QStringLiteral("stalled"));
    qInfo("window shown after %lld ms as usual, %lld ms with a stalled mount", usual, stalled);
    // Its usual time, the drive list's bound, and room for a loaded machine's spread.
    const qint64 allowed = 2 * usual + StallGuard::Bound.count() + 5000;
    QVERIFY2(stalled >= 0 && stalled <= allowed,
        qPrintable(
            QStringLiteral("window shown after %1 ms with a stalled mount (usual %2 ms, allowed %3 ms)")
                .arg(stalled)
                .arg(usual)
                .arg(allowed)));
}

TARN_TEST_MAIN(TestStalledMountE2e)
#include "tst_stalledmount_e2e.moc"
