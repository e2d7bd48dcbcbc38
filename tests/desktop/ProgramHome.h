#pragma once

#include "playlist/PlaylistFiles.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"
#include "support/WindowWatchdog.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

// One home for the real program: its own settings, data and runtime folders, a list of three
// songs with the first current and settings that ask nothing at start-up.
struct ProgramHome
{
    QTemporaryDir dir;
    QString config = dir.path() + QStringLiteral("/config");
    QString data = dir.path() + QStringLiteral("/data");
    QString runtime = dir.path() + QStringLiteral("/runtime");
    QString app = data + QStringLiteral("/TarnPlayer/");
    QString ini = config + QStringLiteral("/TarnPlayer/TarnPlayer.ini");
    QString list = app + QStringLiteral("Rock.Npl");
    QString state = app + QStringLiteral("Rock.Npi");
    QString music = dir.path() + QStringLiteral("/music");
    QStringList songs;
    QString busAddress;
    // Changes to the environment the program starts with.
    QStringList envRemoved;
    QList<QPair<QString, QString>> envAdded;
    double toneSeconds = 3.0; // how long each song plays
    // The program's record of how long its window's thread went unanswered.
    ProgramGaps gaps;

    // defaultPlay: "0" plays at the end of start-up, "2" stops.
    void setUp(const QString &defaultPlay = QStringLiteral("2"))
    {
        QVERIFY(QDir().mkpath(app));
        QVERIFY(QDir().mkpath(config + QStringLiteral("/TarnPlayer")));
        QVERIFY(QDir().mkpath(music));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        for (const char *name : { "One", "Two", "Three" })
            songs << song(QLatin1String(name));
        writeBytes(list, PlaylistFormat::formatList(songs));
        writeBytes(state, PlaylistFormat::formatState({ 0, Fixed4(), Fixed4() }));
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("List/List"), list);
        s.setValue(QStringLiteral("Close/Close"), QStringLiteral("True"));
        s.setValue(QStringLiteral("Dir/Dir"), music);
        s.setValue(QStringLiteral("Update/Auto"), QStringLiteral("False"));
        s.setValue(QStringLiteral("Default/Play"), defaultPlay);
    }
    // A tone of toneSeconds in the music folder.
    QString song(const QString &name) const
    {
        const QString path = music + QLatin1Char('/') + name + QStringLiteral(".wav");
        if (!QFile::exists(path)) {
            const QString tone
                = MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), toneSeconds);
            if (tone.isEmpty() || !QFile::copy(tone, path))
                return {};
        }
        return path;
    }
    QString setting(const char *key) const
    {
        QSettings s(ini, QSettings::IniFormat);
        return s.value(QLatin1String(key)).toString();
    }
    QStringList listed() const { return PlaylistFormat::parseList(readBytes(list)); }
    // Lines "text<TAB>title<TAB>buttons<TAB>answer" for the test build's message boxes.
    QString script(const QStringList &lines, const QString &name) const
    {
        const QString path = dir.path() + QLatin1Char('/') + name + QStringLiteral(".script");
        writeBytes(path, lines.join(QLatin1Char('\n')).toUtf8());
        return path;
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.remove(QStringLiteral("TARN_TEST_EXIT_AFTER_START"));
        gaps.addTo(env);
        if (busAddress.isEmpty())
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        for (const QString &name : envRemoved)
            env.remove(name);
        for (const auto &[name, value] : envAdded)
            env.insert(name, value);
        return env;
    }
    // The test build of the program, which answers its message boxes from scriptLines.
    void start(QProcess &p, const QStringList &arguments, const QStringList &scriptLines = {},
        const QString &name = QStringLiteral("run"), bool exitAfterStart = false) const
    {
        QProcessEnvironment env = environment();
        if (exitAfterStart)
            env.insert(QStringLiteral("TARN_TEST_EXIT_AFTER_START"), QStringLiteral("1"));
        env.insert(QStringLiteral("TARN_DIALOG_SCRIPT"), script(scriptLines, name));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TARN_TEST_PLAYER_BINARY), arguments);
        QVERIFY2(p.waitForStarted(30000), qPrintable(p.errorString()));
    }
};

// The program's Player interface, seen from the test over the program's bus.
struct RemotePlayer
{
    QDBusConnection bus;
    QString name;

    RemotePlayer(const QString &address, const QString &connectionName, const QString &busName)
        : bus(QDBusConnection::connectToBus(address, connectionName))
        , name(busName)
    {
    }
    bool registered() const { return bus.interface() && bus.interface()->isServiceRegistered(name).value(); }
    // The Metadata map as it comes over the bus.
    QVariantMap metadata() const
    {
        const QVariant v = property("Metadata");
        if (v.canConvert<QDBusArgument>())
            return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
        return v.toMap();
    }
    QVariant property(const char *property) const
    {
        QDBusInterface i(name, QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.mpris.MediaPlayer2.Player"), bus);
        return i.property(property);
    }
    QDBusMessage call(const char *interface, const char *method) const
    {
        QDBusInterface i(name, QStringLiteral("/org/mpris/MediaPlayer2"), QLatin1String(interface), bus);
        return i.call(QLatin1String(method));
    }
};
