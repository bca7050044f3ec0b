// The log's shape: which call each QSO has, its band, mode and time, and which
// QSOs are injected duplicates, for each --case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gen_log_options.h"
#include "gen_log_random.h"

namespace genlog {

struct Qso {
    std::int64_t call;         // index into the call pool
    std::int64_t time;         // seconds since 1990-01-01 00:00:00
    std::size_t band;          // index into kBands
    std::size_t mode;          // index into kModes
    bool badBand = false;      // a BAND length that is not a number
    std::int64_t ownMode = 0;  // for --case own-mode
};

struct Plan {
    std::vector<Qso> qsos;  // in log order
    std::int64_t dupes = 0;
};

// Draws the QSOs from `rng`, which the writer then goes on drawing from: the
// log depends on that order.
Plan plan(const Options& options, Rng& rng);

}  // namespace genlog
