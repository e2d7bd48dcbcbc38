/*
 * Checks both ends of a session on a Core with scripted dialogs: what start-up asks after an
 * improper shutdown, and what an orderly end saves and closes. The tests build a Fixture, set up
 * its lists and state, queue the questions they expect with their answers, and then call
 * checkAfterCrash or saveAndEnd. Results are read from the model, the settings, the windows and
 * the files on disk. Expectations have to be queued before the call, because the questions are
 * answered while it runs.
 */
#include "support/CoreFixture.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "app/SettingsKeys.h"
#include "banlist/BanList.h"
#include "platform/GstMediaPlayer.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "playlist/PlaylistFiles.h"
#include "session/Core.h"
#include "session/Shutdown.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"
#include "window/BanFrm.h"
#include "window/MainFrm.h"

namespace {
using A = Dialogs::Answer;
using B = Dialogs::Buttons;

QStringList sixPaths()
{
    return { "/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3", "/m/5.mp3", "/m/6.mp3" };
}

struct Fixture : CoreFixture
{
    Fixture()
    {
        core.state.banFilePath = core.state.homeFolder + QStringLiteral("Banned.Ini");
        core.ban->loadBanList();
    }
    QString failures() const { return dialogs.failures().join(QLatin1Char('\n')); }
};
} // namespace

class TestCrashGuard : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs crashGuard once for each row made here; the other slots run once, in this
    // order.
    void crashGuard_data();
    void crashGuard();
    void alreadyBannedIsNotWrittenAgain();
    void hugeEntryIsAskedAboutShortened();
    void endRtSavesInOrderAndEnds();
    void endRtClosesEveryWindow();
};

// Song indexes count from 0 and entries from 1, so curSong 4 is the entry "5. /m/5.mp3". The
// number of answers is the number of questions expected: after No to the first, the second must
// not be asked.
void TestCrashGuard::crashGuard_data()
{
    QTest::addColumn<bool>("cleanClose");
    QTest::addColumn<int>("curSong");
    QTest::addColumn<QList<A>>("answers");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QByteArray>("banFile");
    const QString e5 = QStringLiteral("5. /m/5.mp3");
    QStringList without5 = sixPaths();
    without5.removeAt(4);
    QStringList without6 = sixPaths();
    without6.removeLast();
    QTest::newRow("Yes, Yes: removed and banned")
        << false << 4 << QList<A> { A::Yes, A::Yes } << without5 << QByteArray("/m/5.mp3\r\n");
    QTest::newRow("Yes, No: removed only")
        << false << 4 << QList<A> { A::Yes, A::No } << without5 << QByteArray();
    QTest::newRow("No: nothing changes") << false << 4 << QList<A> { A::No } << sixPaths() << QByteArray();
    // Nothing follows the last entry, so crashGuard skips its check of the renumbered row here:
    // curSong 5 is not below the 5 entries left.
    QTest::newRow("the last entry") << false << 5 << QList<A> { A::Yes, A::Yes } << without6
                                    << QByteArray("/m/6.mp3\r\n");
    QTest::newRow("clean close: no question") << true << 4 << QList<A> {} << sixPaths() << QByteArray();
    QTest::newRow("no current song: no question") << false << -1 << QList<A> {} << sixPaths() << QByteArray();
}

void TestCrashGuard::crashGuard()
{
    QFETCH(bool, cleanClose);
    QFETCH(int, curSong);
    QFETCH(QList<A>, answers);
    QFETCH(QStringList, left);
    QFETCH(QByteArray, banFile);
    Fixture f;
    f.core.model.setPaths(sixPaths());
    f.core.state.currentSong = qint16(curSong);
    f.core.state.cleanClose = cleanClose;
    // Taken before the check runs, while the entry is still in the list. Without a current song it
    // is empty, and no question uses it.
    const QString e
        = f.core.model.count() > curSong && curSong >= 0 ? f.core.model.entryText(curSong) : QString();
    if (!answers.isEmpty())
        f.dialogs.expect(
            QStringLiteral("Improper shutdown detected. The current song may have caused an error in "
                           "the program. Remove current song(")
                + e + QStringLiteral(")?"),
            QStringLiteral("Error!"), B::YesNo, answers[0]);
    if (answers.size() > 1)
        f.dialogs.expect(QStringLiteral("Place song(") + e + QStringLiteral(") on banned list?"),
            QStringLiteral("Error!"), B::YesNo, answers[1]);
    f.core.shutdown->checkAfterCrash();
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    QCOMPARE(f.core.model.paths(), left);
    // The numbers follow the rows: the entry after the removed one is now numbered as it was.
    if (left.size() < 6 && curSong < left.size())
        QCOMPARE(
            f.core.model.entryText(curSong), QString::number(curSong + 1) + ". " + sixPaths()[curSong + 1]);
    // The index stays put when its entry goes: with curSong 4, row 4 now holds "5. /m/6.mp3"; with
    // curSong 5, the index is left equal to the count of 5.
    QCOMPARE(int(f.core.state.currentSong), curSong);
    // The ban holds the bare path, without the entry's number, and ends in CR LF; rows that ban
    // nothing expect no bytes.
    QCOMPARE(readBytes(f.core.state.banFilePath), banFile);
}

void TestCrashGuard::alreadyBannedIsNotWrittenAgain()
{
    Fixture f;
    // Banned before the check begins: the question is still asked and answered Yes, yet the file
    // must hold the path only once.
    f.core.ban->addToBanList(QStringLiteral("/m/2.mp3"));
    f.core.model.setPaths(sixPaths());
    f.core.state.currentSong = 1;
    f.core.state.cleanClose = false;
    f.dialogs.expect(
        QStringLiteral("Improper shutdown detected. The current song may have caused an error in the "
                       "program. Remove current song(2. /m/2.mp3)?"),
        QStringLiteral("Error!"), B::YesNo, A::Yes);
    f.dialogs.expect(QStringLiteral("Place song(2. /m/2.mp3) on banned list?"), QStringLiteral("Error!"),
        B::YesNo, A::Yes);
    f.core.shutdown->checkAfterCrash();
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    QCOMPARE(readBytes(f.core.state.banFilePath), QByteArray("/m/2.mp3\r\n"));
    QCOMPARE(f.core.model.count(), 5);
}

void TestCrashGuard::hugeEntryIsAskedAboutShortened()
{
    // A list line of megabytes must not go whole into a message box; the ban keeps it whole.
    Fixture f;
    const QString huge = QStringLiteral("/m/") + QString(100000, QLatin1Char('x')) + QStringLiteral(".mp3");
    f.core.model.setPaths({ QStringLiteral("/m/1.mp3"), huge });
    f.core.state.currentSong = 1;
    f.core.state.cleanClose = false;
    const QString shown = PlaylistModel::shownText(QStringLiteral("2. ") + huge);
    // Without this, a shownText that cut nothing would pass, since the expected questions are
    // built with the same function.
    QVERIFY(shown.size() <= PlaylistModel::MaxShownChars);
    f.dialogs.expect(
        QStringLiteral("Improper shutdown detected. The current song may have caused an error in the "
                       "program. Remove current song(")
            + shown + QStringLiteral(")?"),
        QStringLiteral("Error!"), B::YesNo, A::Yes);
    f.dialogs.expect(QStringLiteral("Place song(") + shown + QStringLiteral(") on banned list?"),
        QStringLiteral("Error!"), B::YesNo, A::Yes);
    f.core.shutdown->checkAfterCrash();
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    // The whole path of 3 + 100000 + 4 = 100007 characters, not the shortened text, has to reach
    // the file.
    QCOMPARE(readBytes(f.core.state.banFilePath), huge.toUtf8() + QByteArray("\r\n"));
    QCOMPARE(f.core.model.count(), 1);
}

void TestCrashGuard::endRtSavesInOrderAndEnds()
{
    Fixture f;
    // A ban removed in memory reaches the file only through the orderly end.
    f.core.ban->addToBanList(QStringLiteral("/m/gone.mp3"));
    f.core.ban->addToBanList(QStringLiteral("/m/kept.mp3"));
    // Index 0 is gone.mp3, the first one added, so only kept.mp3 is left to be saved.
    f.core.ban->removeAt(0);
    f.core.state.currentListPath = f.core.state.homeFolder + QStringLiteral("Rock.Npl");
    f.core.model.setPaths(sixPaths());
    f.core.state.currentSong = 2;
    // Starts as False, so that the True read later can only come from saveAndEnd.
    f.settings.writeSetting(
        QLatin1String(Keys::Close.section), QLatin1String(Keys::Close.key), QLatin1String(Keys::False));
    QStringList order;
    // The hook runs in the middle of saveAndEnd, so what it reads is what was saved by then. A
    // QCOMPARE that fails here leaves only the lambda, though the test still counts as failed.
    f.core.ui.closeWindows = [&] {
        order << QStringLiteral("close");
        // Everything is on disk before the windows close.
        QCOMPARE(readBytes(f.core.state.banFilePath), QByteArray("/m/kept.mp3\r\n"));
        QCOMPARE(
            f.settings.readSetting(QLatin1String(Keys::Close.section), QLatin1String(Keys::Close.key), {}),
            QStringLiteral("True"));
        QCOMPARE(readBytes(f.core.state.currentListPath), PlaylistFormat::formatList(sixPaths()));
    };
    f.core.ui.endProgram = [&] { order << QStringLiteral("end"); };
    f.core.shutdown->saveAndEnd();
    QCOMPARE(order, (QStringList { "close", "end" }));
    QCOMPARE(f.settings.readSetting(QLatin1String(Keys::List.section), QLatin1String(Keys::List.key), {}),
        f.core.state.currentListPath);
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
}

// The orderly end closes the other windows and then the main window, which lets the
// program's own close through.
void TestCrashGuard::endRtClosesEveryWindow()
{
    Fixture f;
    MainFrm w(f.core);
    w.show();
    w.SubMisc[1]->trigger();
    QVERIFY(w.banFrm());
    QVERIFY(w.banFrm()->isVisible());
    QCOMPARE(w.banFrm()->windowTitle(), QStringLiteral("Ban Controls"));
    bool ended = false;
    f.core.ui.endProgram = [&] { ended = true; };
    f.core.shutdown->saveAndEnd();
    QVERIFY(ended);
    QVERIFY(!w.isVisible());
    // The ban window's object may go only once events run, so this waits for it, while the main
    // window has to be hidden as soon as saveAndEnd returns.
    QTRY_VERIFY(!w.banFrm());
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
}

TARN_TEST_MAIN(TestCrashGuard)
#include "tst_crashguard.moc"
