/*
 * Cuts a file's blocks into lines in two ways: LineReader searches for the next break, while
 * SizedLineReader is told each length and checks only the CR LF behind it. Both hand out views
 * into the block in hand and copy to joined_ only when a line or the check of its end reaches the
 * block's edge. Fetching a block replaces the one before, so text still needed has to be copied
 * first. countLines() keeps no text and stops at a NUL, not at character 26.
 */
#include "adif/line_reader.h"

#include <algorithm>
#include <cstring>

#include "adif/scan.h"

namespace kmv {

LineReader::LineReader(const std::string& path, std::size_t blockBytes) : blocks_(blockBytes) {
    open(path);
}

void LineReader::open(const std::string& path) {
    blocks_.open(path);
    buffer_ = nullptr;
    pos_ = len_ = 0;
    ended_ = false;
}

bool LineReader::fill() {
    if (pos_ < len_) {
        return true;
    }
    if (ended_) {
        return false;
    }
    pos_ = 0;
    const std::string_view block = blocks_.next();
    buffer_ = block.data();
    len_ = block.size();
    if (len_ == 0) {
        ended_ = true;
        return false;
    }
    return true;
}

void LineReader::endAtEof() {
    // Character 26 is the end of the file: nothing after it is ever read.
    len_ = pos_;
    // Keeps fill() from asking the closed reader for another block.
    ended_ = true;
    blocks_.close();
}

Line LineReader::read() {
    joined_.clear();
    bool spans = false;
    for (;;) {
        if (!fill()) {
            // A last line without a line end comes out here with its text. The call after it finds
            // nothing and gives an empty line, so a caller needs atEnd() to tell the end from a
            // blank line.
            return Line{spans ? std::string_view(joined_) : std::string_view{}, LineEnd::None};
        }
        const char* begin = buffer_ + pos_;
        const char* end = buffer_ + len_;
        const char* brk = scan::findLineBreak(begin, end);
        if (brk == end) {
            joined_.append(begin, end);
            spans = true;
            pos_ = len_;
            continue;
        }
        std::string_view text(begin, static_cast<std::size_t>(brk - begin));
        if (spans) {
            joined_.append(text);
            text = joined_;
        }
        pos_ = static_cast<std::size_t>(brk - buffer_);
        if (*brk == 26) {
            endAtEof();
            return Line{text, LineEnd::None};
        }
        ++pos_;
        LineEnd lineEnd = LineEnd::Lf;
        if (*brk == '\r') {
            lineEnd = LineEnd::Cr;
            // The LF of a CR LF may be in the next block.
            if (pos_ == len_ && !spans) {
                // The text still lies in the block that fill() is about to replace. A line that
                // spans blocks is in joined_ already.
                joined_.assign(text);
                text = joined_;
                spans = true;
            }
            // Any other character stays unread and begins the next line: "A", CR, "B" gives "A"
            // ended by Cr, then "B".
            if (fill() && buffer_[pos_] == '\n') {
                ++pos_;
                lineEnd = LineEnd::CrLf;
            }
        }
        return Line{text, lineEnd};
    }
}

bool LineReader::atEnd() {
    if (!fill()) {
        return true;
    }
    if (buffer_[pos_] == 26) {
        endAtEof();
        return true;
    }
    return false;
}

void SizedLineReader::open(const std::string& path) {
    blocks_.open(path);
    block_ = {};
}

bool SizedLineReader::openWritten(const std::string& path, const FileId& id) {
    block_ = {};
    return blocks_.openWritten(path, id);
}

bool SizedLineReader::fill() {
    if (block_.empty()) {
        block_ = blocks_.next();
    }
    return !block_.empty();
}

bool SizedLineReader::lineEnd() {
    // Each byte asks fill() anew, because the CR may be the last byte of one block and the LF the
    // first of the next.
    for (const char end : {'\r', '\n'}) {
        if (!fill() || block_.front() != end) {
            return false;
        }
        block_.remove_prefix(1);
    }
    return true;
}

std::optional<std::string_view> SizedLineReader::read(std::size_t length) {
    std::string_view text;
    if (length <= block_.size()) {
        text = block_.substr(0, length);
        block_.remove_prefix(length);
    } else {
        joined_.assign(block_);
        block_ = {};
        while (joined_.size() < length) {
            if (!fill()) {
                return std::nullopt;
            }
            // For a length of 10 with 4 bytes left in the block, 4 were copied above and 6 are
            // taken here; a shorter block gives what it has and the loop goes on.
            const std::size_t part = std::min(length - joined_.size(), block_.size());
            joined_.append(block_.substr(0, part));
            block_.remove_prefix(part);
        }
        text = joined_;
    }
    // The text may lie in the block that the line end's check replaces.
    if (block_.size() >= 2) {
        if (block_[0] != '\r' || block_[1] != '\n') {
            return std::nullopt;
        }
        block_.remove_prefix(2);
        return text;
    }
    // Fewer than two bytes are left, so lineEnd() will fetch a block, and text that is still a
    // view into the old one moves to joined_.
    if (text.data() != joined_.data()) {
        joined_.assign(text);
        text = joined_;
    }
    if (!lineEnd()) {
        return std::nullopt;
    }
    return text;
}

bool SizedLineReader::skip(std::size_t length) {
    // A text that ends exactly at the block's edge leaves the loop, and lineEnd() fetches the next
    // block.
    while (length > block_.size()) {
        length -= block_.size();
        block_ = {};
        if (!fill()) {
            return false;
        }
    }
    block_.remove_prefix(length);
    return lineEnd();
}

bool SizedLineReader::atEnd() {
    return !fill();
}

std::int64_t countLines(const std::string& path, std::function<void()> betweenBlocks,
                        std::size_t blockBytes) {
    BlockReader in(blockBytes);
    in.open(path);
    in.betweenBlocks(std::move(betweenBlocks));
    std::int64_t lines = 0;
    bool afterCr = false;  // an LF right after a CR belongs to it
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
        // With a NUL as the block's first byte there is nothing to count, and `last` keeps the
        // final byte of the block before.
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

}  // namespace kmv
