// The field rules on a whole record text, each tag found by a search of its
// own: the form tests state their cases in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "adif/fields.h"

namespace kmv::test {

std::string bandValue(std::string_view text);
std::string modeValue(std::string_view text);
std::optional<Span> timeOnSpan(std::string_view text);
// "YYYY-MM-DD HH:MM:SS" as cut from the record, before conversion.
std::string qsoStamp(std::string_view text, std::string_view call);
double qsoTime(std::string_view text, std::string_view call);

}  // namespace kmv::test
