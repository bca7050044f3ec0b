/*
 * Lets tests call the engine's field functions with a record text alone: each wrapper looks up the
 * tags with findNoCase and passes the positions on as found.
 */
#include "support/field_rules.h"

namespace kmv::test {

std::string bandValue(std::string_view text) {
    return textValue(text, "<BAND:", findNoCase(text, "<BAND:"));
}

std::string modeValue(std::string_view text) {
    return textValue(text, "<MODE:", findNoCase(text, "<MODE:"));
}

std::optional<Span> timeOnSpan(std::string_view text) {
    // Qualified because the plain name would find this one-argument wrapper.
    return kmv::timeOnSpan(text, findNoCase(text, kTimeOnTag));
}

std::string qsoStamp(std::string_view text, std::string_view call) {
    return kmv::qsoStamp(text, findNoCase(text, kQsoDateTag), findNoCase(text, kTimeOnTag), call);
}

double qsoTime(std::string_view text, std::string_view call) {
    return kmv::qsoTime(text, findNoCase(text, kQsoDateTag), findNoCase(text, kTimeOnTag), call);
}

}  // namespace kmv::test
