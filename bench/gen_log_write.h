// The log's text: the header, and each planned QSO as an ADIF record in the
// layout, line ends and tag case the options ask for.
#pragma once

#include <cstdio>
#include <vector>

#include "gen_log_options.h"
#include "gen_log_plan.h"
#include "gen_log_random.h"

namespace genlog {

// Writes the log to `file`, drawing the reports, frequencies and comments from
// `rng` after the plan's draws. False when a write failed.
bool writeLog(std::FILE* file, const Options& options, const std::vector<Qso>& qsos, Rng& rng);

}  // namespace genlog
