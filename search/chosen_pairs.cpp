/*
 * Collects what the outputs show of the chosen window while its calls are paired. Each duplicate
 * is counted and tallied, and feeds the confirmation merge of its kept QSO if that is asked for;
 * pairs and changes are listed only up to a limit. Listed QSOs carry number 0 until number() looks
 * up their places, which are gathered alongside in the same order.
 */
#include "search/chosen_pairs.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kmv {

static_assert(kComparedFields[0].tag == "<BAND:" && kComparedFields[1].tag == "<MODE:",
              "the tallies count bands and modes");

void ChosenPairs::duplicate(std::size_t reference, std::size_t duplicate, std::string_view) {
    ++duplicates;
    ++total;
    if (confirmations_) {
        // A kept QSO's duplicates come one after another.
        if (!merging_ || reference_ != reference) {
            // Closes the merge of the kept QSO before this one. It reads reference_, so it must
            // run before that is set anew; callDone() closes a call's last merge.
            finishMerge();
            merge_.begin(texts_[reference]);
            merging_ = true;
            reference_ = static_cast<std::uint32_t>(reference);
        }
        merge_.take(texts_[duplicate], duplicate);
    }
    const std::string_view text = texts_[duplicate];
    for (std::size_t k = 0; k < tallies_.size(); ++k) {
        const ComparedField& field = kComparedFields[k];
        // It agreed with its kept QSO, so the field converts.
        field.read(text, field.tag, findNoCase(text, field.tag), value_);
        ++tallies_[k][value_];
    }
    // Past the limit a duplicate still counts in the total and the tallies above.
    if (pairs.size() < listed_) {
        // Times are in days: 90 seconds apart is about 0.00104167, which times 86400 rounds to 90.
        const double days = fields_[duplicate].time - fields_[reference].time;
        // The times are whole seconds: rounding drops the doubles' noise.
        pairs.push_back(
            PreviewPair{qso(reference), qso(duplicate), std::round(days * kSecondsPerDay)});
        records.push_back(CallPlace{call_, static_cast<std::uint32_t>(reference)});
        records.push_back(CallPlace{call_, static_cast<std::uint32_t>(duplicate)});
    }
}

std::vector<PreviewTally> ChosenPairs::tally(std::size_t field) const {
    std::vector<PreviewTally> out;
    for (const auto& [value, count] : tallies_[field]) {
        out.push_back(PreviewTally{value, count});
    }
    // The map's order is arbitrary, so ties are broken by value to give the same list each time.
    std::sort(out.begin(), out.end(), [](const PreviewTally& a, const PreviewTally& b) {
        return a.duplicates != b.duplicates ? a.duplicates > b.duplicates : a.value < b.value;
    });
    return out;
}

void ChosenPairs::number(const QsoPlaces& places) {
    std::vector<std::uint64_t> numbers(records.size());
    places.placesOf(records, numbers);
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        // Two places per pair: pair 3 has its kept QSO at 6 and its duplicate at 7. Place 0
        // becomes number 1.
        pairs[p].kept.number = numbers[2 * p] + 1;
        pairs[p].duplicate.number = numbers[2 * p + 1] + 1;
    }
    numbers.assign(changed_.size(), 0);
    places.placesOf(changed_, numbers);
    for (std::size_t c = 0; c < changes.size(); ++c) {
        changes[c].kept = numbers[2 * c] + 1;
        changes[c].from = numbers[2 * c + 1] + 1;
    }
}

PreviewQso ChosenPairs::qso(std::size_t record) const {
    const std::string_view text = texts_[record];
    return PreviewQso{0,
                      std::string(valueAsWritten(text, kCallTag)),
                      std::string(valueAsWritten(text, kComparedFields[0].tag)),
                      std::string(valueAsWritten(text, kComparedFields[1].tag)),
                      std::string(valueAsWritten(text, kQsoDateTag)),
                      std::string(valueAsWritten(text, kTimeOnTag))};
}

void ChosenPairs::finishMerge() {
    if (!merging_) {
        return;
    }
    // Cleared first, so that a further call does nothing until another merge begins.
    merging_ = false;
    merge_.finish(edits_, merged_);
    changesTotal += merged_.size();
    for (const ConfirmationChange& change : merged_) {
        // The total already has them all: with a limit of 100, 99 listed and three merged, one is
        // listed and the total grows by three.
        if (changes.size() >= listed_) {
            break;
        }
        changes.push_back(PreviewConfirmation{0, std::string(confirmationField(change.field)),
                                              change.before, change.after, 0});
        // Pushed in step with the change, kept QSO first, as number() reads them back by position.
        changed_.push_back(CallPlace{call_, reference_});
        changed_.push_back(CallPlace{call_, static_cast<std::uint32_t>(change.from)});
    }
}

}  // namespace kmv
