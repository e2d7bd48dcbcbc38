#include "support/TestMain.h"

#include "desktop/ProgramHome.h"
#include "support/SessionBus.h"
#include "support/StallFs.h"
#include "support/XSession.h"

#include "platform/DurationProbe.h"
#include "platform/StallGuard.h"
#include "search/MediaSearch.h"
#include "tools/LengthCheck.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The real program (its test build, which answers its message boxes from a script) on an X
// display of its own, running a long command over a share that answers slowly, then ended from
// the notification area or from the desktop while the command waits on that share.
namespace {

const QString Service = QStringLiteral("org.mpris.MediaPlayer2.tarnplayer");
const QString Caption = QStringLiteral("Tarn Audio Player -- Rock");
// The user's song when the command begins; it is not the first, so that an index left at the
// first or at the last row measured shows.
constexpr int Current = 2;

QString url(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QString line(const QString &text, const QString &title, const char *buttons, const char *answer)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    return t + QLatin1Char('\t') + title + QLatin1Char('\t') + QLatin1String(buttons) + QLatin1Char('\t')
        + QLatin1String(answer);
}

// A share that answers slowly: what is stalled on it is let go every PumpMs and stalled again,
// until holdForGood(); from then on it answers no more (until the StallFs is released). Each call
// waits far less than any bound of the program, so the command goes on, slowly.
class SlowShare
{
public:
    static constexpr int PumpMs = 100;

    SlowShare(StallFs &fs, StallFs::Ops ops, const QString &path)
        : m_fs(fs)
    {
        m_thread = std::thread([this, ops, path] {
            std::unique_lock lock(m_mutex);
            for (;;) {
                m_fs.stall(ops, path);
                if (m_wake.wait_for(lock, std::chrono::milliseconds(PumpMs), [this] { return m_hold; }))
                    return; // stalled, for good
                m_fs.release();
            }
        });
    }
    ~SlowShare() { holdForGood(); }
    SlowShare(const SlowShare &) = delete;
    SlowShare &operator=(const SlowShare &) = delete;

    void holdForGood()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_hold = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    StallFs &m_fs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_hold = false;
    std::thread m_thread;
};

// One run of the program: a home of its own, an X display, songs (or a home folder) on a
// mounted share that can stop answering.
struct ExitRun
{
    ProgramHome h;
    XSession x;
    QTemporaryDir backing;
    StallFs fs;
    QProcess program;
    QStringList entries; // the list as the program starts with it

    ~ExitRun()
    {
        fs.release();
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    // A home, the display (with a notification area when asked) and the share mounted.
    void setUp(bool tray)
    {
        h.setUp();
        QVERIFY2(x.start(), "Xvfb did not start");
        QVERIFY2(!tray || x.startTray(), "the notification area did not start");
        QVERIFY2(fs.mount(backing.path()), "the share was not mounted");
    }
    QString onShare(const QString &relative) const { return fs.mountPoint() + QLatin1Char('/') + relative; }
    // A tone of the given length on the share, under songs/.
    QString songOnShare(const QString &name, double seconds)
    {
        QDir().mkpath(backing.path() + QStringLiteral("/songs"));
        const QString tone = MediaFixtures::tone(MediaFixtures::folder(), QStringLiteral("wav"), seconds);
        const QString relative = QStringLiteral("songs/") + name + QStringLiteral(".wav");
        if (tone.isEmpty() || !QFile::copy(tone, backing.path() + QLatin1Char('/') + relative))
            return {};
        return onShare(relative);
    }
    // The list the program starts with, entry Current current.
    void writeList(const QStringList &paths)
    {
        entries = paths;
        writeBytes(h.list, PlaylistFormat::formatList(paths));
        writeBytes(h.state, PlaylistFormat::formatState({ qint16(Current), Fixed4(), Fixed4() }));
        // As a length check run earlier left it, naming the user's song.
        QSettings settings(h.ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("List/Index"), QString::number(Current));
    }

    // The test build of the program on this run's display, its message boxes answered by script.
    void start(const QStringList &script, const QString &home = {})
    {
        QProcessEnvironment env = x.environment(h.environment());
        if (!h.busAddress.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), h.busAddress);
        if (!home.isEmpty())
            env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), h.dir.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("TARN_DIALOG_SCRIPT"), h.script(script, QStringLiteral("run")));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TARN_TEST_PLAYER_BINARY), {});
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
    }

    static bool waitFor(const std::function<bool()> &condition, int ms = 120000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (condition())
                return true;
            QTest::qWait(50);
        }
        return condition();
    }
    // The main window (its caption names the list), or "".
    QString mainWindow() const
    {
        for (const QString &w : x.ordinaryWindows(program.processId()))
            if (x.title(w).startsWith(Caption))
                return w;
        return {};
    }
    QString titles() const
    {
        QStringList out;
        for (const QString &w : x.ordinaryWindows(program.processId()))
            out << x.title(w);
        return out.join(QLatin1String(" | "));
    }

    // A menu command from the keyboard, as a user gives it: the menu's letter with Alt, and the
    // item's letter once the menu is open.
    bool menuCommand(const QString &main, const char *menuKey, const char *itemKey) const
    {
        x.run(QStringLiteral("xdotool"), { "windowfocus", "--sync", main });
        const int before = int(x.viewableWindows(program.processId()).size());
        x.run(QStringLiteral("xdotool"), { "key", QLatin1String(menuKey) });
        if (!waitFor([&] { return x.viewableWindows(program.processId()).size() > before; }, 30000))
            return false;
        x.run(QStringLiteral("xdotool"), { "key", QLatin1String(itemKey) });
        return true;
    }

    // The popup menu of the notification area's icon, after the main window went there.
    bool openTrayPopup(const QString &main) const
    {
        if (!x.closeWindow(main))
            return false;
        QString icon;
        if (!waitFor([&] {
                const QStringList icons = x.trayIcons(program.processId());
                if (icons.size() == 1 && x.ordinaryWindows(program.processId()).isEmpty())
                    icon = icons.first();
                return !icon.isEmpty();
            }))
            return false;
        x.run(QStringLiteral("xdotool"), { "mousemove", "--window", icon, "8", "8" });
        x.run(QStringLiteral("xdotool"), { "click", "3" });
        return waitFor([&] { return x.ordinaryWindows(program.processId()).size() == 1; });
    }

    // The index the settings keep and the one of the state file.
    QString settingsIndex() const { return h.setting("List/Index"); }
    int stateIndex() const
    {
        const auto state = PlaylistFormat::parseState(readBytes(h.state));
        return state ? state->currentSong : -1;
    }
    // What the script did not foresee, as the program reported it at its end.
    QString dialogFailures()
    {
        const QList<QByteArray> lines = program.readAllStandardError().split('\n');
        QStringList out;
        for (const QByteArray &l : lines)
            if (l.startsWith("dialog:"))
                out << QString::fromLocal8Bit(l);
        return out.join(QLatin1Char('\n'));
    }
};

const char *LengthCheckCommand = "length check";
const char *MediaSearchCommand = "media search";
// Folders of the searched home that answer at once.
constexpr int FastFolders = 10;

} // namespace

class TestExitEndToEnd : public QObject
{
    Q_OBJECT

private:
    SessionBus m_bus;
    int m_connections = 0;

private slots:
    void initTestCase()
    {
        const QString missing = XSession::missingTools();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("not installed: ") + missing));
        if (const QString why = StallFs::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY2(m_bus.start(), "dbus-daemon did not start");
    }

    void exitDuringLongCommand_data();
    void exitDuringLongCommand();
    void handOverDuringCheckIsServedAfterIt_data();
    void handOverDuringCheckIsServedAfterIt();
};

void TestExitEndToEnd::exitDuringLongCommand_data()
{
    QTest::addColumn<bool>("fromTray"); // else the desktop's Quit
    QTest::addColumn<QString>("command");
    for (const bool tray : { true, false })
        for (const char *command : { LengthCheckCommand, MediaSearchCommand })
            QTest::addRow("%s, %s", tray ? "tray Exit" : "desktop Quit", command)
                << tray << QString::fromLatin1(command);
}

void TestExitEndToEnd::exitDuringLongCommand()
{
    QFETCH(bool, fromTray);
    QFETCH(QString, command);
    const bool lengthCheck = command == QLatin1String(LengthCheckCommand);
    ExitRun r;
    r.setUp(fromTray);
    if (QTest::currentTestFailed())
        return;
    if (!fromTray)
        r.h.busAddress = m_bus.address();

    QStringList script;
    QString home;
    QStringList found; // what the search would add, in the order it would add it
    if (lengthCheck) {
        // Songs too short to stay: a check that ran to its end would leave the list empty.
        QStringList songs;
        for (int i = 0; i < 4; ++i)
            songs << r.songOnShare(QStringLiteral("short %1").arg(i), 3.0);
        QVERIFY(!songs.contains(QString()));
        QStringList paths;
        for (int i = 0; i < 300; ++i)
            paths << songs[i % songs.size()];
        r.writeList(paths);
        script << line(LengthCheck::firstQuestion(), QStringLiteral("Q?"), "YesNoCancel", "No")
               << line(QStringLiteral("Add removed songs to banned list?"), QStringLiteral("Q?"),
                      "YesNoCancel", "No");
    } else {
        // The user's home lies on the share: a few folders answer at once, the many after them
        // slowly.
        for (int i = 0; i < 310; ++i) {
            const QString folder = i < FastFolders
                ? QStringLiteral("home/fast/f%1").arg(i)
                : QStringLiteral("home/slow/f%1").arg(i - FastFolders, 3, 10, QLatin1Char('0'));
            QVERIFY(QDir().mkpath(r.backing.path() + QLatin1Char('/') + folder));
            writeBytes(r.backing.path() + QLatin1Char('/') + folder + QStringLiteral("/s.wav"), "RIFF");
            found << r.onShare(folder + QStringLiteral("/s.wav"));
        }
        home = r.onShare(QStringLiteral("home"));
        r.writeList(r.h.songs);
        script << line(QStringLiteral("Check for duplicate songs after search?"), QStringLiteral("Q?"),
            "YesNoCancel", "No")
               << line(QStringLiteral("Ask before adding songs that are on the banned list?"),
                      QStringLiteral("Q?"), "YesNoCancel", "No")
               << line(QStringLiteral("Automatically add them to the list and remove them from banned list?"),
                      QStringLiteral("Q?"), "YesNo", "No")
               << line(MediaSearch::driveQuestion(home), QStringLiteral("Q?"), "YesNoCancel", "Yes");
    }
    r.start(script, home);
    QString main;
    QVERIFY2(r.waitFor([&] { return !(main = r.mainWindow()).isEmpty(); }), qPrintable(r.titles()));
    std::unique_ptr<RemotePlayer> remote;
    const QString connection = QStringLiteral("exit-%1").arg(++m_connections);
    if (!fromTray) {
        remote = std::make_unique<RemotePlayer>(m_bus.address(), connection, Service);
        QVERIFY(r.waitFor([&] { return remote->registered(); }));
    }

    // The command starts and waits on the share.
    SlowShare share(r.fs, lengthCheck ? StallFs::Open : StallFs::Readdir,
        lengthCheck ? QStringLiteral("songs") : QStringLiteral("home/slow"));
    QVERIFY(lengthCheck ? r.menuCommand(main, "alt+s", "l") : r.menuCommand(main, "alt+d", "m"));
    QVERIFY2(r.waitFor([&] { return r.fs.blockedCalls() > 0; }), qPrintable(r.titles()));

    // The user ends the program while the command still runs.
    if (fromTray)
        QVERIFY2(r.openTrayPopup(main), qPrintable(r.titles()));
    QCOMPARE(r.program.state(), QProcess::Running);
    // From now on the share answers nothing: the command's worker is stuck in it when Exit comes.
    share.holdForGood();
    QVERIFY(r.waitFor([&] { return r.fs.blockedCalls() > 0; }));
    QElapsedTimer sinceExit;
    sinceExit.start();
    if (fromTray)
        r.x.run(QStringLiteral("xdotool"), { "key", "x" });
    else
        remote->call("org.mpris.MediaPlayer2", "Quit");
    const bool ended = r.program.waitForFinished(60000);
    const qint64 tookMs = sinceExit.elapsed();
    remote.reset();
    QDBusConnection::disconnectFromBus(connection);
    // The command lets go of the share at once. The program's end still waits for a worker
    // that is in a file, at most the bound it gives that worker: the file system's for the walk;
    // for the length check the probe's, and a second beyond it for its thread to come back. A
    // second more covers the rest of an orderly end.
    const int boundMs = lengthCheck ? DurationProbe::WaitBoundMs + 1000 : int(StallGuard::Bound.count());
    const int allowedMs = 1000 + boundMs;
    qInfo("the program ended %lld ms after Exit (allowed %d ms)", tookMs, allowedMs);
    QVERIFY2(ended, "the program did not end within a minute of Exit");
    QVERIFY2(tookMs <= allowedMs,
        qPrintable(
            QStringLiteral("the program ended %1 ms after Exit (allowed %2 ms)").arg(tookMs).arg(allowedMs)));
    QCOMPARE(r.program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(r.program.exitCode(), 0);
    const QString failures = r.dialogFailures();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    r.fs.release();

    // Saved whole, as the list stood, and naming the user's song everywhere.
    QCOMPARE(r.h.setting("Close/Close"), QStringLiteral("True"));
    const QStringList saved = r.h.listed();
    if (lengthCheck) {
        QCOMPARE(saved, r.entries);
    } else {
        // What the search had added when Exit came, in its order; it had not got to the end.
        QVERIFY2(saved.mid(0, r.entries.size()) == r.entries, qPrintable(saved.join(QLatin1Char('\n'))));
        const QStringList added = saved.mid(r.entries.size());
        QCOMPARE(added, found.mid(0, added.size()));
        QVERIFY2(added.size() < found.size(), "the search ended before Exit");
        // It was under way: the folders that answered at once were in the list before Exit.
        QVERIFY2(added.size() >= 1, "the search had added nothing");
        qInfo("the search had added %lld of %lld songs", qint64(added.size()), qint64(found.size()));
    }
    QCOMPARE(r.settingsIndex(), QString::number(Current));
    QCOMPARE(r.stateIndex(), Current);
}

void TestExitEndToEnd::handOverDuringCheckIsServedAfterIt_data()
{
    QTest::addColumn<bool>("exitDuringCheck"); // else the check runs to its end
    QTest::newRow("check runs to its end") << false;
    QTest::newRow("Exit ends the check") << true;
}

void TestExitEndToEnd::handOverDuringCheckIsServedAfterIt()
{
    QFETCH(bool, exitDuringCheck);
    ExitRun r;
    r.setUp(false);
    if (QTest::currentTestFailed())
        return;
    r.h.busAddress = m_bus.address();
    // Songs that stay, and a short one last, which the check removes when it runs to its end.
    const QString longA = r.songOnShare(QStringLiteral("long A"), 11.0);
    const QString longB = r.songOnShare(QStringLiteral("long B"), 11.0);
    const QString shortOne = r.songOnShare(QStringLiteral("short"), 3.0);
    QVERIFY(!longA.isEmpty() && !longB.isEmpty() && !shortOne.isEmpty());
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << (i % 2 ? longB : longA);
    paths << shortOne;
    r.writeList(paths);
    const QString extra = r.h.song(QStringLiteral("Extra"));
    QVERIFY(!extra.isEmpty());

    r.start({ line(LengthCheck::firstQuestion(), QStringLiteral("Q?"), "YesNoCancel", "No"),
        line(QStringLiteral("Add removed songs to banned list?"), QStringLiteral("Q?"), "YesNoCancel",
            "No") });
    QString main;
    QVERIFY2(r.waitFor([&] { return !(main = r.mainWindow()).isEmpty(); }), qPrintable(r.titles()));
    const QString connection = QStringLiteral("handover-%1").arg(++m_connections);
    {
        RemotePlayer remote(m_bus.address(), connection, Service);
        QVERIFY(r.waitFor([&] { return remote.registered(); }));
        const QString playing = remote.metadata().value(QStringLiteral("xesam:url")).toString();
        QCOMPARE(playing, url(paths[Current]));

        SlowShare share(r.fs, StallFs::Open, QStringLiteral("songs"));
        QVERIFY(r.menuCommand(main, "alt+s", "l"));
        QVERIFY2(r.waitFor([&] { return r.fs.blockedCalls() > 0; }), qPrintable(r.titles()));

        // A second start hands its file over while the check runs: it is taken...
        QProcess second;
        r.h.start(second, { extra }, {}, QStringLiteral("second"));
        QVERIFY2(second.waitForFinished(60000), "the second start did not hand over");
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardError(), QByteArray());
        // ...and waits: while the check works on the list, the list and the song stay as they were.
        QVERIFY2(r.waitFor([&] { return r.fs.blockedCalls() > 0; }, 10000),
            "the check no longer waits on the share");
        QCOMPARE(remote.metadata().value(QStringLiteral("xesam:url")).toString(), playing);

        if (exitDuringCheck) {
            share.holdForGood();
            remote.call("org.mpris.MediaPlayer2", "Quit");
        } else {
            // The share answers again: the check runs to its end, then the file is added and
            // plays as any file handed over does.
            share.holdForGood();
            r.fs.release();
            QVERIFY2(r.waitFor([&] {
                return remote.metadata().value(QStringLiteral("xesam:url")).toString() == url(extra);
            }),
                qPrintable(r.titles()));
            QCOMPARE(remote.property("PlaybackStatus").toString(), QStringLiteral("Playing"));
            remote.call("org.mpris.MediaPlayer2", "Quit");
        }
        QVERIFY2(r.program.waitForFinished(60000), "the program did not end within a minute of Quit");
    }
    QDBusConnection::disconnectFromBus(connection);
    QCOMPARE(r.program.exitCode(), 0);
    const QString failures = r.dialogFailures();
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    r.fs.release();

    // Added once, after what the check left; the handed file is the current song.
    QStringList expected = paths;
    if (!exitDuringCheck)
        expected.removeLast(); // the short song
    expected << extra;
    QCOMPARE(r.h.listed(), expected);
    QCOMPARE(r.stateIndex(), int(expected.size()) - 1);
    // The check's own record names the song it put back at its end, before the file came in.
    QCOMPARE(r.settingsIndex(), QString::number(Current));
}

TARN_TEST_MAIN(TestExitEndToEnd)
#include "tst_exit_e2e.moc"
