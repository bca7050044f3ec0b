// The match options' dialog, free of any toolkit: its texts, its controls as
// a table both windows build from, and the status line's text while an
// option differs from its default. The options themselves are the engine's
// (MatchRule); the window only holds them until the program ends.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "search/match_rule.h"

namespace kmv::form {

// The context menu's second entry, which opens the dialog.
inline constexpr std::string_view kMatchOptionsEntry = "Match options...";
inline constexpr std::string_view kMatchOptionsTip =
    "What makes two QSOs the same contact, and what the search does with the duplicates";

namespace options {

inline constexpr std::string_view kCaption = "Match options";
inline constexpr std::string_view kModeLabel = "Modes match when they are";
inline constexpr std::string_view kDefaults = "Defaults";
inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kCancel = "Cancel";

// The mode level's choices, in the order the list shows them; the first is
// the default.
struct ModeChoice {
    MatchRule::ModeLevel level;
    std::string_view label;
    std::string_view tip;
};
inline constexpr std::array<ModeChoice, 3> kModeChoices = {{
    {MatchRule::ModeLevel::Exact, "the same MODE, as written",
     "MODE compared as the log writes it: USB and SSB differ"},
    {MatchRule::ModeLevel::Submode, "the same mode and submode",
     "MODE and SUBMODE compared, old spellings read as what they stand for: USB is SSB/USB, "
     "FT4 is MFSK/FT4, PSK31 is PSK/PSK31"},
    {MatchRule::ModeLevel::Family, "the same family (CW, phone, image, data)",
     "Only the mode's family compared: SSB, AM and FM are all phone; FT8, RTTY and PSK31 "
     "are all data"},
}};
// The list's row for `level`.
std::size_t modeRow(MatchRule::ModeLevel level);

// The check boxes, in the order the dialog shows them: each one option of
// the rule.
struct OptionBox {
    bool MatchRule::*option;
    std::string_view label;
    std::string_view tip;
};
inline constexpr std::array<OptionBox, 4> kBoxes = {{
    {&MatchRule::station, "Also compare the station",
     "QSOs made from different station callsigns (STATION_CALLSIGN, else OPERATOR) are not "
     "duplicates"},
    {&MatchRule::satellite, "Also compare the satellite",
     "QSOs via different satellites (SAT_NAME), or a satellite QSO and one without, are not "
     "duplicates"},
    {&MatchRule::mark, "Mark duplicates instead of removing them",
     "The new log keeps every QSO in log order; each duplicate gets <APP_KERMOVANTHILE_DUPE:1>Y"},
    {&MatchRule::keepConfirmations, "Keep the confirmations of removed duplicates",
     "A kept QSO takes a better QSL, LoTW or eQSL status (and its date) from its duplicates"},
}};

}  // namespace options

// The status line's text while no run goes on and an option differs from
// its default ("Version 1.02 - options: mode family, station, mark"); none
// with the defaults, where the line shows what it always did.
std::optional<std::string> optionsStatus(const MatchRule& rule);

}  // namespace kmv::form
