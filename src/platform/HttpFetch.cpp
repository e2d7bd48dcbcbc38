#include "platform/HttpFetch.h"

#include "platform/HttpAnswerReader.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {
// What the socket holds unread at most: the answer is read in pieces of this size.
constexpr qint64 ReadPiece = 16 * 1024;

// The fetch itself, on its thread: it and everything under it are deleted there once the thread
// has finished, which closes the connection if ending the fetch has not already.
class Transfer : public QObject
{
public:
    Transfer(
        const QUrl &url, QDeadlineTimer deadline, qint64 bodyBytes, std::shared_ptr<HttpFetch::Answer> answer)
        : m_url(url)
        , m_deadline(deadline)
        , m_reader(bodyBytes)
        , m_answer(std::move(answer))
    {
    }

    void begin()
    {
        if (m_deadline.hasExpired()) {
            end(HttpFetch::Outcome::TimedOut);
            return;
        }
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] { end(HttpFetch::Outcome::TimedOut); });
        timer->start(std::chrono::milliseconds(m_deadline.remainingTime()));

        const bool secure = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        const QString host = m_url.host(QUrl::FullyEncoded);
        const quint16 port = quint16(m_url.port(secure ? 443 : 80));
        if (secure) {
            if (!QSslSocket::supportsSsl()) {
                end(HttpFetch::Outcome::Failed);
                return;
            }
            auto *socket = new QSslSocket(this);
            m_socket = socket;
            connect(socket, &QSslSocket::encrypted, this, &Transfer::sendRequest);
        } else {
            m_socket = new QTcpSocket(this);
            connect(m_socket, &QTcpSocket::connected, this, &Transfer::sendRequest);
        }
        m_socket->setReadBufferSize(ReadPiece);
        connect(m_socket, &QTcpSocket::readyRead, this, &Transfer::readAnswer);
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            readAnswer();
            m_reader.closed();
            concludeIfEnded();
        });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // The server's close is the end of some answers: disconnected() decides.
            if (error != QAbstractSocket::RemoteHostClosedError)
                end(HttpFetch::Outcome::Failed);
        });
        if (auto *socket = qobject_cast<QSslSocket *>(m_socket))
            socket->connectToHostEncrypted(host, port);
        else
            m_socket->connectToHost(host, port);
    }

private:
    void sendRequest()
    {
        QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (m_url.port() != -1)
            host += ':' + QByteArray::number(m_url.port());
        QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (m_url.hasQuery())
            target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
        m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host
            + "\r\nUser-Agent: Mozilla/5.0\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
    }

    void readAnswer()
    {
        while (!m_ended && m_reader.state() == HttpAnswerReader::State::Reading
            && m_socket->bytesAvailable() > 0)
            m_reader.feed(m_socket->read(ReadPiece));
        concludeIfEnded();
    }

    void concludeIfEnded()
    {
        switch (m_reader.state()) {
        case HttpAnswerReader::State::Reading:
            return;
        case HttpAnswerReader::State::Complete:
            m_answer->status = m_reader.status();
            m_answer->location = m_reader.location();
            m_answer->body = m_reader.body();
            end(HttpFetch::Outcome::Answered);
            return;
        case HttpAnswerReader::State::Malformed:
        case HttpAnswerReader::State::HeadTooLarge:
            end(HttpFetch::Outcome::Failed);
            return;
        case HttpAnswerReader::State::BodyTooLarge:
            end(HttpFetch::Outcome::TooLarge);
            return;
        }
    }

    // The first end counts; the connection closes at once, whatever is still on its way.
    void end(HttpFetch::Outcome outcome)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_answer->outcome = outcome;
        if (m_socket)
            m_socket->abort();
        QThread::currentThread()->quit();
    }

    const QUrl m_url;
    const QDeadlineTimer m_deadline;
    HttpAnswerReader m_reader;
    const std::shared_ptr<HttpFetch::Answer> m_answer;
    QTcpSocket *m_socket = nullptr;
    bool m_ended = false;
};
// The fetch threads still running. As the application goes, each is told to stop and given a
// moment to close its connection: one still tearing down its socket while the process ends could
// take it down with it.
class RunningThreads
{
public:
    static RunningThreads &instance()
    {
        static RunningThreads running;
        return running;
    }

    void add(QThread *thread)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_stopAtEnd) {
            qAddPostRoutine([] { instance().stopAll(); });
            m_stopAtEnd = true;
        }
        m_threads.append(thread);
    }
    // On the thread itself, as it finishes: its object is deleted only after that.
    void remove(QThread *thread)
    {
        QMutexLocker lock(&m_mutex);
        m_threads.removeOne(thread);
    }

private:
    // On the application's thread, which alone deletes the threads' objects.
    void stopAll()
    {
        QList<QThread *> threads;
        {
            QMutexLocker lock(&m_mutex);
            threads = m_threads;
        }
        for (QThread *thread : threads)
            thread->quit();
        // They only wait for events, so they end at once.
        const QDeadlineTimer deadline(1000);
        for (QThread *thread : threads)
            thread->wait(deadline);
    }

    QMutex m_mutex;
    QList<QThread *> m_threads;
    bool m_stopAtEnd = false;
};
} // namespace

HttpFetch::HttpFetch(const QUrl &url, QDeadlineTimer deadline, qint64 bodyBytes, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_deadline(deadline)
    , m_bodyBytes(bodyBytes)
{
}

HttpFetch::~HttpFetch()
{
    if (m_thread)
        m_thread->quit();
}

void HttpFetch::start()
{
    // Without a parent: it deletes itself once it has finished, and is never deleted running.
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("HTTP fetch"));
    auto answer = std::make_shared<Answer>();
    auto *transfer = new Transfer(m_url, m_deadline, m_bodyBytes, answer);
    transfer->moveToThread(thread);
    connect(thread, &QThread::started, transfer, &Transfer::begin);
    connect(
        thread, &QThread::finished, thread, [thread] { RunningThreads::instance().remove(thread); },
        Qt::DirectConnection);
    // Run on the fetch's thread as it finishes, so the socket is closed and deleted there.
    connect(thread, &QThread::finished, transfer, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, answer] { emit answered(*answer); });
    m_thread = thread;
    RunningThreads::instance().add(thread);
    thread->start();
}
