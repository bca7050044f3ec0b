/*
 * Finds the list row for a mode level and builds the status line's text from a rule's options.
 */
#include "form/match_options.h"

#include "form/form_rules.h"

namespace kmv::form {

std::size_t options::modeRow(MatchRule::ModeLevel level) {
    for (std::size_t row = 0; row < kModeChoices.size(); ++row) {
        if (kModeChoices[row].level == level) {
            return row;
        }
    }
    // A level the table lacks gets the first row, the default.
    return 0;
}

std::optional<std::string> optionsStatus(const MatchRule& rule) {
    if (rule.isDefault()) {
        return std::nullopt;
    }
    return std::string(kVersionText) + " - options: " + ruleText(rule);
}

}  // namespace kmv::form
