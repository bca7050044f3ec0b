// Field rules and conversions on arbitrary record texts: only the engine's
// own Failure may leave them, values lie inside the text, and the one-pass
// tag search agrees with the field-by-field rules.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "adif/conversions.h"
#include "adif/fields.h"
#include "fuzz/fuzz_util.h"
#include "platform/failure.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    quietly([&] { (void)kmv::callValue(text); });
    const kmv::TagPositions tags = kmv::locateTags(text);
    const std::string band = outcome([&] { return kmv::bandValue(text); });
    const std::string mode = outcome([&] { return kmv::modeValue(text); });
    check(band == outcome([&] { return kmv::bandValue(text, tags); }), "band by tag search");
    check(mode == outcome([&] { return kmv::modeValue(text, tags); }), "mode by tag search");
    check((band[0] == '!' || band.size() <= text.size()) &&
              (mode[0] == '!' || mode.size() <= text.size()),
          "band or mode longer than the text");
    // Plain values rather than optionals: g++ under ThreadSanitizer takes a
    // copied optional's span for uninitialised.
    kmv::Span span{}, spanAt{};
    bool found = false, foundAt = false;
    const std::string spanFailure = outcome([&] {
        if (const auto s = kmv::timeOnSpan(text)) {
            span = *s;
            found = true;
        }
        return std::string();
    });
    check(spanFailure == outcome([&] {
              if (const auto s = kmv::timeOnSpan(text, tags)) {
                  spanAt = *s;
                  foundAt = true;
              }
              return std::string();
          }),
          "TIME_ON failure by tag search");
    check(found == foundAt, "TIME_ON found by one search only");
    if (found) {
        check(span.offset == spanAt.offset && span.length == spanAt.length, "TIME_ON spans");
        check(span.offset + span.length <= text.size(), "TIME_ON outside");
    }
    std::string first, second;
    try {
        first = std::to_string(kmv::qsoTime(text, "X"));
    } catch (const kmv::Failure& failure) {
        first = failure.message();
    }
    try {
        second = std::to_string(kmv::qsoTime(text, tags, "X"));
    } catch (const kmv::Failure& failure) {
        second = failure.message();
    }
    check(first == second, "QSO time differs by tag search");
    quietly([&] { (void)kmv::dateText(text, "X"); });
    quietly([&] { (void)kmv::timeText(text, "X"); });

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
