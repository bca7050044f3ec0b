#include "adif/line_reader.h"

#include "adif/scan.h"

namespace kmv {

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
    ended_ = true;
    blocks_.close();
}

Line LineReader::read() {
    joined_.clear();
    bool spans = false;
    for (;;) {
        if (!fill()) {
            return Line{spans ? std::string_view(joined_) : std::string_view{}, 0};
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
            return Line{text, 0};
        }
        ++pos_;
        int endBytes = 1;
        if (*brk == '\r') {
            // The LF of a CR LF may be in the next block.
            if (pos_ == len_ && !spans) {
                joined_.assign(text);
                text = joined_;
                spans = true;
            }
            if (fill() && buffer_[pos_] == '\n') {
                ++pos_;
                endBytes = 2;
            }
        }
        return Line{text, endBytes};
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

}  // namespace kmv
