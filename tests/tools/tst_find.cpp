/*
 * Tests the search through the song list, both from its window and by a direct call. A test queues
 * the messages it expects, clicks or calls, and then compares the last found row and the
 * playlist's focus. That row lives in the core's find object and not in the window, so a search
 * can go on after the window was closed and opened again. The last test checks that a match leaves
 * the current song, the player and the display as they were.
 */
#include "support/CoreFixture.h"
#include "support/TestMain.h"

#include "playlist/Playlist.h"
#include "tools/FindInList.h"
#include "window/MainFrm.h"
#include "window/Searcher.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
struct Fixture : CoreFixture
{
    Fixture(const QStringList &paths)
    {
        core.state.currentListPath = home() + QStringLiteral("Rock.Npl");
        core.model.setPaths(paths);
    }
    // What the Found! message shows for the entry at row.
    QString found(int row) const
    {
        // The name is read from the model at the time of the call, so the list must be set before
        // a message is queued. Rows count from zero and the message from one: row 2 gives "Found
        // Song :3."
        return QStringLiteral("Found Song :%1. %2")
            .arg(row + 1)
            .arg(Playlist::songName(core.model.path(row)));
    }
    void expectFound(int row) { dialogs.expect(found(row), QStringLiteral("Found!")); }
    void expectFinished() { dialogs.expect(QStringLiteral("Search Finished"), QStringLiteral("Fin")); }
    QString failures() const { return dialogs.report(); }
};

// 25 songs named by letters only; the one at row 4 has a 1 in its folder.
QStringList lettersOnly()
{
    QStringList paths;
    for (int i = 0; i < 25; ++i)
        paths << QStringLiteral("/music/%1 song.mp3").arg(QChar(char16_t('a' + i)));
    paths[4] = QStringLiteral("/music1/e song.mp3");
    return paths;
}
} // namespace

class TestFind : public QObject
{
    Q_OBJECT
private slots:
    void stepsThroughMatches_data();
    void stepsThroughMatches();
    void findStartsAgainAndTheLastFoundRowOutlivesTheWindow();
    void displayAsBeforeAfterAMatch_data();
    void displayAsBeforeAfterAMatch();
};

void TestFind::stepsThroughMatches_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("matches");

    QTest::newRow("letter case ignored")
        << QStringList { "/m/Red.mp3", "/m/Blue Day.mp3", "/m/blues.wav" } << "blue" << QList<int> { 1, 2 };
    QTest::newRow("upper-case text") << QStringList { "/m/Red.mp3", "/m/Blue Day.mp3" } << "BLUE D"
                                     << QList<int> { 1 };
    // The shown number is searched, not the row: 1, 10 to 19 and 21 are rows 0, 9 to 18 and 20.
    // Row 4 is number 5 and matches through its folder /music1.
    QTest::newRow("number is part of the text")
        << lettersOnly() << "1" << QList<int> { 0, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20 };
    // Number, point, blank and path form one text, so the second entry is searched as "2.
    // /m/b.mp3".
    QTest::newRow("across number and path")
        << QStringList { "/m/a.mp3", "/m/b.mp3" } << "2. /m" << QList<int> { 1 };
    QTest::newRow("empty text: every entry")
        << QStringList { "/m/a.mp3", "/m/b.mp3", "/m/c.mp3" } << "" << QList<int> { 0, 1, 2 };
    QTest::newRow("empty list") << QStringList() << "x" << QList<int>();
    QTest::newRow("no match") << QStringList { "/m/a.mp3" } << "zz" << QList<int>();
    // Letter case must be ignored beyond ASCII too, while accents still count.
    QTest::newRow("not in ascii") << QStringList { "/m/Ärger.mp3", "/m/ÉTÉ.mp3" } << "été"
                                  << QList<int> { 1 };
}

void TestFind::stepsThroughMatches()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, text);
    QFETCH(QList<int>, matches);
    Fixture f(paths);
    MainFrm w(f.core);
    w.show();
    w.menus.searchList->trigger();
    Searcher *s = w.findChild<Searcher *>();
    QVERIFY(s);
    QVERIFY(s->isVisible());
    QVERIFY(!s->isModal());
    QCOMPARE(s->windowTitle(), QStringLiteral("Find"));
    s->searchBox->setText(text);
    // "Find Next" before any "Find" starts at the first entry; after "Search Finished" it
    // starts there again.
    for (int round = 0; round < 2; ++round) {
        for (int row : matches)
            f.expectFound(row);
        f.expectFinished();
        // One click more than there are matches: for rows 1 and 2 the clicks leave 1, 2 and then
        // -1, with the finishing message. The -1 is what lets the second round start at the first
        // entry.
        for (int i = 0; i <= matches.size(); ++i) {
            QTest::mouseClick(s->findNextButton, Qt::LeftButton);
            QCOMPARE(f.core.find->lastFoundRow, i < matches.size() ? matches[i] : -1);
            if (i < matches.size())
                QCOMPARE(f.core.playlist->current(), matches[i]);
            QVERIFY(s->searchBox->isEnabled());
        }
        QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    }
}

void TestFind::findStartsAgainAndTheLastFoundRowOutlivesTheWindow()
{
    Fixture f({ "/m/a1.mp3", "/m/b.mp3", "/m/a2.mp3", "/m/a3.mp3" });
    MainFrm w(f.core);
    w.show();
    Searcher *s = Searcher::open(f.core, &w);
    s->searchBox->setText(QStringLiteral("/a"));
    f.expectFound(0);
    f.expectFound(2);
    QTest::mouseClick(s->findButton, Qt::LeftButton);
    QTest::mouseClick(s->findNextButton, Qt::LeftButton);
    // Find goes back to the first match.
    f.expectFound(0);
    QTest::mouseClick(s->findButton, Qt::LeftButton);
    QCOMPARE(f.core.find->lastFoundRow, 0);
    // The main window stays usable while the window is open.
    QVERIFY(w.isEnabled());
    QVERIFY(!QApplication::activeModalWidget());

    QTest::mouseClick(s->closeButton, Qt::LeftButton);
    // The closed window may be destroyed later from the event loop, so the test waits until it is
    // gone; otherwise findChild() below could return the old one.
    QTRY_VERIFY(!w.findChild<Searcher *>());
    w.menus.searchList->trigger();
    s = w.findChild<Searcher *>();
    QVERIFY(s && s->isVisible());
    QVERIFY(s->searchBox->text().isEmpty());
    // A changed text goes on from the last match.
    s->searchBox->setText(QStringLiteral("mp3"));
    // "mp3" is in all four paths. The last match was row 0, so the next one is row 1, although
    // both the window and the text are new.
    f.expectFound(1);
    QTest::mouseClick(s->findNextButton, Qt::LeftButton);
    QCOMPARE(f.core.find->lastFoundRow, 1);
    // Opening again while open shows the same window.
    w.menus.searchList->trigger();
    QCOMPARE(w.findChildren<Searcher *>().size(), 1);
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
}

void TestFind::displayAsBeforeAfterAMatch_data()
{
    QTest::addColumn<int>("curSong");
    QTest::addColumn<int>("match");
    QTest::newRow("another song") << 0 << 2;
    QTest::newRow("the current song") << 2 << 2;
    // -1 stands for no current song, and the list then marks no row as playing.
    QTest::newRow("no current song") << -1 << 2;
}

void TestFind::displayAsBeforeAfterAMatch()
{
    QFETCH(int, curSong);
    QFETCH(int, match);
    Fixture f({ "/m/Red.mp3", "/m/Green.mp3", "/m/Blue Day.mp3" });
    f.core.state.currentSong = qint16(curSong);
    f.core.player.setFileName(QStringLiteral("/m/Red.mp3"));
    f.core.playlist->showCurrentSong();
    // Row 1 gets focus and selection before the search. The match is row 2, so the two can be told
    // apart afterwards.
    f.core.playlist->setCurrent(1);
    const QString caption = f.core.display.caption();
    const QString line = f.core.display.songLine();

    f.expectFound(match);
    // The found song is named, never marked in the list as the one that plays.
    int markedWhileShown = -2;
    // The hook looks at the list while the message is open, since a mark set and taken back would
    // not show later. The starting value -2 is no row of the test data, so it would remain if the
    // hook were not called.
    f.dialogs.whileOpen = [&](const ScriptedDialogs::Shown &) { markedWhileShown = f.core.model.playingRow(); };
    f.core.find->findFirst(QStringLiteral("blue"));
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    QCOMPARE(markedWhileShown, curSong);
    QCOMPARE(f.core.model.playingRow(), curSong);
    QCOMPARE(f.dialogs.shown().first().text, QStringLiteral("Found Song :3. Blue Day"));
    QCOMPARE(f.core.display.caption(), caption);
    QCOMPARE(f.core.display.songLine(), line);
    QCOMPARE(int(f.core.state.currentSong), curSong);
    QCOMPARE(f.core.player.fileName(), QStringLiteral("/m/Red.mp3"));
    QCOMPARE(f.core.model.paths().size(), 3);
    // The match gets the focus; the selection stays.
    QCOMPARE(f.core.playlist->current(), match);
    // The focus moved to row 2, but a command that works on the selection would still act on row
    // 1.
    QCOMPARE(f.core.playlist->selectedRows(), QList<int> { 1 });
}

TARN_TEST_MAIN(TestFind)
#include "tst_find.moc"
