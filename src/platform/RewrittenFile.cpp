#include "platform/RewrittenFile.h"

#include "platform/ByteFiles.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace {
// A longer text could be cut apart by a kill between two pages.
constexpr qsizetype OnePage = 4096;
// Every so many stores the whole text is written again.
constexpr int ResyncEvery = 64;

#if defined(__x86_64__) || defined(__SSE2__)
constexpr qsizetype StoreWidth = 16;
// One instruction, so a signal lands before it or after it, never inside it.
void storeOnce(char *to, const char *from)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
}
#elif defined(__aarch64__)
constexpr qsizetype StoreWidth = 16;
void storeOnce(char *to, const char *from)
{
    vst1q_u8(reinterpret_cast<uint8_t *>(to), vld1q_u8(reinterpret_cast<const uint8_t *>(from)));
}
#else
// No single store of that width known here: every text is written.
constexpr qsizetype StoreWidth = 0;
void storeOnce(char *, const char *) { }
#endif

// Set only around a store into the mapped page.
thread_local sigjmp_buf *t_storing = nullptr;
struct sigaction g_previousBusAction;

void onBusError(int, siginfo_t *, void *)
{
    if (sigjmp_buf *jump = t_storing) {
        t_storing = nullptr;
        siglongjmp(*jump, 1);
    }
    // Not ours: put back what was there; the faulting instruction runs again and meets it.
    sigaction(SIGBUS, &g_previousBusAction, nullptr);
}

bool guardInstalled()
{
    static const bool installed = [] {
        struct sigaction action
        {
        };
        action.sa_sigaction = &onBusError;
        sigemptyset(&action.sa_mask);
        // NODEFER: leaving the handler by a jump must not leave SIGBUS blocked.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        return sigaction(SIGBUS, &action, &g_previousBusAction) == 0;
    }();
    return installed;
}

// False when the page is gone (the file was cut to nothing by someone else).
[[gnu::noinline]] bool guardedStore(char *to, const char *from)
{
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0)
        return false;
    t_storing = &jump;
    // The handler must see the jump set before the store, and the store done before it is unset.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    storeOnce(to, from);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_storing = nullptr;
    return true;
}
} // namespace

RewrittenFile::RewrittenFile() = default;

RewrittenFile::~RewrittenFile()
{
    close();
    m_notifier.reset();
    if (m_notify >= 0)
        ::close(m_notify);
}

void RewrittenFile::close()
{
    if (m_watch >= 0)
        ::inotify_rm_watch(m_notify, m_watch);
    m_watch = -1;
    m_changed = false;
    if (m_page)
        ::munmap(m_page, OnePage);
    m_page = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_text.clear();
    m_textKnown = false;
}

void RewrittenFile::watch(const QByteArray &path)
{
    if (m_notify < 0) {
        m_notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_notify < 0)
            return;
        // With an event loop, its poll reads the events and no write needs a call of its own.
        if (QAbstractEventDispatcher::instance()) {
            m_notifier = std::make_unique<QSocketNotifier>(m_notify, QSocketNotifier::Read);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
                if (takeEvents())
                    m_changed = true;
            });
        }
    }
    // IN_ATTRIB also covers a change of the link count: removed, or replaced by a rename.
    m_watch = ::inotify_add_watch(
        m_notify, path.constData(), IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW);
    m_changed = false;
}

bool RewrittenFile::takeEvents()
{
    // Events of earlier watches (the IN_IGNORED that removing one raises) are not ours to heed.
    bool concerned = false;
    alignas(struct inotify_event) char events[4096];
    for (;;) {
        const ssize_t r = ::read(m_notify, events, sizeof events);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return concerned || errno != EAGAIN;
        if (r == 0)
            return concerned;
        for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= r;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(events + at);
            if (event->wd == m_watch || (event->mask & IN_Q_OVERFLOW))
                concerned = true;
            at += ssize_t(sizeof(struct inotify_event) + event->len);
        }
    }
}

bool RewrittenFile::stillTheFile(const QByteArray &path)
{
    if (path != m_path)
        return false;
    if (m_watch >= 0)
        return m_notifier ? !m_changed : !takeEvents();
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino;
}

int RewrittenFile::open(const QByteArray &path)
{
    int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW); // written, not mapped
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
    if (StoreWidth > 0 && guardInstalled()) {
        void *page = ::mmap(nullptr, OnePage, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (page != MAP_FAILED)
            m_page = static_cast<char *>(page);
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
    if (storeInPlace(bytes))
        return 0;
    if (writeInPlace(bytes) == 0)
        return 0;
    // Whatever went wrong in place, the whole file written anew leaves it right.
    close();
    return ByteFiles::writeWhole(path, bytes);
}

bool RewrittenFile::storeInPlace(const QByteArray &bytes)
{
    if (!m_page || !m_textKnown || ++m_stores >= ResyncEvery)
        return false;
    const qsizetype n = bytes.size();
    const qsizetype old = m_text.size();
    if (n < StoreWidth)
        return false;
    // The bytes that change: from the first difference to the last, or to the end when longer.
    const qsizetype common = qMin(n, old);
    qsizetype first = 0;
    while (first < common && bytes[first] == m_text[first])
        ++first;
    qsizetype end = n;
    if (n <= old) {
        while (end > first && bytes[end - 1] == m_text[end - 1])
            --end;
    }
    if (end - first > StoreWidth)
        return false;
    // Lengthened first, so that until the store the old text stands whole before its zeros.
    if (n > old && cutTo(n) != 0)
        return false;
    if (end > first) {
        const qsizetype at = qMin(first, n - StoreWidth);
        if (!guardedStore(m_page + at, bytes.constData() + at)) {
            m_textKnown = false;
            return false;
        }
    }
    if (n < old && cutTo(n) != 0) {
        m_textKnown = false;
        return false;
    }
    m_text = bytes;
    return true;
}

int RewrittenFile::cutTo(off_t size)
{
    int r;
    do
        r = ::ftruncate(m_fd, size);
    while (r != 0 && errno == EINTR);
    if (r != 0)
        return errno;
    m_size = size;
    return 0;
}

int RewrittenFile::writeInPlace(const QByteArray &bytes)
{
    m_textKnown = false;
    ssize_t w;
    do
        w = ::pwrite(m_fd, bytes.constData(), size_t(bytes.size()), 0);
    while (w < 0 && errno == EINTR);
    if (w != bytes.size())
        return w < 0 ? errno : EIO;
    if (m_size > bytes.size()) {
        if (const int r = cutTo(off_t(bytes.size())))
            return r;
    }
    m_size = off_t(bytes.size());
    m_text = bytes;
    m_textKnown = true;
    m_stores = 0;
    return 0;
}
