// What makes two QSOs of a call the same contact, and what the run does with
// the duplicates: chosen once for a whole run. The defaults are the search as
// it always was.
#pragma once

#include <string>
#include <string_view>

namespace kmv {

struct MatchRule {
    // How far two modes may differ and still match.
    enum class ModeLevel { Exact, Submode, Family };

    ModeLevel mode = ModeLevel::Exact;
    bool station = false;
    bool satellite = false;
    // The new log keeps every QSO in log order, each duplicate marked.
    bool mark = false;
    bool keepConfirmations = false;

    bool isDefault() const {
        return mode == ModeLevel::Exact && !station && !satellite && !mark && !keepConfirmations;
    }
};

// The options that differ from the defaults, as the user names them, in the
// order of the options: "mode family, station, satellite, mark, keep
// confirmations"; empty for the defaults.
std::string ruleText(const MatchRule& rule);

// "exact", "submode" or "family" into `level`; false for any other text.
bool parseModeLevel(std::string_view text, MatchRule::ModeLevel& level);

// A comma-separated list of "station" and "satellite" (each at most once)
// into the rule's scope; false for any other text, the rule unchanged.
bool parseAlso(std::string_view list, MatchRule& rule);

}  // namespace kmv
