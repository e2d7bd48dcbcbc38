/*
 * Starts the built player as a child process and checks, through playerctl, xdotool and dbus-send,
 * what it reports over MPRIS and shows in its window title. The bus and the X server are started
 * once and shared by the tests, while each test has a home folder of its own. The player and the
 * tools get the same environment from that home plus the same DISPLAY, which is how they find each
 * other. Commands take effect in the player some time after the tool has returned, so a test polls
 * for the first visible effect and then compares the rest directly.
 */
#include "support/TestMain.h"

#include "ProgramHome.h"
#include "support/SessionBus.h"
#include "support/TaggedSongs.h"

#include <QUrl>

// The real program on a real X server (Xvfb) and a session bus of the test's own, driven by the
// desktop's command-line remote control as media keys and panel widgets would drive it.
namespace {

// An X server that picks a free display itself.
class Xvfb
{
public:
    // Asks the server to end, and kills it if it is still there after 5 seconds. The last wait
    // collects a killed server, so the QProcess member is not destroyed with its child still
    // running.
    ~Xvfb()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    // With -displayfd 1 the server writes the number of the display it took to its standard
    // output, so "99" and a line end become ":99". Fails if the server cannot be started, or exits
    // or stays silent for 30 seconds.
    bool start()
    {
        m_server.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24") });
        if (!m_server.waitForStarted(30000))
            return false;
        QElapsedTimer t;
        t.start();
        // Output may arrive in pieces, so the loop waits for a whole line. The one-second slices
        // let it notice early that the server has exited.
        while (!m_server.canReadLine() && t.elapsed() < 30000 && m_server.state() == QProcess::Running)
            m_server.waitForReadyRead(1000);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty())
            return false;
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    // Empty until start() has succeeded.
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

class TestPlayerctlEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Both tests use this one bus and display, so a player must be gone before the next one
    // starts; otherwise two would compete for the same MPRIS name.
    SessionBus m_bus;
    Xvfb m_x;

    // Runs a tool against the program's bus and display; its output without the line end.
    QString run(const QString &program, const QStringList &arguments, const ProgramHome &h)
    {
        QProcess p;
        QProcessEnvironment env = h.environment();
        env.insert(QStringLiteral("DISPLAY"), m_x.display());
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        // Also reached when the tool cannot be started at all. The marker equals no expected
        // value, so the caller's comparison fails and shows it.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return QStringLiteral("<timed out>");
        }
        // Exit code and error output are not looked at. While the player is not on the bus yet,
        // playerctl complains on standard error and this is empty, which lets a polling caller
        // simply try again.
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString playerctl(const QStringList &arguments, const ProgramHome &h)
    {
        return run(QStringLiteral("playerctl"),
            QStringList { QStringLiteral("-p"), QStringLiteral("tarnplayer") } + arguments, h);
    }
    // The main window's title as the window manager reads it.
    QString windowTitle(const ProgramHome &h)
    {
        // The search takes a regular expression, and getwindowname then acts on the window it
        // found. With no match there is no title to print.
        return run(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Tarn Audio Player -- "),
                QStringLiteral("getwindowname") },
            h);
    }
    static QString url(const QString &path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_bus.start(), "dbus-daemon did not start");
        QVERIFY2(m_x.start(), "Xvfb did not start");
    }

    void playNextStatusMetadata()
    {
        ProgramHome h;
        h.toneSeconds = 30; // no song ends by itself while the test looks
        h.setUp(); // starts with Stop pressed
        h.busAddress = m_bus.address();
        QProcess program;
        QProcessEnvironment env = h.environment();
        env.insert(QStringLiteral("DISPLAY"), m_x.display());
        // The window has to exist on the X server for xdotool to find it, so Qt's X11 platform is
        // forced whatever the surroundings say.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TARN_PLAYER_BINARY), {});
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));

        // A started process is not yet on the bus. Each poll runs a new playerctl, and "Stopped"
        // can come only once the player answers there.
        QTRY_COMPARE_WITH_TIMEOUT(
            playerctl({ QStringLiteral("status") }, h), QStringLiteral("Stopped"), 120000);
        QCOMPARE(playerctl({ QStringLiteral("metadata"), QStringLiteral("xesam:url") }, h), url(h.songs[0]));

        playerctl({ QStringLiteral("play") }, h);
        QTRY_COMPARE_WITH_TIMEOUT(
            playerctl({ QStringLiteral("status") }, h), QStringLiteral("Playing"), 30000);

        playerctl({ QStringLiteral("next") }, h);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({ QStringLiteral("metadata"), QStringLiteral("xesam:url") }, h),
            url(h.songs[1]), 30000);
        QCOMPARE(playerctl({ QStringLiteral("status") }, h), QStringLiteral("Playing"));
        // MPRIS gives lengths in microseconds, here 30000000. Without the cast to an integer the
        // number would be formatted as "3e+07".
        QCOMPARE(playerctl({ QStringLiteral("metadata"), QStringLiteral("mpris:length") }, h),
            QString::number(qint64(h.toneSeconds * 1e6)));

        playerctl({ QStringLiteral("pause") }, h);
        QTRY_COMPARE_WITH_TIMEOUT(
            playerctl({ QStringLiteral("status") }, h), QStringLiteral("Paused"), 30000);
        // The title is the song name the window shows.
        const QString title = playerctl({ QStringLiteral("metadata"), QStringLiteral("xesam:title") }, h);
        QCOMPARE(title, QStringLiteral("Two"));
        QTRY_VERIFY_WITH_TIMEOUT(
            windowTitle(h).startsWith(QStringLiteral("Tarn Audio Player -- Rock --- ") + title), 30000);
        playerctl({ QStringLiteral("loop"), QStringLiteral("Track") }, h);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({ QStringLiteral("loop") }, h), QStringLiteral("Track"), 30000);

        // A file opened from the desktop joins the list and plays.
        const QString extra = h.song(QStringLiteral("Four"));
        playerctl({ QStringLiteral("open"), url(extra) }, h);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({ QStringLiteral("metadata"), QStringLiteral("xesam:url") }, h),
            url(extra), 30000);
        // The player was paused and looping one track before the open, so "Playing" here means
        // that opening the file started playback by itself.
        QCOMPARE(playerctl({ QStringLiteral("status") }, h), QStringLiteral("Playing"));

        program.terminate();
        if (!program.waitForFinished(30000))
            program.kill();
        // Waits after a kill too, so that the MPRIS name is free for the next test.
        program.waitForFinished(10000);
    }

    // Tags and loudness as the desktop shows and sets them, the loudness kept from run to run.
    void tagsAndVolume()
    {
        ProgramHome h;
        h.setUp();
        h.busAddress = m_bus.address();
        // Two tagged songs: the first with its cover inside, the second with a cover.jpg beside.
        const QString picture = h.dir.path() + QStringLiteral("/picture.png");
        QVERIFY(TaggedSongs::writeCover(picture));
        const QString first = h.music + QStringLiteral("/first.mp3");
        QVERIFY(TaggedSongs::mp3(first, QStringLiteral("Night Song"), QStringLiteral("Tarn Band"),
            QStringLiteral("Lake Album"), 2, picture));
        // A folder of its own keeps cover.jpg from lying beside the first song as well.
        const QString album = h.music + QStringLiteral("/album");
        QVERIFY(QDir().mkpath(album));
        QVERIFY(QFile::copy(picture, album + QStringLiteral("/cover.jpg")));
        const QString second = album + QStringLiteral("/second.mp3");
        QVERIFY(TaggedSongs::mp3(second, QStringLiteral("Day Song"), QStringLiteral("Other Band"),
            QStringLiteral("Shore Album")));
        // The order matters: the first song is current at the start, and "next" leads to the
        // second.
        writeBytes(h.list, PlaylistFormat::formatList({ first, second }));
        const QString cache = h.dir.path() + QStringLiteral("/cache");

        // One process object serves both runs, so start() may be called again only after stop()
        // has seen the program exit.
        QProcess program;
        const auto start = [&] {
            QProcessEnvironment env = h.environment();
            env.insert(QStringLiteral("DISPLAY"), m_x.display());
            env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(TARN_PLAYER_BINARY), {});
            QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
        };
        // Through the desktop's Quit: the orderly end, so the next start asks nothing.
        const auto stop = [&] {
            // playerctl has no quit command, so the MPRIS method is called directly. The reply is
            // ignored; the exit of the process is what counts.
            run(QStringLiteral("dbus-send"),
                { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.mpris.MediaPlayer2.tarnplayer"), QStringLiteral("/org/mpris/MediaPlayer2"),
                    QStringLiteral("org.mpris.MediaPlayer2.Quit") },
                h);
            QVERIFY(program.waitForFinished(60000));
        };
        const auto meta = [&](const char *key) {
            return playerctl({ QStringLiteral("metadata"), QLatin1String(key) }, h);
        };

        start();
        // This artist can appear only when the player is on the bus and has read the tags, so the
        // other tags are compared without polling.
        QTRY_COMPARE_WITH_TIMEOUT(meta("xesam:artist"), QStringLiteral("Tarn Band"), 120000);
        QCOMPARE(meta("xesam:title"), QStringLiteral("Night Song"));
        QCOMPARE(meta("xesam:album"), QStringLiteral("Lake Album"));
        QCOMPARE(meta("xesam:trackNumber"), QStringLiteral("2"));
        const QString art = meta("mpris:artUrl");
        QVERIFY2(art.startsWith(url(cache + QStringLiteral("/TarnPlayer/covers/"))), qPrintable(art));
        // The cover inside the song must come out in the cache byte for byte.
        QCOMPARE(readBytes(QUrl(art).toLocalFile()), readBytes(picture));
        // The window keeps the song's file name.
        QTRY_VERIFY_WITH_TIMEOUT(windowTitle(h).startsWith(QStringLiteral("Tarn Audio Player -- Rock --- first")), 30000);

        playerctl({ QStringLiteral("next") }, h);
        QTRY_COMPARE_WITH_TIMEOUT(meta("xesam:title"), QStringLiteral("Day Song"), 30000);
        // A cover beside the song is named where it lies, not as a copy in the cache.
        QTRY_COMPARE_WITH_TIMEOUT(meta("mpris:artUrl"), url(album + QStringLiteral("/cover.jpg")), 30000);
        QCOMPARE(meta("xesam:artist"), QStringLiteral("Other Band"));

        // A playlist opened from the desktop adds its entries, and the first one added plays.
        const QString mix = h.music + QStringLiteral("/mix.m3u8");
        // The entry is relative and must be resolved against the playlist's own folder, which
        // gives the path of the first song. The title expected below is the one from the tag,
        // "Night Song", not the longer text of the EXTINF line.
        writeBytes(mix, "#EXTM3U\n#EXTINF:3,Tarn Band - Night Song\nfirst.mp3\n");
        playerctl({ QStringLiteral("open"), url(mix) }, h);
        QTRY_COMPARE_WITH_TIMEOUT(meta("xesam:url"), url(first), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(meta("xesam:title"), QStringLiteral("Night Song"), 30000);

        // Compared as numbers, since playerctl prints a fixed count of decimals, such as
        // "1.000000".
        QCOMPARE(playerctl({ QStringLiteral("volume") }, h).toDouble(), 1.0);
        playerctl({ QStringLiteral("volume"), QStringLiteral("0.5") }, h);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({ QStringLiteral("volume") }, h).toDouble(), 0.5, 30000);
        // Checked while the player still runs, so the loudness must be stored when it changes, not
        // only at Quit.
        QCOMPARE(h.setting("Sound/Volume").toDouble(), 0.5);
        stop();
        // The first song stands twice: opening the playlist appends its entry even though the song
        // is already listed.
        QCOMPARE(h.listed(), QStringList({ first, second, first }));

        start();
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({ QStringLiteral("status") }, h), QStringLiteral("Stopped"), 120000);
        QCOMPARE(playerctl({ QStringLiteral("volume") }, h).toDouble(), 0.5);
        stop();
    }
};

TARN_TEST_MAIN(TestPlayerctlEndToEnd)
#include "tst_playerctl_e2e.moc"
