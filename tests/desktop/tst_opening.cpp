#include "support/TestMain.h"

#include "app/LongCommand.h"
#include "banlist/BanList.h"
#include "desktop/DesktopSession.h"
#include "desktop/SingleInstance.h"
#include "platform/PathCodec.h"
#include "playback/PlaybackRig.h"
#include "support/MediaFixtures.h"
#include "support/SessionBus.h"
#include "support/TestFiles.h"

#include <QSignalSpy>
#include <fcntl.h>
#include <unistd.h>

// Files and folders named on a command line: which of them are added, and how the running
// program adds and plays them, from its own start or from a later one.
class TestOpening : public QObject
{
    Q_OBJECT

private:
    QString m_music; // A.wav, b.mp3, c.txt, x.MID, .hidden.mp3 and sub/d.mp3
    QString m_tone;

    static QStringList in(const QString &folder, const QStringList &names)
    {
        QStringList paths;
        for (const QString &n : names)
            paths << folder + QLatin1Char('/') + n;
        return paths;
    }

    // A copy of the 3 s tone under name, in the test's home.
    QString song(const QString &name)
    {
        const QString path = TestEnv::home() + QLatin1Char('/') + name;
        if (!QFile::exists(path))
            QFile::copy(m_tone, path);
        return path;
    }

private slots:
    void initTestCase()
    {
        // The session's own bus stays out of these tests.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        m_music = TestEnv::home() + QStringLiteral("/music");
        QVERIFY(QDir().mkpath(m_music + QStringLiteral("/sub")));
        for (const char *name : { "A.wav", "b.mp3", "c.txt", "x.MID", ".hidden.mp3", "sub/d.mp3" })
            writeBytes(m_music + QLatin1Char('/') + QLatin1String(name), "data");
        m_tone = MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), 3.0);
        QVERIFY(!m_tone.isEmpty());
    }

    void fromCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("workingDir");
        QTest::addColumn<QStringList>("songs");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<bool>("raise");
        const QString m = m_music;
        QTest::newRow("a file") << in(m, { "A.wav" }) << "/" << in(m, { "A.wav" }) << QStringList() << true;
        QTest::newRow("relative to the start's folder")
            << QStringList { "A.wav", "./sub/../b.mp3" } << m << in(m, { "A.wav", "b.mp3" }) << QStringList()
            << true;
        QTest::newRow("a folder: its media files by name, no subfolder, nothing hidden")
            << QStringList { m } << "/" << in(m, { "A.wav", "b.mp3", "x.MID" }) << QStringList() << true;
        QTest::newRow("neither file nor folder, or not media")
            << QStringList { m + "/missing.mp3", m + "/c.txt", "--help" } << "/" << QStringList()
            << QStringList { m + "/missing.mp3", m + "/c.txt", "--help" } << true;
        QTest::newRow("the switch is no file")
            << QStringList { "-min", m + "/b.mp3" } << "/" << in(m, { "b.mp3" }) << QStringList() << false;
        QTest::newRow("the switch as the start of a word")
            << QStringList { "-MINIMISED" } << "/" << QStringList() << QStringList() << false;
        QTest::newRow("nothing") << QStringList() << "/" << QStringList() << QStringList() << true;
    }

    void fromCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, workingDir);
        QFETCH(QStringList, songs);
        QFETCH(QStringList, refused);
        QFETCH(bool, raise);
        const OpenRequest r = OpenRequest::fromCommandLine(arguments, workingDir);
        QCOMPARE(r.songs, songs);
        QCOMPARE(r.refused, refused);
        QCOMPARE(r.raise, raise);
        // What goes over the socket comes back the same.
        const std::optional<OpenRequest> back = OpenRequest::fromBytes(r.toBytes());
        QVERIFY(back);
        QCOMPARE(back->songs, songs);
        QCOMPARE(back->refused, refused);
        QCOMPARE(back->raise, raise);
    }

    // A name that is not valid UTF-8 reaches the list with the bytes it has on disk.
    void bytesOfTheName()
    {
        const QByteArray bytes = QFile::encodeName(m_music) + "/caf\xe9.wav";
        // Made by its bytes: Qt's own file names would not keep them.
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        QByteArray program("tarn-player"), arg(bytes);
        char *argv[] = { program.data(), arg.data(), nullptr };
        const OpenRequest r
            = OpenRequest::fromCommandLine(OpenRequest::arguments(2, argv), QStringLiteral("/"));
        QCOMPARE(r.songs.size(), 1);
        QCOMPARE(PathCodec::encodePath(r.songs[0]), bytes);
        QCOMPARE(PathCodec::encodePath(OpenRequest::fromBytes(r.toBytes())->songs[0]), bytes);
        QCOMPARE(::unlink(bytes.constData()), 0);
    }

    void fromBytesRefusesOthers()
    {
        QVERIFY(!OpenRequest::fromBytes(QByteArray("GET / HTTP/1.0\r\n\r\n")));
        QVERIFY(!OpenRequest::fromBytes(QByteArray()));
    }

    // Added as the browser adds (the ban check included), and the first one added plays.
    void opensAndPlaysFirstAdded()
    {
        PlaybackRig rig;
        rig.state().BanFile = rig.core.state.HomeDir + QStringLiteral("Banned.Ini");
        const QStringList list = { song("one.wav"), song("two.wav") };
        rig.setList(list);
        rig.load(0);
        rig.transport().ChangePOpts(Transport::StopButton);
        rig.core.ban->AddToBanList(song("banned.wav"));

        SingleInstance unclaimed(QDir::tempPath(), QStringLiteral("unclaimed"));
        DesktopSession session(rig.core, unclaimed, {});
        OpenRequest r;
        r.songs = { song("banned.wav"), song("new one.wav"), song("new two.wav") };
        session.open(r);
        QCOMPARE(rig.core.model.paths(), list + QStringList({ song("new one.wav"), song("new two.wav") }));
        QCOMPARE(rig.core.display.listCount(), QStringLiteral("4"));
        QCOMPARE(int(rig.state().CurSong), 2);
        QVERIFY(rig.transport().pressed(Transport::PlayButton));
        QCOMPARE(rig.player.FileName(), song("new one.wav"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.playing(), 10000);
        QVERIFY2(rig.dialogs.shown().isEmpty(), "no message");

        // Only banned songs: nothing is added, nothing changes.
        r.songs = { song("banned.wav") };
        session.open(r);
        QCOMPARE(rig.core.model.count(), 4);
        QCOMPARE(int(rig.state().CurSong), 2);
    }

    void refusedInOneMessage()
    {
        PlaybackRig rig;
        rig.setList({ song("one.wav") });
        SingleInstance unclaimed(QDir::tempPath(), QStringLiteral("unclaimed"));
        DesktopSession session(rig.core, unclaimed, {});
        OpenRequest r;
        r.songs = { song("two.wav") };
        r.refused = { QStringLiteral("/no/such.mp3"), QStringLiteral("notes.txt") };
        rig.dialogs.expect(
            QStringLiteral("Only media files (mp3, wav, wma, snd, mid) and folders can be added. Not "
                           "added:\r\n/no/such.mp3\r\nnotes.txt"));
        session.open(r);
        QVERIFY2(rig.dialogs.failures().isEmpty(), qPrintable(rig.dialogs.failures().join('\n')));
        QVERIFY(rig.dialogs.allShown());
        QCOMPARE(rig.core.model.count(), 2);
    }

    void fullListTakesWhatFits()
    {
        PlaybackRig rig;
        QStringList many;
        for (int i = 0; i < PlaylistModel::MaxEntries - 1; ++i)
            many << song("one.wav");
        rig.setList(many);
        SingleInstance unclaimed(QDir::tempPath(), QStringLiteral("unclaimed"));
        DesktopSession session(rig.core, unclaimed, {});
        OpenRequest r;
        r.songs = { song("two.wav"), song("three.wav") };
        rig.dialogs.expect(Playlist::fullMessage());
        session.open(r);
        QVERIFY(rig.dialogs.allShown());
        QCOMPARE(rig.core.model.count(), int(PlaylistModel::MaxEntries));
        QCOMPARE(rig.player.FileName(), song("two.wav"));
    }

    // A later start's request arrives over the socket; it waits for the end of start-up and for
    // a media search or length check to finish, then shows the window and plays.
    void laterStartWaitsItsTurn()
    {
        QTemporaryDir runtime;
        PlaybackRig rig;
        rig.setList({ song("one.wav") });
        rig.load(0);
        int raised = 0;
        rig.core.ui.restoreWindows = [&] { ++raised; };

        SingleInstance first(runtime.path(), QStringLiteral("k"));
        QCOMPARE(first.claim({}), SingleInstance::Outcome::First);
        OpenRequest own;
        own.songs = { song("own.wav") };
        DesktopSession session(rig.core, first, own);

        OpenRequest later;
        later.songs = { song("later.wav") };
        const auto handOver = [&] {
            return onOtherThread([&] {
                SingleInstance second(runtime.path(), QStringLiteral("k"));
                return second.claim(later.toBytes(), 30000);
            });
        };
        QCOMPARE(handOver(), SingleInstance::Outcome::HandedOver); // taken, though start-up runs
        QCOMPARE(rig.core.model.count(), 1);

        QVERIFY(rig.core.longCommand->begin());
        session.startUpEnded();
        QTest::qWait(200);
        QCOMPARE(rig.core.model.count(), 1);
        rig.core.longCommand->end();
        QTRY_COMPARE_WITH_TIMEOUT(rig.core.model.count(), 3, 10000);
        QCOMPARE(rig.core.model.paths().mid(1), QStringList({ song("own.wav"), song("later.wav") }));
        QCOMPARE(raised, 1); // the program's own start does not raise; the later one does
        QCOMPARE(rig.player.FileName(), song("later.wav"));

        // With the switch the window stays as it is.
        later = OpenRequest::fromCommandLine(
            { QStringLiteral("-min"), song("third.wav") }, QStringLiteral("/"));
        QCOMPARE(handOver(), SingleInstance::Outcome::HandedOver);
        QTRY_COMPARE_WITH_TIMEOUT(rig.core.model.count(), 4, 10000);
        QCOMPARE(raised, 1);
    }
};

TARN_TEST_MAIN(TestOpening)
#include "tst_opening.moc"
