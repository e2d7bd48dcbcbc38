#include "support/TestMain.h"

#include "app/AppSettings.h"
#include "app/SettingsKeys.h"
#include "extras/About.h"
#include "extras/Extras.h"
#include "extras/Helper.h"
#include "extras/UpDater.h"
#include "extras/UpdateCheck.h"
#include "extras/VersionDate.h"
#include "platform/HttpAnswerReader.h"
#include "session/StartUp.h"
#include "support/CoreFixture.h"
#include "support/WindowWatchdog.h"
#include "window/MainFrm.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {
const QString Newer
    = QStringLiteral("You do not have the latest version.\r\n"
                     "Copy and paste the URL into your web browser to download the latest version.");
const QString NoConnection = QStringLiteral("Cannot connect to the internet.");
const QString Unreadable = QStringLiteral("The latest version published cannot be read as a version.");
const QString Address = QStringLiteral("https://downloads.example.org/tarn/setup.tar.gz");

// A certificate for 127.0.0.1 (valid 2000 to 2100) and its key, made for these tests alone.
const char TestCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBXTCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABOWgu0RpVYKElScI
LELUca/Lm3DFgijyxlrCKF2L4Ps6bCXX6ipxWmsOpYRxUWW5pEfmFd5ECBetriPb
nNHM8x+jQzBBMA8GA1UdEwEB/wQFMAMBAf8wDwYDVR0RBAgwBocEfwAAATAdBgNV
HQ4EFgQUovXaBqrTE9fx715pRam3cW6LxuIwCgYIKoZIzj0EAwIDSQAwRgIhAK83
1q7E2dGdEgzuJvEB8NB8k5ZVizeczkyKnNUY8UqfAiEA6+9R8T7SkNDHdTF1fi3K
1fHD4s5cPHct/1E3+j7PIX8=
-----END CERTIFICATE-----
)";
const char TestKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgeA/DPscgEnMKn9FW
mmWf4bCxN/rEyby3MagYRG46R22hRANCAATloLtEaVWChJUnCCxC1HGvy5twxYIo
8sZawihdi+D7Omwl1+oqcVprDqWEcVFluaRH5hXeRAgXra4j25zRzPMf
-----END PRIVATE KEY-----
)";

QSslConfiguration serverTls()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(QByteArray(TestCertificate)));
    tls.setPrivateKey(QSslKey(QByteArray(TestKey), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

// While it lives, the program trusts the test certificate as it trusts the system's.
struct TrustTestCertificate
{
    TrustTestCertificate()
    {
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(QSslCertificate(QByteArray(TestCertificate)));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustTestCertificate() { QSslConfiguration::setDefaultConfiguration(before); }
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
};

// A small HTTP server on 127.0.0.1: each path answers with its route, anything else with 404.
class HttpServer : public QObject
{
public:
    // What the server does for one path. hang wins over the other fields; trickle still sends the
    // status line and headers at once and slows down just the body.
    struct Route
    {
        QByteArray body;
        int status = 200;
        QByteArray redirectTo; // with status 302
        bool hang = false; // reads the request and never answers
        bool trickle = false; // answers one byte of the body every 50 ms
    };
    static Route ok(const QByteArray &body) { return { body, 200, {}, false, false }; }
    static Route hang() { return { {}, 200, {}, true, false }; }
    static Route trickling(const QByteArray &body) { return { body, 200, {}, false, true }; }
    static Route redirect(const QByteArray &to) { return { {}, 302, to, false, false }; }

    enum Scheme { Http, Https };

    explicit HttpServer(Scheme scheme = Http)
        : scheme(scheme)
    {
        if (scheme == Https) {
            auto *tls = new QSslServer(this);
            tls->setSslConfiguration(serverTls());
            server = tls;
        } else {
            server = new QTcpServer(this);
        }
        server->listen(QHostAddress::LocalHost);
        const auto accept = [this] {
            while (QTcpSocket *s = server->nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
        };
        // A secure connection is pending once its handshake is done.
        connect(server, &QTcpServer::newConnection, this, accept);
        connect(server, &QTcpServer::pendingConnectionAvailable, this, accept);
    }
    QString base() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/updates")
            .arg(QLatin1String(scheme == Https ? "https" : "http"))
            .arg(server->serverPort());
    }
    void route(const char *name, Route r) { routes.insert(QByteArray("/updates/") + name, r); }

    const Scheme scheme;
    QTcpServer *server;
    QHash<QByteArray, Route> routes;
    QList<QByteArray> requested;

private:
    // Collects a request until the blank line that ends its head, since readyRead may bring it in
    // pieces. The path is the second word of the request line: "GET /updates/marl.ver HTTP/1.1"
    // gives "/updates/marl.ver".
    void serve(QTcpSocket *s)
    {
        QByteArray &pending = buffers[s];
        pending += s->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QByteArray path = pending.split(' ').value(1);
        pending.clear();
        // Recorded before the route is looked up, so requests that end in a 404 or hang are
        // counted too. The tests that expect no requests rely on this.
        requested << path;
        const auto it = routes.constFind(path);
        if (it == routes.constEnd()) {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else if (it->hang) {
            // The socket stays open without a byte sent, so nothing but the client's own time
            // limit ends the fetch.
            return;
        } else {
            // Content-Length states the whole body even when it trickles, so the client knows that
            // the bytes received so far are not the full answer.
            QByteArray head = "HTTP/1.1 " + QByteArray::number(it->status) + " X\r\nContent-Length: "
                + QByteArray::number(it->body.size()) + "\r\nConnection: close\r\n";
            if (!it->redirectTo.isEmpty())
                head += "Location: " + it->redirectTo + "\r\n";
            if (it->trickle) {
                s->write(head + "\r\n");
                // The timer is a child of the socket and ends with it. The lambda keeps its own
                // copy of the body and its own position, so connections trickle independently of
                // each other.
                auto *drip = new QTimer(s);
                connect(drip, &QTimer::timeout, s, [s, body = it->body, sent = 0]() mutable {
                    if (sent < body.size())
                        s->write(body.mid(sent++, 1));
                });
                drip->start(50);
                return;
            }
            s->write(head + "\r\n" + it->body);
        }
        // Closes after the bytes already written have gone out, so the answer is not cut short.
        s->disconnectFromHost();
    }
    // The unfinished request head of each socket, emptied once the head is complete.
    QHash<QTcpSocket *, QByteArray> buffers;
};

struct Fixture : CoreFixture
{
    HttpServer http;
    void setLocation(const QString &url)
    {
        core.appSettings->write(Keys::UpdateUrl.section, Keys::UpdateUrl.key, url);
    }
    // Gives the dialogs shown so far, oldest first, as "title|text". msg() builds the expected
    // side in the same form, so the two must change together.
    QStringList messages() const
    {
        QStringList m;
        for (const auto &s : dialogs.shown())
            m << s.title + QLatin1Char('|') + s.text;
        return m;
    }
};

QString msg(const char *title, const QString &text)
{
    return QLatin1String(title) + QLatin1Char('|') + text;
}

// Moves the fake clock on while start-up waits, as real time would.
struct ClockDriver
{
    explicit ClockDriver(FakeClock &clock)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&clock] { clock.advance(0.5); });
        timer.start();
    }
    QTimer timer;
};

// Presses "Check For Update" and waits for the check to end.
void runCheck(UpDater &w)
{
    // The spy must exist before the click: a check without a usable location can finish inside
    // mouseClick, and its signal would be missed.
    QSignalSpy done(&w.check(), &UpdateCheck::finished);
    QTest::mouseClick(w.checkButton, Qt::LeftButton);
    // A check that asks nothing ends at once.
    QVERIFY(!done.isEmpty() || done.wait(20000));
}
} // namespace

// Lets a Route be a test data column. The macro specialises a Qt template and has to stand at
// global scope, so the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(HttpServer::Route)

namespace {
// A server on 127.0.0.1 that never finishes an answer. It runs on a thread of its own, so that
// the test's window thread is the program's alone, and notes when each connection came and went.
class HostileServer
{
public:
    enum Mode {
        EndlessHead, // a short header line every 10 ms
        ManyHeaders, // 4000 header lines at once, then silence
        SilentHandshake, // reads the greeting and says nothing
        EndlessLine, // one header line that never ends, as fast as it is read
        HeadersWithoutEnd, // short header lines without end, as fast as they are read
    };
    struct Connection
    {
        qint64 acceptedMs = -1;
        qint64 closedMs = -1; // -1: still open
    };

    explicit HostileServer(Mode mode)
    {
        m_clock.start();
        m_home = new QObject;
        m_home->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_home, &QObject::deleteLater);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_home, [this, mode] { listen(mode); }, Qt::BlockingQueuedConnection);
    }
    ~HostileServer()
    {
        m_thread.quit();
        m_thread.wait();
    }

    QString base(const char *scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/updates").arg(QLatin1String(scheme)).arg(m_port);
    }
    QList<Connection> connections() const
    {
        QMutexLocker lock(&m_mutex);
        return m_connections;
    }
    int open() const
    {
        const QList<Connection> all = connections();
        return int(std::count_if(all.begin(), all.end(), [](const Connection &c) { return c.closedMs < 0; }));
    }

private:
    void listen(Mode mode)
    {
        auto *server = new QTcpServer(m_home);
        server->listen(QHostAddress::LocalHost);
        m_port = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, m_home, [this, server, mode] {
            while (QTcpSocket *s = server->nextPendingConnection())
                serve(s, mode);
        });
    }

    void serve(QTcpSocket *s, Mode mode)
    {
        qsizetype index;
        {
            QMutexLocker lock(&m_mutex);
            index = m_connections.size();
            m_connections.append({ m_clock.elapsed(), -1 });
        }
        const auto closed = [this, index] {
            QMutexLocker lock(&m_mutex);
            if (m_connections[index].closedMs < 0)
                m_connections[index].closedMs = m_clock.elapsed();
        };
        QObject::connect(s, &QTcpSocket::disconnected, m_home, closed);
        QObject::connect(s, &QTcpSocket::errorOccurred, m_home, closed);
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        switch (mode) {
        case EndlessHead: {
            s->write("HTTP/1.1 200 OK\r\n");
            auto *more = new QTimer(s);
            QObject::connect(more, &QTimer::timeout, s,
                [s, n = 0]() mutable { s->write("X-More-" + QByteArray::number(n++) + ": yes\r\n"); });
            more->start(10);
            break;
        }
        case ManyHeaders: {
            QByteArray head = "HTTP/1.1 200 OK\r\n";
            for (int i = 0; i < 4000; ++i)
                head += "X-Header-" + QByteArray::number(i) + ": yes\r\n";
            s->write(head);
            break;
        }
        case SilentHandshake:
            break;
        case EndlessLine:
            s->write("HTTP/1.1 200 OK\r\nX-Endless: ");
            pump(s, QByteArray(16 * 1024, 'a'));
            break;
        case HeadersWithoutEnd: {
            s->write("HTTP/1.1 200 OK\r\n");
            QByteArray lines;
            for (int i = 0; lines.size() < 16 * 1024; ++i)
                lines += "X-Header-" + QByteArray::number(i) + ": yes\r\n";
            pump(s, lines);
            break;
        }
        }
    }

    // Sends piece after piece for as long as the other end reads, holding little unsent.
    static void pump(QTcpSocket *s, const QByteArray &piece)
    {
        const auto more = [s, piece] {
            while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * piece.size())
                s->write(piece);
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
        more();
    }

    QThread m_thread;
    QObject *m_home; // on m_thread, with the server and its connections
    quint16 m_port = 0;
    QElapsedTimer m_clock;
    mutable QMutex m_mutex;
    QList<Connection> m_connections;
};

// The most memory the process held at once while it lived, in KB, sampled every 5 ms on a thread
// of its own (the window's thread of a program that waits is the one that cannot sample).
class PeakResident
{
public:
    PeakResident()
        : m_sampler([this] {
            while (!m_stop) {
                m_peakKb = qMax(m_peakKb.load(), residentKb());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~PeakResident() { stop(); }
    qint64 stop()
    {
        if (m_sampler.joinable()) {
            m_stop = true;
            m_sampler.join();
            m_peakKb = qMax(m_peakKb.load(), residentKb());
        }
        return m_peakKb;
    }

    static qint64 residentKb()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_peakKb = 0;
    std::thread m_sampler;
};
} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void versionDate_data();
    void versionDate();
    void publishedVersion_data();
    void publishedVersion();
    void timeOutSkipsItsStep_data();
    void timeOutSkipsItsStep();
    void refusedConnection();
    void busyGuard();
    void abortedFetchLetsGo_data();
    void abortedFetchLetsGo();
    void droppedCheckLetsGo();
    void answerForms_data();
    void answerForms();
    void https_data();
    void https();
    void redirectLoopStops();
    void locationSetting_data();
    void locationSetting();
    void automaticCheck_data();
    void automaticCheck();
    void startUp_data();
    void startUp();
    void helpMenu();
};

void TestUpdateCheck::versionDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date"); // invalid: cannot be read
    QTest::newRow("ours") << "20.01.03" << QDate(2003, 1, 20);
    QTest::newRow("four-digit year") << "21.01.2003" << QDate(2003, 1, 21);
    QTest::newRow("other separators") << "01-02/03" << QDate(2003, 2, 1);
    // Two-digit years turn over between 29 and 30: "29" is read as 2029 and "30" as 1930.
    QTest::newRow("last year of 2000s") << "15.12.29" << QDate(2029, 12, 15);
    QTest::newRow("first year of 1900s") << "15.12.30" << QDate(1930, 12, 15);
    QTest::newRow("leap day") << "29.02.04" << QDate(2004, 2, 29);
    QTest::newRow("no leap day") << "29.02.03" << QDate();
    QTest::newRow("month 13") << "20.13.03" << QDate();
    QTest::newRow("month 0") << "20.00.03" << QDate();
    QTest::newRow("day 0") << "00.01.03" << QDate();
    QTest::newRow("day 32") << "32.01.03" << QDate();
    // The second character is a capital letter O, not a zero.
    QTest::newRow("letters") << "2O.01.03" << QDate();
    QTest::newRow("sign") << "+1.01.03" << QDate();
    // The text must match as a whole; not even a line break at the end is forgiven.
    QTest::newRow("line break at the end") << "21.01.03\n" << QDate();
    QTest::newRow("CR LF at the end") << "21.01.03\r\n" << QDate();
    QTest::newRow("too short") << "21.01.3" << QDate();
    QTest::newRow("empty") << "" << QDate();
    QTest::newRow("page") << "<html>" << QDate();
}

void TestUpdateCheck::versionDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    // value_or turns "no value" into an invalid QDate, so unreadable rows can be compared with the
    // invalid date in their column.
    const std::optional<QDate> read = VersionDate::read(text);
    QCOMPARE(read.value_or(QDate()), date);
    QCOMPARE(VersionDate::isNewer(text).has_value(), date.isValid());
    // The program's own version is 20.01.03. The comparison is strict, so that same date does not
    // count as newer.
    if (date.isValid())
        QCOMPARE(*VersionDate::isNewer(text), date > QDate(2003, 1, 20));
}

void TestUpdateCheck::publishedVersion_data()
{
    QTest::addColumn<QByteArray>("version"); // empty: no such file
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("shown");
    const QByteArray addr = Address.toUtf8();
    const QStringList newer = { msg(":)", Newer) };
    QTest::newRow("newer") << QByteArray("21.01.03") << addr << newer << true;
    QTest::newRow("same") << QByteArray("20.01.03") << addr << QStringList() << false;
    QTest::newRow("older") << QByteArray("15.12.02") << addr << QStringList() << false;
    QTest::newRow("four-digit year") << QByteArray("21.01.2003") << addr << newer << true;
    // As text "01.02.03" sorts before "20.01.03", but 1 February 2003 is the later day. The next
    // row is the reverse: "25.12.02" sorts after it but is the earlier day.
    QTest::newRow("dates, not texts: newer") << QByteArray("01.02.03") << addr << newer << true;
    QTest::newRow("dates, not texts: older") << QByteArray("25.12.02") << addr << QStringList() << false;
    QTest::newRow("month 13") << QByteArray("20.13.03") << addr << QStringList { msg(":(", Unreadable) }
                              << false;
    QTest::newRow("line break") << QByteArray("21.01.03\r\n") << addr << QStringList { msg(":(", Unreadable) }
                                << false;
    // An empty column registers no route, so the server answers that file with a 404.
    QTest::newRow("no version file") << QByteArray() << addr << QStringList { msg(":(", NoConnection) }
                                     << false;
    QTest::newRow("no location file")
        << QByteArray("21.01.03") << QByteArray() << QStringList { msg(":(", NoConnection) } << false;
    // The address is fetched text and has to appear with its tags visible; the version alone
    // decides the message.
    QTest::newRow("rich text shown as it is")
        << QByteArray("21.01.03") << QByteArray("<a href=\"file:///bin/sh\">click</a>") << newer << true;
    // One byte above the limit, so this row fails if the limit is off by one. It has its own
    // message, different from a failed connection.
    QTest::newRow("version too long")
        << QByteArray(UpdateCheck::MaxBytes + 1, '1') << addr
        << QStringList { msg(":(", QStringLiteral("The update location did not answer with a version.")) }
        << false;
}

void TestUpdateCheck::publishedVersion()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, location);
    QFETCH(QStringList, messages);
    QFETCH(bool, shown);
    Fixture f;
    if (!version.isEmpty())
        f.http.route("marl.ver", HttpServer::ok(version));
    if (!location.isEmpty())
        f.http.route("marl.loc", HttpServer::ok(location));
    f.setLocation(f.http.base());
    UpDater w(f.core.dialogs,
        [&f] { return f.core.appSettings->read(Keys::UpdateUrl.section, Keys::UpdateUrl.key, ""); });
    QCOMPARE(w.yourVersionField->text(), QStringLiteral("20.01.03"));
    runCheck(w);
    QCOMPARE(f.messages(), messages);
    QCOMPARE(w.isVisible(), shown);
    // The request list and the fields are compared just for versions within the limit.
    if (version.size() <= UpdateCheck::MaxBytes) {
        // Both files are asked for in this order even when the version file is missing, is
        // unreadable or is no newer than the program.
        QCOMPARE(f.http.requested, (QList<QByteArray> { "/updates/marl.ver", "/updates/marl.loc" }));
        QCOMPARE(w.latestVersionField->text(), QString::fromUtf8(version));
        // A location answered with a 404 leaves the box empty, unlike one that times out, which
        // keeps the progress text (see timeOutSkipsItsStep_data).
        QCOMPARE(w.urlBox->text(), QString::fromUtf8(location));
    }
    // Fetched text is never taken for markup or a link.
    QCOMPARE(w.latestVersionField->textFormat(), Qt::PlainText);
    QVERIFY(!w.latestVersionField->openExternalLinks());
}

void TestUpdateCheck::timeOutSkipsItsStep_data()
{
    QTest::addColumn<HttpServer::Route>("version");
    QTest::addColumn<HttpServer::Route>("location");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("messages");
    // The version label was emptied before its fetch; the box keeps its progress text, which
    // counts as an address.
    const auto address = HttpServer::ok(Address.toUtf8());
    // The version fetch gives up, yet the location is still fetched and shown. With the label
    // empty the check reports no connection.
    QTest::newRow("version") << HttpServer::hang() << address << QString() << Address
                             << QStringList { msg(":(", NoConnection) };
    // The time is for the whole fetch, not for each silence.
    QTest::newRow("version trickles") << HttpServer::trickling(QByteArray(200, '1')) << address << QString()
                                      << Address << QStringList { msg(":(", NoConnection) };
    // The version did arrive and is newer, and the box is not empty because of its progress text,
    // so the check still reports a newer version.
    QTest::newRow("location") << HttpServer::ok("21.01.03") << HttpServer::hang()
                              << QStringLiteral("21.01.03")
                              << QStringLiteral("Checking For Update - Location")
                              << QStringList { msg(":)", Newer) };
}

void TestUpdateCheck::timeOutSkipsItsStep()
{
    QFETCH(HttpServer::Route, version);
    QFETCH(HttpServer::Route, location);
    QFETCH(QString, label);
    QFETCH(QString, box);
    QFETCH(QStringList, messages);
    Fixture f;
    f.http.route("marl.ver", version);
    f.http.route("marl.loc", location);
    f.setLocation(f.http.base());
    UpDater w(f.core.dialogs, [&f] { return f.http.base(); });
    w.check().setTimeoutMs(300);
    runCheck(w);
    QCOMPARE(w.latestVersionField->text(), label);
    QCOMPARE(w.urlBox->text(), box);
    QCOMPARE(f.messages(), messages);
    // A time-out ends one step, not the check: both files are asked for in every row.
    QCOMPARE(f.http.requested.size(), 2);
}

void TestUpdateCheck::refusedConnection()
{
    Fixture f;
    // Listening first gets a port number that is free; after close() nothing listens there, so the
    // connection is refused at once instead of timing out.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    UpDater w(f.core.dialogs, [url] { return url; });
    runCheck(w);
    // Both fetches fail, but the user gets a single message.
    QCOMPARE(f.messages(), QStringList { msg(":(", NoConnection) });
    QVERIFY(!w.isVisible());
}

void TestUpdateCheck::busyGuard()
{
    Fixture f;
    f.http.route("marl.ver", HttpServer::hang());
    f.http.route("marl.loc", HttpServer::hang());
    UpDater w(f.core.dialogs, [&f] { return f.http.base(); });
    w.check().setTimeoutMs(1500);
    QSignalSpy done(&w.check(), &UpdateCheck::finished);
    QTest::mouseClick(w.checkButton, Qt::LeftButton);
    QTRY_COMPARE(f.http.requested.size(), 1);
    QVERIFY(w.check().busy());
    QTest::mouseClick(w.checkButton, Qt::LeftButton);
    w.checkForUpdate();
    QVERIFY(done.wait(20000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(f.http.requested, (QList<QByteArray> { "/updates/marl.ver", "/updates/marl.loc" }));
    QCOMPARE(f.messages(), QStringList { msg(":(", NoConnection) });
}

// A fetch given up (its time ran out, or the server sent what no answer is) closes its
// connection at once, not when the program ends, and never holds the window's thread, however
// fast the server sends: a head over its bound ends the fetch as one that failed.
void TestUpdateCheck::abortedFetchLetsGo_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("endless head") << int(HostileServer::EndlessHead) << QStringLiteral("http");
    QTest::newRow("4000 headers") << int(HostileServer::ManyHeaders) << QStringLiteral("http");
    QTest::newRow("handshake that stalls") << int(HostileServer::SilentHandshake) << QStringLiteral("https");
    QTest::newRow("endless header line, fast") << int(HostileServer::EndlessLine) << QStringLiteral("http");
    QTest::newRow("headers without end, fast")
        << int(HostileServer::HeadersWithoutEnd) << QStringLiteral("http");
}

void TestUpdateCheck::abortedFetchLetsGo()
{
    QFETCH(int, mode);
    QFETCH(QString, scheme);
    constexpr int TimeoutMs = 1500;
    Fixture f;

    // The plain case first, over the same scheme: the memory a check takes that ends well.
    TrustTestCertificate trust;
    HttpServer plain(scheme == QLatin1String("https") ? HttpServer::Https : HttpServer::Http);
    plain.route("marl.ver", HttpServer::ok("20.01.03"));
    plain.route("marl.loc", HttpServer::ok(Address.toUtf8()));
    qint64 plainKb;
    {
        UpdateCheck check(f.dialogs, [&] { return plain.base(); });
        QSignalSpy done(&check, &UpdateCheck::finished);
        PeakResident peak;
        check.checkForUpdate();
        QVERIFY(done.wait(30000));
        plainKb = peak.stop();
        QCOMPARE(check.versionText(), QStringLiteral("20.01.03"));
        QVERIFY(f.messages().isEmpty());
    }

    HostileServer server { HostileServer::Mode(mode) };
    const QString base = server.base(qPrintable(scheme));
    UpdateCheck check(f.dialogs, [&] { return base; });
    check.setTimeoutMs(TimeoutMs);
    QSignalSpy done(&check, &UpdateCheck::finished);
    WindowWatchdog watch;
    PeakResident peak;
    QElapsedTimer took;
    took.start();
    check.checkForUpdate();
    QVERIFY(done.wait(60000));
    const qint64 tookMs = took.elapsed();
    // Both connections close within a second of the time-out, or sooner; an abandoned one stays
    // open until the server goes.
    (void)QTest::qWaitFor([&] { return server.open() == 0; }, 2000);
    const qint64 grownKb = peak.stop() - plainKb;

    QStringList open;
    for (const HostileServer::Connection &c : server.connections())
        open << (c.closedMs < 0 ? QStringLiteral("never") : QString::number(c.closedMs - c.acceptedMs));
    qInfo("check took %lld ms; connections closed after %s ms; window's thread's largest gap %lld ms; memory "
          "%+lld KB over the plain case",
        tookMs, qPrintable(open.join(QLatin1String(", "))), watch.largestGapMs(), grownKb);

    QCOMPARE(f.messages(), QStringList { msg(":(", NoConnection) });
    QCOMPARE(server.connections().size(), 2);
    for (const HostileServer::Connection &c : server.connections()) {
        QVERIFY(c.closedMs >= 0);
        QVERIFY(c.closedMs - c.acceptedMs <= TimeoutMs + 1000);
    }
    QVERIFY(tookMs <= 2 * (TimeoutMs + 1000));
    VERIFY_WINDOW_ANSWERED(watch, 100);
#ifndef __SANITIZE_ADDRESS__
    // (The address sanitizer keeps freed memory aside: there the process grows with the time a
    // check takes, not with what it holds.)
    QVERIFY2(grownKb <= 10 * 1024, qPrintable(QStringLiteral("%1 KB more than the plain case").arg(grownKb)));
#endif
}

// A check dropped while it fetches (its window closed) closes its connection at once, without
// waiting for it.
void TestUpdateCheck::droppedCheckLetsGo()
{
    Fixture f;
    HostileServer server { HostileServer::EndlessHead };
    const QString base = server.base("http");
    auto check = std::make_unique<UpdateCheck>(f.dialogs, [&] { return base; });
    check->checkForUpdate();
    QTRY_COMPARE(server.connections().size(), 1);
    QTest::qWait(200);
    QCOMPARE(server.open(), 1);
    WindowWatchdog watch;
    QElapsedTimer since;
    since.start();
    check.reset();
    QTRY_COMPARE_WITH_TIMEOUT(server.open(), 0, 5000);
    QVERIFY(since.elapsed() <= 1000);
    QTest::qWait(200);
    VERIFY_WINDOW_ANSWERED(watch, 100);
    QVERIFY(f.messages().isEmpty());
}

// What a server may answer besides a plain answer of a stated length, and how the check takes it.
void TestUpdateCheck::answerForms_data()
{
    QTest::addColumn<QByteArray>("answer"); // to every request; the server closes after it
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("messages");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QStringList newer { msg(":)", Newer) };
    const QStringList none { msg(":(", NoConnection) };
    QTest::newRow("chunked") << ok + "Transfer-Encoding: chunked\r\n\r\n3\r\n21.\r\n5\r\n01.03\r\n0\r\n\r\n"
                             << QStringLiteral("21.01.03") << newer;
    QTest::newRow("no length, ends at the close")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n21.01.03") << QStringLiteral("21.01.03") << newer;
    QTest::newRow("interim answer first")
        << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 8\r\n\r\n21.01.03"
        << QStringLiteral("21.01.03") << newer;
    QByteArray filler;
    for (int i = 0; filler.size() < HttpAnswerReader::HeadBytes - 1000; ++i)
        filler += "X-Header-" + QByteArray::number(i) + ": yes\r\n";
    QTest::newRow("long head within its bound")
        << ok + filler + "Content-Length: 8\r\n\r\n21.01.03" << QStringLiteral("21.01.03") << newer;
    QTest::newRow("head over its bound")
        << ok + filler + filler + "Content-Length: 8\r\n\r\n21.01.03" << QString() << none;
    QTest::newRow("cut off before its length") << ok + "Content-Length: 8\r\n\r\n21.01" << QString() << none;
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << QString() << none;
    QTest::newRow("length over the bound")
        << ok + "Content-Length: " + QByteArray::number(UpdateCheck::MaxBytes + 1) + "\r\n\r\n21.01.03"
        << QString()
        << QStringList { msg(":(", QStringLiteral("The update location did not answer with a version.")) };
}

void TestUpdateCheck::answerForms()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, version);
    QFETCH(QStringList, messages);
    Fixture f;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, this, [&server, answer] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, s, [s, answer] {
                s->readAll();
                s->write(answer);
                s->disconnectFromHost();
            });
        }
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1/updates").arg(server.serverPort());
    UpdateCheck check(f.dialogs, [&] { return base; });
    QSignalSpy done(&check, &UpdateCheck::finished);
    check.checkForUpdate();
    QVERIFY(done.wait(30000));
    QCOMPARE(check.versionText(), version);
    QCOMPARE(f.messages(), messages);
}

// https is checked as a browser would: a certificate the system does not trust is no connection.
void TestUpdateCheck::https_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("trusted certificate") << true;
    QTest::newRow("untrusted certificate") << false;
}

void TestUpdateCheck::https()
{
    QFETCH(bool, trusted);
    Fixture f;
    std::optional<TrustTestCertificate> trust;
    if (trusted)
        trust.emplace();
    HttpServer secure(HttpServer::Https);
    secure.route("marl.ver", HttpServer::ok("21.01.03"));
    secure.route("marl.loc", HttpServer::ok(Address.toUtf8()));
    UpDater w(f.core.dialogs, [&] { return secure.base(); });
    runCheck(w);
    if (trusted) {
        QCOMPARE(f.messages(), QStringList { msg(":)", Newer) });
        QCOMPARE(w.latestVersionField->text(), QStringLiteral("21.01.03"));
        QCOMPARE(w.urlBox->text(), Address);
    } else {
        QCOMPARE(f.messages(), QStringList { msg(":(", NoConnection) });
        QVERIFY(w.latestVersionField->text().isEmpty());
    }
}

// A redirect loop ends after MaxRedirects hops: each document is asked for at most once more.
void TestUpdateCheck::redirectLoopStops()
{
    Fixture f;
    f.http.route("marl.ver", HttpServer::redirect("/updates/marl.ver"));
    f.http.route("marl.loc", HttpServer::redirect("/updates/marl.loc"));
    UpdateCheck check(f.dialogs, [&f] { return f.http.base(); });
    QSignalSpy done(&check, &UpdateCheck::finished);
    check.checkForUpdate();
    QVERIFY(done.wait(30000));
    QCOMPARE(f.messages(), QStringList { msg(":(", NoConnection) });
    QCOMPARE(f.http.requested.count("/updates/marl.ver"), UpdateCheck::MaxRedirects + 1);
    QCOMPARE(f.http.requested.count("/updates/marl.loc"), UpdateCheck::MaxRedirects + 1);
}

void TestUpdateCheck::locationSetting_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    const QString none
        = QStringLiteral("No update location is set.\r\nPut the address of the update folder under "
                         "\"Url\" in the section [Update] of the settings file TarnPlayer.ini.");
    const QString notWeb = QStringLiteral("The update location is not an http or https address.");
    QTest::newRow("none") << QString() << none;
    // A location of nothing but spaces counts as not set, so it gets the same message as an empty
    // one.
    QTest::newRow("blank") << QStringLiteral("  ") << none;
    QTest::newRow("file") << QStringLiteral("file:///etc/") << notWeb;
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/") << notWeb;
    QTest::newRow("relative") << QStringLiteral("updates/") << notWeb;
    // A location's redirect to anything but http or https is refused, as nothing was fetched.
    QTest::newRow("redirect to a file") << QStringLiteral("redirect:file:///etc/hostname") << NoConnection;
    // A redirect within http is followed.
    QTest::newRow("redirect within http") << QStringLiteral("redirect:/elsewhere/marl.ver") << QString();
}

void TestUpdateCheck::locationSetting()
{
    QFETCH(QString, url);
    QFETCH(QString, message);
    Fixture f;
    f.http.route("marl.loc", HttpServer::ok(Address.toUtf8()));
    // Inserted directly, because route() would put "/updates/" in front of the path.
    f.http.routes.insert("/elsewhere/marl.ver", HttpServer::ok("15.12.02"));
    if (url.startsWith(QLatin1String("redirect:"))) {
        // "redirect:" has nine characters, so mid(9) leaves the target. The setting itself becomes
        // the server's ordinary address.
        f.http.route("marl.ver", HttpServer::redirect(url.mid(9).toUtf8()));
        url = f.http.base() + QLatin1Char('/');
    }
    f.setLocation(url);
    UpDater w(f.core.dialogs, [&f] {
        return f.core.appSettings->read(
            Keys::UpdateUrl.section, Keys::UpdateUrl.key, Keys::UpdateUrl.defaultText);
    });
    runCheck(w);
    QCOMPARE(f.messages(), message.isEmpty() ? QStringList() : QStringList { msg(":(", message) });
    // A missing or refused location must be turned down before any request is sent. The redirect
    // rows were changed to an http address above and are not held to this.
    if (!url.startsWith(QLatin1String("http")))
        QCOMPARE(f.http.requested.size(), 0);
    // Proves that the version came from the redirect's target. It is older than the program's own,
    // so no message is expected.
    if (QTest::currentDataTag() == QLatin1String("redirect within http"))
        QCOMPARE(w.latestVersionField->text(), QStringLiteral("15.12.02"));
}

void TestUpdateCheck::automaticCheck_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("locationSet");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("shown");
    QTest::newRow("newer") << QByteArray("21.01.03") << true << QStringList { msg(":)", Newer) } << true;
    QTest::newRow("same") << QByteArray("20.01.03") << true << QStringList() << false;
    QTest::newRow("older") << QByteArray("15.12.02") << true << QStringList() << false;
    QTest::newRow("no connection") << QByteArray() << true << QStringList { msg(":(", NoConnection) }
                                   << false;
    // Unlike a check started by the button, the automatic one says nothing when no location is set
    // and does not even create the window.
    QTest::newRow("no location set") << QByteArray("21.01.03") << false << QStringList() << false;
}

void TestUpdateCheck::automaticCheck()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, locationSet);
    QFETCH(QStringList, messages);
    QFETCH(bool, shown);
    Fixture f;
    if (!version.isEmpty())
        f.http.route("marl.ver", HttpServer::ok(version));
    f.http.route("marl.loc", HttpServer::ok(Address.toUtf8()));
    if (locationSet)
        f.setLocation(f.http.base());
    MainFrm main(f.core);
    Extras &extras = *main.extras;

    // While start-up runs, the check only waits, without waking the program meanwhile.
    f.core.state.startingUp = true;
    f.core.ui.enableUpdateTimer();
    QTest::qWait(100);
    QVERIFY(!extras.UpdateTimer.isActive());
    QVERIFY(f.http.requested.isEmpty());
    QVERIFY(!extras.upDater());

    f.core.state.startingUp = false;
    f.core.ui.startUpEnded();
    QTRY_VERIFY(!extras.UpdateTimer.isActive());
    if (!locationSet) {
        QTest::qWait(200);
        QVERIFY(f.http.requested.isEmpty());
        QVERIFY(!extras.upDater());
        QVERIFY(f.dialogs.shown().isEmpty());
        return;
    }
    QVERIFY(extras.upDater());
    QTRY_VERIFY_WITH_TIMEOUT(!extras.upDater()->check().busy() && f.http.requested.size() == 2, 20000);
    QTRY_COMPARE(f.messages(), messages);
    QCOMPARE(extras.upDater()->isVisible(), shown);
    // It ran once.
    QTest::qWait(100);
    QCOMPARE(f.http.requested.size(), 2);

    // The Help menu shows the same window, with what the check fetched.
    main.extras->showUpDater();
    QVERIFY(extras.upDater()->isVisible());
    QCOMPARE(extras.upDater()->latestVersionField->text(), QString::fromUtf8(version));
    QCOMPARE(extras.upDater()->urlBox->text(), Address);
    QCOMPARE(f.http.requested.size(), 2);
}

void TestUpdateCheck::startUp_data()
{
    QTest::addColumn<QString>("automatic");
    QTest::addColumn<bool>("checks");
    QTest::newRow("on by default") << QString() << true;
    QTest::newRow("on") << QStringLiteral("True") << true;
    QTest::newRow("off") << QStringLiteral("False") << false;
}

void TestUpdateCheck::startUp()
{
    QFETCH(QString, automatic);
    QFETCH(bool, checks);
    Fixture f;
    f.http.route("marl.ver", HttpServer::ok("21.01.03"));
    f.http.route("marl.loc", HttpServer::ok(Address.toUtf8()));
    f.setLocation(f.http.base());
    if (!automatic.isEmpty())
        f.settings.writeSetting("Update", "Auto", automatic);
    MainFrm main(f.core);
    // No list yet: start-up would open the Open window; only whether it shows matters here.
    bool opener = false;
    f.core.ui.showOpener = [&opener](bool) { opener = true; };
    f.core.ui.openerShowing = [&opener] { return opener; };
    qsizetype askedBeforeSplashClosed = -1;
    f.core.ui.closeSplash = [&] { askedBeforeSplashClosed = f.http.requested.size(); };
    ClockDriver drive(f.clock);
    f.core.startUp->run({});
    QCOMPARE(main.SubHlp[6]->isChecked(), checks);
    // Nothing is asked while start-up runs.
    QCOMPARE(askedBeforeSplashClosed, 0);
    if (checks) {
        QTRY_VERIFY_WITH_TIMEOUT(f.messages().contains(msg(":)", Newer)), 20000);
        QVERIFY(main.extras->upDater()->isVisible());
        QCOMPARE(main.extras->upDater()->latestVersionField->text(), QStringLiteral("21.01.03"));
    } else {
        QTest::qWait(300);
        QVERIFY(!main.extras->UpdateTimer.isActive());
        QVERIFY(!main.extras->upDater());
        QVERIFY(!f.messages().contains(msg(":)", Newer)));
    }
    QCOMPARE(f.http.requested.size(), checks ? 2 : 0);
}

void TestUpdateCheck::helpMenu()
{
    Fixture f;
    f.setLocation(f.http.base());
    MainFrm main(f.core);
    Extras &extras = *main.extras;

    // "Check for update" shows the window and asks nothing until its button is pressed.
    main.SubHlp[3]->trigger();
    QVERIFY(extras.upDater() && extras.upDater()->isVisible());
    QCOMPARE(extras.upDater()->yourVersionField->text(), QStringLiteral("20.01.03"));
    QVERIFY(extras.upDater()->latestVersionField->text().isEmpty());
    QVERIFY(extras.upDater()->urlBox->text().isEmpty());
    QTest::qWait(50);
    QVERIFY(f.http.requested.isEmpty());

    // "Close" destroys it; the next one is new and empty.
    QPointer<UpDater> first = extras.upDater();
    QTest::mouseClick(first->closeButton, Qt::LeftButton);
    QTRY_VERIFY(!first);
    main.SubHlp[3]->trigger();
    QVERIFY(extras.upDater() && extras.upDater()->isVisible());

    // The automatic check's item turns the flag over, and its check mark follows.
    QVERIFY(f.core.state.autoUpdateCheck);
    main.SubHlp[6]->trigger();
    QVERIFY(!f.core.state.autoUpdateCheck);
    QVERIFY(!main.SubHlp[6]->isChecked());
    main.SubHlp[6]->trigger();
    QVERIFY(f.core.state.autoUpdateCheck);
    QVERIFY(main.SubHlp[6]->isChecked());

    main.SubHlp[0]->trigger();
    QVERIFY(extras.helper() && extras.helper()->isVisible());
    main.SubHlp[1]->trigger();
    QVERIFY(extras.about() && extras.about()->isVisible());
}

TARN_TEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
