// The confirmation statuses of a QSO (paper QSL, LoTW and eQSL, each sent
// and received) with their dates, and how a kept QSO takes the better ones
// from the duplicates that repeat it, so that removing a copy never loses a
// confirmation only that copy held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kmv {

// A status field and the field that dates it.
struct ConfirmationPair {
    std::string_view status;
    std::string_view date;
};
inline constexpr std::array<ConfirmationPair, 6> kConfirmationPairs = {{
    {"QSL_RCVD", "QSLRDATE"},
    {"QSL_SENT", "QSLSDATE"},
    {"LOTW_QSL_RCVD", "LOTW_QSLRDATE"},
    {"LOTW_QSL_SENT", "LOTW_QSLSDATE"},
    {"EQSL_QSL_RCVD", "EQSL_QSLRDATE"},
    {"EQSL_QSL_SENT", "EQSL_QSLSDATE"},
}};

// The name of field `field` of the pairs: pair field / 2, its status for an
// even number, its date for an odd one.
std::string_view confirmationField(std::size_t field);

// A field of a record text (line ends in values standing as "@@"), found by
// its first tag in any letter case. Absent: no such tag, or an empty value.
// Unreadable: a tag not of the form <NAME:DIGITS> or <NAME:DIGITS:TYPE>, a
// value running past the text, or "@" or "<" in the type or the value; such
// a field is never rewritten. So two fields' places never overlap: each
// begins with the only "<" in it.
struct FieldSpot {
    enum class State : std::uint8_t { Absent, Readable, Unreadable };
    State state = State::Absent;
    std::size_t at = 0;      // the tag's "<"
    std::size_t end = 0;     // just past the value
    std::string_view name;   // as written
    std::string_view type;   // as written, without its ":"; empty without one
    bool typed = false;      // whether the tag has a type
    std::string_view value;  // as written
};
FieldSpot findField(std::string_view record, std::string_view name);

// Every field of the pairs, numbered as for confirmationField, found in one
// pass over the record.
std::array<FieldSpot, 2 * kConfirmationPairs.size()> confirmationFields(std::string_view record);

// A status's place in the order of value: N 1, Q 2, R 3, Y 4 (any letter
// case), an absent field as N, the format's default; 0 for a value that is
// none of these (I, V, anything else) or an unreadable field, which never
// takes another's place.
int statusRank(const FieldSpot& status);

// Where the last "<EOR>" (any letter case) of a record text stands; the
// text's size when it has none.
std::size_t lastEndOfRecord(std::string_view record);

// Bytes [at, at + length) of a record text replaced by `text` (an insertion
// when `length` is 0).
struct RecordEdit {
    std::size_t at = 0;
    std::size_t length = 0;
    std::string text;
};

// One field of a kept QSO changed: `field` as numbered for
// confirmationField, its value before ("" when absent) and after, and the
// duplicate it came from.
struct ConfirmationChange {
    std::uint8_t field = 0;
    std::string before;
    std::string after;
    std::size_t from = 0;
};

// The confirmations a kept QSO takes from its duplicates. begin() with the
// kept QSO's text, take() each duplicate in the order the pair file lists
// them; finish() then gives the edits to its text in text order (none when
// nothing is better) and the changes, pair by pair, status before date.
// The texts must outlive the merge until finish().
class ConfirmationMerge {
  public:
    void begin(std::string_view kept);
    void take(std::string_view duplicate, std::size_t from);
    void finish(std::vector<RecordEdit>& edits, std::vector<ConfirmationChange>& changes) const;

  private:
    struct Slot {
        FieldSpot status;
        FieldSpot date;
        int rank = 0;        // the best so far; 0: the pair is left alone
        bool given = false;  // a duplicate beat the kept QSO
        FieldSpot givenStatus;
        FieldSpot givenDate;
        std::size_t from = 0;
    };
    static constexpr int kBestRank = 4;  // Y
    std::string_view kept_;
    std::array<Slot, kConfirmationPairs.size()> slots_;
    int open_ = 0;  // the pairs a duplicate may still better
};

}  // namespace kmv
