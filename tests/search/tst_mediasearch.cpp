/*
 * Runs the search for songs over whole drives against real folders in a temporary home and checks
 * what ends up in the playlist. A test makes files, tells the scripted dialogs which questions
 * must come and how to answer them, starts the search and then compares the list, the window flags
 * and the dialog failures. The expected questions must be queued before the search starts, because
 * it asks them while it runs. The walk needs a running event loop, so the tests wait for its
 * finished signal instead of relying on the return of the call. The last tests put a file system
 * that can be made to hang under a drive and check that the window keeps answering.
 */
#include "support/CoreFixture.h"
#include "support/StallFs.h"
#include "support/TestMain.h"
#include "support/WindowWatchdog.h"

#include "app/LongCommand.h"
#include "banlist/BanList.h"
#include "platform/SongTypes.h"
#include "platform/StallGuard.h"
#include "playlist/Playlist.h"
#include "search/MediaSearch.h"
#include "tools/AddRemove.h"
#include "tools/Browser.h"

#include <QStandardPaths>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
using A = Dialogs::Answer;
using B = Dialogs::Buttons;

// The second argument of expect() for the questions the search itself puts; those about one banned
// or duplicate song carry Add? or Remove? there.
const QString Q = QStringLiteral("Q?");
const QString DupQuestion = QStringLiteral("Check for duplicate songs after search?");
const QString BanQuestion = QStringLiteral("Ask before adding songs that are on the banned list?");
const QString AutoQuestion
    = QStringLiteral("Automatically add them to the list and remove them from banned list?");

// The files stay empty, so a song is found here by its name and not by its content. A failed
// QVERIFY in a helper like this one marks the test as failed but returns from the helper only; the
// test function goes on.
void touch(const QString &path)
{
    // Opening a file for writing does not create its parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Root may read any folder; without these two capabilities it is held to the folder's mode like
// anyone else, so that an unreadable folder is unreadable here too.
class WithoutReadOverride
{
public:
    // Whoever is not root has nothing to drop: the constructor returns with m_dropped still false,
    // and the destructor then changes nothing.
    WithoutReadOverride()
    {
        if (::geteuid() != 0)
            return;
        // Pid 0 stands for the calling thread. Version 3 of the interface passes the sets as two
        // 32-bit halves, which is why the data are arrays of two.
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        if (::syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { m_saved[0], m_saved[1] };
        // Only the effective set is reduced. The permitted set keeps both bits, and that is what
        // lets the destructor raise them again. Both capabilities have numbers below 32, so they
        // lie in the first half: bits 1 and 2, a mask of 6 to clear.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // Set only when the kernel took the reduced set, so a failed call leaves nothing to
        // restore.
        m_dropped = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutReadOverride()
    {
        if (!m_dropped)
            return;
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        ::syscall(SYS_capset, &header, m_saved);
    }

private:
    // The sets as capget returned them, kept whole because capset writes effective, permitted and
    // inheritable together.
    __user_cap_data_struct m_saved[2] {};
    bool m_dropped = false;
};

// A Core whose window is played by a few flags, with two drives made of temporary folders.
struct Fixture : CoreFixture
{
    // Both paths are built from the temporary folder of the base class, which is constructed
    // before these members.
    QString drive = dir.path() + QStringLiteral("/drive");
    QString other = dir.path() + QStringLiteral("/other");

    struct Window
    {
        // Seven menus, all shown at the start; verifyWindowBack() compares with the same seven
        // values, so the two must change together.
        QList<bool> menus = QList<bool>(7, true);
        bool frames = true;
        bool searchStatusShown = false;
        QStringList statuses;
        // Counts calls that hide or show something: menus, frames and the search status. New
        // status texts are not counted. questionsEndTheCommand() reads from it whether the window
        // was touched for a walk.
        int changes = 0;
    } window;

    Fixture()
    {
        // The path has to be set before loadBanList(), so that the list belongs to this fixture's
        // own home.
        core.state.banFilePath = home() + QStringLiteral("Banned.Ini");
        core.ban->loadBanList();
        QDir().mkpath(drive);
        QDir().mkpath(other);
        // A drive is its root folder and the text shown for it; the text is what driveQuestion()
        // is given, so the expected questions must use the same words.
        browser().setDrives({ { drive, QStringLiteral("Tree [disk]") }, { other, QStringLiteral("Other") } });
        UiHooks &ui = core.ui;
        // The hooks capture this and write into window, so a fixture must stay where it was
        // constructed and not be copied or moved.
        ui.menuVisibility = [this] { return window.menus; };
        ui.setMenuVisibility = [this](const QList<bool> &v) {
            window.menus = v;
            ++window.changes;
        };
        ui.showFrames = [this](bool on) {
            window.frames = on;
            ++window.changes;
        };
        ui.showSearchStatus = [this](bool on) {
            window.searchStatusShown = on;
            ++window.changes;
        };
        ui.setSearchStatus = [this](const QString &t) { window.statuses << t; };
    }
    Browser &browser() { return core.addRemove->browser(); }
    QString at(const QString &relative) const { return drive + QLatin1Char('/') + relative; }
    // Takes paths relative to the first drive; touch() makes the folders in between, so
    // "A/B/b1.mid" needs no separate step for A or B.
    void make(const QStringList &relative)
    {
        for (const QString &r : relative)
            touch(at(r));
    }
    // Entries below the first drive lose its root, others stay as full paths, so one expected list
    // can hold both. The slash in the prefix keeps a sibling whose name merely starts like the
    // drive's from matching, and the extra 1 in mid() drops that slash.
    QStringList relativeEntries() const
    {
        QStringList e;
        for (const QString &p : core.model.paths())
            e << (p.startsWith(drive + QLatin1Char('/')) ? p.mid(drive.size() + 1) : p);
        return e;
    }
    // The two questions before the walk answered No, then each drive's question.
    void expectPlainSearch(A tree, A second = A::No)
    {
        dialogs.expect(DupQuestion, Q, B::YesNoCancel, A::No);
        dialogs.expect(BanQuestion, Q, B::YesNoCancel, A::No);
        // This question follows a No to the one before it. Where a test answers Yes there, it must
        // not queue this one, as in songAlreadyListedIsAddedAgainAndBrowserStays().
        dialogs.expect(AutoQuestion, Q, B::YesNo, A::No);
        expectDrives(tree, second);
    }
    // A Cancel at the first drive ends the asking, so the second question is then not expected;
    // queueing it would leave it unshown.
    void expectDrives(A tree, A second = A::No)
    {
        dialogs.expect(MediaSearch::driveQuestion(QStringLiteral("Tree [disk]")), Q, B::YesNoCancel, tree);
        if (tree != A::Cancel)
            dialogs.expect(MediaSearch::driveQuestion(QStringLiteral("Other")), Q, B::YesNoCancel, second);
    }
    // The state every search must leave behind however it ended: finished, cancelled or stopped.
    // Besides the window it covers the two flags on banned songs, which would otherwise carry one
    // search's answers into later additions.
    void verifyWindowBack() const
    {
        QCOMPARE(window.menus, QList<bool>(7, true));
        QVERIFY(window.frames);
        QVERIFY(!window.searchStatusShown);
        QVERIFY(core.state.notBusy);
        QVERIFY(!core.state.askBeforeAddingBanned);
        QVERIFY(!core.state.addBannedWithoutAsking);
    }
    // Joined into one string so that comparing it with an empty one prints the failures themselves
    // in the test log.
    QString failures() const { return dialogs.failures().join(QLatin1Char('\n')); }
    // The whole command: the walk goes on while events run, until the command has ended.
    void search()
    {
        // The spy is attached before the command starts, since a command that a Cancel ends early
        // could emit finished before searchDrives() returns.
        QSignalSpy ended(core.search.get(), &MediaSearch::finished);
        core.search->searchDrives();
        // Processes events while it waits, which the walk depends on. Running out of time returns
        // from this helper only, so the callers still make their own checks.
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);
        QVERIFY(!core.search->running());
    }
};
} // namespace

// Qt Test calls a slot ending in _data first and then runs its partner once for each row. Each
// test, and each row, builds a Fixture of its own, so lists, bans and queued answers do not carry
// over.
class TestMediaSearch : public QObject
{
    Q_OBJECT
private slots:
    void depthFirstInTheFolderListsOrder();
    void findsEverySongType();
    void trashAndRecycleFoldersAddNoFilesOfTheirOwn();
    void linksLoopsAndUnreadableFoldersDoNotStopTheWalk();
    void songAlreadyListedIsAddedAgainAndBrowserStays();
    void questionsEndTheCommand_data();
    void questionsEndTheCommand();
    void bannedSongs_data();
    void bannedSongs();
    void fullPlaylistStopsWithOneMessage();
    void stopLeavesTheWalkAtItsNextStep();
    void folderThatDoesNotAnswerIsPassedOver();
    void stopWhileAFolderDoesNotAnswer();
    void stalledMountIsNotAskedAbout();
};

// Every type of the one list, in any letter case; a name that only starts or ends like one, a
// folder named like one and a type's name without its dot are no songs.
void TestMediaSearch::findsEverySongType()
{
    Fixture f;
    QStringList songs;
    // Two names per type, for example "a.mp3" and "B.MP3" for mp3. Taking the types from SongTypes
    // itself means a newly added one is tested without a change here.
    for (const QString &e : SongTypes::extensions())
        songs << QStringLiteral("a.") + e << QStringLiteral("B.") + e.toUpper();
    QStringList others { "c.flac.txt", "c.fla", "c.lac", "c.opu", "flac", "x.flac/in.txt", "c.m3u", "c.wvx" };
    f.make(songs + others);
    f.expectPlainSearch(A::Yes);
    f.search();
    QCOMPARE(f.failures(), QString());
    QStringList found = f.relativeEntries();
    // Both lists are sorted because order is not the subject here;
    // depthFirstInTheFolderListsOrder() checks it.
    found.sort();
    songs.sort();
    QCOMPARE(found, songs);
}

void TestMediaSearch::depthFirstInTheFolderListsOrder()
{
    // The names are made out of order on purpose, a2 before a1 and z before y, so that the
    // expected order cannot come from the order of creation. Ignoring case gives A, a0, Z, while a
    // plain comparison of characters would give A, Z, a0.
    Fixture f;
    f.make({ "A/a2.wav", "A/a1.mp3", "A/notes.txt", "A/.hidden.mp3", "A/B/b1.mid", "c.mp3", "a0/x.MP3",
        "Z/z.snd", "Z/y.wma", ".config/hidden.mp3", "A/line\nbreak.mp3", "Z/other\rbreak.wav" });
    // Of the songs made here, the hidden file, the one in the hidden folder and the two with a
    // line break in their names are missing from the expected list. The two with line breaks, one
    // \n and one \r, account for the 2 in the message.
    f.expectPlainSearch(A::Yes);
    // Names a playlist file cannot keep: one message for the whole walk.
    f.dialogs.expect(AddRemove::lineBreakMessage(2), {}, B::Ok, A::Ok);
    f.search();
    QCOMPARE(f.failures(), QString());
    QVERIFY(f.dialogs.allShown());
    // A folder's files before anything below it; folders by name, letter case ignored.
    QCOMPARE(f.relativeEntries(),
        (QStringList { "c.mp3", "A/a1.mp3", "A/a2.wav", "A/B/b1.mid", "a0/x.MP3", "Z/y.wma", "Z/z.snd" }));
    QCOMPARE(f.core.display.listCount(), QStringLiteral("7"));
    // The first status text names the drive's root with a slash at its end, before any subfolder.
    QCOMPARE(f.window.statuses.value(0), QStringLiteral("Searching : ") + f.drive + QLatin1Char('/'));
    f.verifyWindowBack();
}

void TestMediaSearch::trashAndRecycleFoldersAddNoFilesOfTheirOwn()
{
    Fixture f;
    // Files directly in RECYCLED and _Restore are left out, yet the folder below RECYCLED is
    // searched, so s.mp3 is expected and r.mp3 is not. The folder recycled.mp3 only starts like
    // such a name and is searched as usual.
    f.make({ "RECYCLED/r.mp3", "RECYCLED/Sub/s.mp3", "_Restore/q.mp3", "recycled.mp3/in.mp3", "m.mp3" });
    // The desktop's trash: what lies in it was thrown away.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const char *name : { "/Trash/files/t.mp3", "/Trash/files/Album/u.mp3", "/Music/k.mp3" })
        touch(data + QLatin1String(name));
    // The data folder takes the place of the second drive, which is why both drives are answered
    // Yes. Its songs lie outside the first drive and so appear with full paths below.
    f.browser().setDrives({ { f.drive, QStringLiteral("Tree [disk]") }, { data, QStringLiteral("Other") } });
    f.expectPlainSearch(A::Yes, A::Yes);
    f.search();
    QCOMPARE(f.failures(), QString());
    QCOMPARE(f.relativeEntries(),
        (QStringList { "m.mp3", "RECYCLED/Sub/s.mp3", "recycled.mp3/in.mp3", data + "/Music/k.mp3",
            data + "/Trash/files/Album/u.mp3" }));
}

void TestMediaSearch::linksLoopsAndUnreadableFoldersDoNotStopTheWalk()
{
    Fixture f;
    f.make({ "c.mp3", "L/f.mp3", "N/n.mp3", "P/p.mp3" });
    // A link back up the tree, a link to a folder elsewhere, a link to a file, a dangling link.
    QVERIFY(QFile::link(f.drive, f.at("L/loop")));
    // Links to folders are not entered: o.mp3 could be reached through this one, and its absence
    // from the result shows that it was not. A link to an existing file is listed under the link's
    // own path, and the dangling one is left out.
    QVERIFY(QFile::link(f.other, f.at("L/elsewhere")));
    QVERIFY(QFile::link(f.at("c.mp3"), f.at("L/link.mp3")));
    QVERIFY(QFile::link(f.at("gone.mp3"), f.at("L/dangling.mp3")));
    touch(f.other + QStringLiteral("/o.mp3"));
    // An empty set of permissions is mode 000, so the folder N can be seen in its parent but not
    // be listed.
    QVERIFY(QFile::setPermissions(f.at("N"), {}));
    {
        // The scope ends right after the search, so the permissions and the checks below are
        // handled with the full capabilities again.
        const WithoutReadOverride unprivileged;
        f.expectPlainSearch(A::Yes);
        f.search();
    }
    // Given back before the first check, because a failed check leaves the function and the
    // temporary folder might then not be removable.
    QFile::setPermissions(f.at("N"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(f.failures(), QString());
    QCOMPARE(f.relativeEntries(), (QStringList { "c.mp3", "L/f.mp3", "L/link.mp3", "P/p.mp3" }));
    f.verifyWindowBack();
}

void TestMediaSearch::songAlreadyListedIsAddedAgainAndBrowserStays()
{
    Fixture f;
    f.make({ "c.mp3", "A/a1.mp3", "A/a2.wav" });
    f.core.model.setPaths({ f.at("c.mp3") });
    QVERIFY(f.browser().setFolder(f.at("A")));
    // A folder and a selection unlike the initial ones, so that a search which moved the browser
    // would show in the checks at the end.
    f.browser().setSelected(1, true);
    const int driveBefore = f.browser().currentDrive();

    f.dialogs.expect(DupQuestion, Q, B::YesNoCancel, A::Yes);
    // A Yes here means the question about adding banned songs automatically is not put; the drives
    // come next.
    f.dialogs.expect(BanQuestion, Q, B::YesNoCancel, A::Yes);
    f.expectDrives(A::Yes);
    // The duplicate check runs afterwards and offers the second copy.
    f.dialogs.expect(QStringLiteral("Ask Before Removing Songs From Playlist?"),
        QStringLiteral("Auto Remove?"), B::YesNoCancel, A::Yes);
    // Answered No, so both copies of c.mp3 stay and the list ends with four entries.
    f.dialogs.expect(QStringLiteral("Duplicate Song Found(''c''), Remove?"), QStringLiteral("Remove?"),
        B::YesNoCancel, A::No);
    f.search();
    QCOMPARE(f.failures(), QString());
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.relativeEntries(), (QStringList { "c.mp3", "c.mp3", "A/a1.mp3", "A/a2.wav" }));
    QCOMPARE(f.browser().folder(), f.at("A"));
    QCOMPARE(f.browser().currentDrive(), driveBefore);
    QVERIFY(!f.browser().isSelected(0));
    QVERIFY(f.browser().isSelected(1));
    f.verifyWindowBack();
}

void TestMediaSearch::questionsEndTheCommand_data()
{
    // One answer per question in the order they are put. A Cancel is the last answer of its row,
    // because nothing may be asked after it.
    QTest::addColumn<QList<A>>("answers");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("walked");
    QTest::newRow("cancel first") << QList<A> { A::Cancel } << QStringList() << false;
    QTest::newRow("cancel second") << QList<A> { A::No, A::Cancel } << QStringList() << false;
    QTest::newRow("no for every drive")
        << QList<A> { A::No, A::No, A::No, A::No, A::No } << QStringList() << true;
    // The drive asked about before the Cancel stays searched; none is asked after it.
    QTest::newRow("cancel at a drive")
        << QList<A> { A::No, A::No, A::No, A::Yes, A::Cancel } << QStringList { "c.mp3" } << true;
    QTest::newRow("cancel at the first drive")
        << QList<A> { A::No, A::No, A::No, A::Cancel } << QStringList() << true;
}

void TestMediaSearch::questionsEndTheCommand()
{
    QFETCH(QList<A>, answers);
    QFETCH(QStringList, entries);
    QFETCH(bool, walked);
    Fixture f;
    f.make({ "c.mp3" });
    touch(f.other + QStringLiteral("/o.mp3"));
    const QList<QPair<QString, B>> questions
        = { { DupQuestion, B::YesNoCancel }, { BanQuestion, B::YesNoCancel }, { AutoQuestion, B::YesNo },
              { MediaSearch::driveQuestion(QStringLiteral("Tree [disk]")), B::YesNoCancel },
              { MediaSearch::driveQuestion(QStringLiteral("Other")), B::YesNoCancel } };
    // The answer at index i belongs to the question at index i. This pairing holds because the
    // rows that go past the ban question answer it with No, so the third question is put.
    for (int i = 0; i < answers.size(); ++i)
        f.dialogs.expect(questions[i].first, Q, questions[i].second, answers[i]);
    f.search();
    QCOMPARE(f.failures(), QString());
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.relativeEntries(), entries);
    f.verifyWindowBack();
    // A Cancel before the walk hides nothing at all.
    QCOMPARE(f.window.changes > 1, walked);
}

void TestMediaSearch::bannedSongs_data()
{
    // The answer to the ban question. When it is false, the first of the answers goes to the
    // question about adding automatically, and the rest are about the songs.
    QTest::addColumn<bool>("ask");
    QTest::addColumn<QList<A>>("answers"); // the questions about c.mp3, then about A/a1.mp3
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("banned");
    // Traced: c.mp3 is added (Yes) and taken off the banned list (Yes); A/a1.mp3 is refused (No),
    // so it has no second question and stays banned.
    QTest::newRow("asked: add one, refuse one")
        << true << QList<A> { A::Yes, A::Yes, A::No } << QStringList { "c.mp3", "A/a2.wav" }
        << QStringList { "A/a1.mp3" };
    QTest::newRow("asked: add and keep banned")
        << true << QList<A> { A::Yes, A::No, A::Yes, A::No }
        << QStringList { "c.mp3", "A/a1.mp3", "A/a2.wav" } << QStringList { "c.mp3", "A/a1.mp3" };
    QTest::newRow("added automatically")
        << false << QList<A> { A::Yes, A::Yes, A::No } << QStringList { "c.mp3", "A/a1.mp3", "A/a2.wav" }
        << QStringList { "A/a1.mp3" };
    // The single No goes to the automatic question; both banned songs are then left out without a
    // question about either.
    QTest::newRow("left out") << false << QList<A> { A::No } << QStringList { "A/a2.wav" }
                              << QStringList { "c.mp3", "A/a1.mp3" };
}

void TestMediaSearch::bannedSongs()
{
    QFETCH(bool, ask);
    QFETCH(QList<A>, answers);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, banned);
    Fixture f;
    f.make({ "c.mp3", "A/a1.mp3", "A/a2.wav" });
    f.core.ban->addToBanList(f.at("c.mp3"));
    f.core.ban->addToBanList(f.at("A/a1.mp3"));

    f.dialogs.expect(DupQuestion, Q, B::YesNoCancel, A::No);
    // A copy to use up from the front. A row must hold exactly as many answers as the branches
    // below take, since takeFirst() needs a list that is not empty.
    QList<A> left = answers;
    if (ask) {
        f.dialogs.expect(BanQuestion, Q, B::YesNoCancel, A::Yes);
    } else {
        f.dialogs.expect(BanQuestion, Q, B::YesNoCancel, A::No);
        f.dialogs.expect(AutoQuestion, Q, B::YesNo, left.takeFirst());
    }
    f.dialogs.expect(MediaSearch::driveQuestion(QStringLiteral("Tree [disk]")), Q, B::YesNoCancel, A::Yes);
    // In the order the walk meets them, the drive's own file before those in A, because the
    // dialogs are queued in that order.
    for (const char *song : { "c.mp3", "A/a1.mp3" }) {
        const QString path = f.at(QLatin1String(song));
        // No answers left means that no question about a song is expected, as in the row "left
        // out".
        if (left.isEmpty())
            break;
        A still = A::Yes;
        if (ask) {
            still = left.takeFirst();
            f.dialogs.expect(BanList::stillAddQuestion(path), QStringLiteral("Add?"), B::YesNo, still);
        }
        // Whether to take the song off the banned list is asked only of a song that is being
        // added.
        if (still == A::Yes)
            f.dialogs.expect(
                BanList::removeQuestion(path), QStringLiteral("Add?"), B::YesNo, left.takeFirst());
    }
    f.dialogs.expect(MediaSearch::driveQuestion(QStringLiteral("Other")), Q, B::YesNoCancel, A::No);
    f.search();
    QCOMPARE(f.failures(), QString());
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.relativeEntries(), entries);
    QStringList stillBanned;
    // The list may hold empty entries, which are skipped and not counted as songs.
    for (const QString &p : f.core.state.bannedSongs)
        if (!p.isEmpty())
            stillBanned << p.mid(f.drive.size() + 1);
    stillBanned.sort();
    banned.sort();
    QCOMPARE(stillBanned, banned);
    f.verifyWindowBack();

    // After the search the browser refuses a banned song again, without a question.
    QVERIFY(f.browser().setFolder(f.drive));
    f.core.addRemove->runDirectoryMenuItem(1);
    QCOMPARE(f.failures(), QString());
    // The drive's root holds c.mp3 as its one song, so the menu item adds one entry, or none while
    // it is banned. After "asked: add one, refuse one" that is 2 + 1 = 3; after "asked: add and
    // keep banned" it is 3 + 0.
    QCOMPARE(f.core.model.count(), entries.size() + (banned.contains("c.mp3") ? 0 : 1));
}

void TestMediaSearch::fullPlaylistStopsWithOneMessage()
{
    Fixture f;
    f.make({ "c.mp3", "A/a1.mp3", "A/a2.wav", "A/B/b1.mid", "Z/z.mp3" });
    QStringList many;
    // Leaves exactly two places free. The walk fills them with c.mp3 and A/a1.mp3, and A/a2.wav is
    // the first song that finds no room.
    for (int i = 0; i < PlaylistModel::MaxEntries - 2; ++i)
        many << QStringLiteral("/m/%1.mp3").arg(i);
    f.core.model.setPaths(many);
    f.dialogs.expect(DupQuestion, Q, B::YesNoCancel, A::No);
    f.dialogs.expect(BanQuestion, Q, B::YesNoCancel, A::No);
    f.dialogs.expect(AutoQuestion, Q, B::YesNo, A::No);
    f.dialogs.expect(MediaSearch::driveQuestion(QStringLiteral("Tree [disk]")), Q, B::YesNoCancel, A::Yes);
    // One message; no further folder and no further drive.
    f.dialogs.expect(Playlist::fullMessage());
    f.search();
    QCOMPARE(f.failures(), QString());
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.core.model.count(), PlaylistModel::MaxEntries);
    QCOMPARE(f.relativeEntries().mid(PlaylistModel::MaxEntries - 2), (QStringList { "c.mp3", "A/a1.mp3" }));
    f.verifyWindowBack();
}

void TestMediaSearch::stopLeavesTheWalkAtItsNextStep()
{
    Fixture f;
    QStringList tree { "c.mp3", "d.wav" };
    // Folders F000 to F199, so that plenty of the walk is still ahead when the stop comes.
    for (int i = 0; i < 200; ++i)
        tree << QStringLiteral("F%1/s.mp3").arg(i, 3, 10, QLatin1Char('0'));
    f.make(tree);
    // A duplicate check was asked for: a stopped search runs none, and asks nothing more.
    f.dialogs.expect(DupQuestion, Q, B::YesNoCancel, A::Yes);
    f.dialogs.expect(BanQuestion, Q, B::YesNoCancel, A::No);
    f.dialogs.expect(AutoQuestion, Q, B::YesNo, A::Yes);
    f.dialogs.expect(MediaSearch::driveQuestion(QStringLiteral("Tree [disk]")), Q, B::YesNoCancel, A::Yes);
    QSignalSpy ended(f.core.search.get(), &MediaSearch::finished);
    // Exit comes as the walk reports its first folder.
    connect(f.core.search.get(), &MediaSearch::searching, this, [&] {
        // The signal may come again, so stop() is called only while a search is running.
        if (f.core.search->running())
            f.core.search->stop();
    });
    f.core.search->searchDrives();
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
    // Everything the end of the search puts back is back at once.
    QVERIFY(!f.core.search->running());
    // Exactly one finished: stopping must not announce the end a second time.
    QCOMPARE(ended.size(), 1);
    f.verifyWindowBack();
    // The songs of the folder reported first are kept, and none from the 200 folders below it is
    // added.
    QCOMPARE(f.relativeEntries(), (QStringList { "c.mp3", "d.wav" }));
    QCOMPARE(f.core.display.listCount(), QStringLiteral("2"));
    // Nothing more arrives afterwards.
    QTest::qWait(300);
    // The wait runs the event loop, so a late result from the walk would have had the chance to
    // add entries.
    QCOMPARE(f.core.model.count(), 2);
    QCOMPARE(f.failures(), QString());
}

void TestMediaSearch::folderThatDoesNotAnswerIsPassedOver()
{
    if (const QString why = StallFs::unavailableReason(); !why.isEmpty())
        QSKIP(qPrintable(why));
    Fixture f;
    // The share's tree: a folder that answers, one that hangs, one after it.
    for (const char *name : { "a/a.mp3", "b/b.mp3", "c/c.mp3" })
        touch(f.at(QLatin1String(name)));
    // The files are made in the real folder before it is mounted; the search then sees them
    // through the mount point, and so the expected paths start there.
    touch(f.other + QStringLiteral("/o.mp3"));
    StallFs fs;
    QVERIFY(fs.mount(f.drive));
    // Only listing the folder b hangs; a comes before it and can be read, while c comes after it
    // and is never reached.
    fs.stall(StallFs::Readdir, QStringLiteral("b"));
    f.browser().setDrives(
        { { fs.mountPoint(), QStringLiteral("Share") }, { f.other, QStringLiteral("Other") } });
    f.dialogs.expect(DupQuestion, Q, B::YesNoCancel, A::No);
    f.dialogs.expect(BanQuestion, Q, B::YesNoCancel, A::No);
    f.dialogs.expect(AutoQuestion, Q, B::YesNo, A::No);
    f.dialogs.expect(MediaSearch::driveQuestion(QStringLiteral("Share")), Q, B::YesNoCancel, A::Yes);
    f.dialogs.expect(MediaSearch::driveQuestion(QStringLiteral("Other")), Q, B::YesNoCancel, A::Yes);
    WindowWatchdog watch;
    f.search();
    VERIFY_WINDOW_ANSWERED(watch, WindowBound::Ms);
    QCOMPARE(f.failures(), QString());
    QVERIFY(f.dialogs.allShown());
    // The share is passed over from the folder that hung on; the next drive is searched.
    QCOMPARE(f.core.model.paths(),
        (QStringList { fs.mountPoint() + QStringLiteral("/a/a.mp3"), f.other + QStringLiteral("/o.mp3") }));
    f.verifyWindowBack();
    // The walk that hung is still blocked in its call though the search has ended, and the guard
    // goes on counting it until the file system lets go.
    QCOMPARE(f.core.stallGuards.walks.stuck(), 1);
    fs.release();
    // Waits for the blocked walk to return, so that it does not outlast the fixture and the mount.
    QTRY_COMPARE_WITH_TIMEOUT(f.core.stallGuards.walks.stuck(), 0, 30000);
}

void TestMediaSearch::stopWhileAFolderDoesNotAnswer()
{
    if (const QString why = StallFs::unavailableReason(); !why.isEmpty())
        QSKIP(qPrintable(why));
    Fixture f;
    touch(f.at(QStringLiteral("b/b.mp3")));
    StallFs fs;
    QVERIFY(fs.mount(f.drive));
    fs.stall(StallFs::Readdir, QStringLiteral("b"));
    f.browser().setDrives({ { fs.mountPoint(), QStringLiteral("Share") } });
    f.dialogs.expect(DupQuestion, Q, B::YesNoCancel, A::Yes);
    f.dialogs.expect(BanQuestion, Q, B::YesNoCancel, A::Yes);
    f.dialogs.expect(MediaSearch::driveQuestion(QStringLiteral("Share")), Q, B::YesNoCancel, A::Yes);
    WindowWatchdog watch;
    // Started directly, since search() would wait for the very end that this test wants to force.
    f.core.search->searchDrives();
    QVERIFY(f.core.search->running());
    // Makes sure the walk is really held in the hanging folder; a stop before that would test an
    // ordinary one.
    QTRY_VERIFY_WITH_TIMEOUT(fs.blockedCalls() > 0, 30000);
    // Exit while the walk waits on the folder: the command ends at once, without waiting for it.
    QElapsedTimer t;
    t.start();
    f.core.longCommand->requestStop();
    // Faster than the guard's own time limit, so the stop did not simply wait until the folder was
    // given up.
    QVERIFY(t.elapsed() < StallGuard::Bound.count());
    QVERIFY(!f.core.search->running());
    QVERIFY(!f.core.longCommand->running());
    f.verifyWindowBack();
    VERIFY_WINDOW_ANSWERED(watch, WindowBound::Ms);
    QCOMPARE(f.failures(), QString());
    fs.release();
    QTRY_COMPARE_WITH_TIMEOUT(f.core.stallGuards.walks.stuck(), 0, 30000);
}

void TestMediaSearch::stalledMountIsNotAskedAbout()
{
    if (const QString why = StallFs::unavailableReason(); !why.isEmpty())
        QSKIP(qPrintable(why));
    Fixture f;
    touch(f.at(QStringLiteral("s.mp3")));
    StallFs fs;
    QVERIFY(fs.mount(f.drive));
    // Here the call that asks about the file system hangs, not the listing of a folder, so the
    // trouble comes while the drives are being gathered.
    fs.stall(StallFs::Statfs);
    WindowWatchdog watch;
    // The other tests set their drives by hand; this one has the browser look for them, as the
    // stalled mount must be left out at that point.
    f.browser().refreshDrives();
    VERIFY_WINDOW_ANSWERED(watch, WindowBound::Ms);
    f.dialogs.expect(DupQuestion, Q, B::YesNoCancel, A::No);
    f.dialogs.expect(BanQuestion, Q, B::YesNoCancel, A::No);
    f.dialogs.expect(AutoQuestion, Q, B::YesNo, A::No);
    // Every drive that answered is asked about, and none of them is the stalled one.
    for (const Browser::Drive &d : f.browser().drives()) {
        QVERIFY(d.root != fs.mountPoint());
        // Which drives exist depends on the machine, so the expected questions are built from the
        // browser's own list. All are answered No, so none of the machine's real folders is
        // searched.
        f.dialogs.expect(MediaSearch::driveQuestion(d.text), Q, B::YesNoCancel, A::No);
    }
    f.search();
    QCOMPARE(f.failures(), QString());
    QVERIFY(f.dialogs.allShown());
    f.verifyWindowBack();
    fs.release();
    // The guard is asked by the path in the file system's byte encoding. Waiting until it is no
    // longer stuck lets the held call return before the fixture goes.
    QTRY_VERIFY_WITH_TIMEOUT(!f.core.stallGuards.drives.isStuckOn(QFile::encodeName(fs.mountPoint())), 30000);
}

TARN_TEST_MAIN(TestMediaSearch)
#include "tst_mediasearch.moc"
