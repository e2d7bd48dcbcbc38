#include "support/TestMain.h"

#include "app/LongCommand.h"
#include "banlist/BanList.h"
#include "desktop/DesktopSession.h"
#include "desktop/Mpris.h"
#include "desktop/MprisSnapshot.h"
#include "desktop/PathChecker.h"
#include "desktop/SingleInstance.h"
#include "platform/PathCodec.h"
#include "playback/PlaybackRig.h"
#include "support/MediaFixtures.h"
#include "support/SessionBus.h"
#include "support/TestFiles.h"
#include "tools/AddRemove.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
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
        // A real file whose name holds a line break, away from the folder the rows list.
        QVERIFY(QDir().mkpath(m_music + QStringLiteral("/odd")));
        writeBytes(m_music + QStringLiteral("/odd/new\nline.wav"), "data");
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
        // The system reads a name only up to a NUL: "A.wav<NUL>.mp3" would add A.wav under a
        // media name. A line break would make two list lines of one name.
        const QString nul = m + "/A.wav" + QChar(0) + ".mp3", lineBreak = m + "/odd/new\nline.wav";
        QTest::newRow("a NUL or a line break in the name")
            << QStringList { nul, lineBreak, m + "/b.mp3" } << "/" << in(m, { "b.mp3" })
            << QStringList { nul, lineBreak } << true;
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

    // The desktop's leave to bring the window to the front goes with the request; what could not
    // be a token stays behind, and a request of an earlier start, without one, is still taken.
    void activationTokenGoesAlong_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("taken");
        QTest::newRow("token") << QByteArray("weston-7f3a_1") << QByteArray("weston-7f3a_1");
        QTest::newRow("none") << QByteArray() << QByteArray();
        QTest::newRow("a space") << QByteArray("a b") << QByteArray();
        QTest::newRow("a line break") << QByteArray("a\nb") << QByteArray();
        QTest::newRow("too long") << QByteArray(1025, 'x') << QByteArray();
    }
    void activationTokenGoesAlong()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, taken);
        OpenRequest r;
        r.songs = { m_music + QStringLiteral("/A.wav") };
        r.activationToken = sent;
        const std::optional<OpenRequest> back = OpenRequest::fromBytes(r.toBytes());
        QVERIFY(back);
        QCOMPARE(back->activationToken, taken);
        QCOMPARE(back->songs, r.songs);

        QByteArray earlier;
        QDataStream(&earlier, QIODevice::WriteOnly) << quint32(0x54524e32) << true << r.songs << QStringList() << qint32(0);
        const std::optional<OpenRequest> old = OpenRequest::fromBytes(earlier);
        QVERIFY(old);
        QCOMPARE(old->songs, r.songs);
        QVERIFY(old->activationToken.isEmpty());

        qputenv("XDG_ACTIVATION_TOKEN", sent);
        qunsetenv("DESKTOP_STARTUP_ID");
        QCOMPARE(OpenRequest::launchToken(), taken);
        qunsetenv("XDG_ACTIVATION_TOKEN");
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

    // A hand-over is looked at again by the program that takes it.
    void handOverRefusesNulAndLineBreak()
    {
        OpenRequest sent;
        const QString real = m_music + QStringLiteral("/A.wav");
        sent.songs = { real + QChar(0) + QStringLiteral(".mp3"), real, QStringLiteral("/x/a\nb.wav") };
        const std::optional<OpenRequest> taken = OpenRequest::fromBytes(sent.toBytes());
        QVERIFY(taken);
        QCOMPARE(taken->songs, QStringList { real });
        QCOMPARE(taken->refused, QStringList({ sent.songs[0], sent.songs[2] }));
    }

    // The browser, the media search and the desktop all add through one door, which keeps such
    // a name out too.
    void adderRefusesNul()
    {
        PlaybackRig rig;
        rig.setList({ song("one.wav") });
        rig.dialogs.expect(AddRemove::lineBreakMessage(1));
        QCOMPARE(rig.core.addRemove->addSongs({ song("one.wav") + QChar(0) + QStringLiteral(".mp3") }), 0);
        QCOMPARE(rig.core.model.paths(), QStringList { song("one.wav") });
        QVERIFY2(rig.dialogs.failures().isEmpty(), qPrintable(rig.dialogs.failures().join('\n')));
    }

    void refusedMessage_data()
    {
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("Only media files (%1) and folders can be added. Not added:\r\n")
                                 .arg(QStringLiteral("mp3, wav, wma, snd, mid, flac, ogg, oga, opus, m4a, aac, aif, aiff, wv, au, midi"));
        QTest::newRow("one") << QStringList { "a.txt" } << 0 << head + "a.txt";
        QTest::newRow("five") << QStringList { "1", "2", "3", "4", "5" } << 5
                              << head + "1\r\n2\r\n3\r\n4\r\n5";
        QTest::newRow("fifty, the first five named") << QStringList { "1", "2", "3", "4",
            "5" } << 50 << head + "1\r\n2\r\n3\r\n4\r\n5\r\n... and 45 more (50 in all).";
        QTest::newRow("more names than shown") << QStringList { "1", "2", "3", "4", "5",
            "6" } << 0 << head + "1\r\n2\r\n3\r\n4\r\n5\r\n... and 1 more (6 in all).";
        QTest::newRow("a NUL and a line break shown on the name's line")
            << QStringList { QStringLiteral("a") + QChar(0) + "b", "c\nd" } << 0
            << head + "a\uFFFDb\r\nc\uFFFDd";
    }

    void refusedMessage()
    {
        QFETCH(QStringList, refused);
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(OpenRequest::refusedMessage(refused, count), text);
    }

    // The desktop's requests are looked at one after another, in order; a look that hangs is
    // given up and refused, and no more than three threads are left hanging.
    void desktopChecksInOrderFewStuck()
    {
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        std::atomic<int> inside { 0 }, most { 0 };
        PathChecker checker([&](const QStringList &paths) {
            const int now = ++inside;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) { }
            if (paths[0].startsWith(QLatin1String("stall"))) {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return release; });
            }
            --inside;
            OpenRequest r;
            r.songs = paths;
            return r;
        });
        checker.setStuckMs(200);
        QList<OpenRequest> out;
        connect(&checker, &PathChecker::checked, this, [&](const OpenRequest &r) { out << r; });
        const QStringList order { "stall 1", "stall 2", "stall 3", "stall 4", "stall 5", "good" };
        for (const QString &p : order)
            checker.add({ p });
        QTRY_COMPARE_WITH_TIMEOUT(checker.stuck(), int(PathChecker::MaxStuck), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(out.size(), 3, 20000);
        // The fourth waits for one of the three to come back.
        QTest::qWait(500);
        QCOMPARE(out.size(), 3);
        QCOMPARE(inside.load(), 3);
        {
            std::lock_guard<std::mutex> lock(m);
            release = true;
        }
        cv.notify_all();
        QTRY_COMPARE_WITH_TIMEOUT(out.size(), 6, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(checker.stuck(), 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(inside.load(), 0, 20000);
        QCOMPARE(most.load(), int(PathChecker::MaxStuck));
        for (int i = 0; i < 6; ++i) {
            const bool refused = i < 3;
            QCOMPARE(out[i].refused, refused ? QStringList { order[i] } : QStringList());
            QCOMPARE(out[i].songs, refused ? QStringList() : QStringList { order[i] });
        }
    }

    // OpenUri from any program on the session bus: a name with a NUL is refused, fifty refusals
    // make one message, and the good request behind them is added before it.
    void desktopOpenUri()
    {
        SessionBus bus;
        QVERIFY2(bus.start(), "dbus-daemon did not start");
        PlaybackRig rig;
        rig.setList({ song("one.wav") });
        rig.load(0);
        SingleInstance unclaimed(QDir::tempPath(), QStringLiteral("unclaimed"));
        DesktopSession session(rig.core, unclaimed, {});
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        session.startUpEnded();
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(session.mpris());

        const QString real = song("real.wav"), good = song("good.wav");
        QStringList uris { MprisSnapshot::fileUrl(real) + QStringLiteral("%00.mp3") };
        QStringList names { real + QChar(0) + QStringLiteral(".mp3") };
        for (int i = 1; i < 50; ++i) {
            names << QStringLiteral("/no/such/song %1.mp3").arg(i);
            uris << MprisSnapshot::fileUrl(names.last());
        }
        {
            QDBusConnection remote = QDBusConnection::connectToBus(bus.address(), QStringLiteral("opener"));
            QVERIFY(remote.isConnected());
            // Sent without waiting: the player answers from this very thread.
            const auto openUri = [&remote](const QString &uri) {
                QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(Mpris::ServiceName),
                    QStringLiteral("/org/mpris/MediaPlayer2"),
                    QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("OpenUri"));
                call << uri;
                remote.asyncCall(call);
            };
            for (const QString &uri : uris)
                openUri(uri);
            openUri(MprisSnapshot::fileUrl(good));
            QTRY_COMPARE_WITH_TIMEOUT(rig.dialogs.shown().size(), 1, 60000);
            // Added and playing before the message came.
            QCOMPARE(rig.core.model.paths(), QStringList({ song("one.wav"), good }));
            QCOMPARE(rig.player.fileName(), good);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("opener"));
        // One message for all fifty, naming the first five that came (the bus decides the order
        // in which calls sent at once arrive; the program keeps it from there).
        QCOMPARE(rig.dialogs.shown().size(), 1);
        QStringList lines = rig.dialogs.shown()[0].text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 2 + OpenRequest::MessageNames);
        QCOMPARE(lines.takeFirst(),
            QStringLiteral("Only media files (%1) and folders can be added. Not added:")
                .arg(QStringLiteral("mp3, wav, wma, snd, mid, flac, ogg, oga, opus, m4a, aac, aif, aiff, wv, au, midi")));
        QCOMPARE(lines.takeLast(), QStringLiteral("... and 45 more (50 in all)."));
        names[0].replace(QChar(0), QChar::ReplacementCharacter);
        for (const QString &line : lines)
            QVERIFY2(names.contains(line), qPrintable(line));
    }

    // A later start with more songs than one request may hold hands over what fits and counts
    // the rest, the first few by name, as not added.
    void largeHandOverFits()
    {
        QTemporaryDir runtime;
        SingleInstance first(runtime.path(), QStringLiteral("k"));
        QSignalSpy received(&first, &SingleInstance::received);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::First);
        OpenRequest big;
        for (int i = 0; i < 20000; ++i)
            big.songs
                << QStringLiteral("/music/a rather long folder name/and a song called number %1.mp3").arg(i);
        QVERIFY(big.toBytes().size() > SingleInstance::MaxRequest);
        const std::optional<int> rc = onOtherThread([&] {
            SingleInstance later(runtime.path(), QStringLiteral("k"));
            return DesktopSession::handOver(later, big);
        });
        QCOMPARE(rc, std::optional<int>(0));
        QCOMPARE(received.size(), 1);
        const std::optional<OpenRequest> taken = OpenRequest::fromBytes(received[0][0].toByteArray());
        QVERIFY(taken);
        QVERIFY(taken->songs.size() > 1000);
        QCOMPARE(taken->songs, big.songs.mid(0, taken->songs.size()));
        QCOMPARE(taken->refused, big.songs.mid(taken->songs.size(), OpenRequest::MessageNames));
        QCOMPARE(taken->songs.size() + taken->refused.size() + taken->moreRefused, big.songs.size());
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
        rig.state().banFilePath = rig.core.state.homeFolder + QStringLiteral("Banned.Ini");
        const QStringList list = { song("one.wav"), song("two.wav") };
        rig.setList(list);
        rig.load(0);
        rig.transport().pressButton(Transport::StopButton);
        rig.core.ban->addToBanList(song("banned.wav"));

        SingleInstance unclaimed(QDir::tempPath(), QStringLiteral("unclaimed"));
        DesktopSession session(rig.core, unclaimed, {});
        OpenRequest r;
        r.songs = { song("banned.wav"), song("new one.wav"), song("new two.wav") };
        session.open(r);
        QCOMPARE(rig.core.model.paths(), list + QStringList({ song("new one.wav"), song("new two.wav") }));
        QCOMPARE(rig.core.display.listCount(), QStringLiteral("4"));
        QCOMPARE(int(rig.state().currentSong), 2);
        QVERIFY(rig.transport().pressed(Transport::PlayButton));
        QCOMPARE(rig.player.fileName(), song("new one.wav"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.playing(), 10000);
        QVERIFY2(rig.dialogs.shown().isEmpty(), "no message");

        // Only banned songs: nothing is added, nothing changes.
        r.songs = { song("banned.wav") };
        session.open(r);
        QCOMPARE(rig.core.model.count(), 4);
        QCOMPARE(int(rig.state().currentSong), 2);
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
            QStringLiteral("Only media files (%1) and folders can be added. Not added:\r\n/no/such.mp3\r\nnotes.txt")
                .arg(QStringLiteral("mp3, wav, wma, snd, mid, flac, ogg, oga, opus, m4a, aac, aif, aiff, wv, au, midi")));
        session.open(r);
        QCOMPARE(rig.core.model.count(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialogs.allShown(), 10000);
        QVERIFY2(rig.dialogs.failures().isEmpty(), qPrintable(rig.dialogs.failures().join('\n')));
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
        QCOMPARE(rig.player.fileName(), song("two.wav"));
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
        QCOMPARE(rig.player.fileName(), song("later.wav"));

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
