/*
 * Converts between a MatchRule and words: ruleText lists what differs from the defaults, while the
 * two parsers accept exact, case-sensitive words and write their result only on success. They
 * don't read ruleText's output back: it says "mode family", parseModeLevel takes "family".
 */
#include "search/match_rule.h"

namespace kmv {

std::string ruleText(const MatchRule& rule) {
    std::string text;
    auto add = [&](std::string_view part) {
        if (!text.empty()) {
            text += ", ";
        }
        text += part;
    };
    switch (rule.mode) {
        case MatchRule::ModeLevel::Exact:
            break;
        case MatchRule::ModeLevel::Submode:
            add("mode submode");
            break;
        case MatchRule::ModeLevel::Family:
            add("mode family");
            break;
    }
    if (rule.station) {
        add("station");
    }
    if (rule.satellite) {
        add("satellite");
    }
    if (rule.mark) {
        add("mark");
    }
    if (rule.keepConfirmations) {
        add("keep confirmations");
    }
    return text;
}

bool parseModeLevel(std::string_view text, MatchRule::ModeLevel& level) {
    if (text == "exact") {
        level = MatchRule::ModeLevel::Exact;
    } else if (text == "submode") {
        level = MatchRule::ModeLevel::Submode;
    } else if (text == "family") {
        level = MatchRule::ModeLevel::Family;
    } else {
        return false;
    }
    return true;
}

bool parseAlso(std::string_view list, MatchRule& rule) {
    bool station = false;
    bool satellite = false;
    for (std::size_t from = 0;;) {
        const std::size_t comma = list.find(',', from);
        // Without a further comma this is npos - from, which substr cuts to the rest of the list.
        const std::string_view item = list.substr(from, comma - from);
        // Any unknown word lands on `satellite` too, so the test below must come before `seen` is
        // set; it also refuses empty items, as in "station,".
        bool& seen = item == "station" ? station : satellite;
        if ((item != "station" && item != "satellite") || seen) {
            return false;
        }
        seen = true;
        if (comma == std::string_view::npos) {
            break;
        }
        from = comma + 1;
    }
    // Merged only once the whole list has passed; a scope already on stays on.
    rule.station = rule.station || station;
    rule.satellite = rule.satellite || satellite;
    return true;
}

}  // namespace kmv
