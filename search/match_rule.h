// What makes two QSOs of a call the same contact, and what the run does with
// the duplicates: chosen once for a whole run. The defaults are the search as
// it always was.
#pragma once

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

}  // namespace kmv
