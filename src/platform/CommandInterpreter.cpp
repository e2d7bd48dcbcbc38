/*
 * Starts /bin/sh on a command file and deals with the child process afterwards. A pid from start
 * stays the caller's until finish returns, waitFor returns true or abandon takes it; after a false
 * from waitFor it must still go to one of them. Once collected, the number may be reused by
 * another process and must not be passed in again.
 */
#include "platform/CommandInterpreter.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace CommandInterpreter {

pid_t start(const QByteArray &scriptPath)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    QByteArray path = scriptPath;
    char sh[] = "/bin/sh";
    char *argv[] = { sh, path.data(), nullptr };
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawn returns its error code, while callers of start look in errno.
        errno = rc;
        return -1;
    }
    return pid;
}

void finish(pid_t pid, bool force, int graceMs)
{
    if (pid <= 0)
        return;
    if (force)
        ::kill(pid, SIGKILL);
    // Steps of about a millisecond let the loop counter stand for the time waited.
    const timespec step { 0, 1000 * 1000 };
    for (int waited = 0;; ++waited) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        // An error other than EINTR, such as ECHILD, means there is nothing left to collect.
        if (r == pid || (r < 0 && errno != EINTR))
            return;
        if (waited >= graceMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        nanosleep(&step, nullptr);
    }
}

namespace {
std::atomic<int> reapers { 0 };
constexpr int MaxReapers = 3;
} // namespace

bool waitFor(pid_t pid, int ms)
{
    if (pid <= 0)
        return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // A descriptor that becomes readable when the process ends: woken by the end itself.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        // Looked at before the deadline, so even ms = 0 notices a process that has already ended.
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            if (fd >= 0)
                ::close(fd);
            return true;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        if (fd >= 0) {
            pollfd p { fd, POLLIN, 0 };
            ::poll(&p, 1, int(left));
        } else {
            // Without a process descriptor, look again every millisecond.
            const timespec step { 0, 1000 * 1000 };
            nanosleep(&step, nullptr);
        }
    }
    if (fd >= 0)
        ::close(fd);
    return false;
}

void abandon(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    // Adding first reserves a place atomically: with three threads running it returns 3, and the
    // place is given back.
    if (reapers.fetch_add(1) >= MaxReapers) {
        reapers.fetch_sub(1);
        return;
    }
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
        reapers.fetch_sub(1);
    }).detach();
}

QByteArray quote(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

} // namespace CommandInterpreter
