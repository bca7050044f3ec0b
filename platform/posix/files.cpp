// The file layer's POSIX side.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/failure.h"
#include "platform/native.h"

namespace kmv {

namespace native {

std::string describe(Error err) {
    return std::strerror(err);
}

NativeFile standardOutput() noexcept {
    return STDOUT_FILENO;
}

Error writeAll(NativeFile file, const char* data, std::size_t size, std::size_t& put) noexcept {
    const int fd = static_cast<int>(file);
    put = 0;
    while (size > 0) {
        const ssize_t part = ::write(fd, data, size);
        if (part < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += part;
        size -= static_cast<std::size_t>(part);
        put += static_cast<std::size_t>(part);
    }
    return 0;
}

Error close(NativeFile file) noexcept {
    return ::close(static_cast<int>(file)) != 0 && errno != EINTR ? errno : 0;
}

}  // namespace native

namespace {

// Where a name is looked for: in the held folder under the file's own name,
// or, with no folder held, by the path itself.
struct At {
    int folder;
    const char* name;
};

At at(const RunFolder* folder, const std::string& path) {
    if (folder != nullptr && folder->handle() != kNoFile) {
        const std::string& prefix = folder->path();
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
            return {static_cast<int>(folder->handle()), path.c_str() + prefix.size()};
        }
    }
    return {AT_FDCWD, path.c_str()};
}

int openRetrying(At where, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(where.folder, where.name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
    return openRetrying(At{AT_FDCWD, path.c_str()}, flags, mode);
}

// Files are opened without waiting (a pipe would wait for a writer) and read
// or written waiting as usual once they have been found to be regular files.
void waitAgain(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

FileId idOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

[[noreturn]] void failNotRegular(const std::string& path, mode_t mode) {
    const char* kind = S_ISFIFO(mode)   ? "a pipe"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a special file";
    throw Failure("Cannot read \"" + path + "\": it is " + kind + ", not a regular file");
}

// What openWritten answers when the name stands for another file now.
constexpr int kReplaced = -2;

// Opens the regular file `id` at `path` (in id's folder) without following a
// link: a file descriptor; -1 with errno for a system error; kReplaced. The
// name is first taken as a mere path (O_PATH), which opens nothing, not even a
// device; only once that is found to be the file `id` is the very file opened,
// through the process's own view of that descriptor, which a change of the
// name cannot reach.
int openWrittenFile(const std::string& path, const FileId& id, int flags) {
    const At where = at(id.folder, path);
    const int probe = openRetrying(where, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(probe, &st) != 0 || !S_ISREG(st.st_mode) || idOf(st) != id) {
        ::close(probe);
        return kReplaced;
    }
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", probe);
    int fd = openRetrying(self, flags | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // No /proc (a bare chroot): the name is opened once more, not
        // following a link and without waiting, and what it reached is
        // checked below.
        fd = openRetrying(where, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ELOOP) {
            ::close(probe);
            return kReplaced;
        }
    }
    const int err = errno;
    ::close(probe);
    if (fd < 0) {
        errno = err;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || idOf(st) != id) {
        ::close(fd);
        return kReplaced;
    }
    waitAgain(fd);
    return fd;
}

}  // namespace

void InFile::open(const std::string& path) {
    close();
    path_ = path;
    // A pipe, device or socket is refused before it is opened: opening one
    // may wait or act. A folder fails when it is read, as it always did.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        failNotRegular(path, st.st_mode);
    }
    const int fd = openRetrying(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failFile("Cannot open", path, errno);
    }
    fd_ = fd;
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        close();
        if (S_ISDIR(st.st_mode)) {
            failFile("Cannot read", path, EISDIR);
        }
        failNotRegular(path, st.st_mode);
    }
    waitAgain(fd);
}

bool InFile::openWritten(const std::string& path, const FileId& id) {
    close();
    path_ = path;
    const int fd = openWrittenFile(path, id, O_RDONLY);
    if (fd == kReplaced) {
        return false;
    }
    if (fd < 0) {
        failFile("Cannot open", path, errno);
    }
    fd_ = fd;
    return true;
}

std::size_t InFile::read(char* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(fd_), data, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            failFile("Cannot read", path_, errno);
        }
    }
}

void OutFile::create(const RunFolder* folder, const std::string& path) {
    closeQuietly();
    path_ = path;
    const At where = at(folder, path);
    // Created exclusively, so that nothing that stands at the name is opened:
    // it is removed, and the creation tried again, also when something else
    // takes the name in between.
    constexpr int kAttempts = 100;
    for (int attempt = 1;; ++attempt) {
        const int fd =
            openRetrying(where, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st {};
            release();
            const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (held >= 0) {
                held_ = held;
            }
            if (held < 0 || ::fstat(fd, &st) != 0) {
                const int err = errno;
                ::close(fd);
                failFile("Cannot create", path, err);
            }
            FileId id = idOf(st);
            id.folder = folder;
            adopt(fd, path, id);
            return;
        }
        if (errno != EEXIST || attempt == kAttempts) {
            failFile("Cannot create", path, errno);
        }
        struct stat st {};
        if (::fstatat(where.folder, where.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            failFile("Cannot create", path, errno);
        }
        if (S_ISDIR(st.st_mode)) {
            failFile("Cannot create", path, EISDIR);
        }
        // A read-only file stays as it is, the run fails as writing it would.
        if (S_ISREG(st.st_mode) && ::faccessat(where.folder, where.name, W_OK, AT_EACCESS) != 0 &&
            errno == EACCES) {
            failFile("Cannot create", path, EACCES);
        }
        if (::unlinkat(where.folder, where.name, 0) != 0 && errno != ENOENT) {
            failFile("Cannot create", path, errno);
        }
    }
}

bool OutFile::reopen(const std::string& path, const FileId& id) {
    closeQuietly();
    path_ = path;
    const int fd = openWrittenFile(path, id, O_WRONLY | O_APPEND);
    if (fd == kReplaced) {
        return false;
    }
    if (fd < 0) {
        failFile("Cannot open", path, errno);
    }
    adopt(fd, path, id);
    return true;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void removeFile(const std::string& path) noexcept {
    ::unlink(path.c_str());
}

bool fileExists(const RunFolder& folder, const std::string& path) {
    const At where = at(&folder, path);
    struct stat st {};
    return ::fstatat(where.folder, where.name, &st, 0) == 0;
}

void removeFile(const RunFolder& folder, const std::string& path) noexcept {
    const At where = at(&folder, path);
    ::unlinkat(where.folder, where.name, 0);
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) {
        return false;
    }
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool standsAt(const std::string& path, const FileId& id) {
    const At where = at(id.folder, path);
    struct stat st {};
    return ::fstatat(where.folder, where.name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && idOf(st) == id;
}

void removeWritten(const std::string& path, const FileId& id) noexcept {
    // POSIX removes by name only: what is removed is what the name stood for
    // a moment before.
    if (standsAt(path, id)) {
        const At where = at(id.folder, path);
        ::unlinkat(where.folder, where.name, 0);
    }
}

bool RunFolder::acquire(const std::string& folder) {
    release();
    path_ = folder;
    // The folder itself is locked, not a file in it: nothing is left behind,
    // and the lock goes with the last descriptor of the open folder.
    const int fd = openRetrying(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    handle_ = fd;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EINTR) {
            break;
        }
    }
    if (errno == EWOULDBLOCK) {
        release();
        return false;
    }
    return true;
}

void RunFolder::release() noexcept {
    if (handle_ != kNoFile) {
        ::close(static_cast<int>(handle_));
        handle_ = kNoFile;
    }
}

void RunFolder::checkName(const std::string& path) const {
    const At where = at(this, path);
    const char* name = where.name;
    if (where.folder == AT_FDCWD) {
        const char* slash = std::strrchr(name, '/');
        name = slash != nullptr ? slash + 1 : name;
    }
    errno = 0;
    const long most = handle_ != kNoFile
                          ? ::fpathconf(static_cast<int>(handle_), _PC_NAME_MAX)
                          : ::pathconf(path_.empty() ? "." : path_.c_str(), _PC_NAME_MAX);
    // -1: the file system sets no limit, or cannot tell it.
    if (most >= 0 && std::strlen(name) > static_cast<std::size_t>(most)) {
        failFile("Cannot create", path, ENAMETOOLONG);
    }
}

}  // namespace kmv
