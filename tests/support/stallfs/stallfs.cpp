// A FUSE file system for tests that mirrors a backing folder and whose calls can be made to
// block until released: a stand-in for a network share that stops answering.
//
//   tarn-stallfs <backing folder> <mount point> <control socket>
//
// It listens on the control socket (a Unix stream socket) for one client at a time, one command a
// line, each answered with one line:
//   ready                    -> "ok" once the kernel has mounted the tree
//   stall <mask> <hexpath>   -> "ok"; calls of the kinds in <mask> on <hexpath> (hex of the path
//                               relative to the top, "-" for every path) block until release;
//                               a path covers everything below it too
//   after <bytes> <hexpath>  -> "ok"; reads of that file return data up to <bytes>, then block
//   release                  -> "ok"; everything blocked goes on and every stall rule is dropped
//   blocked                  -> the number of calls that wait right now
// When the client goes away (the test ended or crashed), everything is released, the tree is
// unmounted and the program ends, so that a dead test never leaves a stalled mount behind.
// The control socket lives outside the mounted tree, so it never stalls itself.
#define FUSE_USE_VERSION 312
#include <fuse3/fuse.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Keep in step with StallFs::Op.
enum Op : unsigned { OpOpen = 0x1, OpRead = 0x2, OpStatfs = 0x4, OpReaddir = 0x8, OpGetattr = 0x10, OpWrite = 0x20 };

struct Rule {
    unsigned ops = 0;
    std::string path; // relative, empty for every path
};

struct ReadLimit {
    std::string path;
    long long bytes = 0;
};

std::mutex mutex;
std::condition_variable changed;
std::vector<Rule> rules;
std::vector<ReadLimit> readLimits;
unsigned long long releases = 0; // a blocked call goes on once this moves
int blockedCount = 0;
bool mounted = false;

int backingFd = -1;
std::string mountPoint;

// "/a/b" -> "a/b", "/" -> "."
std::string relative(const char *path)
{
    while (*path == '/')
        ++path;
    return *path ? std::string(path) : std::string(".");
}

bool covers(const std::string &rulePath, const std::string &path)
{
    if (rulePath.empty())
        return true;
    return path == rulePath || (path.size() > rulePath.size() && path.compare(0, rulePath.size(), rulePath) == 0
                                && path[rulePath.size()] == '/');
}

// False when the caller gave up (a test process killed while it waited here: it cannot finish
// dying until its call is answered).
bool waitForRelease(std::unique_lock<std::mutex> &lock)
{
    const auto seen = releases;
    ++blockedCount;
    changed.notify_all();
    bool released = true;
    while (!changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return releases != seen; })) {
        if (fuse_interrupted()) {
            released = false;
            break;
        }
    }
    --blockedCount;
    return released;
}

// Blocks while a rule stalls this kind of call on this path; false when the caller gave up.
bool gate(unsigned op, const char *path)
{
    const std::string rel = relative(path);
    std::unique_lock lock(mutex);
    for (const Rule &rule : rules) {
        if ((rule.ops & op) && covers(rule.path, rel))
            return waitForRelease(lock);
    }
    return true;
}

// How many of `size` bytes at `offset` a read may return before it must block (-1: no limit,
// -2: the caller gave up while it waited).
long long readAllowance(const char *path, off_t offset, size_t size)
{
    const std::string rel = relative(path);
    std::unique_lock lock(mutex);
    for (const ReadLimit &limit : readLimits) {
        if (limit.path != rel)
            continue;
        if (offset + static_cast<long long>(size) <= limit.bytes)
            return -1;
        if (offset < limit.bytes)
            return limit.bytes - offset; // a short read: the next one starts at the limit and blocks
        return waitForRelease(lock) ? -1 : -2;
    }
    return -1;
}

void releaseAll()
{
    std::lock_guard lock(mutex);
    rules.clear();
    readLimits.clear();
    ++releases;
    changed.notify_all();
}

void *fsInit(fuse_conn_info *conn, fuse_config *cfg)
{
    // Asks the kernel to let more than one lookup or listing at a time into a folder (a stalled
    // name would hold up every other name beside it); not every kernel grants it.
    if (conn->capable & FUSE_CAP_PARALLEL_DIROPS)
        conn->want |= FUSE_CAP_PARALLEL_DIROPS;
    // Every call reaches us (nothing is answered from the kernel's caches), and reads are passed
    // on as the reader asked, so a short read at a limit is seen as short, not as the end.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    {
        std::lock_guard lock(mutex);
        mounted = true;
    }
    changed.notify_all();
    return nullptr;
}

int fsGetattr(const char *path, struct stat *st, fuse_file_info *fi)
{
    if (!gate(OpGetattr, path))
        return -EINTR;
    const int r = fi ? fstat(static_cast<int>(fi->fh), st) : fstatat(backingFd, relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW);
    return r == 0 ? 0 : -errno;
}

int fsReadlink(const char *path, char *buf, size_t size)
{
    if (!gate(OpGetattr, path))
        return -EINTR;
    const ssize_t n = readlinkat(backingFd, relative(path).c_str(), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = 0;
    return 0;
}

int fsOpen(const char *path, fuse_file_info *fi)
{
    if (!gate(OpOpen, path))
        return -EINTR;
    const int fd = openat(backingFd, relative(path).c_str(), fi->flags & ~O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    fi->direct_io = 1;
    return 0;
}

int fsCreate(const char *path, mode_t mode, fuse_file_info *fi)
{
    if (!gate(OpWrite, path))
        return -EINTR;
    const int fd = openat(backingFd, relative(path).c_str(), fi->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    fi->direct_io = 1;
    return 0;
}

int fsRead(const char *path, char *buf, size_t size, off_t offset, fuse_file_info *fi)
{
    if (!gate(OpRead, path))
        return -EINTR;
    const long long allowed = readAllowance(path, offset, size);
    if (allowed == -2)
        return -EINTR;
    if (allowed >= 0)
        size = static_cast<size_t>(allowed);
    const ssize_t n = pread(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int fsWrite(const char *path, const char *buf, size_t size, off_t offset, fuse_file_info *fi)
{
    if (!gate(OpWrite, path))
        return -EINTR;
    const ssize_t n = pwrite(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int fsRelease(const char *, fuse_file_info *fi)
{
    close(static_cast<int>(fi->fh));
    return 0;
}

int fsFsync(const char *path, int, fuse_file_info *fi)
{
    if (!gate(OpWrite, path))
        return -EINTR;
    return fsync(static_cast<int>(fi->fh)) == 0 ? 0 : -errno;
}

int fsStatfs(const char *path, struct statvfs *st)
{
    if (!gate(OpStatfs, path))
        return -EINTR;
    return fstatvfs(backingFd, st) == 0 ? 0 : -errno;
}

int fsOpendir(const char *path, fuse_file_info *fi)
{
    if (!gate(OpReaddir, path))
        return -EINTR;
    const int fd = openat(backingFd, relative(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return -errno;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        const int e = errno;
        close(fd);
        return -e;
    }
    fi->fh = reinterpret_cast<uint64_t>(dir);
    return 0;
}

int fsReaddir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *fi, fuse_readdir_flags)
{
    if (!gate(OpReaddir, path))
        return -EINTR;
    DIR *dir = reinterpret_cast<DIR *>(fi->fh);
    rewinddir(dir);
    while (dirent *entry = readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buf, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)))
            break;
    }
    return 0;
}

int fsReleasedir(const char *, fuse_file_info *fi)
{
    closedir(reinterpret_cast<DIR *>(fi->fh));
    return 0;
}

int fsMkdir(const char *path, mode_t mode)
{
    if (!gate(OpWrite, path))
        return -EINTR;
    return mkdirat(backingFd, relative(path).c_str(), mode) == 0 ? 0 : -errno;
}

int fsUnlink(const char *path)
{
    if (!gate(OpWrite, path))
        return -EINTR;
    return unlinkat(backingFd, relative(path).c_str(), 0) == 0 ? 0 : -errno;
}

int fsRmdir(const char *path)
{
    if (!gate(OpWrite, path))
        return -EINTR;
    return unlinkat(backingFd, relative(path).c_str(), AT_REMOVEDIR) == 0 ? 0 : -errno;
}

int fsRename(const char *from, const char *to, unsigned int flags)
{
    if (flags)
        return -EINVAL;
    if (!gate(OpWrite, from))
        return -EINTR;
    if (!gate(OpWrite, to))
        return -EINTR;
    return renameat(backingFd, relative(from).c_str(), backingFd, relative(to).c_str()) == 0 ? 0 : -errno;
}

int fsTruncate(const char *path, off_t size, fuse_file_info *fi)
{
    if (!gate(OpWrite, path))
        return -EINTR;
    int r;
    if (fi) {
        r = ftruncate(static_cast<int>(fi->fh), size);
    } else {
        const int fd = openat(backingFd, relative(path).c_str(), O_WRONLY);
        if (fd < 0)
            return -errno;
        r = ftruncate(fd, size);
        close(fd);
    }
    return r == 0 ? 0 : -errno;
}

int fsChmod(const char *path, mode_t mode, fuse_file_info *)
{
    if (!gate(OpWrite, path))
        return -EINTR;
    return fchmodat(backingFd, relative(path).c_str(), mode, 0) == 0 ? 0 : -errno;
}

int fsUtimens(const char *path, const struct timespec tv[2], fuse_file_info *)
{
    if (!gate(OpWrite, path))
        return -EINTR;
    return utimensat(backingFd, relative(path).c_str(), tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

std::string unhex(const std::string &hex)
{
    if (hex == "-")
        return {};
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

void unmountLazily()
{
    if (geteuid() == 0) {
        umount2(mountPoint.c_str(), MNT_DETACH); // fails harmlessly when the test unmounted first
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("fusermount3", "fusermount3", "-u", "-z", "-q", mountPoint.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid > 0)
        waitpid(pid, nullptr, 0);
}

std::string answer(const std::string &line)
{
    char word[16] = {};
    unsigned long long number = 0;
    char path[8192] = {};
    if (line == "ready") {
        std::unique_lock lock(mutex);
        changed.wait(lock, [] { return mounted; });
        return "ok";
    }
    if (line == "release") {
        releaseAll();
        return "ok";
    }
    if (line == "blocked") {
        std::lock_guard lock(mutex);
        return std::to_string(blockedCount);
    }
    if (std::sscanf(line.c_str(), "%15s %llu %8191s", word, &number, path) == 3) {
        std::lock_guard lock(mutex);
        if (std::strcmp(word, "stall") == 0) {
            rules.push_back({static_cast<unsigned>(number), unhex(path)});
            return "ok";
        }
        if (std::strcmp(word, "after") == 0) {
            readLimits.push_back({unhex(path), static_cast<long long>(number)});
            return "ok";
        }
    }
    return "error";
}

void serveControl(int listener)
{
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        std::string pending;
        char buf[4096];
        for (;;) {
            const ssize_t n = read(client, buf, sizeof buf);
            if (n <= 0)
                break;
            pending.append(buf, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string reply = answer(pending.substr(0, end)) + "\n";
                pending.erase(0, end + 1);
                if (write(client, reply.data(), reply.size()) < 0)
                    break;
            }
        }
        close(client);
        // The test that drove us is gone: let everything go and end.
        releaseAll();
        unmountLazily();
        _exit(0);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <backing folder> <mount point> <control socket>\n", argv[0]);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    backingFd = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (backingFd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    char *absolute = realpath(argv[2], nullptr);
    if (!absolute) {
        std::perror(argv[2]);
        return 1;
    }
    mountPoint = absolute;
    std::free(absolute);

    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[3]) >= sizeof address.sun_path) {
        std::fprintf(stderr, "control socket path too long: %s\n", argv[3]);
        return 1;
    }
    std::strcpy(address.sun_path, argv[3]);
    unlink(argv[3]);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(listener, 1) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    std::thread(serveControl, listener).detach();

    static fuse_operations ops {};
    ops.init = fsInit;
    ops.getattr = fsGetattr;
    ops.readlink = fsReadlink;
    ops.open = fsOpen;
    ops.create = fsCreate;
    ops.read = fsRead;
    ops.write = fsWrite;
    ops.release = fsRelease;
    ops.fsync = fsFsync;
    ops.statfs = fsStatfs;
    ops.opendir = fsOpendir;
    ops.readdir = fsReaddir;
    ops.releasedir = fsReleasedir;
    ops.mkdir = fsMkdir;
    ops.unlink = fsUnlink;
    ops.rmdir = fsRmdir;
    ops.rename = fsRename;
    ops.truncate = fsTruncate;
    ops.chmod = fsChmod;
    ops.utimens = fsUtimens;

    // Foreground, multi-threaded (one blocked call must not hold up the others), enough threads
    // for many blocked calls at once.
    std::vector<std::string> args = {argv[0], mountPoint, "-f", "-o", "fsname=tarn-stallfs,subtype=stall,max_threads=64,max_idle_threads=8"};
    std::vector<char *> fuseArgv;
    for (std::string &arg : args)
        fuseArgv.push_back(arg.data());
    return fuse_main(static_cast<int>(fuseArgv.size()), fuseArgv.data(), &ops, nullptr);
}
