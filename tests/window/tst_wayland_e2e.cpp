/*
 * Each data row launches the player binary as a separate process and watches it from outside,
 * through its MPRIS properties on D-Bus, its standard error and its exit status. The compositor
 * and the bus must be up first, because the player learns the socket name, runtime folder and bus
 * address from the environment it is started with. As locals go in reverse order, the run is
 * destroyed before the bus and the compositor it depends on. The waits for playback also stop when
 * the player ends, so an early exit is reported with its output instead of running into a timeout.
 */
#include "PlayerRun.h"
#include "support/SessionBus.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLibraryInfo>
#include <QScopeGuard>

// The program as a Wayland client, on a headless weston of the test's own and a session bus of
// its own: it starts without a word on standard error, plays, and ends through the desktop's
// Quit; started with -MIN where nothing shows notification-area icons, it falls back as on X
// and goes on playing.
namespace {
const QString Mpris = QStringLiteral("org.mpris.MediaPlayer2.tarnplayer");

// Gives an empty string when everything is there; otherwise the names joined by commas for the
// skip message.
QString missingWaylandParts()
{
    QStringList missing;
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        missing << QStringLiteral("weston");
    // Qt loads a platform plugin at run time, so its absence would otherwise show only once the
    // player starts.
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath)
            + QStringLiteral("/platforms/libqwayland-generic.so")))
        missing << QStringLiteral("Qt's Wayland plugin (qt6-wayland)");
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        missing << QStringLiteral("dbus-daemon");
    return missing.join(QLatin1String(", "));
}

// A headless compositor whose socket lies in a runtime folder of its own.
struct Weston
{
    QTemporaryDir runtime;
    QProcess process;
    QString socket = QStringLiteral("wayland-tarn");

    // Asks first and kills after ten seconds. The members outlive this body, so weston has been
    // stopped before the runtime folder holding its socket is removed.
    ~Weston()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
    bool start()
    {
        // The XDG rules want a runtime folder that its owner alone can enter, hence mode 0700.
        if (!runtime.isValid()
            || !QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // With neither display variable set, weston has no way to a desktop the test itself may be
        // running on.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // An idle time of 0 keeps weston from going idle during a long run, and no-config keeps a
        // user's weston.ini out of the result.
        process.start(QStringLiteral("weston"),
            { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket,
                QStringLiteral("--idle-time=0"), QStringLiteral("--no-config") });
        if (!process.waitForStarted(30000))
            return false;
        // A started process does not yet have its socket, so the file is waited for. If weston
        // exits instead, the wait ends early and the second state check turns that into false.
        return PlayerRun::waitFor([&] {
            return QFileInfo::exists(runtime.filePath(socket)) || process.state() == QProcess::NotRunning;
        }) && process.state() == QProcess::Running;
    }
};
} // namespace

class TestWaylandEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row, so a missing part skips the rows instead of failing them.
    void init()
    {
        const QString missing = missingWaylandParts();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("not installed: ") + missing));
    }

    void startsPlaysAndEnds_data()
    {
        QTest::addColumn<bool>("minSwitch");
        QTest::newRow("window") << false;
        QTest::newRow("-MIN, nothing shows icons") << true;
    }

    void startsPlaysAndEnds()
    {
        QFETCH(bool, minSwitch);
        Weston weston;
        QVERIFY2(weston.start(), qPrintable(QString::fromLocal8Bit(weston.process.readAll())));
        SessionBus bus;
        QVERIFY(bus.start());
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("test"));
        // Runs on an early return from a failed check too. Without it the next row's connectToBus
        // would get the old connection registered under the same name, which leads to a bus that
        // is gone.
        const auto closeConnection = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("test")); });
        QVERIFY(connection.isConnected());

        XSession noX; // never started: the run is on Wayland alone
        PlayerRun r(noX);
        // One song long enough to be heard moving whenever it is asked.
        const QString song = r.dir.filePath(QStringLiteral("Song One.wav"));
        QVERIFY(QFile::copy(MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), 60.0), song));
        r.setUp({ QFile::encodeName(song) });
        {
            // Played at the end of start-up.
            QSettings s(r.config + QStringLiteral("/TarnPlayer/TarnPlayer.ini"), QSettings::IniFormat);
            // Leaving this block destroys the settings object, which writes the file out before
            // the player starts.
            s.setValue(QStringLiteral("Default/Play"), QStringLiteral("0"));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // A bare socket name is resolved against XDG_RUNTIME_DIR, so this variable and the next
        // must come from the same Weston.
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), weston.socket);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), weston.runtime.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), r.config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), r.data);
        env.insert(QStringLiteral("TARN_AUDIO_SINK"), QStringLiteral("fake"));
        r.player.setProcessEnvironment(env);
        r.player.start(QStringLiteral(TARN_PLAYER_BINARY),
            minSwitch ? QStringList { QStringLiteral("-MIN") } : QStringList());
        QVERIFY2(r.player.waitForStarted(), qPrintable(r.player.errorString()));
        // What the program said, and how it ended if it did.
        QByteArray said;
        // Reading drains the channel, so the output is gathered in said. The exit status goes only
        // into the returned copy, which leaves said holding nothing but the player's own words for
        // the last check.
        const auto saying = [&] {
            said += r.player.readAllStandardError();
            QByteArray text = said;
            if (r.player.state() == QProcess::NotRunning)
                text += "\n(ended with status " + QByteArray::number(r.player.exitCode()) + ")";
            return text;
        };

        // An error reply, such as while the service is not yet on the bus, gives an invalid
        // QVariant. It reads as an empty string or 0, so the polling below simply goes on.
        const auto property = [&](const QString &name) {
            QDBusMessage call = QDBusMessage::createMethodCall(Mpris, QStringLiteral("/org/mpris/MediaPlayer2"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            call << QStringLiteral("org.mpris.MediaPlayer2.Player") << name;
            const QDBusMessage reply = connection.call(call, QDBus::Block, 10000);
            return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                ? qvariant_cast<QDBusVariant>(reply.arguments().first()).variant()
                : QVariant();
        };
        QVERIFY2(r.waitFor([&] {
            return property(QStringLiteral("PlaybackStatus")).toString() == QLatin1String("Playing")
                || r.player.state() != QProcess::Running;
        }),
            saying().constData());
        // The wait above also succeeds when the player ends; this tells the two cases apart.
        QVERIFY2(r.player.state() == QProcess::Running, saying().constData());
        // The song goes on: its position moves.
        const qint64 first = property(QStringLiteral("Position")).toLongLong();
        // With a first reading of 1200000 microseconds, 1200000 again keeps waiting and 1450000
        // ends the wait. A failed call reads as 0 and cannot pass for progress.
        QVERIFY2(r.waitFor([&] {
            return property(QStringLiteral("Position")).toLongLong() > first || r.player.state() != QProcess::Running;
        }),
            saying().constData());
        QVERIFY2(r.player.state() == QProcess::Running, saying().constData());
        // No notification-area icon took the place of the window anywhere on the bus.
        for (const QString &name : connection.interface()->registeredServiceNames().value())
            QVERIFY2(!name.startsWith(QLatin1String("org.kde.StatusNotifierItem")), qPrintable(name));

        QDBusMessage quit = QDBusMessage::createMethodCall(
            Mpris, QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
        // The reply is not looked at, as the player may be gone before it answers; the exit below
        // is the proof.
        connection.call(quit, QDBus::Block, 10000);
        QVERIFY(r.player.waitForFinished(60000));
        QCOMPARE(r.player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(r.player.exitCode(), 0);
        // Nothing said: no warning from Qt's Wayland client, the compositor or the program.
        saying();
        // The call just above has collected what was written up to the exit, so this covers the
        // whole run.
        QVERIFY2(said.isEmpty(), said.constData());
    }
};

TARN_TEST_MAIN(TestWaylandEndToEnd)
#include "tst_wayland_e2e.moc"
