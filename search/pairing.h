// Pairing of one repeated call: its records, in log order, sorted into kept
// records and duplicates.
//
// A record is a duplicate of the earliest kept record before it that agrees
// on the compared fields (band and mode) and whose QSO time lies within the window on either side
// of its own; a record that is no such duplicate is kept. Duplicates never serve as references.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "search/comparison.h"

namespace kmv {

// A call's work stops for the host once per this many records of each of its
// steps (gathering, reading the fields, pairing, writing), so that one huge
// call neither shuts the host out nor keeps a stop waiting.
inline constexpr std::size_t kRecordsBetweenPoints = 4096;

// Bits of a compared-field key that the pairing's table keeps beside the time
// bucket (1 to 24). Keys that share them are told apart by their records: the
// count only sets how often that happens, never the result.
inline constexpr unsigned kPairingKeyBits = 24;

class PairingSink {
  public:
    virtual ~PairingSink() = default;
    // A point where the run may be stopped (before each duplicate).
    virtual void poll() = 0;
    // A point inside the call's work (kRecordsBetweenPoints): the host
    // handles its events and the run may be stopped.
    virtual void midCall() {}
    // `duplicate` repeats `reference`; `referenceTimeOn` is the reference's
    // TIME_ON value as read.
    virtual void duplicate(std::size_t reference, std::size_t duplicate,
                           std::string_view referenceTimeOn) = 0;
    // `reference` goes to the new log, after all of its duplicates.
    virtual void kept(std::size_t reference) = 0;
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
    // `comparison`: the fields the run compares (the fields given to pair()
    // were read by a FieldReader of the same).
    explicit Pairer(unsigned keyBits = kPairingKeyBits, const Comparison& comparison = {});
    ~Pairer();
    Pairer(const Pairer&) = delete;
    Pairer& operator=(const Pairer&) = delete;

    // Fields read beforehand, by one FieldReader. A field that does not
    // convert throws FieldFailure; `call` names the records in its message.
    void pair(std::span<const std::string_view> records, std::string_view call,
              std::span<const RecordFields> fields, const BadRecords& bad, WindowTest window,
              PairingSink& sink);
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
