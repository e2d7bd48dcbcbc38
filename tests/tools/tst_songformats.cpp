#include "support/CoreFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include "banlist/BanList.h"
#include "platform/SongTypes.h"
#include "playlist/OpenRequest.h"
#include "playlist/Playlist.h"
#include "tools/AddRemove.h"
#include "tools/Browser.h"
#include "window/PlaylistDrop.h"

#include <QListView>
#include <QMimeData>
#include <QSignalSpy>

// The formats music is kept in today, beside the five: each one made here, taken by every way
// songs come in (the browser, the command line, a drop), and played to its end.
namespace {

constexpr double Seconds = 1.0;

QByteArray fileUri(const QString &path)
{
    return "file://" + QFile::encodeName(path).toPercentEncoding("/");
}

// The tone of the given type, alone in a folder of its own, with the name the user gave it.
QString songOfType(const QString &folder, const QString &extension, const QString &name)
{
    const QString fixtures = MediaFixtures::folder();
    const QString made = extension == QLatin1String("midi")
        ? MediaFixtures::midi(fixtures)
        : MediaFixtures::tone(fixtures, extension.toLower(), Seconds);
    if (made.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString path = folder + QLatin1Char('/') + name;
    QFile::remove(path);
    return QFile::copy(made, path) ? path : QString();
}

} // namespace

class TestSongFormats : public QObject
{
    Q_OBJECT

private slots:
    void eachFormatComesInAndPlays_data()
    {
        QTest::addColumn<QString>("extension");
        for (const QString &e : SongTypes::extensions().mid(5))
            QTest::addRow("%s", qPrintable(e)) << e;
        QTest::newRow("FLAC in upper case") << QStringLiteral("FLAC");
    }

    void eachFormatComesInAndPlays()
    {
        QFETCH(QString, extension);
        CoreFixture f;
        Core &core = f.core;
        core.state.banFilePath = core.state.homeFolder + QStringLiteral("Banned.Ini");
        core.ban->loadBanList();
        const QString folder = f.dir.path() + QStringLiteral("/music");
        const QString name = QStringLiteral("Blue Day.") + extension;
        const QString path = songOfType(folder, extension, name);
        QVERIFY2(!path.isEmpty(), "fixture could not be made");
        // Beside it, a folder that only looks like a song, and a file of no song type.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/x.") + extension));
        QVERIFY(QFile::copy(path, folder + QStringLiteral("/Blue Day.") + extension + QStringLiteral(".txt")));

        // The browser lists it, and Add Selected Files adds it.
        Browser &browser = core.addRemove->browser();
        QVERIFY(browser.setFolder(folder));
        QCOMPARE(browser.fileModel().stringList(), QStringList { name });
        browser.setSelected(0, true);
        core.addRemove->addSelectedFiles();
        QCOMPARE(core.model.paths(), QStringList { path });

        // The command line takes the file, and the folder for its songs.
        const OpenRequest fromFile = OpenRequest::fromCommandLine({ path }, QStringLiteral("/"));
        QCOMPARE(fromFile.songs, QStringList { path });
        QVERIFY(fromFile.refused.isEmpty());
        const OpenRequest fromFolder = OpenRequest::fromCommandLine({ folder }, QStringLiteral("/"));
        QCOMPARE(fromFolder.songs, QStringList { path });

        // A drop onto the playlist adds it again.
        QListView view;
        view.setModel(&core.model);
        auto *drop = new PlaylistDrop(core, &view);
        QSignalSpy added(drop, &PlaylistDrop::added);
        drop->dropUriList(fileUri(path) + "\r\n");
        QVERIFY(added.wait(30000));
        QCOMPARE(added.first().first().toInt(), 1);
        QCOMPARE(core.model.paths(), QStringList({ path, path }));

        // It plays to its end, and its length is the tone's.
        const double length = extension == QLatin1String("midi") ? MediaFixtures::midiSeconds() : Seconds;
        QSignalSpy ended(&f.player, &MediaPlayer::endOfStream);
        core.state.currentSong = 0;
        f.player.setFileName(core.playlist->showCurrentSong());
        QCOMPARE(f.player.fileName(), path);
        QVERIFY2(qAbs(f.player.duration() - length) < 0.05, qPrintable(QString::number(f.player.duration())));
        QVERIFY(ended.wait(length * 1000 + 5000));
        QVERIFY2(qAbs(f.player.currentPosition() - f.player.duration()) < 0.05,
            qPrintable(QStringLiteral("ended at %1 of %2").arg(f.player.currentPosition()).arg(f.player.duration())));
        QVERIFY(f.dialogs.shown().isEmpty());
    }
};

TARN_TEST_MAIN(TestSongFormats)
#include "tst_songformats.moc"
