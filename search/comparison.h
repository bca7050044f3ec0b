// What decides whether two records are compared by time, in one place: the
// time window, and the fields two records must agree on, read and interned.
//
// The search's own fields are the rows of kComparedFields; a match rule's
// Comparison changes or adds rows (Row).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adif/fields.h"
#include "platform/failure.h"
#include "search/match_rule.h"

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

// A field two records must agree on to be compared by time: its tag, the
// rule that reads it into `out` (false: the field does not convert) and the
// message for a field that does not.
struct ComparedField {
    std::string_view tag;
    bool (*read)(std::string_view text, std::string_view tag, std::size_t at, std::string& out);
    std::string (*failure)(std::string_view text, std::string_view tag, std::size_t at);
};

// In the order a comparison reads them, each only when the ones before agree:
// the fields of a search with the default rule.
inline constexpr std::array kComparedFields{
    ComparedField{"<BAND:", tryTextValue, textFailure},
    ComparedField{"<MODE:", tryTextValue, textFailure},
};
inline constexpr std::size_t kCompared = kComparedFields.size();

// The most fields a rule compares.
inline constexpr std::size_t kMostCompared = 5;

// What a compared field of a match rule reads.
enum class Row : std::uint8_t {
    Band,        // BAND
    Mode,        // MODE
    NormalMode,  // MODE, read with SUBMODE as normalMode reads them
    Submode,     // SUBMODE, read with MODE as normalMode reads them
    Family,      // the family of MODE and SUBMODE (modeFamily)
    Station,     // STATION_CALLSIGN, or OPERATOR when it is absent
    Satellite,   // SAT_NAME
};

// The fields a run compares, in order: BAND and MODE by default; a rule reads
// the mode at another level and may add the station and the satellite.
class Comparison {
  public:
    Comparison() = default;
    static Comparison of(const MatchRule& rule);

    std::size_t size() const { return size_; }
    Row row(std::size_t k) const { return rows_[k]; }
    // The default fields, read by kComparedFields.
    bool isDefault() const { return size_ == 2 && rows_[0] == Row::Band && rows_[1] == Row::Mode; }

    bool operator==(const Comparison&) const = default;

  private:
    std::array<Row, kMostCompared> rows_{Row::Band, Row::Mode};
    std::size_t size_ = 2;
};

// What the comparisons read from one record.
struct RecordFields {
    double time = 0;
    // agree[0]: the compared fields but the last together, agree[1]: all of
    // them, interned: ids from one FieldReader are equal exactly when those
    // fields agree.
    std::array<std::uint32_t, 2> agree{};
    Span timeOn;  // where TIME_ON's value stands in the text
};

// The one key both pairing paths compare records by: all compared fields.
inline std::uint32_t fullKey(const RecordFields& f) {
    return f.agree[1];
}

// The group of records that agree on the first `count` compared fields of
// `size` (all records for 0), for the counts the record holds: 0, size - 1
// and size. Other counts are worked out from the texts (prefixKeys).
inline std::uint32_t agreeing(const RecordFields& f, std::size_t count, std::size_t size = 2) {
    return count == 0 ? 0 : f.agree[count == size ? 1 : 0];
}

// A record with a field that does not convert, raised when the scan first
// needs that field. Only the faults are kept: the message is built for the
// one failure a run raises. Listed in record order.
struct BadFields {
    std::uint32_t record = 0;  // its place among its call's records
    TimeFault time = TimeFault::None;
    std::uint8_t fields = 0;  // bit k: compared field k does not convert

    bool timeFails() const { return time != TimeFault::None; }
    // The first compared field that does not convert (kMostCompared for
    // none): the comparison reads no field after it.
    std::size_t firstBadField() const {
        return fields == 0 ? kMostCompared : static_cast<std::size_t>(std::countr_zero(fields));
    }
};
static_assert(kMostCompared <= 8, "BadFields::fields holds a bit per compared field");
using BadRecords = std::vector<BadFields>;

// The reads of a record that can fail: each compared field's, by its index,
// and the time's.
inline constexpr std::size_t kTimeRead = kMostCompared;

// A field that does not convert, as pairing raises it: the message, and which
// record (its place among its call's records) and which of its fields it
// concerns, for the line that says where (withFieldPlace).
class FieldFailure : public Failure {
  public:
    FieldFailure(std::string message, std::size_t record, std::string field)
        : Failure(std::move(message)), record_(record), field_(std::move(field)) {}

    std::size_t record() const { return record_; }
    const std::string& field() const { return field_; }

    // The failure with its second line: `qso` is the record's number in the
    // log, `call` its call.
    Failure placed(std::uint64_t qso, std::string_view call) const {
        return Failure(withFieldPlace(message(), field_, qso, call));
    }

  private:
    std::size_t record_;
    std::string field_;
};

// The failure of `read` (kTimeRead or a compared field of `comparison`) that
// `bad` lists for the record `text` of the call `call`.
FieldFailure fieldFailure(std::string_view text, std::string_view call, const BadFields& bad,
                          std::size_t read, const Comparison& comparison = {});

// Per record, a key of its first `count` compared fields, equal exactly when
// those fields agree; records whose fields up to then do not all convert get
// any key. Read from the texts, for the rare failure that needs a group the
// RecordFields do not hold.
void prefixKeys(std::span<const std::string_view> records, std::size_t count,
                const Comparison& comparison, std::vector<std::uint32_t>& out);

// Copies to `out` (room for `record.size()` bytes) the parts of `record` that
// the call, the time and the compared fields are read from, in order, parts
// that lie apart joined by a space; returns the bytes written. Every rule
// (FieldReader's, the call's, a failure's message) reads from the copy what it
// reads from the record, for a fraction of its memory.
std::size_t copyReadParts(std::string_view record, char* out, const Comparison& comparison = {});

// Reads the fields of records. Not shared between threads: one reader each.
class FieldReader {
  public:
    explicit FieldReader(const Comparison& comparison = {});
    ~FieldReader();
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // Fills `out` (one per record, the same size) and lists in `bad` the
    // records whose fields do not convert.
    void read(std::span<const std::string_view> records, std::span<RecordFields> out,
              BadRecords& bad);

  private:
    void readRows(std::span<const std::string_view> records, std::span<RecordFields> out,
                  BadRecords& bad);

    struct Tables;
    Comparison comparison_;
    std::unique_ptr<Tables> tables_;
};

}  // namespace kmv
