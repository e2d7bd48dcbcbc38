/*
 * Drives the browser and the add, ban and remove commands against a real Core, with real files in
 * a fresh folder and scripted answers in place of dialogs. A test opens a folder in the browser or
 * puts paths straight into the playlist model, marks a selection, runs one command and then
 * compares the list, the count shown, the ban file and the dialogs. The folder has to be open
 * before files are selected by name, since names are turned into rows of the folder shown. An
 * expected dialog has to be scripted before the command that raises it. The last test repeats part
 * of this through the main window's widgets.
 */
#include "support/CoreFixture.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "banlist/BanList.h"
#include "platform/GstMediaPlayer.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "platform/SongTypes.h"
#include "playlist/Playlist.h"
#include "session/Core.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"
#include "tools/AddRemove.h"
#include "tools/Browser.h"
#include "window/MainFrm.h"

#include <QComboBox>
#include <QListView>
#include <QListWidget>

namespace {
using A = Dialogs::Answer;
using B = Dialogs::Buttons;

// Leaves an empty file, which is enough because these tests go by names and never play anything. A
// QVERIFY that fails here returns from this helper only, so the calling test is marked as failed
// but runs on.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// A Core in a fresh home folder, with a music folder of real files for the browser.
struct Fixture : CoreFixture
{
    // The base class is built first, so its folder already exists when this path is made from it.
    QString music = dir.path() + QStringLiteral("/music");

    Fixture()
    {
        QDir().mkpath(music + QStringLiteral("/Sub"));
        // A folder whose name ends like a song, to show that the file list goes by more than the
        // name. Of the nine files made next, six belong in the list: notes.txt, the bare name mp3
        // without a dot, and the hidden file do not.
        QDir().mkpath(music + QStringLiteral("/dir.mp3"));
        for (const char *name :
            { "b.mp3", "A.WAV", "SONG.MP3", "c.Mid", "d.snd", "e.wma", "notes.txt", "mp3", ".hidden.mp3" })
            touch(music + QLatin1Char('/') + QLatin1String(name));
        // The two parts are joined without a separator, so homeFolder has to end with one. Tests
        // read the ban file back through this same path.
        core.state.banFilePath = core.state.homeFolder + QStringLiteral("Banned.Ini");
        core.ban->loadBanList();
    }
    Browser &browser() { return core.addRemove->browser(); }
    AddRemove &ar() { return *core.addRemove; }
    Playlist &pl() { return *core.playlist; }
    QString song(const char *name) const { return music + QLatin1Char('/') + QLatin1String(name); }
    // The row in the folder that is open now, or -1 when the name is not listed. The match is
    // exact, including upper and lower case.
    int fileIndex(const char *name)
    {
        return int(browser().fileModel().stringList().indexOf(QLatin1String(name)));
    }
    // Adds these files to what is selected already. Call it after setFolder, or the names are
    // looked up in the wrong list.
    void select(std::initializer_list<const char *> names)
    {
        for (const char *n : names)
            browser().setSelected(fileIndex(n), true);
    }
    // curSong and selected are rows counted from 0. The paths go in first because the selection is
    // made of indexes into the model, and the old selection is cleared so that only the given rows
    // remain.
    void setList(const QStringList &paths, int curSong, const QList<int> &selected)
    {
        core.model.setPaths(paths);
        core.state.currentSong = qint16(curSong);
        core.selection.clear();
        for (int r : selected)
            core.selection.select(core.model.index(r), QItemSelectionModel::Select);
    }
    // The list as shown, with numbers counted from 1, as in "1. /m/x.mp3". Comparing it checks
    // order and numbering along with the paths.
    QStringList entries() const
    {
        QStringList e;
        for (int i = 0; i < core.model.count(); ++i)
            e << core.model.entryText(i);
        return e;
    }
    QString failures() const { return dialogs.failures().join(QLatin1Char('\n')); }
};

// Row r holds the file numbered r + 1, so row 2 is /m/3.mp3. Nothing exists at these paths; the
// tests that use them only change the list.
QStringList fivePaths()
{
    return { "/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3", "/m/5.mp3" };
}
} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row its
// _data partner makes. Tests that need a Core build their own Fixture, so no list, selection or
// ban file carries over to the next.
class TestAddRemove : public QObject
{
    Q_OBJECT
private slots:
    void browserListsMediaFilesByName();
    void songPath_data();
    void songPath();
    void addSelectedFilesTwiceGivesConsecutiveEntries();
    void addWithNothingSelectedRefreshesCount();
    void namesWithLineBreaksAreRefused();
    void refusalsHeldAcrossAddsAreSaidOnce();
    void bannedFileRefusedWithoutQuestion();
    void addAllLeavesNothingSelected();
    void banSelectedFilesTwiceWritesOnce();
    void removeSelected_data();
    void removeSelected();
    void removeWithBanningAppendsEvenBannedPaths();
    void removeSelectedSongsQuestion_data();
    void removeSelectedSongsQuestion();
    void unavailableDriveGoesBack();
    void mainWindowBrowserWidgets();
};

void TestAddRemove::browserListsMediaFilesByName()
{
    Fixture f;
    // The trailing separator is accepted but not kept, so later comparisons with folder() need no
    // special case.
    QVERIFY(f.browser().setFolder(f.music + QStringLiteral("/")));
    QCOMPARE(f.browser().folder(), f.music);
    // Upper-case extensions match; folders, hidden files and other names do not.
    QCOMPARE(f.browser().fileModel().stringList(),
        (QStringList { "A.WAV", "b.mp3", "c.Mid", "d.snd", "e.wma", "SONG.MP3" }));
    // Sorting ignores case here as in the file list above: by character code, Sub would come
    // before dir.mp3, and SONG.MP3 before b.mp3.
    QCOMPARE(f.browser().subfolders(), (QStringList { "dir.mp3", "Sub" }));
    // The chain runs from the root down to the open folder and includes both ends.
    QCOMPARE(f.browser().folderChain().last(), f.music);
    QCOMPARE(f.browser().folderChain().first(), QStringLiteral("/"));
    // A folder that cannot be opened gives false and leaves the old one open.
    QVERIFY(!f.browser().setFolder(f.music + QStringLiteral("/missing")));
    QCOMPARE(f.browser().folder(), f.music);
    // Settings and start-up see the browser through the hooks.
    QCOMPARE(f.core.addRemove->browser().folder(), f.music);
    QVERIFY(f.core.addRemove->browser().setFolder(f.music + QStringLiteral("/Sub")));
    // An existing folder without songs opens successfully and simply has no files, unlike the
    // missing one above.
    QCOMPARE(f.browser().fileCount(), 0);
}

void TestAddRemove::songPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    // Joining blindly with a slash would give //a.mp3 here.
    QTest::newRow("root folder: one separator") << "/"
                                                << "/a.mp3";
    QTest::newRow("folder") << "/music"
                            << "/music/a.mp3";
    QTest::newRow("folder with trailing separator") << "/music/"
                                                    << "/music/a.mp3";
}

void TestAddRemove::songPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QCOMPARE(SongTypes::songPath(folder, QStringLiteral("a.mp3")), path);
}

void TestAddRemove::addSelectedFilesTwiceGivesConsecutiveEntries()
{
    Fixture f;
    f.core.model.setPaths({ "/m/x.mp3" });
    QVERIFY(f.browser().setFolder(f.music));
    f.select({ "b.mp3" });
    // Item 0 adds the selected files. The selection survives the first run, so the second adds the
    // same file again: duplicates are allowed, and the new entries follow the old one as 2 and 3.
    f.ar().runDirectoryMenuItem(0);
    f.ar().runDirectoryMenuItem(0);
    QCOMPARE(f.entries(), (QStringList { "1. /m/x.mp3", "2. " + f.song("b.mp3"), "3. " + f.song("b.mp3") }));
    QCOMPARE(f.core.display.listCount(), QStringLiteral("3"));
    QVERIFY(f.browser().isSelected(f.fileIndex("b.mp3")));
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
}

void TestAddRemove::addWithNothingSelectedRefreshesCount()
{
    Fixture f;
    // These go into the model directly, not through an add. The count expected below is therefore
    // the length of the whole list, not the number of songs added, which is none.
    f.core.model.setPaths({ "/m/x.mp3", "/m/y.mp3" });
    QVERIFY(f.browser().setFolder(f.music));
    f.ar().addSelectedFiles();
    QCOMPARE(f.core.model.count(), 2);
    QCOMPARE(f.core.display.listCount(), QStringLiteral("2"));
}

void TestAddRemove::namesWithLineBreaksAreRefused()
{
    Fixture f;
    // One path a line: the list file could not give such a name back.
    const QString odd = f.dir.path() + QStringLiteral("/odd");
    QVERIFY(QDir().mkpath(odd));
    for (const char *name : { "a.mp3", "two\nlines.mp3", "b.mp3", "carriage\rreturn.wav" })
        touch(odd + QLatin1Char('/') + QLatin1String(name));
    QVERIFY(f.browser().setFolder(odd));
    // The browser lists all four files; the odd names are turned away only when they are added.
    QCOMPARE(f.browser().fileCount(), 4);
    // Both a line feed and a carriage return count as a line break, hence 2.
    f.dialogs.expect(AddRemove::lineBreakMessage(2), {}, B::Ok);
    f.ar().runDirectoryMenuItem(1);
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    QVERIFY(f.dialogs.allShown());
    // A refused name takes no number, so b.mp3 follows a.mp3 directly.
    QCOMPARE(f.entries(), (QStringList { "1. " + odd + "/a.mp3", "2. " + odd + "/b.mp3" }));
    QCOMPARE(f.core.display.listCount(), QStringLiteral("2"));
    QCOMPARE(AddRemove::lineBreakMessage(1),
        QStringLiteral(
            "1 song was not added: its file name holds a line break, which a playlist file cannot keep."));
}

void TestAddRemove::refusalsHeldAcrossAddsAreSaidOnce()
{
    Fixture f;
    {
        // As the media search adds folder by folder.
        const AddRemove::HoldRefusals hold(f.ar());
        // addSongs returns how many songs went in, not how many were offered.
        QCOMPARE(f.ar().addSongs({ "/m/1.mp3", "/m/a\nb.mp3" }), 1);
        // A name is counted once however many break characters it holds. The \r\n name and the \r
        // name make two refusals here, three with the one before.
        QCOMPARE(f.ar().addSongs({ "/m/c\r\nd.mp3", "/m/e\r.mp3", "/m/2.mp3" }), 1);
        QVERIFY(f.dialogs.allShown());
        // The message is scripted just before the scope closes, because it is the end of hold that
        // shows the total for both calls.
        f.dialogs.expect(AddRemove::lineBreakMessage(3), {}, B::Ok);
    }
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.entries(), (QStringList { "1. /m/1.mp3", "2. /m/2.mp3" }));
    // Nothing refused: nothing said.
    QCOMPARE(f.ar().addSongs({ "/m/3.mp3" }), 1);
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
}

void TestAddRemove::bannedFileRefusedWithoutQuestion()
{
    Fixture f;
    // Banned before the add, so b.mp3 is passed over although it is selected. The other two still
    // go in and are numbered 1 and 2.
    f.core.ban->addToBanList(f.song("b.mp3"));
    QVERIFY(f.browser().setFolder(f.music));
    f.select({ "A.WAV", "b.mp3", "SONG.MP3" });
    f.ar().addChosenFile();
    QCOMPARE(f.entries(), (QStringList { "1. " + f.song("A.WAV"), "2. " + f.song("SONG.MP3") }));
    QVERIFY(f.dialogs.shown().isEmpty());
}

void TestAddRemove::addAllLeavesNothingSelected()
{
    Fixture f;
    QVERIFY(f.browser().setFolder(f.music));
    f.select({ "c.Mid" });
    // Item 1 adds every file in the folder, whatever is selected, and the earlier selection of
    // c.Mid is gone afterwards.
    f.ar().runDirectoryMenuItem(1);
    QCOMPARE(f.core.model.count(), 6);
    QCOMPARE(f.core.model.path(0), f.song("A.WAV"));
    QCOMPARE(f.core.model.path(5), f.song("SONG.MP3"));
    for (int i = 0; i < f.browser().fileCount(); ++i)
        QVERIFY(!f.browser().isSelected(i));
    // Item 5 selects all six files and item 6 clears the selection again.
    f.ar().runDirectoryMenuItem(5);
    QVERIFY(f.browser().fileSelection().selectedIndexes().size() == 6);
    f.ar().runDirectoryMenuItem(6);
    QVERIFY(!f.browser().fileSelection().hasSelection());
}

void TestAddRemove::banSelectedFilesTwiceWritesOnce()
{
    Fixture f;
    QVERIFY(f.browser().setFolder(f.music));
    f.select({ "b.mp3", "e.wma" });
    // Item 3 bans the selected files without adding them to the playlist. They stay selected, so
    // the second run meets the same two paths, finds them banned and writes nothing more.
    f.ar().runDirectoryMenuItem(3);
    f.ar().runDirectoryMenuItem(3);
    const QByteArray once = (f.song("b.mp3") + "\r\n" + f.song("e.wma") + "\r\n").toUtf8();
    QCOMPARE(readBytes(f.core.state.banFilePath), once);
    // The index counts from 0, so 1 stands for two banned paths.
    QCOMPARE(f.core.ban->lastBanIndex(), 1);
    QCOMPARE(f.core.model.count(), 0);
    QVERIFY(f.browser().isSelected(f.fileIndex("b.mp3")));
    QVERIFY(f.dialogs.shown().isEmpty());
}

void TestAddRemove::removeSelected_data()
{
    QTest::addColumn<int>("curSong");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("refused"); // the message about the current song
    QTest::addColumn<QStringList>("left");
    // The current song's row less the number of removed rows above it. With row 3 current and rows
    // 0, 1 and 2 gone, it becomes 0.
    QTest::addColumn<int>("curSongAfter");
    // In these cases it is the last remaining row when something was removed, such as 2 when three
    // entries are left, and 0 when nothing was.
    QTest::addColumn<int>("scrolledTo");
    // Entries 1, 3 and 4 selected with entry 3 current: 1 and 4 go, entry 3 becomes 2.
    QTest::newRow("current among the selected")
        << 2 << QList<int> { 0, 2, 3 } << true << QStringList { "/m/2.mp3", "/m/3.mp3", "/m/5.mp3" } << 1
        << 2;
    QTest::newRow("all but the current")
        << 3 << QList<int> { 0, 1, 2, 3, 4 } << true << QStringList { "/m/4.mp3" } << 0 << 0;
    // Rows 1 and 4 lie below the current row 0, so its number does not change and no message is
    // due.
    QTest::newRow("below the current only")
        << 0 << QList<int> { 1, 4 } << false << QStringList { "/m/1.mp3", "/m/3.mp3", "/m/4.mp3" } << 0 << 2;
    QTest::newRow("nothing selected: scrolls to the top")
        << 1 << QList<int> {} << false << fivePaths() << 1 << 0;
    // The current song is never removed, so here the list stays whole and only the message
    // appears.
    QTest::newRow("only the current") << 4 << QList<int> { 4 } << true << fivePaths() << 4 << 0;
}

void TestAddRemove::removeSelected()
{
    QFETCH(int, curSong);
    QFETCH(QList<int>, selected);
    QFETCH(bool, refused);
    QFETCH(QStringList, left);
    QFETCH(int, curSongAfter);
    QFETCH(int, scrolledTo);
    Fixture f;
    QList<int> scrolls;
    // Records each scroll request. Comparing the whole record later also shows that there was
    // exactly one.
    f.core.ui.scrollPlaylistTo = [&scrolls](int row) { scrolls << row; };
    f.setList(fivePaths(), curSong, selected);
    if (refused)
        f.dialogs.expect(QStringLiteral("Cannot remove song currently playing."));
    f.ar().removeSelectedEntries(false);
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    if (refused)
        QCOMPARE(f.dialogs.shown().first().icon, Dialogs::Icon::Information);
    QCOMPARE(f.core.model.paths(), left);
    QCOMPARE(int(f.core.state.currentSong), curSongAfter);
    // The number alone could be right by accident, so the path at the new row has to be the song
    // that was current before.
    QCOMPARE(f.core.model.path(curSongAfter), fivePaths()[curSong]);
    QCOMPARE(f.core.display.listCount(), QString::number(left.size()));
    QCOMPARE(scrolls, QList<int> { scrolledTo });
    QCOMPARE(readBytes(f.core.state.banFilePath), QByteArray());
}

void TestAddRemove::removeWithBanningAppendsEvenBannedPaths()
{
    Fixture f;
    f.core.ban->addToBanList(QStringLiteral("/m/1.mp3"));
    // Row 2 is current and rows 0 and 3 go. One of them lies above it, so the current song moves
    // to row 1.
    f.setList(fivePaths(), 2, { 0, 3 });
    f.ar().removeSelectedEntries(true);
    // From the last removed entry to the first, without looking for them on the list.
    QCOMPARE(readBytes(f.core.state.banFilePath), QByteArray("/m/1.mp3\r\n/m/4.mp3\r\n/m/1.mp3\r\n"));
    QCOMPARE(f.core.state.bannedSongs, (QStringList { "/m/1.mp3", "/m/4.mp3", "/m/1.mp3" }));
    // Three lines are kept, the repeated path included, so the last index is 2. Banning from the
    // browser, by contrast, skips paths already banned.
    QCOMPARE(f.core.ban->lastBanIndex(), 2);
    QCOMPARE(f.core.model.paths(), (QStringList { "/m/2.mp3", "/m/3.mp3", "/m/5.mp3" }));
    QCOMPARE(int(f.core.state.currentSong), 1);
    QVERIFY(f.dialogs.shown().isEmpty());
}

void TestAddRemove::removeSelectedSongsQuestion_data()
{
    QTest::addColumn<A>("answer");
    QTest::addColumn<int>("left");
    QTest::addColumn<QByteArray>("banFile");
    // Rows 3 and 4 are selected and removed from the bottom up, so 5.mp3 is written before 4.mp3.
    QTest::newRow("Yes bans") << A::Yes << 3 << QByteArray("/m/5.mp3\r\n/m/4.mp3\r\n");
    QTest::newRow("No removes only") << A::No << 3 << QByteArray();
    // Cancel stops the removal as well as the banning, so all five entries stay.
    QTest::newRow("Cancel does nothing") << A::Cancel << 5 << QByteArray();
}

void TestAddRemove::removeSelectedSongsQuestion()
{
    QFETCH(A, answer);
    QFETCH(int, left);
    QFETCH(QByteArray, banFile);
    Fixture f;
    f.setList(fivePaths(), 0, { 3, 4 });
    f.dialogs.expect(QStringLiteral("Add songs to ban list?"), {}, B::YesNoCancel, answer);
    f.ar().askAndRemoveSelectedSongs();
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    QCOMPARE(f.core.model.count(), left);
    QCOMPARE(readBytes(f.core.state.banFilePath), banFile);
}

void TestAddRemove::unavailableDriveGoesBack()
{
    Fixture f;
    // A drive whose medium is missing: its root cannot be opened.
    f.browser().setDrives({ { f.dir.path(), QStringLiteral("work") },
        { f.dir.path() + QStringLiteral("/cdrom"), QStringLiteral("cdrom [NO DISC]") } });
    QVERIFY(f.browser().setFolder(f.music));
    // The current drive follows from the folder opened: music lies under the first root.
    QCOMPARE(f.browser().currentDrive(), 0);
    f.dialogs.expect(
        QStringLiteral("Device unavailable (i.e. there is no CD in the CD drive or it cannot be read)."),
        QStringLiteral("Error"));
    // The cdrom folder does not exist yet, so opening its root fails. After the message the
    // browser is back on the old folder, drive and file list.
    f.browser().chooseDrive(1);
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    QCOMPARE(f.browser().folder(), f.music);
    QCOMPARE(f.browser().currentDrive(), 0);
    QCOMPARE(f.browser().fileCount(), 6);
    // A drive that is there opens at its root.
    QDir().mkpath(f.dir.path() + QStringLiteral("/cdrom"));
    f.browser().chooseDrive(1);
    QCOMPARE(f.browser().folder(), f.dir.path() + QStringLiteral("/cdrom"));
    // This folder lies under the first drive's root too, yet the drive just chosen has to stay the
    // current one.
    QCOMPARE(f.browser().currentDrive(), 1);
}

// The widgets over the browser: the file list shows the files, the folder list opens a folder,
// the Directory menu adds what File1 has selected.
void TestAddRemove::mainWindowBrowserWidgets()
{
    Fixture f;
    MainFrm w(f.core);
    w.show();
    // The folder is opened through the browser and not through a widget, so the lists can match
    // only if the window follows the browser.
    QVERIFY(f.browser().setFolder(f.music));
    QCOMPARE(w.File1->model()->rowCount(), 6);
    QCOMPARE(w.File1->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Each folder item keeps its full path as user data, and the open folder is the current item.
    QCOMPARE(w.Dir1->currentItem()->data(Qt::UserRole).toString(), f.music);
    QCOMPARE(w.Drive1->currentIndex(), f.browser().currentDrive());
    // Row 1 is b.mp3, after A.WAV. Selecting in the view has to reach the browser, since the menu
    // action below works on the browser's selection.
    w.File1->selectionModel()->select(w.File1->model()->index(1, 0), QItemSelectionModel::Select);
    w.SubDir[0]->trigger();
    QCOMPARE(f.entries(), QStringList { "1. " + f.song("b.mp3") });
    // The item is found by its stored path, so the test does not depend on its row or label.
    QListWidgetItem *sub = nullptr;
    for (int i = 0; i < w.Dir1->count(); ++i)
        if (w.Dir1->item(i)->data(Qt::UserRole).toString() == f.music + QStringLiteral("/Sub"))
            sub = w.Dir1->item(i);
    QVERIFY(sub);
    // Sends the signal that activating the item would send, without simulating a click or key.
    emit w.Dir1->itemActivated(sub);
    QCOMPARE(f.browser().folder(), f.music + QStringLiteral("/Sub"));
    QCOMPARE(w.File1->model()->rowCount(), 0);
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
}

TARN_TEST_MAIN(TestAddRemove)
#include "tst_addremove.moc"
