// Joins the lines of a log into records. A record ends at its first <EOR>
// (any letter case) on a line; the text after the tag up to the next "<" stays
// with it, and from that "<" on the line begins the next record.
//
// Line ends are dropped, except one met inside a field's value (followed by
// the lengths written in the tags), which is kept as "@@" and reported with
// the record, so that the new log writes it back as it was and the value
// keeps its length. That holds also for a record begun on the line where
// another completed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "adif/line_end.h"

namespace kmv {

// Follows tags of the form <NAME:DIGITS> or <NAME:DIGITS:TYPE> through a
// record's text to tell whether a value is still open.
class ValueTracker {
  public:
    void reset() {
        state_ = State::Text;
        owed_ = 0;
    }
    void feed(std::string_view text);
    bool valueOpen() const { return state_ == State::Value; }
    // A line end kept inside the value counts as the bytes it had in the file.
    void lineEnd(int bytes);

  private:
    enum class State : std::uint8_t { Text, Open, Name, Colon, Digits, TypeColon, Type, Value };
    void openValue();

    State state_ = State::Text;
    std::uint64_t owed_ = 0;
};

class RecordAssembler {
  public:
    // Adds one line; calls onRecord(rawText, keptLineEnds) for every record
    // it completes, the kept line ends in text order. onRecord may throw to
    // end the run; the assembler is then left as is.
    template <class OnRecord>
    void addLine(std::string_view line, LineEnd end, OnRecord&& onRecord);

    // Text of the record under way (the part that never completes is dropped).
    const std::string& pending() const { return raw_; }

  private:
    std::string raw_;
    std::string kept_;  // the line ends kept in raw_, coded
    std::uint64_t keptEnd_ = 0;
    ValueTracker tracker_;
};

// Position of the first "<EOR>" in any letter case, or npos.
std::size_t findEndOfRecord(std::string_view text);
// Position of the first "<eoh>" in any letter case, or npos.
std::size_t findEndOfHeader(std::string_view text);

template <class OnRecord>
void RecordAssembler::addLine(std::string_view line, LineEnd end, OnRecord&& onRecord) {
    for (;;) {
        const std::size_t eor = findEndOfRecord(line);
        if (eor == std::string_view::npos) {
            break;
        }
        std::size_t next = line.find('<', eor + 5);
        if (next == std::string_view::npos) {
            next = line.size();
        }
        if (raw_.empty()) {
            // The whole record stands on this line: no need to copy it.
            onRecord(line.substr(0, next), KeptLineEndList{});
        } else {
            raw_.append(line.substr(0, next));
            onRecord(std::string_view(raw_), KeptLineEndList(kept_));
            raw_.clear();
            kept_.clear();
            keptEnd_ = 0;
        }
        tracker_.reset();
        line.remove_prefix(next);
    }
    if (!line.empty()) {
        raw_.append(line);
        tracker_.feed(line);
    }
    // The tracker has seen only the record under way, so a value open here
    // is that record's, also when it began after an end tag on this line.
    if (end != LineEnd::None && tracker_.valueOpen()) {
        KeptLineEndList::append(kept_, keptEnd_, {raw_.size(), end});
        raw_.append("@@");
        tracker_.lineEnd(bytesOf(end));
    }
}

}  // namespace kmv
