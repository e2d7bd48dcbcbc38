#include "platform/RewrittenFile.h"

#include "platform/ByteFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A longer text could be cut apart by a kill between two pages.
constexpr qsizetype OnePage = 4096;
} // namespace

RewrittenFile::~RewrittenFile()
{
    close();
}

void RewrittenFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

int RewrittenFile::write(const QByteArray &path, const QByteArray &bytes)
{
    if (bytes.size() > OnePage) {
        close();
        return ByteFiles::writeWhole(path, bytes);
    }
    struct stat st
    {
    };
    if (m_fd >= 0) {
        // Still the same file under that name?
        if (path != m_path || ::lstat(path.constData(), &st) != 0 || st.st_dev != m_dev
            || st.st_ino != m_ino)
            close();
    }
    if (m_fd < 0) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return ByteFiles::writeWhole(path, bytes); // missing, a link, or not writable
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return ByteFiles::writeWhole(path, bytes);
        }
        m_fd = fd;
        m_path = path;
        m_dev = st.st_dev;
        m_ino = st.st_ino;
    }
    if (writeInPlace(bytes, st.st_size) == 0)
        return 0;
    // Whatever went wrong in place, the whole file written anew leaves it right.
    close();
    return ByteFiles::writeWhole(path, bytes);
}

int RewrittenFile::writeInPlace(const QByteArray &bytes, off_t oldSize)
{
    ssize_t w;
    do
        w = ::pwrite(m_fd, bytes.constData(), size_t(bytes.size()), 0);
    while (w < 0 && errno == EINTR);
    if (w != bytes.size())
        return w < 0 ? errno : EIO;
    if (oldSize > bytes.size()) {
        int r;
        do
            r = ::ftruncate(m_fd, off_t(bytes.size()));
        while (r != 0 && errno == EINTR);
        if (r != 0)
            return errno;
    }
    return 0;
}
