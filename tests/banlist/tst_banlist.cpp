/*
 * Checks the ban list from its bytes on disk up to the window that edits it. The two BanFormat
 * functions are tested alone; the other tests build a Fixture, put bytes in the ban file, load
 * them through BanList and compare three views of the result: the list in core.state, what find()
 * reports and the bytes in the file. These views may differ on purpose, since empty lines live in
 * memory but not in a saved file, and a removal made through mayAdd waits for a later save.
 * Questions and messages go through scripted dialogs, so expected ones are set up before the call
 * that raises them.
 */
#include "support/CoreFixture.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "banlist/BanList.h"
#include "platform/GstMediaPlayer.h"
#include "platform/PathCodec.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "session/Core.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"
#include "window/BanFrm.h"

#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>

namespace {
using A = Dialogs::Answer;
using B = Dialogs::Buttons;

// A Core in a fresh home folder, its ban file named as start-up names it.
struct Fixture : CoreFixture
{
    // The name is joined on without a separator, so homeFolder has to end in one for the file to
    // lie inside it.
    Fixture() { core.state.banFilePath = core.state.homeFolder + QStringLiteral("Banned.Ini"); }
    BanList &ban() { return *core.ban; }
    QString file() const { return core.state.banFilePath; }
    void load(const QByteArray &bytes)
    {
        // The bytes must be on disk before the load, because loadBanList takes the list from the
        // file and not from an argument.
        writeBytes(file(), bytes);
        ban().loadBanList();
    }
};

// The rows in display order. The tests compare them with positions in the list, so an empty entry
// must show up here as an empty string.
QStringList shownLines(const BanFrm &w)
{
    QStringList lines;
    for (int i = 0; i < w.List1->count(); ++i)
        lines << w.List1->item(i)->text();
    return lines;
}

void selectRows(BanFrm &w, const QList<int> &rows)
{
    // Clearing first makes the given rows the whole selection, whatever was selected before; an
    // empty list leaves nothing selected.
    w.List1->clearSelection();
    for (int r : rows)
        w.List1->item(r)->setSelected(true);
}
} // namespace

// Qt Test runs a slot once for each row of the slot of the same name ending in _data. Tests that
// touch a file make their own Fixture, so no ban list carries over from one row or test to the
// next.
class TestBanList : public QObject
{
    Q_OBJECT
private slots:
    void parseAndFormat_data();
    void parseAndFormat();
    void firstStartWithoutBanFile();
    void emptyLineShownThenDroppedBySave();
    void removeEntriesInTheWindow_data();
    void removeEntriesInTheWindow();
    void addToBanListWritesOnceAndComparesExactly();
    void appendAfterLastLineWithoutLineEnd();
    void chkBanFlags_data();
    void chkBanFlags();
    void indexFollowsEveryChange();
    void largeBanFileLoads();
    void unreadableBanFileIsNotOverwritten();
};

void TestBanList::parseAndFormat_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    // What format() gives for the entries. It differs from the input where line ends are
    // normalised or empty lines dropped.
    QTest::addColumn<QByteArray>("saved");
    // CR LF counts as one line end, and the one after the last path does not open a further, empty
    // entry.
    QTest::newRow("crlf") << QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n") << QStringList { "/m/a.mp3", "/m/b.mp3" }
                          << QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n");
    // A lone LF and a lone CR each end a line. Saving writes CR LF throughout and also ends the
    // last line, which had no end.
    QTest::newRow("lf, cr, last line without end")
        << QByteArray("/a\n/b\r/c") << QStringList { "/a", "/b", "/c" } << QByteArray("/a\r\n/b\r\n/c\r\n");
    // After /a come three line ends, CR LF, CR LF and LF: the first closes /a, and the other two
    // each close an empty line, hence two empty entries.
    QTest::newRow("empty lines kept in memory, dropped on save")
        << QByteArray("/a\r\n\r\n\n/b\r\n") << QStringList { "/a", "", "", "/b" }
        << QByteArray("/a\r\n/b\r\n");
    QTest::newRow("blanks are part of the path")
        << QByteArray(" /a \r\n") << QStringList { " /a " } << QByteArray(" /a \r\n");
    // No bytes mean no entries, not one empty entry.
    QTest::newRow("empty file") << QByteArray() << QStringList {} << QByteArray();
    // A name that is not valid UTF-8 comes back byte for byte.
    QTest::newRow("undecodable bytes")
        << QByteArray("/m/caf\xe9.mp3\r\n") << QStringList { PathCodec::decodePath("/m/caf\xe9.mp3") }
        << QByteArray("/m/caf\xe9.mp3\r\n");
}

void TestBanList::parseAndFormat()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, saved);
    // format() is given the expected entries and not the result of parse(), so a mistake in one
    // cannot cancel out a mistake in the other.
    QCOMPARE(BanFormat::parse(bytes), entries);
    QCOMPARE(BanFormat::format(entries), saved);
}

void TestBanList::firstStartWithoutBanFile()
{
    Fixture f;
    QVERIFY(!QFile::exists(f.file()));
    // Loading creates the missing file, empty, and reports nothing to the user.
    f.ban().loadBanList();
    QVERIFY(QFile::exists(f.file()));
    QCOMPARE(readBytes(f.file()), QByteArray());
    // lastBanIndex() is the position of the last entry and not a count, so an empty list gives -1.
    QCOMPARE(f.ban().lastBanIndex(), -1);
    BanFrm w(f.core);
    QCOMPARE(w.windowTitle(), QStringLiteral("Ban Controls"));
    QCOMPARE(w.List1->count(), 0);
    QVERIFY(f.dialogs.failures().isEmpty());
}

void TestBanList::emptyLineShownThenDroppedBySave()
{
    Fixture f;
    f.load("/m/a.mp3\r\n\r\n/m/b.mp3\r\n");
    // Three lines take positions 0 to 2; the empty one in the middle keeps its place, so rows in
    // the window match positions in the list.
    QCOMPARE(f.ban().lastBanIndex(), 2);
    BanFrm w(f.core);
    QCOMPARE(shownLines(w), (QStringList { "/m/a.mp3", "", "/m/b.mp3" }));
    f.ban().saveBanList();
    QCOMPARE(readBytes(f.file()), QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n"));
    QVERIFY(f.dialogs.failures().isEmpty());
}

void TestBanList::removeEntriesInTheWindow_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("shownAfter");
    // Compared with lastBanIndex(), so it is one less than the number of rows shown: 3 for the
    // four rows left of six.
    QTest::addColumn<int>("banCount");
    QTest::addColumn<QByteArray>("fileAfter");
    // The only entry: position 0 stays in use, empty.
    QTest::newRow("the only entry") << QByteArray("/a\r\n") << QList<int> { 0 } << QStringList { "" } << 0
                                    << QByteArray();
    // The second and the last of six: the last goes first, then the (new) last fills position 1.
    QTest::newRow("second and last of six")
        << QByteArray("/a\r\n/b\r\n/c\r\n/d\r\n/e\r\n/f\r\n") << QList<int> { 1, 5 }
        << QStringList { "/a", "/e", "/c", "/d" } << 3 << QByteArray("/a\r\n/e\r\n/c\r\n/d\r\n");
    // Going from the highest position down, /d fills position 1 to give /a /d /c, then /c fills
    // position 0 to give /c /d. Going upwards would use position 1 after the list had already
    // changed.
    QTest::newRow("first and second of four")
        << QByteArray("/a\r\n/b\r\n/c\r\n/d\r\n") << QList<int> { 0, 1 } << QStringList { "/c", "/d" } << 1
        << QByteArray("/c\r\n/d\r\n");
    QTest::newRow("nothing selected") << QByteArray("/a\r\n/b\r\n") << QList<int> {}
                                      << QStringList { "/a", "/b" } << 1 << QByteArray("/a\r\n/b\r\n");
}

void TestBanList::removeEntriesInTheWindow()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, shownAfter);
    QFETCH(int, banCount);
    QFETCH(QByteArray, fileAfter);
    Fixture f;
    f.load(file);
    BanFrm w(f.core);
    // The window has to be visible before the clicks; otherwise the check after the close button
    // would hold without the button doing anything.
    w.show();
    selectRows(w, selected);
    QTest::mouseClick(w.removeButton, Qt::LeftButton);
    QCOMPARE(shownLines(w), shownAfter);
    QCOMPARE(f.ban().lastBanIndex(), banCount);
    // The file is read right after the click with no call to saveBanList() here, so removing in
    // the window must write the file itself.
    QCOMPARE(readBytes(f.file()), fileAfter);
    // Looks up removed, untouched and moved paths alike. In the row with six entries /e moves from
    // position 4 to 1 and must still be found, while /b and /f must be gone.
    for (const char *p : { "/a", "/b", "/c", "/d", "/e", "/f" })
        QCOMPARE(f.ban().find(QLatin1String(p)) >= 0, shownAfter.contains(QLatin1String(p)));
    QTest::mouseClick(w.closeButton, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QVERIFY(f.dialogs.failures().isEmpty());
}

void TestBanList::addToBanListWritesOnceAndComparesExactly()
{
    Fixture f;
    f.load("/M/A.mp3\r\n");
    // The path is on the list already, so neither the file nor the last position may change.
    f.ban().addToBanList(QStringLiteral("/M/A.mp3"));
    QCOMPARE(readBytes(f.file()), QByteArray("/M/A.mp3\r\n"));
    QCOMPARE(f.ban().lastBanIndex(), 0);
    // Letter case counts: the lower-case path is another song.
    QVERIFY(f.ban().mayAdd(QStringLiteral("/M/a.mp3")));
    f.ban().addToBanList(QStringLiteral("/M/a.mp3"));
    QCOMPARE(readBytes(f.file()), QByteArray("/M/A.mp3\r\n/M/a.mp3\r\n"));
    QCOMPARE(f.core.state.bannedSongs, (QStringList { "/M/A.mp3", "/M/a.mp3" }));
    QVERIFY(!f.ban().mayAdd(QStringLiteral("/M/a.mp3")));
    // A name with a line break would be two lines naming two other songs: it is left out.
    f.ban().addToBanList(QStringLiteral("/M/b.mp3\n/M/c.mp3"));
    // A name with a line break drops out alone: the next path in the same call is still added,
    // both in memory and in the file.
    f.ban().appendUnchecked({ QStringLiteral("/M/d\r.mp3"), QStringLiteral("/M/e.mp3") });
    QCOMPARE(readBytes(f.file()), QByteArray("/M/A.mp3\r\n/M/a.mp3\r\n/M/e.mp3\r\n"));
    QCOMPARE(f.core.state.bannedSongs, (QStringList { "/M/A.mp3", "/M/a.mp3", "/M/e.mp3" }));
    // mayAdd() refused a banned song above, and with neither flag set by this test it did so
    // without a question.
    QVERIFY(f.dialogs.shown().isEmpty());
}

void TestBanList::appendAfterLastLineWithoutLineEnd()
{
    Fixture f;
    f.load("/m/a.mp3");
    f.ban().addToBanList(QStringLiteral("/m/b.mp3"));
    // The new path gets a line of its own instead of running into the last one.
    QCOMPARE(readBytes(f.file()), QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n"));
    // Reading the file again shows that it holds the same two entries as memory did, with no
    // joined or empty line between them.
    f.ban().loadBanList();
    QCOMPARE(f.core.state.bannedSongs, (QStringList { "/m/a.mp3", "/m/b.mp3" }));
}

void TestBanList::chkBanFlags_data()
{
    QTest::addColumn<bool>("banned");
    QTest::addColumn<bool>("askBanned");
    QTest::addColumn<bool>("autoAdd");
    // Also sets how many questions are expected: an empty list means that none may be asked.
    QTest::addColumn<QList<A>>("answers"); // to the questions, in order
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("stillBanned");
    // Both flags are on, yet a song that is not on the list raises no question.
    QTest::newRow("not banned, no question") << false << true << true << QList<A> {} << true << false;
    QTest::newRow("banned, no flags: refused silently")
        << true << false << false << QList<A> {} << false << true;
    QTest::newRow("ask: No keeps it out") << true << true << false << QList<A> { A::No } << false << true;
    QTest::newRow("ask: Yes, keep banned")
        << true << true << false << QList<A> { A::Yes, A::No } << true << true;
    QTest::newRow("ask: Yes, unban") << true << true << false << QList<A> { A::Yes, A::Yes } << true << false;
    // The single No answers the first question and refuses the song. In the next row, with
    // addBannedWithoutAsking alone, the same No answers the second question and merely keeps the
    // ban.
    QTest::newRow("ask wins over auto: No") << true << true << true << QList<A> { A::No } << false << true;
    QTest::newRow("auto: keep banned") << true << false << true << QList<A> { A::No } << true << true;
    QTest::newRow("auto: unban") << true << false << true << QList<A> { A::Yes } << true << false;
}

void TestBanList::chkBanFlags()
{
    QFETCH(bool, banned);
    QFETCH(bool, askBanned);
    QFETCH(bool, autoAdd);
    QFETCH(QList<A>, answers);
    QFETCH(bool, allowed);
    QFETCH(bool, stillBanned);
    Fixture f;
    const QString song = QStringLiteral("/m/b.mp3");
    // The song sits between two others, so unbanning it at position 1 moves /m/c.mp3 there from
    // position 2.
    f.load(banned ? "/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n" : "/m/a.mp3\r\n/m/c.mp3\r\n");
    f.core.state.askBeforeAddingBanned = askBanned;
    f.core.state.addBannedWithoutAsking = autoAdd;
    const QStringList questions = {
        QStringLiteral("Song (/m/b.mp3) is on banned list, still add it?"),
        QStringLiteral("Adding song (/m/b.mp3) remove it from the banned list?"),
    };
    // With askBeforeAddingBanned the first question comes first; addBannedWithoutAsking alone goes to the second.
    for (int i = 0; i < answers.size(); ++i)
        f.dialogs.expect(questions[askBanned ? i : i + 1], QStringLiteral("Add?"), B::YesNo, answers[i]);
    // The dialogs are scripted before this call because mayAdd() needs the answers to decide what
    // it returns.
    QCOMPARE(f.ban().mayAdd(song), allowed);
    QCOMPARE(f.ban().find(song) >= 0, stillBanned);
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    // A removal changes memory only; the file follows at the next save.
    if (banned && !stillBanned) {
        QCOMPARE(f.core.state.bannedSongs, (QStringList { "/m/a.mp3", "/m/c.mp3" }));
        QCOMPARE(readBytes(f.file()), QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n"));
    }
}

// The position index against a plain search, through loads, removals, duplicate appends and
// the removal of the only entry.
void TestBanList::indexFollowsEveryChange()
{
    Fixture f;
    f.load("/x\r\n/y\r\n/x\r\n\r\n/z\r\n");
    // A fixed seed gives the same sequence of steps on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    // /w is not in the file and so starts out missing. Five values over 2000 steps make duplicates
    // common, where find() must give the first position, as indexOf() does, or -1 for none.
    const QStringList pool = { "/x", "/y", "/z", "/w", "" };
    for (int step = 0; step < 2000; ++step) {
        // A reference to the live list, so its size is read before the change that uses it. A step
        // whose condition fails changes nothing but is still checked.
        const QStringList &list = f.core.state.bannedSongs;
        const int op = rng.bounded(3);
        if (op == 0 && !list.isEmpty())
            f.ban().removeAt(rng.bounded(int(list.size())));
        else if (op == 1)
            f.ban().appendUnchecked({ pool[rng.bounded(int(pool.size()))] });
        else if (list.size() > 6)
            f.ban().removeEntries({ 0, int(list.size()) - 1 });
        for (const QString &p : pool)
            QCOMPARE(f.ban().find(p), int(f.core.state.bannedSongs.indexOf(p)));
    }
}

void TestBanList::largeBanFileLoads()
{
    Fixture f;
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += "/music/banned song " + QByteArray::number(i) + ".mp3\r\n";
    f.load(bytes);
    // 100000 lines, numbered from 0, so the last position equals the number in the last name.
    QCOMPARE(f.ban().lastBanIndex(), 99999);
    QCOMPARE(f.ban().find(QStringLiteral("/music/banned song 99999.mp3")), 99999);
    QVERIFY(!f.ban().mayAdd(QStringLiteral("/music/banned song 40000.mp3")));
    f.ban().saveBanList();
    // The file comes back byte for byte because it has no empty lines and already uses CR LF.
    QCOMPARE(readBytes(f.file()), bytes);
}

void TestBanList::unreadableBanFileIsNotOverwritten()
{
    Fixture f;
    // A folder where the file should be: it exists and cannot be read as a file.
    QVERIFY(QDir().mkpath(f.file()));
    // The file inside makes the folder non-empty, and its survival shows that the save did not
    // replace the folder.
    QFile keep(f.file() + QStringLiteral("/keep"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    f.dialogs.expect(
        QStringLiteral("The ban file (%1) cannot be read: Is a directory.\r\nThe ban list starts empty.")
            .arg(f.file()));
    f.ban().loadBanList();
    // The failed load still leaves a usable, empty list. Saving that list must not touch what is
    // at the path.
    QCOMPARE(f.ban().lastBanIndex(), -1);
    f.ban().saveBanList();
    QVERIFY(QFile::exists(keep.fileName()));
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
}

TARN_TEST_MAIN(TestBanList)
#include "tst_banlist.moc"
