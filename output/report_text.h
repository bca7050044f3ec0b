// The report page's text: log text escaped for HTML, and the numbers, times
// and windows as the page writes them. Shared by the page and its charts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "search/preview.h"

namespace kmv::report {

// Text from the log or the system as HTML text or an attribute's value: the
// five characters that could end either escaped, and what is not valid
// UTF-8 (or a control character HTML does not admit) shown as U+FFFD.
void appendHtml(std::string& out, std::string_view text);
std::string html(std::string_view text);

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t value);

// A coordinate or a gap, with one decimal at most.
std::string decimal(double value);

// 90 s as "90 s", 3600 as "1 h", 86400 as "1 day".
std::string duration(std::int64_t seconds);

// A window as the table labels it: its seconds as entered, or no limit.
std::string windowLabel(const PreviewWindow& window);

// The chosen row, when the preview has it.
const PreviewRow* chosenRow(const PreviewResult& preview);

}  // namespace kmv::report
