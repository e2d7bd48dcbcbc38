#include "desktop/SingleInstance.h"

#include "platform/PathCodec.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr char Ack = 'A';
constexpr int RetryMs = 50;
// How long a later start looks for a socket to reach while the lock is held: the running
// program names its socket as soon as it has the lock.
constexpr int ReachMs = 10000;
constexpr int ConnectMs = 2000;
const char LockName[] = "tarn-player.lock";

QString withoutTrailingSlash(const QString &path)
{
    return path.size() > 1 && path.endsWith(QLatin1Char('/')) ? QDir::cleanPath(path) : path;
}

// Opens path as a folder that only we can change: a folder itself (not a link to one), ours, and
// writable by nobody else. create makes it (mode 0700, the folders above as usual) when it is
// missing. -1, with why set, when it is not such a folder.
int openOwnFolder(const QString &path, bool create, QString *why)
{
    const QString clean = withoutTrailingSlash(path);
    const QByteArray bytes = PathCodec::encodePath(clean);
    if (clean.isEmpty()) {
        *why = QStringLiteral("No folder for the program's lock.");
        return -1;
    }
    if (create) {
        QDir().mkpath(QFileInfo(clean).path());
        ::mkdir(bytes.constData(), 0700);
    }
    const int fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("The folder %1 cannot be opened.").arg(clean);
        return -1;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        *why = QStringLiteral("The folder %1 belongs to another user.").arg(clean);
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = QStringLiteral("The folder %1 can be changed by other users.").arg(clean);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

bool ownFolder(const QString &path)
{
    QString why;
    const int fd = openOwnFolder(path, false, &why);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A socket path the system can bind to.
bool fitsSocketAddress(const QString &path)
{
    return PathCodec::encodePath(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// The user at the other end of a local connection.
bool peerIsUs(qintptr fd)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    return fd >= 0 && ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0
        && cred.uid == ::geteuid();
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

SingleInstance::SingleInstance(
    const QString &lockFolder, const QString &socketFolder, const QString &key, QObject *parent)
    : QObject(parent)
    , m_lockFolder(withoutTrailingSlash(lockFolder))
    , m_socketFolder(withoutTrailingSlash(socketFolder.isEmpty() ? lockFolder : socketFolder))
    , m_key(key)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server.nextPendingConnection())
            accept(s);
    });
}

SingleInstance::SingleInstance(const QString &folder, const QString &key, QObject *parent)
    : SingleInstance(folder, folder, key, parent)
{
}

SingleInstance::SingleInstance()
    : SingleInstance(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/TarnPlayer"),
        qEnvironmentVariable("XDG_RUNTIME_DIR"), defaultKey())
{
}

SingleInstance::~SingleInstance()
{
    m_server.close();
    // Our connections go before this object does, so that none reports to it afterwards.
    for (QLocalSocket *s : findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly)) {
        s->disconnect(this);
        delete s;
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::lockPath() const
{
    return m_lockFolder + QLatin1Char('/') + QLatin1String(LockName);
}

QString SingleInstance::socketPath() const
{
    const QString name = QStringLiteral("/tarn-player-") + m_key + QStringLiteral(".socket");
    // The runtime folder when it is ours alone; else the data folder, which is.
    if (m_socketFolder != m_lockFolder && fitsSocketAddress(m_socketFolder + name)
        && ownFolder(m_socketFolder))
        return m_socketFolder + name;
    return m_lockFolder + name;
}

SingleInstance::Outcome SingleInstance::claim(const QByteArray &request, int timeoutMs)
{
    m_problem.clear();
    if (!openLock())
        return Outcome::Refused;
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
            listen();
            return Outcome::First;
        }
        const int left = int(timeoutMs - t.elapsed());
        if (left <= 0 || t.elapsed() > ReachMs)
            return Outcome::NoAnswer;
        // The running program wrote where it listens into the lock.
        char buffer[4096];
        const ssize_t n = ::pread(m_lockFd, buffer, sizeof buffer - 1, 0);
        const QByteArray path = n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
        if (!path.isEmpty() && handOver(path, request, left))
            return Outcome::HandedOver;
        // The running one has not listened yet, or has just ended: look again.
        QThread::msleep(RetryMs);
    }
}

bool SingleInstance::openLock()
{
    if (m_lockFd >= 0)
        return true;
    const int folder = openOwnFolder(m_lockFolder, true, &m_problem);
    if (folder < 0)
        return false;
    // Not inherited by the programs we start: the lock ends with this process alone.
    const int fd = ::openat(folder, LockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(folder);
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        m_problem = QStringLiteral("The lock %1 is not the program's own.").arg(lockPath());
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

void SingleInstance::listen()
{
    const QString path = socketPath();
    QByteArray named;
    if (fitsSocketAddress(path)) {
        // We hold the lock and the folder is ours alone: a socket file left there is stale, its
        // program is gone.
        QLocalServer::removeServer(path);
        if (m_server.listen(path))
            named = PathCodec::encodePath(path);
    }
    // Later starts find the socket through the lock, whatever their environment says.
    if (::ftruncate(m_lockFd, 0) == 0 && !named.isEmpty())
        (void)!::pwrite(m_lockFd, named.constData(), size_t(named.size()), 0);
}

bool SingleInstance::handOver(const QByteArray &path, const QByteArray &request, int timeoutMs)
{
    // Only a socket of ours, in a folder that only we can change, and only our own listener.
    const int slash = path.lastIndexOf('/');
    if (slash <= 0)
        return false;
    const QString folderPath = PathCodec::decodePath(path.left(slash));
    QString why;
    const int folder = openOwnFolder(folderPath, false, &why);
    if (folder < 0)
        return false;
    struct stat st
    {
    };
    const bool ours = ::fstatat(folder, path.mid(slash + 1).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
    ::close(folder);
    if (!ours)
        return false;

    QLocalSocket socket;
    socket.connectToServer(PathCodec::decodePath(path));
    if (!socket.waitForConnected(qMin(timeoutMs, ConnectMs)) || !peerIsUs(socket.socketDescriptor()))
        return false;
    QByteArray framed;
    QDataStream(&framed, QIODevice::WriteOnly) << quint32(request.size());
    framed += request;
    socket.write(framed);
    QElapsedTimer t;
    t.start();
    while (socket.bytesToWrite() > 0) {
        const int left = int(timeoutMs - t.elapsed());
        if (left <= 0 || !socket.waitForBytesWritten(left))
            return false;
    }
    // The running program answers from its event loop; it may still be starting.
    while (socket.bytesAvailable() < 1) {
        const int left = int(timeoutMs - t.elapsed());
        if (left <= 0 || socket.state() != QLocalSocket::ConnectedState || !socket.waitForReadyRead(left))
            break;
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == Ack;
}

void SingleInstance::accept(QLocalSocket *s)
{
    s->setParent(this);
    if (m_served >= MaxConnections || !peerIsUs(s->socketDescriptor())) {
        s->abort();
        s->deleteLater();
        return;
    }
    ++m_served;
    connect(s, &QObject::destroyed, this, [this] { --m_served; });
    // Qt reads no further than a whole request: what a connection holds stays bounded.
    s->setReadBufferSize(qint64(sizeof(quint32)) + MaxRequest);
    connect(s, &QLocalSocket::readyRead, this, [this, s] { readFrom(s); });
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    QTimer::singleShot(DeadlineMs, s, [this, s] { drop(s); });
    readFrom(s);
}

void SingleInstance::drop(QLocalSocket *s)
{
    QObject::disconnect(s, &QLocalSocket::readyRead, this, nullptr);
    s->abort();
    s->deleteLater();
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
        drop(socket);
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32)) + size)
        return;
    socket->read(sizeof(quint32));
    const QByteArray request = socket->read(size);
    // One request a connection.
    QObject::disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(&Ack, 1);
    socket->disconnectFromServer();
    emit received(request);
}
