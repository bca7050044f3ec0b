// Reads a text file line by line. A line ends at CR LF, at CR alone or at LF
// alone (so LF then CR is two line ends); character 26 ends the file; a line
// has no length limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "adif/line_end.h"
#include "platform/files.h"

namespace kmv {

struct Line {
    std::string_view text;  // valid until the next read
    LineEnd end = LineEnd::None;
    // Bytes of the line end in the file: 2, 1, or 0 at the end.
    int endBytes() const { return bytesOf(end); }
};

class LineReader {
  public:
    // Reads the file in blocks of `blockBytes` (BlockReader).
    explicit LineReader(std::size_t blockBytes = kIoBlockBytes) : blocks_(blockBytes) {}
    explicit LineReader(const std::string& path, std::size_t blockBytes = kIoBlockBytes);

    void open(const std::string& path);
    void close() { blocks_.close(); }
    bool isOpen() const { return blocks_.isOpen(); }
    // The file's bytes read so far (whole blocks), still known after close().
    std::uint64_t bytesRead() const { return blocks_.bytesRead(); }
    // The open file's size (0 when unknown), for a progress bar.
    std::uint64_t size() const { return blocks_.size(); }
    // Called between the file's blocks, also inside a line that spans many:
    // see BlockReader::betweenBlocks.
    void betweenBlocks(std::function<void()> hook) { blocks_.betweenBlocks(std::move(hook)); }

    // The next line; at the end of the file an empty line, which is no error.
    Line read();
    // True when nothing is left to read or the next character is 26.
    bool atEnd();

  private:
    // Makes at least one unread byte available unless the data has ended.
    bool fill();
    // Ends the data at the unread character 26.
    void endAtEof();

    BlockReader blocks_;
    const char* buffer_ = nullptr;  // the block in hand
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;  // physical end or character 26 reached
    std::string joined_;  // a line that spans blocks
};

// Reads back a file whose lines' lengths are known because this program wrote
// them: each line is its text followed by CR LF. Nothing is searched for, and
// a file that no longer holds what was written shows as a failed read.
class SizedLineReader {
  public:
    explicit SizedLineReader(std::size_t blockBytes = kIoBlockBytes) : blocks_(blockBytes) {}
    void open(const std::string& path);
    // Opens the file `id` that was written at `path`; false when the name no
    // longer stands for it (BlockReader::openWritten).
    bool openWritten(const std::string& path, const FileId& id);
    void close() { blocks_.close(); }

    // The next line's text, `length` bytes long; nothing when the file does
    // not hold that many bytes followed by CR LF there. The text is valid
    // until the next read or skip.
    std::optional<std::string_view> read(std::size_t length);
    // The same without looking at the text.
    bool skip(std::size_t length);
    // True when no byte is left.
    bool atEnd();

  private:
    bool fill();
    bool lineEnd();

    BlockReader blocks_;
    std::string_view block_;  // the unread part of the block in hand
    std::string joined_;      // a line that spans blocks
};

// Lines of a file by the progress count's rule: CR LF, CR and LF each end a
// line, a NUL ends the text, a last line without a line end counts.
// `betweenBlocks` is called as BlockReader calls it.
std::int64_t countLines(const std::string& path, std::function<void()> betweenBlocks = {},
                        std::size_t blockBytes = kIoBlockBytes);

}  // namespace kmv
