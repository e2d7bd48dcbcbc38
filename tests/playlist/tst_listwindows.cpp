/*
 * Works the List menu and the start-up sequence through the real Open and Save windows, then
 * compares the model, the state, the recent lists, the player and the files on disk with what
 * should have happened. QtTest calls init before each test and each data row, so every run has its
 * own CoreFixture and MainFrm, and cleanup fails the run if the fake dialogs recorded a failure. A
 * test typically writes list files with writeList, makes one current with useList, triggers a menu
 * action and presses the buttons of the window that opens. Questions have to be announced with
 * f->dialogs.expect before the press that raises them, because the answer is needed while the
 * press is still being handled.
 */
#include "support/TestMain.h"

#include "app/AppSettings.h"
#include "app/Fixed4.h"
#include "app/SettingsKeys.h"
#include "platform/MediaPlayer.h"
#include "platform/PathCodec.h"
#include "playback/Transport.h"
#include "playlist/ListCommands.h"
#include "playlist/Playlist.h"
#include "playlist/RecentLists.h"
#include "support/CoreFixture.h"
#include "support/MediaFixtures.h"
#include "window/MainFrm.h"
#include "window/Opener.h"
#include "window/Saver.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace {
// Texts handed to the fake dialogs as the messages to expect, so a change of the program's wording
// has to be made here too, down to the line breaks.
const QString NplMissing
    = QStringLiteral("Npl and Bak files not found.\r\nPlease choose another one to open.");
const QString Welcome
    = QStringLiteral("Welcome user, please enter a name for your first playlist or choose one to open.");
const QString NoFile = QStringLiteral("No file to open.\r\nChoose a file to open or create a new one.");

// An unopenable file gives the single entry <missing>, which keeps a file that is not there apart
// from an empty one: that gives an empty list.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { QStringLiteral("<missing>") };
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    // Each line ends in CRLF, so splitting "a\r\nb\r\n" leaves an empty piece after b. Only that
    // one piece is dropped; a file that really ends in a blank line keeps it and still differs in
    // a comparison.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The last line gets its CRLF too, and an empty list makes a file of no bytes. A failing QVERIFY
// returns from this helper only: the caller runs on, though the test already counts as failed.
void writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString &l : lines)
        file.write(l.toUtf8() + "\r\n");
}
} // namespace

// The List menu with the real Open and Save windows offscreen, the real playlist files in a
// temporary home and the real player into the fake sink.
class TestListWindows : public QObject
{
    Q_OBJECT

private:
    // The window is built on the fixture's core and must go first. Members are destroyed in
    // reverse order, so main has to stay declared after f.
    std::unique_ptr<CoreFixture> f;
    std::unique_ptr<MainFrm> main;

    Core &core() { return f->core; }
    // The home folder is joined to the name without a separator, so it has to end in one. The
    // result has the form that currentListPath and the recent entries are compared with.
    QString list(const QString &name) const { return f->home() + name + ".Npl"; }
    // The .Npi beside the list holds its state, one value to a line: index of the current song,
    // its length, the position in it. The defaults stand for the start of the first song.
    void writeList(const QString &name, const QStringList &songs, int curSong = 0, const QString &len = "0",
        const QString &pos = "0")
    {
        writeLines(list(name), songs);
        writeLines(f->home() + name + ".Npi", { QString::number(curSong), len, pos });
    }
    // Makes name the current list with songs, as if it had been loaded.
    void useList(const QString &name, const QStringList &songs)
    {
        // The same songs go to disk and into the model, so a test that appends one more song
        // afterwards can tell from the file whether a command saved the list.
        writeList(name, songs);
        core().state.currentListPath = list(name);
        // The model is filled directly and not through the loading code, so the count display is
        // brought up to date by hand.
        core().model.clear();
        core().model.append(songs);
        core().playlist->showListCount();
    }
    // trigger() runs the connected code before it returns, which lets a test look up the new
    // window on its next line.
    void click(QAction *item) { item->trigger(); }
    // Chooses a file in the Open window and presses "Open".
    void openInOpener(const QString &fileName)
    {
        Opener *o = main->opener();
        QVERIFY(o);
        // The match is on the whole file name with its ending. The size is checked before first()
        // is called, which an empty list does not allow.
        const auto items = o->savedLists->findItems(fileName, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        o->savedLists->setCurrentItem(items.first());
        // The press can close the window, so nothing uses o after it.
        o->openButton->click();
    }
    // Copies all the slots, the unused ones as empty strings: with four lists known, the fifth
    // entry is empty.
    QStringList recent() const
    {
        QStringList out;
        for (int i = 0; i < RecentLists::Shown; ++i)
            out << f->core.recent->entries()[i];
        return out;
    }
    // The tone's duration as the player reports it, so that a state file can match it.
    QString durationOf(const QString &song)
    {
        // The length goes through Fixed4's text form because the state file holds text, and a
        // double printed directly could have other digits. The player's file is cleared again, so
        // that a later check of fileName sees what the tested command loaded.
        f->player.setFileName(song);
        const QString text = Fixed4::fromDouble(f->player.duration()).toText();
        f->player.setFileName(QString());
        return text;
    }
    // Runs the start-up sequence as the splash window does, with the clock moving on.
    void startUp()
    {
        // The timer adds 0.5 to the fake clock about every 5 ms. Its slot can run only while
        // runStartUp processes events, so the clock does not move in the code around that call.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [this] { f->clock.advance(0.5); });
        tick.start(5);
        main->runStartUp({});
        tick.stop();
        // The main window is shown here even if start-up has brought up the Open window. Tests
        // that expect it hidden therefore wait for that with QTRY_VERIFY instead of checking once.
        main->show();
    }

private slots:
    // QtTest runs none of the tests when initTestCase fails, so a missing media folder is reported
    // once and not as a row of puzzling player failures.
    void initTestCase() { QVERIFY(!MediaFixtures::folder().isEmpty()); }

    void init()
    {
        f = std::make_unique<CoreFixture>();
        // Opening a file for writing does not create its folder, so the home has to exist before
        // writeLines is used.
        QVERIFY(QDir().mkpath(f->home()));
        main = std::make_unique<MainFrm>(f->core);
        main->show();
        // Small enough that the screen rules leave it where it is put.
        main->resize(500, 320);
        // Tests compare the window's position with these numbers after an Open or Save window has
        // closed, so a change here has to be made there as well.
        main->move(120, 90);
    }
    void cleanup()
    {
        // The window goes while its core still exists, and the failures are read before f, which
        // owns the dialogs, is gone. If that check fails it returns before f.reset(); the next
        // init then replaces f, with main already destroyed.
        main.reset();
        QVERIFY2(f->dialogs.failures().isEmpty(), qPrintable(f->dialogs.failures().join('\n')));
        f.reset();
    }

    // A list's name becomes part of a path, so separators and the two dot names must not get
    // through: they could lead out of the home folder. Three dots are an ordinary file name and
    // pass.
    void nameCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("separator") << "a/b" << false;
        QTest::newRow("leading separator") << "/etc/x" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        // The NUL is inserted afterwards because a literal "a\0b" turned into a QString would end
        // at the NUL and test only "a".
        QTest::newRow("NUL") << QString("ab").insert(1, QChar(0)) << false;
        QTest::newRow("line break") << "a\nb" << false;
        QTest::newRow("too long") << QString(201, 'x') << false;
        QTest::newRow("blanks and dots") << " my list.v2 ..." << true;
        QTest::newRow("dots only but three") << "..." << true;
        QTest::newRow("non-Latin") << "Лето & Sommer" << true;
    }
    void nameCheck()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(ListCommands::listNameProblem(name).isEmpty(), accepted);
    }

    void refusedNameKeepsTheWindowAndWritesNothing_data()
    {
        // The Open window's create button and the Save window's OK both take a typed name, so both
        // have to refuse a bad one in the same way.
        QTest::addColumn<bool>("viaSaver");
        QTest::newRow("Create New File") << false;
        QTest::newRow("Save As") << true;
    }
    void refusedNameKeepsTheWindowAndWritesNothing()
    {
        QFETCH(bool, viaSaver);
        useList("Cur", { "/m/a.mp3" });
        // The expected message comes from the check itself, so the test asserts that this text is
        // shown, not how it is worded.
        const QString problem = ListCommands::listNameProblem("../escape");
        f->dialogs.expect(problem);
        if (viaSaver) {
            click(main->menus.saveList);
            Saver *s = main->saver();
            QVERIFY(s);
            s->saveOptions[1]->click();
            s->nameBox->setText("../escape");
            s->okButton->click();
            // The pointer is compared, not just tested for null: the window that was open has to
            // remain, with no new one in its place.
            QCOMPARE(main->saver(), s);
        } else {
            click(main->menus.loadList);
            Opener *o = main->opener();
            QVERIFY(o);
            o->nameBox->setText("../escape");
            o->createButton->click();
            QCOMPARE(main->opener(), o);
        }
        QVERIFY(f->dialogs.allShown());
        QCOMPARE(core().state.currentListPath, list("Cur"));
        QCOMPARE(core().model.count(), 1);
        // This path lies one level above the home folder, where the name would have put the list
        // had it been accepted.
        QVERIFY(!QFile::exists(f->home() + "../escape.Npl"));
        QVERIFY(!main->isVisible());
    }

    void openerListsOnlyListFilesInAnyLetterCase()
    {
        writeLines(f->home() + "b.NPL", {});
        writeLines(f->home() + "A.npl", {});
        writeLines(f->home() + "c.Npl", {});
        writeLines(f->home() + "notes.txt", {});
        writeLines(f->home() + "c.Npi", {});
        // A folder may carry the ending too, but it cannot be read as a list and must not be
        // offered. In the same way notes.txt and c.Npi show that the ending decides, while NPL,
        // npl and Npl all count.
        QVERIFY(QDir().mkpath(f->home() + "folder.Npl"));
        QCOMPARE(ListCommands::listFiles(f->home()), QStringList({ "A.npl", "b.NPL", "c.Npl" }));
    }

    void loadThenCancelKeepsEverything()
    {
        useList("Cur", { "/m/a.mp3", "/m/b.mp3" });
        writeList("Other", { "/m/z.mp3" });
        click(main->menus.loadList);
        Opener *o = main->opener();
        QVERIFY(o && o->isVisible());
        QVERIFY(o->cancelButton->isEnabled());
        QVERIFY(!main->isVisible());
        main->move(400, 300); // wherever it went meanwhile
        o->cancelButton->click();
        QVERIFY(!main->opener());
        QVERIFY(main->isVisible());
        // The window returns to where it stood when the command was given, not to (400, 300).
        QCOMPARE(main->pos(), QPoint(120, 90));
        QCOMPARE(core().state.currentListPath, list("Cur"));
        QCOMPARE(core().model.paths(), QStringList({ "/m/a.mp3", "/m/b.mp3" }));
    }

    void openWithNothingChosenDoesNothing()
    {
        useList("Cur", { "/m/a.mp3" });
        // Two lists are on offer, so the press below does nothing because no entry is chosen and
        // not because the window is empty.
        writeList("Other", { "/m/z.mp3" });
        click(main->menus.loadList);
        Opener *o = main->opener();
        QVERIFY(o);
        o->openButton->click();
        QCOMPARE(main->opener(), o);
        QCOMPARE(core().state.currentListPath, list("Cur"));
        o->cancelButton->click();
    }

    void keepHiddenFlagLeavesTheMainWindowHidden()
    {
        // As the tray's "Open List": the window is shown and its flag set afterwards.
        main->hide();
        core().ui.showOpener(true);
        // The flag is set after showOpener and before the window closes; closing reads it to
        // decide whether the main window comes back.
        core().lists->keepMainHidden = true;
        main->opener()->cancelButton->click();
        QVERIFY(!main->isVisible());
        // The flag counts for one closing and is then cleared. Were it left set, the opening from
        // the menu below would also end with the main window hidden.
        QVERIFY(!core().lists->keepMainHidden);
        // The next opening starts with the flag clear.
        click(main->menus.loadList);
        main->opener()->cancelButton->click();
        QVERIFY(main->isVisible());
    }

    void newNameOkStartsAnEmptyListOnDisk()
    {
        useList("Cur", { "/m/a.mp3", "/m/b.mp3" });
        // This song is in the model but not yet in Cur.Npl. Finding it in the file at the end
        // proves that New saved the list it left.
        core().model.append(QStringList { "/m/unsaved.mp3" });
        click(main->menus.newList);
        Saver *s = main->saver();
        QVERIFY(s && s->isVisible());
        // The first option saves under the current path and the second under a typed name. A new
        // list needs a name, so the first is disabled and the second already chosen.
        QVERIFY(!s->saveOptions[0]->isEnabled());
        QVERIFY(s->saveOptions[1]->isChecked());
        QVERIFY(s->nameBox->isEnabled());
        QVERIFY(!main->isVisible());
        s->nameBox->setText("Fresh");
        s->okButton->click();
        QVERIFY(!main->saver());
        QVERIFY(main->isVisible());
        QCOMPARE(main->pos(), QPoint(120, 90));
        QCOMPARE(core().model.count(), 0);
        QCOMPARE(core().display.listCount(), QString("0"));
        QCOMPARE(core().state.currentListPath, list("Fresh"));
        // An empty result means that the file exists and holds nothing; without a file it would be
        // <missing>.
        QCOMPARE(readLines(list("Fresh")), QStringList());
        QCOMPARE(recent().first(), list("Fresh"));
        QCOMPARE(main->menus.recentLists[0]->text(), QString("Fresh"));
        QVERIFY(main->menus.recentLists[0]->isVisible());
        // The list left behind kept its unsaved song.
        QCOMPARE(readLines(list("Cur")), QStringList({ "/m/a.mp3", "/m/b.mp3", "/m/unsaved.mp3" }));
    }

    void createNewFileStartsAnEmptyListOnDisk()
    {
        useList("Cur", { "/m/a.mp3" });
        click(main->menus.loadList);
        Opener *o = main->opener();
        QVERIFY(o);
        // In a menu text a single ampersand marks the shortcut letter. The path therefore keeps
        // one, while the caption below has to double it.
        o->nameBox->setText("My & list");
        o->createButton->click();
        QVERIFY(!main->opener());
        QVERIFY(main->isVisible());
        QCOMPARE(core().state.currentListPath, list("My & list"));
        QCOMPARE(core().model.count(), 0);
        QCOMPARE(readLines(list("My & list")), QStringList());
        QCOMPARE(recent().first(), list("My & list"));
        // "&" shows as itself in the menu.
        QCOMPARE(main->menus.recentLists[0]->text(), QString("My && list"));
    }

    void saveShowsTheFullPathDisabled()
    {
        useList("Cur", { "/m/a.mp3" });
        core().model.append(QStringList { "/m/b.mp3" });
        click(main->menus.saveList);
        Saver *s = main->saver();
        QVERIFY(s);
        // Unlike New, Save opens with neither option chosen, so the test has to pick one before
        // pressing OK.
        QVERIFY(!s->saveOptions[0]->isChecked() && !s->saveOptions[1]->isChecked());
        QVERIFY(s->saveOptions[0]->isEnabled());
        s->saveOptions[0]->click();
        // With the first option the box shows the full path and ending of the current list and
        // only informs; it takes a bare name only for the second option.
        QCOMPARE(s->nameBox->text(), list("Cur"));
        QVERIFY(!s->nameBox->isEnabled());
        QVERIFY(!s->saveAsFrame->isEnabled());
        s->okButton->click();
        QVERIFY(!main->saver());
        QVERIFY(main->isVisible());
        QCOMPARE(readLines(list("Cur")), QStringList({ "/m/a.mp3", "/m/b.mp3" }));
    }

    void saveAsOntoAnExistingListKeepsItsOldContentAsBackup()
    {
        writeList("Old", { "/m/old1.mp3", "/m/old2.mp3" });
        useList("Cur", { "/m/a.mp3", "/m/b.mp3" });
        click(main->menus.saveList);
        Saver *s = main->saver();
        QVERIFY(s);
        s->saveOptions[1]->click();
        QCOMPARE(s->nameBox->text(), QString());
        const auto items = s->savedLists->findItems("Old.Npl", Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        s->savedLists->setCurrentItem(items.first());
        // Making an item current from code is not a click, so the step that copies the name is
        // called directly. It drops the ending: Old.Npl becomes Old.
        s->takeClickedName();
        QCOMPARE(s->nameBox->text(), QString("Old"));
        f->dialogs.expect(QStringLiteral("The list Old already exists. Replace it?"), {},
            Dialogs::Buttons::YesNoDefaultNo, Dialogs::Answer::Yes);
        s->okButton->click();
        QVERIFY(!main->saver());
        QCOMPARE(core().state.currentListPath, list("Old"));
        QCOMPARE(readLines(list("Old")), QStringList({ "/m/a.mp3", "/m/b.mp3" }));
        // The backup holds what the .Npl held just before this save, so the replaced songs can
        // still be found.
        QCOMPARE(readLines(f->home() + "Old.Bak"), QStringList({ "/m/old1.mp3", "/m/old2.mp3" }));
        QCOMPARE(recent().first(), list("Old"));
    }

    // Create New File, Save As and New with the name of a list that exists ask before the old
    // songs are left only in the backup; No leaves the window open with the name in it.
    void replacingAnExistingListAsksFirst_data()
    {
        // The column asked says whether the question has to come and yes how it is answered; yes
        // has no meaning where asked is false. Saving the current list under its own name raises
        // no question, while creating or starting a list of that name does, because it would empty
        // the file.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("yes");
        QTest::newRow("create over another, yes") << "create" << "Old" << true << true;
        QTest::newRow("create over another, no") << "create" << "Old" << true << false;
        QTest::newRow("create over the current, yes") << "create" << "Cur" << true << true;
        QTest::newRow("create over the current, no") << "create" << "Cur" << true << false;
        QTest::newRow("create a new name") << "create" << "Fresh" << false << false;
        QTest::newRow("save as another, yes") << "saveAs" << "Old" << true << true;
        QTest::newRow("save as another, no") << "saveAs" << "Old" << true << false;
        QTest::newRow("save as the current") << "saveAs" << "Cur" << false << false;
        QTest::newRow("save as a new name") << "saveAs" << "Fresh" << false << false;
        QTest::newRow("new over another, no") << "new" << "Old" << true << false;
        QTest::newRow("new over the current, yes") << "new" << "Cur" << true << true;
    }
    void replacingAnExistingListAsksFirst()
    {
        QFETCH(QString, command);
        QFETCH(QString, target);
        QFETCH(bool, asked);
        QFETCH(bool, yes);
        const QStringList oldSongs { "/m/old1.mp3", "/m/old2.mp3" };
        const QStringList curSongs { "/m/a.mp3", "/m/b.mp3" };
        writeList("Old", oldSongs);
        useList("Cur", curSongs);
        // Read before the command because both outcomes need it: after No the file must still hold
        // this, after Yes the backup must. For Fresh it is <missing>.
        const QStringList targetBefore = readLines(list(target));
        if (asked)
            f->dialogs.expect(QStringLiteral("The list %1 already exists. Replace it?").arg(target), {},
                Dialogs::Buttons::YesNoDefaultNo, yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        QLineEdit *nameBox = nullptr;
        QPushButton *button = nullptr;
        // A function and not a bool, because the answer is needed after the press. It asks the
        // main window afresh and so never touches a window that has closed.
        std::function<bool()> windowOpen;
        if (command == "create") {
            click(main->menus.loadList);
            QVERIFY(main->opener());
            nameBox = main->opener()->nameBox;
            button = main->opener()->createButton;
            windowOpen = [this] { return main->opener() != nullptr; };
        } else {
            click(command == "new" ? main->menus.newList : main->menus.saveList);
            Saver *s = main->saver();
            QVERIFY(s);
            // New and Save As share one window, but only Save has to have its second option
            // clicked; New starts with it.
            if (command == "saveAs")
                s->saveOptions[1]->click();
            nameBox = s->nameBox;
            button = s->okButton;
            windowOpen = [this] { return main->saver() != nullptr; };
        }
        nameBox->setText(target);
        button->click();
        QVERIFY(f->dialogs.allShown());
        if (asked && !yes) {
            QVERIFY(windowOpen());
            // nameBox belongs to the Open or Save window and may be gone once that closes. It is
            // read only here, just after the window was found still open.
            QCOMPARE(nameBox->text(), target);
            QCOMPARE(core().state.currentListPath, list("Cur"));
            QCOMPARE(core().model.count(), curSongs.size());
            QCOMPARE(readLines(list(target)), targetBefore);
            QCOMPARE(readLines(list("Old")), oldSongs);
            return;
        }
        QVERIFY(!windowOpen());
        QCOMPARE(core().state.currentListPath, list(target));
        // Save As carries the current songs over, while create and new begin with none. Saving as
        // Cur therefore leaves the file as it was, and the backup check below skips that row, as
        // it does a name that had no file.
        const QStringList expected = command == "saveAs" ? curSongs : QStringList();
        QCOMPARE(readLines(list(target)), expected);
        // What the name held before is the backup (an existing list's songs are not lost at once).
        if (targetBefore != QStringList { "<missing>" } && targetBefore != expected)
            QCOMPARE(readLines(f->home() + target + ".Bak"), targetBefore);
    }

    void saverCancelChangesNothing()
    {
        useList("Cur", { "/m/a.mp3" });
        click(main->menus.newList);
        // A name is typed first so that Cancel has something to discard.
        main->saver()->nameBox->setText("Never");
        main->saver()->cancelButton->click();
        QVERIFY(!main->saver());
        QVERIFY(main->isVisible());
        QCOMPARE(core().state.currentListPath, list("Cur"));
        QVERIFY(!QFile::exists(list("Never")));
    }

    void openingResumesWhereTheStateSays_data()
    {
        // The saved position is 3.25 in a tone of 6 seconds. With defaultPlay 0 it is used only if
        // the saved length equals the song's own: the second row saves 5.5 instead, and playback
        // starts at the beginning.
        QTest::addColumn<int>("defPlay");
        QTest::addColumn<bool>("durationMatches");
        QTest::addColumn<bool>("resumes");
        QTest::newRow("from current position, same song") << 0 << true << true;
        QTest::newRow("from current position, other duration") << 0 << false << false;
        QTest::newRow("from start, same song") << 1 << true << true;
    }
    void openingResumesWhereTheStateSays()
    {
        QFETCH(int, defPlay);
        QFETCH(bool, durationMatches);
        QFETCH(bool, resumes);
        const QString song = MediaFixtures::tone(MediaFixtures::folder(), "wav", 6.0);
        QVERIFY(!song.isEmpty());
        const QString len = durationOf(song);
        // Both entries are the same file, so one saved length fits either of them, and the index 1
        // is what tells the second from the first.
        writeList("Tones", { song, song }, 1, durationMatches ? len : "5.5", "3.25");
        core().state.defaultPlay = defPlay;
        click(main->menus.loadList);
        openInOpener("Tones.Npl");
        QVERIFY(!main->opener());
        QVERIFY(main->isVisible());
        QCOMPARE(core().state.currentListPath, list("Tones"));
        QCOMPARE(core().state.currentSong, qint16(1));
        QCOMPARE(core().playlist->current(), 1);
        QCOMPARE(f->player.fileName(), song);
        QVERIFY(core().transport->pressed(1));
        const double at = f->player.currentPosition();
        // The lower bound leaves room for small rounding below 3.25, the upper one for what plays
        // before the position is read. A start from the beginning stays under 1.0, so the two
        // outcomes cannot be confused.
        if (resumes)
            QVERIFY2(at >= 3.2 && at < 4.5, qPrintable(QString::number(at)));
        else
            QVERIFY2(at < 1.0, qPrintable(QString::number(at)));
        QCOMPARE(recent().first(), list("Tones"));
    }

    void stateNamingASongPastTheEndGivesTheFirst()
    {
        // The saved index is not bound to the length of the list. Index 5 in two songs falls back
        // to 0; index 3 in an empty list has no first song to fall back to and gives -1 with no
        // file in the player.
        writeList("Short", { "/m/a.mp3", "/m/b.mp3" }, 5);
        writeList("Empty", {}, 3);
        click(main->menus.loadList);
        openInOpener("Short.Npl");
        QCOMPARE(core().state.currentSong, qint16(0));
        QCOMPARE(core().playlist->current(), 0);
        QCOMPARE(f->player.fileName(), QString("/m/a.mp3"));
        click(main->menus.loadList);
        openInOpener("Empty.Npl");
        QCOMPARE(core().state.currentSong, qint16(-1));
        QCOMPARE(f->player.fileName(), QString());
    }

    void openingSavesTheListItLeaves()
    {
        useList("Cur", { "/m/a.mp3" });
        // The model now has one song more than Cur.Npl. There is one model for whichever list is
        // current, so the old list has to be saved before the new songs replace it.
        core().model.append(QStringList { "/m/b.mp3" });
        writeList("Other", { "/m/z.mp3" });
        click(main->menus.loadList);
        openInOpener("Other.Npl");
        QCOMPARE(readLines(list("Cur")), QStringList({ "/m/a.mp3", "/m/b.mp3" }));
        QCOMPARE(core().model.paths(), QStringList({ "/m/z.mp3" }));
    }

    void openingAListWhoseFilesVanishedLeavesItEmptyUnderItsName()
    {
        useList("Cur", { "/m/a.mp3" });
        writeList("Gone", { "/m/z.mp3" });
        click(main->menus.loadList);
        // The file is removed only once the window has listed it, so the entry can still be
        // chosen. writeList makes no .Bak, so there is nothing to fall back on.
        QVERIFY(QFile::remove(list("Gone")));
        f->dialogs.expect(NplMissing);
        openInOpener("Gone.Npl");
        QVERIFY(f->dialogs.allShown());
        // The window still closes as after any Open, and the main window comes back.
        QVERIFY(!main->opener());
        QVERIFY(main->isVisible());
        QCOMPARE(core().state.currentListPath, list("Gone"));
        QCOMPARE(core().model.count(), 0);
        QCOMPARE(recent().first(), list("Gone"));
    }

    void clear_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No changes nothing") << false;
        QTest::newRow("Yes empties the view, not the file") << true;
    }
    void clear()
    {
        QFETCH(bool, yes);
        useList("Cur", { "/m/a.mp3", "/m/b.mp3" });
        f->dialogs.expect("Really clear the list?", "Danger!", Dialogs::Buttons::YesNo,
            yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        click(main->menus.clearList);
        QCOMPARE(core().model.count(), yes ? 0 : 2);
        // The 2 was put into the display by useList, which gives the row answered with No a value
        // to keep.
        QCOMPARE(core().display.listCount(), QString(yes ? "0" : "2"));
        QCOMPARE(readLines(list("Cur")), QStringList({ "/m/a.mp3", "/m/b.mp3" }));
        QVERIFY(main->isVisible());
    }

    void selectAndDeselectAll()
    {
        click(main->menus.selectAll); // empty list: nothing to select, nothing happens
        QVERIFY(core().selection.selectedIndexes().isEmpty());
        QCOMPARE(core().playlist->current(), -1);
        useList("Cur", { "/m/a.mp3", "/m/b.mp3", "/m/c.mp3" });
        click(main->menus.selectAll);
        QCOMPARE(core().playlist->selectedRows(), QList<int>({ 0, 1, 2 }));
        click(main->menus.deselectAll);
        QVERIFY(core().playlist->selectedRows().isEmpty());
        QCOMPARE(core().model.count(), 3);
    }

    void recentItemsFollowTheSlots()
    {
        QVERIFY(!main->menus.recentListsSeparator->isVisible());
        // Six names for five slots: each one goes to the top and pushes the others down, so "one"
        // drops out.
        for (const QString n : { "one", "two", "three", "four", "five", "six" }) {
            // moveCurrentListToTop takes the path from the state, so that has to be set before
            // each call. The lists need no files for this.
            core().state.currentListPath = list(n);
            core().recent->moveCurrentListToTop();
        }
        QVERIFY(main->menus.recentListsSeparator->isVisible());
        QStringList captions;
        for (const QAction *item : main->menus.recentLists) {
            QVERIFY(item->isVisible());
            captions << item->text();
        }
        QCOMPARE(captions, QStringList({ "six", "five", "four", "three", "two" }));
    }

    void openingARecentList_data()
    {
        // The saved length matches the song in both rows, yet with defaultPlay 0 a recent list
        // starts at the beginning, where the Open window would resume. With 2 it resumes at 3.25.
        QTest::addColumn<int>("defPlay");
        QTest::addColumn<bool>("resumes");
        QTest::newRow("from current position starts at the beginning") << 0 << false;
        QTest::newRow("stop resumes at the saved position") << 2 << true;
    }
    void openingARecentList()
    {
        QFETCH(int, defPlay);
        QFETCH(bool, resumes);
        const QString song = MediaFixtures::tone(MediaFixtures::folder(), "wav", 6.0);
        const QString len = durationOf(song);
        writeList("Tones", { song }, 0, len, "3.25");
        useList("Cur", { "/m/a.mp3" });
        core().model.append(QStringList { "/m/b.mp3" });
        // This order leaves Cur in slot 0 and Tones in slot 1. The state has to name Cur again
        // before the click, because the command saves the list it leaves under the path held
        // there.
        core().state.currentListPath = list("Tones");
        core().recent->moveCurrentListToTop();
        core().state.currentListPath = list("Cur");
        core().recent->moveCurrentListToTop();
        QCOMPARE(main->menus.recentLists[1]->text(), QString("Tones"));
        core().state.defaultPlay = defPlay;
        click(main->menus.recentLists[1]);
        QVERIFY(main->isVisible());
        QCOMPARE(readLines(list("Cur")), QStringList({ "/m/a.mp3", "/m/b.mp3" }));
        QCOMPARE(core().state.currentListPath, list("Tones"));
        QCOMPARE(f->player.fileName(), song);
        QVERIFY(core().transport->pressed(1));
        const double at = f->player.currentPosition();
        if (resumes)
            QVERIFY2(at >= 3.2 && at < 4.5, qPrintable(QString::number(at)));
        else
            QVERIFY2(at < 1.0, qPrintable(QString::number(at)));
        // Opening moves Tones up from slot 1, and Cur slips down behind it.
        QCOMPARE(recent().mid(0, 2), QStringList({ list("Tones"), list("Cur") }));
    }

    void startUpWithoutAListShowsOnlyTheOpenWindow()
    {
        f->dialogs.expect(NoFile);
        f->dialogs.expect(Welcome);
        startUp();
        QVERIFY(f->dialogs.allShown());
        Opener *o = main->opener();
        QVERIFY(o && o->isVisible());
        // There is no current list to return to, so Cancel is disabled.
        QVERIFY(!o->cancelButton->isEnabled());
        QTRY_VERIFY(!main->isVisible());
        QVERIFY(o->isVisible());
        // Creating the first list brings the main window back.
        o->nameBox->setText("First");
        o->createButton->click();
        QVERIFY(main->isVisible());
        QCOMPARE(core().state.currentListPath, list("First"));
        QVERIFY(QFile::exists(list("First")));
    }

    void startUpWithAVanishedListDropsItFromTheRecentLists()
    {
        // Gone is named twice in the settings, as the list to load and in slot 0 of the recent
        // lists. None of the five has a file, but only the list that start-up tries to load is
        // dropped; A to D stay although they are missing too.
        f->settings.writeSetting(Keys::List.section, Keys::List.key, list("Gone"));
        const QStringList others = { list("A"), list("B"), list("C"), list("D") };
        f->settings.writeSetting(Keys::LastSection, "0", list("Gone"));
        for (int i = 0; i < others.size(); ++i)
            f->settings.writeSetting(Keys::LastSection, QString::number(i + 1), others[i]);
        f->dialogs.expect(NplMissing);
        startUp();
        QVERIFY(f->dialogs.allShown());
        // The four others move up one slot and the fifth becomes empty. The loop below checks that
        // the settings were rewritten as well, and not just the entries in memory.
        QCOMPARE(recent(), others + QStringList { QString() });
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f->settings.readSetting(Keys::LastSection, QString::number(i), ""), others[i]);
        QStringList captions;
        for (int i = 0; i < 4; ++i)
            captions << main->menus.recentLists[size_t(i)]->text();
        QCOMPARE(captions, QStringList({ "A", "B", "C", "D" }));
        QVERIFY(!main->menus.recentLists[4]->isVisible());
        QVERIFY(main->opener());
        QTRY_VERIFY(!main->isVisible());
        QVERIFY(main->opener()->isVisible());
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the output of moc
// has to be included below it or the test will not link.
TARN_TEST_MAIN(TestListWindows)
#include "tst_listwindows.moc"
