#include "platform/RewrittenFile.h"

#include "platform/ByteFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A longer text could be cut apart by a kill between two pages.
constexpr qsizetype OnePage = 4096;
} // namespace

RewrittenFile::~RewrittenFile()
{
    close();
    if (m_notify >= 0)
        ::close(m_notify);
}

void RewrittenFile::close()
{
    if (m_watch >= 0)
        ::inotify_rm_watch(m_notify, m_watch);
    m_watch = -1;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

void RewrittenFile::watch(const QByteArray &path)
{
    if (m_notify < 0)
        m_notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_notify < 0)
        return;
    // IN_ATTRIB also covers a change of the link count: removed, or replaced by a rename.
    m_watch = ::inotify_add_watch(
        m_notify, path.constData(), IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW);
}

bool RewrittenFile::stillTheFile(const QByteArray &path)
{
    if (path != m_path)
        return false;
    if (m_watch >= 0) {
        // Any event at all: look again. Our own writes raise none of the watched ones.
        alignas(struct inotify_event) char events[4096];
        ssize_t r;
        do
            r = ::read(m_notify, events, sizeof events);
        while (r < 0 && errno == EINTR);
        return r < 0 && errno == EAGAIN;
    }
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino;
}

int RewrittenFile::open(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno; // missing, a link, or not writable
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    m_fd = fd;
    m_path = path;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    m_size = st.st_size;
    watch(path);
    // Replaced between the open and the watch: the watch is on another file than ours.
    struct stat now
    {
    };
    if (::lstat(path.constData(), &now) != 0 || now.st_dev != m_dev || now.st_ino != m_ino) {
        close();
        return EAGAIN;
    }
    return 0;
}

int RewrittenFile::write(const QByteArray &path, const QByteArray &bytes)
{
    if (bytes.size() > OnePage) {
        close();
        return ByteFiles::writeWhole(path, bytes);
    }
    if (m_fd >= 0 && !stillTheFile(path))
        close();
    if (m_fd < 0 && open(path) != 0)
        return ByteFiles::writeWhole(path, bytes);
    if (writeInPlace(bytes) == 0)
        return 0;
    // Whatever went wrong in place, the whole file written anew leaves it right.
    close();
    return ByteFiles::writeWhole(path, bytes);
}

int RewrittenFile::writeInPlace(const QByteArray &bytes)
{
    ssize_t w;
    do
        w = ::pwrite(m_fd, bytes.constData(), size_t(bytes.size()), 0);
    while (w < 0 && errno == EINTR);
    if (w != bytes.size())
        return w < 0 ? errno : EIO;
    if (m_size > bytes.size()) {
        int r;
        do
            r = ::ftruncate(m_fd, off_t(bytes.size()));
        while (r != 0 && errno == EINTR);
        if (r != 0)
            return errno;
    }
    m_size = off_t(bytes.size());
    return 0;
}
