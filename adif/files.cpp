/*
 * Repeats open, read and write calls that a signal interrupted and turns their other failures into
 * a Failure that names the path. Reading goes from InFile through BlockReader, which fills the
 * same buffer each time, so a caller must be done with one block before it asks for the next.
 * Writing collects in OutFile's string and reaches the file when the string is full, on flush() or
 * on close(). An OutFile has to be closed explicitly to keep its last bytes, since its destructor
 * drops what is still in the string.
 */
#include "adif/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "adif/failure.h"
#include "adif/scan.h"

namespace kmv {
namespace {

constexpr std::size_t kBlock = kIoBlockBytes;

[[noreturn]] void fail(std::string_view what, const std::string& path, int err) {
    throw Failure(std::string(what) + " \"" + path + "\": " + std::strerror(err));
}

// Writes all of `data`; the system's error number, or 0.
int writeAll(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            // A signal came before any byte was written, so the same bytes are tried again.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // One call may take only a part: if 60 of 100 bytes went out, the next round starts at
        // byte 60 with 40 left.
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return 0;
}

}  // namespace

InFile::InFile(const std::string& path) {
    open(path);
}

InFile::~InFile() {
    close();
}

void InFile::open(const std::string& path) {
    close();
    path_ = path;
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        fail("Cannot open", path, errno);
    }
    struct stat st {};
    // The system opens a directory for reading without an error and fails only at the read, so it
    // is turned away here.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        close();
        fail("Cannot read", path, EISDIR);
    }
}

std::size_t InFile::read(char* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_, data, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            fail("Cannot read", path_, errno);
        }
    }
}

void InFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void BlockReader::open(const std::string& path) {
    close();
    file_.open(path);
    // The buffer outlives close(), so a reader that opens many files allocates it once.
    if (!buffer_) {
        buffer_.reset(new char[kBlock]);
    }
    begun_ = false;
}

std::string_view BlockReader::next() {
    const std::string_view block(buffer_.get(), file_.read(buffer_.get(), kBlock));
    // An empty block is the end of the file and does not call the hook. If the hook throws, the
    // block just read is not handed out.
    if (begun_ && !block.empty() && betweenBlocks_) {
        betweenBlocks_();
    }
    begun_ = true;
    return block;
}

void BlockReader::close() {
    file_.close();
}

OutFile::~OutFile() {
    closeQuietly();
}

void OutFile::open(const std::string& path, Mode mode) {
    closeQuietly();
    path_ = path;
    const int flags = O_WRONLY | O_CLOEXEC | (mode == Mode::Create ? O_CREAT | O_TRUNC : O_APPEND);
    do {
        fd_ = ::open(path.c_str(), flags, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        fail(mode == Mode::Create ? "Cannot create" : "Cannot open", path, errno);
    }
    buffer_.clear();
    // write() and writeSlow() measure the free room by the capacity, so this sets how much
    // collects before the file is written.
    buffer_.reserve(kBlock);
}

void OutFile::writeSlow(std::string_view data) {
    while (!data.empty()) {
        const std::size_t room = buffer_.capacity() - buffer_.size();
        const std::size_t part = room < data.size() ? room : data.size();
        buffer_.append(data.data(), part);
        data.remove_prefix(part);
        // With 3 bytes free and 10 to write, 3 fill the buffer, it is flushed, and the other 7
        // start the next fill.
        if (buffer_.size() == buffer_.capacity()) {
            flush();
        }
    }
}

void OutFile::flush() {
    if (buffer_.empty()) {
        return;
    }
    // Emptied even when the write fails, so a failure is reported once and
    // not again at close; the buffer keeps its memory for the next block.
    struct Empty {
        std::string& buffer;
        ~Empty() { buffer.clear(); }
    } empty{buffer_};
    if (const int err = writeAll(fd_, buffer_.data(), buffer_.size()); err != 0) {
        fail("Cannot write", path_, err);
    }
}

void OutFile::close() {
    if (fd_ < 0) {
        return;
    }
    try {
        flush();
    } catch (...) {
        closeQuietly();
        throw;
    }
    const int fd = fd_;
    // Forgotten before the result is looked at, so that after a failure the destructor does not
    // close a number that may by then belong to another file.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        fail("Cannot close", path_, errno);
    }
}

void OutFile::closeQuietly() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
}

std::int64_t countLines(const std::string& path, std::function<void()> betweenBlocks) {
    BlockReader in;
    in.open(path);
    in.betweenBlocks(std::move(betweenBlocks));
    std::int64_t lines = 0;
    bool afterCr = false;  // an LF right after a CR belongs to it
    // Starting as a line end makes an empty file count 0; "A", CR LF, "B" gives one line end plus
    // one for the open last line, so 2.
    char last = '\n';      // the last byte counted
    for (;;) {
        const std::string_view block = in.next();
        if (block.empty()) {
            break;
        }
        const char* end = block.data() + block.size();
        const void* nul = std::memchr(block.data(), '\0', block.size());
        if (nul != nullptr) {
            end = static_cast<const char*>(nul);
        }
        if (end > block.data()) {
            lines += scan::countLineEnds(block.data(), end, afterCr);
            last = end[-1];
        }
        if (nul != nullptr) {
            break;
        }
    }
    // A last line without a line end counts too.
    return lines + (last != '\r' && last != '\n' ? 1 : 0);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void removeFile(const std::string& path) noexcept {
    ::unlink(path.c_str());
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) {
        return false;
    }
    // Inode numbers are unique only within one device, so both must agree.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace kmv
