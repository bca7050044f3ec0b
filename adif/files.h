// Thin POSIX file layer: reading in large blocks, buffered writing, and the
// few file-system questions a run asks. Every failure throws Failure with a
// message that names the file and the system's reason.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "adif/failure.h"

namespace kmv {

// Reads and writes go through blocks of this size. The fuzz build makes them
// tiny, so that small inputs reach the paths of lines and line ends that span
// blocks.
#ifndef KMV_IO_BLOCK_BYTES
#define KMV_IO_BLOCK_BYTES (std::size_t{1} << 18)
#endif
inline constexpr std::size_t kIoBlockBytes = KMV_IO_BLOCK_BYTES;

class InFile {
  public:
    InFile() = default;
    explicit InFile(const std::string& path);
    ~InFile();
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;

    void open(const std::string& path);
    // Reads up to `size` bytes; 0 at the end of the file.
    std::size_t read(char* data, std::size_t size);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

  private:
    int fd_ = -1;
    std::string path_;
};

// A file read block by block into one buffer. (Reading the next block on a
// helper thread meanwhile was tried: the copies between the two processors'
// caches cost more than the overlap saved.)
class BlockReader {
  public:
    BlockReader() = default;
    ~BlockReader() { close(); }
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    void open(const std::string& path);
    // The next block, valid until the next call; empty at the end.
    std::string_view next();
    void close();
    bool isOpen() const { return file_.isOpen(); }
    const std::string& path() const { return file_.path(); }

    // Called when a block after the first has been read, before next()
    // hands it out: a long read (a huge line, a whole file) lets its caller
    // handle events, or end the read by throwing. A file of one block never
    // calls it.
    void betweenBlocks(std::function<void()> hook) { betweenBlocks_ = std::move(hook); }

  private:
    InFile file_;
    std::unique_ptr<char[]> buffer_;
    std::function<void()> betweenBlocks_;
    bool begun_ = false;  // a block was read since open()
};

class OutFile {
  public:
    enum class Mode { Create, Append };

    OutFile() = default;
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Create empties or creates the file; Append needs it to exist.
    void open(const std::string& path, Mode mode);
    void write(std::string_view data) {
        if (data.size() <= buffer_.capacity() - buffer_.size()) {
            buffer_.append(data);
        } else {
            writeSlow(data);
        }
    }
    // Puts everything written so far on disk (the system's page cache).
    void flush();
    // Flushes and closes; a no-op when not open.
    void close();
    // Closes without reporting errors: used while a run is already ending.
    void closeQuietly() noexcept;
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

  private:
    void writeSlow(std::string_view data);

    int fd_ = -1;
    std::string path_;
    std::string buffer_;
};

// Lines of a file by the progress count's rule: CR LF, CR and LF each end a
// line, a NUL ends the text, a last line without a line end counts.
// `betweenBlocks` is called as BlockReader calls it.
std::int64_t countLines(const std::string& path, std::function<void()> betweenBlocks = {});

bool fileExists(const std::string& path);
void removeFile(const std::string& path) noexcept;
// True when both paths name the same existing file (links included).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace kmv
