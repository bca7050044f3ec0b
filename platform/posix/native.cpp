// The POSIX side of cutting a file back, of the helper thread and of the
// large tables' memory.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/huge_pages.h"
#include "platform/native.h"

namespace kmv {

namespace native {

Error fileSize(NativeFile file, std::uint64_t& size) noexcept {
    struct stat st {};
    if (::fstat(static_cast<int>(file), &st) != 0) {
        return errno;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

Error cutEnd(NativeFile file, std::uint64_t bytes) noexcept {
    const int fd = static_cast<int>(file);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return errno;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (bytes > size) {
        return 0;
    }
    const auto end = static_cast<off_t>(size - bytes);
    while (::ftruncate(fd, end) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    // A file not opened for appending would go on at its old end, past a
    // hole.
    return ::lseek(fd, end, SEEK_SET) < 0 ? errno : 0;
}

bool startThread(std::thread& thread, std::function<void()> body) noexcept {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        thread = std::thread(std::move(body));
    } catch (...) {
        // std::system_error (no thread) or std::bad_alloc (no memory for
        // its state).
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread.joinable();
}

}  // namespace native

void* mapHugePages(std::size_t& bytes) {
    bytes = hugePageRound(bytes);
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    ::madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void unmapHugePages(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) {
        ::munmap(block, bytes);
    }
}

}  // namespace kmv
