// Seeded random ADIF logs for differential tests: small logs in many layouts
// (line ends, records split or joined over lines, letter case), with calls
// that repeat a lot and QSO times clustered around the window's edges, and
// now and then a malformed piece.
#pragma once

#include <cstdint>
#include <string>

namespace kmv::testing {

struct GeneratedLog {
    std::string bytes;
    std::string description;  // layout choices, for a failure report
};

GeneratedLog generateLog(std::uint64_t seed);

// The log with fields of the match rules added to its records: another MODE
// spelling in half of them, SUBMODE, STATION_CALLSIGN and OPERATOR,
// SAT_NAME, in one log of three now and then with a length that does not
// convert; drawn from `seed`.
std::string withMatchFields(const std::string& log, std::uint64_t seed);

// The log with the six confirmation statuses and their dates added before
// each record's "<EOR>": every status (Y, R, Q, N, I, V, others, lower case,
// empty, absent), a date without its status and a status without its date,
// type indicators, names in lower case, leading zeros, a second tag of a
// name; in one log of three now and then a length that does not convert, a
// value holding "@" or "<", or one left open at a line end. The records'
// other fields stay as they were, so the pairing is unchanged; drawn from
// `seed`.
std::string withConfirmationFields(const std::string& log, std::uint64_t seed);

}  // namespace kmv::testing
