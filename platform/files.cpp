// The part of the file layer that is the same on every system; the system
// calls are in platform/posix/ and platform/win32/.
#include "platform/files.h"

#include "platform/failure.h"
#include "platform/native.h"

namespace kmv {

namespace {

std::string fileMessage(std::string_view what, const std::string& path, native::Error err) {
    return std::string(what) + " \"" + path + "\": " + native::describe(err);
}

// Once `handed` is written, `partLine` counts the file's bytes after its last
// line end.
void noteLineEnd(std::string_view handed, std::uint64_t& partLine) {
    const std::size_t end = handed.rfind('\n');
    partLine = end == std::string_view::npos ? partLine + handed.size() : handed.size() - end - 1;
}

// A write that fails (a full disk, a file-size limit) may have put part of a
// line: the file is cut back to its last whole line. Should that fail too,
// the message says so on a line of its own.
[[noreturn]] void failWrite(const std::string& path, NativeFile fd, std::uint64_t& partLine,
                            native::Error err) {
    std::string message = fileMessage("Cannot write", path, err);
    if (partLine > 0) {
        if (const native::Error cut = native::cutEnd(fd, partLine); cut != 0) {
            message += "\nCannot cut \"" + path +
                       "\" back to its last whole line: " + native::describe(cut);
        } else {
            partLine = 0;
        }
    }
    throw Failure(std::move(message));
}

}  // namespace

void failFile(std::string_view what, const std::string& path, native::Error err) {
    throw Failure(fileMessage(what, path, err));
}

InFile::InFile(const std::string& path) {
    open(path);
}

InFile::~InFile() {
    close();
}

void InFile::close() {
    if (fd_ != kNoFile) {
        native::close(fd_);
        fd_ = kNoFile;
    }
}

std::uint64_t InFile::size() const {
    std::uint64_t size = 0;
    if (fd_ == kNoFile || native::fileSize(fd_, size) != 0) {
        return 0;
    }
    return size;
}

void BlockReader::open(const std::string& path) {
    close();
    file_.open(path);
    if (!buffer_) {
        buffer_.reset(new char[blockBytes_]);
    }
    begun_ = false;
    bytesRead_ = 0;
}

bool BlockReader::openWritten(const std::string& path, const FileId& id) {
    close();
    if (!file_.openWritten(path, id)) {
        return false;
    }
    if (!buffer_) {
        buffer_.reset(new char[blockBytes_]);
    }
    bytesRead_ = 0;
    return true;
}

std::string_view BlockReader::next() {
    const std::string_view block(buffer_.get(), file_.read(buffer_.get(), blockBytes_));
    if (begun_ && !block.empty() && betweenBlocks_) {
        betweenBlocks_();
    }
    begun_ = true;
    bytesRead_ += block.size();
    return block;
}

void BlockReader::close() {
    file_.close();
}

OutFile::~OutFile() {
    release();
}

void OutFile::adopt(NativeFile fd, const std::string& path, const FileId& id) {
    fd_ = fd;
    path_ = path;
    id_ = id;
    buffer_.clear();
    buffer_.reserve(blockBytes_);
    // A file reopened to append may end inside a line: only what is written
    // from here on is cut back.
    partLine_ = 0;
}

void OutFile::writeSlow(std::string_view data) {
    while (!data.empty()) {
        const std::size_t room = buffer_.capacity() - buffer_.size();
        const std::size_t part = room < data.size() ? room : data.size();
        buffer_.append(data.data(), part);
        data.remove_prefix(part);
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
    std::size_t put = 0;
    const native::Error err = native::writeAll(fd_, buffer_.data(), buffer_.size(), put);
    noteLineEnd(std::string_view(buffer_.data(), put), partLine_);
    if (err != 0) {
        failWrite(path_, fd_, partLine_, err);
    }
}

void OutFile::close() {
    if (fd_ == kNoFile) {
        return;
    }
    try {
        flush();
    } catch (...) {
        closeQuietly();
        throw;
    }
    const NativeFile fd = fd_;
    fd_ = kNoFile;
    if (const native::Error err = native::close(fd); err != 0) {
        failFile("Cannot close", path_, err);
    }
}

void OutFile::release() noexcept {
    closeQuietly();
    if (held_ != kNoFile) {
        native::close(held_);
        held_ = kNoFile;
    }
}

void OutFile::closeQuietly() noexcept {
    if (fd_ != kNoFile) {
        native::close(fd_);
        fd_ = kNoFile;
    }
    buffer_.clear();
}

std::string writeStandardOutput(std::string_view text) {
    std::size_t put = 0;
    const native::Error err =
        native::writeAll(native::standardOutput(), text.data(), text.size(), put);
    return err == 0 ? std::string() : native::describe(err);
}

}  // namespace kmv
