/*
 * Runs the copy command against scripted dialogs and compares, byte for byte, the batch file and
 * the shell script it leaves in the fixture's home folder. A test sets the list, queues the
 * answers in the order the questions come, calls createCopyFile() and checks the dialog report
 * before the files, so a wrong dialog is the first failure seen. One test also runs the written
 * script on real songs with awkward names. The last one triggers menu actions through the main
 * window.
 */
#include "support/CoreFixture.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "platform/ByteFiles.h"
#include "platform/PathCodec.h"
#include "tools/SongsMenu.h"
#include "window/MainFrm.h"

#include <QProcess>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using A = Dialogs::Answer;
using B = Dialogs::Buttons;

struct Fixture : CoreFixture
{
    QString bat() const { return home() + QStringLiteral("CopyIt.bat"); }
    QString sh() const { return home() + QStringLiteral("CopyIt.sh"); }
    QString doneMessage() const
    {
        // Both paths go in through one arg() call, which fills the places in a single pass, so a
        // path that itself contains %1 or %2 stays as it is.
        return QStringLiteral("The copy files are ready:\r\n%1\r\n%2\r\nThe second one copies the songs here "
                              "when run with /bin/sh.")
            .arg(bat(), sh());
    }
    // Answers Yes, folder and numbers; expects the closing message when done.
    void script(const QString &folder, bool numbers, const QString &done)
    {
        dialogs.expect(QLatin1String(SongsMenu::ContinueQuestion), {}, B::YesNo, A::Yes);
        dialogs.expectInput(QLatin1String(SongsMenu::FolderPrompt), folder);
        dialogs.expect(QLatin1String(SongsMenu::NumbersQuestion), {}, B::YesNo, numbers ? A::Yes : A::No);
        // An empty text queues no closing message; failureReported() passes one and queues the
        // error message itself.
        if (!done.isEmpty())
            dialogs.expect(done);
    }
    QString failures() const { return dialogs.report(); }
};

QStringList numbered(int n)
{
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths << QStringLiteral("/m/s%1.%2").arg(i).arg(i % 2 ? "wav" : "mp3");
    return paths;
}

// The lines of both files for the given targets.
QByteArray batLines(const QStringList &sources, const QStringList &targets)
{
    // Sources and targets are paired by index, so targets needs at least as many entries as
    // sources.
    QByteArray out;
    for (int i = 0; i < sources.size(); ++i)
        out += "Copy \"" + sources[i].toUtf8() + "\" \"" + targets[i].toUtf8() + "\"\r\n";
    return out;
}

QByteArray shLines(const QStringList &sources, const QStringList &targets)
{
    // Nothing here escapes a single quote, so the rows of bytes_data() must do without one; names
    // with quotes are tried by running the script. The -- ends the options of cp, so a path that
    // begins with a dash is still taken as a path.
    QByteArray out = "#!/bin/sh\n";
    for (int i = 0; i < sources.size(); ++i)
        out += "cp -- '" + sources[i].toUtf8() + "' '" + targets[i].toUtf8() + "'\n";
    return out;
}

// Every file under folder by its bytes (QDir cannot name every file); with deep false, the
// entries of folder itself.
QList<QByteArray> filesUnder(const QByteArray &folder, bool deep = true)
{
    QList<QByteArray> found;
    DIR *d = ::opendir(folder.constData());
    if (!d)
        return found;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat st;
        // lstat() does not follow links, so a link to a folder is listed and not entered. A folder
        // that is entered is not listed itself, so an empty one leaves no trace in a deep listing.
        if (deep && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            found += filesUnder(path);
        else
            found << path;
    }
    ::closedir(d);
    return found;
}

void makeFile(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    // A short write counts as a failure. The macro returns from this helper alone: the calling
    // test is marked failed but goes on.
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}
} // namespace

class TestCopyFile : public QObject
{
    Q_OBJECT
private slots:
    void bytes_data();
    void bytes();
    void nothingWritten_data();
    void nothingWritten();
    void failureReported_data();
    void failureReported();
    void scriptCopiesAndRunsNothingElse_data();
    void scriptCopiesAndRunsNothingElse();
    void songsMenuItems();
};

// With numbers, the width is that of the last index and the song keeps its extension. For a type
// the command does not know, the last four characters follow the number, so f.jpeg at place 5
// becomes 05jpeg without a dot.
void TestCopyFile::bytes_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<QStringList>("targets");

    QTest::newRow("empty list") << QStringList() << "/t" << true << QStringList();
    QTest::newRow("one numbered") << QStringList { "/m/Blue Day.mp3" } << "/t" << true
                                  << QStringList { "/t/0.mp3" };
    QTest::newRow("one named") << QStringList { "/m/Blue Day.mp3" } << "/t" << false
                               << QStringList { "/t/Blue Day.mp3" };
    QTest::newRow("trailing separator typed")
        << QStringList { "/m/a.mp3", "/n/b.wav" } << "/t/" << false << QStringList { "/t/a.mp3", "/t/b.wav" };
    // Both lines name /t/x.mp3, so the later copy replaces the earlier one when the file is run.
    QTest::newRow("same file name twice") << QStringList { "/one/x.mp3", "/two/x.mp3" } << "/t" << false
                                          << QStringList { "/t/x.mp3", "/t/x.mp3" };
    // Ten songs end at index 9, so one digit is enough: the width follows the last index, not the
    // count.
    QTest::newRow("ten: one digit") << numbered(10) << "/t" << true
                                    << QStringList { "/t/0.mp3", "/t/1.wav", "/t/2.mp3", "/t/3.wav",
                                           "/t/4.mp3", "/t/5.wav", "/t/6.mp3", "/t/7.wav", "/t/8.mp3",
                                           "/t/9.wav" };
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("/t/%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(i % 2 ? "wav" : "mp3");
    QTest::newRow("twelve: 00 to 11") << numbered(12) << "/t" << true << twelve;
    QStringList hundredOne;
    for (int i = 0; i < 101; ++i)
        hundredOne << QStringLiteral("/c/%1.%2").arg(i, 3, 10, QLatin1Char('0')).arg(i % 2 ? "wav" : "mp3");
    QTest::newRow("101: 000 to 100") << numbered(101) << "/c" << true << hundredOne;
    // The whole extension of the song types beyond the five; the last four of anything else.
    QTest::newRow("long extensions numbered")
        << QStringList { "/m/Blue Day.flac", "/m/b.OPUS", "/m/c.au", "/m/d.aiff", "/m/e.mp3", "/m/f.jpeg",
               "/m/g.wv", "/m/h.midi", "/m/i.ogg", "/m/j.m4a", "/m/k.flac" }
        << "/t" << true
        << QStringList { "/t/00.flac", "/t/01.OPUS", "/t/02.au", "/t/03.aiff", "/t/04.mp3", "/t/05jpeg",
               "/t/06.wv", "/t/07.midi", "/t/08.ogg", "/t/09.m4a", "/t/10.flac" };
    QTest::newRow("long extension named") << QStringList { "/m/Blue Day.flac" } << "/t" << false
                                          << QStringList { "/t/Blue Day.flac" };
    QTest::newRow("relative folder, blanks")
        << QStringList { "/m/a b.mp3" } << "my copies" << false << QStringList { "my copies/a b.mp3" };
}

void TestCopyFile::bytes()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, folder);
    QFETCH(bool, numbers);
    QFETCH(QStringList, targets);
    Fixture f;
    f.core.model.setPaths(paths);
    f.script(folder, numbers, f.doneMessage());
    f.core.songs->createCopyFile();
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    QCOMPARE(readBytes(f.bat()), batLines(paths, targets));
    QCOMPARE(readBytes(f.sh()), shLines(paths, targets));
    QVERIFY(QFileInfo(f.sh()).isExecutable());
}

void TestCopyFile::nothingWritten_data()
{
    QTest::addColumn<bool>("goOn");
    // No value stands for Cancel in the input box, an empty value for an empty text that was
    // confirmed. The first row leaves the column unused, because the box is not reached.
    QTest::addColumn<std::optional<QString>>("folder");
    QTest::newRow("no to the first question") << false << std::optional<QString>();
    QTest::newRow("cancel in the input box") << true << std::optional<QString>();
    QTest::newRow("empty folder") << true << std::optional<QString>(QString());
}

void TestCopyFile::nothingWritten()
{
    QFETCH(bool, goOn);
    QFETCH(std::optional<QString>, folder);
    Fixture f;
    f.core.model.setPaths({ "/m/a.mp3" });
    // Earlier files are put in place first, so that a file opened for writing too early would show
    // by its lost content.
    writeBytes(f.bat(), "earlier\r\n");
    writeBytes(f.sh(), "earlier\n");
    f.dialogs.expect(QLatin1String(SongsMenu::ContinueQuestion), {}, B::YesNo, goOn ? A::Yes : A::No);
    if (goOn)
        f.dialogs.expectInput(QLatin1String(SongsMenu::FolderPrompt), folder);
    f.core.songs->createCopyFile();
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    QCOMPARE(readBytes(f.bat()), QByteArray("earlier\r\n"));
    QCOMPARE(readBytes(f.sh()), QByteArray("earlier\n"));
}

void TestCopyFile::failureReported_data()
{
    QTest::addColumn<bool>("batBlocked");
    QTest::newRow("batch file") << true;
    QTest::newRow("script") << false;
}

void TestCopyFile::failureReported()
{
    QFETCH(bool, batBlocked);
    Fixture f;
    f.core.model.setPaths({ "/m/a.mp3" });
    // A folder in the file's place cannot be replaced by a file.
    const QString blocked = batBlocked ? f.bat() : f.sh();
    // The inner folder keeps the blocked one from being empty, so a plain rmdir() could not make
    // room for the file.
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
    f.script(QStringLiteral("/t"), false, QString());
    // EISDIR is the system's error for opening a folder for writing or renaming a file over it,
    // and the message has to carry its text.
    f.dialogs.expect(QStringLiteral("The copy file could not be written:\r\n%1\r\n%2")
                         .arg(blocked, QString::fromLocal8Bit(strerror(EISDIR))));
    f.core.songs->createCopyFile();
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    QVERIFY(QFileInfo(blocked).isDir());
}

void TestCopyFile::scriptCopiesAndRunsNothingElse_data()
{
    QTest::addColumn<bool>("numbers");
    QTest::newRow("names kept") << false;
    QTest::newRow("numbers") << true;
}

void TestCopyFile::scriptCopiesAndRunsNothingElse()
{
    QFETCH(bool, numbers);
    Fixture f;
    const QByteArray work = QFile::encodeName(f.dir.path()) + "/work";
    // The commands inside the names create files with relative names. The script runs with work as
    // its directory, so a command that did run would leave a file there to be counted.
    const QByteArray songs = work + "/songs $(touch sub-pwned)";
    QVERIFY(QDir().mkpath(QFile::decodeName(songs)));
    // Names that would run a command, end a quote or split a word if the script were careless,
    // and one that is not valid UTF-8.
    const QList<QByteArray> names = { "it's.mp3", "$(touch pwned).mp3", "`touch pwned2`.wav", "a  b\tc.mp3",
        "\"quoted\" ; touch pwned3 ;.mid", "-n.mp3", "back\\slash '' x.snd", "caf\xe9.mp3", "new\nline.wma",
        "$HOME.mp3" };
    QStringList paths;
    for (const QByteArray &n : names) {
        makeFile(songs + '/' + n, "content of " + n);
        paths << PathCodec::decodePath(songs + '/' + n);
    }
    const QByteArray out = work + "/out 'x' $(touch out-pwned)";
    QVERIFY(QDir().mkpath(QFile::decodeName(out)));
    f.core.model.setPaths(paths);
    f.script(PathCodec::decodePath(out), numbers, f.doneMessage());
    f.core.songs->createCopyFile();
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));

    QProcess sh;
    sh.setWorkingDirectory(QFile::decodeName(work));
    sh.start(QStringLiteral("/bin/sh"), { f.sh() });
    QVERIFY(sh.waitForFinished(60000));
    QCOMPARE(sh.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sh.exitCode(), 0);
    // A shell script ends with the status of its last command, so a cp that failed earlier shows
    // on standard error and not in the exit code.
    QCOMPARE(sh.readAllStandardError(), QByteArray());

    // Every song copied under its target name, and nothing else made anywhere.
    const QList<QByteArray> made = filesUnder(work);
    // Ten sources and ten copies make 20. One more means that a command in a name was run, one
    // less that a copy is missing.
    QCOMPARE(made.size(), 2 * names.size());
    for (int i = 0; i < names.size(); ++i) {
        // Ten songs need one digit, and each name here ends in a dot and three letters, so
        // right(4) fits: it's.mp3 at place 0 becomes 0.mp3.
        const QByteArray target
            = out + '/' + (numbers ? QByteArray::number(i) + names[i].right(4) : names[i]);
        QVERIFY2(made.contains(target), target.constData());
        QByteArray copy;
        QCOMPARE(ByteFiles::readAll(target, copy), 0);
        QCOMPARE(copy, "content of " + names[i]);
    }
    // The songs folder and the out folder. An empty folder made beside them is caught here, as the
    // deep listing leaves it out.
    QCOMPARE(filesUnder(work, false).size(), 2);
    // The temporary folder cannot remove what Qt cannot name.
    for (const QByteArray &path : made)
        ::unlink(path.constData());
}

void TestCopyFile::songsMenuItems()
{
    Fixture f;
    MainFrm w(f.core);
    f.core.model.setPaths({ "/m/c.mp3", "/m/A.mp3", "/m/b.mp3" });
    // Place 2 is b.mp3. After sorting, the current song is place 0; it does not follow that entry
    // to its new place 1.
    f.core.state.currentSong = 2;
    w.SubSong[3]->trigger();
    QCOMPARE(f.core.model.paths(), (QStringList { "/m/A.mp3", "/m/b.mp3", "/m/c.mp3" }));
    QCOMPARE(int(f.core.state.currentSong), 0);
    f.core.state.currentSong = 2;
    // The shuffled order cannot be foretold, so a sorted copy is compared to show that no entry
    // was lost or doubled.
    w.SubSong[4]->trigger();
    QCOMPARE(int(f.core.state.currentSong), 0);
    QStringList shuffled = f.core.model.paths();
    shuffled.sort();
    QCOMPARE(shuffled, (QStringList { "/m/A.mp3", "/m/b.mp3", "/m/c.mp3" }));
    f.dialogs.expect(QLatin1String(SongsMenu::ContinueQuestion), {}, B::YesNo, A::No);
    w.SubSong[9]->trigger();
    QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures()));
    QVERIFY(!QFile::exists(f.bat()));
}

TARN_TEST_MAIN(TestCopyFile)
#include "tst_copyfile.moc"
