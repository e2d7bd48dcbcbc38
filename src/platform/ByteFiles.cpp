#include "platform/ByteFiles.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ByteFiles {

int readAll(const QByteArray &path, QByteArray &out)
{
    out.clear();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    out.reserve(qsizetype(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            ::close(fd);
            return e;
        }
        if (r == 0)
            break;
        out.append(buf, r);
    }
    ::close(fd);
    return 0;
}

int writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t w = ::write(fd, p, size_t(left));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += w;
        left -= w;
    }
    return 0;
}

QByteArray finalTarget(const QByteArray &path)
{
    // As many hops as the kernel itself follows; a loop ends there and fails at the write.
    constexpr int MaxHops = 40;
    QByteArray at = path;
    char target[PATH_MAX];
    for (int hop = 0; hop < MaxHops; ++hop) {
        const ssize_t n = ::readlink(at.constData(), target, sizeof target);
        if (n < 0 || n >= ssize_t(sizeof target))
            return at; // no link (EINVAL), or nothing there
        if (target[0] == '/') {
            at = QByteArray(target, n);
        } else {
            // Relative to the folder that holds the link.
            at = at.left(at.lastIndexOf('/') + 1) + QByteArray(target, n);
        }
    }
    return at;
}

int writeWhole(const QByteArray &path, const QByteArray &bytes)
{
    // Hidden and with its own ending, so that no list, state or ban file pattern matches it.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray tmp = path.left(slash + 1) + '.' + path.mid(slash + 1) + ".new";
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return errno;
    if (const int e = writeAll(fd, bytes); e != 0) {
        ::close(fd);
        ::unlink(tmp.constData());
        return e;
    }
    if (::close(fd) != 0 || ::rename(tmp.constData(), path.constData()) != 0) {
        const int e = errno;
        ::unlink(tmp.constData());
        return e;
    }
    return 0;
}

} // namespace ByteFiles
