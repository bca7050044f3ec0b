// The preview as one JSON object, for scripts.
#pragma once

#include <string>
#include <string_view>

#include "search/preview.h"

namespace kmv {

// The length of the valid UTF-8 sequence at the start of `text` (not empty),
// or 0 when its first byte does not begin one.
std::size_t utf8Length(std::string_view text);

// `text` as a JSON string, quotes included: quotes, backslashes and control
// characters escaped, and each byte that is not part of valid UTF-8 shown as
// U+FFFD, so that any log's text gives valid JSON.
void appendJsonString(std::string& out, std::string_view text);

// {"log": ..., "qsos": ..., "qsosWithoutCall": ..., "calls": ...,
//  "repeatedCalls": ..., "chosen": {"seconds": N or null},
//  "windows": [{"seconds": N or null, "duplicates": N or "failure": TEXT}],
//  "gaps": [{"upToSeconds": N or null, "qsos": N}], "unreadable": N}
// followed by a line end. With match options other than the defaults,
// "options": TEXT (as ruleText names them) before the "}", and with the
// confirmations kept, "confirmations": [{"qso": N, "field": TEXT, "was":
// TEXT, "now": TEXT, "from": N}] and "confirmationsTotal": N. `result` is a completed preview.
std::string previewJson(const PreviewResult& result, std::string_view logPath,
                        const PreviewWindow& chosen);

}  // namespace kmv
