// Helpers shared by the fuzz targets: a private scratch folder per process
// and whole-file reads and writes that never throw past the target.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kmv::fuzz {

// The targets read and write files in blocks of this many bytes, so that
// small inputs reach the code for lines and line ends that span blocks.
inline constexpr std::size_t kBlockBytes = 61;

// Aborts with a message, which libFuzzer reports as a crash with its input.
[[noreturn]] inline void fail(std::string_view what) {
    std::fprintf(stderr, "fuzz invariant broken: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

inline void check(bool ok, std::string_view what) {
    if (!ok) {
        fail(what);
    }
}

// A folder of this process's own, on a memory file system when there is one.
inline const std::string& scratchDir() {
    static const std::string dir = [] {
        std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                              std::string("/kmv-fuzz-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("cannot create a scratch folder");
        }
        return pattern;
    }();
    return dir;
}

inline void writeBytes(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "cannot write the input file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        check(put > 0, "short write of the input file");
        done += static_cast<std::size_t>(put);
    }
    ::close(fd);
}

inline bool readBytes(const std::string& path, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got <= 0) {
            break;
        }
        out.append(block, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

}  // namespace kmv::fuzz
