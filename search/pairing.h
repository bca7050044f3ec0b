// Pairing of one repeated call: its records, in log order, sorted into kept
// records and duplicates.
//
// A record is a duplicate of the earliest kept record before it with the same
// band and mode whose QSO time lies within the window on either side of its
// own; a record that is no such duplicate is kept. Duplicates never serve as
// references.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "adif/fields.h"
#include "platform/failure.h"

namespace kmv {

class PairingSink {
  public:
    virtual ~PairingSink() = default;
    // A point where the run may be stopped (before each duplicate).
    virtual void poll() = 0;
    // `duplicate` repeats `reference`; `referenceTimeOn` is the reference's
    // TIME_ON value as read.
    virtual void duplicate(std::size_t reference, std::size_t duplicate,
                           std::string_view referenceTimeOn) = 0;
    // `reference` goes to the new log, after all of its duplicates.
    virtual void kept(std::size_t reference) = 0;
};

struct WindowTest {
    std::int32_t units = 60;
    bool noLimit = false;
};

// What the comparisons read from one record. Band and mode are interned: ids
// from one FieldReader are equal exactly when the texts are.
struct RecordFields {
    double time = 0;
    std::uint32_t band = 0;  // the band
    std::uint32_t key = 0;   // band and mode together
    Span timeOn;             // where TIME_ON's value stands in the text
};

// A record with a field that does not convert keeps the failure, raised when
// the scan first needs that field. Listed in record order.
struct BadFields {
    std::size_t record = 0;
    std::optional<Failure> time, band, mode;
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

// Sorts the records of one call (texts as read, in log order) into kept
// records and duplicates, and reports the outcome to the sink in output
// order: per kept record, its duplicates, then itself. When a record's date,
// time, band or mode does not convert, the Failure thrown is the first one
// the record-by-record scan would meet, and the sink has been told what that
// scan reports before it; when the scan never reads such a field, the call
// completes. Either way the work stays near-linear in the call's records.
//
// One Pairer serves a whole run: it keeps its working memory from call to call.
class Pairer {
  public:
    Pairer();
    ~Pairer();
    Pairer(const Pairer&) = delete;
    Pairer& operator=(const Pairer&) = delete;

    // Fields read beforehand, by one FieldReader.
    void pair(std::span<const std::string_view> records, std::span<const RecordFields> fields,
              const BadRecords& bad, WindowTest window, PairingSink& sink);
    // Reads the fields itself.
    void pair(std::span<const std::string_view> records, std::string_view call, WindowTest window,
              PairingSink& sink);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// One call on its own (a Pairer used once).
void pairCall(std::span<const std::string_view> records, std::string_view call, WindowTest window,
              PairingSink& sink);

}  // namespace kmv
