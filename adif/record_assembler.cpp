/*
 * Tracks, byte by byte, whether a record's text stands inside a field's value, and finds the tags
 * that end a record or a header. RecordAssembler::addLine feeds the tracker each line's unfinished
 * part, asks valueOpen at the line end, reports a kept one through lineEnd, and resets the tracker
 * when a record completes. State and count last between calls, so a value or a tag may run over
 * several lines.
 */
#include "adif/record_assembler.h"

#include <cstring>

#include "adif/fields.h"
#include "adif/scan.h"

namespace kmv {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr std::uint64_t kSaturated = std::uint64_t{1} << 62;

}  // namespace

// A length of 0 opens no value, so a line end right after such a tag is dropped like one between
// fields.
void ValueTracker::openValue() {
    state_ = owed_ > 0 ? State::Value : State::Text;
}

void ValueTracker::lineEnd(int bytes) {
    const auto worth = static_cast<std::uint64_t>(bytes);
    // With 10 bytes owed, a two-byte line end leaves 8. With 1 owed it leaves 0, as the unsigned
    // count must not wrap, and the value closes.
    owed_ = owed_ > worth ? owed_ - worth : 0;
    if (owed_ == 0) {
        state_ = State::Text;
    }
}

void ValueTracker::feed(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char c = *p;
        switch (state_) {
            // Value bytes are skipped by count and not examined, so a "<" among them starts no
            // tag. With 12 owed and 5 left in this text, all 5 are taken and the value stays open
            // owing 7.
            case State::Value: {
                const auto left = static_cast<std::uint64_t>(end - p);
                const std::uint64_t take = owed_ < left ? owed_ : left;
                p += take;
                owed_ -= take;
                if (owed_ == 0) {
                    state_ = State::Text;
                }
                continue;
            }
            case State::Text: {
                const void* lt = std::memchr(p, '<', static_cast<std::size_t>(end - p));
                if (lt == nullptr) {
                    return;
                }
                p = static_cast<const char*>(lt) + 1;
                state_ = State::Open;
                continue;
            }
            case State::Open:
                if (c == ':' || c == '<' || c == '>') {
                    break;
                }
                state_ = State::Name;
                ++p;
                continue;
            case State::Name:
                if (c == '<' || c == '>') {
                    break;
                }
                if (c == ':') {
                    state_ = State::Colon;
                }
                ++p;
                continue;
            case State::Colon:
                if (!isDigit(c)) {
                    break;
                }
                // The first digit replaces the count and later ones extend it: "12" gives 1, then
                // 12. Until the ">" this is only a length being read, not bytes owed.
                owed_ = static_cast<std::uint64_t>(c - '0');
                state_ = State::Digits;
                ++p;
                continue;
            case State::Digits:
                if (isDigit(c)) {
                    owed_ = owed_ >= kSaturated ? kSaturated
                                                : owed_ * 10 + static_cast<std::uint64_t>(c - '0');
                    ++p;
                    continue;
                }
                if (c == '>') {
                    openValue();
                    ++p;
                    continue;
                }
                if (c == ':') {
                    // The length read so far waits in owed_ while the type passes; openValue uses
                    // it at the ">".
                    state_ = State::TypeColon;
                    ++p;
                    continue;
                }
                break;
            case State::TypeColon:
                if (c == '<' || c == '>') {
                    break;
                }
                state_ = State::Type;
                ++p;
                continue;
            case State::Type:
                if (c == '<') {
                    break;
                }
                if (c == '>') {
                    openValue();
                }
                ++p;
                continue;
        }
        // Not a tag after all: it was ordinary text. Nothing between its "<"
        // and here can start a tag, so scanning goes on from this character.
        state_ = State::Text;
        // Drops a length read from the failed tag, such as the 12 of "<A:12x". As `p` has not
        // moved, a "<" that broke the tag opens the next one: in "<A<B:3>" the tag B still counts.
        owed_ = 0;
    }
}

// addLine steps five characters past this position to look for the next "<", so the match must
// stay exactly as long as "<EOR>".
std::size_t findEndOfRecord(std::string_view text) {
    return findNoCase(text, "<EOR>");
}

std::size_t findEndOfHeader(std::string_view text) {
    return findNoCase(text, "<EOH>");
}

}  // namespace kmv
