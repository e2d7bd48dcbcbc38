/*
 * Runs the duplicate check on lists of made-up paths and compares what is left. The dialogs are
 * queued first: the opening question, then one question for each copy the check should ask about.
 * The check works from the event loop, so runCheck() starts it and waits until it has ended and
 * released the long command. One test also follows the progress texts and the current song's
 * number.
 */
#include "support/CoreFixture.h"
#include "support/TestMain.h"

#include "app/LongCommand.h"
#include "playlist/Playlist.h"
#include "tools/DuplicateCheck.h"

#include <QSignalSpy>

namespace {
using A = Dialogs::Answer;
using B = Dialogs::Buttons;

// Yes means that each later copy is asked about, No that the copies go without asking, and Cancel
// that the list stays whole.
const QString FirstQuestion = QStringLiteral("Ask Before Removing Songs From Playlist?");

// Eleven songs of different names, with "dup" at positions 2, 7 and 10.
QStringList threeCopies()
{
    QStringList paths;
    for (int i = 0; i < 11; ++i)
        paths << QStringLiteral("/m/%1/%2.mp3")
                     .arg(i)
                     .arg(i == 2 || i == 7 || i == 10 ? QStringLiteral("dup") : QString(QChar(u'a' + i)));
    return paths;
}

// Runs the check to its end; it goes on from the event loop.
void runCheck(CoreFixture &f)
{
    // The spy is set up before the start, because a check that ends at once would otherwise emit
    // its signal unseen.
    QSignalSpy done(f.core.dupCheck.get(), &DuplicateCheck::finished);
    f.core.dupCheck->checkForDuplicates();
    QTRY_VERIFY_WITH_TIMEOUT(!f.core.dupCheck->running(), 30000);
    QCOMPARE(done.size(), 1);
    QVERIFY(!f.core.longCommand->running());
}

QStringList without(QStringList paths, std::initializer_list<int> rows)
{
    QList<int> sorted(rows);
    // Rows are removed from the highest down, so a removal does not shift those still to go: for 2
    // and 7, row 7 goes first. The rows must be distinct and within the list.
    std::sort(sorted.rbegin(), sorted.rend());
    for (int r : sorted)
        paths.removeAt(r);
    return paths;
}
} // namespace

class TestDuplicateCheck : public QObject
{
    Q_OBJECT
private slots:
    void removesLaterCopies_data();
    void removesLaterCopies();
    void progressAndCurrentSong();
};

void TestDuplicateCheck::removesLaterCopies_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<A>("first");
    QTest::addColumn<QStringList>("asked"); // the names asked about, in order
    // One answer for each name in asked; the test reads both by the same index.
    QTest::addColumn<QList<A>>("answers");
    QTest::addColumn<QStringList>("remaining");

    const QStringList twoFolders { "/A/x.mp3", "/B/x.mp3", "/A/y.mp3" };
    QTest::newRow("same name in two folders, No keeps both")
        << twoFolders << A::Yes << QStringList { "x" } << QList<A> { A::No } << twoFolders;
    QTest::newRow("same name in two folders, Yes")
        << twoFolders << A::Yes << QStringList { "x" } << QList<A> { A::Yes } << without(twoFolders, { 1 });
    // Position 10 written as text sorts before 2 and 7: that copy stays.
    QTest::newRow("three copies, without asking")
        << threeCopies() << A::No << QStringList() << QList<A>() << without(threeCopies(), { 2, 7 });
    // The copies are taken in the order 10, 2, 7. The first stays unasked, No keeps 2 and Yes
    // removes 7.
    QTest::newRow("three copies, each asked") << threeCopies() << A::Yes << QStringList { "dup", "dup" }
                                              << QList<A> { A::No, A::Yes } << without(threeCopies(), { 7 });
    // The first and last names agree exactly, yet both stay: Song comes between them and ends the
    // run.
    const QStringList cases { "/a/song.mp3", "/b/Song.mp3", "/c/song.mp3" };
    QTest::newRow("letter case splits a run") << cases << A::No << QStringList() << QList<A>() << cases;
    QTest::newRow("cancel first") << threeCopies() << A::Cancel << QStringList() << QList<A>()
                                  << threeCopies();
    // Cancel also takes back the Yes given before it, so no row may leave the list until the last
    // question is answered.
    QTest::newRow("cancel after yes") << threeCopies() << A::Yes << QStringList { "dup", "dup" }
                                      << QList<A> { A::Yes, A::Cancel } << threeCopies();
    // One song in three formats: the whole extension of the new types is cut, so the names agree.
    const QStringList formats { "/A/x.mp3", "/B/x.flac", "/C/x.opus", "/D/x.flac.txt" };
    // The last path loses just .txt and is named x.flac, so it is no copy of x. The questions are
    // for rows 1 and 2.
    QTest::newRow("one song in three formats, each asked") << formats << A::Yes << QStringList { "x", "x" }
                                                           << QList<A> { A::Yes, A::No } << without(formats, { 1 });
    QTest::newRow("one song in three formats, without asking")
        << formats << A::No << QStringList() << QList<A>() << without(formats, { 1, 2 });
    QTest::newRow("empty list") << QStringList() << A::No << QStringList() << QList<A>() << QStringList();
}

void TestDuplicateCheck::removesLaterCopies()
{
    QFETCH(QStringList, paths);
    QFETCH(A, first);
    QFETCH(QStringList, asked);
    QFETCH(QList<A>, answers);
    QFETCH(QStringList, remaining);
    CoreFixture f;
    f.core.model.setPaths(paths);
    f.dialogs.expect(FirstQuestion, QStringLiteral("Auto Remove?"), B::YesNoCancel, first);
    for (int i = 0; i < asked.size(); ++i)
        f.dialogs.expect(DuplicateCheck::duplicateQuestion(asked[i]), QStringLiteral("Remove?"),
            B::YesNoCancel, answers[i]);
    runCheck(f);
    QCOMPARE(f.dialogs.failures(), QStringList());
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.core.model.paths(), remaining);
    QCOMPARE(f.core.display.listCount(), QString::number(remaining.size()));
}

void TestDuplicateCheck::progressAndCurrentSong()
{
    CoreFixture f;
    f.core.model.setPaths(threeCopies());
    f.core.state.currentSong = 8;
    QSignalSpy texts(&f.core.display, &DisplayState::listCountChanged);
    f.dialogs.expect(FirstQuestion, QStringLiteral("Auto Remove?"), B::YesNoCancel, A::No);
    runCheck(f);
    QStringList shown;
    for (const QList<QVariant> &t : texts)
        shown << t.at(0).toString();
    QVERIFY(shown.contains(QStringLiteral("Wrk-4,5")));
    // Eleven entries make ten pairs of neighbours, from 0,1 to 9,10. The filter for "Wrk-" does
    // not pick up the "Wrking-" texts, which are checked apart.
    QCOMPARE(shown.filter(QStringLiteral("Wrk-")).first(), QStringLiteral("Wrk-0,1"));
    QCOMPARE(shown.filter(QStringLiteral("Wrk-")).last(), QStringLiteral("Wrk-9,10"));
    QCOMPARE(shown.filter(QStringLiteral("Wrking-")).first(), QStringLiteral("Wrking-10"));
    QCOMPARE(shown.last(), QStringLiteral("9"));
    // Two entries above it went: the current song keeps its place by its new number.
    QCOMPARE(f.core.state.currentSong, qint16(6));
    // Rows count from zero and the line from one: row 8 less the two removed is row 6, shown as 7.
    QCOMPARE(f.core.display.songLine(), QStringLiteral("7. i"));
}

TARN_TEST_MAIN(TestDuplicateCheck)
#include "tst_duplicatecheck.moc"
