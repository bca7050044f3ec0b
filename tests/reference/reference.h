// A deliberately slow, literal second implementation of the whole search run,
// used only to cross-check the engine: linear list searches, the repeat file
// read once per repeated call, every append opening and closing its file.
// It shares no code with the engine, so the two are independent readings of
// the same rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/match_rule.h"

namespace kmv::reference {

enum class Outcome {
    Completed,
    MissingHeader,
    Failed,
};

// A confirmation status or date that a kept QSO took from a duplicate.
struct ConfirmationChange {
    std::size_t qso = 0;  // the kept QSO's number in the log
    std::string field;    // upper case
    std::string before;   // as written; empty when absent
    std::string after;
    std::size_t from = 0;  // the giving duplicate's number in the log
};

struct Result {
    Outcome outcome = Outcome::Failed;
    std::string message;  // summary, missing-header text or failure message
    std::int32_t duplicates = 0;
    std::vector<ConfirmationChange> changes;  // in pair-file order, with keepConfirmations
};

// One run on the log at `sourcePath`, writing the same files on disk as the
// engine does. `secondsText` is the seconds field as typed; `noLimit` is the
// "No limit time between QSOs" choice. With `mark` the new log holds every
// record in log order, each duplicate marked.
// `rule`: the fields compared (its mark is `mark`), and whether kept QSOs
// take their duplicates' confirmations.
Result runReference(const std::string& sourcePath, std::string secondsText, bool noLimit,
                    bool mark = false, const MatchRule& rule = {});

}  // namespace kmv::reference
