/*
 * Reads confirmation statuses and their dates out of record texts as views into those texts, and
 * works out which edits bring a kept QSO up to the best status its duplicates hold. One scan per
 * record fills a table of field spots, two per pair, and statusRank turns each status into a
 * number the merge can compare. begin() loads the kept QSO and take() raises pairs one duplicate
 * at a time. Nothing is written until finish() builds the replacement text, so the views must
 * still be valid then.
 */
#include "adif/confirmations.h"

#include <algorithm>

#include "adif/fields.h"

namespace kmv {

// `field` is not checked and must be below twice the number of pairs.
std::string_view confirmationField(std::size_t field) {
    const ConfirmationPair& pair = kConfirmationPairs[field / 2];
    return field % 2 == 0 ? pair.status : pair.date;
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether "<NAME:" stands at `at` in `record`, in any letter case.
bool tagNamed(std::string_view record, std::size_t at, std::string_view name) {
    // The caller passes the place of a "<", so the subtraction cannot wrap. The colon is tested at
    // its exact place, so QSL_RCVD does not match a longer name that begins with it. Only the
    // record's side is upper-cased, so `name` must be upper case.
    if (record.size() - at < name.size() + 2 || record[at + 1 + name.size()] != ':') {
        return false;
    }
    for (std::size_t k = 0; k < name.size(); ++k) {
        if (upperChar(record[at + 1 + k]) != name[k]) {
            return false;
        }
    }
    return true;
}

// The field whose tag "<NAME:" stands at `at`.
FieldSpot fieldAt(std::string_view record, std::size_t at, std::string_view name) {
    FieldSpot spot;
    spot.at = at;
    spot.name = record.substr(at + 1, name.size());
    // Each early return below leaves this state standing; only a field that passes every test gets
    // another one.
    spot.state = FieldSpot::State::Unreadable;
    std::size_t p = at + 2 + name.size();
    const std::size_t digits = p;
    std::size_t length = 0;
    while (p < record.size() && isDigit(record[p])) {
        // Testing before each multiplication keeps `length` at no more than about ten times the
        // text's size, so a long digit run cannot overflow it.
        if (length > record.size()) {
            return spot;  // no value is that long
        }
        length = length * 10 + static_cast<std::size_t>(record[p] - '0');
        ++p;
    }
    // Either there is no digit after the colon or the text ends before the tag is closed.
    if (p == digits || p == record.size()) {
        return spot;
    }
    if (record[p] == ':') {
        const std::size_t close = record.find('>', p + 1);
        if (close == std::string_view::npos) {
            return spot;
        }
        spot.typed = true;
        spot.type = record.substr(p + 1, close - p - 1);
        p = close;
    }
    // For "<QSL_RCVD:1>Y" at 0 the digit is at 10 and ">" at 11, so the value starts at 12 and
    // `end` is 13.
    if (record[p] != '>' || record.size() - (p + 1) < length) {
        return spot;
    }
    spot.value = record.substr(p + 1, length);
    spot.end = p + 1 + length;
    // "@" may be half of a line end kept in the value, whose place a rewrite
    // would move.
    if (spot.value.find_first_of("@<") != std::string_view::npos ||
        spot.type.find_first_of("@<") != std::string_view::npos) {
        return spot;
    }
    // An empty value counts as absent but keeps its name and place, which lets finish() fill that
    // tag in instead of adding a second one.
    spot.state = spot.value.empty() ? FieldSpot::State::Absent : FieldSpot::State::Readable;
    return spot;
}

}  // namespace

FieldSpot findField(std::string_view record, std::string_view name) {
    for (std::size_t at = record.find('<'); at != std::string_view::npos;
         at = record.find('<', at + 1)) {
        if (tagNamed(record, at, name)) {
            return fieldAt(record, at, name);
        }
    }
    // The empty name in this default spot is what tells a missing tag from one with an empty
    // value.
    return {};
}

std::array<FieldSpot, 2 * kConfirmationPairs.size()> confirmationFields(std::string_view record) {
    std::array<FieldSpot, 2 * kConfirmationPairs.size()> fields;
    // Kept apart from the spots because a first tag with an empty value also reads as Absent;
    // without it a later tag of the same name would replace the first.
    std::array<bool, 2 * kConfirmationPairs.size()> met{};
    for (std::size_t at = record.find('<'); at != std::string_view::npos;
         at = record.find('<', at + 1)) {
        if (at + 1 == record.size()) {
            break;
        }
        // Every name of the pairs begins with Q, L or E.
        const char first = upperChar(record[at + 1]);
        if (first != 'Q' && first != 'L' && first != 'E') {
            continue;
        }
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::string_view name = confirmationField(k);
            if (!met[k] && name[0] == first && tagNamed(record, at, name)) {
                fields[k] = fieldAt(record, at, name);
                met[k] = true;
                break;
            }
        }
    }
    return fields;
}

int statusRank(const FieldSpot& status) {
    switch (status.state) {
        case FieldSpot::State::Absent:
            return 1;
        case FieldSpot::State::Unreadable:
            return 0;
        case FieldSpot::State::Readable:
            break;
    }
    // A status is one letter, so "YES" ranks 0 like any unknown value.
    if (status.value.size() != 1) {
        return 0;
    }
    switch (upperChar(status.value[0])) {
        case 'N':
            return 1;
        case 'Q':
            return 2;
        case 'R':
            return 3;
        case 'Y':
            return 4;
        default:
            return 0;
    }
}

std::size_t lastEndOfRecord(std::string_view record) {
    constexpr std::string_view kTag = "<EOR>";
    // At place 0 the search has to stop: `at - 1` would wrap round to npos and rfind would start
    // again from the end, without finishing.
    for (std::size_t at = record.rfind('<'); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : record.rfind('<', at - 1)) {
        if (tagAt(record, at, kTag)) {
            return at;
        }
    }
    return record.size();
}

void ConfirmationMerge::begin(std::string_view kept) {
    kept_ = kept;
    const auto fields = confirmationFields(kept);
    open_ = 0;
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        Slot& slot = slots_[k];
        // Clears what the previous kept QSO left, so one merge object can serve many QSOs in turn.
        slot = Slot{};
        slot.status = fields[2 * k];
        slot.date = fields[2 * k + 1];
        // A status of no known value, or a date that cannot be rewritten,
        // leaves the pair as the user wrote it.
        if (slot.date.state != FieldSpot::State::Unreadable) {
            slot.rank = statusRank(slot.status);
        }
        // Counts ranks 1 to 3. A kept QSO with no confirmation fields has rank 1 in each pair, so
        // all of them start open.
        open_ += slot.rank != 0 && slot.rank != kBestRank ? 1 : 0;
    }
}

void ConfirmationMerge::take(std::string_view duplicate, std::size_t from) {
    // A kept QSO confirmed every way it can be takes nothing more.
    if (open_ == 0) {
        return;
    }
    const auto fields = confirmationFields(duplicate);
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        Slot& slot = slots_[k];
        if (slot.rank == 0 || slot.rank == kBestRank) {
            continue;
        }
        const FieldSpot& status = fields[2 * k];
        const int rank = statusRank(status);
        // Only a strictly better status wins, so among equal ones the earliest duplicate is used.
        // With N kept and duplicates Q, Y, R in that order, the rank goes 1, 2, 4, and R is passed
        // over.
        if (rank <= slot.rank || status.state != FieldSpot::State::Readable) {
            continue;
        }
        slot.rank = rank;
        slot.given = true;
        slot.givenStatus = status;
        // The date is taken with the status from the same duplicate, even when it is absent there,
        // so a date from an earlier, beaten duplicate does not stay beside the new status.
        slot.givenDate = fields[2 * k + 1];
        slot.from = from;
        // A pair raised only to Q or R stays open for later duplicates.
        open_ -= rank == kBestRank ? 1 : 0;
    }
}

namespace {

// The field as the kept QSO is to hold it: its tag as written, with the new
// length, or a new tag in upper case.
std::string fieldText(const FieldSpot& old, std::string_view name, std::string_view value) {
    std::string text = "<";
    // A tag present with an empty value keeps its own spelling; the name from the table serves
    // only when there is no tag.
    text += old.state == FieldSpot::State::Absent && old.name.empty() ? name : old.name;
    text += ':';
    text += std::to_string(value.size());
    if (old.typed) {
        text += ':';
        text += old.type;
    }
    text += '>';
    text += value;
    return text;
}

}  // namespace

void ConfirmationMerge::finish(std::vector<RecordEdit>& edits,
                               std::vector<ConfirmationChange>& changes) const {
    edits.clear();
    changes.clear();
    std::string added;
    auto change = [&](const FieldSpot& old, std::size_t field, std::string_view value,
                      std::size_t from) {
        changes.push_back(ConfirmationChange{static_cast<std::uint8_t>(field),
                                             std::string(old.value), std::string(value), from});
        const std::string text = fieldText(old, confirmationField(field), value);
        // Fields without a tag are gathered into one text, so they go in together as a single
        // insertion.
        if (old.name.empty()) {
            added += text;
        } else {
            // Places and lengths refer to the kept text before any edit, so whoever applies them
            // must allow for the shift earlier edits cause.
            edits.push_back(RecordEdit{old.at, old.end - old.at, text});
        }
    };
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        const Slot& slot = slots_[k];
        if (!slot.given) {
            continue;
        }
        change(slot.status, 2 * k, slot.givenStatus.value, slot.from);
        // Without a readable date from the duplicate the kept date stays; an equal date would be
        // an edit that changes nothing.
        if (slot.givenDate.state == FieldSpot::State::Readable &&
            slot.givenDate.value != slot.date.value) {
            change(slot.date, 2 * k + 1, slot.givenDate.value, slot.from);
        }
    }
    if (!added.empty()) {
        // New fields go before the end-of-record tag, or at the end of the text when there is
        // none.
        edits.push_back(RecordEdit{lastEndOfRecord(kept_), 0, std::move(added)});
    }
    // Each edit starts at a different place, since every replaced field has its own "<" and the
    // insertion stands at the end tag or the text's end. The order is therefore fully determined
    // although std::sort is not stable.
    std::sort(edits.begin(), edits.end(),
              [](const RecordEdit& a, const RecordEdit& b) { return a.at < b.at; });
}

}  // namespace kmv
