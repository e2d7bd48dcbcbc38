#include "support/TestMain.h"

#include "ProgramHome.h"
#include "support/SessionBus.h"

#include <QUrl>

// The real program on a real X server (Xvfb) and a session bus of the test's own, driven by the
// desktop's command-line remote control as media keys and panel widgets would drive it.
namespace {

// An X server that picks a free display itself.
class Xvfb
{
public:
    ~Xvfb()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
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
        while (!m_server.canReadLine() && t.elapsed() < 30000 && m_server.state() == QProcess::Running)
            m_server.waitForReadyRead(1000);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty())
            return false;
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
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
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return QStringLiteral("<timed out>");
        }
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
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TARN_PLAYER_BINARY), {});
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));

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
        QCOMPARE(playerctl({ QStringLiteral("status") }, h), QStringLiteral("Playing"));

        program.terminate();
        if (!program.waitForFinished(30000))
            program.kill();
        program.waitForFinished(10000);
    }
};

TARN_TEST_MAIN(TestPlayerctlEndToEnd)
#include "tst_playerctl_e2e.moc"
