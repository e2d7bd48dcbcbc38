#include "support/CoreFixture.h"
#include "support/StallFs.h"
#include "support/TestMain.h"
#include "support/WindowWatchdog.h"

#include "platform/StallGuard.h"
#include "tools/AddRemove.h"
#include "tools/Browser.h"
#include "window/MainFrm.h"

#include <QLabel>
#include <QListView>
#include <memory>

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// The threads of this process, as the kernel counts them.
int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// A Core whose browser looks at a mirror of a small tree that can stop
// answering, beside a local folder that always answers.
struct Fixture : CoreFixture
{
    QString backing = dir.path() + QStringLiteral("/backing");
    QString local = dir.path() + QStringLiteral("/local");
    StallFs fs;

    Fixture()
    {
        for (const char *name : { "slow/s.mp3", "slow/inner/i.mp3", "fine/f.mp3" })
            touch(backing + QLatin1Char('/') + QLatin1String(name));
        touch(local + QStringLiteral("/l.mp3"));
        QVERIFY(fs.mount(backing));
    }
    ~Fixture()
    {
        fs.release();
        waitForStuckThreads();
    }
    Browser &browser() { return core.addRemove->browser(); }
    QString at(const char *relative) const
    {
        return fs.mountPoint() + QLatin1Char('/') + QLatin1String(relative);
    }
    QStringList roots()
    {
        QStringList r;
        for (const Browser::Drive &d : browser().drives())
            r << d.root;
        return r;
    }
    // Waits until the threads left behind on the stalled tree have come back.
    void waitForStuckThreads() { QTRY_COMPARE_WITH_TIMEOUT(core.stallGuards.folders.stuck(), 0, 30000); }
};

} // namespace

class TestBrowser : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void stalledMountIsLeftOutOfTheDrives();
    void stalledFolderShowsEmptyWithTheReason_data();
    void stalledFolderShowsEmptyWithTheReason();
    void stuckListingsAreCapped();
};

void TestBrowser::init()
{
    if (const QString why = StallFs::unavailableReason(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void TestBrowser::stalledMountIsLeftOutOfTheDrives()
{
    Fixture f;
    f.browser().refreshDrives();
    QVERIFY2(f.roots().contains(f.fs.mountPoint()), qPrintable(f.roots().join(QLatin1Char('\n'))));

    // Reading a volume's size now waits for ever: the drive list waits at most
    // its bound and goes on without that mount.
    f.fs.stall(StallFs::Statfs);
    WindowWatchdog watch;
    f.browser().refreshDrives();
    VERIFY_WINDOW_ANSWERED(watch, WindowBound::Ms);
    QVERIFY(!f.roots().contains(f.fs.mountPoint()));

    // Asked again while the first question still hangs: that mount is left out without asking,
    // so no second thread is left on it.
    QVERIFY(f.core.stallGuards.drives.isStuckOn(QFile::encodeName(f.fs.mountPoint())));
    f.browser().refreshDrives();
    QVERIFY(!f.roots().contains(f.fs.mountPoint()));
    QVERIFY(f.core.stallGuards.drives.stuck() <= StallGuard::MaxStuck);
    VERIFY_WINDOW_ANSWERED(watch, WindowBound::Ms);
    f.fs.release();
    QTRY_VERIFY_WITH_TIMEOUT(
        !f.core.stallGuards.drives.isStuckOn(QFile::encodeName(f.fs.mountPoint())), 30000);
    f.browser().refreshDrives();
    QVERIFY(f.roots().contains(f.fs.mountPoint()));
}

void TestBrowser::stalledFolderShowsEmptyWithTheReason_data()
{
    QTest::addColumn<int>("ops");
    QTest::newRow("listing blocks") << int(StallFs::Readdir);
    QTest::newRow("looking at entries blocks") << int(StallFs::Getattr);
}

void TestBrowser::stalledFolderShowsEmptyWithTheReason()
{
    QFETCH(int, ops);
    Fixture f;
    MainFrm w(f.core);
    w.show();
    auto *status = w.findChild<QLabel *>(QStringLiteral("BrowserStatus"));
    QVERIFY(status);
    QVERIFY(f.browser().setFolder(f.at("fine")));
    QCOMPARE(f.browser().fileCount(), 1);

    f.fs.stall(StallFs::Ops(ops), QStringLiteral("slow"));
    WindowWatchdog watch;
    QVERIFY(f.browser().setFolder(f.at("slow")));
    VERIFY_WINDOW_ANSWERED(watch, WindowBound::Ms);
    QCOMPARE(f.browser().folder(), f.at("slow"));
    QCOMPARE(f.browser().fileCount(), 0);
    QCOMPARE(f.browser().subfolders(), QStringList());
    QCOMPARE(f.browser().status(), Browser::notAnsweringMessage(f.at("slow")));
    QCOMPARE(status->text(), f.browser().status());
    QCOMPARE(w.fileList->model()->rowCount(), 0);

    // The window goes on answering while the folder hangs; a folder elsewhere
    // opens as usual and the reason goes.
    QTest::qWait(300);
    QVERIFY(f.browser().setFolder(f.local));
    QCOMPARE(f.browser().fileCount(), 1);
    QCOMPARE(f.browser().status(), QString());
    QCOMPARE(status->text(), QString());
    VERIFY_WINDOW_ANSWERED(watch, WindowBound::Ms);
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));

    // Once it answers again, it opens with its files.
    f.fs.release();
    QTRY_COMPARE_WITH_TIMEOUT(f.core.stallGuards.folders.stuck(), 0, 30000);
    QVERIFY(f.browser().setFolder(f.at("slow")));
    QCOMPARE(f.browser().fileCount(), 1);
    QCOMPARE(f.browser().subfolders(), QStringList { QStringLiteral("inner") });
}

void TestBrowser::stuckListingsAreCapped()
{
    // Four shares that stop answering, each entered twice.
    Fixture f;
    std::vector<std::unique_ptr<StallFs>> more;
    QStringList stalled { f.at("slow") };
    f.fs.stall(StallFs::Readdir, QStringLiteral("slow"));
    for (int i = 0; i < 3; ++i) {
        more.push_back(std::make_unique<StallFs>());
        QVERIFY(more.back()->mount(f.backing));
        more.back()->stall(StallFs::Readdir, QStringLiteral("slow"));
        stalled << more.back()->mountPoint() + QStringLiteral("/slow");
    }
    const int before = threadCount();
    WindowWatchdog watch;
    for (int round = 0; round < 2; ++round)
        for (const QString &folder : stalled) {
            QVERIFY(f.browser().setFolder(folder));
            QCOMPARE(f.browser().status(), Browser::notAnsweringMessage(folder));
        }
    VERIFY_WINDOW_ANSWERED(watch, WindowBound::Ms * 4);
    // One thread per share at most, three at most in all; the fourth share is not
    // even asked.
    QCOMPARE(f.core.stallGuards.folders.stuck(), StallGuard::MaxStuck);
    QVERIFY2(threadCount() - before <= StallGuard::MaxStuck,
        qPrintable(QStringLiteral("%1 threads before, %2 after").arg(before).arg(threadCount())));
    for (auto &fs : more)
        fs->release();
    f.fs.release();
}

TARN_TEST_MAIN(TestBrowser)
#include "tst_browser.moc"
