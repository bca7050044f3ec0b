// A deliberately slow, literal second implementation of the whole search run,
// used only to cross-check the engine: linear list searches, the repeat file
// read once per repeated call, every append opening and closing its file.
// It shares no code with the engine, so the two are independent readings of
// the same rules.
#pragma once

#include <cstdint>
#include <string>

#include "search/match_rule.h"

namespace kmv::reference {

enum class Outcome {
    Completed,
    MissingHeader,
    Failed,
};

struct Result {
    Outcome outcome = Outcome::Failed;
    std::string message;  // summary, missing-header text or failure message
    std::int32_t duplicates = 0;
};

// One run on the log at `sourcePath`, writing the same files on disk as the
// engine does. `secondsText` is the seconds field as typed; `noLimit` is the
// "No limit time between QSOs" choice. With `mark` the new log holds every
// record in log order, each duplicate marked.
// `rule`: the fields compared (its mark is `mark`).
Result runReference(const std::string& sourcePath, std::string secondsText, bool noLimit,
                    bool mark = false, const MatchRule& rule = {});

}  // namespace kmv::reference
