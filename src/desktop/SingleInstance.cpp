#include "desktop/SingleInstance.h"

#include "platform/PathCodec.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr char Ack = 'A';
// A request is a few paths; anything larger is not one of ours.
constexpr quint32 MaxRequest = 64 * 1024 * 1024;
constexpr int RetryMs = 50;

QString runtimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

// The home folder and the settings folder as the program will find them.
QString defaultKey()
{
    const QByteArray where
        = PathCodec::encodePath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + '\n'
        + PathCodec::encodePath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return QString::fromLatin1(QCryptographicHash::hash(where, QCryptographicHash::Sha1).toHex().left(16));
}
} // namespace

SingleInstance::SingleInstance(const QString &folder, const QString &key, QObject *parent)
    : QObject(parent)
    , m_base(folder + QStringLiteral("/tarn-player-") + key)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server.nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QLocalSocket::readyRead, this, [this, s] { readFrom(s); });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            readFrom(s);
        }
    });
}

SingleInstance::SingleInstance()
    : SingleInstance(runtimeFolder(), defaultKey())
{
}

SingleInstance::~SingleInstance()
{
    m_server.close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

SingleInstance::Outcome SingleInstance::claim(const QByteArray &request, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (tryLock()) {
            listen();
            return Outcome::First;
        }
        const int left = int(timeoutMs - t.elapsed());
        if (left <= 0)
            return Outcome::NoAnswer;
        if (handOver(request, left))
            return Outcome::HandedOver;
        // The running one has not listened yet, or has just ended: look again.
        QThread::msleep(RetryMs);
    }
}

bool SingleInstance::tryLock()
{
    if (m_lockFd < 0) {
        // Not inherited by the programs we start: the lock ends with this process alone.
        m_lockFd = ::open(PathCodec::encodePath(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lockFd < 0)
            return true; // no place for a lock: run as before rather than not at all
    }
    return ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
}

void SingleInstance::listen()
{
    // We hold the lock: a socket file left there is stale, its program is gone.
    QLocalServer::removeServer(socketPath());
    m_server.listen(socketPath());
}

bool SingleInstance::handOver(const QByteArray &request, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(qMin(timeoutMs, 2000)))
        return false;
    QByteArray framed;
    QDataStream(&framed, QIODevice::WriteOnly) << quint32(request.size());
    framed += request;
    socket.write(framed);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running program answers from its event loop; it may still be starting.
    QElapsedTimer t;
    t.start();
    while (socket.bytesAvailable() < 1) {
        const int left = int(timeoutMs - t.elapsed());
        if (left <= 0 || socket.state() != QLocalSocket::ConnectedState || !socket.waitForReadyRead(left))
            break;
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == Ack;
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < qint64(sizeof(quint32)))
        return;
    quint32 size = 0;
    {
        QByteArray head = socket->peek(sizeof(quint32));
        QDataStream(head) >> size;
    }
    if (size > MaxRequest) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32)) + size)
        return;
    socket->read(sizeof(quint32));
    const QByteArray request = socket->read(size);
    socket->write(&Ack, 1);
    socket->flush();
    emit received(request);
}
