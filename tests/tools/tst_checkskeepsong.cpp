#include "support/CoreFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "app/LongCommand.h"
#include "playback/SongAdvance.h"
#include "playback/Transport.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistFormat.h"
#include "tools/DuplicateCheck.h"
#include "tools/LengthCheck.h"

#include <QDir>

// Both checks remove entries around the song that plays: afterwards currentSong, the song line, the
// state file and the player name the same song, which plays on (or rests) as it did. Played for
// real, with the playback tick running and each question left open a while as a person would.
namespace {
using A = Dialogs::Answer;
using B = Dialogs::Buttons;

enum class Check { Length, Duplicates };
enum class Play { Playing, Paused, Stopped };

constexpr int Entries = 5;
// Long enough that no song ends while a case runs.
constexpr double LongSeconds = 30;
constexpr double ShortSeconds = 3;
// How far a song plays before the check, and how long each question stays open.
constexpr double PlayedSeconds = 1.0;
constexpr int QuestionOpenMs = 400;

// A list of Entries songs in a folder of the test's own; the entries at removed are what the
// check takes out: short songs for the length check, later copies of the name before them for
// the duplicate check.
QStringList makeList(const QString &dir, Check check, const QList<int> &removed)
{
    const QString longTone = MediaFixtures::tone(MediaFixtures::folder(), "wav", LongSeconds);
    const QString shortTone = MediaFixtures::tone(MediaFixtures::folder(), "wav", ShortSeconds);
    QStringList paths;
    for (int i = 0; i < Entries; ++i) {
        const bool goes = removed.contains(i);
        QString name = QStringLiteral("song%1").arg(i);
        QString folder = dir + QStringLiteral("/a");
        if (goes && check == Check::Duplicates) {
            name = QStringLiteral("song%1").arg(i - 1);
            folder = dir + QStringLiteral("/copy%1").arg(i);
        }
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".wav");
        const QString target = goes && check == Check::Length ? shortTone : longTone;
        if (!QFile::exists(path) && !QFile::link(target, path))
            return {};
        paths << path;
    }
    return paths;
}
} // namespace

class TestChecksKeepSong : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void currentSongStaysInThePlayer_data();
    void currentSongStaysInThePlayer();
};

void TestChecksKeepSong::initTestCase()
{
    QVERIFY(!MediaFixtures::tone(MediaFixtures::folder(), "wav", LongSeconds).isEmpty());
    QVERIFY(!MediaFixtures::tone(MediaFixtures::folder(), "wav", ShortSeconds).isEmpty());
}

void TestChecksKeepSong::currentSongStaysInThePlayer_data()
{
    QTest::addColumn<Check>("check");
    QTest::addColumn<Play>("play");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("removed");
    // The entry (by its place before the check) that is current afterwards.
    QTest::addColumn<int>("after");

    struct Where
    {
        const char *name;
        int current;
        QList<int> removed;
        int after;
    };
    const Where wheres[] = {
        { "above", 2, { 1 }, 2 },
        { "below", 2, { 3 }, 2 },
        { "among", 2, { 1, 3 }, 2 },
        { "itself", 2, { 2 }, 3 },
        { "itself, the last", 4, { 4 }, 3 },
    };
    const std::pair<Check, const char *> checks[]
        = { { Check::Length, "length" }, { Check::Duplicates, "duplicates" } };
    const std::pair<Play, const char *> plays[]
        = { { Play::Playing, "playing" }, { Play::Paused, "paused" }, { Play::Stopped, "stopped" } };
    for (const auto &[check, checkName] : checks)
        for (const Where &w : wheres)
            for (const auto &[play, playName] : plays)
                QTest::addRow("%s, %s removed, %s", checkName, w.name, playName)
                    << check << play << w.current << w.removed << w.after;
}

void TestChecksKeepSong::currentSongStaysInThePlayer()
{
    QFETCH(Check, check);
    QFETCH(Play, play);
    QFETCH(int, current);
    QFETCH(QList<int>, removed);
    QFETCH(int, after);

    CoreFixture f;
    AppState &s = f.core.state;
    s.currentListPath = f.home() + QStringLiteral("Mix.Npl");
    s.banFilePath = f.home() + QStringLiteral("Banned.Ini");
    const QStringList paths = makeList(f.dir.path(), check, removed);
    QCOMPARE(paths.size(), Entries);
    f.core.model.setPaths(paths);
    f.core.playlist->showListCount();
    // The program's own tick runs throughout, as in the real program.
    f.core.advance->enableTick(true);

    // The song is started as a double click starts it.
    f.core.playlist->setCurrent(current);
    f.core.transport->playCurrentEntry();
    QCOMPARE(f.core.player.fileName(), paths[current]);
    if (play != Play::Stopped)
        QTRY_VERIFY_WITH_TIMEOUT(f.core.player.currentPosition() >= PlayedSeconds, 30000);
    if (play == Play::Paused)
        f.core.transport->pressButton(Transport::PauseButton);
    if (play == Play::Stopped)
        f.core.transport->pressButton(Transport::StopButton);
    const double before = f.core.player.currentPosition();
    const int button = play == Play::Playing ? Transport::PlayButton
        : play == Play::Paused               ? Transport::PauseButton
                                             : Transport::StopButton;

    f.dialogs.whileOpen = [](const ScriptedDialogs::Shown &) { QTest::qWait(QuestionOpenMs); };
    if (check == Check::Length) {
        f.dialogs.expect(LengthCheck::firstQuestion(), QStringLiteral("Q?"), B::YesNoCancel, A::No);
        f.dialogs.expect(
            QStringLiteral("Add removed songs to banned list?"), QStringLiteral("Q?"), B::YesNoCancel, A::No);
        f.core.lengthCheck->checkLengths();
    } else {
        f.dialogs.expect(QStringLiteral("Ask Before Removing Songs From Playlist?"),
            QStringLiteral("Auto Remove?"), B::YesNoCancel, A::No);
        f.core.dupCheck->checkForDuplicates();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!f.core.lengthCheck->running() && !f.core.dupCheck->running(), 60000);
    QVERIFY(!f.core.longCommand->running());
    QVERIFY(s.notBusy);
    QCOMPARE(f.dialogs.failures(), QStringList());

    QStringList remaining = paths;
    for (int i = Entries - 1; i >= 0; --i)
        if (removed.contains(i))
            remaining.removeAt(i);
    QCOMPARE(f.core.model.paths(), remaining);
    const QString song = paths[after];
    const int index = int(remaining.indexOf(song));
    const bool replaced = after != current;

    // The list, the song line, the state file and the player on the same song.
    QCOMPARE(s.currentSong, qint16(index));
    QCOMPARE(f.core.display.songLine(),
        QStringLiteral("%1. %2").arg(index + 1).arg(QFileInfo(song).completeBaseName()));
    const auto state = PlaylistFormat::parseState(readBytes(PlaylistFiles::statePath(s.currentListPath)));
    QVERIFY(state);
    QCOMPARE(state->currentSong, qint16(index));
    QCOMPARE(f.core.player.fileName(), song);
    QVERIFY(f.core.player.duration() > LongSeconds - 1);
    QVERIFY(f.core.transport->pressed(button));

    // In the play state it had: from where it was, or the song that took its place from its start.
    const double from = replaced || play == Play::Stopped ? 0 : before;
    const double now = f.core.player.currentPosition();
    if (play == Play::Playing) {
        QVERIFY2(f.core.player.playState() != 0 && f.core.player.playState() != 6,
            qPrintable(QString::number(f.core.player.playState())));
        // The duplicate check lets the song play on meanwhile; the length check rests it.
        QVERIFY2(now >= from - 0.1, qPrintable(QStringLiteral("%1 from %2").arg(now).arg(from)));
        if (check == Check::Length)
            QVERIFY2(now < from + 1.0, qPrintable(QStringLiteral("%1 from %2").arg(now).arg(from)));
        // And it really plays on.
        QTRY_VERIFY_WITH_TIMEOUT(f.core.player.currentPosition() > now + 0.5, 30000);
        QCOMPARE(f.core.player.fileName(), song);
        QCOMPARE(s.currentSong, qint16(index));
    } else {
        QCOMPARE(f.core.player.playState(), 6);
        QVERIFY2(qAbs(now - from) < 0.05, qPrintable(QStringLiteral("%1 from %2").arg(now).arg(from)));
        QTest::qWait(300);
        QVERIFY(qAbs(f.core.player.currentPosition() - from) < 0.05);
    }
    f.core.advance->enableTick(false);
}

TARN_TEST_MAIN(TestChecksKeepSong)
#include "tst_checkskeepsong.moc"
