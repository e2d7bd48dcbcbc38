/*
 * Checks how playlist entries become shown text, and how the model keeps entry numbers and the
 * playing mark right while rows change. Tests that need the whole core build a local CoreFixture,
 * fill the list with appendPaths, set state.currentSong and compare what showCurrentSong returns
 * with what it leaves on the display. The returned path stays whole, while the caption, song line
 * and view row are cut to a limit. The mark test needs no core and drives a bare PlaylistModel
 * with small text commands.
 */
#include "playlist/Playlist.h"
#include "support/CoreFixture.h"
#include "support/TestMain.h"

#include <QFont>

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test itself: it fills the table for the slot of the same name, which then runs once per
// row, so a fixture built inside a test is new for each row.
class TestPlaylistModel : public QObject
{
    Q_OBJECT
private slots:
    void nameFromDirec_data();
    void nameFromDirec();
    void doSngNam_data();
    void doSngNam();
    void doSngNamBoundsWhatItShows_data();
    void doSngNamBoundsWhatItShows();
    void doSngNamWithoutSongChangesNothing_data();
    void doSngNamWithoutSongChangesNothing();
    void numbersFollowTheOrder();
    void capacityRefusesWithOneMessage();
    void markStaysOnItsEntry_data();
    void markStaysOnItsEntry();
};

// The name is whatever follows the last slash, with its extension kept. A path that ends in a
// slash therefore gives an empty name, and dots in folder names play no part.
void TestPlaylistModel::nameFromDirec_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no separator") << "song.mp3"
                                  << "song.mp3";
    QTest::newRow("nested") << "/home/u/My.Music/a.b.mp3"
                            << "a.b.mp3";
    QTest::newRow("trailing separator") << "/home/u/"
                                        << "";
}

void TestPlaylistModel::nameFromDirec()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(Playlist::fileNameOf(path), name);
}

// Each row holds the path appended, the song name to be shown and the path handed back. The first
// and last differ from the middle one because trimming and cutting the extension apply to the
// shown name alone.
void TestPlaylistModel::doSngNam_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("song");
    QTest::addColumn<QString>("returned");
    QTest::newRow("plain") << "/music/Song One.mp3"
                           << "Song One"
                           << "/music/Song One.mp3";
    QTest::newRow("dots in folder and file") << "/home/My.Music/a.b.mp3"
                                             << "a.b"
                                             << "/home/My.Music/a.b.mp3";
    // The shown name is trimmed; the path the player gets is the entry's text after the
    // number, trimmed as a whole.
    QTest::newRow("leading blanks in the file name") << "/music/   Blue.wav"
                                                     << "Blue"
                                                     << "/music/   Blue.wav";
    QTest::newRow("short name shown whole") << "/m/a.b"
                                            << "a.b"
                                            << "/m/a.b";
    // The song types beyond the five lose their whole extension.
    QTest::newRow("flac") << "/music/Blue Day.flac"
                          << "Blue Day"
                          << "/music/Blue Day.flac";
    QTest::newRow("opus in upper case") << "/music/Blue Day.OPUS"
                                        << "Blue Day"
                                        << "/music/Blue Day.OPUS";
    QTest::newRow("two-letter extension") << "/music/Blue Day.au"
                                          << "Blue Day"
                                          << "/music/Blue Day.au";
    QTest::newRow("blank before a long extension") << "/music/Blue Day .aiff"
                                                   << "Blue Day"
                                                   << "/music/Blue Day .aiff";
    // An ending that is no known song type loses a fixed four characters: "Blue Day.jpeg" without
    // "jpeg" leaves "Blue Day.", and the dot stays.
    QTest::newRow("no song type: the last four") << "/music/Blue Day.jpeg"
                                                 << "Blue Day."
                                                 << "/music/Blue Day.jpeg";
    QTest::newRow("extension alone shown whole") << "/music/.flac"
                                                 << ".flac"
                                                 << "/music/.flac";
}

void TestPlaylistModel::doSngNam()
{
    QFETCH(QString, path);
    QFETCH(QString, song);
    QFETCH(QString, returned);
    CoreFixture f;
    f.core.state.currentListPath = f.home() + QStringLiteral("Rock.Npl");
    // The tested path goes in second, so its row is 1 and its shown number is 2. A mix-up between
    // the zero-based currentSong and the one-based number would show here, as would taking the
    // first entry.
    f.core.playlist->appendPaths({ QStringLiteral("/x/first.mp3"), path });
    f.core.state.currentSong = 1;
    QCOMPARE(f.core.playlist->showCurrentSong(), returned);
    QCOMPARE(f.core.display.caption(), QStringLiteral("Tarn Audio Player -- Rock --- ") + song);
    QCOMPARE(f.core.display.songLine(), QStringLiteral("2. ") + song);
    QCOMPARE(f.core.playlist->entryText(1), QStringLiteral("2. ") + path);
}

void TestPlaylistModel::doSngNamBoundsWhatItShows_data()
{
    // The caption is "Tarn Audio Player -- Rock --- " (30 characters) and the song name.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cut");
    // 30 characters of prefix and 4066 of name make 4096, which still fits. One more makes 4097
    // and forces a cut. The song line has a prefix of just 3 characters, so with these two names
    // it stays well below the limit.
    QTest::newRow("caption of exactly the bound") << QString(4066, 'a') << false;
    QTest::newRow("one more") << QString(4067, 'a') << true;
    QTest::newRow("a list line of 16 MB") << QString(16 * 1024 * 1024, 'n') << true;
    // The cut never leaves half of a character outside the Basic Multilingual Plane.
    QTest::newRow("cut inside a pair")
        << QString(4064, 'a') + QString::fromUtf8("\U0001F3B5\U0001F3B5") << true;
}

void TestPlaylistModel::doSngNamBoundsWhatItShows()
{
    QFETCH(QString, name);
    QFETCH(bool, cut);
    CoreFixture f;
    f.core.state.currentListPath = f.home() + QStringLiteral("Rock.Npl");
    const QString path = QStringLiteral("/m/") + name + QStringLiteral(".mp3");
    f.core.playlist->appendPaths({ path });
    f.core.state.currentSong = 0;
    // The player gets the whole path: one that long cannot be opened and counts as unplayable.
    QCOMPARE(f.core.playlist->showCurrentSong(), path);
    const QString caption = f.core.display.caption();
    const QString line = f.core.display.songLine();
    QVERIFY(caption.size() <= Playlist::MaxShownChars);
    QVERIFY(line.size() <= Playlist::MaxShownChars);
    // Comparing the first 100 characters of the name proves that the start survives, without tying
    // the check to the exact place of the cut.
    QVERIFY(caption.startsWith(QStringLiteral("Tarn Audio Player -- Rock --- ") + name.left(100)));
    QVERIFY(line.startsWith(QStringLiteral("1. ") + name.left(100)));
    // The ellipsis (U+2026) marks a cut text and counts towards the limit, so a caption that just
    // fits must not end in one.
    QCOMPARE(caption.endsWith(QChar(0x2026)), cut);
    if (!cut)
        QCOMPARE(caption, QStringLiteral("Tarn Audio Player -- Rock --- ") + name);
    // The view's row is bounded alike.
    const QString row = f.core.model.data(f.core.model.index(0)).toString();
    QVERIFY(row.size() <= Playlist::MaxShownChars);
    QVERIFY(row.startsWith(QStringLiteral("1. /m/") + name.left(100)));
    // The character before the ellipsis must not be the first half of a surrogate pair. In the
    // pair row, 30 + 4064 = 4094 units come before the first note sign. Keeping 4095 units plus
    // the ellipsis would split that sign, so the cut has to fall one unit earlier.
    for (const QString &shown : { caption, line, row })
        if (shown.endsWith(QChar(0x2026)))
            QVERIFY(!shown.at(shown.size() - 2).isHighSurrogate());
}

// In each row currentSong points at no entry: below the list, just past its end, far past it, or
// at row 0 of an empty list.
void TestPlaylistModel::doSngNamWithoutSongChangesNothing_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("curSong");
    QTest::newRow("empty view") << 0 << 0;
    QTest::newRow("CurSong -1") << 2 << -1;
    QTest::newRow("CurSong one past the end") << 2 << 2;
    QTest::newRow("CurSong far past the end") << 2 << 300;
}

void TestPlaylistModel::doSngNamWithoutSongChangesNothing()
{
    QFETCH(int, entries);
    QFETCH(int, curSong);
    CoreFixture f;
    // Marker texts are set first, since an untouched display could not be told from one that was
    // overwritten with empty text.
    f.core.display.setCaption(QStringLiteral("before"));
    f.core.display.setSongLine(QStringLiteral("line before"));
    for (int i = 0; i < entries; ++i)
        f.core.playlist->appendPaths({ QStringLiteral("/m/%1.mp3").arg(i) });
    f.core.state.currentSong = qint16(curSong);
    QCOMPARE(f.core.playlist->showCurrentSong(), QString());
    QCOMPARE(f.core.display.caption(), QStringLiteral("before"));
    QCOMPARE(f.core.display.songLine(), QStringLiteral("line before"));
    // The count does not depend on a current song, so it is shown even where showCurrentSong did
    // nothing.
    f.core.playlist->showListCount();
    QCOMPARE(f.core.display.listCount(), QString::number(entries));
}

void TestPlaylistModel::numbersFollowTheOrder()
{
    CoreFixture f;
    Playlist &p = *f.core.playlist;
    p.appendPaths({ QStringLiteral("/m/a.mp3"), QStringLiteral("/m/x.mp3"), QStringLiteral("/m/b.mp3") });
    p.setCurrent(2);
    p.selectAll(true);
    // The row is taken out of the model directly, between the two others, so b moves from row 2 to
    // row 1 and its number must drop from 3 to 2.
    f.core.model.removeAt(1);
    p.renumberEntries();
    QCOMPARE(p.entryText(0), QStringLiteral("1. /m/a.mp3"));
    QCOMPARE(p.entryText(1), QStringLiteral("2. /m/b.mp3"));
    // Renumbering loses the selection and leaves currentSong alone.
    QVERIFY(p.selectedRows().isEmpty());
    // No renumberEntries call follows this move, yet both entryText and the view's row must
    // already give the new numbers.
    f.core.model.move(1, 0);
    QCOMPARE(p.entryText(0), QStringLiteral("1. /m/b.mp3"));
    QCOMPARE(f.core.model.data(f.core.model.index(1)).toString(), QStringLiteral("2. /m/a.mp3"));
}

void TestPlaylistModel::capacityRefusesWithOneMessage()
{
    CoreFixture f;
    QStringList paths;
    // Filling up to two below the limit lets the next call, with four paths, be accepted in part:
    // 32765 + 2 = 32767.
    for (int i = 0; i < PlaylistModel::MaxEntries - 2; ++i)
        paths << QStringLiteral("/m/%1.mp3").arg(i);
    QCOMPARE(f.core.playlist->appendPaths(paths), PlaylistModel::MaxEntries - 2);
    // The message has to be announced before the call that overflows the list. That call adds
    // /a.mp3 and /b.mp3, drops the other two paths and returns the number added, not the number
    // offered.
    f.dialogs.expect(Playlist::fullMessage());
    QCOMPARE(f.core.playlist->appendPaths({ "/a.mp3", "/b.mp3", "/c.mp3", "/d.mp3" }), 2);
    QCOMPARE(f.core.playlist->count(), PlaylistModel::MaxEntries);
    QCOMPARE(f.core.playlist->entryText(PlaylistModel::MaxEntries - 1), QStringLiteral("32767. /b.mp3"));
    QCOMPARE(f.core.playlist->entryText(0), QStringLiteral("1. /m/0.mp3"));
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
}

// The mark of the song that plays follows its entry through the list's changes and goes with it;
// a list replaced whole has none.
void TestPlaylistModel::markStaysOnItsEntry_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("markedAfter"); // in a list of a..f with d (row 3) marked
    QTest::newRow("moved up") << "move 3 0" << 0;
    // b leaves its place above d and lands below it, so d slides up from row 3 to row 2. The next
    // row is the reverse: e comes in above d and pushes it down to row 4.
    QTest::newRow("another moved from above to below it") << "move 1 5" << 2;
    QTest::newRow("another moved from below to above it") << "move 4 0" << 4;
    QTest::newRow("another moved above it") << "move 0 2" << 3;
    QTest::newRow("swapped") << "swap 3 5" << 5;
    QTest::newRow("another swapped") << "swap 0 1" << 3;
    QTest::newRow("one above removed") << "remove 1" << 2;
    QTest::newRow("itself removed") << "remove 3" << -1;
    QTest::newRow("one below removed") << "remove 4" << 3;
    // The row numbers are unsorted and all refer to the list before the removal. Without a, c and
    // f the list is b, d, e, which puts d at row 1. Removing 5, 0 and 2 one after another as given
    // would shift the rows in between and take out d itself.
    QTest::newRow("rows around removed at once") << "removeSet 5 0 2" << 1;
    QTest::newRow("itself among rows removed at once") << "removeSet 3 1" << -1;
    // The new list contains /m/d.mp3 again, at row 0, but the mark is not carried over by matching
    // paths.
    QTest::newRow("another list") << "setPaths" << -1;
    QTest::newRow("cleared") << "clear" << -1;
    // Six entries have rows 0 to 5, so 6 is out of range. Such a row clears the mark already on d
    // instead of leaving it there.
    QTest::newRow("marked past the end") << "mark 6" << -1;
    QTest::newRow("marked -1") << "mark -1" << -1;
}

void TestPlaylistModel::markStaysOnItsEntry()
{
    QFETCH(QString, change);
    QFETCH(int, markedAfter);
    PlaylistModel model;
    model.setPaths({ "/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/d.mp3", "/m/e.mp3", "/m/f.mp3" });
    model.setPlayingRow(3);
    const QStringList words = change.split(QLatin1Char(' '));
    // The first word names the operation and the rest are its row numbers, so "move 3 0" gives n =
    // {3, 0}. "setPaths" and "clear" leave n empty, and their branches must not read it.
    QList<int> n;
    for (int i = 1; i < words.size(); ++i)
        n << words[i].toInt();
    if (words[0] == QLatin1String("move"))
        model.move(n[0], n[1]);
    else if (words[0] == QLatin1String("swap"))
        model.swapRows(n[0], n[1]);
    else if (words[0] == QLatin1String("remove"))
        model.removeAt(n[0]);
    else if (words[0] == QLatin1String("removeSet"))
        model.removeRowsSet(n);
    else if (words[0] == QLatin1String("setPaths"))
        model.setPaths({ "/m/d.mp3", "/m/x.mp3", "/m/y.mp3", "/m/z.mp3" });
    else if (words[0] == QLatin1String("clear"))
        model.clear();
    else if (words[0] == QLatin1String("mark"))
        model.setPlayingRow(n[0]);

    QCOMPARE(model.playingRow(), markedAfter);
    if (markedAfter >= 0 && words[0] != QLatin1String("setPaths"))
        QCOMPARE(model.path(markedAfter), QStringLiteral("/m/d.mp3"));
    // The role and the bold font must agree with playingRow on every remaining row. With -1 no row
    // matches, so this also proves that no stale mark is left behind.
    for (int r = 0; r < model.count(); ++r) {
        QCOMPARE(model.index(r).data(PlaylistModel::PlayingRole).toBool(), r == markedAfter);
        QCOMPARE(model.index(r).data(Qt::FontRole).value<QFont>().bold(), r == markedAfter);
    }
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it.
TARN_TEST_MAIN(TestPlaylistModel)
#include "tst_playlistmodel.moc"
