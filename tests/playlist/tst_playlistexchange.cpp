/*
 * Checks the exchange of playlists at three levels: the parsers and the writer on byte strings
 * alone, import and export with real files in a temporary folder, and the export action of the
 * main window. The parsers sort entries into paths, for local files, and others, for entries they
 * recognise but cannot use as such. Expected paths are built from bytes through PathCodec, so
 * names that are not valid UTF-8 can be compared exactly. One table of awkward names serves twice,
 * first from writer to parser in memory and then from the model through a file and back into the
 * model.
 */
#include "support/TestMain.h"

#include "platform/ByteFiles.h"
#include "platform/PathCodec.h"
#include "playlist/ListExport.h"
#include "playlist/OpenRequest.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistExchange.h"
#include "playlist/PlaylistImport.h"
#include "support/CoreFixture.h"
#include "support/TestFiles.h"
#include "tools/AddRemove.h"
#include "window/MainFrm.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The playlists of other players in and out: M3U, M3U8 and PLS read into paths, the list written
// as M3U8, and a file manager's list of dropped files.
namespace {

// A lone byte such as \xe9 is not valid UTF-8, and an ordinary conversion would replace it.
// decodePath gives the string that encodePath can turn back into the same bytes.
QString path(const QByteArray &bytes)
{
    return PathCodec::decodePath(bytes);
}

QStringList paths(std::initializer_list<const char *> list)
{
    QStringList out;
    // Each name ends at its first NUL here, so a name that contains one has to be built with an
    // explicit length instead.
    for (const char *p : list)
        out << path(QByteArray(p));
    return out;
}

// A file of the given bytes under a name that may not be valid UTF-8.
bool writeFile(const QString &file, const QByteArray &bytes)
{
    // The system call takes the name as bytes, so what encodePath returns becomes the file's name
    // unchanged.
    const int fd = ::open(PathCodec::encodePath(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure, and the descriptor is closed in either case.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which QtTest then runs
// once for each row; the other slots run once.
class TestPlaylistExchange : public QObject
{
    Q_OBJECT

private slots:
    void formatOf_data()
    {
        // Only the last ending decides, in any letter case: A.M3U8 counts as M3U, a.m3u.txt as
        // nothing.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        using F = PlaylistExchange::Format;
        QTest::newRow("m3u") << "/l/a.m3u" << int(F::M3u);
        QTest::newRow("m3u8 in capitals") << "/l/A.M3U8" << int(F::M3u);
        QTest::newRow("pls") << "/l/radio.Pls" << int(F::Pls);
        QTest::newRow("a song") << "/l/a.mp3" << int(F::None);
        QTest::newRow("the program's own list") << "/l/a.Npl" << int(F::None);
        QTest::newRow("m3u inside the name only") << "/l/a.m3u.txt" << int(F::None);
    }
    void formatOf()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QCOMPARE(int(PlaylistExchange::formatOf(name)), format);
    }

    void parseM3u_data()
    {
        // paths takes the local files in the order of their lines; others takes the entries that
        // are no local file, written as they stood.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("others");
        // The playlist lies in /lists/rock.
        QTest::newRow("absolute") << QByteArray("/m/a.mp3\n/m/b.wav\n") << paths({ "/m/a.mp3", "/m/b.wav" })
                                  << QStringList();
        // Relative entries are joined to the playlist's folder and the dots resolved, so ../c.mp3
        // from /lists/rock gives /lists/c.mp3.
        QTest::newRow("relative to the playlist's folder")
            << QByteArray("a.mp3\nsub/b.mp3\n../c.mp3\n./d.mid")
            << paths({ "/lists/rock/a.mp3", "/lists/rock/sub/b.mp3", "/lists/c.mp3", "/lists/rock/d.mid" })
            << QStringList();
        // Escapes are decoded in URIs: %20 gives a blank, %23 a # and %25 a percent sign. A
        // literal ? begins the query, so q.mp3?x#y is cut to q.mp3. No host, an empty host and
        // localhost all mean this machine.
        QTest::newRow("file URIs decoded")
            << QByteArray("file:///m/a%20b%23c.mp3\nfile://localhost/m/%25.mp3\nFILE:/m/x.wav\n"
                          "file:///m/q.mp3?x#y\n")
            << paths({ "/m/a b#c.mp3", "/m/%.mp3", "/m/x.wav", "/m/q.mp3" }) << QStringList();
        // This line is no URI, so its %25 is part of the name; decoding it would point to another
        // file.
        QTest::newRow("a percent sign in a plain path stays") << QByteArray("/m/100%25 %zz.mp3")
                                                              << paths({ "/m/100%25 %zz.mp3" }) << QStringList();
        QTest::newRow("CRLF, CR and a last line without its end")
            << QByteArray("/m/a.mp3\r\n/m/b.mp3\r/m/c.mp3") << paths({ "/m/a.mp3", "/m/b.mp3", "/m/c.mp3" })
            << QStringList();
        // If the three bytes of the mark stayed on, the first entry would not begin with a slash
        // and would be taken for a relative name.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF/m/a.mp3\r\n") << paths({ "/m/a.mp3" })
                                         << QStringList();
        // One of the #EXTINF lines begins with blanks, so blanks have to be removed before the
        // line is tested for a leading #.
        QTest::newRow("comments, #EXTM3U and #EXTINF skipped")
            << QByteArray("#EXTM3U\n#EXTINF:123,Artist - Title\n/m/a.mp3\n# a note\n  #EXTINF:-1,x\n/m/b.mp3\n")
            << paths({ "/m/a.mp3", "/m/b.mp3" }) << QStringList();
        QTest::newRow("empty lines and blanks around entries")
            << QByteArray("\n\n  /m/a.mp3 \t\n \t \n") << paths({ "/m/a.mp3" }) << QStringList();
        // The byte E9 written as it is and written as %E9 in a URI has to lead to the same path.
        QTest::newRow("bytes that are not UTF-8 kept")
            << QByteArray("/m/caf\xe9.mp3\nfile:///m/caf%E9.mp3\n\xff.mp3\n")
            << paths({ "/m/caf\xe9.mp3", "/m/caf\xe9.mp3", "/lists/rock/\xff.mp3" }) << QStringList();
        QTest::newRow("streams, other hosts and other systems' drives")
            << QByteArray("http://radio.example/live\nhttps://x.example/a.mp3\nrtsp://x/y\n"
                          "file://server/m/a.mp3\nC:\\Music\\a.mp3\n\\\\server\\share\\b.mp3\nfile:relative.mp3\n")
            << QStringList()
            << QStringList { "http://radio.example/live", "https://x.example/a.mp3", "rtsp://x/y",
                   "file://server/m/a.mp3", "C:\\Music\\a.mp3", "\\\\server\\share\\b.mp3", "file:relative.mp3" };
        // The text before the colon looks like a scheme, yet this is a file name and is joined to
        // the folder, unlike file:relative.mp3 in the row above.
        QTest::newRow("a colon in a plain name is no scheme")
            << QByteArray("track:1.mp3\n") << paths({ "/lists/rock/track:1.mp3" }) << QStringList();
        // The array and its size keep the NUL inside the data, where a plain string would end at
        // it; the - 1 leaves out the literal's own terminator. A path with a NUL cannot name a
        // file, because the system would read it only up to there, so both entries belong in
        // others, the second with its %00 undecoded.
        static const char withNul[] = "/m/a\0b.mp3\nfile:///m/c%00d.mp3\n";
        QTest::newRow("a NUL byte in a name") << QByteArray(withNul, sizeof withNul - 1)
                                             << QStringList()
                                             << QStringList { path(QByteArray("/m/a\0b.mp3", 10)),
                                                    "file:///m/c%00d.mp3" };
    }
    void parseM3u()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, others);
        // The folder is only a name to join relative entries to; the test creates nothing there.
        const PlaylistExchange::Entries e = PlaylistExchange::parseM3u(bytes, QStringLiteral("/lists/rock"));
        QCOMPARE(e.paths, paths);
        QCOMPARE(e.others, others);
    }

    void parsePls_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("others");
        QTest::newRow("the usual form")
            << QByteArray("[playlist]\nFile1=/m/a.mp3\nTitle1=A\nLength1=61\nFile2=b.mp3\nTitle2=B\n"
                          "NumberOfEntries=2\nVersion=2\n")
            << paths({ "/m/a.mp3", "/lists/rock/b.mp3" }) << QStringList();
        // The numbers are compared as numbers: as text, File10 would come before File2.
        QTest::newRow("in the order of the numbers") << QByteArray("[playlist]\nFile10=/j.mp3\nFile2=/b.mp3\nFile1=/a.mp3\n")
                                                     << paths({ "/a.mp3", "/b.mp3", "/j.mp3" }) << QStringList();
        QTest::newRow("keys and section in any letter case, blanks around")
            << QByteArray("[Playlist]\n file1 = /m/a.mp3 \nFILE2=/m/b.mp3\n") << paths({ "/m/a.mp3", "/m/b.mp3" })
            << QStringList();
        // Both sections have a File1. Only the one under [playlist] counts, so the other neither
        // replaces it nor is added.
        QTest::newRow("only the playlist section")
            << QByteArray("[other]\nFile1=/x.mp3\n[playlist]\nFile1=/a.mp3\n") << paths({ "/a.mp3" })
            << QStringList();
        // Keys before any section header are taken as entries too, so a file without its header
        // can still be read.
        QTest::newRow("no section header at all") << QByteArray("File1=/a.mp3\n") << paths({ "/a.mp3" })
                                                  << QStringList();
        QTest::newRow("CRLF, byte order mark, comments")
            << QByteArray("\xEF\xBB\xBF[playlist]\r\n; a note\r\n# another\r\nFile1=/a.mp3\r\n")
            << paths({ "/a.mp3" }) << QStringList();
        QTest::newRow("URIs and streams")
            << QByteArray("[playlist]\nFile1=http://radio.example:8000/live\nFile2=file:///m/a%20b.mp3\n")
            << paths({ "/m/a b.mp3" }) << QStringList { "http://radio.example:8000/live" };
        QTest::newRow("bytes that are not UTF-8 kept") << QByteArray("[playlist]\nFile1=/m/caf\xe9.wma\n")
                                                       << paths({ "/m/caf\xe9.wma" }) << QStringList();
        // None of these is an entry: no number, letters for a number, an empty value, another key,
        // and a number beyond 32 bits. They are dropped without a trace in others, which is kept
        // for real entries.
        QTest::newRow("keys that are not entries")
            << QByteArray("[playlist]\nFile=/x.mp3\nFilex=/y.mp3\nFile1=\nFiles1=/z.mp3\nFile99999999999=/w.mp3\n")
            << QStringList() << QStringList();
    }
    void parsePls()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, others);
        const PlaylistExchange::Entries e = PlaylistExchange::parsePls(bytes, QStringLiteral("/lists/rock"));
        QCOMPARE(e.paths, paths);
        QCOMPARE(e.others, others);
    }

    void parseUriList_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("others");
        // parseUriList is given no folder, so it has nothing to join a relative name to. That is
        // why a.mp3 ends up in others further down, while the absolute /m/plain.mp3 is accepted
        // without being a URI.
        QTest::newRow("files and a folder, in order")
            << QByteArray("file:///m/b.mp3\r\nfile:///m/a%20a.mp3\r\nfile:///m/sub\r\n")
            << paths({ "/m/b.mp3", "/m/a a.mp3", "/m/sub" }) << QStringList();
        // The list is split into lines before the escapes are decoded, so the line break from %0A
        // stays inside the name.
        QTest::newRow("a line break and bytes that are not UTF-8 in a name")
            << QByteArray("file:///m/a%0Ab.mp3\r\nfile:///m/%FF.mp3\r\n") << paths({ "/m/a\nb.mp3", "/m/\xff.mp3" })
            << QStringList();
        QTest::newRow("comments, web addresses, relative names")
            << QByteArray("# from a browser\r\nhttps://example.org/a.mp3\r\na.mp3\r\n/m/plain.mp3\r\n")
            << paths({ "/m/plain.mp3" }) << QStringList { "https://example.org/a.mp3", "a.mp3" };
    }
    void parseUriList()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, others);
        const PlaylistExchange::Entries e = PlaylistExchange::parseUriList(bytes);
        QCOMPARE(e.paths, paths);
        QCOMPARE(e.others, others);
    }

    void writeM3u8()
    {
        const QList<PlaylistExchange::Song> songs = {
            { QStringLiteral("/m/a.mp3"), QStringLiteral("a"), 61.6 },
            { path("/m/caf\xe9, \"x\".mp3"), path("caf\xe9, \"x\""), -1 },
            { QStringLiteral("/m/line\nbreak.mp3"), QStringLiteral("line break"), 3 },
            { QStringLiteral("/m/\u266b.wav"), QStringLiteral("\u266b"), 0 },
        };
        // 61.6 is rounded to 62, and -1, for an unknown length, is kept apart from 0. The song
        // with a line break in its path is left out, since a format of one path to a line cannot
        // hold it. Names are written as their own bytes, so \xe9 stays a single byte.
        QCOMPARE(PlaylistExchange::writeM3u8(songs),
            QByteArray("#EXTM3U\n"
                       "#EXTINF:62,a\n/m/a.mp3\n"
                       "#EXTINF:-1,caf\xe9, \"x\"\n/m/caf\xe9, \"x\".mp3\n"
                       "#EXTINF:0,\xe2\x99\xab\n/m/\xe2\x99\xab.wav\n"));
        // An empty list still gets its header line.
        QCOMPARE(PlaylistExchange::writeM3u8({}), QByteArray("#EXTM3U\n"));
    }

    // Names that could be taken for something else on the way out and back in.
    void roundTrip_data()
    {
        QTest::addColumn<QStringList>("songs");
        // Each name has something a parser could misread: a # after a slash, escapes that are
        // none, the bytes of a byte order mark, a URI in the middle. a.mp3 stands twice to show
        // that duplicates survive. The literal before "bom.snd" is split because the b would
        // otherwise be read as another digit of the \xbf escape.
        QTest::newRow("awkward names") << paths({
            "/m/\"double\" and 'single' quotes.mp3",
            "/m/  blanks  inside  .mp3",
            "/m/#1 #EXTINF:3,x.mp3",
            "/m/#/in a folder.wav",
            "/m/100% %20 %zz.mp3",
            "/m/-leading dash.mp3",
            "/m/--/-MIN.mid",
            "/m/caf\xe9 \xff\xfe.wma",
            "/m/\xef\xbb\xbf" "bom.snd",
            "/m/file:///not a uri.mp3",
            "/m/back\\slash.mp3",
            "/m/a.mp3",
            "/m/a.mp3",
        });
    }
    void roundTrip()
    {
        QFETCH(QStringList, songs);
        QList<PlaylistExchange::Song> out;
        for (const QString &s : songs)
            out.append({ s, Playlist::songName(s), 10 });
        const QByteArray bytes = PlaylistExchange::writeM3u8(out);
        // Read back with a different folder: the exported paths are absolute, so /elsewhere must
        // not show up in any of them.
        const PlaylistExchange::Entries back = PlaylistExchange::parseM3u(bytes, QStringLiteral("/elsewhere"));
        QCOMPARE(back.paths, songs);
        QVERIFY(back.others.isEmpty());
    }

    // The list exported from the menu's command and opened again as the command line, the file
    // manager or a drop open it, into an empty list.
    void exportThenImport_data() { roundTrip_data(); }
    void exportThenImport()
    {
        QFETCH(QStringList, songs);
        CoreFixture f;
        Core &core = f.core;
        QCOMPARE(core.playlist->appendPaths(songs), int(songs.size()));
        core.state.currentListPath = f.home() + QStringLiteral("Mine.Npl");
        // Index 1 is "/m/  blanks  inside  .mp3". Its title is written without the outer blanks
        // and its length of 215.5 rounds to 216, which gives the #EXTINF line looked for below.
        core.state.currentSong = 1;
        core.state.songLength = Fixed4::fromDouble(215.5);
        ListExport exporter(core.state, core.dialogs, core.model);
        QCOMPARE(exporter.suggestedName(), QStringLiteral("Mine.m3u8"));
        // A folder whose name is not UTF-8 either.
        const QString folder = f.dir.path() + path("/out \xe9");
        QCOMPARE(::mkdir(PathCodec::encodePath(folder).constData(), 0755), 0);
        const QString file = folder + QStringLiteral("/list.m3u8");
        QVERIFY(exporter.exportTo(file));
        // The guard also runs when a later check fails and returns early. The file has to go
        // before the folder, as rmdir removes only an empty one.
        const auto removeFolder = qScopeGuard([&] {
            ::unlink(PathCodec::encodePath(file).constData());
            ::rmdir(PathCodec::encodePath(folder).constData());
        });

        QByteArray written;
        QVERIFY(ByteFiles::readAll(PathCodec::encodePath(file), written) == 0);
        QVERIFY(written.startsWith("#EXTM3U\n#EXTINF:-1,"));
        // The length the state holds for the current song, the others unknown.
        QVERIFY2(written.contains("\n#EXTINF:216,blanks  inside\n"), written.constData());

        // The model is emptied so that whatever it holds at the end has come from the file.
        core.model.clear();
        const OpenRequest r = OpenRequest::fromCommandLine({ file }, QStringLiteral("/"));
        QCOMPARE(r.refused, QStringList());
        // The count covers the duplicate a.mp3 as well, so adding must not merge equal paths.
        QCOMPARE(core.addRemove->addSongs(r.songs), int(songs.size()));
        QCOMPARE(core.model.paths(), songs);
        QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join(QLatin1Char('\n'))));
    }

    // The List menu keeps its items in their order and gains two at its end, the last of which
    // asks for a file in a save window and writes the list there.
    void exportFromTheListMenu()
    {
        CoreFixture f;
        f.core.playlist->appendPaths({ QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b #2.wav") });
        MainFrm main(f.core);
        QStringList captions;
        for (const QAction *a : main.Main[0]->actions())
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(captions,
            QStringList({ "&New", "-", "&Load", "&Save", "-", "&Clear", "-", "Sea&rch", "-", "Select &All",
                "&Deselect All", "-", "R&emove Selected Songs", "-", "", "", "", "", "", "Import Playlist...", "Export As M3U8..." }));
        // The menu has 21 entries with its separators, so the last one has index 20. An item added
        // to the menu shifts this number.
        QCOMPARE(main.SubList[20], main.Main[0]->actions().last());

        main.SubList[20]->trigger();
        QFileDialog *window = nullptr;
        // The window may appear only after events have been processed, so the test looks for it
        // repeatedly for up to ten seconds. The assignment is part of the condition and is made
        // anew at each try, which leaves window pointing at the one found.
        QTRY_VERIFY_WITH_TIMEOUT((window = main.findChild<QFileDialog *>()) && window->isVisible(), 10000);
        QCOMPARE(window->windowTitle(), QLatin1String(ListExport::WindowTitle));
        QCOMPARE(window->acceptMode(), QFileDialog::AcceptSave);
        const QString file = f.dir.path() + QStringLiteral("/mine.m3u8");
        window->selectFile(file);
        // accept is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base class still runs the file dialog's own version.
        static_cast<QDialog *>(window)->accept(); // as its Save button does
        // No length is known for either song, so both get -1. The # in "b #2" does no harm,
        // because only a # at the start of a line marks a comment.
        QCOMPARE(readBytes(file), QByteArray("#EXTM3U\n#EXTINF:-1,a\n/m/a.mp3\n#EXTINF:-1,b #2\n/m/b #2.wav\n"));
    }

    void exportFailureSaid()
    {
        CoreFixture f;
        f.core.playlist->appendPaths({ QStringLiteral("/m/a.mp3") });
        // The parent folder does not exist, so the file cannot be created and the system reports
        // ENOENT; the message has to carry that error.
        const QString file = f.dir.path() + QStringLiteral("/no such folder/list.m3u8");
        f.dialogs.expect(ListExport::failedMessage(file, ENOENT));
        QVERIFY(!ListExport(f.core.state, f.core.dialogs, f.core.model).exportTo(file));
        QVERIFY2(f.dialogs.failures().isEmpty(), qPrintable(f.dialogs.failures().join(QLatin1Char('\n'))));
    }

    // Reading a playlist from the disk: which entries are songs, and what is counted.
    void importEntries()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        QVERIFY(QDir().mkpath(d + QStringLiteral("/sub")));
        // One byte of content is enough, because entries are picked by their ending and not by
        // what the file holds.
        QVERIFY(writeFile(d + QStringLiteral("/there.mp3"), "x"));
        QVERIFY(writeFile(d + QStringLiteral("/notes.txt"), "x"));
        QVERIFY(writeFile(d + path("/\xe9t\xe9.wav"), "x"));
        // QTemporaryDir cannot remove a name that is not UTF-8.
        const auto removeOddName = qScopeGuard([&] { ::unlink(PathCodec::encodePath(d + path("/\xe9t\xe9.wav")).constData()); });
        QVERIFY(writeFile(d + QStringLiteral("/list.m3u"),
            "#EXTM3U\r\nthere.mp3\r\nmissing.mp3\r\nnotes.txt\r\nsub\r\nhttp://radio.example/live\r\n"
            "\xe9t\xe9.wav\r\nother.m3u\r\nBlue Day.FLAC\r\nsong.opus\r\nsong.flac.txt\r\n"));
        const PlaylistImport::Songs s = PlaylistImport::read(d + QStringLiteral("/list.m3u"));
        QVERIFY(!s.unreadable);
        // The missing song is added: it is unplayable when its turn comes, as in any list.
        QCOMPARE(s.songs,
            QStringList({ d + QStringLiteral("/there.mp3"), d + QStringLiteral("/missing.mp3"),
                d + path("/\xe9t\xe9.wav"), d + QStringLiteral("/Blue Day.FLAC"), d + QStringLiteral("/song.opus") }));
        // The five are notes.txt, the folder sub, the stream, other.m3u, which is not opened in
        // its turn, and song.flac.txt, where only the last ending counts.
        QCOMPARE(s.others, 5);

        // An empty playlist can be read and simply has no entries, so it appears neither in the
        // songs nor among the refusals below. A folder with a playlist's ending and a missing file
        // are unreadable.
        QVERIFY(writeFile(d + QStringLiteral("/a folder.pls"), QByteArray()));
        QVERIFY(QDir().mkpath(d + QStringLiteral("/folder.m3u")));
        QVERIFY(PlaylistImport::read(d + QStringLiteral("/folder.m3u")).unreadable);
        QVERIFY(PlaylistImport::read(d + QStringLiteral("/gone.m3u")).unreadable);

        // On the command line (and so from the file manager, a drop and the desktop's request):
        // the songs, and one line for what was not added.
        const OpenRequest r = OpenRequest::fromCommandLine(
            { QStringLiteral("list.m3u"), QStringLiteral("a folder.pls"), QStringLiteral("gone.m3u") }, d);
        QCOMPARE(r.songs, s.songs);
        // list.m3u gets a note for its five entries although its songs were added, while gone.m3u,
        // of which nothing could be read, is given by its name alone.
        QCOMPARE(r.refused,
            QStringList({ PlaylistImport::othersNote(QStringLiteral("list.m3u"), 5), QStringLiteral("gone.m3u") }));
        // The count chooses between the singular and the plural wording.
        QCOMPARE(PlaylistImport::othersNote(QStringLiteral("x.pls"), 1),
            QStringLiteral("x.pls (1 entry that is not a local media file)"));
        // The file name itself contains %1 and %2. They have to come out unchanged, so the count
        // must not be filled in after the name, where it would replace the marks inside it.
        QCOMPARE(PlaylistImport::othersNote(QStringLiteral("%1 %2.pls"), 4),
            QStringLiteral("%1 %2.pls (4 entries that are not local media files)"));
    }
};

TARN_TEST_MAIN(TestPlaylistExchange)
#include "tst_playlistexchange.moc"
