/*
 * Drives the main window's playlist view with synthetic Qt drag events, and its playlist import
 * window with a typed name, then checks which paths end up in the model. Before each test, init
 * builds a fresh core, a folder of sample files and a window whose list holds one song, and
 * cleanup takes them down again. Additions are reported by the PlaylistDrop::added signal, so a
 * spy is set up before the action and waited on after it. Messages that should appear are
 * registered with the fixture's dialogs before the action that causes them and checked once it is
 * over.
 */
#include "support/CoreFixture.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "app/LongCommand.h"
#include "banlist/BanList.h"
#include "platform/PathCodec.h"
#include "playlist/OpenRequest.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistImport.h"
#include "tools/AddRemove.h"
#include "tools/ListImport.h"
#include "window/MainFrm.h"
#include "window/PlaylistDrop.h"

#include <QAction>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>

#include <fcntl.h>
#include <unistd.h>

// Files dropped from the file manager onto the real playlist view of the main window.
namespace {

// A file under a name that may not be valid UTF-8.
void touch(const QString &path)
{
    // The raw bytes go straight to open(), so a name holding 0xE9 reaches the disk unchanged.
    const int fd = ::open(PathCodec::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // On failure QVERIFY returns from touch alone: the failure is recorded, but the caller carries
    // on with its next file.
    QVERIFY(fd >= 0);
    ::close(fd);
}

QByteArray fileUri(const QString &path)
{
    // Encoding works on the path's bytes and spares only the slashes among reserved characters.
    // "#1 100%.wma" becomes "%231%20100%25.wma", and the single byte 0xE9 becomes "%E9".
    return "file://" + PathCodec::encodePath(path).toPercentEncoding("/");
}

} // namespace

class TestPlaylistDrop : public QObject
{
    Q_OBJECT

private:
    // main is built on the core inside f, so it has to go first. cleanup resets them in that
    // order, and the order of these members gives the same on destruction.
    std::unique_ptr<CoreFixture> f;
    std::unique_ptr<MainFrm> main;
    QString m_music;

    Core &core() { return f->core; }
    QString song(const QString &name) const { return m_music + QLatin1Char('/') + name; }
    // In a scroll area the viewport is the widget under the mouse, so the events are sent there
    // and not to List1 itself.
    QWidget *target() const { return main->List1->viewport(); }
    PlaylistDrop *drop() const { return main->List1->findChild<PlaylistDrop *>(); }

    // What the file manager sends while a drag passes over the view and when it is let go.
    bool dragOver(const QMimeData &data)
    {
        // sendEvent delivers at once, so the accept flags can be read as soon as it returns. Both
        // the entry and the move must be accepted for the drag to count as taken.
        const QPoint at = target()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target(), &move);
        return enter.isAccepted() && move.isAccepted();
    }
    // A drop always follows the drag's entry into the view.
    bool letGo(const QMimeData &data)
    {
        // The drop is sent even if the drag was turned down, so a test can also see that such a
        // drop changes nothing. The result is true only if all three events were accepted.
        const bool entered = dragOver(data);
        QDropEvent event(QPointF(target()->rect().center()), Qt::CopyAction | Qt::MoveAction, &data,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target(), &event);
        return entered && event.isAccepted();
    }
    static std::unique_ptr<QMimeData> uriList(const QList<QByteArray> &uris)
    {
        auto data = std::make_unique<QMimeData>();
        QByteArray bytes;
        // In text/uri-list each URI stands on its own line ended by CR LF, the last one too.
        for (const QByteArray &u : uris)
            bytes += u + "\r\n";
        data->setData(QStringLiteral("text/uri-list"), bytes);
        return data;
    }

private slots:
    // Qt Test calls this before every test function and before every data row, so no row sees what
    // an earlier one added.
    void init()
    {
        f = std::make_unique<CoreFixture>();
        m_music = f->dir.path() + QStringLiteral("/music");
        QVERIFY(QDir().mkpath(m_music + QStringLiteral("/album/sub")));
        // notes.txt stands for a file that is no media, and sub/z.mp3 would show up if a folder
        // drop went into subfolders. The last three names hold characters that a shell or a URI
        // parser would treat specially.
        for (const char *name : { "one.mp3", "two.wav", "banned.mp3", "album/x.mp3", "album/Y.mid", "album/notes.txt",
                 "album/sub/z.mp3", "-rf $(touch pwned) ;.mp3", "#1 100%.wma", "'quoted' \"song\".snd" })
            touch(song(QLatin1String(name)));
        // A lone 0xE9 is not valid UTF-8, so the name has to pass through decodePath to become a
        // QString that encodePath can turn back into the same byte.
        touch(song(PathCodec::decodePath("caf\xe9.mp3")));
        touch(song(QStringLiteral("line\nbreak.mp3")));
        // Of the four entries, the tests expect the two song names to be added, even though
        // missing.mp3 does not exist. The web address and the folder are the 2 that othersNote
        // counts.
        writeBytes(song(QStringLiteral("mix.m3u")),
            "#EXTM3U\r\n#EXTINF:3,One\r\none.mp3\r\nmissing.mp3\r\nhttp://radio.example/live\r\nalbum\r\n");
        // The path is set before the load, so the ban list used is the one in the fixture's own
        // home folder.
        core().state.banFilePath = core().state.homeFolder + QStringLiteral("Banned.Ini");
        core().ban->loadBanList();
        core().ban->addToBanList(song(QStringLiteral("banned.mp3")));
        // A list of one song that plays: a drop leaves it playing.
        core().playlist->appendPaths({ song(QStringLiteral("two.wav")) });
        core().state.currentSong = 0;
        main = std::make_unique<MainFrm>(core());
        main->show();
        QVERIFY(drop());
    }
    void cleanup()
    {
        // QTemporaryDir cannot remove a name that is not UTF-8.
        ::unlink(PathCodec::encodePath(song(PathCodec::decodePath("caf\xe9.mp3"))).constData());
        // This is read before the resets because the dialogs belong to f.
        QVERIFY2(f->dialogs.failures().isEmpty(), qPrintable(f->dialogs.failures().join(QLatin1Char('\n'))));
        main.reset();
        f.reset();
    }

    void drops_data()
    {
        // The data function runs before init has made the folder, so the rows write <music> in its
        // place and drops() puts the real path in.
        QTest::addColumn<QByteArrayList>("dropped"); // in the music folder, or a URI as it is
        QTest::addColumn<QByteArrayList>("added"); // in the music folder
        QTest::addColumn<QStringList>("refused"); // what the one message names

        // A song dropped twice is added twice. With the song already there, the list ends as
        // two.wav, two.wav, one.mp3, two.wav.
        QTest::newRow("files, in the order dropped")
            << QByteArrayList { "two.wav", "one.mp3", "two.wav" } << QByteArrayList { "two.wav", "one.mp3", "two.wav" }
            << QStringList();
        // The order ignores letter case: by character code "Y.mid" would come before "x.mp3".
        // notes.txt is passed over without a message, unlike when it is dropped by itself.
        QTest::newRow("a folder: its media files by name, not those of its subfolders")
            << QByteArrayList { "album" } << QByteArrayList { "album/x.mp3", "album/Y.mid" } << QStringList();
        QTest::newRow("a playlist: its entries, the missing one too")
            << QByteArrayList { "mix.m3u" } << QByteArrayList { "one.mp3", "missing.mp3" }
            << QStringList { PlaylistImport::othersNote("<music>/mix.m3u", 2) };
        QTest::newRow("names a shell would take apart")
            << QByteArrayList { "-rf $(touch pwned) ;.mp3", "#1 100%.wma", "'quoted' \"song\".snd", "caf\xe9.mp3" }
            << QByteArrayList { "-rf $(touch pwned) ;.mp3", "#1 100%.wma", "'quoted' \"song\".snd", "caf\xe9.mp3" }
            << QStringList();
        QTest::newRow("the ban list applies as for the browser: no question")
            << QByteArrayList { "banned.mp3", "one.mp3" } << QByteArrayList { "one.mp3" } << QStringList();
        // Nothing is added here, yet the added signal is still awaited and must carry 0. One
        // message names all three refusals in the order dropped.
        QTest::newRow("what is no local media file")
            << QByteArrayList { "album/notes.txt", "gone.mp3", "https://example.org/a.mp3" } << QByteArrayList()
            << QStringList { "<music>/album/notes.txt", "<music>/gone.mp3", "https://example.org/a.mp3" };
    }
    void drops()
    {
        QFETCH(QByteArrayList, dropped);
        QFETCH(QByteArrayList, added);
        QFETCH(QStringList, refused);
        for (QString &r : refused)
            r.replace(QStringLiteral("<music>"), m_music);
        if (!refused.isEmpty())
            f->dialogs.expect(OpenRequest::refusedMessage(refused));
        QList<QByteArray> uris;
        // Anything with "://" goes in as it stands. Other names are taken as files in the music
        // folder, so "gone.mp3" becomes a file URI for a path that does not exist.
        for (const QByteArray &d : dropped)
            uris << (d.contains("://") ? d : fileUri(song(PathCodec::decodePath(d))));
        const std::unique_ptr<QMimeData> data = uriList(uris);

        QSignalSpy done(drop(), &PlaylistDrop::added);
        QVERIFY(letGo(*data));
        // QSignalSpy::wait counts only signals that arrive while it waits, so the test relies on
        // the adding being finished after the drop event has returned.
        QVERIFY(done.wait(30000));

        QStringList expected { song(QStringLiteral("two.wav")) };
        for (const QByteArray &a : added)
            expected << song(PathCodec::decodePath(a));
        QCOMPARE(core().model.paths(), expected);
        // The signal's first argument is the number of entries added, not the number dropped:
        // dropping mix.m3u alone gives 2.
        QCOMPARE(done.first().first().toInt(), int(added.size()));
        QCOMPARE(core().state.currentSong, 0);
        // Had "$(touch pwned)" been run by a shell, the file would appear in the working directory
        // or in the music folder.
        QVERIFY(!QFile::exists(QStringLiteral("pwned")) && !QFile::exists(m_music + QStringLiteral("/pwned")));
        QVERIFY(f->dialogs.allShown());
    }

    // A name the list file cannot keep is refused with the adders' one message.
    void lineBreakRefused()
    {
        // Refused where every way in looks at a path, with the names the drop could not take.
        f->dialogs.expect(OpenRequest::refusedMessage({ song(QStringLiteral("line\nbreak.mp3")) }));
        // Percent-encoding turns the line break into %0A, so it cannot split the URI list. The
        // good file in the same drop must still be added.
        const std::unique_ptr<QMimeData> data
            = uriList({ fileUri(song(QStringLiteral("line\nbreak.mp3"))), fileUri(song(QStringLiteral("one.mp3"))) });
        QSignalSpy done(drop(), &PlaylistDrop::added);
        QVERIFY(letGo(*data));
        QVERIFY(done.wait(30000));
        QCOMPARE(core().model.paths(), QStringList({ song(QStringLiteral("two.wav")), song(QStringLiteral("one.mp3")) }));
        QVERIFY(f->dialogs.allShown());
    }

    // While a long command holds the list, a drop waits for it to end.
    void waitsForLongCommand()
    {
        // The test itself holds the long command from here until end(), so the drop cannot get at
        // the list in between.
        QVERIFY(core().longCommand->begin());
        const std::unique_ptr<QMimeData> data = uriList({ fileUri(song(QStringLiteral("one.mp3"))) });
        QSignalSpy done(drop(), &PlaylistDrop::added);
        QVERIFY(letGo(*data));
        // The drop joins the queue some time after letGo returns, so the count is polled. The
        // model must still hold only its first song at that point.
        QTRY_COMPARE_WITH_TIMEOUT(core().longCommand->waiting(), 1, 30000);
        QCOMPARE(core().model.count(), 1);
        core().longCommand->end();
        QVERIFY(done.wait(30000));
        QCOMPARE(core().model.paths(), QStringList({ song(QStringLiteral("two.wav")), song(QStringLiteral("one.mp3")) }));
    }

    // A drag of something else (text, the view's own rows) is not taken.
    void otherDragsNotTaken()
    {
        QMimeData text;
        // The text looks like a path but comes without a URI list, so it must not be read as a
        // file.
        text.setText(QStringLiteral("/etc/passwd"));
        QVERIFY(!dragOver(text));
        QVERIFY(!letGo(text));
        // A late addition would go unseen if the count were compared at once, so the event loop
        // gets 200 ms to bring one in.
        QTest::qWait(200);
        QCOMPARE(core().model.count(), 1);
    }

    // The List menu's "Import Playlist...", just before "Export As M3U8..." at its end: a file
    // window over the playlists of other players, whose choice is added as a drop of that file.
    void importPlaylist_data()
    {
        QTest::addColumn<QByteArray>("file"); // in the music folder
        QTest::addColumn<QByteArrayList>("added");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("M3U: its entries, the missing one too")
            << QByteArray("mix.m3u") << QByteArrayList { "one.mp3", "missing.mp3" }
            << QStringList { PlaylistImport::othersNote("<music>/mix.m3u", 2) };
        // list.m3u8 names banned.mp3 first, and it drops out without a message. The two others
        // keep the order of the file.
        QTest::newRow("M3U8: the ban list applies as for a drop")
            << QByteArray("list.m3u8") << QByteArrayList { "one.mp3", "album/x.mp3" } << QStringList();
        // The capital extension must still be recognized as a playlist. File1 is added and the web
        // address in File2 is the 1 in the note.
        QTest::newRow("PLS in capitals") << QByteArray("RADIO.PLS") << QByteArrayList { "two.wav" }
                                         << QStringList { PlaylistImport::othersNote("<music>/RADIO.PLS", 1) };
        QTest::newRow("a song named instead: added as its drop would be")
            << QByteArray("one.mp3") << QByteArrayList { "one.mp3" } << QStringList();
    }
    void importPlaylist()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArrayList, added);
        QFETCH(QStringList, refused);
        // Both files are written for every row, whichever one is chosen, because the folder
        // listing checked below expects them.
        writeBytes(song(QStringLiteral("list.m3u8")), "#EXTM3U\nbanned.mp3\none.mp3\nalbum/x.mp3\n");
        writeBytes(song(QStringLiteral("RADIO.PLS")),
            "[playlist]\r\nFile1=two.wav\r\nFile2=http://radio.example/live\r\nNumberOfEntries=2\r\n");
        for (QString &r : refused)
            r.replace(QStringLiteral("<music>"), m_music);
        if (!refused.isEmpty())
            f->dialogs.expect(OpenRequest::refusedMessage(refused));
        // Separators count as "-", so the comparison of the last two captions also proves that
        // nothing stands between them.
        QStringList captions;
        for (const QAction *a : main->Main[0]->actions())
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(captions.mid(captions.size() - 2), QStringList({ "Import Playlist...", "Export As M3U8..." }));
        QCOMPARE(main->SubList[19]->text(), QStringLiteral("Import Playlist..."));
        main->move(140, 100);

        main->SubList[19]->trigger();
        QFileDialog *window = nullptr;
        // The pointer is looked up again on each try, since the window may not exist yet when
        // trigger() returns.
        QTRY_VERIFY_WITH_TIMEOUT((window = main->findChild<QFileDialog *>()) && window->isVisible(), 10000);
        QCOMPARE(window->windowTitle(), QLatin1String(ListImport::WindowTitle));
        QCOMPARE(window->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(window->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(window->nameFilters(), QStringList({ ListImport::nameFilter() }));
        // As every List item, it records where the window stands.
        QCOMPARE(int(core().state.windowLeft), main->x());
        // In a folder it shows the playlists, in any letter case, and the folders; no songs.
        window->setDirectory(m_music);
        // "listView" and "fileNameEdit" are object names inside Qt's own file dialog. A native
        // system dialog has no such children, and the test would fail here.
        const auto *files = window->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(files);
        // The rows are counted below the root index, which stands for the folder on show. Sorting
        // makes the result independent of the order in which entries arrive, and capitals come
        // first, hence RADIO.PLS.
        const auto shown = [files] {
            QStringList names;
            for (int r = 0; r < files->model()->rowCount(files->rootIndex()); ++r)
                names << files->model()->index(r, 0, files->rootIndex()).data().toString();
            names.sort();
            return names;
        };
        // Qt fills the folder listing in the background, so it is compared until it matches or 10
        // seconds have passed.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringList({ "RADIO.PLS", "album", "list.m3u8", "mix.m3u" }), 10000);
        QSignalSpy done(drop(), &PlaylistDrop::added);
        // The name typed, and Open.
        auto *name = window->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QString::fromLatin1(file));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own handling of the typed name still runs.
        static_cast<QDialog *>(window)->accept(); // as its Open button does
        QVERIFY(done.wait(30000));

        QStringList expected { song(QStringLiteral("two.wav")) };
        for (const QByteArray &a : added)
            expected << song(PathCodec::decodePath(a));
        QCOMPARE(core().model.paths(), expected);
        QCOMPARE(core().state.currentSong, 0);
        QVERIFY(f->dialogs.allShown());
    }

    // The window closed without a choice adds nothing.
    void importCancelled()
    {
        main->SubList[19]->trigger();
        QFileDialog *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = main->findChild<QFileDialog *>()) && window->isVisible(), 10000);
        QSignalSpy done(drop(), &PlaylistDrop::added);
        window->reject();
        // Here the wait has to time out: an added signal within half a second fails the test.
        QVERIFY(!done.wait(500));
        QCOMPARE(core().model.count(), 1);
    }
};

TARN_TEST_MAIN(TestPlaylistDrop)
#include "tst_playlistdrop.moc"
