// Field rules and conversions on arbitrary record texts: only the engine's
// own Failure may leave them, values lie inside the text, the one-pass tag
// search agrees with a search per tag, and the time is its stamp's value.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adif/confirmations.h"
#include "adif/conversions.h"
#include "adif/fields.h"
#include "fuzz/fuzz_util.h"
#include "platform/failure.h"
#include "search/comparison.h"

using kmv::fuzz::check;

namespace {

template <class F>
void quietly(F&& f) {
    try {
        f();
    } catch (const kmv::Failure& failure) {
        check(!failure.message().empty(), "failure without a message");
    }
}

// A rule's value, or its failure's message marked with "!".
template <class F>
std::string outcome(F&& f) {
    try {
        return f();
    } catch (const kmv::Failure& failure) {
        return "!" + failure.message();
    }
}

void checkConversions(std::string_view text) {
    const auto value = kmv::tryParseInt(text);
    try {
        const std::int32_t parsed = kmv::parseInt(text);
        check(value && *value == parsed, "parseInt and tryParseInt disagree");
    } catch (const kmv::Failure& failure) {
        check(!value, "parseInt failed on a text tryParseInt reads");
        check(failure.message() == "'" + std::string(text) + "' is not a valid integer value",
              "integer message");
    }
    if (value) {
        // Whatever reads as a number reads again from its decimal form.
        check(kmv::tryParseInt(std::to_string(*value)) == value, "decimal form does not re-read");
    }
    const auto time = kmv::tryParseDateTime(text);
    if (time) {
        check(std::isfinite(*time) && *time > -700000.0 && *time < 3000000.0, "date out of range");
    }
    try {
        const double parsed = kmv::parseDateTime(text);
        check(time && *time == parsed, "parseDateTime and tryParseDateTime disagree");
    } catch (const kmv::Failure& failure) {
        check(!time, "parseDateTime failed on a text tryParseDateTime reads");
        check(failure.message() == "'" + std::string(text) + "' is not a valid date and time",
              "date message");
    }
}

// The text's halves as a kept QSO and its duplicate: the edits stay inside
// the kept text, in order, apart; each changed field then reads as its new
// value; and the edited QSO takes nothing more from the same duplicate.
void checkConfirmations(std::string_view text) {
    const std::string_view kept = text.substr(0, text.size() / 2);
    const std::string_view duplicate = text.substr(text.size() / 2);
    kmv::ConfirmationMerge merge;
    merge.begin(kept);
    merge.take(duplicate, 1);
    std::vector<kmv::RecordEdit> edits;
    std::vector<kmv::ConfirmationChange> changes;
    merge.finish(edits, changes);
    check(edits.empty() == changes.empty(), "changes without edits");
    std::string edited;
    std::size_t from = 0;
    for (const kmv::RecordEdit& edit : edits) {
        check(edit.at >= from && edit.at + edit.length <= kept.size(), "edit out of place");
        edited.append(kept.substr(from, edit.at - from)).append(edit.text);
        from = edit.at + edit.length;
    }
    edited.append(kept.substr(from));
    for (const kmv::ConfirmationChange& change : changes) {
        const kmv::FieldSpot spot = kmv::findField(edited, kmv::confirmationField(change.field));
        check(spot.state == kmv::FieldSpot::State::Readable && spot.value == change.after,
              "a changed field does not read as its new value");
    }
    merge.begin(edited);
    merge.take(duplicate, 1);
    merge.finish(edits, changes);
    check(changes.empty(), "a second merge changed more");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkConfirmations(text);

    quietly([&] { (void)kmv::callValue(text); });
    // The one-pass search finds each tag where a search of its own does.
    constexpr std::array<std::string_view, 4> kTags{"<BAND:", "<MODE:", kmv::kTimeOnTag,
                                                    kmv::kQsoDateTag};
    const auto at = kmv::locateTags(text, kTags);
    for (std::size_t k = 0; k < kTags.size(); ++k) {
        check(at[k] == kmv::findNoCase(text, kTags[k]), "one-pass tag search");
    }
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string value = outcome([&] { return kmv::textValue(text, kTags[k], at[k]); });
        check(value[0] == '!' || value.size() <= text.size(), "text value longer than the text");
    }
    quietly([&] {
        if (const auto span = kmv::timeOnSpan(text, at[2])) {
            check(span->offset + span->length <= text.size(), "TIME_ON outside");
        }
    });
    // The time is the stamp's value, or fails as the stamp's conversion does.
    std::string stamp, time;
    try {
        stamp = kmv::qsoStamp(text, at[3], at[2], "X");
        const auto parsed = kmv::tryParseDateTime(stamp);
        stamp = parsed ? std::to_string(*parsed) : "'" + stamp + "' is not a valid date and time";
    } catch (const kmv::Failure& failure) {
        stamp = failure.message();
    }
    try {
        time = std::to_string(kmv::qsoTime(text, at[3], at[2], "X"));
    } catch (const kmv::Failure& failure) {
        time = failure.message();
    }
    check(stamp == time, "QSO time differs from its stamp");

    checkConversions(text);
    const std::int32_t units = kmv::windowUnits(text);
    if (size >= 16) {
        double a = 0, b = 0;
        std::memcpy(&a, data, 8);
        std::memcpy(&b, data + 8, 8);
        const bool ab = kmv::withinWindow(a, b, units, false);
        // The test looks at the gap in either direction.
        check(std::isnan(a) || std::isnan(b) || ab == kmv::withinWindow(b, a, units, false),
              "window test is not symmetric");
        check(kmv::withinWindow(a, b, units, true), "no limit refused a pair");
    }
    return 0;
}
