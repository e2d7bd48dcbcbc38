/*
 * Runs a helper process that mirrors a folder and steers it over a local stream socket, one text
 * line out and one line back. mount() starts the helper, connects, then asks "ready"; the stall
 * calls only format a line for command(), which does the exchange. m_control is the state they
 * share: -1 means no connection, and command() then gives an empty reply without touching the
 * socket. unmount() takes things down in a fixed order: release, detach, close the socket, end the
 * helper, remove the folder.
 */
#include "support/StallFs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Whether something is mounted at this path now (the kernel's own list, read without touching
// the mount itself).
bool isMounted(const QString &path)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    // Field 5 is the mount point, with space, tab, newline and backslash written as octal escapes.
    QByteArray wanted = QFile::encodeName(path);
    // The backslash must be replaced first, or those brought in by the other escapes would be
    // escaped again. "a b" becomes "a\040b"; with the space replaced first it would end as
    // "a\134040b" and match nothing.
    wanted.replace("\\", "\\134").replace(" ", "\\040").replace("\t", "\\011").replace("\n", "\\012");
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields.at(4) == wanted)
            return true;
    }
    return false;
}

// write() may take only part of the data, so it goes on from what is done and repeats a call that
// a signal broke off. On false, part of the line may already be sent.
bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

StallFs::StallFs() = default;

StallFs::~StallFs()
{
    unmount();
}

QString StallFs::unavailableReason()
{
    // Opening the device, rather than looking whether it exists, also catches missing permission;
    // errno then gives the reason.
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("no usable /dev/fuse here (%1): the stalling file system cannot mount")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    if (geteuid() != 0 && QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty())
        return QStringLiteral("fusermount3 is missing: the stalling file system cannot mount");
    if (!QFileInfo::exists(QStringLiteral(TARN_STALLFS_PROGRAM)))
        return QStringLiteral("the stalling file system's program was not built");
    return {};
}

bool StallFs::mount(const QString &backingDir)
{
    // An open control connection means a tree is in use; unmount() has to come before another
    // mount().
    if (m_control >= 0)
        return false;
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tarn-stallfs-XXXXXX"));
    if (!m_dir->isValid())
        return false;
    m_mountPoint = m_dir->path() + QStringLiteral("/mnt");
    const QString socketPath = m_dir->path() + QStringLiteral("/control");
    if (!QDir().mkpath(m_mountPoint))
        return false;

    // The helper's messages appear in the test's own output, so there is no pipe that someone
    // would have to empty.
    m_helper.setProcessChannelMode(QProcess::ForwardedChannels);
    m_helper.start(QStringLiteral(TARN_STALLFS_PROGRAM), { backingDir, m_mountPoint, socketPath });
    if (!m_helper.waitForStarted(10000)) {
        qWarning("StallFs: the helper did not start: %s", qPrintable(m_helper.errorString()));
        return false;
    }

    // The helper listens before it mounts; connect, then ask it to answer once mounted.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    // The path must leave room for the final zero byte, which the zeroed address supplies. With
    // the 108 bytes Linux has here, 107 is the longest that fits.
    if (size_t(encoded.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const QDeadlineTimer deadline(10000);
    while (m_control < 0) {
        // Each try gets a new socket, since one whose connect() failed cannot be relied on for
        // another.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            m_control = fd;
            break;
        }
        ::close(fd);
        if (deadline.hasExpired() || m_helper.state() == QProcess::NotRunning) {
            qWarning("StallFs: the helper's control socket never opened");
            unmount();
            return false;
        }
        QThread::msleep(10);
    }
    // This bounds the read in command(): a helper that stays silent for 10 s yields an empty
    // reply, so the check for "ready" fails instead of hanging.
    timeval timeout { 10, 0 };
    ::setsockopt(m_control, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (command(QStringLiteral("ready")) != QLatin1String("ok") || !isMounted(m_mountPoint)) {
        qWarning("StallFs: %s did not mount", qPrintable(m_mountPoint));
        unmount();
        return false;
    }
    return true;
}

QString StallFs::mountPoint() const
{
    return m_mountPoint;
}

// Hex keeps spaces and line breaks in a name from splitting the request, and makes it plain ASCII
// for toLatin1(). "/folder/" is sent as "666f6c646572"; "-", which is no hex digit, stands for
// every path.
static QString hexPath(const QString &relativePath)
{
    QString path = relativePath;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(QFile::encodeName(path).toHex());
}

void StallFs::stall(Ops ops, const QString &relativePath)
{
    // The kinds go as one decimal number: Read and Statfs on "a" give "stall 6 61".
    command(QStringLiteral("stall %1 %2").arg(uint(ops.toInt())).arg(hexPath(relativePath)));
}

void StallFs::stallReadsAfter(const QString &relativePath, qint64 bytes)
{
    command(QStringLiteral("after %1 %2").arg(bytes).arg(hexPath(relativePath)));
}

void StallFs::release()
{
    command(QStringLiteral("release"));
}

int StallFs::blockedCalls()
{
    bool ok = false;
    const int count = command(QStringLiteral("blocked")).toInt(&ok);
    // -1 means the helper could not be asked, as opposed to 0 for nothing waiting.
    return ok ? count : -1;
}

QString StallFs::command(const QString &line)
{
    // The lock covers both request and reply, so that no thread reads another's answer. It is not
    // recursive: never call command() while holding it.
    std::lock_guard lock(m_commandMutex);
    if (m_control < 0)
        return {};
    if (!writeAll(m_control, line.toLatin1() + '\n'))
        return {};
    QByteArray reply;
    char c = 0;
    while (true) {
        // Reading single bytes takes nothing past the line break. A timeout or closed socket ends
        // the reply with what has come so far.
        const ssize_t n = ::read(m_control, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        reply.append(c);
    }
    return QString::fromLatin1(reply);
}

// Can be called repeatedly or after a mount that failed midway, as each step checks whether it has
// anything to undo.
void StallFs::unmount()
{
    if (m_control >= 0)
        command(QStringLiteral("release"));
    // Detach the tree first: whatever still holds a file in it gets errors, never a wait.
    if (!m_mountPoint.isEmpty() && isMounted(m_mountPoint)) {
        const QByteArray path = QFile::encodeName(m_mountPoint);
        if (geteuid() != 0 || ::umount2(path.constData(), MNT_DETACH) != 0)
            QProcess::execute(QStringLiteral("fusermount3"), { QStringLiteral("-u"), QStringLiteral("-z"), m_mountPoint });
    }
    // Closing the control socket tells the helper to end.
    {
        // Closing under the lock keeps another thread's command() from using a descriptor that is
        // already closed or reused.
        std::lock_guard lock(m_commandMutex);
        if (m_control >= 0) {
            ::close(m_control);
            m_control = -1;
        }
    }
    if (m_helper.state() != QProcess::NotRunning && !m_helper.waitForFinished(5000)) {
        m_helper.kill();
        m_helper.waitForFinished(5000);
    }
    // Never remove the folder recursively while something is still mounted in it: that would
    // reach through to the backing folder.
    if (m_dir && !m_mountPoint.isEmpty() && isMounted(m_mountPoint))
        m_dir->setAutoRemove(false);
    m_dir.reset();
    m_mountPoint.clear();
}
