// A strict ADIF reader of the tests' own, sharing nothing with the engine:
// the header up to <EOH>, then each record's fields read by their lengths.
// It checks what the engine writes, so it forgives nothing inside a record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kmv::testing {

struct AdifField {
    std::string name;  // as written
    std::string type;  // as written; empty when the tag has none
    std::string value;

    bool operator==(const AdifField&) const = default;
};

struct AdifRecord {
    std::vector<AdifField> fields;
    // Why the record does not read by its lengths: text between two fields,
    // a tag not written in full, a value past the end or holding "<EOR>".
    // Such a record is taken to end at the next "<EOR>".
    std::string error;
    std::size_t begin = 0;  // its first "<"
    std::size_t end = 0;    // past its "<EOR>"
};

struct AdifFile {
    std::string error;  // no <EOH>
    std::vector<AdifRecord> records;
};

// Text after <EOR> up to the next "<" lies between records and is passed
// over; so is text after the last <EOR> that never ends a record.
AdifFile readAdif(std::string_view text);

}  // namespace kmv::testing
