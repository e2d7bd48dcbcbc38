#pragma once

#include "support/MediaFixtures.h"
#include "support/TestFiles.h"
#include "support/WindowWatchdog.h"
#include "support/XSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

// The real program on a test's own X display, in a home of its own: a list "Rock" of songs
// with the first one current, and settings that ask no question at start-up.
struct PlayerRun
{
    XSession &x;
    QTemporaryDir dir;
    QString config = dir.path() + QStringLiteral("/config");
    QString data = dir.path() + QStringLiteral("/data");
    QString app = data + QStringLiteral("/TarnPlayer/");
    QString list = app + QStringLiteral("Rock.Npl");
    QProcess player;
    // How long the program's window's thread went unanswered, over every start of this run.
    ProgramGaps gaps;

    explicit PlayerRun(XSession &session)
        : x(session)
    {
        QDir().mkpath(app);
        QDir().mkpath(config + QStringLiteral("/TarnPlayer"));
    }
    ~PlayerRun()
    {
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished(10000);
        }
    }

    // A list of the given lines (the first current) and the settings naming it; empty lines:
    // no list at all, so that start-up asks for one.
    void setUp(const QByteArrayList &lines)
    {
        QSettings s(config + QStringLiteral("/TarnPlayer/TarnPlayer.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Close/Close"), QStringLiteral("True"));
        s.setValue(QStringLiteral("Update/Auto"), QStringLiteral("False"));
        s.setValue(QStringLiteral("Default/Play"), QStringLiteral("2"));
        s.setValue(QStringLiteral("Dir/Dir"), dir.path());
        if (lines.isEmpty())
            return;
        s.setValue(QStringLiteral("List/List"), list);
        writeBytes(list, lines.join("\r\n") + "\r\n");
        writeBytes(app + QStringLiteral("Rock.Npi"), "0\r\n0\r\n0\r\n");
    }
    // Songs made from one short tone, named as given.
    QByteArrayList songs(const QStringList &names)
    {
        const QString tone = MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), 2.0);
        QByteArrayList paths;
        for (const QString &n : names) {
            const QString path = dir.path() + QLatin1Char('/') + n + QStringLiteral(".wav");
            QFile::copy(tone, path);
            paths << QFile::encodeName(path);
        }
        return paths;
    }

    void start(const QStringList &arguments = {}, const char *binary = TARN_PLAYER_BINARY)
    {
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        // The fake sink, unless the run plays through the private sound server.
        if (!env.contains(QStringLiteral("TARN_AUDIO_SINK")))
            env.insert(QStringLiteral("TARN_AUDIO_SINK"), QStringLiteral("fake"));
        gaps.addTo(env);
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.start(QLatin1String(binary), arguments);
        QVERIFY2(player.waitForStarted(), qPrintable(player.errorString()));
    }
    qint64 pid() const { return player.processId(); }

    // Waits (generously: a loaded machine) until what is shown meets the condition.
    static bool waitFor(const std::function<bool()> &condition, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (condition())
                return true;
            QTest::qWait(100);
        }
        return condition();
    }
    // The ordinary window of the program with exactly this title, or "".
    QString windowTitled(const QString &title) const
    {
        for (const QString &w : x.ordinaryWindows(pid()))
            if (x.title(w) == title)
                return w;
        return QString();
    }
    QStringList titles() const
    {
        QStringList out;
        for (const QString &w : x.ordinaryWindows(pid()))
            out << x.title(w);
        return out;
    }
};

#define SKIP_WITHOUT_X_TOOLS()                                                                               \
    do {                                                                                                     \
        const QString missing = XSession::missingTools();                                                    \
        if (!missing.isEmpty())                                                                              \
            QSKIP(qPrintable(QStringLiteral("not installed: ") + missing));                                  \
    } while (false)
