#include "PlayerRun.h"
#include "support/SessionBus.h"
#include "support/TestMain.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>

// The notification-area icon where the desktop shows icons through D-Bus (StatusNotifierItem,
// the way of Wayland desktops and of most X ones today) rather than an X tray: the program on a
// session bus of the test's own, where the test is the watcher and says whether a host shows
// the icons. With a host the icon registers and its menu drives the player over D-Bus; without
// one the program falls back as it does with no X tray.
namespace {
const QString Caption = QStringLiteral("Tarn Audio Player -- Rock --- Song One");
const QString Mpris = QStringLiteral("org.mpris.MediaPlayer2.tarnplayer");

// What a desktop's panel offers: it takes the icons' registrations and says whether anything
// shows them.
class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    explicit StatusNotifierWatcher(bool host)
        : m_host(host)
    {
    }
    QStringList RegisteredStatusNotifierItems() const { return items; }
    bool IsStatusNotifierHostRegistered() const { return m_host; }
    int ProtocolVersion() const { return 0; }

    // Where each registration came from: its service name as given, and its sender.
    QStringList items;
    QStringList senders;

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        items << service;
        senders << message.service();
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) { }

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    bool m_host;
};

// One entry of a menu as com.canonical.dbusmenu lays it out: (id, properties, children).
struct MenuEntry
{
    int id = 0;
    QVariantMap properties;
    QList<MenuEntry> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_')); }
    const MenuEntry *find(const QString &text) const
    {
        if (label() == text)
            return this;
        for (const MenuEntry &c : children)
            if (const MenuEntry *e = c.find(text))
                return e;
        return nullptr;
    }
    QStringList labels() const
    {
        QStringList out;
        for (const MenuEntry &c : children)
            out << c.label();
        return out;
    }
};

void readEntry(const QDBusArgument &arg, MenuEntry &entry)
{
    arg.beginStructure();
    arg >> entry.id >> entry.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        MenuEntry c;
        readEntry(qvariant_cast<QDBusArgument>(child.variant()), c);
        entry.children << c;
    }
    arg.endArray();
    arg.endStructure();
}

// Every window of the program, by its title.
QString windowTitles(const PlayerRun &r)
{
    QStringList titles;
    for (const QString &w : r.x.allWindows(r.pid()))
        titles << r.x.title(w);
    return titles.join(QLatin1String(" | "));
}

struct BusRun
{
    XSession x;
    SessionBus bus;
    QDBusConnection connection { QString() };
    StatusNotifierWatcher watcher;

    explicit BusRun(bool host)
        : watcher(host)
    {
    }
    ~BusRun() { QDBusConnection::disconnectFromBus(QStringLiteral("watcher")); }

    bool start()
    {
        if (!x.start() || !bus.start())
            return false;
        connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("watcher"));
        return connection.isConnected()
            && connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                    | QDBusConnection::ExportAllSignals)
            && connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    // The program on this display and this bus, and no X notification area.
    void startPlayer(PlayerRun &r, const QStringList &arguments)
    {
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), r.config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), r.data);
        env.insert(QStringLiteral("TARN_AUDIO_SINK"), QStringLiteral("fake"));
        r.player.setProcessEnvironment(env);
        r.player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        r.player.start(QStringLiteral(TARN_PLAYER_BINARY), arguments);
        QVERIFY2(r.player.waitForStarted(), qPrintable(r.player.errorString()));
    }
    QVariant property(const QString &service, const QString &path, const QString &interface, const QString &name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << interface << name;
        const QDBusMessage reply = connection.call(call, QDBus::Block, 10000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? qvariant_cast<QDBusVariant>(reply.arguments().first()).variant()
            : QVariant();
    }
    QString playbackStatus()
    {
        return property(Mpris, QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("PlaybackStatus"))
            .toString();
    }
};
} // namespace

class TestStatusNotifierEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init() { SKIP_WITHOUT_X_TOOLS(); }

    void iconRegistersAndItsMenuDrivesThePlayer()
    {
        BusRun run(true);
        QVERIFY(run.start());
        PlayerRun r(run.x);
        r.setUp(r.songs({ "Song One" }));
        run.startPlayer(r, { QStringLiteral("-MIN") });

        // Started minimised, it goes to the icon: registered with the watcher, no window shown.
        QVERIFY2(r.waitFor([&] { return !run.watcher.items.isEmpty(); }), "no icon registered");
        QVERIFY(r.waitFor([&] { return r.x.ordinaryWindows(r.pid()).isEmpty(); }));
        QVERIFY(r.x.trayIcons(r.pid()).isEmpty());
        // The item is found where it said, and it names its menu.
        QString service = run.watcher.items.first();
        QString path = QStringLiteral("/StatusNotifierItem");
        if (service.startsWith(QLatin1Char('/'))) {
            path = service;
            service = run.watcher.senders.first();
        }
        const QString item = QStringLiteral("org.kde.StatusNotifierItem");
        QCOMPARE(run.property(service, path, item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QVERIFY(run.property(service, path, item, QStringLiteral("ToolTip")).isValid());
        const QString menuPath
            = qvariant_cast<QDBusObjectPath>(run.property(service, path, item, QStringLiteral("Menu"))).path();
        QVERIFY2(!menuPath.isEmpty() && menuPath != QLatin1String("/"), qPrintable(menuPath));

        QDBusInterface menu(service, menuPath, QStringLiteral("com.canonical.dbusmenu"), run.connection);
        menu.setTimeout(10000);
        const auto layout = [&] {
            const QDBusMessage reply = menu.call(QStringLiteral("GetLayout"), 0, -1, QStringList());
            MenuEntry root;
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
                readEntry(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), root);
            return root;
        };
        const auto click = [&](const MenuEntry *entry) {
            const QDBusMessage reply = menu.call(QStringLiteral("Event"), entry->id, QStringLiteral("clicked"),
                QVariant::fromValue(QDBusVariant(0)), 0u);
            return reply.type() == QDBusMessage::ReplyMessage;
        };
        MenuEntry root = layout();
        QCOMPARE(root.labels().filter(QRegularExpression(QStringLiteral("."))),
            QStringList({ "Restore", "Open List", "Play", "Pause", "Stop", "Next Song", "Previous Song", "Exit" }));

        // Play plays.
        QCOMPARE(run.playbackStatus(), QStringLiteral("Stopped"));
        QVERIFY(click(root.find(QStringLiteral("Play"))));
        QVERIFY2(r.waitFor([&] { return run.playbackStatus() == QLatin1String("Playing"); }),
            qPrintable(run.playbackStatus()));
        // Exit ends the program, in order.
        root = layout();
        QVERIFY(click(root.find(QStringLiteral("Exit"))));
        QVERIFY(r.player.waitForFinished(60000));
        QCOMPARE(r.player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(r.player.exitCode(), 0);
        QSettings s(r.config + QStringLiteral("/TarnPlayer/TarnPlayer.ini"), QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("Close/Close")).toString(), QStringLiteral("True"));
    }

    // A watcher with nothing to show the icons is no notification area: -MIN minimises the main
    // window to the task bar, as on X without a tray.
    void withoutHostTheNoTrayFallbackApplies()
    {
        BusRun run(false);
        QVERIFY(run.start());
        QVERIFY(run.x.startWindowManager());
        PlayerRun r(run.x);
        r.setUp(r.songs({ "Song One" }));
        run.startPlayer(r, { QStringLiteral("-MIN") });
        QString main;
        QVERIFY2(r.waitFor([&] {
            for (const QString &w : r.x.allWindows(r.pid()))
                if (r.x.title(w) == Caption)
                    main = w;
            return !main.isEmpty();
        }),
            qPrintable(windowTitles(r)));
        QVERIFY2(r.waitFor([&] { return r.x.wmState(main) == QLatin1String("Iconic"); }),
            qPrintable(r.x.wmState(main)));
        QTest::qWait(1000);
        QCOMPARE(r.x.wmState(main), QStringLiteral("Iconic"));
        QVERIFY(run.watcher.items.isEmpty());
        QCOMPARE(r.player.state(), QProcess::Running);
    }
};

TARN_TEST_MAIN(TestStatusNotifierEndToEnd)
#include "tst_statusnotifier_e2e.moc"
