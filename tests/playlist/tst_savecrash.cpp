#include "support/TestMain.h"

#include "CrashTestLists.h"
#include "playlist/PlaylistFiles.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

// The real saveList and saveListState, in a driver process killed with SIGKILL at random moments:
// every time, what is on disk still loads as a complete list and a state file that parses.
class TestSaveCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedAtAnyMomentLeavesACompleteList();
};

namespace {
std::optional<QByteArray> read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}
} // namespace

void TestSaveCrash::killedAtAnyMomentLeavesACompleteList()
{
    QTemporaryDir home(TestEnv::home() + QStringLiteral("/crash-XXXXXX"));
    const QString list = home.path() + QStringLiteral("/Crash.Npl");
    const QByteArray a = PlaylistFormat::formatList(crashTestList(0));
    const QByteArray b = PlaylistFormat::formatList(crashTestList(1));
    QRandomGenerator rng(20240607);
    int fromBackup = 0;

    for (int kill = 0; kill < 50; ++kill) {
        QProcess driver;
        driver.start(QStringLiteral(TARN_SAVE_DRIVER), { home.path() });
        QVERIFY(driver.waitForStarted());
        QVERIFY2(driver.waitForReadyRead(10000), "the driver never finished its first save");
        QTest::qSleep(int(rng.bounded(40)));
        driver.kill();
        QVERIFY(driver.waitForFinished());
        QCOMPARE(driver.exitStatus(), QProcess::CrashExit);

        // The list file, else the backup, holds one of the two lists whole.
        std::optional<QByteArray> songs = read(list);
        if (!songs) {
            songs = read(PlaylistFiles::backupPath(list));
            ++fromBackup;
        }
        QVERIFY2(songs.has_value(), qPrintable(QStringLiteral("no list after kill %1").arg(kill)));
        QVERIFY2(
            *songs == a || *songs == b, qPrintable(QStringLiteral("partial list after kill %1").arg(kill)));
        const std::optional<QByteArray> state = read(PlaylistFiles::statePath(list));
        QVERIFY(state.has_value());
        QVERIFY2(PlaylistFormat::parseState(*state).has_value(),
            qPrintable(QStringLiteral("damaged state file after kill %1: %2")
                           .arg(kill)
                           .arg(QString::fromLatin1(*state))));
    }
    qInfo("%d of 50 kills left the list in the backup only", fromBackup);
}

TARN_TEST_MAIN(TestSaveCrash)
#include "tst_savecrash.moc"
