/*
 * Checks how the player shows itself over D-Bus: commands, properties, change signals, bus name
 * and quitting. The tests that use the bus build a Rig, which holds a player core and its Mpris on
 * one connection and a client on a second, both on a private bus that all tests share. State
 * needed from the outset is set on the Rig before start(); calls and listening come after it,
 * because they address the bus name that start() learns. Requests go through Rig::call and its
 * wrappers, signals arrive in a Listener, and the results are compared with the core's own state.
 */
#include "support/TestMain.h"

#include "desktop/Mpris.h"
#include "desktop/PlayerVolume.h"
#include "platform/SongTypes.h"
#include "playback/PlaybackRig.h"
#include "playlist/PlaylistExchange.h"
#include "session/Shutdown.h"
#include "support/MediaFixtures.h"
#include "support/SessionBus.h"
#include "support/TaggedSongs.h"
#include "support/TestFiles.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QSignalSpy>
#include <QStandardPaths>

// The player on a real session bus that the test starts, driven by a client on a connection of
// its own, as the desktop's media keys and widgets drive it.
namespace {

// What arrives of PropertiesChanged and Seeked.
class Listener : public QObject
{
    Q_OBJECT
public:
    // One map per signal, in order of arrival, so its size counts the announcements and its last
    // entry is the newest.
    QList<QVariantMap> changes;
    // Positions in microseconds, as the Seeked signal carries them.
    QList<qlonglong> seeks;
public slots:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // PropertiesChanged is one signal for the whole object and names the interface in its
        // first argument. Changes of other interfaces are dropped, so the tests can count those of
        // the player alone.
        if (interface == QLatin1String(Mpris::PlayerInterface))
            changes.append(changed);
    }
    void seeked(qlonglong position) { seeks.append(position); }
};

// The Metadata map as it comes over the bus.
QVariantMap metadataOf(const QVariant &v)
{
    // A map nested in a variant arrives still marshalled, as a QDBusArgument, and has to be
    // unpacked by a cast; toMap() on it would give an empty map.
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

// A whole Core with a playlist of three songs, its Mpris on the bus, and a client.
struct Rig
{
    PlaybackRig core;
    QString address;
    QString serviceConnection;
    QString clientConnection;
    // Null until start(), so a test can prepare the core before anything is on the bus.
    std::unique_ptr<Mpris> mpris;
    // The name really obtained, which may differ from Mpris::ServiceName; empty until start()
    // succeeds, and call() and listen() depend on it.
    QString busName;

    // Leaves the first song loaded and Stop pressed, with nothing on the bus yet. With an empty
    // list load(0) is called all the same; nothingLoaded() relies on that.
    Rig(const QString &busAddress, const QStringList &songs)
        : address(busAddress)
    {
        // Qt hands back the existing connection when a name is used twice. Numbering the names
        // gives each Rig connections of its own, even with two alive at once as in
        // secondOnTheBus().
        static int n = 0;
        ++n;
        serviceConnection = QStringLiteral("service-%1").arg(n);
        clientConnection = QStringLiteral("client-%1").arg(n);
        core.setList(songs);
        core.load(0);
        core.transport().pressButton(Transport::StopButton);
    }
    ~Rig()
    {
        // Mpris goes before its connection is dropped by name. Dropping both connections also
        // keeps a later Rig from meeting this one's bus name.
        mpris.reset();
        QDBusConnection::disconnectFromBus(serviceConnection);
        QDBusConnection::disconnectFromBus(clientConnection);
    }
    // True only once a bus name is held; false if Mpris does not start, if nothing settles within
    // 30 seconds, or if the settled name is empty.
    bool start()
    {
        mpris = std::make_unique<Mpris>(core.core, QDBusConnection::connectToBus(address, serviceConnection));
        // wait() counts only signals that arrive while it runs, so the name has to settle from the
        // event loop after Mpris::start() has returned, not inside it.
        QSignalSpy settled(mpris.get(), &Mpris::busNameSettled);
        if (!mpris->start() || !settled.wait(30000))
            return false;
        busName = settled.first().first().toString();
        return !busName.isEmpty();
    }
    // The first use opens the connection and later ones get the same one back by its name, so
    // calls and signal subscriptions share one client.
    QDBusConnection client() const { return QDBusConnection::connectToBus(address, clientConnection); }

    // Mpris answers on the test's own thread. A blocking call made there would wait for a reply
    // which that same thread has to send, so the call is made on another one. It returns with the
    // reply or an error message.
    QDBusMessage call(const char *interface, const QString &method, const QVariantList &args = {})
    {
        const QDBusConnection c = client();
        const QString name = busName;
        // Captured by value, so the other thread works on its own copies of the name, method,
        // arguments and connection; of the interface only the pointer is copied, and its text must
        // outlive the call.
        return onOtherThread([=] {
            QDBusInterface i(name, QLatin1String(Mpris::ObjectPath), QLatin1String(interface), c);
            return i.callWithArgumentList(QDBus::Block, method, args);
        });
    }
    QDBusMessage player(const QString &method, const QVariantList &args = {})
    {
        return call(Mpris::PlayerInterface, method, args);
    }
    QVariant get(const char *interface, const char *property)
    {
        const QDBusMessage m = call("org.freedesktop.DBus.Properties", QStringLiteral("Get"),
            { QLatin1String(interface), QLatin1String(property) });
        // Get wraps its result in a D-Bus variant, which is taken off here. A reply without
        // arguments gives an invalid QVariant, which reads as an empty string, 0 or false in the
        // comparisons.
        return m.arguments().isEmpty() ? QVariant() : m.arguments().first().value<QDBusVariant>().variant();
    }
    QVariant get(const char *property) { return get(Mpris::PlayerInterface, property); }
    QDBusMessage set(const char *property, const QVariant &value)
    {
        // Set takes two strings and a variant. Without the QDBusVariant wrapper a double would
        // travel as a plain double and not fit the method's signature.
        return call("org.freedesktop.DBus.Properties", QStringLiteral("Set"),
            { QLatin1String(Mpris::PlayerInterface), QLatin1String(property),
                QVariant::fromValue(QDBusVariant(value)) });
    }
    // Needs a started Rig, since both subscriptions name the sender. The signals are delivered
    // through the event loop, so tests wait for them with QTRY or qWait.
    bool listen(Listener &l)
    {
        QDBusConnection c = client();
        return c.connect(busName, QLatin1String(Mpris::ObjectPath),
                   QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), &l,
                   SLOT(propertiesChanged(QString, QVariantMap, QStringList)))
            && c.connect(busName, QLatin1String(Mpris::ObjectPath), QLatin1String(Mpris::PlayerInterface),
                QStringLiteral("Seeked"), &l, SLOT(seeked(qlonglong)));
    }
    // The lowest-numbered pressed button, or -1 if none is down.
    int pressedButton() const
    {
        for (int i = 0; i < Transport::ButtonCount; ++i)
            if (core.core.transport->pressed(i))
                return i;
        return -1;
    }
};

} // namespace

class TestMpris : public QObject
{
    Q_OBJECT

private:
    // Started once for the whole run; the Rigs come and go on it.
    SessionBus m_bus;
    // Paths of the three songs, in list order: row 0 is First Song, row 2 is Third 100%.
    QStringList m_songs;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_bus.start(), "dbus-daemon did not start");
        // Three seconds long: commands() expects a length of 3000000 microseconds from it, and the
        // seek tests choose their positions around that end.
        const QString tone = MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), 3.0);
        QVERIFY(!tone.isEmpty());
        // The names hold a space, a # and a %, which a URL must escape: "Second #2.wav" becomes
        // "Second%20%232.wav". Left raw, the # would start a fragment.
        for (const char *name : { "/First Song.wav", "/Second #2.wav", "/Third 100%.wav" }) {
            m_songs << TestEnv::home() + QLatin1String(name);
            QVERIFY(QFile::copy(tone, m_songs.last()));
        }
    }

    void commands_data()
    {
        // The play modes as numbers: 0 is Repeat All, 1 Repeat One, 2 Once Through and 3 Random
        // Play.
        QTest::addColumn<int>("playMode");
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("startButton");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("button"); // pressed afterwards
        QTest::addColumn<int>("curSong");
        QTest::addColumn<QString>("status");

        const int play = Transport::PlayButton, pause = Transport::PauseButton, stop = Transport::StopButton;
        QTest::newRow("Play from Stop")
            << 0 << 0 << stop << false << QStringList { "Play" } << play << 0 << "Playing";
        QTest::newRow("Play again") << 0 << 0 << play << false << QStringList { "Play" } << play << 0
                                    << "Playing";
        QTest::newRow("Pause") << 0 << 0 << play << false << QStringList { "Pause" } << pause << 0
                               << "Paused";
        QTest::newRow("PlayPause playing")
            << 0 << 0 << play << false << QStringList { "PlayPause" } << pause << 0 << "Paused";
        QTest::newRow("PlayPause paused")
            << 0 << 0 << pause << false << QStringList { "PlayPause" } << play << 0 << "Playing";
        QTest::newRow("PlayPause stopped")
            << 0 << 0 << stop << false << QStringList { "PlayPause" } << play << 0 << "Playing";
        QTest::newRow("Stop") << 0 << 0 << play << false << QStringList { "Stop" } << stop << 0 << "Stopped";
        QTest::newRow("Next playing")
            << 0 << 0 << play << false << QStringList { "Next" } << play << 1 << "Playing";
        QTest::newRow("Next paused stays paused")
            << 0 << 0 << pause << false << QStringList { "Next" } << pause << 1 << "Paused";
        // Rows 0, 1, 2 and back to 1, so each call has to build on the one before.
        QTest::newRow("Next, Next, Previous")
            << 0 << 0 << play << false << QStringList { "Next", "Next", "Previous" } << play << 1
            << "Playing";
        QTest::newRow("Repeat All wraps")
            << 0 << 2 << play << false << QStringList { "Next" } << play << 0 << "Playing";
        QTest::newRow("Repeat One stays")
            << 1 << 1 << play << false << QStringList { "Next" } << play << 1 << "Playing";
        // Running off the end leaves currentSong at 3, one past the last row, while the song
        // loaded is still the one in row 2.
        QTest::newRow("Once Through ends in Stop")
            << 2 << 2 << play << false << QStringList { "Next" } << stop << 3 << "Stopped";
        // Starts in the middle row, so that a step in either direction would show.
        QTest::newRow("busy: Next and Previous do nothing")
            << 0 << 1 << play << true << QStringList { "Next", "Previous" } << play << 1 << "Playing";
    }

    void commands()
    {
        QFETCH(int, playMode);
        QFETCH(int, startRow);
        QFETCH(int, startButton);
        QFETCH(bool, busy);
        QFETCH(QStringList, calls);
        QFETCH(int, button);
        QFETCH(int, curSong);
        QFETCH(QString, status);

        Rig rig(m_bus.address(), m_songs);
        // Mode, song and button are in place before Mpris starts, so the calls meet a player
        // already in that state.
        rig.core.state().playMode = PlayMode(playMode);
        rig.core.load(startRow);
        rig.core.transport().pressButton(startButton);
        QVERIFY(rig.start());
        // Set only after the song is loaded and the button pressed, so that being busy bears on
        // the bus calls alone.
        rig.core.state().notBusy = !busy;

        for (const QString &method : calls) {
            const QDBusMessage reply = rig.player(method);
            // A command that does nothing, as in the busy row, still has to answer with a normal
            // reply and not an error.
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        }
        QCOMPARE(rig.pressedButton(), button);
        QCOMPARE(int(rig.core.state().currentSong), curSong);
        QCOMPARE(rig.get("PlaybackStatus").toString(), status);
        // The button changes with the command, but the sound may follow a little later, hence the
        // wait.
        QTRY_COMPARE_WITH_TIMEOUT(rig.core.playing(), status == QLatin1String("Playing"), 10000);

        // The song the desktop shows is the one the window shows.
        const QString loaded = m_songs[qMin(curSong, 2)];
        const QVariantMap meta = metadataOf(rig.get("Metadata"));
        QCOMPARE(meta.value(QStringLiteral("xesam:url")).toString(),
            QUrl::fromLocalFile(loaded).toString(QUrl::FullyEncoded));
        QCOMPARE(meta.value(QStringLiteral("xesam:title")).toString(), Playlist::songName(loaded));
        // The window puts the song's number and ". " before its name, so only the end of the line
        // is compared.
        QVERIFY(rig.core.core.display.songLine().endsWith(QStringLiteral(". ") + Playlist::songName(loaded)));
        QCOMPARE(meta.value(QStringLiteral("mpris:length")).toLongLong(), 3000000);
        // The track id follows currentSong, not the loaded file: after Once Through has ended it
        // is that of row 3, though the URL above is that of row 2.
        QCOMPARE(meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
            MprisSnapshot::trackId(curSong));
    }

    // A click the program is in the middle of changing the buttons is refused; so is a command.
    void guardRefusesCommands()
    {
        Rig rig(m_bus.address(), m_songs);
        QVERIFY(rig.start());
        rig.core.transport().changingButtons = true;
        rig.player(QStringLiteral("Play"));
        // A Rig begins on Stop, so a Play that got past the guard would show here as the Play
        // button.
        QCOMPARE(rig.pressedButton(), int(Transport::StopButton));
        rig.core.transport().changingButtons = false;
    }

    void propertiesChangedOnSongChangeNotOnTick()
    {
        Rig rig(m_bus.address(), m_songs);
        QVERIFY(rig.start());
        // Listening starts after the Rig is up, so the count begins at zero and every later size
        // is exact.
        Listener l;
        QVERIFY(rig.listen(l));
        // Without the tick the position would not be followed, and the check that ticks announce
        // nothing would prove nothing.
        rig.core.advance().enableTick(true);

        rig.player(QStringLiteral("Play"));
        QTRY_COMPARE_WITH_TIMEOUT(l.changes.size(), 1, 10000);
        QCOMPARE(l.changes[0].value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        // Only what changed is sent: Play from Stop keeps the same song, so Metadata stays out.
        QVERIFY(!l.changes[0].contains(QStringLiteral("Metadata")));

        // A second of playing: the position moves on every tick, and nothing is announced.
        QTRY_VERIFY_WITH_TIMEOUT(rig.get("Position").toLongLong() > 1000000, 15000);
        QVERIFY(rig.core.core.display.position() != QStringLiteral("0"));
        QCOMPARE(l.changes.size(), 1);

        rig.player(QStringLiteral("Next"));
        QTRY_COMPARE_WITH_TIMEOUT(l.changes.size(), 2, 10000);
        const QVariantMap meta = metadataOf(l.changes[1].value(QStringLiteral("Metadata")));
        QCOMPARE(meta.value(QStringLiteral("xesam:url")).toString(),
            QUrl::fromLocalFile(m_songs[1]).toString(QUrl::FullyEncoded));
        // Playback went on across the song change, so the status is not repeated.
        QVERIFY(!l.changes[1].contains(QStringLiteral("PlaybackStatus")));

        // A change made in the window is announced as well: the play mode from the menu.
        rig.core.advance().choosePlayModeItem(1);
        QTRY_COMPARE_WITH_TIMEOUT(l.changes.size(), 3, 10000);
        QCOMPARE(l.changes[2].value(QStringLiteral("LoopStatus")).toString(), QStringLiteral("Track"));

        // QTRY returns as soon as the third change is in. A fixed wait is what would reveal a
        // fourth one coming late.
        QTest::qWait(1000);
        QCOMPARE(l.changes.size(), 3);
        rig.core.advance().enableTick(false);
    }

    void loopAndShuffle_data()
    {
        // Four play modes are spread over two properties: 0 reads as Playlist, 1 as Track, 2 as
        // None, and 3 as Playlist with Shuffle on. The rows set one property and check both.
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("loopStatus");
        QTest::addColumn<bool>("shuffle");
        QTest::newRow("Track is Repeat One")
            << 0 << "LoopStatus" << QVariant("Track") << 1 << "Track" << false;
        QTest::newRow("None is Once Through")
            << 0 << "LoopStatus" << QVariant("None") << 2 << "None" << false;
        QTest::newRow("Playlist is Repeat All")
            << 1 << "LoopStatus" << QVariant("Playlist") << 0 << "Playlist" << false;
        // Random Play already reads as Playlist, so asking for Playlist must not throw the shuffle
        // away: 3 stays 3.
        QTest::newRow("Playlist under Random Play stays")
            << 3 << "LoopStatus" << QVariant("Playlist") << 3 << "Playlist" << true;
        QTest::newRow("Track ends Random Play")
            << 3 << "LoopStatus" << QVariant("Track") << 1 << "Track" << false;
        // A value outside the three known ones leaves the mode as it was.
        QTest::newRow("unknown loop status")
            << 1 << "LoopStatus" << QVariant("Sometimes") << 1 << "Track" << false;
        QTest::newRow("Shuffle on is Random Play")
            << 2 << "Shuffle" << QVariant(true) << 3 << "Playlist" << true;
        QTest::newRow("Shuffle off is Repeat All")
            << 3 << "Shuffle" << QVariant(false) << 0 << "Playlist" << false;
        // Shuffle off acts only on Random Play; in any other mode it is already off, so Repeat One
        // is kept.
        QTest::newRow("Shuffle off keeps Repeat One")
            << 1 << "Shuffle" << QVariant(false) << 1 << "Track" << false;
    }

    void loopAndShuffle()
    {
        QFETCH(int, before);
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(int, after);
        QFETCH(QString, loopStatus);
        QFETCH(bool, shuffle);

        Rig rig(m_bus.address(), m_songs);
        rig.core.state().playMode = PlayMode(before);
        QVERIFY(rig.start());
        // Created after start(), so it records only what the Set call causes. A row whose mode
        // stays the same, such as 3 to 3, must leave it empty.
        QSignalSpy menus(&rig.core.core.display, &DisplayState::checksChanged);
        rig.set(qPrintable(property), value);
        QCOMPARE(int(rig.core.state().playMode), after);
        QCOMPARE(menus.isEmpty(), before == after); // the Play Mode menu follows
        QCOMPARE(rig.get("LoopStatus").toString(), loopStatus);
        QCOMPARE(rig.get("Shuffle").toBool(), shuffle);
    }

    void seekAndSetPosition()
    {
        Rig rig(m_bus.address(), m_songs);
        // Paused, the position stands still between calls, so exact values can be compared.
        rig.core.transport().pressButton(Transport::PauseButton);
        QVERIFY(rig.start());
        Listener l;
        QVERIFY(rig.listen(l));
        QVERIFY(rig.get("CanSeek").toBool());
        const QDBusObjectPath track(MprisSnapshot::trackId(0));

        rig.player(QStringLiteral("SetPosition"), { QVariant::fromValue(track), qlonglong(2000000) });
        // Positions are compared in rounded tenths of a second, which allows for small deviations
        // of the player: 2000000 microseconds is 2.0 seconds, or 20.
        QTRY_COMPARE_WITH_TIMEOUT(qRound(rig.core.player.currentPosition() * 10), 20, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(l.seeks.size(), 1, 10000);
        QCOMPARE(qRound(l.seeks[0] / 100000.0), 20);

        // Meant for another song, or past the end: ignored.
        rig.player(QStringLiteral("SetPosition"),
            { QVariant::fromValue(QDBusObjectPath(MprisSnapshot::trackId(1))), qlonglong(500000) });
        rig.player(QStringLiteral("SetPosition"), { QVariant::fromValue(track), qlonglong(9000000) });
        // No waiting here: the calls have been answered, and the position must still be the 2.0
        // seconds set before them.
        QCOMPARE(qRound(rig.core.player.currentPosition() * 10), 20);

        // Seek is relative: 2.0 minus 0.5 seconds gives 1.5, or 15 tenths.
        rig.player(QStringLiteral("Seek"), { qlonglong(-500000) });
        QCOMPARE(qRound(rig.core.player.currentPosition() * 10), 15);
        // Ten seconds back from 1.5 would be negative and stops at 0.
        rig.player(QStringLiteral("Seek"), { qlonglong(-10000000) });
        QCOMPARE(qRound(rig.core.player.currentPosition() * 10), 0);
        // Past the end is the next song; paused, it waits.
        rig.player(QStringLiteral("Seek"), { qlonglong(10000000) });
        QCOMPARE(int(rig.core.state().currentSong), 1);
        QCOMPARE(rig.pressedButton(), int(Transport::PauseButton));
    }

    // A seek from the desktop reaches the state file at the next turn of the event loop, not
    // up to a quarter of a second later as plain playback does.
    void seekIsWrittenAtOnce()
    {
        Rig rig(m_bus.address(), m_songs);
        rig.core.setList(m_songs, true);
        rig.core.transport().pressButton(Transport::PauseButton);
        rig.core.advance().enableTick(true);
        QVERIFY(rig.start());
        const QDBusObjectPath track(MprisSnapshot::trackId(0));
        // First forward to 2.0 seconds and then back to 0.5, so that a position written only when
        // it grows would be caught.
        for (const qlonglong us : { qlonglong(2000000), qlonglong(500000) }) {
            rig.player(QStringLiteral("SetPosition"), { QVariant::fromValue(track), us });
            // One turn of the event loop and then a plain QCOMPARE; a QTRY would wait and so hide
            // a late write.
            QCoreApplication::processEvents();
            // The state holds the position as a Fixed4, so the player's double goes through the
            // same conversion before the two are compared.
            QCOMPARE(rig.core.state().songPosition, Fixed4::fromDouble(rig.core.player.currentPosition()));
            QCOMPARE(qRound(rig.core.state().songPosition.toDouble() * 10), int(us / 100000));
        }
        // From the 0.5 seconds left by the loop, one second on gives 1.5.
        rig.player(QStringLiteral("Seek"), { qlonglong(1000000) });
        QCoreApplication::processEvents();
        QCOMPARE(qRound(rig.core.state().songPosition.toDouble() * 10), 15);
    }

    void openUri()
    {
        Rig rig(m_bus.address(), m_songs);
        QVERIFY(rig.start());
        // Mpris does not open the song itself; it asks through this signal, with a list of local
        // paths. The third song's % has to survive being escaped in the URL and decoded again.
        QSignalSpy opened(rig.mpris.get(), &Mpris::openRequested);
        rig.player(QStringLiteral("OpenUri"), { MprisSnapshot::fileUrl(m_songs[2]) });
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0][0].toStringList(), QStringList { m_songs[2] });
    }

    void rootInterface()
    {
        Rig rig(m_bus.address(), m_songs);
        int shown = 0;
        bool ended = false;
        // Both hooks are replaced before start(), so Raise and Quit only leave a mark here instead
        // of acting on windows or the test program.
        rig.core.core.ui.restoreWindows = [&] { ++shown; };
        rig.core.core.ui.endProgram = [&] { ended = true; };
        QVERIFY(rig.start());
        QCOMPARE(rig.busName, QLatin1String(Mpris::ServiceName));
        const char *root = "org.mpris.MediaPlayer2";
        QCOMPARE(rig.get(root, "Identity").toString(), QStringLiteral("Tarn Audio Player"));
        QCOMPARE(rig.get(root, "DesktopEntry").toString(), QStringLiteral("tarn-player"));
        // The types the desktop entry declares: every song type, and the playlists read.
        const QStringList types = rig.get(root, "SupportedMimeTypes").toStringList();
        for (const char *t : { "audio/mpeg", "audio/midi", "audio/flac", "audio/x-opus+ogg", "audio/x-scpls" })
            QVERIFY2(types.contains(QLatin1String(t)), t);
        // The order counts too: the song types first, then those of playlists.
        QCOMPARE(types, SongTypes::mimeTypes() + PlaylistExchange::mimeTypes());
        QVERIFY(rig.get(root, "CanRaise").toBool());
        QVERIFY(rig.get(root, "CanQuit").toBool());

        rig.call(root, QStringLiteral("Raise"));
        QCOMPARE(shown, 1);
        rig.call(root, QStringLiteral("Quit"));
        // The end may come after the reply to Quit, so it is waited for.
        QTRY_VERIFY(ended);
        QCOMPARE(rig.core.settings.readSetting(QStringLiteral("Close"), QStringLiteral("Close"), QString()),
            QStringLiteral("True"));
    }

    // A second player on the same bus takes the name the protocol keeps for a second instance.
    void secondOnTheBus()
    {
        Rig first(m_bus.address(), m_songs);
        Rig second(m_bus.address(), m_songs);
        // The first must have its name settled before the second asks, or it would be open which
        // of them gets the plain one.
        QVERIFY(first.start());
        QVERIFY(second.start());
        // Both players live in this test's process, so the number in the name is the test's own
        // process id.
        QCOMPARE(second.busName,
            QLatin1String(Mpris::ServiceName) + QStringLiteral(".instance")
                + QString::number(QCoreApplication::applicationPid()));
    }

    // The bus's Volume is the player's loudness, bounded to 0..1, announced and kept in the settings.
    void volume_data()
    {
        // What the client sends, and beside it what must come back after bounding, such as 1.7 and
        // 1.0.
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("volume");
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("above the top") << 1.7 << 1.0;
        QTest::newRow("below silence") << -2.0 << 0.0;
        QTest::newRow("silence") << 0.0 << 0.0;
    }
    void volume()
    {
        QFETCH(double, asked);
        QFETCH(double, volume);
        Rig rig(m_bus.address(), m_songs);
        rig.core.player.setVolume(0.3); // as a run before left it
        QVERIFY(rig.start());
        // Going on the bus must not reset the loudness. 0.3 also differs from every row's result,
        // so each Set is a real change with exactly one announcement.
        QCOMPARE(rig.get("Volume").toDouble(), 0.3);
        Listener l;
        QVERIFY(rig.listen(l));

        rig.set("Volume", asked);
        QCOMPARE(rig.get("Volume").toDouble(), volume);
        QCOMPARE(rig.core.player.volume(), volume);
        QTRY_COMPARE_WITH_TIMEOUT(l.changes.size(), 1, 10000);
        QCOMPARE(l.changes[0].value(QStringLiteral("Volume")).toDouble(), volume);
        QCOMPARE(rig.core.settings.readSetting(QStringLiteral("Sound"), QStringLiteral("Volume"), QString()).toDouble(),
            volume);

        // The same value again changes nothing and announces nothing.
        rig.set("Volume", volume);
        // That nothing arrives cannot be polled for, so a fixed time passes before the count is
        // checked.
        QTest::qWait(300);
        QCOMPARE(l.changes.size(), 1);

        // The next run starts at the loudness kept, before its first song.
        PlaybackRig next;
        // The second rig has settings of its own, so the stored text is carried over by hand, as
        // the settings file would do between runs.
        next.settings.writeSetting(QStringLiteral("Sound"), QStringLiteral("Volume"),
            rig.core.settings.readSetting(QStringLiteral("Sound"), QStringLiteral("Volume"), QString()));
        PlayerVolume::restore(next.core);
        QCOMPARE(next.player.volume(), volume);
    }

    void volumeSetting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("volume");
        // Without a usable number the player starts at full loudness, not silent.
        QTest::newRow("missing") << "" << 1.0;
        QTest::newRow("a quarter") << "0.25" << 0.25;
        QTest::newRow("no number") << "loud" << 1.0;
        // Qt parses "nan" as a valid number, and comparisons with it are false, so it needs a case
        // of its own beside text that does not parse.
        QTest::newRow("not a number") << "nan" << 1.0;
        QTest::newRow("too loud") << "7" << 1.0;
        QTest::newRow("below silence") << "-1" << 0.0;
    }
    void volumeSetting()
    {
        QFETCH(QString, text);
        QFETCH(double, volume);
        QCOMPARE(PlayerVolume::fromText(text), volume);
        // Writing a loudness out and reading it back must give the same value, or it would drift
        // from run to run.
        QCOMPARE(PlayerVolume::fromText(PlayerVolume::toText(volume)), volume);
    }

    // What the song's tags say reaches the desktop's controls; the song line keeps the song name.
    void metadataFromTags()
    {
        const QString folder = TestEnv::home() + QStringLiteral("/tagged");
        QVERIFY(QDir().mkpath(folder));
        const QString cover = folder + QStringLiteral("/picture.png");
        QVERIFY(TaggedSongs::writeCover(cover));
        const QString tagged = folder + QStringLiteral("/01 track.mp3");
        QVERIFY(TaggedSongs::mp3(tagged, QStringLiteral("Real Title"), QStringLiteral("The Artist"),
            QStringLiteral("The Album"), 3, cover));
        // The tagged song comes first and an untagged one second, so that Next can show whether
        // tags linger.
        Rig rig(m_bus.address(), { tagged, m_songs[0] });
        QVERIFY(rig.start());

        QVariantMap meta;
        // The tags may arrive after the song is loaded; until then Metadata lacks them, so it is
        // fetched again until the artist is there.
        QTRY_VERIFY_WITH_TIMEOUT(
            (meta = metadataOf(rig.get("Metadata"))).contains(QStringLiteral("xesam:artist")), 30000);
        QCOMPARE(meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Real Title"));
        QCOMPARE(meta.value(QStringLiteral("xesam:artist")).toStringList(), QStringList { "The Artist" });
        QCOMPARE(meta.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("The Album"));
        QCOMPARE(meta.value(QStringLiteral("xesam:trackNumber")).toInt(), 3);
        const QString art = meta.value(QStringLiteral("mpris:artUrl")).toString();
        const QString covers
            = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/TarnPlayer/covers/");
        QVERIFY2(art.startsWith(MprisSnapshot::fileUrl(covers)), qPrintable(art));
        // The URL points to a file in the cache folder rather than to the song, so the picture's
        // bytes are compared, not its path.
        QCOMPARE(readBytes(MprisSnapshot::pathOfUrl(art)), readBytes(cover));
        QCOMPARE(rig.core.core.state.currentSong, 0);
        QCOMPARE(rig.core.core.playlist->showCurrentSong(), tagged);

        // A song without tags: its name is the title, and nothing else is said.
        Listener l;
        QVERIFY(rig.listen(l));
        rig.player(QStringLiteral("Next"));
        // More than one change may arrive, so the newest one is looked at once it carries
        // Metadata.
        QTRY_VERIFY_WITH_TIMEOUT(!l.changes.isEmpty() && l.changes.last().contains(QStringLiteral("Metadata")), 10000);
        meta = metadataOf(l.changes.last().value(QStringLiteral("Metadata")));
        QCOMPARE(meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("First Song"));
        // The keys must be absent, not empty, and nothing of the song before may be left over.
        for (const char *key : { "xesam:artist", "xesam:album", "xesam:trackNumber", "mpris:artUrl" })
            QVERIFY2(!meta.contains(QLatin1String(key)), key);
    }

    void nothingLoaded()
    {
        Rig rig(m_bus.address(), {});
        QVERIFY(rig.start());
        QCOMPARE(rig.get("PlaybackStatus").toString(), QStringLiteral("Stopped"));
        QVERIFY(!rig.get("CanPlay").toBool());
        QVERIFY(!rig.get("CanGoNext").toBool());
        const QVariantMap meta = metadataOf(rig.get("Metadata"));
        // With no song the track id is still present, as the path reserved for no track.
        QCOMPARE(meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
            QLatin1String(MprisSnapshot::NoTrack));
        // With an empty list neither command has anything to act on, and the status must stay
        // Stopped.
        rig.player(QStringLiteral("Play"));
        rig.player(QStringLiteral("Next"));
        QCOMPARE(rig.get("PlaybackStatus").toString(), QStringLiteral("Stopped"));
    }
};

TARN_TEST_MAIN(TestMpris)
#include "tst_mpris.moc"
