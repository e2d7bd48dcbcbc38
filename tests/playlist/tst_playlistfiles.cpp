/*
 * Checks how playlists are kept on disk, first as pure conversions and then with real files. The
 * table-driven cases turn bytes into lists, playback states and quoted shell words and compare the
 * results exactly. The remaining cases build a Core over a temporary home, point its state at a
 * list path, call the save and load operations, and inspect the files, the view and the dialogs
 * afterwards. Three files go with a list: .Npl holds the paths, .Npi the song number, length and
 * position, and .Bak the list as it was before the last save. Expected dialogs have to be scripted
 * before the call that shows them.
 */
#include "support/TestMain.h"

#include "platform/CommandInterpreter.h"
#include "platform/GstMediaPlayer.h"
#include "platform/PathCodec.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"
#include "playlist/ListCommands.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistModel.h"
#include "session/Core.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <memory>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using PlaylistFormat::State;

namespace {

// Files by their exact bytes, so that names that are not valid UTF-8 stay exact.
bool exists(const QString &path)
{
    struct stat st
    {
    };
    // stat follows links, so a link to a missing target counts as absent, while a folder counts as
    // present.
    return ::stat(PathCodec::encodePath(path).constData(), &st) == 0;
}

// A file that is missing, empty or unreadable gives the same empty result, so cases about absence
// ask exists() instead.
QByteArray readBytes(const QString &path)
{
    QByteArray out;
    const int fd = ::open(PathCodec::encodePath(path).constData(), O_RDONLY);
    if (fd < 0)
        return out;
    char buf[4096];
    ssize_t r;
    // A single read may return less than the whole file, so the loop runs until 0 (end) or -1
    // (error); an error keeps the bytes gathered so far.
    while ((r = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, r);
    ::close(fd);
    return out;
}

// Replaces the whole content. The parent folder must exist, because O_CREAT makes the file alone.
// A failed QVERIFY or QCOMPARE in here marks the test as failed but returns just from this helper,
// so the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(PathCodec::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// Names beginning with a dot are listed too, which lets a forgotten temporary file show up in a
// comparison. A folder that cannot be opened looks the same as an empty one.
QStringList entriesOf(const QString &dir)
{
    QStringList names;
    if (DIR *d = ::opendir(PathCodec::encodePath(dir).constData())) {
        while (dirent *e = ::readdir(d)) {
            const QByteArray n(e->d_name);
            if (n != "." && n != "..")
                names << PathCodec::decodePath(n);
        }
        ::closedir(d);
    }
    // readdir gives names in no particular order; sorting makes the result comparable with a fixed
    // list.
    names.sort();
    return names;
}

// A Core over its own home folder (whose last component may be any name at all).
struct Fixture
{
    // A name given here must be a single path component, since mkdir creates one level.
    explicit Fixture(const QByteArray &homeName = "home")
    {
        // The parts are joined as bytes before decoding, so a home name that is not valid UTF-8
        // keeps its exact bytes. The closing slash lets list() simply append a file name.
        home = PathCodec::decodePath(QFile::encodeName(dir.path()) + '/' + homeName) + QLatin1Char('/');
        ::mkdir(PathCodec::encodePath(home).constData(), 0755);
        core = std::make_unique<Core>(Core::Seams { dialogs, clock, random, player, settings }, home);
        // The callbacks replace windows and program end with records a test can compare. They
        // capture this, so the fixture has to stay where it was built.
        core->ui.showOpener = [this](bool cancelEnabled) { openerShown << cancelEnabled; };
        core->ui.hideMainWindow = [this] { ++mainHidden; };
        core->ui.endProgram = [this] { ++ended; };
    }
    // Members die in reverse order of declaration, so openerShown would be gone before core.
    // Resetting core first means that its destructor still finds the seams and the records the
    // callbacks write to alive.
    ~Fixture() { core.reset(); }

    QString list(const QString &name) const { return home + name; }
    // Replaces the view alone: neither the files nor the current list path or song are set here.
    void setPaths(const QStringList &paths)
    {
        core->model.clear();
        core->model.append(paths);
    }

    // Declared first because settings builds its path from it, and so removed last, after
    // everything that may still use the folder.
    QTemporaryDir dir { TestEnv::home() + QStringLiteral("/t-XXXXXX") };
    QString home;
    ScriptedDialogs dialogs;
    FakeClock clock;
    LcgRandom random;
    GstMediaPlayer player;
    // Kept beside the home folder, not inside it, so that entriesOf(home) shows playlist files
    // without the settings file among them.
    SettingsStore settings { dir.path() + QStringLiteral("/t.ini") };
    std::unique_ptr<Core> core;
    // One element per call, holding its cancelEnabled argument; comparing with a list of one value
    // checks the number of calls and the argument together.
    QList<bool> openerShown;
    int mainHidden = 0;
    int ended = 0;
};

// These texts are spelled out here, unlike the messages asked of PlaylistFiles further down, so a
// change of wording in the program has to be repeated here.
const QString NplMissing
    = QStringLiteral("Npl and Bak files not found.\r\nPlease choose another one to open.");
const QString Welcome
    = QStringLiteral("Welcome user, please enter a name for your first playlist or choose one to open.");
const QString NpiCorrupt = QStringLiteral("Npi file not found or corrupt, recreating it");
const QString UsingBackup = QStringLiteral(".Npl file not found.\r\nUsing backup file.");

// A song path whose bytes are not valid UTF-8 (Latin-1 "é" and a stray continuation byte).
QString oddPath()
{
    // In UTF-8, 0xE9 announces two continuation bytes but a slash follows, and 0x80 continues
    // nothing. The slash and the blank also end the hex escapes, which would otherwise swallow any
    // hex digit after them.
    return PathCodec::decodePath(QByteArray("/music/caf\xe9/\x80 song.mp3"));
}

} // namespace

// Qt Test runs the private slots by name. A slot ending in _data fills the table for the slot of
// the same name without the suffix, which then runs once per row, so the two must be renamed
// together.
class TestPlaylistFiles : public QObject
{
    Q_OBJECT

private slots:
    // The formats, bytes in and bytes out.
    void parseList_data();
    void parseList();
    void formatList();
    void parseState_data();
    void parseState();
    void formatState_data();
    void formatState();
    void rotationDone_data();
    void rotationDone();
    void quoteForSh_data();
    void quoteForSh();

    // The files for real, in a temporary home.
    void saveThenLoadGivesTheSameView();
    void savingTwiceLeavesTheFirstSaveInTheBackup();
    void firstSaveWithoutListFile();
    void listWithoutNameIsNeverSaved_data();
    void listWithoutNameIsNeverSaved();
    void missingListFileUsesTheBackup();
    void missingListAndBackupSendToTheOpenWindow_data();
    void missingListAndBackupSendToTheOpenWindow();
    void missingOrDamagedStateFileIsRecreated_data();
    void missingOrDamagedStateFileIsRecreated();
    void namesMatchWithoutRegardToCase();
    void shellMetacharactersRunNothing();
    void stateFileThatCannotBeWrittenIsReportedOnce_data();
    void stateFileThatCannotBeWrittenIsReportedOnce();
    void listFileThatCannotBeWrittenIsReported();
    void unreadableListFileIsNeverOverwritten();
    void listLongerThanTheViewIsNeverCut();
    void listFileThatIsALinkStaysOne_data();
    void listFileThatIsALinkStaysOne();
};

void TestPlaylistFiles::parseList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("paths");

    const QStringList ab { QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3") };
    QTest::newRow("CRLF") << QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n") << ab;
    QTest::newRow("LF") << QByteArray("/m/a.mp3\n/m/b.mp3\n") << ab;
    QTest::newRow("CR") << QByteArray("/m/a.mp3\r/m/b.mp3\r") << ab;
    QTest::newRow("no end on the last line") << QByteArray("/m/a.mp3\r\n/m/b.mp3") << ab;
    // CRLF, LF and CR are mixed here: however the ends between the two songs are paired, what lies
    // between them is empty and yields no entry.
    QTest::newRow("empty lines skipped") << QByteArray("\r\n/m/a.mp3\r\n\r\n\n\r/m/b.mp3\r\n\r\n") << ab;
    // Just lines of zero length are dropped. Trimming would damage a path that really begins or
    // ends with a blank, as " /m/b.mp3 " does.
    QTest::newRow("a line of blanks is an entry, blanks kept")
        << QByteArray("/m/a.mp3\r\n   \r\n /m/b.mp3 \r\n")
        << QStringList { QStringLiteral("/m/a.mp3"), QStringLiteral("   "), QStringLiteral(" /m/b.mp3 ") };
    // No bytes means no entries, not one empty entry.
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("not valid UTF-8") << QByteArray("/music/caf\xe9/\x80 song.mp3\r\n")
                                     << QStringList { oddPath() };
    // The counterpart of the row above: the valid pair C3 A9 has to become the one character é,
    // not two odd bytes.
    QTest::newRow("UTF-8") << QByteArray("/m/\xc3\xa9t\xc3\xa9.mp3\r\n")
                           << QStringList { QStringLiteral("/m/été.mp3") };
}

void TestPlaylistFiles::parseList()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, paths);
    QCOMPARE(PlaylistFormat::parseList(bytes), paths);
}

// The last entry gets its CRLF like the others, and an empty list gives no bytes at all. Parsing
// the result returns the same three entries, including the one made of blanks and the one with odd
// bytes.
void TestPlaylistFiles::formatList()
{
    const QStringList paths { QStringLiteral("/m/a.mp3"), QStringLiteral("  "), oddPath() };
    const QByteArray bytes = PlaylistFormat::formatList(paths);
    QCOMPARE(bytes, QByteArray("/m/a.mp3\r\n  \r\n/music/caf\xe9/\x80 song.mp3\r\n"));
    QCOMPARE(PlaylistFormat::parseList(bytes), paths);
    QCOMPARE(PlaylistFormat::formatList({}), QByteArray());
}

// The three lines are song number, length and position. Length and position are compared as raw
// values in ten-thousandths, so 215.5467 becomes 2155467 and 42.1 becomes 421000. In rows marked
// invalid the zeros are fillers that parseState() never compares.
void TestPlaylistFiles::parseState_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("song");
    QTest::addColumn<qint64>("lenRaw");
    QTest::addColumn<qint64>("posRaw");

    QTest::newRow("as written") << QByteArray(" 3 \r\n 215.5467 \r\n 42.1 \r\n") << true << 3
                                << qint64(2155467) << qint64(421000);
    QTest::newRow("recreated") << QByteArray("0\r\n0\r\n0\r\n") << true << 0 << qint64(0) << qint64(0);
    QTest::newRow("LF, no last end") << QByteArray("3\n1.5\n0.25") << true << 3 << qint64(15000)
                                     << qint64(2500);
    QTest::newRow("CR") << QByteArray("3\r1.5\r0.25\r") << true << 3 << qint64(15000) << qint64(2500);
    QTest::newRow("negative") << QByteArray("-1 \r\n-2.5 \r\n 0 \r\n") << true << -1 << qint64(-25000)
                              << qint64(0);
    // A tie goes to the even neighbour: 2.5 becomes 2 here and 3.5 becomes 4 in the next row.
    // Rounding half up would fail this row, cutting off the fraction would fail the next.
    QTest::newRow("half to even, down")
        << QByteArray("2.5\r\n0\r\n0\r\n") << true << 2 << qint64(0) << qint64(0);
    QTest::newRow("half to even, up")
        << QByteArray("3.5\r\n0\r\n0\r\n") << true << 4 << qint64(0) << qint64(0);
    // The fifth decimal rounds: 1.23456 is 12345.6 ten-thousandths, hence 12346. A number may also
    // start with its decimal point, so .5 gives 5000.
    QTest::newRow("four decimals") << QByteArray("0\r\n1.23456\r\n.5\r\n") << true << 0 << qint64(12346)
                                   << qint64(5000);
    // Reading stops at the first character that cannot belong to the number: " 7 songs" gives 7,
    // "12x" gives 12 and "3;4" gives 3.
    QTest::newRow("text after the number")
        << QByteArray(" 7 songs\r\n 12x\r\n 3;4\r\n") << true << 7 << qint64(120000) << qint64(30000);
    // Blanks are skipped even between digits, so " 1 2 " reads as 12, not as 1.
    QTest::newRow("blanks inside ignored")
        << QByteArray(" 1 2 \r\n0\r\n0\r\n") << true << 12 << qint64(0) << qint64(0);
    // Lines after the third are ignored, while fewer than three make the state invalid.
    QTest::newRow("more than three lines")
        << QByteArray("1\r\n2\r\n3\r\nextra\r\n") << true << 1 << qint64(20000) << qint64(30000);
    // The song number is a signed 16-bit value; this row and the next are the two ends of its
    // range, and 32768 and -32769 below are the first values outside.
    QTest::newRow("largest song") << QByteArray("32767\r\n0\r\n0\r\n") << true << 32767 << qint64(0)
                                  << qint64(0);
    QTest::newRow("smallest song") << QByteArray("-32768\r\n0\r\n0\r\n") << true << -32768 << qint64(0)
                                   << qint64(0);

    QTest::newRow("two lines") << QByteArray(" 3 \r\n 215.5 \r\n") << false << 0 << qint64(0) << qint64(0);
    QTest::newRow("32768") << QByteArray("32768\r\n0\r\n0\r\n") << false << 0 << qint64(0) << qint64(0);
    // The range counts after rounding: 32767.5 lies between 32767 and 32768, the even one is
    // 32768, and that no longer fits.
    QTest::newRow("32767.5 rounds past the range")
        << QByteArray("32767.5\r\n0\r\n0\r\n") << false << 0 << qint64(0) << qint64(0);
    QTest::newRow("-32769") << QByteArray("-32769\r\n0\r\n0\r\n") << false << 0 << qint64(0) << qint64(0);
    QTest::newRow("letters") << QByteArray("abc\r\ndef\r\nghi\r\n") << false << 0 << qint64(0) << qint64(0);
    // One bad line spoils the whole state, even though the two before it read well. Text may
    // follow a number but not precede it.
    QTest::newRow("letters in the last line")
        << QByteArray("1\r\n2\r\nx3\r\n") << false << 0 << qint64(0) << qint64(0);
    // An empty line is not taken as 0.
    QTest::newRow("an empty line") << QByteArray("1\r\n\r\n3\r\n") << false << 0 << qint64(0) << qint64(0);
    QTest::newRow("empty") << QByteArray() << false << 0 << qint64(0) << qint64(0);
    // The value exceeds 64 bits even before it is scaled to ten-thousandths; it has to be refused,
    // not wrapped or clamped.
    QTest::newRow("duration too large")
        << QByteArray("0\r\n99999999999999999999\r\n0\r\n") << false << 0 << qint64(0) << qint64(0);
}

void TestPlaylistFiles::parseState()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    const std::optional<State> st = PlaylistFormat::parseState(bytes);
    QCOMPARE(st.has_value(), valid);
    // An invalid state has no value, so going on to the comparisons would dereference an empty
    // optional.
    if (!valid)
        return;
    QFETCH(int, song);
    QFETCH(qint64, lenRaw);
    QFETCH(qint64, posRaw);
    // QCOMPARE wants both sides of the same type, hence the widening from qint16 to the int of the
    // column.
    QCOMPARE(int(st->currentSong), song);
    QCOMPARE(st->songLength.raw(), lenRaw);
    QCOMPARE(st->songPosition.raw(), posRaw);
}

// A blank follows the digits of a number, and another stands before them unless a minus sign takes
// that place. Decimals without value are dropped, so raw 421000 is written as " 42.1 ".
void TestPlaylistFiles::formatState_data()
{
    QTest::addColumn<int>("song");
    QTest::addColumn<qint64>("lenRaw");
    QTest::addColumn<qint64>("posRaw");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("example") << 3 << qint64(2155467) << qint64(421000)
                             << QByteArray(" 3 \r\n 215.5467 \r\n 42.1 \r\n");
    QTest::newRow("zeros") << 0 << qint64(0) << qint64(0) << QByteArray(" 0 \r\n 0 \r\n 0 \r\n");
    // Raw 1 is the smallest step, one ten-thousandth, and is written with a zero before the point.
    QTest::newRow("negative") << -1 << qint64(-15000) << qint64(1)
                              << QByteArray("-1 \r\n-1.5 \r\n 0.0001 \r\n");
    // The length is the largest raw qint64. Its 19 digits must come out exactly, which a detour
    // through a double would not manage.
    QTest::newRow("limits") << 32767 << qint64(9223372036854775807LL) << qint64(-32768 * 10000LL)
                            << QByteArray(" 32767 \r\n 922337203685477.5807 \r\n-32768 \r\n");
}

void TestPlaylistFiles::formatState()
{
    QFETCH(int, song);
    QFETCH(qint64, lenRaw);
    QFETCH(qint64, posRaw);
    QFETCH(QByteArray, bytes);
    const State st { qint16(song), Fixed4::fromRaw(lenRaw), Fixed4::fromRaw(posRaw) };
    QCOMPARE(PlaylistFormat::formatState(st), bytes);
    // What is written reads back as it was, except past what a double keeps exactly.
    if (lenRaw < 1000000000000LL)
        QCOMPARE(PlaylistFormat::parseState(bytes), std::optional<State>(st));
}

// The bytes are the start of the command file. Rotation counts as finished when its first line,
// with the blanks around it removed, is a single star.
void TestPlaylistFiles::rotationDone_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("done");
    QTest::newRow("as sh leaves it") << QByteArray("* \n") << true;
    QTest::newRow("CRLF") << QByteArray("*\r\n") << true;
    QTest::newRow("blanks around") << QByteArray("  *  ") << true;
    QTest::newRow("still the script") << QByteArray("rm -f -- '/h/a.Bak'\nmv") << false;
    // A file being rewritten can be empty for a moment; taking that for the finished state would
    // let a caller go on too early.
    QTest::newRow("empty, being rewritten") << QByteArray() << false;
    QTest::newRow("two stars") << QByteArray("**\n") << false;
    // Looking for a star anywhere in the text would accept this one; the first line here is empty.
    QTest::newRow("star on the second line") << QByteArray("\n*\n") << false;
}

void TestPlaylistFiles::rotationDone()
{
    QFETCH(QByteArray, start);
    QFETCH(bool, done);
    QCOMPARE(PlaylistFormat::rotationDone(start), done);
}

// Between single quotes sh gives no character a special meaning except the closing quote itself,
// so that is the one character needing treatment.
void TestPlaylistFiles::quoteForSh_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("quoted");
    QTest::newRow("plain") << QByteArray("/h/Rock.Npl") << QByteArray("'/h/Rock.Npl'");
    // An inner quote becomes '\'' : close the quotes, add an escaped quote, open them again. Thus
    // it's turns into 'it'\''s', and a quote at the very end leaves an empty pair behind it.
    QTest::newRow("single quotes") << QByteArray("it's '") << QByteArray("'it'\\''s '\\'''");
    QTest::newRow("everything else stands for itself") << QByteArray("$(x) `y` \"z\" ; & | % \\ \n \xe9")
                                                       << QByteArray("'$(x) `y` \"z\" ; & | % \\ \n \xe9'");
    // Without the pair of quotes an empty text would vanish from the command line instead of
    // staying an argument.
    QTest::newRow("empty") << QByteArray() << QByteArray("''");
}

void TestPlaylistFiles::quoteForSh()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, quoted);
    QCOMPARE(CommandInterpreter::quote(text), quoted);
}

void TestPlaylistFiles::saveThenLoadGivesTheSameView()
{
    const QStringList paths { QStringLiteral("/music/one.mp3"), QStringLiteral("   "), oddPath(),
        QStringLiteral("/music/it's \"quoted\" $x.wav") };
    {
        Fixture f;
        f.core->state.currentListPath = f.list(QStringLiteral("Rock.Npl"));
        f.setPaths(paths);
        // Song numbers count from 0: the value 2 belongs to the third entry, which the view shows
        // below as "3. ".
        f.core->state.currentSong = 2;
        f.core->state.songLength = Fixed4::fromRaw(2155467);
        f.core->state.songPosition = Fixed4::fromRaw(421000);
        // One call writes both files, the list and the state beside it.
        f.core->files->saveList();
        QCOMPARE(readBytes(f.list(QStringLiteral("Rock.Npl"))), PlaylistFormat::formatList(paths));
        QCOMPARE(
            readBytes(f.list(QStringLiteral("Rock.Npi"))), QByteArray(" 2 \r\n 215.5467 \r\n 42.1 \r\n"));

        // A second program over the same home loads what was saved.
        ScriptedDialogs dialogs;
        // The second Core gets its own dialogs and settings file, so what is checked below comes
        // from its load and not from the first Core's save. The clock, random source and player
        // are shared.
        SettingsStore settings(f.dir.path() + QStringLiteral("/u.ini"));
        Core other({ dialogs, f.clock, f.random, f.player, settings }, f.home);
        other.state.currentListPath = f.core->state.currentListPath;
        // Set to false so that the check after the load means something: a good state file leaves
        // the flag alone, while a recreated one turns it to true, as
        // missingOrDamagedStateFileIsRecreated() shows.
        other.state.cleanClose = false;
        other.files->loadList();
        QVERIFY2(dialogs.failures().isEmpty(), qPrintable(dialogs.failures().join('\n')));
        QCOMPARE(other.model.paths(), paths);
        QCOMPARE(other.model.entryText(2), QStringLiteral("3. ") + oddPath());
        QCOMPARE(other.state.currentSong, qint16(2));
        QCOMPARE(other.state.songLength.raw(), qint64(2155467));
        QCOMPARE(other.state.songPosition.raw(), qint64(421000));
        QCOMPARE(other.state.cleanClose, false);
        QCOMPARE(other.display.listCount(), QStringLiteral("4"));
        // The setting reads "False" after a load that succeeded, and also after one that found no
        // list at all, as checked in missingListAndBackupSendToTheOpenWindow().
        QCOMPARE(settings.readSetting(QStringLiteral("Errors"), QStringLiteral("Loading"), {}),
            QStringLiteral("False"));
        QVERIFY(f.dialogs.failures().isEmpty());
    }
}

// The first save finds no list file to move away. The second turns the file left by the first into
// the .Bak and then writes the new list, so the backup is one save behind.
void TestPlaylistFiles::savingTwiceLeavesTheFirstSaveInTheBackup()
{
    Fixture f;
    f.core->state.currentListPath = f.list(QStringLiteral("Jazz.Npl"));
    const QStringList first { QStringLiteral("/m/1.mp3"), QStringLiteral("/m/2.mp3") };
    const QStringList second { QStringLiteral("/m/3.mp3") };
    f.setPaths(first);
    f.core->files->saveList();
    f.setPaths(second);
    f.core->files->saveList();
    QCOMPARE(readBytes(f.list(QStringLiteral("Jazz.Npl"))), PlaylistFormat::formatList(second));
    QCOMPARE(readBytes(f.list(QStringLiteral("Jazz.Bak"))), PlaylistFormat::formatList(first));
    // The command file stays, overwritten by its own third step: "*", a blank and CRLF.
    QCOMPARE(readBytes(f.core->files->commandFilePath()), QByteArray("* \r\n"));
    // The complete listing also proves that no temporary file stayed behind. The parentheses are
    // needed because the preprocessor would split the braced list into macro arguments at its
    // commas.
    QCOMPARE(entriesOf(f.home),
        (QStringList { QStringLiteral("#!~.Bat"), QStringLiteral("Jazz.Bak"), QStringLiteral("Jazz.Npi"),
            QStringLiteral("Jazz.Npl") }));
    QVERIFY(f.dialogs.failures().isEmpty());
}

// With no earlier list file there is nothing to back up; that must neither create a .Bak nor bring
// up a dialog.
void TestPlaylistFiles::firstSaveWithoutListFile()
{
    Fixture f;
    f.core->state.currentListPath = f.list(QStringLiteral("a.Npl"));
    f.setPaths({ QStringLiteral("/m/1.mp3") });
    f.core->files->saveList();
    QCOMPARE(readBytes(f.list(QStringLiteral("a.Npl"))), QByteArray("/m/1.mp3\r\n"));
    QVERIFY(!exists(f.list(QStringLiteral("a.Bak"))));
    QVERIFY(exists(f.list(QStringLiteral("a.Npi"))));
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
}

void TestPlaylistFiles::listWithoutNameIsNeverSaved_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no list at all") << QString();
    // This path has a folder and an extension but no base name, and must be treated like having no
    // list.
    QTest::newRow("extension only") << QStringLiteral(".Npl");
}

void TestPlaylistFiles::listWithoutNameIsNeverSaved()
{
    QFETCH(QString, name);
    Fixture f;
    // Passing an empty name to list() would give the home folder itself, not the absence of a
    // path.
    f.core->state.currentListPath = name.isEmpty() ? QString() : f.list(name);
    f.setPaths({ QStringLiteral("/m/1.mp3") });
    f.core->files->saveList();
    f.core->files->saveListState();
    // The home stays completely empty: no list, no state and no command file either.
    QCOMPARE(entriesOf(f.home), QStringList());
}

// Loading falls back to the .Bak, tells the user, and puts the .Npl back. The backup is copied,
// not moved, so both files hold the songs afterwards, and the current path goes on naming the
// .Npl.
void TestPlaylistFiles::missingListFileUsesTheBackup()
{
    Fixture f;
    const QStringList songs { QStringLiteral("/m/1.mp3"), QStringLiteral("/m/2.mp3") };
    writeBytes(f.list(QStringLiteral("Pop.Bak")), PlaylistFormat::formatList(songs));
    writeBytes(f.list(QStringLiteral("Pop.Npi")), QByteArray(" 1 \r\n 20 \r\n 5 \r\n"));
    f.core->state.currentListPath = f.list(QStringLiteral("Pop.Npl"));
    f.dialogs.expect(UsingBackup);
    f.core->files->loadList();
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    // Shows that the expected message really came up; a load that silently used the backup would
    // fail here.
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.core->state.currentListPath, f.list(QStringLiteral("Pop.Npl")));
    QCOMPARE(f.core->model.paths(), songs);
    QCOMPARE(f.core->state.currentSong, qint16(1));
    QCOMPARE(readBytes(f.list(QStringLiteral("Pop.Npl"))), PlaylistFormat::formatList(songs));
    QCOMPARE(readBytes(f.list(QStringLiteral("Pop.Bak"))), PlaylistFormat::formatList(songs));
    QCOMPARE(f.openerShown, QList<bool>());
}

// The path decides the message: a named list that is gone is reported as not found, while no name
// at all is greeted as a first start.
void TestPlaylistFiles::missingListAndBackupSendToTheOpenWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("named list") << QStringLiteral("Gone.Npl") << NplMissing;
    QTest::newRow("no list name") << QString() << Welcome;
}

void TestPlaylistFiles::missingListAndBackupSendToTheOpenWindow()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    Fixture f;
    f.core->state.currentListPath = name.isEmpty() ? QString() : f.list(name);
    // The song number and the old entry below are markers: the failed load has to empty the view
    // but leave the song at 4.
    f.core->state.currentSong = 4;
    f.core->model.append(QStringLiteral("/m/old.mp3"));
    f.dialogs.expect(message);
    f.core->files->loadList();
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.core->model.count(), 0);
    // The open window came up once, with cancelling disabled, since there is no list to go back
    // to.
    QCOMPARE(f.openerShown, QList<bool> { false });
    QCOMPARE(f.mainHidden, 1);
    // Nothing was created for the missing list, and the state was not touched.
    QCOMPARE(entriesOf(f.home), QStringList());
    QCOMPARE(f.core->state.currentSong, qint16(4));
    QCOMPARE(f.settings.readSetting(QStringLiteral("Errors"), QStringLiteral("Loading"), {}),
        QStringLiteral("False"));
}

// Besides the missing file, the rows repeat contents that parseState() rejects: too few lines, a
// song out of range, no numbers, no bytes.
void TestPlaylistFiles::missingOrDamagedStateFileIsRecreated_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("missing") << false << QByteArray();
    QTest::newRow("two lines") << true << QByteArray(" 3 \r\n 215.5 \r\n");
    QTest::newRow("32768") << true << QByteArray("32768\r\n0\r\n0\r\n");
    QTest::newRow("letters") << true << QByteArray("abc\r\ndef\r\nghi\r\n");
    QTest::newRow("empty") << true << QByteArray();
}

void TestPlaylistFiles::missingOrDamagedStateFileIsRecreated()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    Fixture f;
    writeBytes(f.list(QStringLiteral("Mix.Npl")), "/m/1.mp3\r\n/m/2.mp3\r\n");
    if (present)
        writeBytes(f.list(QStringLiteral("Mix.Npi")), bytes);
    f.core->state.currentListPath = f.list(QStringLiteral("Mix.Npl"));
    // Values other than the expected ones, so that the zeros and the true flag checked below can
    // come from nothing but the load.
    f.core->state.currentSong = 1;
    f.core->state.songPosition = Fixed4::fromRaw(99);
    f.core->state.cleanClose = false;
    f.dialogs.expect(NpiCorrupt);
    f.core->files->loadList();
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    QVERIFY(f.dialogs.allShown());
    // The recreated file has bare zeros, without the blanks formatState() puts around a number;
    // parseState() reads both forms as zero.
    QCOMPARE(readBytes(f.list(QStringLiteral("Mix.Npi"))), QByteArray("0\r\n0\r\n0\r\n"));
    QCOMPARE(f.core->state.currentSong, qint16(0));
    QVERIFY(f.core->state.songLength.isZero());
    QVERIFY(f.core->state.songPosition.isZero());
    QCOMPARE(f.core->state.cleanClose, true);
    // Damage to the state file costs the song and position, not the list, which still loads in
    // full.
    QCOMPARE(f.core->model.count(), 2);
}

// Needs a file system that tells upper from lower case, because the checks at the end expect
// rock.npl to be gone while Rock.Npl exists.
void TestPlaylistFiles::namesMatchWithoutRegardToCase()
{
    Fixture f;
    writeBytes(f.list(QStringLiteral("rock.npl")), "/m/new.mp3\r\n");
    writeBytes(f.list(QStringLiteral("ROCK.NPI")), " 0 \r\n 1 \r\n 0 \r\n");
    writeBytes(f.list(QStringLiteral("rock.bak")), "/m/ancient.mp3\r\n");
    f.core->state.currentListPath = f.list(QStringLiteral("Rock.Npl"));
    f.core->files->loadList();
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    QCOMPARE(f.core->model.paths(), QStringList { QStringLiteral("/m/new.mp3") });
    // A length of 1 is raw 10000, which shows that ROCK.NPI was found and read rather than
    // replaced by a zeroed file.
    QCOMPARE(f.core->state.songLength.raw(), qint64(10000));

    // The save turns the actual list file into the backup, whatever its letter case, and writes
    // the program's own names; the old backup is gone.
    f.core->model.append(QStringLiteral("/m/added.mp3"));
    f.core->files->saveList();
    QVERIFY(f.dialogs.failures().isEmpty());
    QCOMPARE(readBytes(f.list(QStringLiteral("Rock.Npl"))), QByteArray("/m/new.mp3\r\n/m/added.mp3\r\n"));
    QCOMPARE(readBytes(f.list(QStringLiteral("Rock.Bak"))), QByteArray("/m/new.mp3\r\n"));
    QVERIFY(!exists(f.list(QStringLiteral("rock.npl"))));
    QVERIFY(!exists(f.list(QStringLiteral("rock.bak"))));
}

// Saving rotates the backup through a script run by sh, so folder and list names end up inside
// shell commands.
void TestPlaylistFiles::shellMetacharactersRunNothing()
{
    // sh runs in this folder: any command smuggled in through a name would touch a file here.
    QTemporaryDir canary(TestEnv::home() + QStringLiteral("/canary-XXXXXX"));
    // The working folder belongs to the whole process. It is restored before the first check after
    // the saves, because a failing check returns at once and would leave later tests running in
    // the canary folder.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(canary.path()));

    // Between them the folder and the list name try both forms of command substitution, the
    // semicolon and a line break. Every attempt touches a file of its own, c1 to c8, so a leftover
    // name tells which one got through.
    const QByteArray folder = "h $(touch c1) `touch c2`; touch c3 & \"'%PATH%'\" \n touch c4 | x";
    Fixture f(folder);
    const QString name = QStringLiteral("it's $(touch c5) `touch c6`; touch \"c7\" %CD% \n touch c8 #.Npl");
    f.core->state.currentListPath = f.list(name);
    const QStringList first { QStringLiteral("/m/a.mp3") };
    const QStringList second { QStringLiteral("/m/b.mp3") };
    f.setPaths(first);
    f.core->files->saveList();
    f.setPaths(second);
    // The second save matters: by then a list file exists, so the rotation has real work to do
    // with these names.
    f.core->files->saveList();

    QVERIFY(QDir::setCurrent(before));
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    QCOMPARE(entriesOf(canary.path()), QStringList());
    QCOMPARE(readBytes(f.list(name)), PlaylistFormat::formatList(second));
    // An empty canary folder is not enough, as a script that failed entirely would leave it empty
    // too; the backup proves that the move worked on the exact name.
    QCOMPARE(readBytes(PlaylistFiles::backupPath(f.list(name))), PlaylistFormat::formatList(first));
}

// The error is the reason the system gives: EISDIR for writing to a folder, ENOTDIR for a path
// that leads through a plain file.
void TestPlaylistFiles::stateFileThatCannotBeWrittenIsReportedOnce_data()
{
    QTest::addColumn<bool>("folderInItsPlace");
    QTest::addColumn<int>("error");
    QTest::newRow("a folder in its place") << true << int(EISDIR);
    QTest::newRow("a file where its folder should be") << false << int(ENOTDIR);
}

void TestPlaylistFiles::stateFileThatCannotBeWrittenIsReportedOnce()
{
    QFETCH(bool, folderInItsPlace);
    QFETCH(int, error);
    Fixture f;
    const QString folder = f.list(QStringLiteral("lists"));
    const QString state = folder + QStringLiteral("/Stuck.Npi");
    f.core->state.currentListPath = folder + QStringLiteral("/Stuck.Npl");
    // Makes the state path unwritable in the way the row asks for: either the .Npi itself is a
    // folder, not empty, or its parent is a plain file. It needs the place to be free, which is
    // why the old file or folder is removed before the second use.
    const auto block = [&] {
        if (folderInItsPlace)
            QVERIFY(QDir().mkpath(state + QStringLiteral("/inside")));
        else
            writeBytes(folder, "not a folder");
    };
    // Undoes block() and leaves the lists folder in place, empty, so the next write can succeed.
    const auto unblock = [&] {
        if (folderInItsPlace)
            QVERIFY(QDir(state).removeRecursively());
        else
            QVERIFY(QFile::remove(folder) && QDir().mkpath(folder));
    };
    if (folderInItsPlace)
        QVERIFY(QDir().mkpath(folder));
    block();

    // Retrying cannot help: said once, with its reason, and playing goes on.
    f.dialogs.expect(PlaylistFiles::stateUnwritableMessage(state, error));
    // Twenty calls stand for twenty ticks; with a single message scripted, a second one would
    // count as a failure.
    for (int tick = 0; tick < 20; ++tick)
        f.core->files->saveListState();
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.ended, 0);

    // Writable again: written at the next call; a later failure is said again.
    unblock();
    // Changed from its initial value so that the bytes below must come from this call.
    f.core->state.currentSong = 3;
    f.core->files->saveListState();
    QCOMPARE(readBytes(state), QByteArray(" 3 \r\n 0 \r\n 0 \r\n"));
    // The file just written has to go, or no folder could be created under its name. In the other
    // row the parent folder must go as well, to make room for a plain file.
    QVERIFY(QFile::remove(state));
    if (!folderInItsPlace)
        QVERIFY(QDir(folder).removeRecursively());
    block();
    // The writer learns of the change through the event loop, as it does between ticks.
    f.dialogs.expect(PlaylistFiles::stateUnwritableMessage(state, error));
    // Each try saves first and then asks whether the message has come, for up to ten seconds, with
    // events processed in between. The extra parentheses make the comma an operator instead of a
    // separator of macro arguments.
    QTRY_VERIFY_WITH_TIMEOUT((f.core->files->saveListState(), f.dialogs.allShown()), 10000);
    // One more failing call after the message: it has to stay silent, as in the first round.
    f.core->files->saveListState();
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(f.ended, 0);
}

void TestPlaylistFiles::listFileThatCannotBeWrittenIsReported()
{
    Fixture f;
    const QString list = f.list(QStringLiteral("Stuck.Npl"));
    f.core->state.currentListPath = list;
    writeBytes(list, "/m/old.mp3\r\n");
    // The temporary files beside the list file and the command file are folders: writing fails
    // for a reason other than a busy file, is tried again once, and then reported.
    QVERIFY(QDir().mkpath(f.list(QStringLiteral(".Stuck.Npl.new/x"))));
    // Blocking the command file's temporary name stops the rotation; blocking the list's own,
    // above, stops the write that follows.
    QVERIFY(QDir().mkpath(f.list(QStringLiteral(".#!~.Bat.new/x"))));
    f.setPaths({ QStringLiteral("/m/new.mp3") });
    // Two messages in the order of the steps: first the backup that could not be made, then the
    // list that could not be written. The failed backup does not keep the save from trying the
    // list.
    f.dialogs.expect(PlaylistFiles::backupFailedMessage());
    f.dialogs.expect(QStringLiteral("The playlist could not be saved:\r\n%1\r\nIs a directory").arg(list));
    f.core->files->saveList();
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    QVERIFY(f.dialogs.allShown());
    // Nothing was lost: the old list file is untouched.
    QCOMPARE(readBytes(list), QByteArray("/m/old.mp3\r\n"));
}

// A folder stands in for a list that exists but cannot be read. The view is then empty, and saving
// it would destroy the songs, so later saves have to leave the path alone.
void TestPlaylistFiles::unreadableListFileIsNeverOverwritten()
{
    Fixture f;
    const QString list = f.list(QStringLiteral("Odd.Npl"));
    QVERIFY(QDir().mkpath(list + QStringLiteral("/songs")));
    f.core->state.currentListPath = list;
    f.dialogs.expect(QStringLiteral("The playlist could not be read:\r\n%1\r\nIs a directory").arg(list));
    f.core->files->loadList();
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    QCOMPARE(f.core->model.count(), 0);
    // The refusal is silent: the user was told at loading, and no further message is scripted.
    f.core->files->saveList();
    QVERIFY(f.dialogs.failures().isEmpty());
    // A rotation would have renamed the folder to Odd.Bak and taken its content along; this check
    // and the next rule that out.
    QVERIFY(exists(list + QStringLiteral("/songs")));
    QVERIFY(!exists(f.list(QStringLiteral("Odd.Bak"))));
}

void TestPlaylistFiles::listLongerThanTheViewIsNeverCut()
{
    Fixture f;
    const QString list = f.list(QStringLiteral("Huge.Npl"));
    QStringList songs;
    // Three entries more than the view can hold, so a save from the view would lose exactly those
    // three.
    for (int i = 0; i < PlaylistModel::MaxEntries + 3; ++i)
        songs << QStringLiteral("/m/%1.mp3").arg(i);
    const QByteArray bytes = PlaylistFormat::formatList(songs);
    writeBytes(list, bytes);
    // A valid state file keeps the message about a corrupt one from joining the single message
    // expected here.
    writeBytes(f.list(QStringLiteral("Huge.Npi")), " 0 \r\n 0 \r\n 0 \r\n");
    f.core->state.currentListPath = list;
    f.dialogs.expect(PlaylistFiles::tooLongMessage());
    f.core->files->loadList();
    QCOMPARE(f.core->model.count(), PlaylistModel::MaxEntries);

    // Neither a save nor the one after it touches the list file, or makes a backup of it.
    f.core->files->saveList();
    f.core->files->saveList();
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));
    QVERIFY(f.dialogs.allShown());
    QCOMPARE(readBytes(list), bytes);
    QVERIFY(!exists(f.list(QStringLiteral("Huge.Bak"))));

    // Save As to a new name writes what the view holds.
    QVERIFY(f.core->lists->saveChosenList(ListCommands::SaveOption::SaveAs, true, QStringLiteral("Part")));
    // The name "Part" got its extension from Save As. The new file holds the first MaxEntries
    // songs, and the long list is still whole afterwards.
    QCOMPARE(readBytes(f.list(QStringLiteral("Part.Npl"))),
        PlaylistFormat::formatList(songs.first(PlaylistModel::MaxEntries)));
    QCOMPARE(readBytes(list), bytes);
    QVERIFY(f.dialogs.failures().isEmpty());
}

void TestPlaylistFiles::listFileThatIsALinkStaysOne_data()
{
    QTest::addColumn<QByteArray>("linkText");
    QTest::addColumn<bool>("throughSecondLink");
    // Empty text stands for the absolute path of the target, which is known only once the
    // temporary folder exists.
    QTest::newRow("absolute") << QByteArray() << false;
    // A relative link is resolved from the folder that holds it, here the home, so ../synced is
    // the folder created beside it.
    QTest::newRow("relative") << QByteArray("../synced/Rock.Npl") << false;
    QTest::newRow("a link to a link") << QByteArray() << true;
}

// Replacing the list by renaming a new file onto its path would turn the link into a plain file
// and leave the real list outdated. Saving must therefore reach the file at the end of the chain.
void TestPlaylistFiles::listFileThatIsALinkStaysOne()
{
    QFETCH(QByteArray, linkText);
    QFETCH(bool, throughSecondLink);
    Fixture f;
    // The list lives in another folder (a synced one, say); the program's home holds a link.
    const QString synced = f.dir.path() + QStringLiteral("/synced");
    QVERIFY(QDir().mkpath(synced));
    const QString target = synced + QStringLiteral("/Rock.Npl");
    const QString link = f.list(QStringLiteral("Rock.Npl"));
    if (linkText.isEmpty())
        linkText = PathCodec::encodePath(target);
    // The chain becomes home link, middle link, target. The middle link lies outside the home so
    // that it stays out of the listing at the end, and linkText is replaced because the home link
    // now holds the middle path.
    if (throughSecondLink) {
        const QString middle = f.dir.path() + QStringLiteral("/middle.Npl");
        QCOMPARE(::symlink(linkText.constData(), PathCodec::encodePath(middle).constData()), 0);
        linkText = PathCodec::encodePath(middle);
    }
    QCOMPARE(::symlink(linkText.constData(), PathCodec::encodePath(link).constData()), 0);
    const QStringList first { QStringLiteral("/m/1.mp3") };
    writeBytes(target, PlaylistFormat::formatList(first));

    f.core->state.currentListPath = link;
    const QStringList second { QStringLiteral("/m/2.mp3"), QStringLiteral("/m/3.mp3") };
    const QStringList third { QStringLiteral("/m/4.mp3") };
    // The target already holds the first list, so even this save has something to back up; the
    // next one replaces that backup with the second list.
    f.setPaths(second);
    f.core->files->saveList();
    f.setPaths(third);
    f.core->files->saveList();
    QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join('\n')));

    // Still the same link; the file it points to holds the last save, the backup the one before.
    struct stat st
    {
    };
    // lstat looks at the link itself; stat would follow it and report a regular file even if the
    // link were intact.
    QCOMPARE(::lstat(PathCodec::encodePath(link).constData(), &st), 0);
    QVERIFY(S_ISLNK(st.st_mode));
    char text[4096];
    const ssize_t n = ::readlink(PathCodec::encodePath(link).constData(), text, sizeof text);
    // readlink adds no terminating zero, so the length it returned has to bound the text.
    QCOMPARE(QByteArray(text, int(n)), linkText);
    QCOMPARE(readBytes(target), PlaylistFormat::formatList(third));
    // The backup lies beside the link, not beside the target, and is a copy of the content. Had
    // the link itself been moved to Rock.Bak, reading it would give the third list instead of the
    // second.
    QCOMPARE(readBytes(f.list(QStringLiteral("Rock.Bak"))), PlaylistFormat::formatList(second));
    // No temporary file is left beside the target or the link.
    QCOMPARE(entriesOf(synced), QStringList { QStringLiteral("Rock.Npl") });
    QCOMPARE(entriesOf(f.home),
        (QStringList { QStringLiteral("#!~.Bat"), QStringLiteral("Rock.Bak"), QStringLiteral("Rock.Npi"),
            QStringLiteral("Rock.Npl") }));
}

// The class is defined in a .cpp file, so the code moc generates for it is included at the end,
// where the full class definition is already known.
TARN_TEST_MAIN(TestPlaylistFiles)
#include "tst_playlistfiles.moc"
