#include "support/CoreFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "app/SettingsKeys.h"
#include "banlist/BanList.h"
#include "playback/SongAdvance.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "tools/LengthCheck.h"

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
    s.CurList = f.home() + QStringLiteral("Mix.Npl");
    s.BanFile = f.home() + QStringLiteral("Banned.Ini");
    f.core.ban->LdBan();
    f.core.ban->AddToBanList(song("short"));
    f.core.model.setPaths(songs(list));
    s.CurSong = 0;
    f.core.playlist->DoSngNam();
    f.core.playlist->DoCnt();
    const QString caption = f.core.display.caption();
    const QString songLine = f.core.display.songLine();
    // The user's song rests part way in.
    f.core.player.setFileName(song("long"));
    f.core.player.Pause();
    f.core.player.setCurrentPosition(1.5);

    // Where the crash guard would look, each time the next song is about to be measured.
    QStringList stateNames;
    f.settings.setWriteObserver([&](const QString &section, const QString &key, const QString &) {
        if (section != QLatin1String(Keys::ListIndex.section) || key != QLatin1String(Keys::ListIndex.key))
            return;
        const auto state = PlaylistFormat::parseState(readBytes(PlaylistFiles::statePath(s.CurList)));
        stateNames << (state ? QString::number(state->CurSong) : QStringLiteral("none"));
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

    f.core.lengthCheck->ChkLng();

    QCOMPARE(f.dialogs.failures(), QStringList());
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.core.model.paths(), songs(remaining));
    QStringList banned;
    for (const QString &p : s.BanList)
        banned << p;
    QCOMPARE(banned, songs(bannedAfter));
    const QByteArray banFile = readBytes(s.BanFile);
    QCOMPARE(banFile.count(QFile::encodeName(song("short")) + "\r\n"), 1);

    // Everything as before.
    QCOMPARE(s.CurSong, qint16(0));
    QCOMPARE(f.core.display.caption(), caption);
    QCOMPARE(f.core.display.songLine(), songLine);
    QCOMPARE(f.core.display.listCount(), QString::number(remaining.size()));
    QCOMPARE(f.core.player.FileName(), song("long"));
    QCOMPARE(f.core.player.PlayState(), 6);
    QVERIFY(qAbs(f.core.player.CurrentPosition() - 1.5) < 0.05);
    QVERIFY(s.NotBusy);
    QVERIFY(frames);
    QCOMPARE(menus, QList<bool>(7, true));
    QVERIFY(!f.core.advance->tickEnabled());
    // Each song was named in the state file before the next one was taken up.
    if (ban != A::Cancel) {
        QStringList expected { "none" };
        for (int j = 0; j + 1 < list.size(); ++j)
            expected << QString::number(j);
        QCOMPARE(stateNames, expected);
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
    f.core.lengthCheck->ChkLng();
    const bool ticking = f.core.advance->tickEnabled();
    f.core.advance->enableTick(false);
    QVERIFY(ticking);
    QCOMPARE(f.dialogs.failures(), QStringList());
    QCOMPARE(f.core.model.paths(), songs({ "short", "long" }));
    QCOMPARE(windowChanges, 0);
    QVERIFY(f.core.state.NotBusy);
    QCOMPARE(LengthCheck::removeQuestion(QStringLiteral("2. Blue Day"), 3.5),
        QStringLiteral("Remove Song 2. Blue Day of duration 3.5?"));
}

TARN_TEST_MAIN(TestLengthCheck)
#include "tst_lengthcheck.moc"
