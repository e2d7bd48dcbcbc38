/*
 * Checks how playlist entries are put in order: the keys for sorting by name, the move buttons,
 * and the sort and shuffle of a whole list. Most lists are made-up paths with the starting index
 * in the file name, so a result can be read back as a list of original indexes. The key tests call
 * the sorting functions directly, while the rest go through the core's reorder object, once by
 * mouse clicks on a real window. The shuffle is compared with a plain draw made from a second
 * generator with the same seed. Besides the order, the tests follow what depends on it: the
 * current song, the selection, the song line and the list count.
 */
#include "support/CoreFixture.h"
#include "support/TestMain.h"

#include "platform/Random.h"
#include "playlist/Playlist.h"
#include "tools/Alpha.h"
#include "tools/Reorder.h"
#include "window/MainFrm.h"

#include <QListView>
#include <QPushButton>

namespace {
// A key's position is the index its path had before sorting, so the result reads "which old entry
// now stands here". { 1, 0, 2 } means that the first two changed places.
QList<int> positions(const QList<SortKey> &keys)
{
    QList<int> p;
    for (const SortKey &k : keys)
        p << k.position;
    return p;
}

// A list of count songs under /m/ named "s<position>.mp3", with the given paths put in.
QStringList listWith(int count, const QList<QPair<int, QString>> &at)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("/m/s%1.mp3").arg(i);
    // The given paths replace songs and do not push them down, so the list keeps its length and
    // each position must lie from 0 to count - 1.
    for (const auto &[pos, path] : at)
        paths[pos] = path;
    return paths;
}
// count songs "/m/<i>.mp3", currentSong and the selected rows as given.
struct Fixture : CoreFixture
{
    void setList(int count, int curSong, const QList<int> &selected)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << QStringLiteral("/m/%1.mp3").arg(i);
        // The model is filled before the selection is made, because the rows to select are looked
        // up in it.
        core.model.setPaths(paths);
        // The index is narrowed to 16 bits, so it must not exceed 32767.
        core.state.currentSong = qint16(curSong);
        core.selection.clear();
        for (int r : selected)
            core.selection.select(core.model.index(r), QItemSelectionModel::Select);
    }
    // The original index of every entry, in view order; checks each entry's number too.
    QList<int> order() const
    {
        QList<int> o;
        for (int i = 0; i < core.model.count(); ++i) {
            // At row 2 the text "3. /m/7.mp3" loses the prefix "3. /m/" and the four characters
            // ".mp3", which leaves 7. If the shown number does not fit the row, the entry becomes
            // -1, which matches no expected order.
            const QString e = core.model.entryText(i);
            const QString number = QString::number(i + 1) + QStringLiteral(". /m/");
            o << (e.startsWith(number) ? e.mid(number.size()).chopped(4).toInt() : -1);
        }
        return o;
    }
    QString failures() const { return dialogs.failures().join(QLatin1Char('\n')); }
};

// As an expected order this says that nothing moved. For 0 it is an empty list.
QList<int> identity(int n)
{
    QList<int> o;
    for (int i = 0; i < n; ++i)
        o << i;
    return o;
}

// The draw as a plain reading of it: take entry int(n * r) out of what is left, n times.
QStringList drawnAsWritten(QStringList left, Random &random)
{
    QStringList out;
    while (!left.isEmpty()) {
        // The cut rounds down: with 5 entries left and a draw of 0.5, 2.5 gives entry 2. The draw
        // must stay below 1, or the index would fall past the end.
        const int k = int(left.size() * double(random.next()));
        // takeAt closes the gap, so the remaining entries keep their order. Swapping the last
        // entry into the gap instead would give another shuffle from the same numbers.
        out << left.takeAt(k);
    }
    return out;
}
} // namespace

class TestReorder : public QObject
{
    Q_OBJECT
private slots:
    void alphaOrder_data();
    void alphaOrder();
    void alphaKeyParts();
    void moves_data();
    void moves();
    void movesKeepMovingTheSameEntry();
    void sortSongs();
    void sortAndShuffleSmallLists_data();
    void sortAndShuffleSmallLists();
    void shuffleFollowsTheGenerator();
};

void TestReorder::alphaOrder_data()
{
    QTest::addColumn<QStringList>("paths");
    // The old indexes in their new order, as positions() reads them from the keys.
    QTest::addColumn<QList<int>>("order");

    QTest::newRow("empty") << QStringList() << QList<int>();
    QTest::newRow("one") << QStringList { "/m/only.mp3" } << QList<int> { 0 };
    QTest::newRow("letter case does not count")
        << QStringList { "/m/B.mp3", "/m/a.mp3", "/m/C.wav" } << QList<int> { 1, 0, 2 };
    // Only the file name counts: apple, Mango, zebra. Sorted by whole path, /a/zebra.mp3 would
    // come first.
    QTest::newRow("folders ignored") << QStringList { "/a/zebra.mp3", "/z/apple.mp3", "/m/Mango.mid" }
                                     << QList<int> { 1, 2, 0 };
    // Equal names follow their old positions compared as text.
    QTest::newRow("same name: 10 before 2")
        << listWith(11, { { 2, "/one/Blue Day.mp3" }, { 10, "/two/Blue Day.mp3" } })
        << QList<int> { 10, 2, 0, 1, 3, 4, 5, 6, 7, 8, 9 };
    // If letter case split the names, SONG.wav would move ahead of song.mp3. As one name, the
    // three fall back on their positions 0, 1, 2.
    QTest::newRow("same name in any case is one run")
        << QStringList { "/x/song.mp3", "/y/SONG.wav", "/z/Song.mp3" } << QList<int> { 0, 1, 2 };
    // The two songs named "a" keep their old order. With the extension in the key, a.mp3 would go
    // before a.wav.
    QTest::newRow("extension not part of the name")
        << QStringList { "/m/b.mp3", "/m/a.wav", "/m/a.mp3" } << QList<int> { 1, 2, 0 };
    // The name marker follows the name: a blank (below '#') sorts a longer name first.
    QTest::newRow("name is a prefix of another")
        << QStringList { "/m/Blue.mp3", "/m/Blue Day.mp3", "/m/Bluebird.mp3" } << QList<int> { 1, 0, 2 };
    // The whole extension of the types beyond the five: the same song in two formats is one name.
    QTest::newRow("long extensions not part of the name")
        << QStringList { "/m/b.flac", "/m/B.mp3", "/m/a.opus", "/m/a b.aiff" } << QList<int> { 3, 2, 0, 1 };
    // Cut by four, "Blue.wv" would sort as "Blu", before "Blue Da".
    QTest::newRow("two-letter extensions not part of the name")
        << QStringList { "/m/Blue Day.au", "/m/Blue.wv" } << QList<int> { 0, 1 };
}

void TestReorder::alphaOrder()
{
    QFETCH(QStringList, paths);
    QFETCH(QList<int>, order);
    const QList<SortKey> keys = Alpha(paths);
    QCOMPARE(positions(keys), order);
    // sortOrder has to agree with the positions in the keys from Alpha for the same paths.
    QCOMPARE(sortOrder(paths), order);
    for (const SortKey &k : keys)
        QCOMPARE(k.path, paths.at(k.position));
}

void TestReorder::alphaKeyParts()
{
    // The key's text is the name, a marker, the position, the mirrored marker and the path.
    // Comparing whole texts therefore orders by name first and by the position's digits next,
    // which is why 10 comes before 2.
    const SortKey k = SortKeys::makeKey(QStringLiteral("/Music/Blue Day.mp3"), 6);
    QCOMPARE(k.text, QStringLiteral("Blue Day#$%&*6*&%$#/Music/Blue Day.mp3"));
    QCOMPARE(k.name, QStringLiteral("Blue Day"));
    QCOMPARE(k.position, 6);
    QCOMPARE(k.path, QStringLiteral("/Music/Blue Day.mp3"));

    // A path holding the markers and blanks at its ends stays exact in its parts.
    const QString odd = QStringLiteral("/m/a*&%$#b#$%&*c.mp3 ");
    // The parts are kept beside the text, so markers inside a name cannot confuse them. Because of
    // the blank at the end, ".mp3 " is not a known extension: the last four characters "mp3 " are
    // cut and the dot stays.
    const SortKey o = SortKeys::makeKey(odd, 12);
    QCOMPARE(o.name, QStringLiteral("a*&%$#b#$%&*c."));
    QCOMPARE(o.path, odd);
    QCOMPARE(o.text, o.name + "#$%&*12*&%$#" + odd);

    // Too short to lose an extension: kept whole.
    QCOMPARE(SortKeys::sortName(QStringLiteral("/m/abc")), QStringLiteral("abc"));
    // Five characters lose four and leave one, even though this name has no dot at all.
    QCOMPARE(SortKeys::sortName(QStringLiteral("/m/abcde")), QStringLiteral("a"));
    // The song types beyond the five lose their whole extension, the five and the rest four.
    QCOMPARE(SortKeys::sortName(QStringLiteral("/m/Blue Day.flac")), QStringLiteral("Blue Day"));
    // The extension is recognized in any letter case.
    QCOMPARE(SortKeys::sortName(QStringLiteral("/m/Blue Day.OPUS")), QStringLiteral("Blue Day"));
    // Here only three characters go. A cut by four would leave "Blue Da".
    QCOMPARE(SortKeys::sortName(QStringLiteral("/m/Blue Day.au")), QStringLiteral("Blue Day"));
    // "jpeg" is no song type, so just four characters are cut and the dot stays in the name.
    QCOMPARE(SortKeys::sortName(QStringLiteral("/m/Blue Day.jpeg")), QStringLiteral("Blue Day."));
    // Taking the extension off would leave an empty name, so the whole of it is kept.
    QCOMPARE(SortKeys::sortName(QStringLiteral("/m/.flac")), QStringLiteral(".flac"));
}

void TestReorder::moves_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("curSong");
    QTest::addColumn<QList<int>>("order");
    // The row of the one selected entry after the move, or -1 for no selection, or -2 for the
    // selection left as it was.
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<int>("curSongAfter");

    using R = Reorder;
    // The two orders in which nothing has moved.
    const QList<int> five = identity(5);
    const QList<int> ten = identity(10);
    // Nothing or more than one selected: nothing moves and the selection stays as it was.
    QTest::newRow("none selected") << 5 << QList<int>() << int(R::DownOne) << 0 << five << -1 << 0;
    // The move is refused as a whole: neither of the two entries goes to the top, and both stay
    // selected.
    QTest::newRow("two selected") << 5 << QList<int> { 1, 2 } << int(R::ToTop) << 0 << five << -2 << 0;

    QTest::newRow("top: first") << 5 << QList<int> { 0 } << int(R::ToTop) << 4 << five << 0 << 4;
    QTest::newRow("top: last") << 5 << QList<int> { 4 } << int(R::ToTop) << 4 << QList<int> { 4, 0, 1, 2, 3 }
                               << 0 << 0;
    // Row 5 has exactly five entries above it and lands on row 0. The current song at 9 lies below
    // the moved stretch and keeps its index.
    QTest::newRow("up 5: at 5") << 10 << QList<int> { 5 } << int(R::Up5) << 9
                                << QList<int> { 5, 0, 1, 2, 3, 4, 6, 7, 8, 9 } << 0 << 9;
    // With only four entries above, the button does nothing; it does not go as far as it can.
    QTest::newRow("up 5: at 4") << 10 << QList<int> { 4 } << int(R::Up5) << 0 << ten << 4 << 0;
    QTest::newRow("up 5: last") << 10 << QList<int> { 9 } << int(R::Up5) << 0
                                << QList<int> { 0, 1, 2, 3, 9, 4, 5, 6, 7, 8 } << 4 << 0;
    QTest::newRow("up 5: first") << 10 << QList<int> { 0 } << int(R::Up5) << 9 << ten << 0 << 9;
    QTest::newRow("up one: first") << 5 << QList<int> { 0 } << int(R::UpOne) << 4 << five << 0 << 4;
    QTest::newRow("up one: last") << 5 << QList<int> { 4 } << int(R::UpOne) << 0
                                  << QList<int> { 0, 1, 2, 4, 3 } << 3 << 0;
    QTest::newRow("down one: first") << 5 << QList<int> { 0 } << int(R::DownOne) << 4
                                     << QList<int> { 1, 0, 2, 3, 4 } << 1 << 4;
    QTest::newRow("down one: last") << 5 << QList<int> { 4 } << int(R::DownOne) << 0 << five << 4 << 0;
    // Six entries lie below row 3, so it moves to row 8 and rows 4 to 8 each go up by one.
    QTest::newRow("down 5: at 3 of 10") << 10 << QList<int> { 3 } << int(R::Down5) << 0
                                        << QList<int> { 0, 1, 2, 4, 5, 6, 7, 8, 3, 9 } << 8 << 0;
    // Exactly five below is not enough.
    QTest::newRow("down 5: at 4 of 10") << 10 << QList<int> { 4 } << int(R::Down5) << 0 << ten << 4 << 0;
    QTest::newRow("down 5: first") << 10 << QList<int> { 0 } << int(R::Down5) << 9
                                   << QList<int> { 1, 2, 3, 4, 5, 0, 6, 7, 8, 9 } << 5 << 9;
    QTest::newRow("down 5: last") << 10 << QList<int> { 9 } << int(R::Down5) << 0 << ten << 9 << 0;
    // Taking row 0 out from above the current song shifts that song from index 4 to 3.
    QTest::newRow("bottom: first") << 5 << QList<int> { 0 } << int(R::ToBottom) << 4
                                   << QList<int> { 1, 2, 3, 4, 0 } << 4 << 3;
    QTest::newRow("bottom: last") << 5 << QList<int> { 4 } << int(R::ToBottom) << 0 << five << 4 << 0;
    QTest::newRow("one entry") << 1 << QList<int> { 0 } << int(R::ToBottom) << 0 << QList<int> { 0 } << 0
                               << 0;

    // The current song follows.
    QTest::newRow("current moved itself")
        << 5 << QList<int> { 4 } << int(R::ToTop) << 4 << QList<int> { 4, 0, 1, 2, 3 } << 0 << 0;
    // The same shift with the current song in the middle: index 2 becomes 1 once the entry above
    // it has gone to the bottom.
    QTest::newRow("from above to below")
        << 5 << QList<int> { 0 } << int(R::ToBottom) << 2 << QList<int> { 1, 2, 3, 4, 0 } << 4 << 1;
    // The moved entry takes index 2, which the current song held, so the song goes to 1. Leaving
    // the index alone would make the moved entry the current one.
    QTest::newRow("onto the current from above")
        << 5 << QList<int> { 1 } << int(R::DownOne) << 2 << QList<int> { 0, 2, 1, 3, 4 } << 2 << 1;
    // The opposite case: an entry put in above the current song pushes it from 2 to 3.
    QTest::newRow("from below to above")
        << 5 << QList<int> { 4 } << int(R::ToTop) << 2 << QList<int> { 4, 0, 1, 2, 3 } << 0 << 3;
    // Rows 1 and 2 change places above the current song, so its index stays at 4.
    QTest::newRow("within the part above")
        << 5 << QList<int> { 1 } << int(R::DownOne) << 4 << QList<int> { 0, 2, 1, 3, 4 } << 2 << 4;
    QTest::newRow("within the part below")
        << 5 << QList<int> { 4 } << int(R::UpOne) << 1 << QList<int> { 0, 1, 2, 4, 3 } << 3 << 1;
}

void TestReorder::moves()
{
    QFETCH(int, count);
    QFETCH(QList<int>, selected);
    QFETCH(int, button);
    QFETCH(int, curSong);
    QFETCH(QList<int>, order);
    QFETCH(int, selectedAfter);
    QFETCH(int, curSongAfter);

    Fixture f;
    f.core.state.currentListPath = f.home() + QStringLiteral("Rock.Npl");
    f.setList(count, curSong, selected);
    f.core.reorder->pressMoveButton(button);
    QCOMPARE(f.order(), order);
    QCOMPARE(int(f.core.state.currentSong), curSongAfter);
    // Of the three cases, only a single selection also checks the song line. Names are old
    // indexes, so when row 0 goes to the bottom and the current song moves from 2 to 1, the line
    // reads "2. 2".
    if (selectedAfter == -2) {
        QCOMPARE(f.core.playlist->selectedRows(), selected);
    } else if (selectedAfter >= 0) {
        QCOMPARE(f.core.playlist->selectedRows(), QList<int> { selectedAfter });
        // The current index has to follow the entry along with the selection, not stay on the old
        // row.
        QCOMPARE(f.core.playlist->current(), selectedAfter);
        // The song line names the current song at its place.
        QCOMPARE(f.core.display.songLine(),
            QStringLiteral("%1. %2").arg(curSongAfter + 1).arg(order.at(curSongAfter)));
    } else {
        QVERIFY(f.core.playlist->selectedRows().isEmpty());
    }
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
}

void TestReorder::movesKeepMovingTheSameEntry()
{
    Fixture f;
    f.setList(12, 0, {});
    MainFrm w(f.core);
    w.show();
    // The clicks below aim at positions in the laid-out view, so the window must be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.playlistView->viewport(), Qt::LeftButton, {},
        w.playlistView->visualRect(f.core.model.index(1)).center());
    QCOMPARE(f.core.playlist->selectedRows(), QList<int> { 1 });
    // The row is selected only once, before the loop. Each press moves the same entry only because
    // the selection goes along with it, from row 1 to 2, 3 and 4.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(w.moveButtons[Reorder::DownOne], Qt::LeftButton);
    QCOMPARE(f.core.playlist->selectedRows(), QList<int> { 4 });
    QCOMPARE(f.order(), (QList<int> { 0, 2, 3, 4, 1, 5, 6, 7, 8, 9, 10, 11 }));
    // From row 4 of 12 the entry goes to 9, back to 4 and then to 11. The first two cancel out, so
    // the order checked is that of the last press.
    QTest::mouseClick(w.moveButtons[Reorder::Down5], Qt::LeftButton);
    QTest::mouseClick(w.moveButtons[Reorder::Up5], Qt::LeftButton);
    QTest::mouseClick(w.moveButtons[Reorder::ToBottom], Qt::LeftButton);
    QCOMPARE(f.order(), (QList<int> { 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1 }));
    QTest::mouseClick(w.moveButtons[Reorder::ToTop], Qt::LeftButton);
    QCOMPARE(f.order(), (QList<int> { 1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    // The view's own selection model is checked as well: one selected row, and the current index
    // on the row the entry moved to.
    QCOMPARE(w.playlistView->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(w.playlistView->currentIndex().row(), 0);
    // The view shows the new numbers.
    QCOMPARE(w.playlistView->model()->data(w.playlistView->model()->index(1, 0)).toString(),
        QStringLiteral("2. /m/0.mp3"));
}

void TestReorder::sortSongs()
{
    Fixture f;
    f.core.state.currentListPath = f.home() + QStringLiteral("Mix.Npl");
    QStringList paths;
    // The names run from "k song" to "u song" and are already in order. The four paths put in
    // below supply the disorder and take the places of l, o, m and u.
    for (int i = 0; i < 11; ++i)
        paths << QStringLiteral("/z/%1 song.mp3").arg(QChar(char16_t('k' + i)));
    paths[1] = QStringLiteral("/z/B.mp3");
    paths[4] = QStringLiteral("/y/a.mp3");
    // The two "Blue Day" songs stand at 2 and 10, so the one from /two/ has to come first in the
    // sorted list.
    paths[2] = QStringLiteral("/one/Blue Day.mp3");
    paths[10] = QStringLiteral("/two/Blue Day.mp3");
    f.core.model.setPaths(paths);
    // Starting away from 0 shows that sorting sets the current song to the first entry and does
    // not follow the song that was at 7.
    f.core.state.currentSong = 7;
    f.core.reorder->sortSongs();
    const QStringList expected = { "/y/a.mp3", "/z/B.mp3", "/two/Blue Day.mp3", "/one/Blue Day.mp3",
        "/z/k song.mp3", "/z/n song.mp3", "/z/p song.mp3", "/z/q song.mp3", "/z/r song.mp3", "/z/s song.mp3",
        "/z/t song.mp3" };
    QCOMPARE(f.core.model.paths(), expected);
    QCOMPARE(f.core.model.entryText(2), QStringLiteral("3. /two/Blue Day.mp3"));
    // The first entry is the current song, in the player and in the settings.
    QCOMPARE(int(f.core.state.currentSong), 0);
    QCOMPARE(f.core.player.fileName(), QStringLiteral("/y/a.mp3"));
    QCOMPARE(f.core.display.songLine(), QStringLiteral("1. a"));
    QCOMPARE(f.core.display.listCount(), QStringLiteral("11"));
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
}

void TestReorder::sortAndShuffleSmallLists_data()
{
    // With fewer than two entries there is nothing to reorder, but both commands must still get
    // through an empty list without a failure.
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<int>("count");
    QTest::newRow("sort: empty") << false << 0;
    QTest::newRow("sort: one") << false << 1;
    QTest::newRow("shuffle: empty") << true << 0;
    QTest::newRow("shuffle: one") << true << 1;
}

void TestReorder::sortAndShuffleSmallLists()
{
    QFETCH(bool, shuffle);
    QFETCH(int, count);
    Fixture f;
    f.setList(count, 0, {});
    if (shuffle)
        f.core.reorder->shuffleSongs();
    else
        f.core.reorder->sortSongs();
    QCOMPARE(f.order(), identity(count));
    // The count shown must be right even for the empty list, where it reads "0".
    QCOMPARE(f.core.display.listCount(), QString::number(count));
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
}

void TestReorder::shuffleFollowsTheGenerator()
{
    for (const int n : { 2, 7, 1000 }) {
        Fixture f;
        f.setList(n, 3, {});
        const QStringList before = f.core.model.paths();
        // The fixture's generator and the test's own get the same seed, so both give the same
        // numbers. The seed differs for each list size.
        f.random.seed(0.5 + n);
        LcgRandom same;
        same.seed(0.5 + n);
        // The generator goes in by reference and is left n numbers further on, which the
        // comparison after the shuffle depends on. The list is passed by value, so before stays
        // intact.
        const QStringList expected = drawnAsWritten(before, same);

        f.core.reorder->shuffleSongs();
        QCOMPARE(f.core.model.paths(), expected);
        // Sorted copies of the lists before and after must match, so no entry was lost or doubled.
        QStringList sorted = f.core.model.paths();
        QStringList original = before;
        sorted.sort();
        original.sort();
        QCOMPARE(sorted, original);
        // The draw took exactly one number per entry.
        QCOMPARE(f.random.next(), same.next());
        QCOMPARE(int(f.core.state.currentSong), 0);
        QCOMPARE(f.core.player.fileName(), expected.first());
        QCOMPARE(f.core.display.listCount(), QString::number(n));
        // Only the long list must look different afterwards. With 2 entries a correct draw can
        // easily give the old order back.
        if (n == 1000)
            QVERIFY(f.core.model.paths() != before);
    }
}

TARN_TEST_MAIN(TestReorder)
#include "tst_reorder.moc"
