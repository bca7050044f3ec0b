// What decides whether two records are compared by time, in one place: the
// time window, and the fields two records must agree on, read and interned.
//
// Adding a compared field is a row in kComparedFields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adif/fields.h"
#include "platform/failure.h"

namespace kmv {

// The time window as the host holds it: the seconds field's text (read with
// the integer conversion, 0 when it does not convert) and "No limit".
struct WindowSettings {
    std::string seconds = "60";
    bool noLimit = false;
};

// The seconds a front end lets the user set: the window's field pulls a value
// into this range, the command-line program refuses one outside it.
inline constexpr std::int32_t kWindowSecondsMinimum = 0;
inline constexpr std::int32_t kWindowSecondsMaximum = 90000;

// The seconds field read as a number of window units (0 when it is no number).
std::int32_t windowUnits(std::string_view secondsText);

// The window's length in days: units of 0.000694/60 day, held with a 64-bit
// mantissa.
long double windowLength(std::int32_t units);

// Whether a candidate lies within the window around a reference.
bool withinWindow(double reference, double candidate, std::int32_t units, bool noLimit);

// The window as the comparisons use it.
struct WindowTest {
    std::int32_t units = 60;
    bool noLimit = false;

    static WindowTest of(const WindowSettings& settings) {
        return WindowTest{windowUnits(settings.seconds), settings.noLimit};
    }
};

// A field two records must agree on to be compared by time: its tag and the
// rule that reads it.
struct ComparedField {
    std::string_view tag;
    std::string (*read)(std::string_view text, std::string_view tag, std::size_t at);
};

// In the order a comparison reads them, each only when the ones before agree.
inline constexpr std::array kComparedFields{
    ComparedField{"<BAND:", textValue},
    ComparedField{"<MODE:", textValue},
};
inline constexpr std::size_t kCompared = kComparedFields.size();

// What the comparisons read from one record.
struct RecordFields {
    double time = 0;
    // agree[k]: the first k + 1 compared fields together, interned: ids from
    // one FieldReader are equal exactly when those fields agree.
    std::array<std::uint32_t, kCompared> agree{};
    Span timeOn;  // where TIME_ON's value stands in the text
};

// The group of records that agree on the first `count` compared fields (all
// records for 0). Two records are compared by time exactly when they agree on
// all of them: `agreeing(f, kCompared)` is the one key both pairing paths use.
inline std::uint32_t agreeing(const RecordFields& f, std::size_t count) {
    return count == 0 ? 0 : f.agree[count - 1];
}

// A record with a field that does not convert keeps the failure, raised when
// the scan first needs that field. Listed in record order.
struct BadFields {
    std::size_t record = 0;
    std::optional<Failure> time;
    std::array<std::optional<Failure>, kCompared> fields;  // as kComparedFields

    // The first compared field that does not convert (kCompared for none):
    // the comparison reads no field after it.
    std::size_t firstBadField() const {
        std::size_t k = 0;
        while (k < kCompared && !fields[k]) {
            ++k;
        }
        return k;
    }
};
using BadRecords = std::vector<BadFields>;

// Reads the fields of records. Not shared between threads: one reader each.
class FieldReader {
  public:
    FieldReader();
    ~FieldReader();
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // Fills `out` (one per record, the same size) and lists in `bad` the
    // records whose fields do not convert. `call` names the records in a
    // message about a missing field.
    void read(std::span<const std::string_view> records, std::string_view call,
              std::span<RecordFields> out, BadRecords& bad);

  private:
    struct Tables;
    std::unique_ptr<Tables> tables_;
};

}  // namespace kmv
