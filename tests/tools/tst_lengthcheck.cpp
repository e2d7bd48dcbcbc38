#include "support/CoreFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "app/LongCommand.h"
#include "app/SettingsKeys.h"
#include "banlist/BanList.h"
#include "desktop/DesktopSession.h"
#include "desktop/SingleInstance.h"
#include "platform/DurationProbe.h"
#include "playback/SongAdvance.h"
#include "playback/Transport.h"
#include "playlist/ListCommands.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistFormat.h"
#include "session/Shutdown.h"
#include "support/SessionBus.h"
#include "tools/LengthCheck.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
using A = Dialogs::Answer;
using B = Dialogs::Buttons;

const QString Q = QStringLiteral("Q?");
const QString BanQuestion = QStringLiteral("Add removed songs to banned list?");

// The songs the rows are made of, by a short name.
QString song(const QString &name)
{
    const QString d = MediaFixtures::folder();
    if (name == QLatin1String("long"))
        return MediaFixtures::tone(d, "wav", 12);
    if (name == QLatin1String("long mp3"))
        return MediaFixtures::tone(d, "mp3", 11);
    if (name == QLatin1String("ten"))
        return MediaFixtures::tone(d, "wav", 10);
    if (name == QLatin1String("short"))
        return MediaFixtures::tone(d, "wav", 3);
    if (name == QLatin1String("corrupt"))
        return MediaFixtures::corrupt(d);
    return {};
}

// Runs the check to its end; it goes on from the event loop.
void runCheck(CoreFixture &f)
{
    QSignalSpy done(f.core.lengthCheck.get(), &LengthCheck::finished);
    f.core.lengthCheck->checkLengths();
    QTRY_VERIFY_WITH_TIMEOUT(!f.core.lengthCheck->running(), 60000);
    QCOMPARE(done.size(), 1);
    QVERIFY(!f.core.longCommand->running());
}

// count short songs, each a file of its own name, after one long song: a check long enough to be
// caught half way.
QStringList manySongs(const QString &dir, int count)
{
    QStringList paths { song("long") };
    for (int i = 0; i < count; ++i) {
        const QString path = dir + QStringLiteral("/short%1.wav").arg(i, 4, 10, QLatin1Char('0'));
        if (!QFile::link(song("short"), path))
            return {};
        paths << path;
    }
    return paths;
}

// How many rows the check has measured, as the settings tell the crash guard.
int measuredRows(CoreFixture &f)
{
    return f.settings
        .readSetting(QLatin1String(Keys::ListIndex.section), QLatin1String(Keys::ListIndex.key), {})
        .toInt();
}

QStringList songs(const QStringList &names)
{
    QStringList paths;
    for (const QString &n : names)
        paths << song(n);
    return paths;
}
} // namespace

class TestLengthCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void removesShortSongs_data();
    void removesShortSongs();
    void cancelAtTheFirstQuestionChangesNothing();
    void exitStopsTheCheckAndSavesTheListWhole();
    void handOverWaitsForTheCheck();
};

void TestLengthCheck::initTestCase()
{
    for (const char *n : { "long", "long mp3", "ten", "short", "corrupt" })
        QVERIFY2(!song(QLatin1String(n)).isEmpty(), n);
}

void TestLengthCheck::removesShortSongs_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<A>("ask");
    QTest::addColumn<A>("ban");
    // The removal questions in order: "<n>. <name>|<duration>" and the answer.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QList<A>>("answers");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QStringList>("bannedAfter"); // the ban list held "short" before

    const QStringList mixed { "long", "short", "corrupt", "long mp3" };
    QTest::newRow("all long: nothing asked")
        << QStringList { "long", "long mp3", "ten" } << A::Yes << A::Yes << QStringList() << QList<A>()
        << QStringList { "long", "long mp3", "ten" } << QStringList { "short" };
    QTest::newRow("short and corrupt removed")
        << mixed << A::No << A::No << QStringList() << QList<A>() << QStringList { "long", "long mp3" }
        << QStringList { "short" };
    // A song banned already is not written again.
    QTest::newRow("removed and banned once")
        << mixed << A::No << A::Yes << QStringList() << QList<A>() << QStringList { "long", "long mp3" }
        << QStringList { "short", "corrupt" };
    QTest::newRow("asked: Yes, No") << mixed << A::Yes << A::No
                                    << QStringList { "2. tone-3000ms|3", "3. corrupt|0" }
                                    << QList<A> { A::Yes, A::No }
                                    << QStringList { "long", "corrupt", "long mp3" }
                                    << QStringList { "short" };
    QTest::newRow("cancel at the ban question")
        << mixed << A::No << A::Cancel << QStringList() << QList<A>() << mixed << QStringList { "short" };
    QTest::newRow("cancel at a removal")
        << mixed << A::Yes << A::Yes << QStringList { "2. tone-3000ms|3", "3. corrupt|0" }
        << QList<A> { A::Yes, A::Cancel } << mixed << QStringList { "short" };
    QTest::newRow("one short song alone ends empty")
        << QStringList { "short" } << A::No << A::No << QStringList() << QList<A>() << QStringList()
        << QStringList { "short" };
}

void TestLengthCheck::removesShortSongs()
{
    QFETCH(QStringList, list);
    QFETCH(A, ask);
    QFETCH(A, ban);
    QFETCH(QStringList, asked);
    QFETCH(QList<A>, answers);
    QFETCH(QStringList, remaining);
    QFETCH(QStringList, bannedAfter);

    CoreFixture f;
    AppState &s = f.core.state;
    s.currentListPath = f.home() + QStringLiteral("Mix.Npl");
    s.banFilePath = f.home() + QStringLiteral("Banned.Ini");
    f.core.ban->loadBanList();
    f.core.ban->addToBanList(song("short"));
    f.core.model.setPaths(songs(list));
    s.currentSong = 0;
    f.core.playlist->showCurrentSong();
    f.core.playlist->showListCount();
    const QString caption = f.core.display.caption();
    const QString songLine = f.core.display.songLine();
    // The user's song rests part way in.
    f.core.player.setFileName(song("long"));
    f.core.player.pause();
    f.core.player.setCurrentPosition(1.5);

    // Where the crash guard would look, each time the next song is about to be measured.
    QStringList stateNames;
    f.settings.setWriteObserver([&](const QString &section, const QString &key, const QString &) {
        if (section != QLatin1String(Keys::ListIndex.section) || key != QLatin1String(Keys::ListIndex.key))
            return;
        const auto state = PlaylistFormat::parseState(readBytes(PlaylistFiles::statePath(s.currentListPath)));
        stateNames << (state ? QString::number(state->currentSong) : QStringLiteral("none"));
    });
    bool frames = true;
    QList<bool> menus(7, true);
    f.core.ui.showFrames = [&](bool on) { frames = on; };
    f.core.ui.menuVisibility = [&] { return menus; };
    f.core.ui.setMenuVisibility = [&](const QList<bool> &v) { menus = v; };
    QList<bool> hiddenDuringQuestions;
    f.dialogs.expect(LengthCheck::firstQuestion(), Q, B::YesNoCancel, ask);
    f.dialogs.expect(BanQuestion, Q, B::YesNoCancel, ban);
    for (int i = 0; i < asked.size(); ++i) {
        const QStringList parts = asked[i].split(QLatin1Char('|'));
        f.dialogs.expect(
            LengthCheck::removeQuestion(parts[0], parts[1].toDouble()), Q, B::YesNoCancel, answers[i]);
    }

    runCheck(f);

    QCOMPARE(f.dialogs.failures(), QStringList());
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.core.model.paths(), songs(remaining));
    QStringList banned;
    for (const QString &p : s.bannedSongs)
        banned << p;
    QCOMPARE(banned, songs(bannedAfter));
    const QByteArray banFile = readBytes(s.banFilePath);
    QCOMPARE(banFile.count(QFile::encodeName(song("short")) + "\r\n"), 1);

    // Everything as before, the list's mark of the song that plays too.
    QCOMPARE(s.currentSong, qint16(0));
    QCOMPARE(f.core.model.playingRow(), remaining.isEmpty() ? -1 : 0);
    QCOMPARE(f.core.display.caption(), caption);
    // An empty list has no song to name.
    QCOMPARE(f.core.display.songLine(), remaining.isEmpty() ? QString() : songLine);
    QCOMPARE(f.core.display.listCount(), QString::number(remaining.size()));
    if (remaining.isEmpty()) {
        // The current entry went, and no song is left to take its place.
        QCOMPARE(f.core.player.fileName(), QString());
    } else {
        QCOMPARE(f.core.player.fileName(), song("long"));
        QCOMPARE(f.core.player.playState(), 6);
        QVERIFY(qAbs(f.core.player.currentPosition() - 1.5) < 0.05);
    }
    QCOMPARE(f.settings.readSetting(
                 QLatin1String(Keys::ListIndex.section), QLatin1String(Keys::ListIndex.key), {}),
        QStringLiteral("0"));
    QVERIFY(s.notBusy);
    QVERIFY(frames);
    QCOMPARE(menus, QList<bool>(7, true));
    QVERIFY(!f.core.advance->tickEnabled());
    // Each song was named in the state file before the next one was taken up.
    if (ban != A::Cancel) {
        QStringList expected { "none" };
        for (int j = 0; j + 1 < list.size(); ++j)
            expected << QString::number(j);
        // The last write puts the current song back.
        QCOMPARE(stateNames.mid(0, expected.size()), expected);
    }
}

void TestLengthCheck::cancelAtTheFirstQuestionChangesNothing()
{
    CoreFixture f;
    f.core.model.setPaths(songs({ "short", "long" }));
    int windowChanges = 0;
    f.core.ui.showFrames = [&](bool) { ++windowChanges; };
    f.core.ui.setMenuVisibility = [&](const QList<bool> &) { ++windowChanges; };
    f.core.advance->enableTick(true);
    f.dialogs.expect(LengthCheck::firstQuestion(), Q, B::YesNoCancel, A::Cancel);
    runCheck(f);
    const bool ticking = f.core.advance->tickEnabled();
    f.core.advance->enableTick(false);
    QVERIFY(ticking);
    QCOMPARE(f.dialogs.failures(), QStringList());
    QCOMPARE(f.core.model.paths(), songs({ "short", "long" }));
    QCOMPARE(windowChanges, 0);
    QVERIFY(f.core.state.notBusy);
    QCOMPARE(LengthCheck::removeQuestion(QStringLiteral("2. Blue Day"), 3.5),
        QStringLiteral("Remove Song 2. Blue Day of duration 3.5?"));
}

// The tray's Exit (and the desktop's Quit, which runs the same saveAndEnd) half way through a check:
// the program ends at once, with the list saved whole and the current song, the settings and the
// state file as the check found them; the check's last file is let go within the probe's bound.
void TestLengthCheck::exitStopsTheCheckAndSavesTheListWhole()
{
    QTemporaryDir songsDir;
    auto f = std::make_unique<CoreFixture>();
    AppState &s = f->core.state;
    s.currentListPath = f->home() + QStringLiteral("Mix.Npl");
    s.banFilePath = f->home() + QStringLiteral("Banned.Ini");
    const QStringList paths = manySongs(songsDir.path(), 400);
    QCOMPARE(paths.size(), 401);
    f->core.model.setPaths(paths);
    f->core.playlist->showListCount();
    f->core.advance->enableTick(true);
    // The long song plays, part way in.
    f->core.playlist->setCurrent(0);
    f->core.transport->playCurrentEntry();
    QTRY_VERIFY_WITH_TIMEOUT(f->core.player.currentPosition() > 0.5, 30000);
    bool frames = true;
    QList<bool> menus(7, true);
    f->core.ui.showFrames = [&](bool on) { frames = on; };
    f->core.ui.menuVisibility = [&] { return menus; };
    f->core.ui.setMenuVisibility = [&](const QList<bool> &v) { menus = v; };
    bool ended = false;
    f->core.ui.endProgram = [&] { ended = true; };
    f->dialogs.expect(LengthCheck::firstQuestion(), Q, B::YesNoCancel, A::No);
    f->dialogs.expect(BanQuestion, Q, B::YesNoCancel, A::No);

    f->core.lengthCheck->checkLengths();
    const double position = f->core.player.currentPosition();
    QTRY_VERIFY_WITH_TIMEOUT(measuredRows(*f) >= 20, 60000);
    QVERIFY(f->core.lengthCheck->running());
    QVERIFY(!frames);

    QElapsedTimer exit;
    exit.start();
    f->core.shutdown->saveAndEnd();
    const qint64 endRtMs = exit.elapsed();
    QVERIFY(ended);
    QVERIFY2(endRtMs < 1000, qPrintable(QString::number(endRtMs)));
    QVERIFY(!f->core.lengthCheck->running());
    QVERIFY(!f->core.longCommand->running());
    QCOMPARE(f->dialogs.failures(), QStringList());

    // Saved whole, before anything was removed, and everything the check changed put back first.
    QCOMPARE(PlaylistFormat::parseList(readBytes(s.currentListPath)).size(), paths.size());
    QCOMPARE(f->core.model.paths(), paths);
    QCOMPARE(s.currentSong, qint16(0));
    QCOMPARE(measuredRows(*f), 0);
    const auto state = PlaylistFormat::parseState(readBytes(PlaylistFiles::statePath(s.currentListPath)));
    QVERIFY(state);
    QCOMPARE(state->currentSong, qint16(0));
    QVERIFY2(qAbs(state->songPosition.toDouble() - position) < 0.3,
        qPrintable(QStringLiteral("%1, was %2").arg(state->songPosition.toDouble()).arg(position)));
    QVERIFY(frames);
    QCOMPARE(menus, QList<bool>(7, true));
    QCOMPARE(f->settings.readSetting(QStringLiteral("Close"), QStringLiteral("Close"), {}),
        QStringLiteral("True"));

    // The program's end waits for the probe no longer than its bound.
    f.reset();
    QVERIFY2(exit.elapsed() < 1000 + DurationProbe::WaitBoundMs, qPrintable(QString::number(exit.elapsed())));
}

// A second start hands a song over while the check runs: it is taken at once, but added (and
// played, and the window raised) only once the check has ended, so that the check removes the
// rows it measured. An Open window's choice meanwhile is refused with a message.
void TestLengthCheck::handOverWaitsForTheCheck()
{
    QTemporaryDir songsDir;
    QTemporaryDir runtime;
    CoreFixture f;
    AppState &s = f.core.state;
    s.currentListPath = f.home() + QStringLiteral("Mix.Npl");
    s.banFilePath = f.home() + QStringLiteral("Banned.Ini");
    const QStringList paths = manySongs(songsDir.path(), 60);
    f.core.model.setPaths(paths);
    f.core.playlist->showListCount();
    int raised = 0;
    f.core.ui.restoreWindows = [&] { ++raised; };
    SingleInstance first(runtime.path(), QStringLiteral("k"));
    QCOMPARE(first.claim({}), SingleInstance::Outcome::First);
    DesktopSession session(f.core, first, {});
    session.startUpEnded();

    f.dialogs.expect(LengthCheck::firstQuestion(), Q, B::YesNoCancel, A::No);
    f.dialogs.expect(BanQuestion, Q, B::YesNoCancel, A::No);
    f.dialogs.expect(LongCommand::busyMessage(), {}, B::Ok, A::Ok);
    f.core.lengthCheck->checkLengths();
    QTRY_VERIFY_WITH_TIMEOUT(measuredRows(f) >= 5, 60000);

    OpenRequest later;
    later.songs = { song("long mp3") };
    const auto outcome = onOtherThread([&] {
        SingleInstance second(runtime.path(), QStringLiteral("k"));
        return second.claim(later.toBytes(), 30000);
    });
    QCOMPARE(outcome, SingleInstance::Outcome::HandedOver);
    QVERIFY(!f.core.lists->openChosenList(QStringLiteral("Other.Npl")));
    QCOMPARE(s.currentListPath, f.home() + QStringLiteral("Mix.Npl"));
    QVERIFY(f.core.lengthCheck->running());
    QCOMPARE(f.core.model.count(), paths.size());

    QTRY_VERIFY_WITH_TIMEOUT(!f.core.lengthCheck->running(), 120000);
    // The check removed exactly the rows it measured short, then the song came in and plays.
    QTRY_COMPARE_WITH_TIMEOUT(f.core.model.count(), 2, 10000);
    QCOMPARE(f.core.model.paths(), (QStringList { song("long"), song("long mp3") }));
    QCOMPARE(raised, 1);
    QCOMPARE(s.currentSong, qint16(1));
    QCOMPARE(f.core.player.fileName(), song("long mp3"));
    QCOMPARE(f.dialogs.failures(), QStringList());
    QVERIFY(f.dialogs.allShown());
}

TARN_TEST_MAIN(TestLengthCheck)
#include "tst_lengthcheck.moc"
